#include "runs/record.h"

#include <zlib.h>

#include <chrono>
#include <cinttypes>
#include <vector>
#include <cstdio>
#include <limits>
#include <sstream>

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

}  // namespace

std::optional<OutputSum> sum_of(const std::filesystem::path& dir, const std::string& rel, std::string* why) {
  std::string words;
  std::optional<records::Descriptor> fd = open_output(dir, rel, words);
  try {
    if (fd) {
      OutputSum o;
      o.path = rel;
      uLong crc = crc32(0L, Z_NULL, 0);
      records::read_in_pieces(*fd, (dir / rel).string(), std::numeric_limits<std::uint64_t>::max(),
                              [&](std::string_view p) {
                                crc = crc32(crc, reinterpret_cast<const Bytef*>(p.data()), uInt(p.size()));
                                o.size += p.size();
                              });
      o.crc = std::uint32_t(crc);
      return o;
    }
  } catch (const records::ToolFileError& e) {
    words = e.what();
  }
  if (why) *why = words;
  return std::nullopt;
}

std::string changed_outputs(const YearRecord& r, const std::filesystem::path& dir) {
  for (const OutputSum& was : r.outputs) {
    std::string why;
    std::optional<records::Descriptor> fd = open_output(dir, was.path, why);
    if (!fd) return why;
    const std::uintmax_t size = records::size_of(*fd, (dir / was.path).string());
    if (size != was.size) return was.path + " is " + std::to_string(size) + " bytes, was " + std::to_string(was.size);
    fd.reset();
    const std::optional<OutputSum> now = sum_of(dir, was.path, &why);
    if (!now) return why;
    if (now->size != was.size)
      return was.path + " is " + std::to_string(now->size) + " bytes, was " + std::to_string(was.size);
    if (now->crc != was.crc) return was.path + " was edited (its checksum differs)";
  }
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
      }
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!status) return std::nullopt;
  return r;
}

}  // namespace runyears
