// The page objects' tests without the document: a small document of pages,
// pictures and the view's state that records what the objects ask of it, and
// an object context with it and a page view at 96 dpi and zoom 1 (15 twips a
// pixel), installed for the fixture's lifetime.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "object_test_util.h"
#include "pageobjects/object_context.h"
#include "pageobjects/object_document.h"
#include "pageobjects/object_settings.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_geometry.h"
#include "pageobjects/pw_object_factory.h"
#include "pageobjects/pw_rect_object.h"

namespace doctest {

// Stands in for the document behind the objects under test. The state is public: a test sets the
// fields the objects read, lets them work, then looks at what was recorded. Pages are numbered
// from 1, and the objects on them belong to this class.
class FakeObjectDocument : public CPWObjectDocument {
public:
  FakeObjectDocument() {
    // Page 1 exists from the start, so the first AddPage returns 2.
    m_pages.emplace_back();
    MakePatternBrushes(m_patternBrush1, m_patternBrush2);
  }
  // Deletes whatever the pages hold. A test therefore pushes objects made with new, each onto one
  // page only, and does not delete them itself. The undo copies and defaults are freed by their
  // own unique_ptr.
  ~FakeObjectDocument() override {
    for (auto& page : m_pages)
      for (CPWObject* o : page) delete o;
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_patternBrush1));
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_patternBrush2));
  }
  // A copy would share the raw object and brush pointers, and both destructors would free them.
  FakeObjectDocument(const FakeObjectDocument&) = delete;
  FakeObjectDocument& operator=(const FakeObjectDocument&) = delete;

  // Appends a page and returns its number.
  int32_t AddPage() {
    m_pages.emplace_back();
    return static_cast<int32_t>(m_pages.size());
  }

  int32_t InsertMode() const override { return m_insertMode; }
  CPWImageList& ImageList() override { return m_imageList; }
  HBRUSH PatternBrush(int which) const override { return which == 1 ? m_patternBrush1 : m_patternBrush2; }
  int32_t GetPageCount() const override { return static_cast<int32_t>(m_pages.size()); }
  // Page n is entry n - 1. Page 0 turns into a huge index, which at() answers with
  // std::out_of_range, as it does for a page past the end. The reference goes stale when AddPage
  // grows the vector.
  std::vector<CPWObject*>& GetPage(int32_t page) override { return m_pages.at(static_cast<size_t>(page - 1)); }
  int32_t GetCurrentPageRotation() const override { return m_rotation; }
  bool ShowsObjectNames() const override { return m_showObjectNames; }
  bool ShowsSequenceNumbers() const override { return m_showSequenceNumbers; }
  int64_t OpenFileTime() const override { return m_openFileTime; }
  // Hands out 1, 2, 3 and so on; 0 is left free, which a field box reports when it holds no
  // picture.
  int32_t TakeImageId() override { return m_nextImageId++; }

  void InvalidatePageRect(const RECT& pageRect, int margin) override {
    PageArea area;
    // Each request is filed under page 1, whichever page the object is on, and areas are kept one
    // by one without merging.
    area.page = 1;
    area.rect = pageRect;
    area.margin = margin;
    invalidated.push_back(area);
  }
  void InvalidateActiveViewRect(const RECT& deviceRect, int margin) override {
    // Converted to page units first, so both kinds of request can be compared in one list.
    InvalidatePageRect(DeviceToLogicalRect(deviceRect), margin);
  }

  CPWObject* EditingObject() const override { return m_pEditingObject; }
  CPWObject* FocusedObject() const override { return m_pFocusedObject; }
  // Sets both pointers, null included. A test that needs them to differ assigns the fields
  // directly.
  void SetEditingObject(CPWObject* object) override { m_pFocusedObject = m_pEditingObject = object; }
  // Makes an object of the source's type and copies the source into it. The new id is saved before
  // Copy and put back afterwards, so the result keeps its own number. It is placed on no page, so
  // the caller must free it or push it onto one.
  CPWObject* NewPWObject(const CPWObject& source, int32_t id) override {
    RECT frame{0, 0, 0, 0};
    source.GetRect(frame, source.GetType() == PWOBJ_LINE ? 0 : 1);
    CPWObject* o = NewPWObject2(id, source.GetType(), frame, {}, 0, source.GetRotation());
    const int32_t newId = o->GetId();
    o->Copy(source);
    o->SetId(newId);
    return o;
  }
  CPWObject* NewPWObject2(int32_t id, int32_t type, const RECT& frame, const std::vector<POINT>& points,
                          int32_t flag, int32_t rotation) override {
    // Only a negative id draws from the counter; an id given by the caller is used as it is and
    // does not advance it.
    if (id < 0) id = m_nextObjectId++;
    // A rotation of -1 means the current page's rotation.
    if (rotation == -1) rotation = m_rotation;
    return NewPWObjectOfType(flag != 0, frame, type, id, 0, points, rotation);
  }
  void AddChangeUndo(CPWObject* before) override {
    // Takes ownership of the copy made before the change, so the caller must not delete it.
    changedBefore.emplace_back(before);
    ++undoSteps;
  }
  void MarkModified() override { modified = true; }
  CPWObject* DefaultObject(int32_t type) override {
    // Looks up with find, since operator[] would add an empty entry. The pointer returned stays
    // owned by the map, and is null for a type without a default.
    auto it = defaults.find(type);
    return it == defaults.end() ? nullptr : it->second.get();
  }
  // Counts every call, whether the argument is true or false.
  void ShowDataSourceRow(bool) override { ++dataRowsShown; }
  icu::UnicodeString OpenedPathName() const override { return pathName; }
  icu::UnicodeString NamingFileName() const override { return pathName; }
  icu::UnicodeString TrustedDataFileName() const override { return trustedDataFile; }
  std::string MergeImagePath(const icu::UnicodeString&) const override { return std::string(); }
  const std::vector<std::string>& ImageAllowList() const override { return allowList; }

  int32_t m_insertMode = 0;
  CPWImageList m_imageList;
  HBRUSH m_patternBrush1 = nullptr;
  HBRUSH m_patternBrush2 = nullptr;
  std::vector<std::vector<CPWObject*>> m_pages;  // owned
  int32_t m_rotation = 0;
  bool m_showObjectNames = false;
  bool m_showSequenceNumbers = true;
  int64_t m_openFileTime = 0;
  int32_t m_nextImageId = 1;
  int32_t m_nextObjectId = 1;
  CPWObject* m_pEditingObject = nullptr;
  CPWObject* m_pFocusedObject = nullptr;

  // What the objects asked for: areas to repaint as a view hears of them, undo steps (the
  // copies taken before a change), the modified mark, data rows shown again.
  std::vector<PageArea> invalidated;
  int undoSteps = 0;
  std::vector<std::unique_ptr<CPWObject>> changedBefore;
  bool modified = false;
  int dataRowsShown = 0;
  // What they are told.
  std::map<int32_t, std::unique_ptr<CPWObject>> defaults;
  icu::UnicodeString pathName;
  icu::UnicodeString trustedDataFile;
  std::vector<std::string> allowList;
};

// Holds borrowed pointers only; both are null until FakeApp fills them in.
struct FakeContext : ObjectContext {
  const CPWObjectSettings* settings = nullptr;
  FakeObjectDocument* activeDoc = nullptr;
  const CPWObjectSettings* ObjectSettings() const override { return settings; }
  CPWObjectDocument* ActiveDocument() const override { return activeDoc; }
};

// Ties the context, view, settings and document to one scope. Nested instances must end in reverse
// order, because each puts back the context it found.
struct FakeApp {
  FakeContext context;
  ViewMapping view;
  std::unique_ptr<CPWObjectSettings> settings = std::make_unique<CPWObjectSettings>();
  std::unique_ptr<FakeObjectDocument> doc;
  // Read during member initialisation, before the constructor body installs the new context; later
  // it would name the fixture itself.
  ObjectContext* previous = &GetObjectContext();

  explicit FakeApp(bool withDoc = true) {
    settings->m_userName = icu::UnicodeString(u"tester");
    context.settings = settings.get();
    context.activeView = &view;
    if (withDoc) {
      doc = std::make_unique<FakeObjectDocument>();
      context.activeDoc = doc.get();
    }
    // Installed last, when the settings, view and document are already in place.
    SetObjectContext(&context);
  }
  ~FakeApp() {
    // The old context returns before the members are destroyed, so page objects are deleted while
    // this one is no longer installed.
    SetObjectContext(previous);
    context.activeDoc = nullptr;
  }
  FakeApp(const FakeApp&) = delete;
  FakeApp& operator=(const FakeApp&) = delete;

  // A drawing made for the view, of the document.
  PWDrawnAt Drawn() const { return PWDrawnAt{view.Scale(), &view, doc.get()}; }
};

}  // namespace doctest
