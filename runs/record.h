// The record that a job leaves of one program-year beside its console log:
// how the run ended, how long it took, its warnings and its main totals.
#pragma once
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "records/tool_files.h"
#include "runs/totals.h"

namespace runyears {

// Where a file is and when it last changed, as the file system tells it. A
// stamp is taken only when the file's clock had gone past that change before
// the file was read: then any later change to the file, even a moment later,
// gives it another change time (the change time is the system's; no one can
// set it), and so the same stamp later says the bytes are those that were
// read, without reading them again.
struct FileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t changed_ns = 0;  // status change time, nanoseconds since the epoch
  bool operator==(const FileStamp&) const = default;
};

// What the file system says of an open file: its stamp, size and
// modification time.
struct FileSeen {
  FileStamp stamp;
  std::uintmax_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileSeen&) const = default;
};

// What a year's run left in one of its outputs: its size and a checksum of
// its bytes, so that a file emptied or edited afterwards is told from it.
struct OutputSum {
  std::string path;  // below the working folder ("ks/2010.05.pmp")
  std::uintmax_t size = 0;
  std::uint32_t crc = 0;
  // The file's stamp as its job read it, for runyears to check the output
  // against once the engine has ended; none when it could not be taken (the
  // file changed in the last moment before it was read).
  std::optional<FileStamp> stamp;
  bool operator==(const OutputSum&) const = default;
};

// The sums of a run's outputs, each with its stamp where one can be taken:
// the file system's clock (read in `dir`/ks, where the outputs are) is
// waited for, a few milliseconds at most, until it has gone past the last
// change of every output. Nothing when an output is missing, is no regular
// file or cannot be read (`why` then says which).
std::optional<std::vector<OutputSum>> sums_of(const std::filesystem::path& dir, const std::vector<std::string>& rels,
                                              std::string& why);

// The same in two steps, for a caller that reads the outputs itself in
// between: settle_outputs() opens them and waits for the file system's clock;
// sums_of() then reads them. An output whose sum has a stamp is unchanged
// from its opening here to its reading there (and the caller's reading in
// between saw the same bytes).
struct SettledOutputs {
  std::filesystem::path dir;
  std::vector<std::string> rels;
  std::vector<records::Descriptor> fds;
  std::vector<std::optional<FileSeen>> before;  // as opened; none where the system said nothing
  std::optional<FileStamp> clock;  // the file system's clock, past the outputs' last change where it could be
};
std::optional<SettledOutputs> settle_outputs(const std::filesystem::path& dir, const std::vector<std::string>& rels,
                                             std::string& why);
std::optional<std::vector<OutputSum>> sums_of(const SettledOutputs& settled, std::string& why);

struct YearRecord {
  bool ok = false;
  // A good year's record as its job leaves it is not yet checked ("status
  // ran"): runyears checks it ("status ok") once the engine has ended and the
  // year's outputs are still those the job found.
  bool checked = false;
  std::string ended;  // "exit status 2", "signal 9", ...
  double seconds = 0;
  int warnings = 0;     // console lines that warn
  int exceptions = -1;  // lines of the exceptions listing; -1 when not known
  Totals totals;
  // The year's budget (arraytool budget): acre-feet lost off the grid, and
  // the largest percent discrepancy of its tables ("-" when not made).
  std::string lost = "-", discrepancy = "-";
  // Acre-feet on the grid that the arrays do not hold as the model reads them
  // (monthly factors, rounding to the written digits, fields written as
  // asterisks); "-" when not made.
  std::string unwritten = "-";
  int64_t finished_ns = 0;  // wall clock, nanoseconds since the epoch
  std::string stop;         // first line of the stop message of a failed run
  std::vector<OutputSum> outputs;  // of a good run: every output as the run left it
};

// How the outputs of a good run differ from the record ("ks/2010.07.pmp is 0
// bytes, was 376530"); "" when they are as the run left them. A size that
// differs tells without reading the file; a file that is no longer a regular
// file (a pipe, a link to a device) is named as such and never read. With
// `by_stamps`, an output whose stamp is still the one recorded is taken as
// unchanged without reading it: for runyears holding its jobs' records
// against their outputs once its engine has ended. A record read at another
// time is always checked by the outputs' bytes: after a crash of the
// machine a file's stamp may stand while its bytes are lost. With `stamped`,
// the outputs of a record found unchanged are put there with the stamps
// they have now (where the file system's clock allows one, as sums_of
// takes them, but without waiting), for a later check by stamps in the same
// run of runyears.
std::string changed_outputs(const YearRecord& r, const std::filesystem::path& dir, bool by_stamps = false,
                            std::vector<OutputSum>* stamped = nullptr);

std::string record_text(const YearRecord& r);
// The record in a file; nothing when the file is absent or not a record
// (`why`, when given, then says what is wrong with a file that is there).
// No record is larger than record_most.
inline constexpr std::uint64_t record_most = std::uint64_t(1) << 16;
// A record whose year took this many seconds or more (some thirty years) is
// damaged, and is read as no record.
inline constexpr double seconds_most = 1e9;
std::optional<YearRecord> read_record(const std::string& path, std::string* why = nullptr);
// The record in a text, as read_record reads it from a file.
std::optional<YearRecord> parse_record(const std::string& text);

// Wall clock in nanoseconds since the epoch.
int64_t now_ns();

}  // namespace runyears
