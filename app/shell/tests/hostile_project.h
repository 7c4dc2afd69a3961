// A project as someone else may send it: the read-me's sample with its first
// field box showing pictures, the data path, the source path (empty: the
// sample's) and the one value of its own stored data as the sender chose them.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "document/project_package.h"

namespace shelltest {

inline void MakeHostileProject(const std::string& path, const std::string& dataPath, const std::string& value,
                               const std::string& sourcePath = "") {
  CPWPackageReader in;
  ASSERT_TRUE(in.Open(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
  CPWPackageWriter out;
  ASSERT_TRUE(out.Open(path));
  for (const std::string& name : in.GetEntryNames()) {
    std::string bytes;
    ASSERT_TRUE(in.ExtractToString(name, bytes));
    if (name == ProjectEntryName("project.xml")) {
      auto replace = [&bytes](const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
      };
      replace("datasource-path=\"\"", "datasource-path=\"" + dataPath + "\"");
      if (!sourcePath.empty())
        replace("source-path=\"examples/order_form_paper.pdf\"", "source-path=\"" + sourcePath + "\"");
      replace("sequence-number=\"1\" repeat-data=\"true\" image-form=\"false\"",
              "sequence-number=\"1\" repeat-data=\"true\" image-form=\"true\"");
      replace("<pw:data-source current-sheet-number=\"1\"/>",
              "<pw:data-source current-sheet-number=\"1\"><pw:sheet title=\"Sheet1\" row-start-number=\"0\" "
              "row-end-number=\"0\"><pw:row><pw:col>" + value + "</pw:col></pw:row></pw:sheet></pw:data-source>");
    }
    ASSERT_TRUE(out.AddBytes(name, bytes.data(), bytes.size()));
  }
  ASSERT_TRUE(out.Close());
}

}  // namespace shelltest
