// Checks of how whole runs end: a run that cannot write one of its outputs,
// and the files a run leaves, compared byte for byte.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "scratch.h"

namespace testsupport {

// The run failed with a message on standard error that names `name`: a
// failing status that is not a signal's, and no abort ("terminate called").
inline void expect_failed_naming(const RunResult& r, const std::string& name, const std::string& which) {
  EXPECT_NE(r.status, 0) << which;
  EXPECT_LT(r.status, 128) << which << "\n" << r.err;
  EXPECT_NE(r.err.find(name), std::string::npos) << which << ": the message does not name " << name << "\n"
                                                  << r.err;
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << which << "\n" << r.err;
  EXPECT_EQ(r.err.find("program fault"), std::string::npos) << which << "\n" << r.err;
}

// An empty directory `rel` in place of whatever stood there, and in it the
// file `name` made a link to /dev/full, where every write fails.
inline void full_output(const ScratchTree& tree, const std::string& rel, const std::string& name) {
  tree.remove(rel);
  tree.mkdir(rel);
  if (!name.empty()) std::filesystem::create_symlink("/dev/full", tree.at(rel + "/" + name));
}

// The files below `rel` (a relative path ending in '/') by relative path.
inline std::map<std::string, std::string> files_below(const ScratchTree& tree, const std::string& rel) {
  std::map<std::string, std::string> files;
  for (const auto& [path, content] : tree.snapshot())
    if (path.rfind(rel, 0) == 0) files[path] = content;
  return files;
}

// Two sets of files are the same, named file by file where they differ.
inline void expect_same_files(const std::map<std::string, std::string>& want,
                              const std::map<std::string, std::string>& got) {
  for (const auto& [path, content] : want) {
    auto it = got.find(path);
    if (it == got.end())
      ADD_FAILURE() << path << " is missing";
    else if (it->second != content)
      ADD_FAILURE() << path << " differs (" << content.size() << " and " << it->second.size() << " bytes)";
  }
  for (const auto& [path, content] : got)
    if (!want.count(path)) ADD_FAILURE() << path << " was not expected";
}

}  // namespace testsupport
