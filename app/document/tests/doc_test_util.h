// Fakes for the document tests: an application context with an active
// document and page view, and what the page objects' tests have besides
// (object_test_util.h).
#pragma once
#include <memory>
#include <sstream>
#include <vector>

#include "../../pageobjects/tests/object_test_util.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"

namespace doctest {

struct RecordingObserver : DocumentObserver {
  std::vector<UpdateHint> hints;
  std::vector<PageArea> invalidated;
  void OnUpdate(CPenwickDoc*, UpdateHint hint, void*) override { hints.push_back(hint); }
  void OnInvalidatePage(CPenwickDoc*, const PageArea& a) override { invalidated.push_back(a); }
};

// A context with a document, a page view at 96 dpi and zoom 1 (15 twips a
// pixel), installed for the fixture's lifetime.
struct FakeApp {
  AppContext context;
  ViewMapping view;
  std::unique_ptr<CPWSettings> settings;
  std::unique_ptr<CPenwickDoc> doc;
  std::unique_ptr<ScopedAppContext> scope;

  explicit FakeApp(bool withDoc = true) {
    scope = std::make_unique<ScopedAppContext>(context);
    settings = std::make_unique<CPWSettings>();
    settings->m_userName = icu::UnicodeString(u"tester");
    context.settings = settings.get();
    context.activeView = &view;
    if (withDoc) {
      doc = std::make_unique<CPenwickDoc>();
      context.activeDoc = doc.get();
    }
  }
  ~FakeApp() {
    context.activeDoc = nullptr;
    doc.reset();
  }
};

}  // namespace doctest
