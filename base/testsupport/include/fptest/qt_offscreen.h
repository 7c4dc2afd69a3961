// A test process's QApplication on Qt's offscreen platform, made once before the first test
// and deleted after the last. Include in one file of a test binary that links Qt Widgets.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

namespace fptest {

class QtOffscreenApplication : public ::testing::Environment {
public:
  explicit QtOffscreenApplication(const char* name) : m_name(name) {}
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    m_argv[0] = const_cast<char*>(m_name);
    m_app = new QApplication(argc, m_argv);
  }
  void TearDown() override {
    delete m_app;
    m_app = nullptr;
  }

private:
  const char* m_name;
  char* m_argv[2] = {nullptr, nullptr};
  QApplication* m_app = nullptr;
};

}  // namespace fptest

// Registers the process's application under the binary's name.
#define FPTEST_QT_OFFSCREEN_APPLICATION(name)                                        \
  [[maybe_unused]] static ::testing::Environment* const fptestQtOffscreenApplication = \
      ::testing::AddGlobalTestEnvironment(new ::fptest::QtOffscreenApplication(name))
