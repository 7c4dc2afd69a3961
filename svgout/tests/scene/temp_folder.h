// A private folder under /tmp for one test, removed with what it holds.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace svgscene {

class TempFolder {
public:
  TempFolder() {
    char pattern[] = "/tmp/svgout-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

}  // namespace svgscene
