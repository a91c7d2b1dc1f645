// Output files filled behind the run, each by work of its own.
#include "records/filled.h"

namespace records {

void FilesBehind::open_filled(std::string_view name, const Convention& conv,
                              std::function<void(OutputFile&)> fill) {
  Entry& e = files_.emplace_back(name, conv);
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
