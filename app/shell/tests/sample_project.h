// The read-me's sample project written to another package with texts of its
// project.xml replaced (each must be there) and entries added.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/project_package.h"

namespace shelltest {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// recode, when given, makes the bytes stored of the project.xml so made (another encoding).
inline void RewriteSampleProject(const std::string& path, const TextPairs& replacements, const TextPairs& added = {},
                                 const std::function<std::string(const std::string&)>& recode = nullptr) {
  CPWPackageReader in;
  ASSERT_TRUE(in.Open(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
  CPWPackageWriter out;
  ASSERT_TRUE(out.Open(path));
  for (const std::string& name : in.GetEntryNames()) {
    std::string bytes;
    ASSERT_TRUE(in.ExtractToString(name, bytes));
    if (name == ProjectEntryName("project.xml")) {
      for (const auto& [from, to] : replacements) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
      }
      if (recode) bytes = recode(bytes);
    }
    ASSERT_TRUE(out.AddBytes(name, bytes.data(), bytes.size()));
  }
  for (const auto& [name, bytes] : added) ASSERT_TRUE(out.AddBytes(ProjectEntryName(name), bytes.data(), bytes.size()));
  ASSERT_TRUE(out.Close());
}

}  // namespace shelltest
