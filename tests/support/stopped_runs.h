// Checks of what a run that stops leaves behind, by snapshots of its tree taken
// before and after it: no input created, altered or removed, and every output
// no more than the beginning of what a complete run writes there.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace testsupport {

using Snapshot = std::map<std::string, std::string>;

inline bool below(const std::string& dir, const std::string& rel) { return rel.rfind(dir, 0) == 0; }

// Everything outside output_dir (a relative path ending in '/') is as it was.
inline void expect_inputs_unchanged(const Snapshot& before, const Snapshot& after, const std::string& output_dir) {
  for (const auto& [rel, content] : before) {
    if (below(output_dir, rel)) continue;
    auto it = after.find(rel);
    if (it == after.end())
      ADD_FAILURE() << rel << " is gone";
    else if (it->second != content)
      ADD_FAILURE() << rel << " was altered";
  }
  for (const auto& [rel, content] : after)
    if (!below(output_dir, rel) && !before.count(rel)) ADD_FAILURE() << rel << " was created";
}

// Every file in output_dir holds the beginning of what the complete run wrote
// there (a directory in place of an output stays a directory). A file for
// which `own_rule` returns true has been checked by the caller.
inline void expect_outputs_begun(
    const Snapshot& before, const Snapshot& after, const Snapshot& complete, const std::string& output_dir,
    const std::function<bool(const std::string& rel, const std::string& content)>& own_rule = {}) {
  for (const auto& [rel, content] : after) {
    if (!below(output_dir, rel)) continue;
    auto was = before.find(rel);
    if (was != before.end() && was->second == "<dir>") {
      EXPECT_EQ(content, "<dir>") << rel;
      continue;
    }
    if (own_rule && own_rule(rel, content)) continue;
    auto full = complete.find(rel);
    if (full == complete.end()) {
      ADD_FAILURE() << rel << " is not written by a complete run";
      continue;
    }
    EXPECT_EQ(full->second.compare(0, content.size(), content), 0) << rel << " is not as begun";
  }
}

// The first n lines of a text.
inline std::string first_lines(const std::string& s, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at < s.size(); ++i) {
    std::size_t nl = s.find('\n', at);
    at = nl == std::string::npos ? s.size() : nl + 1;
  }
  return s.substr(0, at);
}

// The text with its line n (from 1) replaced.
inline std::string with_line(const std::string& s, int n, const std::string& line) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = s.find('\n', at) + 1;
  std::size_t end = s.find('\n', at);
  return s.substr(0, at) + line + (end == std::string::npos ? std::string() : s.substr(end));
}

}  // namespace testsupport
