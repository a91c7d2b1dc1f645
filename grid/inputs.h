// Readers of the grid inputs that the allocators and the surface-water builder
// share: the boundary (active-cell) file, the county file, the tract coordinate
// table and the monthly factors by county.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "records/convention.h"
#include "records/background.h"
#include "records/bulk.h"
#include "records/files.h"

namespace grid {

// "../static/02.ibound": 165 records of "(326i2)", row 1 first.
void read_ibound(IntArray& ibound, const std::string& path, const records::Convention& conv);
// "../data0/cty.flg": a header record, then 165 records of "(326i2)".
void read_county(IntArray& icty, const std::string& path, const records::Convention& conv);

// Coordinates of the 40-acre tracts, directly indexed by township 1..20, range
// 1..45, section 1..36 and tract 1..16.
class TractTable {
 public:
  static constexpr int ntwn = 20, nrng = 45, nsec = 36, ntract = 16;
  TractTable();
  ~TractTable();
  // Starts reading the file on a helper thread while the run goes on with
  // other work; read() then takes up what was read. Nothing is reported here:
  // a file that cannot be opened or read is left for read() to report in its
  // turn.
  void read_ahead(const std::string& path, const records::Convention& conv);
  // Reads every record of the file (a later record of a tract overwrites an
  // earlier one). A record that cannot be read, or whose indices lie outside the
  // table, stops the run.
  void read(const std::string& path, const records::Convention& conv);
  // (x, y) of the tract; (0, 0) for a tract that no record named or whose indices
  // lie outside the table.
  void lookup(int twnshp, int range, int sect, int tract, float& x, float& y) const;
  // (x, y) of the tract of every kept record, whose township, range, section
  // and tract are its items first to first + 3, as x0 y0 x1 y1 ...: looked up
  // all together, the lookups, scattered over the table, wait on memory side
  // by side instead of one after another.
  std::vector<float> lookup_all(const records::KeptRecords& kept, int first) const;

 private:
  struct Point {
    float x = 0.0f, y = 0.0f;
  };
  struct Free {
    void operator()(Point* p) const;
  };
  std::unique_ptr<Point[], Free> xy_;  // all (0, 0) until read
  static Point* zeroed_table();
  struct Ahead;
  std::unique_ptr<Ahead> ahead_;
  records::Background opening_;  // reads the file ahead; ends before ahead_ goes
  static int index(int twnshp, int range, int sect, int tract);
};

// The second pass over an authorized-acres file: each record (grp, twnshp,
// range, sect, tract, authacres) is stored into r and place(x, y) is called
// with its tract's coordinates. When the first pass kept its records complete,
// they are gone through again, their tracts looked up all together; otherwise
// the file is read again from where it stands.
template <class Record, class Place>
void each_tract_again(const TractTable& tracts, records::InputFile& file, const records::KeptRecords* kept,
                      Record& r, Place&& place) {
  if (kept && kept->complete()) {
    const std::vector<float> xy = tracts.lookup_all(*kept, 1);
    std::size_t k = 0;
    kept->replay({r.grp, r.twnshp, r.range, r.sect, r.tract, r.authacres}, [&] {
      place(xy[2 * k], xy[2 * k + 1]);
      ++k;
    });
    return;
  }
  records::RecordReader::read_each(file, {r.grp, r.twnshp, r.range, r.sect, r.tract, r.authacres}, [&] {
    float x = 0.0f, y = 0.0f;
    tracts.lookup(r.twnshp, r.range, r.sect, r.tract, x, y);
    place(x, y);
  });
}

// Monthly factors by county: 44 counties by the months May (5) to October (10).
class MonthlyFactors {
 public:
  static constexpr int ncounty = 44;
  // Reads the 44 records; when `console` is given, the field-list line
  // "Expected fields: index,may,jun,jul,aug,sep,oct,county" is written to it
  // after the file is opened.
  void read(const std::string& path, const records::Convention& conv,
            records::OutputFile* console);
  // Factor of a cell of county c (0 takes county 1) for month m (5..10). A county
  // outside 0..44 stops the run with a message naming the county and the cell.
  float factor(int county, int month, int jloc, int iloc) const;

 private:
  float f_[ncounty][6] = {};
};

// One monthly array from an annual one: for every cell, row 1 to 165 and column
// 1 to 326, work = annual * factor where annual > 0, else 0. Returns the month's
// total, the sum in that order of the values formed from positive annual values.
float split_month(const RealArray& annual, const IntArray& icty, const MonthlyFactors& fac,
                  int month, RealArray& work);
// The same for one row iloc; returns that row's part of the month's total, to be
// added to it in order.
void split_row(const RealArray& annual, const IntArray& icty, const MonthlyFactors& fac, int month,
               int iloc, RealArray& work, float& total);

}  // namespace grid
