// The text of a page as poppler lays it out: every character with its box.
#include <poppler.h>

#include <algorithm>
#include <cmath>

#include "pagectl/page_text.h"
#include "pdfctrl_impl.h"

namespace Viewkit {

std::vector<PageTextChar> GetPageText(const PDFCtrlDocument& document, int32_t page) {
  std::vector<PageTextChar> out;
  PopplerPage* p = document.impl() ? document.impl()->page(page) : nullptr;
  if (!p) return out;
  PopplerRectangle* rects = nullptr;
  guint count = 0;
  if (!poppler_page_get_text_layout(p, &rects, &count) || !rects) return out;
  gchar* text = poppler_page_get_text(p);
  // One rectangle for each character of the page's text, in points from the
  // unturned page's top-left corner.
  const gchar* at = text;
  for (guint i = 0; i < count && at && *at; ++i) {
    PageTextChar c;
    c.ch = g_utf8_get_char(at);
    at = g_utf8_next_char(at);
    const PopplerRectangle& r = rects[i];
    c.box = RECT{static_cast<LONG>(std::lround(std::min(r.x1, r.x2) * 20)),
                 static_cast<LONG>(std::lround(std::min(r.y1, r.y2) * 20)),
                 static_cast<LONG>(std::lround(std::max(r.x1, r.x2) * 20)),
                 static_cast<LONG>(std::lround(std::max(r.y1, r.y2) * 20))};
    out.push_back(c);
  }
  g_free(text);
  g_free(rects);
  return out;
}

}  // namespace Viewkit
