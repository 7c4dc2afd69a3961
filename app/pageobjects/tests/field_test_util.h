// What the field boxes' tests here and the document's share.
#pragma once
#include <string>

#include "object_test_util.h"
#include "pageobjects/pw_field_object.h"

namespace fieldtest {

// A 400 x 200 PNG made by ImageMagick, or an empty path without it.
inline std::string MakePng(const doctest::TempDir& dir, const std::string& name, const char* colour) {
  const std::string path = dir.file(name);
  if (doctest::RunTool("convert -size 400x200 xc:" + std::string(colour) + " " + path).exitCode != 0) return "";
  return path;
}

struct AskingConsent : CPWImageFileConsent {
  int asked = 0;
  bool answer = true;
  bool AllowImageFile(const icu::UnicodeString&) override {
    ++asked;
    return answer;
  }
};

}  // namespace fieldtest
