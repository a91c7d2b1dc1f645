#include "surfacewater/parameters.h"

#include "records/files.h"
#include "records/stop.h"

namespace surfacewater {

ReturnFlowFactors read_parameters(const std::string& path, const records::Convention& conv) {
  ReturnFlowFactors f;
  // The first file of the run: when it is missing, the run is most likely in
  // the wrong folder, and the stop says where to run.
  records::InputFile par =
      records::with_working_folder_hint(path, [&] { return records::InputFile(path, conv); });
  par.read_or_stop({f.count});
  if (f.count > nFactors) {
    records::stop(par.name(), par.line(),
                  "factor count " + std::to_string(f.count) + " is more than the " +
                      std::to_string(nFactors) + " return-flow factors the table holds");
  }
  for (int k = 1; k <= f.count; ++k) par.read_or_stop({f.retfac[std::size_t(k - 1)]});
  par.close();
  return f;
}

}  // namespace surfacewater
