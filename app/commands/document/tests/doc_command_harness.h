// Test harness of the document commands: a recording window, a document on
// an open three-page paper, normalised project.xml snapshots, and the table
// of scripted operations that the randomised undo and redo tests draw from.
// Further command groups add their operations with AddScriptOp.
#pragma once
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../document/tests/doc_test_util.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "pageobjects/pw_object.h"

namespace cmdtest {

// Records what the commands ask of the window and of the view's edit box;
// the edit box, ink tool and keyboard answer what the test sets.
struct RecordingWindow : CPWDocWindow, InPlaceTextEditor {
  std::vector<std::pair<int, int>> selectModes;
  std::vector<int> propertyUpdates;
  std::vector<std::string> calls;
  icu::UnicodeString statusText;
  RECT visible{0, 0, 12240, 15840};
  int32_t shownPage = 0;
  RECT shownRect{0, 0, 0, 0};
  bool ctrl = false;
  bool editBoxVisible = false;
  bool editBoxCanUndo = false;
  bool inkDrawing = false;
  bool inkLoaded = false;

  void SetSelectMode(int mode, int kinds) override { selectModes.push_back({mode, kinds}); }
  void EnsureObjectVisible(CPWObject*) override { calls.push_back("EnsureObjectVisible"); }
  void EnsureVisible(int32_t page, const RECT& rect) override {
    calls.push_back("EnsureVisible");
    shownPage = page;
    shownRect = rect;
  }
  RECT GetVisiblePageRect() override { return visible; }
  bool IsVisible() const override { return editBoxVisible; }
  void SetFormatSize(SIZE) override {}
  void MoveWindow(const RECT&) override {}
  bool CanUndo() const override { return editBoxCanUndo; }
  void Undo() override { calls.push_back("EditBoxUndo"); }
  void Redo() override { calls.push_back("EditBoxRedo"); }
  void SaveEditBoxWnd(bool) override { calls.push_back("SaveEditBoxWnd"); }
  void Open(CPWObject*) override { calls.push_back("OpenEditBox"); }
  bool IsInkDrawing() override { return inkDrawing; }
  bool IsInkKitLoaded() override { return inkLoaded; }
  void InkUndo() override { calls.push_back("InkUndo"); }
  void InkRedo() override { calls.push_back("InkRedo"); }
  void CommitInkStrokes() override { calls.push_back("CommitInkStrokes"); }
  void UpdateProperties(int hint) override { propertyUpdates.push_back(hint); }
  void ShowPropertyPane() override { calls.push_back("ShowPropertyPane"); }
  void SetStatusPaneText(int, const icu::UnicodeString& text) override { statusText = text; }
  bool IsCtrlKeyDown() override { return ctrl; }
  size_t Count(const std::string& call) const;
};

// A document on the three pages of a PDF paper, page 1 shown, with a main
// window (views and panes notified), the recording window installed and a
// page view of 15 twips a pixel.
struct DocFixture {
  doctest::FakeApp app;
  doctest::RecordingObserver pane;
  RecordingWindow window;
  int recalcRequests = 0;
  CPenwickDoc& doc;

  DocFixture();
  ~DocFixture();
  // An object of the type made by the factory with a new id and put on the
  // page without an undo step.
  CPWObject* Put(int32_t page, int32_t type, RECT frame, std::vector<POINT> points = {});
  void Select(std::initializer_list<CPWObject*> objects);
  void DeselectAll();
  // The ids of a page in stacking order.
  std::vector<int32_t> Ids(int32_t page);
};

// project.xml of the document as saved, with what no step takes back held
// constant: the next object id, the recalculation flag, the selection, the
// focus object and the shown page.
inline std::string Snapshot(CPenwickDoc& doc) {
  const int32_t nextId = doc.m_nextObjectId;
  const bool recalc = doc.m_bRecalculate;
  const int32_t page = doc.m_currentPage;
  CPWObject* focus = doc.m_pFocusedObject;
  std::vector<std::pair<CPWObject*, bool>> selection;
  for (CPWObjectArray* p : doc.m_pages)
    for (CPWObject* o : *p) {
      selection.push_back({o, o->IsSelected()});
      o->SetSelectedFlag(false);
    }
  doc.m_nextObjectId = 1;
  doc.m_bRecalculate = false;
  doc.m_currentPage = 1;
  doc.m_pFocusedObject = nullptr;
  doctest::TempDir dir;
  const std::string path = (dir.path / "snapshot.fpjx").string();
  const bool saved = doc.SaveToXml(icu::UnicodeString::fromUTF8(path));
  doc.m_nextObjectId = nextId;
  doc.m_bRecalculate = recalc;
  doc.m_currentPage = page;
  doc.m_pFocusedObject = focus;
  for (auto& [o, s] : selection) o->SetSelectedFlag(s);
  if (!saved) return "<not saved>";
  CPWPackageReader reader;
  if (!reader.Open(path)) return "<not a package>";
  for (const std::string& name : reader.GetEntryNames())
    if (name.size() >= 11 && name.compare(name.size() - 11, 11, "project.xml") == 0) {
      std::string bytes;
      if (reader.ExtractToString(name, bytes)) return bytes;
    }
  return "<no project.xml>";
}


// Every kind of object on several pages, a group, a connector between two
// boxes, a second layer and merge data.
void BuildSampleDocument(DocFixture& f);

// One scripted operation: changes the document through its commands (or
// only the selection) from the random source.
struct ScriptOp {
  std::string name;
  std::function<void(DocFixture&, std::mt19937&)> run;
};
std::vector<ScriptOp>& ScriptOps();
// Adds an operation to the table (returns true, for static registration).
bool AddScriptOp(ScriptOp op);

}  // namespace cmdtest
