// 1,000 text boxes of 200 mixed Japanese and Latin characters, ten boxes a
// page, written into one PDF file: each box a fresh formatter laid out and
// drawn through drawPDF, against a fresh Pango layout of the same text shown
// on cairo's PDF surface. Same face (IPAexGothic, 9 points), same box width,
// a red run of 20 characters in every box, fonts subset-embedded and content
// compressed on both sides. The sides alternate in one process after a warm-up
// round each; prints the medians, the time ratio ours / Pango and the size
// ratio.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "textpane/eb_pdf.h"
#include "../common/bench_run.h"

namespace {

using QxEditbox::EbAttr;
using QxEditbox::EbFormatter;

constexpr int kBoxes = 1000;
constexpr int kPerPage = 10;  // two columns of five
constexpr int kChars = 200;
constexpr int kRedStart = 40, kRedLength = 20;
constexpr double kBoxW = 270, kBoxH = 150, kLeft = 20, kTop = 30, kGap = 15;  // points
constexpr int kRounds = 7;

std::vector<std::u16string> Texts() {
  static const char16_t* pieces[] = {u"請求書の金額を", u"Invoice total ", u"、合計12,345円と", u"カタカナ表記。",
                                     u"(税込)", u"merge record ", u"漢字かな混じりの文章", u"No. 2026-17 "};
  std::vector<std::u16string> out;
  unsigned seed = 777u;
  for (int b = 0; b < kBoxes; ++b) {
    std::u16string s;
    while (s.size() < size_t(kChars)) {
      seed = seed * 1103515245u + 12345u;
      s += pieces[(seed >> 8) % 8];
    }
    s.resize(kChars);
    out.push_back(s);
  }
  return out;
}

// Top-left corner of box b on its page, points.
void BoxAt(int b, double& x, double& y) {
  const int k = b % kPerPage;
  x = kLeft + (k % 2) * (kBoxW + kGap);
  y = kTop + (k / 2) * (kBoxH + kGap);
}

bool WriteOurs(const std::vector<std::u16string>& texts, const std::string& path) {
  EbAttr black;
  black.setFaceName(u"IPAexGothic");
  black.setFontSize(180);
  EbAttr red = black;
  red.m_textColor = QxEditbox::QXColor(0xFF0000u);

  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 5) != 0) return false;
  PL_CompressOptionTD c{0, 1, 80};
  pl_PutCompressOpt(pdf, &c);
  PL_EmbedOptionTD embed{};
  embed.embedMode = 1;  // every embeddable font, as a subset
  pl_PutEmbOpt(pdf, &embed);
  bool ok = pl_OpenPdf(pdf, path.c_str(), PL_COORD_TOPLEFT, 595, 842) == 0 && pl_CreatePages(pdf) == 0;
  for (int b = 0; ok && b < kBoxes; ++b) {
    if (b % kPerPage == 0) {
      if (b > 0) ok = pl_ClosePage(pdf, false, false) == 0;
      ok = ok && pl_CreatePage(pdf) == 0;
    }
    const std::u16string& t = texts[size_t(b)];
    EbFormatter f;
    f.setDefault(black);
    f.setDefaultCJK(u"IPAexGothic");
    f.setSize(QxEditbox::QXSizeT<int32_t>(int32_t(kBoxW * 20), int32_t(kBoxH * 20)));
    f.appendText(icu::UnicodeString(t.data(), kRedStart), black);
    f.appendText(icu::UnicodeString(t.data() + kRedStart, kRedLength), red);
    f.appendText(icu::UnicodeString(t.data() + kRedStart + kRedLength, kChars - kRedStart - kRedLength), black);
    double x, y;
    BoxAt(b, x, y);
    const float l = float(x * 20), tp = float(y * 20);
    ok = ok && QxEditbox::drawPDF(f, pdf, QxEditbox::QXRectT<float>(l, tp, l + float(kBoxW * 20),
                                                                     tp + float(kBoxH * 20))) == 0;
  }
  ok = ok && pl_ClosePage(pdf, false, false) == 0 && pl_ClosePages(pdf) == 0;
  ok = pl_ClosePdf(pdf) == 0 && ok;
  pl_Finish(&pdf);
  return ok;
}

bool WritePango(const std::vector<std::u16string>& texts, const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  // 9 points in the surface's point units (a size in points would be taken at 96 dpi).
  PangoFontDescription* desc = pango_font_description_from_string("IPAexGothic");
  pango_font_description_set_absolute_size(desc, 9 * PANGO_SCALE);
  for (int b = 0; b < kBoxes; ++b) {
    if (b > 0 && b % kPerPage == 0) cairo_show_page(cr);
    std::string utf8;
    const std::u16string& t = texts[size_t(b)];
    icu::UnicodeString(t.data(), int32_t(t.size())).toUTF8String(utf8);
    std::string head, mid;
    icu::UnicodeString(t.data(), kRedStart).toUTF8String(head);
    icu::UnicodeString(t.data() + kRedStart, kRedLength).toUTF8String(mid);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, int(kBoxW * PANGO_SCALE));
    pango_layout_set_height(layout, int(kBoxH * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    PangoAttribute* color = pango_attr_foreground_new(65535, 0, 0);
    color->start_index = guint(head.size());
    color->end_index = guint(head.size() + mid.size());
    pango_attr_list_insert(attrs, color);
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    double x, y;
    BoxAt(b, x, y);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  pango_font_description_free(desc);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

template <class F>
double TimeMs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!f()) {
    std::fprintf(stderr, "writing failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

using fpbench::Median;

}  // namespace

int main() {
  const std::vector<std::u16string> texts = Texts();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench-textpane-pdf-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string ours = (dir / "ours.pdf").string(), peer = (dir / "pango.pdf").string();

  // Warm-up: fonts found, faces opened and caches filled on both sides.
  TimeMs([&] { return WriteOurs(texts, ours); });
  TimeMs([&] { return WritePango(texts, peer); });
  std::vector<double> a, b;
  for (int r = 0; r < kRounds; ++r) {
    if (r % 2 == 0) {
      a.push_back(TimeMs([&] { return WriteOurs(texts, ours); }));
      b.push_back(TimeMs([&] { return WritePango(texts, peer); }));
    } else {
      b.push_back(TimeMs([&] { return WritePango(texts, peer); }));
      a.push_back(TimeMs([&] { return WriteOurs(texts, ours); }));
    }
  }
  const double ma = Median(a), mb = Median(b);
  const double sa = double(std::filesystem::file_size(ours)), sb = double(std::filesystem::file_size(peer));
  const std::string what = std::to_string(kBoxes) + " text boxes of " + std::to_string(kChars) + " characters, " +
                           std::to_string(kBoxes / kPerPage) + " pages (textpane drawPDF against pango/cairo)";
  fpbench::Report(what.c_str(), "pango/cairo", ma / 1e3, mb / 1e3, kRounds, fpbench::Footing::kCalls, 0);
  std::printf("  files %.0f and %.0f bytes, size ratio %.2f\n", sa, sb, sa / sb);
  if (!getenv("BENCH_KEEP_OUTPUT")) std::filesystem::remove_all(dir);
  else std::printf("output kept in %s\n", dir.c_str());
  return 0;
}
