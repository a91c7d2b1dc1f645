// The sample tree generator: runs it into temporary folders and checks the
// layout of what it wrote, the sizes of the full tree, and that two runs give
// the same bytes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id keeps test processes that run at the same time apart; the name keeps the folders
// of one process apart.
fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("generate_sample_test_" + std::to_string(::getpid()) + "_" + name);
}

// The size text goes into the command unquoted, so it can carry options as well, as in "sample
// --years 2009-2011". Removing the folder first keeps files of an earlier run out of the checks. A
// failed ASSERT leaves only this function, not the test that called it.
void generate(const fs::path& dir, const std::string& size) {
  fs::remove_all(dir);
  std::string cmd = std::string("'") + GENERATE_SAMPLE_PATH + "' '" + dir.string() + "' " + size + " > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A file that cannot be opened is reported but does not stop the test; it gives an empty list, so
// callers check for lines before they use the first one. A line end at the end of the file adds no
// extra line, so the size is the number of records.
std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  EXPECT_TRUE(in.good()) << p;
  std::vector<std::string> out;
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Binary mode keeps every byte as stored, which the comparisons between files rely on. A file that
// cannot be opened gives an empty string.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs of separators count as one, so no empty tokens come out: "1, 2" gives "1" and "2".
std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last token has no separator after it and would be lost without this.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A sign needs at least one digit after it, so "+7" passes while "-" and an empty text fail. The
// size is not checked, and std::stoi throws on a number too large for an int.
bool is_int(const std::string& s) {
  size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  return i < s.size() && std::all_of(s.begin() + static_cast<long>(i), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool is_real(const std::string& s) {
  // Without this an empty text would pass, since strtod stops at its start, which is also its end.
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12a" ends early and fails.
  return end == s.c_str() + s.size();
}

std::string upper(std::string s) {
  // std::toupper is undefined for negative values other than EOF, and a char may be negative,
  // hence the cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One "(326i2)" record: 2-character integer fields, blank fields 0.
std::vector<int> i2_fields(const std::string& line, bool* ok) {
  // Starts at 0, so blank fields and those past the end of a short line need no further handling.
  // 326 fields of 2 characters make the limit of 652 below.
  std::vector<int> v(326, 0);
  *ok = line.size() <= 652;
  for (size_t k = 0; k < 326 && 2 * k < line.size(); ++k) {
    std::string f = line.substr(2 * k, 2);
    // Blanks are dropped wherever they stand in the field, so " 1" and "1 " both read as 1.
    std::string t;
    for (char c : f)
      if (c != ' ') t.push_back(c);
    if (t.empty()) continue;
    if (!is_int(t)) {
      *ok = false;
      // Keeps scanning after a bad field; ok stays false because nothing below sets it back.
      continue;
    }
    v[k] = std::stoi(t);
  }
  return v;
}

// Rows of an acreage file as free-form values: repeat counts and a slash that
// ends a row; each row starts on a new line.
bool acreage_rows(const std::vector<std::string>& lines, std::vector<std::vector<double>>* rows) {
  // Index of the next unread line. It runs on across rows, since a row may take several lines.
  size_t li = 1;  // header skipped
  for (int r = 0; r < 165; ++r) {
    std::vector<double> row;
    bool done = false;
    // A row ends at a slash or once it has 326 values. Whatever is left on that line is ignored,
    // because the next row begins on the next line.
    while (!done) {
      // The file ended before all 165 rows were complete.
      if (li >= lines.size()) return false;
      for (const std::string& t : tokens(lines[li])) {
        if (t == "/") {
          done = true;
          break;
        }
        // A repeat count stands before the star: "3*0.5" adds 0.5 three times. A star with no
        // value after it fails the is_real test below.
        size_t star = t.find('*');
        int n = 1;
        std::string val = t;
        if (star != std::string::npos) {
          if (!is_int(t.substr(0, star))) return false;
          n = std::stoi(t.substr(0, star));
          val = t.substr(star + 1);
        }
        if (!is_real(val)) return false;
        for (int k = 0; k < n; ++k) row.push_back(std::strtod(val.c_str(), nullptr));
        if (row.size() >= 326) {
          done = true;
          break;
        }
      }
      ++li;
    }
    // A repeat count can overshoot: 320 values followed by "10*0" make 330, and the file is
    // refused.
    if (row.size() > 326) return false;
    // Columns not given before a slash count as 0.
    row.resize(326, 0.0);
    rows->push_back(row);
  }
  return true;
}

// The sample tree is generated once and shared by all tests of this fixture, so a test must only
// read from it. The folder is removed after the last of them.
class SampleTree : public ::testing::Test {
 protected:
  static fs::path dir;
  static void SetUpTestSuite() {
    dir = scratch("sample");
    generate(dir, "sample");
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
};
// A static data member that is not inline needs this one definition outside the class.
fs::path SampleTree::dir;

// Each grid has 165 records after its header lines, with all values between lo and hi. The two
// ibound files must also be identical to each other.
TEST_F(SampleTree, GridFilesHaveTheBoundaryLayout) {
  struct Case {
    const char* path;
    size_t header;
    int lo, hi;
  };
  const Case cases[] = {
      {"static/02.ibound", 0, -1, 1},
      {"rgen/ibound.txt", 0, -1, 1},
      {"data0/cty.flg", 1, 0, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> lines = lines_of(dir / c.path);
    ASSERT_EQ(lines.size(), 165 + c.header);
    std::set<int> seen;
    for (size_t i = c.header; i < lines.size(); ++i) {
      bool ok = false;
      std::vector<int> v = i2_fields(lines[i], &ok);
      ASSERT_TRUE(ok) << "line " << i + 1;
      for (int x : v) {
        ASSERT_GE(x, c.lo);
        ASSERT_LE(x, c.hi);
        seen.insert(x);
      }
    }
    // every value of the range turns up: active, inactive and -1 cells; all
    // 44 counties and the strips without one
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo + 1));
  }
  EXPECT_EQ(bytes_of(dir / "static/02.ibound"), bytes_of(dir / "rgen/ibound.txt"));
}

// A record is the county number, counting up from 1 in file order, six monthly factors that share
// out a whole, and the name. The name may be several words, hence at least 8 tokens and not
// exactly 8.
TEST_F(SampleTree, MonthlyFactorsHave44CountiesWithNames) {
  std::vector<std::string> lines = lines_of(dir / "data/ks/gw/monthlyfactorsbycounty.txt");
  ASSERT_EQ(lines.size(), 44u);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> t = tokens(lines[i]);
    ASSERT_GE(t.size(), 8u) << lines[i];
    EXPECT_EQ(t[0], std::to_string(i + 1));
    double sum = 0;
    for (int k = 1; k <= 6; ++k) {
      ASSERT_TRUE(is_real(t[k])) << lines[i];
      double f = std::strtod(t[k].c_str(), nullptr);
      EXPECT_GT(f, 0.0);
      EXPECT_LT(f, 0.5);
      sum += f;
    }
    // The factors are decimal texts, so their sum can miss 1 by a rounding error.
    EXPECT_NEAR(sum, 1.0, 1e-9);
    EXPECT_FALSE(is_real(t[7])) << "county name expected: " << lines[i];
  }
}

TEST_F(SampleTree, TractTableStaysInTheSurveyRanges) {
  std::vector<std::string> lines = lines_of(dir / "data/ks/40coords.dat");
  // 9 townships * 4 ranges * 36 * 16 = 20736 records.
  EXPECT_EQ(lines.size(), 9u * 4u * 36u * 16u);  // townships 12-20, ranges 1-4
  std::set<std::vector<int>> named;
  for (const std::string& l : lines) {
    std::vector<std::string> t = tokens(l);
    ASSERT_EQ(t.size(), 6u) << l;
    // Limits for the first four fields, wider than what the sample covers.
    const int lo[4] = {1, 1, 1, 1}, hi[4] = {20, 45, 36, 16};
    std::vector<int> key;
    for (int k = 0; k < 4; ++k) {
      ASSERT_TRUE(is_int(t[k])) << l;
      int v = std::stoi(t[k]);
      ASSERT_GE(v, lo[k]) << l;
      ASSERT_LE(v, hi[k]) << l;
      key.push_back(v);
    }
    // A tract named twice enters the set once, so the set's size shows how many distinct tracts
    // there are.
    named.insert(key);
    double x = std::strtod(t[4].c_str(), nullptr), y = std::strtod(t[5].c_str(), nullptr);
    EXPECT_GT(x, 250000.0) << l;
    EXPECT_LT(x, 1990000.0) << l;
    EXPECT_GT(y, 14080000.0) << l;
    EXPECT_LT(y, 14964006.0) << l;
  }
  // a few tracts are left out and as many named twice
  EXPECT_LT(named.size(), lines.size());
  // Integer arithmetic: 20736 * 99 / 100 = 20528, so at most 207 records may repeat a tract.
  EXPECT_GT(named.size(), lines.size() * 99 / 100);
}

TEST_F(SampleTree, GroupRecordsHaveTheirFields) {
  // the surface-water system type codes must have a factor
  std::vector<std::string> par = lines_of(dir / "data/ks/sw/flumer.par");
  ASSERT_FALSE(par.empty());
  // The first record starts with the number of factors, and exactly that many records must follow.
  int nfac = std::stoi(tokens(par[0])[0]);
  ASSERT_EQ(par.size(), static_cast<size_t>(nfac) + 1);

  struct Case {
    const char* path;
    size_t fields;
    int max_group;   // group numbers above it are the deliberate few past the tables
    int int_fields;  // leading integer fields
  };
  // The last column says how many leading fields must be integers; the fields after them are not
  // checked for form, apart from the diversions' type code.
  const Case cases[] = {
      {"data/ks/gw/authacres2010.txt", 6, 5000, 5},
      {"data/ks/gw/wellflux2010.txt", 9, 5000, 2},
      {"data/ks/gw/2010mi.txt", 8, 5000, 2},
      {"data/ks/sw/authacres2010.txt", 6, 3000, 5},
      {"data/ks/sw/flumer2010.txt", 5, 3000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> lines = lines_of(dir / c.path);
    ASSERT_GT(lines.size(), 100u);
    int beyond = 0;
    for (const std::string& l : lines) {
      std::vector<std::string> t = tokens(l);
      ASSERT_EQ(t.size(), c.fields) << l;
      for (int k = 0; k < c.int_fields; ++k) ASSERT_TRUE(is_int(t[static_cast<size_t>(k)])) << l;
      int grp = std::stoi(t[0]);
      ASSERT_GE(grp, 1) << l;
      if (grp > c.max_group) ++beyond;
      // Only the flumer file has 5 fields, so the count picks it out. Codes start at 0, so with
      // nfac factors the highest valid code is nfac - 1.
      if (c.fields == 5) {  // diversions: system type code last
        ASSERT_TRUE(is_int(t[4])) << l;
        int sys = std::stoi(t[4]);
        EXPECT_GE(sys, 0) << l;
        EXPECT_LT(sys, nfac) << l;
      }
    }
    // A few group numbers past the limit are wanted in the data, but no more than 9 in a file.
    EXPECT_LE(beyond, 9);
  }

  std::vector<std::string> alm = lines_of(dir / "data/ks/gw/almenapdivs.txt");
  ASSERT_FALSE(alm.empty());
  EXPECT_EQ(static_cast<size_t>(std::stoi(tokens(alm[0])[0])), alm.size() - 1);
}

TEST_F(SampleTree, AreaReturnTreeIsConsistent) {
  fs::path r = dir / "rgen";
  EXPECT_TRUE(fs::is_directory(r / "out"));
  std::vector<std::string> names;
  int first = 0, last = 0;
  for (const std::string& l : lines_of(r / "rgen.par")) {
    std::vector<std::string> t = tokens(l);
    if (t.empty() || l[0] == '#') continue;
    std::string cmd = upper(t[0]);
    if (cmd == "TRANSIENT") {
      first = std::stoi(t[1]);
      last = std::stoi(t[2]);
    } else if (cmd == "IBOUND" || cmd == "RETURN") {
      EXPECT_TRUE(fs::exists(r / t[1])) << l;
    } else if (cmd == "AREA") {
      std::string name = t[1];
      // The quotes are only delimiters and must go before the name is compared with a column
      // label.
      name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
      names.push_back(upper(name));
      // A star in place of a file name means the area is a point, so two more fields must follow
      // it, five in all. Otherwise the acreage file has to parse and hold some acreage.
      if (t[2] != "*") {
        std::vector<std::vector<double>> rows;
        EXPECT_TRUE(acreage_rows(lines_of(r / t[2]), &rows)) << t[2];
        double total = 0;
        for (auto& row : rows)
          for (double v : row) total += v;
        EXPECT_GT(total, 0.0) << t[2];
      } else {
        ASSERT_EQ(t.size() >= 5, true) << l;
      }
    }
  }
  ASSERT_FALSE(names.empty());
  EXPECT_GE(first, 1940);
  EXPECT_LE(last, 2050);
  EXPECT_LE(first, last);

  std::vector<std::string> ret = lines_of(r / "returns.txt");
  ASSERT_FALSE(ret.empty());
  std::vector<std::string> head = tokens(ret[0]);
  ASSERT_EQ(head.size(), names.size() + 1);
  EXPECT_LE(ret[0].size(), 1024u);
  // Columns follow the order of the AREA lines, after the date column; case does not matter.
  for (size_t a = 0; a < names.size(); ++a) EXPECT_EQ(upper(head[a + 1]), names[a]);
  std::set<int> years;
  for (size_t i = 1; i < ret.size(); ++i) {
    std::vector<std::string> t = tokens(ret[i]);
    if (t.empty() || ret[i][0] == '#') continue;
    EXPECT_LE(ret[i].size(), 1024u);
    ASSERT_TRUE(is_int(t[0])) << ret[i];
    int ym = std::stoi(t[0]);
    // The date is year and month in one number: 199005 gives 1990 and 5.
    int y = ym / 100, m = ym % 100;
    EXPECT_GE(y, 1940);
    EXPECT_LE(y, 2050);
    EXPECT_GE(m, 1);
    EXPECT_LE(m, 12);
    ASSERT_EQ(t.size(), names.size() + 1) << ret[i];
    for (size_t k = 1; k < t.size(); ++k) EXPECT_TRUE(is_real(t[k])) << ret[i];
    years.insert(y);
  }
  // Every year of the TRANSIENT span needs at least one record, though not all its months.
  for (int y = first; y <= last; ++y) EXPECT_TRUE(years.count(y)) << y;
}

// Two runs into different folders give the same files, byte for byte.
TEST(Generator, RunsAreRepeatable) {
  // Two different folders, so a folder name that found its way into a file would show up as a
  // difference.
  fs::path a = scratch("again_a"), b = scratch("again_b");
  generate(a, "sample");
  generate(b, "sample");
  std::map<std::string, std::string> fa, fb;
  for (auto& e : fs::recursive_directory_iterator(a))
    if (e.is_regular_file()) fa[fs::relative(e.path(), a).string()] = bytes_of(e.path());
  for (auto& e : fs::recursive_directory_iterator(b))
    if (e.is_regular_file()) fb[fs::relative(e.path(), b).string()] = bytes_of(e.path());
  // Guards against a pass on two empty or nearly empty trees.
  EXPECT_GE(fa.size(), 15u);
  ASSERT_EQ(fa.size(), fb.size());
  // With equal counts, finding each name of the first tree in the second shows that both have the
  // same set of files.
  for (auto& [name, bytes] : fa) {
    ASSERT_TRUE(fb.count(name)) << name;
    EXPECT_TRUE(bytes == fb[name]) << name << " differs between runs";
  }
  fs::remove_all(a);
  fs::remove_all(b);
}

// A span of years: every year gets its own records, the groups stay the same,
// and 2010 keeps the records that the tree without a span has.
TEST(Generator, SpanOfYearsGivesEachYearItsRecords) {
  fs::path one = scratch("one_year"), span = scratch("span");
  generate(one, "sample");
  // The span lies on both sides of 2010, the year of the tree without a span, so that year can be
  // compared directly.
  generate(span, "sample --years 2009-2011");
  const char* yearly[] = {"gw/wellflux%.txt", "gw/%mi.txt", "sw/flumer%.txt"};
  for (const char* pattern : yearly) {
    std::set<std::string> seen;
    for (int year = 2009; year <= 2011; ++year) {
      std::string rel = "data/ks/" + std::string(pattern);
      // The % in the pattern stands for the year: "gw/%mi.txt" becomes "gw/2009mi.txt".
      rel.replace(rel.find('%'), 1, std::to_string(year));
      ASSERT_TRUE(fs::exists(span / rel)) << rel;
      // The insert reports false when the same bytes are already in the set, that is, when an
      // earlier year had identical records.
      EXPECT_TRUE(seen.insert(bytes_of(span / rel)).second) << rel << " repeats another year";
      if (year == 2010) {
        EXPECT_TRUE(bytes_of(span / rel) == bytes_of(one / rel)) << rel;
      }
    }
  }
  // The groups file is looked up under 2009, the first year of the span, and must match the 2010
  // file of the other tree byte for byte.
  for (const char* side : {"gw", "sw"}) {
    EXPECT_TRUE(bytes_of(span / "data/ks" / side / "authacres2009.txt") ==
                bytes_of(one / "data/ks" / side / "authacres2010.txt"))
        << side;
  }
  for (const char* shared : {"static/02.ibound", "data/ks/40coords.dat", "data/ks/gw/almenapdivs.txt",
                             "data/ks/sw/flumer.par"})
    EXPECT_TRUE(bytes_of(span / shared) == bytes_of(one / shared)) << shared;
  // No records past the last year of the span.
  EXPECT_FALSE(fs::exists(span / "data/ks/gw/wellflux2012.txt"));
  // A span that runs backwards has to be refused with a nonzero status; its error output is
  // expected and thrown away.
  std::string bad = std::string("'") + GENERATE_SAMPLE_PATH + "' '" + span.string() +
                    "' --years 2012-2010 2> /dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
  fs::remove_all(one);
  fs::remove_all(span);
}

// The full tree has the promised sizes.
TEST(Generator, FullTreeHasThePromisedSizes) {
  fs::path d = scratch("full");
  generate(d, "full");
  struct Case {
    const char* path;
    size_t lines;
  };
  // The tract count is the product of the survey limits used for the sample tree: 20 * 45 * 36 *
  // 16 = 518400.
  const Case cases[] = {
      {"data/ks/40coords.dat", 518400},
      {"data/ks/gw/wellflux2010.txt", 30000},
      {"data/ks/sw/flumer2010.txt", 20000},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(d / c.path).size(), c.lines) << c.path;
  // Counted apart from the table above because the file may also hold groups past 5000, which do
  // not belong to the promised 100000.
  size_t tracts = 0;
  for (const std::string& l : lines_of(d / "data/ks/gw/authacres2010.txt"))
    if (std::stoi(tokens(l)[0]) <= 5000) ++tracts;
  EXPECT_EQ(tracts, 100000u);
  int areas = 0, first = 0, last = 0;
  for (const std::string& l : lines_of(d / "rgen/rgen.par")) {
    std::vector<std::string> t = tokens(l);
    // Comment lines need no test of their own: their first token starts with # and so matches
    // neither word.
    if (t.empty()) continue;
    if (upper(t[0]) == "AREA") ++areas;
    if (upper(t[0]) == "TRANSIENT") {
      first = std::stoi(t[1]);
      last = std::stoi(t[2]);
    }
  }
  EXPECT_EQ(areas, 64);
  // Both end years belong to the span, hence the + 1.
  EXPECT_EQ(last - first + 1, 60);
  fs::remove_all(d);
}

}  // namespace
