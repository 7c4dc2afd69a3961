// The read-me's sample project with one picture object on its page, whose
// file in the package holds the given bytes.
#pragma once
#include <string>

#include "sample_project.h"

namespace shelltest {

inline void MakePictureProject(const std::string& path, const std::string& picture) {
  RewriteSampleProject(
      path,
      {{"next-imageid=\"1\"", "next-imageid=\"2\""},
       {"<pw:images/>",
        "<pw:images><pw:image id=\"1\" image-cx=\"0\" image-cy=\"0\" path=\"Files/image_1\"/></pw:images>"},
       {"<pw:page rotation=\"0\">",
        "<pw:page rotation=\"0\"><pw:object type=\"image\" select=\"false\" line-color=\"none\" "
        "fill-color=\"none\" id=\"99\" output=\"true\" draw=\"true\" layerno=\"0\" x1=\"1440\" y1=\"1440\" "
        "x2=\"4320\" y2=\"4320\" image-id=\"1\" width-ratio=\"100\" height-ratio=\"100\" fix-ratio=\"true\"/>"}},
      {{"Files/image_1", picture}});
}

}  // namespace shelltest
