/*
 * Paints the icons of commands and line styles in code. A table maps a command id to a small
 * function that draws with GDI calls through an IconPen, on a grid that is scaled to the wanted
 * pixel size. The drawing goes through a cairo surface that shares its memory with the returned
 * QImage, so the order of ending matters: first the pen, then the DC, then the surface. Ids
 * without a painter give a null image or an empty icon. PropertyValueIcon() chooses between the
 * line icons and the command icons by the range of the number.
 */
#include "window/command_icons.h"

#include <cairo.h>

#include <functional>
#include <initializer_list>
#include <map>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_text.h"

namespace pwwindow {
namespace {

// Icons are drawn on a grid of 160 units (16 pixels of 10 units each),
// mapped onto the picture's size.
class IconPen {
public:
  // The DC is borrowed, not owned, and must outlive this object, because the destructor still
  // selects stock objects into it.
  explicit IconPen(HDC dc) : m_dc(dc) {}

  // The line width is in grid units like the coordinates. The default of 10 is one pixel in an
  // icon of 16 pixels, 1.5 in one of 24 and 2 in one of 32.
  void Rect(int l, int t, int r, int b, COLORREF line, COLORREF fill, int width = 10) {
    Select(line, fill, width);
    Rectangle(m_dc, l, t, r, b);
  }
  // Paints without an outline and leaves the selected pen and brush alone. The brush is never
  // selected into the DC, so it can be deleted straight after use.
  void Fill(int l, int t, int r, int b, COLORREF fill) {
    RECT rc{l, t, r, b};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(m_dc, &rc, brush);
    DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  }
  void Oval(int l, int t, int r, int b, COLORREF line, COLORREF fill, int width = 10) {
    Select(line, fill, width);
    Ellipse(m_dc, l, t, r, b);
  }
  void Lines(std::initializer_list<POINT> points, COLORREF line, int width = 10) {
    // With no fill colour the null brush is selected; later shapes choose their own brush again.
    Select(line, kNone, width);
    Polyline(m_dc, points.begin(), static_cast<int>(points.size()));
  }
  void Shape(std::initializer_list<POINT> points, COLORREF line, COLORREF fill, int width = 10) {
    Select(line, fill, width);
    Polygon(m_dc, points.begin(), static_cast<int>(points.size()));
  }
  // Takes a start point and then three points for a segment: two controls and an end. The count
  // must therefore be 4, 7, 10 and so on; the icons here use single segments of four.
  void Curve(std::initializer_list<POINT> points, COLORREF line, int width = 10) {
    Select(line, kNone, width);
    PolyBezier(m_dc, points.begin(), static_cast<DWORD>(points.size()));
  }
  // A short text (one or two letters), its cell's top left at (x, y).
  void Text(int x, int y, int height, const char16_t* text, COLORREF color, bool bold = true,
            const char16_t* face = u"Arial", bool italic = false) {
    // A negative height asks for the height of the characters and not of the whole cell, which
    // also includes the internal leading.
    HFONT font =
        CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : 400, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(m_dc, reinterpret_cast<HGDIOBJ>(font));
    // Otherwise the text would paint a background box over what was drawn before.
    SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, color);
    int n = 0;
    while (text[n]) ++n;
    TextOutW(m_dc, x, y, text, n);
    // The former font goes back first, as a font must not be deleted while it is selected into a
    // DC.
    SelectObject(m_dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  }
  ~IconPen() { Release(); }

  // Lies outside the RGB() range, which fills the lower 24 bits, so white (0xFFFFFF) remains a
  // usable colour.
  static constexpr COLORREF kNone = 0xFFFFFFFFu;

private:
  // Replaces both tools for the next shape. The old ones are released first, so at most one pen
  // and one brush of this object exist at a time.
  void Select(COLORREF line, COLORREF fill, int width) {
    Release();
    m_pen = line == kNone ? nullptr : CreatePen(PS_SOLID, width, line);
    m_brush = fill == kNone ? nullptr : CreateSolidBrush(fill);
    // The stock null objects make GDI skip the outline or the interior, so a shape call needs no
    // special case for kNone.
    SelectObject(m_dc, m_pen ? reinterpret_cast<HGDIOBJ>(m_pen) : GetStockObject(NULL_PEN));
    SelectObject(m_dc, m_brush ? reinterpret_cast<HGDIOBJ>(m_brush) : GetStockObject(NULL_BRUSH));
  }
  void Release() {
    // Stock objects are selected before the deletes, since GDI objects must not be deleted while
    // in use by a DC. Clearing the pointers makes it harmless to run this again, as the destructor
    // does after the last Select().
    SelectObject(m_dc, GetStockObject(NULL_PEN));
    SelectObject(m_dc, GetStockObject(NULL_BRUSH));
    if (m_pen) DeleteObject(reinterpret_cast<HGDIOBJ>(m_pen));
    if (m_brush) DeleteObject(reinterpret_cast<HGDIOBJ>(m_brush));
    m_pen = nullptr;
    m_brush = nullptr;
  }
  HDC m_dc;
  HPEN m_pen = nullptr;
  HBRUSH m_brush = nullptr;
};

constexpr COLORREF kIconInk = RGB(60, 60, 60);
constexpr COLORREF kIconPaper = RGB(255, 255, 255);
constexpr COLORREF kIconBlue = RGB(40, 100, 190);
constexpr COLORREF kIconRed = RGB(200, 40, 40);

// A sheet with a folded corner.
void IconSheet(IconPen& p, int l = 25, int t = 10, int r = 125, int b = 150) {
  // The fold cuts 30 units off the top right corner, so a sheet must be wider and higher than
  // that. The defaults give the outline (25,10), (95,10), (125,40), (125,150), (25,150).
  p.Shape({{l, t}, {r - 30, t}, {r, t + 30}, {r, b}, {l, b}}, kIconInk, kIconPaper);
  p.Lines({{r - 30, t}, {r - 30, t + 30}, {r, t + 30}}, kIconInk);
}

constexpr COLORREF kIconGreen = RGB(40, 150, 60);
constexpr COLORREF kIconGrey = RGB(150, 150, 150);
constexpr COLORREF kIconLight = RGB(220, 232, 250);
constexpr COLORREF kIconYellow = RGB(250, 200, 60);

// A triangle pointing left (dir -1) or right (1), its tip at x.
void IconArrowHead(IconPen& p, int x, int dir, COLORREF c) {
  // With dir 1 and x 115 the tip is at 115 and the base at 75; with dir -1 and x 45 the base is at
  // 85. The height from 40 to 120 matches IconBar().
  p.Shape({{x, 80}, {x - dir * 40, 40}, {x - dir * 40, 120}}, c, c);
}
// A bar standing at x.
void IconBar(IconPen& p, int x, COLORREF c) { p.Fill(x, 40, x + 15, 121, c); }
// A magnifier with a plus or a minus.
void IconLens(IconPen& p, bool plus) {
  // The handle comes first because it starts inside the lens, whose filled circle then covers that
  // end.
  p.Lines({{95, 95}, {140, 140}}, kIconInk, 25);
  p.Oval(20, 20, 110, 110, kIconInk, kIconPaper, 12);
  p.Lines({{42, 65}, {88, 65}}, kIconInk, 12);
  if (plus) p.Lines({{65, 42}, {65, 88}}, kIconInk, 12);
}
// A curved arrow turning left or right.
void IconTurn(IconPen& p, bool right) {
  // The two directions mirror each other about x = 80: the sheet from 25 to 105 becomes 55 to 135.
  // A change to one side needs the mirrored change on the other.
  IconSheet(p, right ? 55 : 25, 50, right ? 135 : 105, 155);
  if (right) {
    p.Curve({{30, 130}, {30, 40}, {90, 30}, {120, 60}}, kIconBlue, 14);
    p.Shape({{140, 30}, {140, 85}, {90, 75}}, kIconBlue, kIconBlue);
  } else {
    p.Curve({{130, 130}, {130, 40}, {70, 30}, {40, 60}}, kIconBlue, 14);
    p.Shape({{20, 30}, {20, 85}, {70, 75}}, kIconBlue, kIconBlue);
  }
}
// Three boxes lined up along one edge; the edge line in red.
void IconAlign(IconPen& p, int edge) {
  struct Box {
    int l, t, r, b;
  };
  // Two boxes of different length share the aligned edge, and the red line stands 10 units outside
  // it. For the left edge both boxes begin at 25 and the line is at 15.
  Box boxes[2];
  switch (edge) {
    case 0:  // left
      boxes[0] = {25, 25, 115, 65}, boxes[1] = {25, 90, 85, 130};
      p.Lines({{15, 10}, {15, 150}}, kIconRed);
      break;
    case 1:  // right
      boxes[0] = {45, 25, 135, 65}, boxes[1] = {75, 90, 135, 130};
      p.Lines({{145, 10}, {145, 150}}, kIconRed);
      break;
    case 2:  // top
      boxes[0] = {25, 25, 65, 115}, boxes[1] = {90, 25, 130, 85};
      p.Lines({{10, 15}, {150, 15}}, kIconRed);
      break;
    // Edge 3 comes here, as does any other value, so the boxes are always set before they are
    // drawn.
    default:  // bottom
      boxes[0] = {25, 45, 65, 135}, boxes[1] = {90, 75, 130, 135};
      p.Lines({{10, 145}, {150, 145}}, kIconRed);
      break;
  }
  for (const Box& b : boxes) p.Rect(b.l, b.t, b.r, b.b, kIconBlue, kIconLight);
}
// A small sheet of the clipboard commands.
void IconSheetSmall(IconPen& p, int l, int t) { IconSheet(p, l, t, l + 80, t + 100); }
// The arrow of undo (left) and redo (right).
void IconUndo(IconPen& p, bool redo) {
  // Redo is undo mirrored about x = 80: the arrow tip at 20 becomes 140, and the curve that starts
  // at 140 starts at 20.
  if (!redo) {
    p.Curve({{140, 120}, {140, 40}, {70, 40}, {50, 70}}, kIconBlue, 16);
    p.Shape({{20, 50}, {75, 95}, {30, 110}}, kIconBlue, kIconBlue);
  } else {
    p.Curve({{20, 120}, {20, 40}, {90, 40}, {110, 70}}, kIconBlue, 16);
    p.Shape({{140, 50}, {85, 95}, {130, 110}}, kIconBlue, kIconBlue);
  }
}

// Lines of text in a box, set as an alignment puts them: along the lines
// (horizontal: left, centre, right, distributed 3, justified 4 with the last
// line short) or across them (vertical: top, middle, bottom, spread).
void IconTextAlign(IconPen& p, bool vertical, int align) {
  p.Rect(10, 10, 150, 150, kIconGrey, kIconPaper, 8);
  // Unequal lengths make the alignment visible; with equal ones the left, centred and right icons
  // would look the same.
  const int lengths[] = {110, 70, 95};
  for (int k = 0; k < 3; ++k) {
    int from = 25, to = 25 + lengths[k];
    // Centring puts half the length on either side of 80: the line of 70 runs from 45 to 115.
    // Aligned right, the same line runs from 65 to 135.
    if (align == 1) from = 80 - lengths[k] / 2, to = 80 + lengths[k] / 2;
    if (align == 2) from = 135 - lengths[k], to = 135;
    // Align 3 stretches all three lines to the full width. Align 4 stretches the first two and
    // leaves the last at its starting values, 25 to 120. In the table the ids 32979 and 32984 pass
    // 4, while 32980 and 32985 pass 3, so the values don't follow the id order.
    if (align == 3 || (align == 4 && k < 2)) from = 25, to = 135;
    if (vertical) {
      // Columns right to left, each set at the top, middle or bottom.
      const int x = 120 - k * 40;
      int top = 25, bottom = 25 + lengths[k];
      if (align == 1) top = 80 - lengths[k] / 2, bottom = 80 + lengths[k] / 2;
      if (align == 2) top = 135 - lengths[k], bottom = 135;
      if (align == 3 || (align == 4 && k < 2)) top = 25, bottom = 135;
      p.Lines({{x, top}, {x, bottom}}, kIconBlue, 16);
    } else {
      // The lines lie at 40, 80 and 120.
      const int y = 40 + k * 40;
      p.Lines({{from, y}, {to, y}}, kIconBlue, 16);
    }
  }
}
// The nine reference points of a frame, the chosen one filled.
void IconAnchor(IconPen& p, int code) {
  // The frame has no fill, and its corners, edge middles and centre are where the points are
  // placed.
  p.Rect(25, 25, 135, 135, kIconGrey, IconPen::kNone, 8);
  for (int k = 1; k <= 9; ++k) {
    // Codes count from the bottom left in rows of three, 55 units apart. Code 1 is at (25,135),
    // code 5 at (80,80) and code 9 at (135,25).
    const int x = 25 + ((k - 1) % 3) * 55, y = 135 - ((k - 1) / 3) * 55;
    if (k == code)
      p.Oval(x - 22, y - 22, x + 23, y + 23, kIconRed, kIconRed);
    else
      p.Oval(x - 10, y - 10, x + 11, y + 11, kIconInk, kIconPaper, 6);
  }
}

using IconPainter = std::function<void(IconPen&)>;

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid. Ids must be unique: a map keeps a single entry for a key and would drop
// the other without a message. Inside a painter the order of calls is the stacking order, as later
// shapes cover earlier ones.
const std::map<uint32_t, IconPainter>& IconPainters() {
  static const std::map<uint32_t, IconPainter> painters = {
      // A PDF with its project: the sheet with a field box and a pen.
      {kIconProjectPdf,
       [](IconPen& p) {
         IconSheet(p);
         p.Rect(40, 55, 110, 85, kIconBlue, RGB(220, 232, 250));
         p.Fill(40, 100, 110, 130, kIconRed);
         p.Shape({{150, 30}, {160, 40}, {95, 105}, {80, 110}, {85, 95}}, kIconInk, RGB(250, 200, 60));
       }},
      // Any other document: the sheet with a red band and lines of text.
      {kIconDocument,
       [](IconPen& p) {
         IconSheet(p);
         p.Fill(40, 100, 110, 130, kIconRed);
         for (int y : {50, 65, 80}) p.Lines({{40, y}, {110, y}}, kIconInk);
       }},
      // Standard bar.
      {33062,
       [](IconPen& p) {
         IconSheet(p);
         // The disc hides the sheet's lower right corner and serves as the ground for the white
         // plus sign.
         p.Oval(95, 95, 155, 155, kIconYellow, kIconYellow);
         p.Lines({{125, 105}, {125, 145}}, kIconPaper, 12);
         p.Lines({{105, 125}, {145, 125}}, kIconPaper, 12);
       }},
      {57601,
       [](IconPen& p) {
         p.Shape({{10, 40}, {55, 40}, {65, 55}, {130, 55}, {130, 140}, {10, 140}}, kIconInk, kIconYellow);
         // The front flap is slanted and drawn second, so it covers the lower part of the folder's
         // back.
         p.Shape({{35, 75}, {155, 75}, {130, 140}, {10, 140}}, kIconInk, RGB(255, 225, 120));
       }},
      {57603,
       [](IconPen& p) {
         p.Rect(15, 15, 145, 145, kIconInk, kIconBlue);
         p.Rect(40, 15, 120, 65, kIconInk, kIconPaper);
         p.Rect(35, 95, 125, 145, kIconInk, kIconLight);
         p.Fill(95, 25, 110, 55, kIconInk);
       }},
      {32913,
       [](IconPen& p) {
         IconSheet(p, 15, 5, 115, 140);
         p.Fill(25, 90, 110, 125, kIconRed);
         p.Shape({{95, 45}, {155, 95}, {95, 145}}, kIconGreen, kIconGreen);
       }},
      {57607,
       [](IconPen& p) {
         p.Rect(40, 10, 120, 60, kIconInk, kIconPaper);
         // Drawn between the two sheets: the body covers the lower end of the upper sheet, and the
         // sheet below then covers the body.
         p.Rect(10, 55, 150, 120, kIconInk, kIconGrey);
         p.Rect(40, 100, 120, 150, kIconInk, kIconPaper);
         p.Fill(125, 70, 138, 82, kIconGreen);
       }},
      {57635,
       [](IconPen& p) {
         p.Lines({{50, 10}, {105, 100}}, kIconInk, 12);
         p.Lines({{110, 10}, {55, 100}}, kIconInk, 12);
         p.Oval(20, 95, 70, 145, kIconBlue, kIconPaper, 14);
         p.Oval(90, 95, 140, 145, kIconBlue, kIconPaper, 14);
       }},
      {57634,
       [](IconPen& p) {
         IconSheetSmall(p, 15, 10);
         // The second sheet lies 50 units to the right and 40 down, covers part of the first and
         // ends at (145,150), still inside the grid.
         IconSheetSmall(p, 65, 50);
       }},
      {57637,
       [](IconPen& p) {
         p.Rect(15, 25, 115, 150, kIconInk, RGB(200, 150, 90));
         p.Rect(40, 15, 90, 40, kIconInk, kIconGrey);
         IconSheetSmall(p, 70, 55);
       }},
      {57643, [](IconPen& p) { IconUndo(p, false); }},
      {57644, [](IconPen& p) { IconUndo(p, true); }},
      {33092,
       [](IconPen& p) {
         p.Rect(10, 10, 150, 150, kIconGrey, IconPen::kNone);
         p.Rect(25, 25, 85, 85, kIconBlue, kIconLight);
         p.Oval(70, 70, 135, 135, kIconBlue, kIconLight);
       }},
      {33112,
       [](IconPen& p) {
         // A full ring; the body drawn next starts at y = 65 and hides its lower part, which
         // leaves just the arch.
         p.Oval(45, 15, 115, 95, kIconInk, IconPen::kNone, 14);
         p.Rect(30, 65, 130, 145, kIconInk, kIconYellow);
       }},
      {32951,
       [](IconPen& p) {
         // The lower arrow is the upper one turned by 180 degrees about (80,80), so (130,20)
         // corresponds to (30,140).
         p.Curve({{130, 80}, {130, 20}, {30, 20}, {30, 80}}, kIconGreen, 16);
         p.Shape({{5, 70}, {55, 70}, {30, 110}}, kIconGreen, kIconGreen);
         p.Curve({{30, 80}, {30, 140}, {130, 140}, {130, 80}}, kIconGreen, 16);
         p.Shape({{105, 90}, {155, 90}, {130, 50}}, kIconGreen, kIconGreen);
       }},
      // The sheet of the merge data: a grid over its sheet tabs, the second chosen.
      {32992,
       [](IconPen& p) {
         p.Rect(10, 10, 150, 115, kIconInk, kIconPaper);
         p.Lines({{10, 45}, {150, 45}}, kIconGrey);
         p.Lines({{10, 80}, {150, 80}}, kIconGrey);
         p.Lines({{55, 10}, {55, 115}}, kIconGrey);
         p.Lines({{100, 10}, {100, 115}}, kIconGrey);
         p.Shape({{10, 115}, {70, 115}, {60, 150}, {20, 150}}, kIconInk, kIconPaper);
         p.Shape({{75, 115}, {135, 115}, {125, 150}, {85, 150}}, kIconBlue, kIconBlue);
       }},
      // Font bar: bold, italic, underline and strikeout.
      {32804, [](IconPen& p) { p.Text(30, 10, 140, u"B", kIconInk); }},
      {32805, [](IconPen& p) { p.Text(45, 10, 140, u"I", kIconInk, false, u"Times New Roman", true); }},
      {32806,
       [](IconPen& p) {
         p.Text(30, 0, 130, u"U", kIconInk, false);
         // The line is drawn by hand because Text() creates its font without underline or
         // strikeout.
         p.Lines({{25, 145}, {135, 145}}, kIconInk, 14);
       }},
      {32929,
       [](IconPen& p) {
         p.Text(35, 10, 140, u"S", kIconInk, false);
         p.Lines({{15, 85}, {145, 85}}, kIconRed, 14);
       }},
      // Display format bar.
      {32973, [](IconPen& p) { p.Text(5, 25, 100, u"12", kIconBlue); }},
      {32974, [](IconPen& p) { p.Text(15, 20, 110, u"fx", kIconBlue, false); }},
      {33064, [](IconPen& p) { p.Text(30, 10, 130, u"¥", kIconInk); }},
      {33065, [](IconPen& p) { p.Text(20, 15, 120, u"%", kIconInk); }},
      {33066, [](IconPen& p) { p.Text(5, 30, 90, u"0,0", kIconInk); }},
      // From one decimal to two, and back.
      {33067,
       [](IconPen& p) {
         p.Text(20, 0, 70, u".0", kIconInk);
         p.Text(20, 80, 70, u".00", kIconBlue);
       }},
      {33068,
       [](IconPen& p) {
         p.Text(20, 0, 70, u".00", kIconInk);
         p.Text(20, 80, 70, u".0", kIconBlue);
       }},
      // Object bar.
      {32893, [](IconPen& p) {
         p.Shape({{40, 10}, {40, 130}, {70, 100}, {95, 150}, {115, 140}, {90, 92}, {130, 92}}, kIconInk, kIconPaper);
       }},
      {21005,
       [](IconPen& p) {
         p.Rect(10, 20, 150, 140, kIconInk, kIconPaper);
         p.Text(45, 35, 90, u"A", kIconInk);
       }},
      {21006,
       [](IconPen& p) {
         p.Rect(10, 20, 150, 140, kIconBlue, kIconLight);
         p.Text(30, 35, 90, u"ab", kIconBlue);
       }},
      {21007,
       [](IconPen& p) {
         p.Rect(10, 20, 150, 140, kIconBlue, kIconLight);
         // The lines at 57 and 103 split the width into three nearly equal columns, those at 60
         // and 100 the height into three rows of 40.
         for (int x : {57, 103}) p.Lines({{x, 20}, {x, 140}}, kIconBlue);
         for (int y : {60, 100}) p.Lines({{10, y}, {150, y}}, kIconBlue);
       }},
      {32847, [](IconPen& p) { p.Rect(15, 30, 145, 130, kIconInk, kIconLight, 12); }},
      {32849, [](IconPen& p) { p.Oval(10, 30, 150, 130, kIconInk, kIconLight, 12); }},
      {32850, [](IconPen& p) { p.Lines({{20, 140}, {140, 20}}, kIconInk, 14); }},
      {33093, [](IconPen& p) { p.Lines({{15, 130}, {50, 30}, {100, 110}, {145, 25}}, kIconInk, 12); }},
      {32851, [](IconPen& p) { p.Curve({{15, 120}, {40, -20}, {110, 190}, {145, 30}}, kIconInk, 12); }},
      {21009,
       [](IconPen& p) {
         p.Oval(15, 15, 145, 145, kIconRed, IconPen::kNone, 14);
         // Names a Japanese face, as the character is not a Latin one like those of the other text
         // icons.
         p.Text(35, 30, 90, u"印", kIconRed, true, u"ＭＳ ゴシック");
       }},
      {21010,
       [](IconPen& p) {
         p.Rect(10, 20, 150, 140, kIconInk, RGB(190, 225, 250));
         p.Shape({{20, 130}, {65, 70}, {95, 105}, {115, 85}, {140, 130}}, kIconGreen, kIconGreen);
         p.Oval(105, 35, 130, 60, kIconYellow, kIconYellow);
       }},
      {21011,
       [](IconPen& p) {
         p.Rect(10, 20, 150, 140, kIconInk, RGB(190, 225, 250));
         // The same picture as for 21010 without the yellow disc, so the two icons should be
         // changed together.
         p.Shape({{20, 130}, {65, 70}, {95, 105}, {115, 85}, {140, 130}}, kIconGreen, kIconGreen);
       }},
      {32852,
       [](IconPen& p) {
         p.Rect(15, 15, 145, 145, kIconInk, kIconPaper);
         p.Lines({{40, 80}, {70, 115}, {125, 40}}, kIconGreen, 18);
       }},
      {32848,
       [](IconPen& p) {
         // The filled box drawn next starts at x = 20 and covers the rest of this line, so only a
         // short piece at the left stays visible.
         p.Lines({{10, 80}, {150, 80}}, kIconInk);
         p.Shape({{20, 55}, {150, 55}, {150, 105}, {20, 105}}, kIconGrey, kIconPaper);
       }},
      {33140,
       [](IconPen& p) {
         p.Curve({{15, 140}, {40, 90}, {70, 150}, {95, 110}}, kIconBlue, 10);
         p.Shape({{140, 10}, {155, 25}, {80, 100}, {60, 110}, {68, 88}}, kIconInk, kIconYellow);
       }},
      // Text alignment in a box: horizontal 32976 to 32980, vertical 32981 to 32985.
      {32976, [](IconPen& p) { IconTextAlign(p, false, 0); }},
      {32977, [](IconPen& p) { IconTextAlign(p, false, 1); }},
      {32978, [](IconPen& p) { IconTextAlign(p, false, 2); }},
      {32979, [](IconPen& p) { IconTextAlign(p, false, 4); }},
      {32980, [](IconPen& p) { IconTextAlign(p, false, 3); }},
      {32981, [](IconPen& p) { IconTextAlign(p, true, 0); }},
      {32982, [](IconPen& p) { IconTextAlign(p, true, 1); }},
      {32983, [](IconPen& p) { IconTextAlign(p, true, 2); }},
      {32984, [](IconPen& p) { IconTextAlign(p, true, 4); }},
      {32985, [](IconPen& p) { IconTextAlign(p, true, 3); }},
      // Reference points, numbered as on a numeric keypad.
      {33128, [](IconPen& p) { IconAnchor(p, 1); }},
      {33131, [](IconPen& p) { IconAnchor(p, 2); }},
      {33132, [](IconPen& p) { IconAnchor(p, 3); }},
      {33133, [](IconPen& p) { IconAnchor(p, 4); }},
      {33134, [](IconPen& p) { IconAnchor(p, 5); }},
      {33135, [](IconPen& p) { IconAnchor(p, 6); }},
      {33136, [](IconPen& p) { IconAnchor(p, 7); }},
      {33137, [](IconPen& p) { IconAnchor(p, 8); }},
      {33138, [](IconPen& p) { IconAnchor(p, 9); }},
      // PDF view bar.
      {32771,
       [](IconPen& p) {
         // The mirror image, about x = 80, of the icon for 32774: the bar from 30 to 45 here is
         // the one from 115 to 130 there.
         IconBar(p, 30, kIconBlue);
         IconArrowHead(p, 55, -1, kIconBlue);
         IconArrowHead(p, 100, -1, kIconBlue);
       }},
      {32772, [](IconPen& p) { IconArrowHead(p, 45, -1, kIconBlue); }},
      {32773, [](IconPen& p) { IconArrowHead(p, 115, 1, kIconBlue); }},
      {32774,
       [](IconPen& p) {
         IconArrowHead(p, 60, 1, kIconBlue);
         IconArrowHead(p, 105, 1, kIconBlue);
         IconBar(p, 115, kIconBlue);
       }},
      {32778, [](IconPen& p) { IconLens(p, true); }},
      {32779, [](IconPen& p) { IconLens(p, false); }},
      {32776,
       [](IconPen& p) {
         p.Rect(10, 10, 150, 150, kIconGrey, IconPen::kNone);
         IconSheet(p, 40, 20, 120, 140);
       }},
      {32777,
       [](IconPen& p) {
         IconSheet(p, 10, 20, 150, 140);
         // Stops short of the sheet's edges; the two triangles below overlap its ends and make a
         // double arrow.
         p.Lines({{25, 80}, {135, 80}}, kIconBlue, 12);
         p.Shape({{20, 80}, {45, 60}, {45, 100}}, kIconBlue, kIconBlue);
         p.Shape({{140, 80}, {115, 60}, {115, 100}}, kIconBlue, kIconBlue);
       }},
      {32788, [](IconPen& p) { IconTurn(p, false); }},
      {32786, [](IconPen& p) { IconTurn(p, true); }},
      // Marquee zoom: a lens over a dotted frame.
      {33118,
       [](IconPen& p) {
         // Gives strokes of 15 units with gaps of 15, starting at 10, 40, 70, 100 and 130. The
         // last one ends at 145, inside the frame.
         for (int x = 10; x < 150; x += 30) {
           p.Lines({{x, 10}, {x + 15, 10}}, kIconBlue, 8);
           p.Lines({{x, 150}, {x + 15, 150}}, kIconBlue, 8);
         }
         for (int y = 10; y < 150; y += 30) {
           p.Lines({{10, y}, {10, y + 15}}, kIconBlue, 8);
           p.Lines({{150, y}, {150, y + 15}}, kIconBlue, 8);
         }
         // Handle before lens, as in IconLens(), so that the filled circle hides where they meet.
         p.Lines({{95, 95}, {135, 135}}, kIconInk, 22);
         p.Oval(35, 35, 110, 110, kIconInk, kIconPaper, 10);
       }},
      {32807,
       [](IconPen& p) {
         p.Shape({{40, 150}, {25, 80}, {40, 75}, {50, 95}, {50, 25}, {65, 25}, {68, 70}, {72, 15}, {88, 15},
                  {90, 70}, {95, 22}, {110, 22}, {112, 75}, {118, 40}, {132, 40}, {128, 110}, {110, 150}},
                 kIconInk, RGB(250, 225, 200));
       }},
      // Format bar.
      {32859, [](IconPen& p) { IconAlign(p, 0); }},
      {32860, [](IconPen& p) { IconAlign(p, 1); }},
      {32861, [](IconPen& p) { IconAlign(p, 2); }},
      {32862, [](IconPen& p) { IconAlign(p, 3); }},
      {33110,
       [](IconPen& p) {
         // Bars of 30 units with equal gaps of 20: 15 to 45, 65 to 95 and 115 to 145. The icon for
         // 33111 uses the same numbers across.
         for (int y : {15, 65, 115}) p.Rect(40, y, 120, y + 30, kIconBlue, kIconLight);
       }},
      {33111,
       [](IconPen& p) {
         for (int x : {15, 65, 115}) p.Rect(x, 40, x + 30, 120, kIconBlue, kIconLight);
       }},
      {32925,
       [](IconPen& p) {
         // This icon and the next use the same two squares, and only the drawing order differs.
         // Here the blue one ends up in front, in the next the grey one.
         p.Rect(60, 60, 145, 145, kIconGrey, kIconPaper);
         p.Rect(15, 15, 100, 100, kIconBlue, kIconLight, 14);
       }},
      {32926,
       [](IconPen& p) {
         p.Rect(15, 15, 100, 100, kIconBlue, kIconLight, 14);
         p.Rect(60, 60, 145, 145, kIconGrey, kIconPaper);
       }},
  };
  return painters;
}

}  // namespace

QImage PaintCommandIcon(uint32_t id, int size) {
  const auto& painters = IconPainters();
  auto it = painters.find(id);
  // An unknown id or a size below 1 gives a null image, which CommandIcon() checks for.
  if (it == painters.end() || size <= 0) return QImage();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, and the painters leave much of the grid untouched.
  image.fill(Qt::transparent);
  // The surface draws straight into the image's memory. This works because both formats are 32 bit
  // premultiplied ARGB and the image's own bytes per line is passed as the stride. The surface
  // must be gone before the image is handed out.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, size, size,
                                                                 static_cast<int>(image.bytesPerLine()));
  // Without a DC nothing is drawn, and the result is a transparent image that is not null.
  if (HDC dc = gdi::createContextForSurface(surface, 96)) {
    // The extents below take effect only in a mode that lets them be set, so this call comes
    // first. At size 24 the 160 units span 24 pixels, and 10 units make 1.5.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 160, 160, nullptr);
    SetViewportExtEx(dc, size, size, nullptr);
    {
      // The inner block ends the pen's life before DeleteDC(), since its destructor still uses the
      // DC.
      IconPen pen(dc);
      it->second(pen);
    }
    DeleteDC(dc);
  }
  // Makes sure that pending drawing has reached the image's memory before the surface is let go.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

namespace {

// A line icon's head at the right end (x, y) of a line, in tenths of a pixel.
void LineIconHead(IconPen& p, int kind, int x, int y) {
  const COLORREF c = kIconInk;
  // The heads extend to the left of x, apart from the slash of kind 9, which passes it by 5 units.
  // Kind 0 and unknown kinds draw nothing.
  switch (kind) {
    case 1: p.Lines({{x - 50, y - 40}, {x, y}, {x - 50, y + 40}}, c, 12); break;
    case 2: p.Shape({{x, y}, {x - 60, y - 40}, {x - 60, y + 40}}, c, c, 6); break;
    case 3: p.Lines({{x, y - 40}, {x - 50, y}, {x, y + 40}}, c, 12); break;
    case 4: p.Shape({{x - 60, y}, {x, y - 40}, {x, y + 40}}, c, c, 6); break;
    case 5: p.Lines({{x, y - 45}, {x, y + 45}}, c, 14); break;
    case 6: p.Shape({{x, y}, {x - 35, y - 40}, {x - 70, y}, {x - 35, y + 40}}, c, c, 6); break;
    case 7: p.Oval(x - 70, y - 35, x, y + 35, c, c, 6); break;
    case 8: p.Rect(x - 60, y - 30, x, y + 30, c, c, 6); break;
    case 9: p.Lines({{x - 45, y + 45}, {x + 5, y - 45}}, c, 12); break;
    default: break;
  }
}

}  // namespace

QImage PaintLineIcon(int index) {
  if (index < 0 || index >= kLineIconCount) return QImage();
  QImage image(kLineIconWidth, kLineIconHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                                                 image.height(), static_cast<int>(image.bytesPerLine()));
  if (HDC dc = gdi::createContextForSurface(surface, 96)) {
    // Tenths of a pixel.
    SetMapMode(dc, MM_ANISOTROPIC);
    // One unit is a tenth of a pixel on both axes, so a line width of 10 is exactly one pixel
    // here, whatever the icon's size.
    SetWindowExtEx(dc, kLineIconWidth * 10, kLineIconHeight * 10, nullptr);
    SetViewportExtEx(dc, kLineIconWidth, kLineIconHeight, nullptr);
    {
      IconPen p(dc);
      // The line runs at a height of 6.5 pixels, and the ends keep a margin of 2 pixels on either
      // side.
      const int y = 65, left = 20, right = kLineIconWidth * 10 - 20;
      if (index < 5) {
        // 極細 to 極太: 1 to 6 pixels.
        static const int kWidths[] = {10, 20, 30, 40, 60};
        // Edge to edge, unlike the other lines.
        p.Lines({{0, y}, {kLineIconWidth * 10, y}}, kIconInk, kWidths[index]);
      } else if (index == 5) {
        // Custom: thin growing to thick.
        p.Shape({{left, y - 5}, {right, y - 30}, {right, y + 30}, {left, y + 5}}, kIconInk, kIconInk, 4);
      } else if (index == 6) {
        p.Lines({{left, y}, {right, y}}, kIconInk, 10);
      } else if (index < 9) {
        // Dots every 3 pixels, dashes of 3 pixels every 6, each drawn on its own.
        const int step = index == 7 ? 30 : 60, length = index == 7 ? 10 : 30;
        // The condition leaves out a last mark that would run past the right margin instead of
        // cutting it short.
        for (int x = left; x + length <= right; x += step) p.Lines({{x, y}, {x + length, y}}, kIconInk, 10);
      } else if (index == 9) {
        // One line, drawn heavier than the line type's solid line.
        p.Lines({{left, y}, {right, y}}, kIconInk, 20);
      } else if (index == 10) {
        // The two lines are 50 units, or 5 pixels, apart and lie evenly about y.
        p.Lines({{left, y - 25}, {right, y - 25}}, kIconInk, 10);
        p.Lines({{left, y + 25}, {right, y + 25}}, kIconInk, 10);
      } else {
        // Indexes from 11 on are line ends: 11 gives kind 0, a line without a head, and 20 gives
        // kind 9.
        const int kind = index - 11;
        // Heads that sit before the end leave the line's end under them.
        const int end = kind == 9 || kind == 5 ? right - 20 : right;
        // Without a head the line stops short of the end.
        p.Lines({{left, y}, {kind == 0 ? right - 50 : end - 10, y}}, kIconInk, 10);
        // Drawn after the line, so that the head covers the place where they meet.
        LineIconHead(p, kind, end, y);
      }
    }
    DeleteDC(dc);
  }
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

// One number covers two kinds of icon. Values from 0 up to kLineIconCount are line icons, that
// limit excluded, and values from 32000 are command ids. A negative value or one in between gives
// an empty icon, so table ids such as 21005 get none through here.
QIcon PropertyValueIcon(int32_t image) {
  if (image >= 0 && image < kLineIconCount) return QIcon(QPixmap::fromImage(PaintLineIcon(image)));
  if (image >= 32000) return CommandIcon(static_cast<uint32_t>(image));
  return QIcon();
}

QIcon CommandIcon(uint32_t id) {
  QIcon icon;
  // The icon is painted anew for each size rather than scaled from one picture, so strokes and
  // shapes are drawn for the pixels they end up on. Qt then chooses among the three pixmaps.
  for (int size : {16, 24, 32}) {
    const QImage image = PaintCommandIcon(id, size);
    // An id without a painter already fails at the first size, so the icon returned is entirely
    // empty and never holds just some of the sizes.
    if (image.isNull()) return QIcon();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace pwwindow
