// 500 selected objects of five kinds on a page: the pane's rebuild (the
// catalogue, the values, the mixed marks) and one edit of all of them (a
// fill colour, one undo step of 500 snapshots). Prints the medians against
// the goals: a 16.7 ms frame for the rebuild, 100 ms for the edit.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/doc_window.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_object.h"
#include "proplist/proplist_view.h"
#include "../common/bench_run.h"

using fpbench::Median;

int main() {
  AppContext context;
  ScopedAppContext scope(context);
  CPWSettings settings;
  context.settings = &settings;
  context.hasMainWindow = true;
  ViewMapping view;
  context.activeView = &view;
  CPenwickDoc doc;
  context.activeDoc = &doc;
  doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) +
                                                          "/kits/pagectl/tests/data/boxes.pdf"),
                       false);
  doc.m_currentPage = 1;
  const int32_t kinds[] = {PWOBJ_RECT, PWOBJ_ELLIPSE, PWOBJ_TEXT, PWOBJ_CHECK, PWOBJ_RECT};
  for (int i = 0; i < 500; ++i) {
    const LONG x = 200 + (i % 25) * 400, y = 200 + (i / 25) * 700;
    CPWObject* o = doc.NewPWObject2(-1, kinds[i % 5], RECT{x, y, x + 300, y + 500}, {}, 0, -1);
    doc.AddPWObject(1, o, true, false, false, false);
    o->SetSelectedFlag(true);
    o->SetFillColor(i % 3 == 0 ? 0x0000FF : 0xFFFFFF);
  }
  fpprop::CPWProplistView pane;
  std::vector<double> rebuild, edit;
  for (int round = 0; round < 15; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    pane.UpdateProperties(&doc, 2);
    auto t1 = std::chrono::steady_clock::now();
    fpprop::PropertyItem* colour = pane.GetGrid().Find(40070);
    if (!colour) {
      std::fprintf(stderr, "no colour item\n");
      return 1;
    }
    colour->color = round % 2 ? 0x00FF00 : 0x0000FF;
    pane.OnGridNotify(fpprop::kNotifyValueChanged, 40070);
    auto t2 = std::chrono::steady_clock::now();
    rebuild.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    edit.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  // What was measured: the items of the last rebuild, the snapshots of the last step.
  const size_t snapshots = doc.m_undoList.empty() ? 0 : doc.m_undoList.back()->m_objects.size();
  std::printf("items shown: %zu, snapshots in the last step: %zu\n", pane.GetGrid().Items().size(), snapshots);
  if (snapshots != 500) {
    std::fprintf(stderr, "the edit did not reach every object\n");
    return 1;
  }
  const double r = Median(rebuild), e = Median(edit);
  std::printf("rebuild of 500 objects: %.2f ms (goal 16.7 ms) %s\n", r, r <= 16.7 ? "ok" : "SLOW");
  std::printf("edit of 500 objects:    %.2f ms (goal 100 ms) %s\n", e, e <= 100 ? "ok" : "SLOW");
  doc.ClearUndoList();
  return 0;
}
