// The window the document and its commands talk to.
#include "document/doc_window.h"

namespace {
CPWDocWindow* g_window = nullptr;
}

CPWDocWindow& GetDocWindow() {
  static CPWDocWindow headless;
  return g_window ? *g_window : headless;
}

void SetDocWindow(CPWDocWindow* window) { g_window = window; }
