#include "runs/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <vector>
#include <cstdio>
#include <limits>
#include <sstream>
#include <thread>

#include "records/tool_files.h"

namespace runyears {

namespace {

// The file of an output opened to read, or the words that say why not.
std::optional<records::Descriptor> open_output(const std::filesystem::path& dir, const std::string& rel,
                                               std::string& why) {
  try {
    return records::open_to_read((dir / rel).string());
  } catch (const records::ToolFileError& e) {
    why = e.missing() ? rel + " is gone" : rel + ": " + e.cause;
  }
  return std::nullopt;
}

// The size and checksum of the bytes of an open output, read to its end.
OutputSum summed(const records::Descriptor& fd, const std::filesystem::path& dir, const std::string& rel) {
  OutputSum o;
  o.path = rel;
  uLong crc = crc32(0L, Z_NULL, 0);
  records::read_in_pieces(fd, (dir / rel).string(), std::numeric_limits<std::uint64_t>::max(),
                          [&](std::string_view p) {
                            crc = crc32(crc, reinterpret_cast<const Bytef*>(p.data()), uInt(p.size()));
                            o.size += p.size();
                          });
  o.crc = std::uint32_t(crc);
  return o;
}

std::optional<FileSeen> seen(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileSeen{{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
               std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec},
              std::uintmax_t(st.st_size), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The file system's clock in a folder: the change time it gives a file made
// there now (a file of no name, gone when closed). Nothing where the file
// system makes no such file.
std::optional<FileStamp> clock_in(const std::filesystem::path& folder) {
  const records::Descriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd) return std::nullopt;
  const std::optional<FileSeen> s = seen(fd.get());
  if (!s) return std::nullopt;
  return s->stamp;
}

// The sum of an open output with its stamp, where one can be taken: the
// file did not change while it was read, and it lies on the file system of
// `clock`, whose clock had gone past its last change before it was read.
OutputSum stamped_sum(const records::Descriptor& fd, const std::filesystem::path& dir, const std::string& rel,
                      const std::optional<FileSeen>& before, const std::optional<FileStamp>& clock) {
  OutputSum sum = summed(fd, dir, rel);
  const std::optional<FileSeen> after = seen(fd.get());
  if (clock && before && after == before && after->size == sum.size && after->stamp.device == clock->device &&
      after->stamp.changed_ns < clock->changed_ns)
    sum.stamp = after->stamp;
  return sum;
}

// How long the file system's clock is waited for to pass the outputs' last
// change: a tick of the system's clock is 1 to 10 ms.
constexpr int clock_waits = 12;
constexpr auto clock_wait = std::chrono::milliseconds(1);

}  // namespace

std::optional<SettledOutputs> settle_outputs(const std::filesystem::path& dir, const std::vector<std::string>& rels,
                                            std::string& why) {
  SettledOutputs s;
  s.dir = dir;
  s.rels = rels;
  std::int64_t last_change = 0;
  for (const std::string& rel : rels) {
    std::optional<records::Descriptor> fd = open_output(dir, rel, why);
    if (!fd) return std::nullopt;
    const std::optional<FileSeen> before = seen(fd->get());
    if (before) last_change = std::max(last_change, before->stamp.changed_ns);
    s.before.push_back(before);
    s.fds.push_back(std::move(*fd));
  }
  // A change made after the clock has gone past every output's last change
  // gives that output a later change time: then the stamps tell any change
  // made after the outputs are read below.
  s.clock = clock_in(dir / "ks");
  for (int i = 0; s.clock && s.clock->changed_ns <= last_change && i < clock_waits; ++i) {
    std::this_thread::sleep_for(clock_wait);
    s.clock = clock_in(dir / "ks");
  }
  return s;
}

std::optional<std::vector<OutputSum>> sums_of(const SettledOutputs& settled, std::string& why) {
  std::vector<OutputSum> sums;
  try {
    for (std::size_t i = 0; i < settled.rels.size(); ++i) {
      sums.push_back(stamped_sum(settled.fds[i], settled.dir, settled.rels[i], settled.before[i], settled.clock));
    }
  } catch (const records::ToolFileError& e) {
    why = e.what();
    return std::nullopt;
  }
  return sums;
}

std::optional<std::vector<OutputSum>> sums_of(const std::filesystem::path& dir, const std::vector<std::string>& rels,
                                              std::string& why) {
  const std::optional<SettledOutputs> settled = settle_outputs(dir, rels, why);
  if (!settled) return std::nullopt;
  return sums_of(*settled, why);
}

std::string changed_outputs(const YearRecord& r, const std::filesystem::path& dir, bool by_stamps,
                            std::vector<OutputSum>* stamped) {
  // Outputs older than the clock as read now get their stamps; no waiting.
  const std::optional<FileStamp> clock = stamped ? clock_in(dir / "ks") : std::nullopt;
  std::vector<OutputSum> sums;
  for (const OutputSum& was : r.outputs) {
    std::string why;
    std::optional<records::Descriptor> fd = open_output(dir, was.path, why);
    if (!fd) return why;
    const std::uintmax_t size = records::size_of(*fd, (dir / was.path).string());
    if (size != was.size) return was.path + " is " + std::to_string(size) + " bytes, was " + std::to_string(was.size);
    const std::optional<FileSeen> before = seen(fd->get());
    if (by_stamps && was.stamp && before && before->stamp == *was.stamp && before->size == was.size) {
      sums.push_back(was);
      continue;
    }
    OutputSum now;
    try {
      now = stamped_sum(*fd, dir, was.path, before, clock);
    } catch (const records::ToolFileError& e) {
      return e.what();
    }
    if (now.size != was.size) return was.path + " is " + std::to_string(now.size) + " bytes, was " + std::to_string(was.size);
    if (now.crc != was.crc) return was.path + " was edited (its checksum differs)";
    sums.push_back(std::move(now));
  }
  if (stamped) *stamped = std::move(sums);
  return "";
}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string record_text(const YearRecord& r) {
  char secs[64];
  std::snprintf(secs, sizeof secs, "%.2f", r.seconds);
  std::ostringstream t;
  t << "status " << (!r.ok ? "failed" : r.checked ? "ok" : "ran") << "\n"
    << "ended " << r.ended << "\n"
    << "seconds " << secs << "\n"
    << "warnings " << r.warnings << "\n"
    << "exceptions " << r.exceptions << "\n"
    << "pumping " << r.totals.pumping << "\n"
    << "recharge " << r.totals.recharge << "\n"
    << "acres " << r.totals.acres << "\n"
    << "lost " << r.lost << "\n"
    << "discrepancy " << r.discrepancy << "\n"
    << "unwritten " << r.unwritten << "\n"
    << "finished " << r.finished_ns << "\n"
    << "stop " << r.stop << "\n";
  for (const OutputSum& o : r.outputs) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08" PRIx32, o.crc);
    t << "output " << o.size << ' ' << crc << ' ' << o.path << "\n";
    // only a record not yet checked: its stamps serve the check that follows its job
    if (o.stamp && r.ok && !r.checked)
      t << "stamp " << o.stamp->device << ' ' << o.stamp->inode << ' ' << o.stamp->changed_ns << "\n";
  }
  return t.str();
}

std::optional<YearRecord> read_record(const std::string& path, std::string* why) {
  try {
    return parse_record(records::read_bounded(path, record_most));
  } catch (const records::ToolFileError& e) {
    if (why && !e.missing()) *why = e.what();
  }
  return std::nullopt;
}

std::optional<YearRecord> parse_record(const std::string& text) {
  std::istringstream in(text);
  YearRecord r;
  bool status = false;
  std::string line;
  try {
    while (std::getline(in, line)) {
      size_t sp = line.find(' ');
      std::string key = line.substr(0, sp), value = sp == std::string::npos ? "" : line.substr(sp + 1);
      if (key == "status") {
        if (value != "ok" && value != "ran" && value != "failed") return std::nullopt;
        status = true;
        r.ok = value != "failed";
        r.checked = value == "ok";
      } else if (key == "ended") {
        r.ended = value;
      } else if (key == "seconds") {
        // A year's wall time: a damaged record may hold anything here, and
        // only a plain count of seconds is written back the way it reads.
        r.seconds = std::stod(value);
        if (!(r.seconds >= 0 && r.seconds < seconds_most)) return std::nullopt;
      } else if (key == "warnings") {
        r.warnings = std::stoi(value);
      } else if (key == "exceptions") {
        r.exceptions = std::stoi(value);
      } else if (key == "pumping") {
        r.totals.pumping = value;
      } else if (key == "recharge") {
        r.totals.recharge = value;
      } else if (key == "acres") {
        r.totals.acres = value;
      } else if (key == "lost") {
        r.lost = value;
      } else if (key == "discrepancy") {
        r.discrepancy = value;
      } else if (key == "unwritten") {
        r.unwritten = value;
      } else if (key == "finished") {
        r.finished_ns = std::stoll(value);
      } else if (key == "stop") {
        r.stop = value;
      } else if (key == "output") {
        std::istringstream f(value);
        OutputSum o;
        std::string crc;
        if (!(f >> o.size >> crc) || crc.size() != 8) return std::nullopt;
        o.crc = std::uint32_t(std::stoul(crc, nullptr, 16));
        f.get();
        std::getline(f, o.path);
        if (o.path.empty()) return std::nullopt;
        r.outputs.push_back(std::move(o));
      } else if (key == "stamp") {
        // of the output just before it
        std::istringstream f(value);
        FileStamp st;
        if (r.outputs.empty() || r.outputs.back().stamp || !(f >> st.device >> st.inode >> st.changed_ns) ||
            !(f >> std::ws).eof())
          return std::nullopt;
        r.outputs.back().stamp = st;
      }
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!status) return std::nullopt;
  return r;
}

}  // namespace runyears
