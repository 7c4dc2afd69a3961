// 5,000 objects of four kinds on the 50 pages of a paper: the object list's
// rebuild on the document's update (every record, grouped by page, the
// selected rows kept), and the same with the date filter on. Prints the
// medians against the 50 ms budget.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/object_list.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_object_factory.h"
#include "../common/bench_run.h"

using fpbench::Median;

// Times how long the object list takes to rebuild itself from a document filled with 5,000
// objects. It sets up the application context by hand, has qpdf make the paper, spreads the
// objects over its pages, then calls the list's update handler 15 times as it stands and 15 times
// with a start date set. The row count of the first series is checked before times are printed. A
// median over budget is only marked SLOW; the exit code stays 0.
int main() {
  RegisterShapeClasses();
  AppContext context;
  ScopedAppContext scope(context);
  CPWSettings settings;
  // The context keeps plain pointers to the settings, view and document, so these locals have to
  // live as long as the list and document use it.
  context.settings = &settings;
  context.hasMainWindow = true;
  ViewMapping view;
  context.activeView = &view;
  CPenwickDoc doc;
  context.activeDoc = &doc;
  // Fifty pages: boxes.pdf's three pages over and over, made by qpdf.
  const std::string source = std::string(FORMPEN_SOURCE_DIR) + "/kits/pagectl/tests/data/boxes.pdf";
  const std::string folder = fpbench::MakeTempFolder("bench_object_list");
  if (folder.empty()) return 1;
  const std::string paper = folder + "/fifty.pdf";
  std::string command = "qpdf --empty --pages";
  // 17 copies of three pages make 51, one too many, so the second qpdf run keeps pages 1-50 in a
  // new file.
  for (int i = 0; i < 17; ++i) command += " '" + source + "'";
  command += " -- '" + paper + "' && qpdf --pages '" + paper + "' 1-50 -- '" + paper + "' '" + paper + ".50'";
  if (std::system(command.c_str()) != 0) return 1;
  doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(paper + ".50"), false);
  doc.m_currentPage = 1;
  const int32_t pages = doc.GetPageCount();
  const int32_t kinds[] = {PWOBJ_RECT, PWOBJ_ELLIPSE, PWOBJ_TEXT, PWOBJ_LINE};
  for (int i = 0; i < 5000; ++i) {
    // Positions repeat after 100 objects: object 37 lands at x = 200 + 7 * 400 = 3000, y = 200 + 3
    // * 700 = 2300. With 50 pages, the 100 objects of a page share just two spots.
    const LONG x = 200 + (i % 10) * 400, y = 200 + (i / 10 % 10) * 700;
    CPWObject* o = doc.NewPWObject2(-1, kinds[i % 4], RECT{x, y, x + 300, y + 500}, {}, 0, -1);
    doc.AddPWObject(1 + i % pages, o, false, false, false, false);
    // Marks 52 objects (0, 97, ... 4947), so the rebuild has selected rows to keep.
    o->SetSelectedFlag(i % 97 == 0);
  }
  CPWObjectListView list;
  list.OnCreate();
  std::vector<double> plain, dated;
  for (int round = 0; round < 15; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    list.OnDocumentUpdate(6, &doc);
    auto t1 = std::chrono::steady_clock::now();
    plain.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  // Read now, because the rebuilds below refill the same list under the date filter.
  const size_t rows = list.GetReportCtrl().GetRows().size();
  list.OnCommand(33551);
  list.m_startDate = u"2000/1/1";
  for (int round = 0; round < 15; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    list.OnDocumentUpdate(6, &doc);
    auto t1 = std::chrono::steady_clock::now();
    dated.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::string cleanup = std::string("rm -rf '") + folder + "'";
  std::system(cleanup.c_str());
  std::printf("pages %d, rows %zu (groups and records), rows with the date filter %zu\n", pages, rows,
              list.GetReportCtrl().GetRows().size());
  // One group row per page plus one row per object: 5,050 for 50 pages. This holds because every
  // page received at least one object.
  if (rows != 5000u + static_cast<size_t>(pages)) {
    std::fprintf(stderr, "the list does not hold every object\n");
    return 1;
  }
  const double a = Median(plain), b = Median(dated);
  std::printf("rebuild of 5,000 objects:                  %.2f ms (budget 50 ms) %s\n", a, a <= 50 ? "ok" : "SLOW");
  std::printf("rebuild of 5,000 objects, date filter on:  %.2f ms (budget 50 ms) %s\n", b, b <= 50 ? "ok" : "SLOW");
  return 0;
}
