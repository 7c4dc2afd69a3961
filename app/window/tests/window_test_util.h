// The window tests' process: Qt's offscreen platform and folders of its own
// for settings, state and the instance lock, made before the QApplication.
#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unicode/unistr.h>

#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

namespace wintest {

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    char tmpl[] = "/tmp/window_testXXXXXX";
    root = ::mkdtemp(tmpl);
    for (const char* sub : {"config", "data", "state", "run"}) std::filesystem::create_directories(root + "/" + sub);
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("FORMPEN_REGISTRY", (root + "/registry.xml").c_str(), 1);
    // The program's texts, as the application sets them at start.
    static const QXMFCCommon::ResourceFunctions strings(FormpenHasString, FormpenLoadString);
    QXMFCCommon::qxm_SetResourceModule(&strings);
    static int argc = 1;
    static char name[] = "formpen_window_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app;
    app = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string root;
  QApplication* app = nullptr;
};

// The process's environment, registered before the tests run.
inline QtEnvironment& Environment() {
  static QtEnvironment* env = [] {
    auto* e = new QtEnvironment;
    ::testing::AddGlobalTestEnvironment(e);
    return e;
  }();
  return *env;
}
inline QtEnvironment& registeredEnvironment = Environment();

// The action of the id anywhere in the menu, its submenus included.
inline QAction* FindCommand(QMenu* menu, uint32_t id) {
  for (QAction* a : menu->actions()) {
    if (a->menu())
      if (QAction* found = FindCommand(a->menu(), id)) return found;
    if (a->property("formpenCommandId").toUInt() == id) return a;
  }
  return nullptr;
}

}  // namespace wintest
