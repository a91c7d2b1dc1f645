// Readers of the boundary, county, tract-coordinate and monthly-factor files.
#include "grid/inputs.h"

#include <stdexcept>

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdlib>
#include <new>
#include <string>

#include "records/bulk.h"
#include "records/stop.h"

namespace grid {

using records::InputFile;

namespace {
void read_rows(InputFile& f, IntArray& a) {
  for (int iloc = 1; iloc <= nrow; ++iloc) f.read_i2(a.row(iloc));
}
}  // namespace

void read_ibound(IntArray& ibound, const std::string& path, const records::Convention& conv) {
  // The first grid file of a run: when it is missing, the run is most likely in
  // the wrong folder, and the stop says where to run.
  InputFile f = records::with_working_folder_hint(path, [&] { return InputFile(path, conv); });
  read_rows(f, ibound);
}

void read_county(IntArray& icty, const std::string& path, const records::Convention& conv) {
  InputFile f(path, conv);
  f.skip_record();  // header
  read_rows(f, icty);
}

// ---- tract coordinates ----------------------------------------------------------

namespace {
using records::Item;
using records::Slot;
constexpr Item::Kind tract_kinds[] = {Item::Int, Item::Int, Item::Int, Item::Int, Item::Real, Item::Real};
constexpr Slot tract_initial[] = {{0}, {0}, {0}, {0}, {0}, {0}};
}  // namespace

// The coordinate file read ahead of need. Its lines that each hold a plain
// record of a tract in the table go into the table straight from the file,
// on the thread that reads it, a piece at a time (the file is never held
// whole); from the first other line on, the rest of the file is held and a
// reader goes on with it, its records of whole plain pieces going into the
// table in file order on the threads that read them, while read() fills in
// the rest and stops at a record that cannot be read or holds a tract outside
// the table, with its line.
struct TractTable::Ahead {
  std::string path;
  std::unique_ptr<InputFile> file;               // what is left to read; none when all went in
  std::unique_ptr<records::RecordReader> reader;

  // Puts records into the table up to the first whose tract lies outside it;
  // returns how many went in.
  static int put(Point* xy, const Slot* v, int count) {
    for (int n = 0; n < count; ++n, v += 6) {
      const int k = index(v[0].i, v[1].i, v[2].i, v[3].i);
      if (k < 0) return n;
      xy[std::size_t(k)] = {v[4].r, v[5].r};
    }
    return count;
  }
  static records::RecordReader::Take into_table(Point* xy) {
    return [xy](const Slot* v, int count) { return put(xy, v, count) == count; };
  }
  // The whole file held and read by the reader from its first line.
  static std::unique_ptr<Ahead> held(const std::string& p, const records::Convention& conv, Point* xy) {
    auto a = std::make_unique<Ahead>();
    a->path = p;
    a->file = std::make_unique<InputFile>(p, conv);
    a->reader = std::make_unique<records::RecordReader>(*a->file, tract_kinds, tract_initial, true, into_table(xy));
    return a;
  }
  // The file read in pieces; nothing when it could not be opened or read.
  static std::unique_ptr<Ahead> streamed(const std::string& p, Point* xy) {
    records::PlainStream s = records::stream_plain_records(
        p, tract_kinds, tract_initial, [xy](const Slot* v, int count) { return put(xy, v, count); });
    if (!s.read) return nullptr;
    auto a = std::make_unique<Ahead>();
    a->path = p;
    if (s.rest) {
      a->file = std::move(s.rest);
      a->reader = std::make_unique<records::RecordReader>(*a->file, tract_kinds, s.last, true, into_table(xy));
    }
    return a;
  }
};

TractTable::TractTable()
    : xy_(zeroed_table()) {}

namespace {
constexpr std::size_t table_bytes = sizeof(float) * 2 * std::size_t(TractTable::ntwn) * TractTable::nrng *
                                    TractTable::nsec * TractTable::ntract;
// the table in whole large pages
constexpr std::size_t table_room = (table_bytes + records::large_page - 1) & ~(records::large_page - 1);
}  // namespace

// Every entry of the table is written when the file is read: in large pages,
// its 4 MB are brought in with a few faults instead of a thousand.
TractTable::Point* TractTable::zeroed_table() {
  std::size_t room = table_room;
  return reinterpret_cast<Point*>(records::large_pages(room));
}

void TractTable::Free::operator()(Point* p) const {
  if (p) ::munmap(p, table_room);
}

TractTable::~TractTable() = default;

void TractTable::read_ahead(const std::string& path, const records::Convention&) {
  // Only a plain file is opened early (opening a pipe could wait for a writer).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  // The file is read on a helper thread, its records going into the table
  // as they are read.
  opening_.start([this, path] {
    try {
      ahead_ = Ahead::streamed(path, xy_.get());
    } catch (const std::exception&) {
      ahead_.reset();  // read() reads the file again and reports what is wrong
    }
  });
}

int TractTable::index(int twnshp, int range, int sect, int tract) {
  if (twnshp < 1 || twnshp > ntwn || range < 1 || range > nrng || sect < 1 || sect > nsec ||
      tract < 1 || tract > ntract)
    return -1;
  // The 16 tracts of a section lie together, then the sections of a range and
  // township: the order of the coordinate file, and near one another for the
  // tracts of one group.
  return (tract - 1) + ntract * ((sect - 1) + nsec * ((range - 1) + nrng * (twnshp - 1)));
}

void TractTable::read(const std::string& path, const records::Convention& conv) {
  opening_.join();
  if (!ahead_ || ahead_->path != path) {
    ahead_.reset();
    ahead_ = Ahead::held(path, conv, xy_.get());
  }
  if (!ahead_->reader) {  // every record went into the table
    ahead_.reset();
    return;
  }
  records::RecordReader& reader = *ahead_->reader;
  records::RecordReader::Records run;
  while (reader.next(run)) {
    for (int n = 0; n < run.count; ++n) {
      const Slot* v = run.values + 6 * n;
      const int k = index(v[0].i, v[1].i, v[2].i, v[3].i);
      if (k < 0)
        records::stop(ahead_->file->name(), run.first_line + n,
                      "tract outside the coordinate table: township " + std::to_string(v[0].i) +
                          ", range " + std::to_string(v[1].i) + ", section " + std::to_string(v[2].i) +
                          ", tract " + std::to_string(v[3].i) +
                          " (the table holds townships 1-20, ranges 1-45, sections 1-36, tracts 1-16)");
      xy_[std::size_t(k)] = {v[4].r, v[5].r};
    }
  }
  ahead_.reset();
}

void TractTable::lookup(int twnshp, int range, int sect, int tract, float& x, float& y) const {
  int k = index(twnshp, range, sect, tract);
  if (k < 0) {
    x = 0.0f;
    y = 0.0f;
    return;
  }
  x = xy_[std::size_t(k)].x;
  y = xy_[std::size_t(k)].y;
}

std::vector<float> TractTable::lookup_all(const records::KeptRecords& kept, int first) const {
  if (first < 0 || std::size_t(first) + 4 > kept.width())
    throw std::logic_error("tract lookup: the kept records have no township, range, section and tract at item " +
                           std::to_string(first + 1));
  std::vector<float> xy(2 * kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const Slot* v = kept.record(k) + first;
    lookup(v[0].i, v[1].i, v[2].i, v[3].i, xy[2 * k], xy[2 * k + 1]);
  }
  return xy;
}

// ---- monthly factors ------------------------------------------------------------

void MonthlyFactors::read(const std::string& path, const records::Convention& conv,
                          records::OutputFile* console) {
  InputFile f(path, conv);
  if (console) console->list({"Expected fields: index,may,jun,jul,aug,sep,oct,county"});
  for (int c = 0; c < ncounty; ++c) {
    std::int32_t index = 0;
    f.read_or_stop({index, std::span<float>(f_[c], 6)});
  }
  f.close();
}

float MonthlyFactors::factor(int county, int month, int jloc, int iloc) const {
  int c = county == 0 ? 1 : county;
  if (c < 1 || c > ncounty)
    records::stop("county " + std::to_string(county) + " of the cell in column " + std::to_string(jloc) +
                  ", row " + std::to_string(iloc) +
                  " has no monthly factors (county numbers run from 0 to 44)");
  return f_[c - 1][month - 5];
}

void split_row(const RealArray& annual, const IntArray& icty, const MonthlyFactors& fac, int month,
               int iloc, RealArray& work, float& total) {
  for (int jloc = 1; jloc <= ncol; ++jloc) {
    float v = annual(jloc, iloc);
    float m = 0.0f;
    if (v > 0.0f) {
      m = v * fac.factor(icty(jloc, iloc), month, jloc, iloc);
      total += m;
    }
    work(jloc, iloc) = m;
  }
}

float split_month(const RealArray& annual, const IntArray& icty, const MonthlyFactors& fac, int month,
                  RealArray& work) {
  float total = 0.0f;
  for (int iloc = 1; iloc <= nrow; ++iloc) split_row(annual, icty, fac, month, iloc, work, total);
  return total;
}

}  // namespace grid
