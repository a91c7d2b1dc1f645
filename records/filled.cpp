// Output files filled behind the run, each by work of its own.
#include "records/filled.h"

namespace records {

void FilesBehind::open_filled(std::string_view name, const Convention& conv,
                              std::function<void(OutputFile&)> fill) {
  start(files_.emplace_back(name, conv), std::move(fill));
}

void FilesBehind::open_filled(const Folders& where, std::string_view name, const Convention& conv,
                              std::function<void(OutputFile&)> fill) {
  start(files_.emplace_back(where, name, conv), std::move(fill));
}

void FilesBehind::start(Entry& e, std::function<void(OutputFile&)> fill) {
  e.filling.start([&e, fill = std::move(fill)] { fill(e.file); });
}

void FilesBehind::join_all() {
  for (Entry& e : files_) e.filling.wait();
}

void FilesBehind::close_all() {
  join_all();
  for (Entry& e : files_) {
    e.filling.join();  // a stop inside the filling stops the run here
    e.file.close();
  }
}

FilesBehind::~FilesBehind() { join_all(); }

}  // namespace records
