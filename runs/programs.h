// The programs that runyears runs, and for each the files that one year's run
// reads and writes. Input names are relative to the model tree; output names
// are relative to the program's working folder.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace runyears {

enum class Kind { allocator, surfacewater };

struct Program {
  std::string name;  // wellfluxv12, wellfluxv11, wellfluxv10 or flumerv3
  Kind kind;
};

// The program of that name, if runyears knows it.
std::optional<Program> program_named(const std::string& name);

// The working folder of a program, directly in the tree: "work-" + name. The
// programs read ../static, ../data0 and ../data from it.
std::string workdir(const Program& p);

// Every file a year's run opens for reading, in the order the program opens them.
std::vector<std::string> inputs(Kind kind, const std::string& year);

// Every file a year's run writes, below its working folder ("ks/...").
std::vector<std::string> outputs(Kind kind, const std::string& year);

// The check file among the outputs.
std::string check_file(Kind kind, const std::string& year);
// The exceptions listing among the outputs (the same name for every program).
std::string exceptions_file(const std::string& year);

// Console log and status record of a year, below the working folder.
std::string log_file(const std::string& year);
// The year's budget as CSV lines without a header, beside its log.
std::string budget_file(const std::string& year);
// The year's whole budget as its job made it, with what it was made from,
// beside the CSV (arraytool's pages take it; budget/budget_store.h).
std::string stored_budget_file(const std::string& year);
// Both, for removing them together.
std::vector<std::string> budget_files(const std::string& year);
std::string status_file(const std::string& year);

}  // namespace runyears
