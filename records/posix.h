// Opening and writing files by their descriptors, as every file of a run is:
// interruptions that are not a stop of the run are waited out.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace records {

// open(2) of name with flags (mode 0666 where a file is created); -1 with
// errno set on failure.
int open_file(const std::string& name, int flags);
// Writes all n bytes; a failure stops the run with the file's name and the
// system's words.
void write_all(int fd, const std::string& name, const char* p, std::size_t n);
// Up to n bytes of the file open on fd at offset `at` into p: the bytes read
// (0 at the end), or -1 with errno set on failure.
ssize_t read_at(int fd, char* p, std::size_t n, std::uint64_t at);

}  // namespace records
