/*
 * Draws a seal on a device context in hundredths of a millimetre with y pointing up, so lower
 * positions are more negative. DrawSeal paints the outline and, for a date seal, two separators
 * clipped to it, then hands each text line to DrawTextLine with the centre of its band.
 * DrawTextLine splits the text at line breaks and lays the pieces out as rows or as columns. The
 * caller must have set a matching map mode, because nothing here sets one.
 */
#include "seals/seal_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <unicode/unistr.h>

#include "seals/seal_data_holder.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gdi/gdi_text.h"
#include "seals/seal_data.h"

namespace {

// The leading decimal number of a text ("10.5pt" gives 10.5); 0 without one.
double LeadingStrtod(const icu::UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  return std::strtod(s.c_str(), nullptr);
}

// Windows' MulDiv: a * b / c rounded, -1 for a zero divisor.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  // Half the divisor is added away from zero before the truncating division: 5 / 2 gives 3 and -5
  // / 2 gives -3. The product is 64 bits wide, so it can't overflow.
  const long long h = (p >= 0) == (c > 0) ? std::llabs(c) / 2 : -std::llabs(c) / 2;
  return static_cast<int>((p + (c > 0 ? h : -h)) / c);
}

// A rectangle with corners rounded by quarter ellipses of corner x corner,
// as one closed chain of Béziers (the straight sides as flat ones).
void RoundRectFigure(HDC dc, const RECT& r, int corner) {
  const double x0 = r.left, x1 = r.right, y0 = r.top, y1 = r.bottom;
  // corner is the full width of the corner ellipse, hence the halving. The signs follow the
  // direction of the rectangle: with y upwards y1 is below y0, so ry is negative and the corners
  // still bend inwards.
  const double rx = (x1 >= x0 ? 1 : -1) * corner / 2.0, ry = (y1 >= y0 ? 1 : -1) * corner / 2.0;
  const double k = 0.5522847498;  // quarter circle by one cubic
  std::vector<POINT> p;
  auto at = [&p](double x, double y) { p.push_back(POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))}); };
  auto line = [&](double ax, double ay, double bx, double by) {
    // Control points at one and two thirds of the way make the cubic a straight line.
    at(ax + (bx - ax) / 3, ay + (by - ay) / 3);
    at(ax + 2 * (bx - ax) / 3, ay + 2 * (by - ay) / 3);
    at(bx, by);
  };
  // One start point and three points for each of the eight pieces give 25, which fits the 3n + 1
  // points PolyBezier demands. Adding a piece means adding exactly three points.
  at(x0 + rx, y0);
  line(x0 + rx, y0, x1 - rx, y0);
  at(x1 - rx + k * rx, y0), at(x1, y0 + ry - k * ry), at(x1, y0 + ry);
  line(x1, y0 + ry, x1, y1 - ry);
  at(x1, y1 - ry + k * ry), at(x1 - rx + k * rx, y1), at(x1 - rx, y1);
  line(x1 - rx, y1, x0 + rx, y1);
  at(x0 + rx - k * rx, y1), at(x0, y1 - ry + k * ry), at(x0, y1 - ry);
  line(x0, y1 - ry, x0, y0 + ry);
  at(x0, y0 + ry - k * ry), at(x0 + rx - k * rx, y0), at(x0 + rx, y0);
  ::PolyBezier(dc, p.data(), static_cast<DWORD>(p.size()));
}

// The outline figure of a shape kind; false for a kind without one.
bool AddFigure(HDC dc, int kind, const RECT& r, int corner) {
  switch (kind) {
    case 0: ::Ellipse(dc, r.left, r.top, r.right, r.bottom); return true;
    case 1: RoundRectFigure(dc, r, corner); return true;
    case 2: ::Rectangle(dc, r.left, r.top, r.right, r.bottom); return true;
    default: return false;
  }
}

std::vector<icu::UnicodeString> SplitCrLf(const icu::UnicodeString& text) {
  std::vector<icu::UnicodeString> pieces;
  int32_t start = 0;
  for (;;) {
    // Only the pair CR LF breaks a line. Empty pieces are kept, so "a\r\n\r\nb" gives three and
    // the blank one still takes up a row; an empty text gives one empty piece.
    const int32_t at = text.indexOf(u"\r\n", 2, start);
    if (at < 0) break;
    pieces.push_back(icu::UnicodeString(text, start, at - start));
    start = at + 2;
  }
  pieces.push_back(icu::UnicodeString(text, start));
  return pieces;
}

HFONT MakeFont(const icu::UnicodeString& face, int height, const CSealData& data, int escapement) {
  LOGFONTW lf{};
  // A negative lfHeight asks for the character height without internal leading; a positive one
  // would mean the cell height. The caller owns the returned font and must deselect it before
  // deleting it.
  lf.lfHeight = -height;
  lf.lfEscapement = escapement;
  lf.lfWeight = data.m_bBold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = data.m_bItalic ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The face name holds at most LF_FACESIZE - 1 units plus the terminator; a longer name is cut.
  const int32_t n = std::min<int32_t>(face.length(), LF_FACESIZE - 1);
  face.extract(0, n, reinterpret_cast<char16_t*>(lf.lfFaceName));
  lf.lfFaceName[n] = 0;
  return CreateFontIndirectW(&lf);
}

int TextHeight(HDC dc) {
  TEXTMETRICW tm{};
  // Measures the font selected at the moment, so the caller selects its font first.
  GetTextMetricsW(dc, &tm);
  return tm.tmHeight;
}

// Text with the character extra after every character, as the advances
// of the font plus the pitch.
void TextOutPitched(HDC dc, int x, int y, const icu::UnicodeString& text, int pitch) {
  std::vector<int> dx;
  for (int32_t i = 0; i < text.length(); ++i) {
    // ExtTextOutW takes one advance per UTF-16 unit. A surrogate pair is measured as one
    // character, and its second unit gets advance 0 so that dx stays as long as the text.
    const bool pair = U16_IS_LEAD(text.charAt(i)) && i + 1 < text.length() && U16_IS_TRAIL(text.charAt(i + 1));
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.getBuffer()) + i, pair ? 2 : 1, &s);
    dx.push_back(s.cx + pitch);
    if (pair) dx.push_back(0), ++i;
  }
  ExtTextOutW(dc, x, y, 0, nullptr, reinterpret_cast<LPCWSTR>(text.getBuffer()), static_cast<UINT>(text.length()),
              dx.data());
}

}  // namespace

RECT CSealDrawing::SealRect(const CSealDataHolder& holder) {
  const int w = holder.GetWidth(), h = holder.GetHeight();
  // The seal sits 1.5 mm from the top-left origin. A width of 3000 and a height of 2000 give {150,
  // -150, 3150, -2150}.
  return RECT{150, -150, w + 150, -(h + 150)};
}

void CSealDrawing::DrawSeal(HDC dc, const CSealDataHolder& holder) {
  const CSealData* data = holder.m_pSealData;
  if (!dc || !data || data->m_nSealType == CSealData::kImageSeal) return;
  const RECT r = SealRect(holder);
  const int W = holder.GetWidth(), H = holder.GetHeight();
  if (W == 0 || H == 0) return;
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Splits the height into thirds: for H = 3000 the separators lie at -1150 and -2150, between
  // -150 and -3150.
  const RECT separators{r.left, r.top - H / 3, r.right, r.bottom + H / 3};
  const int lineWidth = holder.GetLineWidth();
  // A line width of 0 leaves out the outline and the separators; the text is still drawn.
  if (lineWidth != 0) {
    const int saved = SaveDC(dc);
    const LOGBRUSH solid{BS_SOLID, static_cast<COLORREF>(data->m_crColor), 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, static_cast<DWORD>(std::abs(lineWidth)), &solid, 0, nullptr);
    // A hollow brush keeps the inside of the figure unpainted, so whatever lies behind the seal
    // shows through.
    const LOGBRUSH hollow{BS_NULL, 0, 0};
    HBRUSH brush = CreateBrushIndirect(&hollow);
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
    const int corner = std::min(W, H) / 6;
    if (AddFigure(dc, data->m_nShapeKind, r, corner)) {
      // The separators stay inside the outline.
      BeginPath(dc);
      // The figure is traced a second time, now into a path that becomes the clip region. Without
      // it the separators, which run the full width, would stick out of an ellipse.
      AddFigure(dc, data->m_nShapeKind, r, corner);
      CloseFigure(dc);
      EndPath(dc);
      SelectClipPath(dc, RGN_AND);
      if (data->m_nSealType == CSealData::kDateSeal) {
        for (LONG y : {separators.top, separators.bottom}) {
          MoveToEx(dc, separators.left, y, nullptr);
          LineTo(dc, separators.right, y);
        }
      }
    }
    // Drops the clip, which would otherwise cut the text, and deselects the pen and brush so that
    // they can be deleted.
    RestoreDC(dc, saved);
    DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  SetBkMode(dc, TRANSPARENT);
  if (data->m_nSealType == CSealData::kDateSeal) {
    DrawTextLine(dc, holder, 1, POINT{cx, cy}, W);
    DrawTextLine(dc, holder, 0, POINT{cx, cy + 2 * (H / 6)}, W);
    DrawTextLine(dc, holder, 2, POINT{cx, cy - 2 * (H / 6)}, W);
  } else if (data->m_nSealType == CSealData::kApprovalSeal) {
    DrawTextLine(dc, holder, 0, POINT{cx, cy}, W);
  }
}

void CSealDrawing::DrawTextLine(HDC dc, const CSealDataHolder& holder, int index, POINT centre, int width) {
  CSealData* data = holder.m_pSealData;
  if (!data || index < 0 || static_cast<size_t>(index) >= data->GetLineCount()) return;
  const icu::UnicodeString text = holder.GetLineText(-1, index);
  const icu::UnicodeString face = holder.GetLineFontName(index);
  const double size = LeadingStrtod(holder.GetLineFontSize(index));
  // Size 10.5 at 96 pixels per inch gives 105 * 254 / 96 = 278. A text without a leading number
  // gives 0, for which Windows picks a default height.
  const int height = MulDivRound(static_cast<int>(size * 10), 254, GetDeviceCaps(dc, LOGPIXELSY));
  // The stored pitch is in tenths of a point: 10 is one point, 35.27 hundredths of a millimetre,
  // truncated to 35.
  const int pitch = static_cast<int>(data->m_nTextPitch / 10.0 * 25.4 / 72.0 * 100.0);
  const std::vector<icu::UnicodeString> pieces = SplitCrLf(text);
  const int n = static_cast<int>(pieces.size());
  const int cx = centre.x, cy = centre.y;
  for (int i = 0; i < n; ++i) {
    const icu::UnicodeString& piece = pieces[static_cast<size_t>(i)];
    if (piece.isEmpty()) continue;
    HFONT font = MakeFont(face, height, *data, 0);
    HGDIOBJ old = SelectObject(dc, font);
    const int t = TextHeight(dc);
    SetTextColor(dc, static_cast<COLORREF>(data->m_crColor));
    // The inset from the side for left and right alignment. An ellipse narrows away from its
    // middle, so it gets a whole text height; other shapes just clear the outline.
    const int d = data->m_nShapeKind == 0 ? t : 2 * holder.GetLineWidth();
    if (data->m_nTextDir == 0) {
      // Centres the block of n rows on cy. For n = 2 and t = 400 the row tops lie at cy + 400 and
      // cy.
      const int y = cy + (n - 1) * t / 2 - i * t + t / 2;
      int x = cx;
      switch (data->m_nTextAlign) {
        case 0: SetTextAlign(dc, TA_CENTER | TA_TOP), x = cx + (piece.length() - 1) * pitch / 2; break;
        case 1: SetTextAlign(dc, TA_LEFT | TA_TOP), x = cx - width / 2 + d; break;
        // The last character's advance also includes the pitch, so the anchor moves right by one
        // pitch and the glyph itself ends at the inset.
        case 2: SetTextAlign(dc, TA_RIGHT | TA_TOP), x = cx + width / 2 - d + pitch; break;
        default: break;
      }
      TextOutPitched(dc, x, y, piece, pitch);
      SelectObject(dc, old);
      DeleteObject(font);
      continue;
    }
    // For columns this font served only to measure t; each character below selects its own.
    SelectObject(dc, old);
    DeleteObject(font);
    if (data->m_nTextDir != 1) continue;
    // A column per piece, the first the rightmost; characters t + pitch apart.
    int x = cx - i * t;
    switch (data->m_nTextAlign) {
      case 0: SetTextAlign(dc, TA_BASELINE | TA_CENTER), x = cx + (n - 1) * t / 2 - i * t; break;
      // The first column starts n - 1 columns to the right, so the last one lands on the left
      // inset.
      case 1: SetTextAlign(dc, TA_LEFT | TA_TOP), x = cx + (n - 1) * t - width / 2 + d - i * t; break;
      case 2: SetTextAlign(dc, TA_RIGHT | TA_TOP), x = cx + width / 2 - d - i * t; break;
      default: break;
    }
    const int k = piece.length();
    // Half the column's height above the centre: three characters with t = 400 and pitch 50 take
    // 1300, so the first starts at cy + 650.
    int y = cy + (k - 1) * pitch / 2 + k * t / 2;
    for (int32_t c = 0; c < k; ++c, y -= t + pitch) {
      const char16_t ch = piece.charAt(c);
      const LPCWSTR one = reinterpret_cast<LPCWSTR>(piece.getBuffer()) + c;
      if (ch < 0x80) {
        HFONT upright = MakeFont(face, height, *data, 0);
        HGDIOBJ prev = SelectObject(dc, upright);
        TextOutW(dc, x, y, one, 1);
        SelectObject(dc, prev);
        DeleteObject(upright);
        continue;
      }
      // The "@" prefix asks for the vertical-writing variant of the face, whose glyphs are turned
      // a quarter. Escapement counts tenths of a degree, so 900 turns the text by a quarter as
      // well.
      HFONT vertical = MakeFont(icu::UnicodeString(u"@") + face, height, *data, 900);
      HGDIOBJ prev = SelectObject(dc, vertical);
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      switch (data->m_nTextAlign) {
        // Centres the turned cell on x. With height 400 and descent 80 the baseline goes to x -
        // 120, and the cell reaches from x - 200 to x + 200.
        case 0: TextOutW(dc, x + tm.tmDescent - tm.tmHeight / 2, y - t / 2, one, 1); break;
        case 1: TextOutW(dc, x + t, y, one, 1); break;
        case 2: TextOutW(dc, x, y - t, one, 1); break;
        default: TextOutW(dc, x, y, one, 1); break;
      }
      SelectObject(dc, prev);
      DeleteObject(vertical);
    }
  }
}
