// Temporary files for the record tests.
#include <unistd.h>
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::filesystem::path temp_dir() {
  static std::filesystem::path d = [] {
    auto p = std::filesystem::temp_directory_path() / ("records_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return d;
}

inline std::string write_file(const std::string& name, const std::string& content) {
  auto p = temp_dir() / name;
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
