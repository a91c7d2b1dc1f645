// The export runs in a program of its own, arraytool-export, beside arraytool.
#pragma once
#include "commands.h"

namespace arraytool {

// Replaces this process by arraytool-export with the export's arguments;
// returns only when it cannot, throwing with the reason.
[[noreturn]] void run_export(const Args& args);

}  // namespace arraytool
