// Interactive output written by pdfmaker and by cairo's PDF surface, alternating the two sides:
// 1,000 pages with 20 links each (10 URIs and 10 links to named targets, half of the targets
// given on the page before their source and half on the page after), 10,000 named destinations
// and a 5,000-item outline three levels deep. Goal: pdfmaker at least as fast as cairo.
//
// pdfmaker: link annotations with pl_Annot_SetLinkOther and named links (pl_Annot_SetLinkSrc,
// pl_Annot_SetLinkDest), pl_SetNames, pl_AddOutlineLevel / pl_AddOutline / pl_CloseOutlineLevel.
// cairo: CAIRO_TAG_LINK with uri= or dest=, CAIRO_TAG_DEST, cairo_pdf_surface_add_outline. Both
// write the same one-point mark on each page and the same rectangles.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_run.h"
#include "pdfmaker/pl_annot.h"
#include "pdfmaker/pl_api.h"
#ifdef HAVE_CAIRO
#include <cairo-pdf.h>
#include <cairo.h>
#endif

namespace {

constexpr int kPages = 1000;
constexpr int kUris = 10, kNamed = 10;
constexpr int kDests = 10000;
constexpr int kTop = 50, kMid = 10, kLeaf = 9;  // 50 + 500 + 4,500 items

std::string outPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string(name) + std::to_string(getpid()) + ".pdf"))
      .string();
}

// The name of link k's target on page p.
std::string linkName(int p, int k) { return "L" + std::to_string(p) + "_" + std::to_string(k); }
// Page p gives the targets of page p + 1's even links and of page p - 1's odd links.
bool targetBefore(int k) { return k % 2 == 0; }

// BENCH_ONLY=links, dests or outline writes one part alone on both sides.
bool part(const char* name) {
  const char* only = std::getenv("BENCH_ONLY");
  return !only || std::string(only) == name;
}

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool writePdfmaker(const std::string& path) {
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 2) != 0) return false;
  std::u16string file = wide(path);
  bool ok = pl_OpenPdf(pdf, file.c_str(), PL_COORD_PDF, 595, 842) == 0;
  for (int i = 0; i < kDests && ok && part("dests"); ++i) {
    const PL_DestTD d{1, 20, static_cast<float>(800 - i % 700), 0, 0, 1 + i % kPages};
    ok = pl_SetNames(pdf, ("D" + std::to_string(i)).c_str(), &d) == 0;
  }
  auto link = [&](float x, float y) {
    PL_CommDataTD c{};
    c.x1 = x, c.y1 = y, c.x2 = x + 40, c.y2 = y + 12;
    return pl_Annot_Bgn(pdf, 0, 0) == 0 && pl_Annot_SetCommData(pdf, &c) == 0;
  };
  for (int p = 0; p < kPages && ok; ++p) {
    ok = pl_CreatePage(pdf) == 0;
    // A mark on the page, as cairo leaves the tags of an empty page out.
    ok = ok && pl_Rect(pdf, 10, 10, 1, 1) == 0 && pl_Paint(pdf, PL_OP_f, 0) == 0;
    for (int k = 0; k < kUris && ok && part("links"); ++k) {
      std::u16string uri = wide("https://example.org/p" + std::to_string(p) + "/" + std::to_string(k));
      ok = link(40, 800 - 14 * k) && pl_Annot_SetLinkOther(pdf, uri.c_str(), 3, 0) == 0;
    }
    for (int k = 0; k < kNamed && ok && part("links"); ++k) {
      std::u16string name = wide(linkName(p, k));
      ok = link(200, 800 - 14 * k) && pl_Annot_SetLinkSrc(pdf, name.c_str()) == 0;
    }
    // The targets that this page gives.
    for (int k = 0; k < kNamed && ok && part("links"); ++k) {
      const int source = targetBefore(k) ? p + 1 : p - 1;
      if (source < 0 || source >= kPages) continue;
      std::u16string name = wide(linkName(source, k));
      PL_AtLinkDestTD t{name.c_str(), {1, 300, static_cast<float>(800 - 14 * k), 0, 0, 0}};
      ok = link(300, 800 - 14 * k) && pl_Annot_SetLinkDest(pdf, &t) == 0;
    }
    pl_Annot_End(pdf);
    ok = ok && pl_ClosePage(pdf, false, false) == 0;
  }
  int n = 0;
  for (int a = 0; a < kTop && ok && part("outline"); ++a) {
    auto item = [&](bool level) {
      const PL_DestTD d{1, 0, 800, 0, 0, 1 + n % kPages};
      std::u16string title = wide("Item " + std::to_string(n++));
      return (level ? pl_AddOutlineLevel : pl_AddOutline)(pdf, &d, title.c_str(), true) == 0;
    };
    ok = item(a == 0);
    for (int b = 0; b < kMid && ok; ++b) {
      ok = item(b == 0);
      for (int c = 0; c < kLeaf && ok; ++c) ok = item(c == 0);
      ok = ok && pl_CloseOutlineLevel(pdf) == 0;
    }
    ok = ok && pl_CloseOutlineLevel(pdf) == 0;
  }
  ok = pl_ClosePdf(pdf) == 0 && ok;
  return pl_Finish(&pdf) == 0 && ok;
}

#ifdef HAVE_CAIRO
bool writeCairo(const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  auto linkRect = [](double x, double y) {
    char r[96];
    std::snprintf(r, sizeof r, "rect=[%g %g 40 12]", x, 842 - y - 12);
    return std::string(r);
  };
  char attr[256];
  for (int p = 0; p < kPages; ++p) {
    cairo_rectangle(cr, 10, 842 - 11, 1, 1);
    cairo_fill(cr);
    for (int k = 0; k < kUris && part("links"); ++k) {
      std::snprintf(attr, sizeof attr, "uri='https://example.org/p%d/%d' %s", p, k,
                    linkRect(40, 800 - 14 * k).c_str());
      cairo_tag_begin(cr, CAIRO_TAG_LINK, attr);
      cairo_tag_end(cr, CAIRO_TAG_LINK);
    }
    for (int k = 0; k < kNamed && part("links"); ++k) {
      std::snprintf(attr, sizeof attr, "dest='%s' %s", linkName(p, k).c_str(),
                    linkRect(200, 800 - 14 * k).c_str());
      cairo_tag_begin(cr, CAIRO_TAG_LINK, attr);
      cairo_tag_end(cr, CAIRO_TAG_LINK);
    }
    for (int k = 0; k < kNamed && part("links"); ++k) {
      const int source = targetBefore(k) ? p + 1 : p - 1;
      if (source < 0 || source >= kPages) continue;
      std::snprintf(attr, sizeof attr, "name='%s' x=300 y=%d internal", linkName(source, k).c_str(),
                    842 - (800 - 14 * k));
      cairo_tag_begin(cr, CAIRO_TAG_DEST, attr);
      cairo_tag_end(cr, CAIRO_TAG_DEST);
    }
    for (int i = p; i < kDests && part("dests"); i += kPages) {
      std::snprintf(attr, sizeof attr, "name='D%d' x=20 y=%d", i, 842 - (800 - i % 700));
      cairo_tag_begin(cr, CAIRO_TAG_DEST, attr);
      cairo_tag_end(cr, CAIRO_TAG_DEST);
    }
    cairo_show_page(cr);
  }
  int n = 0;
  auto item = [&](int parent) {
    std::snprintf(attr, sizeof attr, "page=%d pos=[0 42]", 1 + n % kPages);
    std::string title = "Item " + std::to_string(n++);
    return cairo_pdf_surface_add_outline(surface, parent, title.c_str(), attr,
                                         CAIRO_PDF_OUTLINE_FLAG_OPEN);
  };
  for (int a = 0; a < kTop && part("outline"); ++a) {
    const int top = item(CAIRO_PDF_OUTLINE_ROOT);
    for (int b = 0; b < kMid; ++b) {
      const int mid = item(top);
      for (int c = 0; c < kLeaf; ++c) item(mid);
    }
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string ours = outPath("bench_pdfmaker_annot_"), peer = outPath("bench_cairo_annot_");
  fpbench::Rounds r;
#ifdef HAVE_CAIRO
  const bool ok = r.Run(rounds, [&](bool& k) { return fpbench::SecondsOf([&] { return writePdfmaker(ours); }, k); },
                        [&](bool& k) { return fpbench::SecondsOf([&] { return writeCairo(peer); }, k); });
#else
  bool ok = true;
  for (int i = 0; i < rounds && ok; ++i) r.ours.push_back(fpbench::SecondsOf([&] { return writePdfmaker(ours); }, ok));
#endif
  if (!ok) {
    std::fprintf(stderr, "writing failed\n");
    return 1;
  }
#ifdef HAVE_CAIRO
  fpbench::Report("links, destinations and outline entries written as PDF (pdfmaker against cairo)", "cairo", r,
                  fpbench::Footing::kCalls, 1.0);
  std::printf("  %ju and %ju bytes\n", static_cast<uintmax_t>(std::filesystem::file_size(ours)),
              static_cast<uintmax_t>(std::filesystem::file_size(peer)));
#else
  std::printf("pdfmaker: %.3f s median of %zu, %ju bytes (cairo not built: no peer)\n", r.Ours(), r.ours.size(),
              static_cast<uintmax_t>(std::filesystem::file_size(ours)));
#endif
  if (!std::getenv("BENCH_KEEP_OUTPUT")) {
    std::filesystem::remove(ours);
    std::filesystem::remove(peer);
  }
  return 0;
}
