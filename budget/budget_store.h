// A year's budget kept whole beside the year's record, as the runyears job
// that ran the year made it, with what it was made from: the code that made
// it, the program, year and factor, the inputs as the replay found them and
// the outputs as the record sums them. A page of the year takes it instead of
// replaying the run only where all of that is provably still so; anywhere in
// doubt it replays.
//
// How "still so" is proven:
// - the outputs by their bytes: each is read and its checksum held against
//   the record's, as `runyears --table` does (after a crash of the machine a
//   file's stamp may stand while its bytes are lost);
// - the inputs by their stamps (device, inode, size, modification and
//   status change time), what the engine relies on to run a year again. The
//   job stamps them before its replay reads them, and only an input whose
//   last change is older than stamp_age_ns: any later change, during the
//   replay or after it, gives the file another change time.
// Holes left: the system clock set back past an input's last change before
// it is changed again; an input changed through a writable shared mapping
// made before the job, whose change time the system sets only later; a file
// system whose clock runs more than stamp_age_ns behind this machine's; an
// input's bytes lost in a crash while its stamp stands.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "budget/budget.h"
#include "runs/record.h"

namespace arraytool {

// An input as the replay found it, below the model tree ("data/ks/40coords.dat").
struct InputStamp {
  std::string path;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const InputStamp&) const = default;
};

// An input whose last change is more recent than this is not stamped: a file
// system's times may be as coarse as a second, or its clock a little behind.
inline constexpr std::int64_t stamp_age_ns = std::int64_t(2'000'000'000);

// What a stored budget was made from.
struct BudgetKey {
  std::string code;     // budget_code_id() of the build that made it
  std::string program;  // wellfluxv12, wellfluxv11, wellfluxv10 or flumerv3
  std::string year;
  std::string factor;   // the allocators' Almena factor as they take it (ten characters); "" for flumerv3
  // The exceptions listing was held against the replay (it is not when the
  // folder holds the other program's run of the year).
  bool listing_compared = true;
  std::vector<InputStamp> inputs;
  std::vector<runyears::OutputSum> outputs;  // as the record sums them (no stamps)
  bool operator==(const BudgetKey&) const = default;
};

// The allocators' Almena factor as they take it, and as a key holds it: its
// first ten characters, blank-padded.
std::string key_factor(const std::string& factor);

struct StoredBudget {
  BudgetKey key;
  BudgetResult result;
};

// The identity of the budget's code in this build: a checksum of the sources
// of the budget and of the passes it replays, and of the compiler.
const char* budget_code_id();

// The file's text: a version line, the key, every field of the result with
// every number exact, and a checksum of it all on the last line.
std::string stored_budget_text(const StoredBudget& stored);
// The stored budget in a text; nothing, with `why`, when the text is not one
// (another version, damaged, cut short).
std::optional<StoredBudget> parse_stored_budget(std::string_view text, std::string& why);

// The stamps of the inputs (below the tree of the working folder `workdir`);
// nothing, with `why`, when one cannot be had or changed too recently
// (`now_ns`: the wall clock now).
std::optional<std::vector<InputStamp>> input_stamps(const std::string& workdir, const std::vector<std::string>& inputs,
                                                    std::int64_t now_ns, std::string& why);

// Whether the folder's exceptions listing is held against a replay of the run:
// not when it also holds the other program's run of the year; nothing when
// the folder cannot tell (a link that loops in ks/).
std::optional<bool> listing_compared(const std::string& workdir, const std::string& program, const std::string& year);

// The budget that budget(o) would make, taken from the store of the year's
// job where that is proven the same: `o` names the program and year and asks
// for nothing the job did not (zones, another factor); the store is there,
// whole, of this build's code, and of that program, year and factor; the
// year's record is `ok` with the store's outputs, which hold those bytes;
// every input has the stamp it had. Else nothing, and `why` says what
// failed the proof.
std::optional<BudgetResult> stored_budget(const BudgetOptions& o, std::string& why);

}  // namespace arraytool
