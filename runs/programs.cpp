#include "runs/programs.h"

namespace runyears {

std::optional<Program> program_named(const std::string& name) {
  if (name == "wellfluxv12" || name == "wellfluxv11" || name == "wellfluxv10")
    return Program{name, Kind::allocator};
  if (name == "flumerv3") return Program{name, Kind::surfacewater};
  return std::nullopt;
}

std::string workdir(const Program& p) { return "work-" + p.name; }

std::vector<std::string> inputs(Kind kind, const std::string& year) {
  if (kind == Kind::allocator)
    return {"static/02.ibound",
            "data0/cty.flg",
            "data/ks/gw/monthlyfactorsbycounty.txt",
            "data/ks/gw/almenapdivs.txt",
            "data/ks/gw/authacres" + year + ".txt",
            "data/ks/gw/wellflux" + year + ".txt",
            "data/ks/40coords.dat",
            "data/ks/gw/" + year + "mi.txt"};
  return {"data/ks/sw/flumer.par",
          "static/02.ibound",
          "data0/cty.flg",
          "data/ks/gw/monthlyfactorsbycounty.txt",
          "data/ks/sw/authacres" + year + ".txt",
          "data/ks/40coords.dat",
          "data/ks/sw/flumer" + year + ".txt"};
}

namespace {
const char* const kMonths[] = {"05", "06", "07", "08", "09", "10"};
}

std::string exceptions_file(const std::string& year) { return "ks/output" + year + ".dat"; }

std::vector<std::string> outputs(Kind kind, const std::string& year) {
  const std::string ks = "ks/";
  std::vector<std::string> out{exceptions_file(year), check_file(kind, year)};
  if (kind == Kind::allocator) {
    out.push_back(ks + "authacres" + year + ".out");
    for (const char* plot : {"pumpgrid", "gwretgrid", "acresgrid"}) out.push_back(ks + plot + year + ".dat");
    for (const char* mm : kMonths) {
      out.push_back(ks + year + "." + mm + ".pmp");
      out.push_back(ks + year + "." + mm + ".rcg");
    }
    out.push_back(ks + year + ".agw");
    out.push_back(ks + year + "migrid.dat");
    out.push_back(ks + year + ".mi");
  } else {
    for (const char* plot : {"swretgrid", "swacresgrid"}) out.push_back(ks + plot + year + ".dat");
    for (const char* mm : kMonths) out.push_back(ks + year + "." + mm + ".rcs");
    out.push_back(ks + year + ".asw");
  }
  return out;
}

std::string check_file(Kind kind, const std::string& year) {
  return kind == Kind::allocator ? "ks/check" + year + ".out" : "ks/flumer_check" + year + ".out";
}

std::string log_file(const std::string& year) { return "log/" + year + ".log"; }
std::string budget_file(const std::string& year) { return "log/" + year + ".budget.csv"; }
std::string stored_budget_file(const std::string& year) { return "log/" + year + ".budget.stored"; }
std::vector<std::string> budget_files(const std::string& year) { return {budget_file(year), stored_budget_file(year)}; }
std::string status_file(const std::string& year) { return "log/" + year + ".status"; }

}  // namespace runyears
