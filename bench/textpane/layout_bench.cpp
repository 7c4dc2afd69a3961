// Laying out 10,000 characters of mixed Japanese and Latin text at 40
// full-width characters per line: the text engine against Pango (FreeType
// font map) in the same face and size, both as calls in this process,
// alternating in each round. Prints the medians and their ratio.
#include <chrono>
#include <cstdio>
#include <string>

#include <pango/pangoft2.h>

#include "textpane/eb_formatter.h"
#include "../common/bench_run.h"

namespace {

using QxEditbox::EbAttr;
using QxEditbox::EbFormatter;

std::u16string mixedText(size_t n) {
  static const char16_t* pieces[] = {u"日本語の文章と", u"English words ", u"、数字12,345と", u"カタカナ。",
                                     u"(括弧)", u"layout test ", u"漢字かな混じり文"};
  std::u16string s;
  for (size_t i = 0; s.size() < n; ++i) s += pieces[i % 7];
  s.resize(n);
  return s;
}

template <class F>
double Seconds(F&& f, bool&) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const std::u16string text = mixedText(10000);
  // 10 pt = 200 twips; 40 full-width characters per line.
  EbAttr a;
  a.setFaceName(u"IPAexGothic");
  a.setFontSize(200);
  EbFormatter f;
  f.setDefault(a);
  f.setDefaultCJK(u"IPAexGothic");
  f.setSize(QxEditbox::QXSizeT<int32_t>(40 * 200, 1 << 24));
  f.setText(icu::UnicodeString(text.data(), int32_t(text.size())));
  int lines = 0;
  auto oursSide = [&](bool& ok) {
    return Seconds([&] {
      f.invalidateLine(0);
      lines = f.getLineCount();
    }, ok);
  };

  PangoFontMap* map = pango_ft2_font_map_new();
  pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 72, 72);
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(ctx);
  PangoFontDescription* desc = pango_font_description_from_string("IPAexGothic 10");
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_width(layout, 40 * 10 * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  std::string utf8;
  icu::UnicodeString(text.data(), int32_t(text.size())).toUTF8String(utf8);
  pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
  int pangoLines = 0;
  auto peerSide = [&](bool& ok) {
    return Seconds([&] {
      pango_layout_context_changed(layout);
      pangoLines = pango_layout_get_line_count(layout);
    }, ok);
  };
  fpbench::Rounds rounds;
  rounds.Run(11, oursSide, peerSide);
  char what[128];
  std::snprintf(what, sizeof what, "layout of %zu characters at 40 per line (ours %d lines, pango %d):", text.size(),
                lines, pangoLines);
  fpbench::Report(what, "pango", rounds, fpbench::Footing::kCalls, 1.0);
  pango_font_description_free(desc);
  g_object_unref(layout);
  g_object_unref(ctx);
  g_object_unref(map);
  return 0;
}
