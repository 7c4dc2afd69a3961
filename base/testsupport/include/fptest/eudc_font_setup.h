// A system end-user-defined-character font for a test program, set up before the font service
// opens (it reads its EUDC settings once per process): a private folder holding the font, a
// fontconfig file that puts that folder before the system's, and a registry that names the font
// as the system EUDC font of code page 932. The environment (FONTCONFIG_FILE, FORMPEN_REGISTRY)
// points at them; the folder goes with the object. EudcFontEnvironment makes it a test
// program's global environment.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fptest {

class EudcFontSetup {
public:
  // False from ok() when the folder could not be made or the font not copied.
  explicit EudcFontSetup(const std::string& fontFile) {
    char tmpl[] = "/tmp/fptest_eudc_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::error_code ec;
    std::filesystem::create_directory(dir_ + "/fonts", ec);
    if (!std::filesystem::copy_file(fontFile, dir_ + "/fonts/eudc.tte", ec)) return;
    std::ofstream(dir_ + "/fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << dir_ << "/fonts</dir>"
                                        << "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include></fontconfig>";
    std::ofstream(dir_ + "/registry.xml") << "<registry><key path=\"HKEY_CURRENT_USER\\EUDC\\932\">"
                                          << "<value name=\"SystemDefaultEUDCFont\" type=\"REG_SZ\">eudc.tte</value>"
                                          << "</key></registry>";
    setenv("FONTCONFIG_FILE", (dir_ + "/fonts.conf").c_str(), 1);
    setenv("FORMPEN_REGISTRY", (dir_ + "/registry.xml").c_str(), 1);
    unsetenv("QXFS10_FONT_CONFIGFILE");
    ok_ = true;
  }
  ~EudcFontSetup() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  EudcFontSetup(const EudcFontSetup&) = delete;
  EudcFontSetup& operator=(const EudcFontSetup&) = delete;

  bool ok() const { return ok_; }
  // The folder, for the test's own files.
  const std::string& dir() const { return dir_; }

private:
  std::string dir_;
  bool ok_ = false;
};

// The setup made before the first test, then `open` called (the font service's opener, 0 when
// it opened); undone after the last.
class EudcFontEnvironment : public ::testing::Environment {
public:
  EudcFontEnvironment(std::string fontFile, int (*open)()) : fontFile_(std::move(fontFile)), open_(open) {}
  void SetUp() override {
    setup_ = std::make_unique<EudcFontSetup>(fontFile_);
    ASSERT_TRUE(setup_->ok());
    ASSERT_EQ(open_(), 0);
  }
  void TearDown() override { setup_.reset(); }
  // The setup's folder, for the test's own files.
  const std::string& dir() const { return setup_->dir(); }

private:
  std::string fontFile_;
  int (*open_)();
  std::unique_ptr<EudcFontSetup> setup_;
};

// Registers the environment; the returned one lives until the program ends.
inline EudcFontEnvironment* AddEudcFontEnvironment(std::string fontFile, int (*open)()) {
  auto* env = new EudcFontEnvironment(std::move(fontFile), open);
  ::testing::AddGlobalTestEnvironment(env);
  return env;
}

}  // namespace fptest
