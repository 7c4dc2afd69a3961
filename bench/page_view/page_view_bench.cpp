// The page view's drawing against the page kit's own rendering of the bare
// paper, like for like: the window holds the whole page, so both sides make
// the same pixels of paper. (1) A full redraw (paper and objects) at 150 % of
// a page with 500 objects against renderPage of that page at 150 %; (2)
// showing each page of a 100-page paper at 100 % against renderPage of each
// page at 100 %. Rounds alternate the two sides; medians and ratios ours/peer,
// of wall time and of the thread's processor time. An argument "redraw" or
// "pages" runs that part alone, a second one sets the rounds (for a profiler).
#include <QApplication>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <ctime>
#include <vector>

#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "pagectl/pdfctrl_document.h"
#include "view/penwick_view.h"
#include "../common/bench_run.h"

namespace {

constexpr int kPages = 100, kObjects = 500;

// A4 pages of ruled forms with text, made by cairo's PDF surface.
std::string MakePaper(const std::filesystem::path& folder) {
  const std::string path = (folder / "bench paper.pdf").string();
  cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), 595.276, 841.89);
  cairo_t* cr = cairo_create(pdf);
  for (int page = 0; page < kPages; ++page) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    for (int row = 0; row < 30; ++row) {
      cairo_rectangle(cr, 50, 80 + row * 24, 495, 24);
      cairo_move_to(cr, 200, 80 + row * 24);
      cairo_line_to(cr, 200, 104 + row * 24);
    }
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (int row = 0; row < 30; ++row) {
      char line[96];
      std::snprintf(line, sizeof line, "Page %d, line %d: the quick brown fox jumps over the lazy dog", page + 1, row);
      cairo_move_to(cr, 56, 96 + row * 24);
      cairo_show_text(cr, line);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(pdf);
  return path;
}

// Rectangles, ellipses, lines and text boxes spread over page 1.
void AddObjects(CPenwickDoc& doc) {
  unsigned seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  const int32_t types[] = {PWOBJ_RECT, PWOBJ_ELLIPSE, PWOBJ_LINE, PWOBJ_TEXT};
  for (int i = 0; i < kObjects; ++i) {
    const int32_t type = types[i % 4];
    const LONG x = next(10000), y = next(14500);
    const RECT r{x, y, x + 200 + next(1500), y + 200 + next(900)};
    CPWObject* o = doc.NewPWObject2(-1, type, r, {}, 0, -1);
    doc.AddPWObject(1, o, true, false, false, false);
    o->SetSelect(false, false);
  }
}

// Wall time and this thread's processor time of one call (the second leaves
// out the time other programs take the processor away on a busy machine).
struct Time {
  double wall = 0, cpu = 0;
};

double ThreadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
Time Seconds(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = ThreadSeconds();
  f();
  return Time{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), ThreadSeconds() - c0};
}

// The rounds of both sides; medians.
struct Rounds {
  std::vector<Time> ours, peer;
  static double Median(std::vector<Time> v, double Time::*field) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end(), [field](const Time& a, const Time& b) { return a.*field < b.*field; });
    return v[v.size() / 2].*field;
  }
  void Print(const char* what, const char* peerName, double goal) const {
    const double w = Median(ours, &Time::wall), pw = Median(peer, &Time::wall);
    const double c = Median(ours, &Time::cpu), pc = Median(peer, &Time::cpu);
    std::printf("%s: view %.1f ms, %s %.1f ms, ratio %.2f; processor time %.1f / %.1f ms, ratio %.2f (goal <= %.2f)\n",
                what, w * 1e3, peerName, pw * 1e3, w / pw, c * 1e3, pc * 1e3, c / pc, goal);
    std::printf("  goal %s on processor time; like for like: yes, library call against library call (the same pixels "
                "of paper)\n",
                c / pc <= goal ? "met" : "missed");
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::string made = fpbench::MakeTempFolder("fp bench view");
  if (made.empty()) return 1;
  const std::filesystem::path folder = made;
  const std::string paper = MakePaper(folder);

  CPenwickDoc doc;
  GetAppContext().activeDoc = &doc;
  doc.OpenInternalFile(true, icu::UnicodeString::fromUTF8(paper), false);
  if (doc.GetPageCount() != kPages || !doc.m_pPdfDocument) {
    std::fprintf(stderr, "the paper did not open\n");
    return 1;
  }
  doc.m_currentPage = 1;
  doc.m_internalFileType = 4;
  AddObjects(doc);
  const Viewkit::PDFCtrlDocument& pdf = *doc.m_pPdfDocument;

  CPenwickView view(&doc);
  // Annotations shown: the paper is drawn by the same call as renderPage's.
  view.SetCtrlStyle(CPenwickView::kStyleAnnotationsShown);
  // Room for the whole page at 150 % (1191 x 1684 pixels) and the margins.
  view.resize(1400, 1900);
  view.show();
  GetAppContext().activeView = &view;
  QCoreApplication::processEvents();
  view.GotoPage(1);
  const std::string only = argc > 1 ? argv[1] : "";
  const bool doRedraw = only != "pages", doPages = only != "redraw";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 0;

  // (1) Full redraws at 150 %.
  view.SetZoomPercent(150);
  Rounds redraw;
  for (int i = 0; doRedraw && i <= (rounds ? rounds : 7); ++i) {
    const Time a = Seconds([&] {
      view.ResetView(false, false);
      view.RenderView();
    });
    const Time b = Seconds([&] { cairo_surface_destroy(pdf.renderPage(1, 1.5, 96)); });
    if (i > 0) redraw.ours.push_back(a), redraw.peer.push_back(b);
  }

  // (2) Each page shown at 100 %.
  view.SetZoomPercent(100);
  Rounds shown;
  for (int i = 0; doPages && i <= (rounds ? rounds : 3); ++i) {
    const Time a = Seconds([&] {
      for (int page = 1; page <= kPages; ++page) {
        view.GotoPage(page);
        view.RenderView();
      }
    });
    const Time b = Seconds([&] {
      for (int page = 1; page <= kPages; ++page) cairo_surface_destroy(pdf.renderPage(page, 1.0, 96));
    });
    if (i > 0) shown.ours.push_back(a), shown.peer.push_back(b);
  }

  char what[64];
  std::snprintf(what, sizeof what, "full redraw at 150%% with %d objects", kObjects);
  if (doRedraw) redraw.Print(what, "bare page", 1.25);
  std::snprintf(what, sizeof what, "%d pages shown at 100%%", kPages);
  if (doPages) shown.Print(what, "rendering them", 1.2);
  GetAppContext().activeView = nullptr;
  GetAppContext().activeDoc = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
