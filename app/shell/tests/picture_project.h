// The read-me's sample project with one picture object on its page, whose
// file in the package holds the given bytes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "document/project_package.h"

namespace shelltest {

inline void MakePictureProject(const std::string& path, const std::string& picture) {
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
      replace("next-imageid=\"1\"", "next-imageid=\"2\"");
      replace("<pw:images/>", "<pw:images><pw:image id=\"1\" image-cx=\"0\" image-cy=\"0\" path=\"Files/image_1\"/></pw:images>");
      replace("<pw:page rotation=\"0\">",
              "<pw:page rotation=\"0\"><pw:object type=\"image\" select=\"false\" line-color=\"none\" "
              "fill-color=\"none\" id=\"99\" output=\"true\" draw=\"true\" layerno=\"0\" x1=\"1440\" y1=\"1440\" "
              "x2=\"4320\" y2=\"4320\" image-id=\"1\" width-ratio=\"100\" height-ratio=\"100\" fix-ratio=\"true\"/>");
    }
    ASSERT_TRUE(out.AddBytes(name, bytes.data(), bytes.size()));
  }
  ASSERT_TRUE(out.AddBytes(ProjectEntryName("Files/image_1"), picture.data(), picture.size()));
  ASSERT_TRUE(out.Close());
}

}  // namespace shelltest
