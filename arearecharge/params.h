// The parameter file: FILE, TRANSIENT, IBOUND, AREA and RETURN, each taking
// effect when its line is met.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "messages.h"
#include "model.h"
#include "records/folders.h"

namespace rgen {

// Reads and obeys the parameter file; warnings go to the console as they arise.
// The parameter file and the files it names are taken from the working folder
// of `where` (by default the process's own).
status readpar(std::string_view file, settings& run, std::ostream& console, const records::Folders& where = {});

// One cleaned, non-blank, non-comment parameter line.
status command(const std::string& line, settings& run, std::ostream& console,
               const records::Folders& where = {});

// The checks made once the whole file has been read.
status endchecks(const settings& run);

}  // namespace rgen
