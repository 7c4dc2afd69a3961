// The picture writer over a metafile context of platform/gdi. Logical units are
// device units are twips: the reference device is 2540 mm wide and high with
// 144000 pixels each way (1440 per inch), so the header's bounds read back as
// points with 1/20 point steps.
#include "emfmaker/emf_create.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gdi/gdi_text.h"
#include "imagesvc/gs_graphic.h"

namespace {

constexpr double kTwips = 20.0;
constexpr LONG kReferencePixels = 144000;
constexpr LONG kReferenceMillimetres = 2540;
// Half the signed 32-bit range: the difference of two clamped coordinates is at most 0x7FFFFFFE,
// so widths and advances taken by subtraction still fit.
constexpr double kLimit = 0x3FFFFFFF;

// Points to the nearest twip: 2.53 points is 50.6, so 51. NaN and infinities become 0 first,
// because clamp lets NaN through and lround has no defined result for it.
LONG twips(double points) {
  if (!std::isfinite(points)) return 0;
  return static_cast<LONG>(std::lround(std::clamp(points * kTwips, -kLimit, kLimit)));
}

POINT at(float x, float y) { return POINT{twips(x), twips(y)}; }

// Clamps before scaling, so an out-of-range component cannot wrap in the byte; 0.5 gives 127.5,
// which rounds to 128.
BYTE channel(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

COLORREF colourOf(float r, float g, float b) { return RGB(channel(r), channel(g), channel(b)); }

HGDIOBJ obj(HPEN p) { return reinterpret_cast<HGDIOBJ>(p); }
HGDIOBJ obj(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }

// Adds the segments to the open path. Kinds: 1 line to, 2 rectangle by two corners,
// 3 curve, 4 curve whose first control point is the current point, 5 curve whose
// second control point is its end, 6 move to, 7 close.
void addSegments(HDC dc, const PdfPathSegmentTD* segs, int32_t count) {
  if (!segs || count <= 0) return;
  POINT current{0, 0};
  // True while a figure is under way in the DC's path. Drawing kinds look at it to decide whether
  // they must first move to the remembered point.
  bool open = false;
  for (int32_t i = 0; i < count; ++i) {
    const PdfPathSegmentTD& s = segs[i];
    switch (s.kind) {
      case 6:
        current = at(s.x1, s.y1);
        MoveToEx(dc, current.x, current.y, nullptr);
        open = true;
        break;
      case 1:
        // With no figure under way, as after a rectangle or a close, the line begins a new one at
        // the current point; a path that opens with a line starts from 0, 0.
        if (!open) MoveToEx(dc, current.x, current.y, nullptr), open = true;
        current = at(s.x1, s.y1);
        LineTo(dc, current.x, current.y);
        break;
      case 2: {
        const POINT a = at(s.x1, s.y1), b = at(s.x2, s.y2);
        MoveToEx(dc, a.x, a.y, nullptr);
        // The corners (10, 20) and (110, 70) give (110, 20), (110, 70) and (10, 70) after the move
        // to the first; CloseFigure adds the fourth side.
        const POINT rest[3] = {{b.x, a.y}, b, {a.x, b.y}};
        PolylineTo(dc, rest, 3);
        CloseFigure(dc);
        current = a;
        open = false;
        break;
      }
      case 3: case 4: case 5: {
        if (!open) MoveToEx(dc, current.x, current.y, nullptr), open = true;
        POINT c[3];
        if (s.kind == 3) {
          c[0] = at(s.x1, s.y1), c[1] = at(s.x2, s.y2), c[2] = at(s.x3, s.y3);
        } else if (s.kind == 4) {
          // Kinds 4 and 5 store only two points, so the end lies in x2, y2 and not in x3, y3; the
          // missing control point is filled in here and in the branch below.
          c[0] = current, c[1] = at(s.x1, s.y1), c[2] = at(s.x2, s.y2);
        } else {
          c[0] = at(s.x1, s.y1), c[1] = at(s.x2, s.y2), c[2] = c[1];
        }
        PolyBezierTo(dc, c, 3);
        current = c[2];
        break;
      }
      case 7:
        if (open) CloseFigure(dc);
        open = false;
        break;
      default: break;
    }
  }
}

// Narrows the DC's clip to the overlap of the paths, one after another. The clip stays in the DC,
// so callers put this between SaveDC and RestoreDC. Entries without segments are skipped and
// restrict nothing. It also leaves the last entry's fill mode set.
void selectClips(HDC dc, const ClipList& clips) {
  for (const ClippingPathTD* c : clips) {
    if (!c || !c->segments || c->segmentCount <= 0) continue;
    BeginPath(dc);
    addSegments(dc, c->segments, c->segmentCount);
    EndPath(dc);
    // SelectClipPath decides what is inside by the current fill mode, so the mode has to be set
    // before it.
    SetPolyFillMode(dc, c->fillRule == 2 ? ALTERNATE : WINDING);
    SelectClipPath(dc, RGN_AND);
  }
}

uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A packed DIB (header, colours, bits) from BMP file bytes or a bare DIB.
struct Dib {
  std::vector<unsigned char> info;  // header and colours
  // Points into the caller's bytes or into owned, never into info, so the source has to live until
  // the picture is drawn. A copy of a Dib that uses owned would still point at the first one's
  // buffer.
  const unsigned char* bits = nullptr;
  size_t bitsSize = 0;
  std::vector<unsigned char> owned;
};

// Checks every size against the bytes at hand before reading on and leaves out untouched on
// failure. Only uncompressed pictures with a header of 40 bytes or more pass; a negative height,
// meaning rows from the top, is allowed.
bool dibFromBmp(const unsigned char* data, size_t size, Dib& out) {
  size_t start = 0, bitsAt = 0;
  if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
    start = 14;
    // The file header gives the offset of the bits, which may leave a gap after the colours. A
    // bare DIB keeps 0 here, and its bits are taken to follow the colours directly.
    bitsAt = le32(data + 10);
  }
  if (size < start + 40) return false;
  const unsigned char* h = data + start;
  const uint32_t headerSize = le32(h);
  // The check above guarantees that size - start does not wrap below zero.
  if (headerSize < 40 || headerSize > size - start) return false;
  BITMAPINFOHEADER bih{};
  std::memcpy(&bih, h, sizeof bih);
  if (bih.biWidth <= 0 || bih.biHeight == 0 || bih.biCompression != BI_RGB) return false;
  const uint32_t depth = bih.biBitCount;
  // Up to 8 bits a pixel a zero count means the full table, so 256 entries at 8 bits. Deeper
  // pictures get no table, and a count they carry is dropped from the new header.
  const uint64_t colours = depth <= 8 ? (bih.biClrUsed ? bih.biClrUsed : (1u << depth)) : 0;
  if (colours > 256) return false;
  const uint64_t infoSize = headerSize + colours * 4;
  if (infoSize > size - start) return false;
  if (bitsAt == 0) bitsAt = start + static_cast<size_t>(infoSize);
  // Needed before the subtraction in the size check below, which would wrap if the bits began past
  // the end.
  if (bitsAt > size) return false;
  // Rows are padded to whole 32-bit words: 4 pixels of 24 bits are 96 bits, (96 + 31) / 32 is 3
  // words, so 12 bytes, and 3 such rows need 36.
  const uint64_t stride = (uint64_t(bih.biWidth) * depth + 31) / 32 * 4;
  // Widened to 64 bits before abs, because the lowest 32-bit height has no positive counterpart in
  // 32 bits.
  const uint64_t need = stride * uint64_t(std::abs(int64_t(bih.biHeight)));
  if (need > size - bitsAt) return false;
  // The player and readers take the 40-byte header with the colours after it.
  out.info.assign(sizeof(BITMAPINFOHEADER) + colours * 4, 0);
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biClrUsed = static_cast<DWORD>(colours);
  std::memcpy(out.info.data(), &bih, sizeof bih);
  // The colours are read from behind the source's own header, which may be longer than 40 bytes;
  // the extra header fields are left behind.
  std::memcpy(out.info.data() + sizeof bih, h + headerSize, size_t(colours) * 4);
  out.bits = data + bitsAt;
  out.bitsSize = static_cast<size_t>(need);
  return true;
}

// The pixel size of encoded image bytes, and BMP bytes of them when asked.
bool readRaster(const unsigned char* data, size_t size, int32_t* width, int32_t* height, std::string* bmp) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  QXGraphicService_NS::GS_Graphic graphic(in, 72.0f);
  if (!graphic.Loaded() || !graphic.isRaster() || !graphic.image) return false;
  *width = graphic.image->Columns();
  *height = graphic.image->Rows();
  // Without a bmp target only the size is wanted, and the conversion is spared.
  if (!bmp) return true;
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (graphic.image->gl_WriteBMP(out) != 0) return false;
  *bmp = out.str();
  return !bmp->empty();
}

}  // namespace

struct CEMFCreate::State {
  // Set from a successful emfmakerFile until closeEMFFile; the drawing methods take a null here as
  // "no picture" and return false.
  HDC dc = nullptr;
  std::string path;
  bool closed = false;
  // Starts inverted, right below left, which getEmfRect reads as nothing drawn.
  RECT headerBounds{0, 0, -1, -1};
};

CEMFCreate::CEMFCreate() : s_(std::make_unique<State>()) {}

CEMFCreate::~CEMFCreate() {
  // A context is left only when the picture was not closed, since closeEMFFile clears dc.
  if (s_->dc) DeleteDC(s_->dc);
}

bool CEMFCreate::emfmakerFile(const std::u16string& path, const RectTD& bounds, const std::u16string& description) {
  // One picture at a time: a second start is refused and the open picture goes on unchanged.
  if (s_->dc || path.empty()) return false;
  const double w = double(bounds.x2) - bounds.x1, h = double(bounds.y2) - bounds.y1;
  // Written as negated comparisons so that NaN bounds are refused together with empty and reversed
  // ones.
  if (!(w > 0) || !(h > 0) || w * kTwips > kLimit || h * kTwips > kLimit) return false;
  std::u16string name(path.c_str());  // up to the first terminator
  std::string utf8;
  for (size_t i = 0; i < name.size(); ++i) {
    uint32_t c = name[i];
    // A high surrogate followed by a low one becomes one code point, and the low one is consumed:
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An unpaired surrogate stays as it is and
    // takes the three-byte form below.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (name[++i] - 0xDC00);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | c >> 6), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | c >> 12), utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18), utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  {
    // The file exists from here on; the metafile context writes it when closed.
    std::ofstream probe(utf8, std::ios::binary | std::ios::app);
    // Append mode creates a missing file but keeps the bytes of an existing one; a folder that
    // does not exist is caught here, before any context is made.
    if (!probe) return false;
  }
  // The frame is in hundredths of a millimetre, 2540 to the inch of 72 points: 300 points become
  // 10583.
  const double toHundredthsMm = 2540.0 / 72.0;
  const RECT frame{static_cast<LONG>(std::lround(bounds.x1 * toHundredthsMm)),
                   static_cast<LONG>(std::lround(bounds.y1 * toHundredthsMm)),
                   static_cast<LONG>(std::lround(bounds.x2 * toHundredthsMm)),
                   static_cast<LONG>(std::lround(bounds.y2 * toHundredthsMm))};
  std::u16string desc = description;
  // An EMF description is a row of strings ended by a double terminator, so both zeros are added
  // to the caller's text.
  desc.push_back(0);
  desc.push_back(0);
  s_->dc = gdi::createMetafileContext(name.c_str(), &frame, desc.c_str(), SIZE{kReferencePixels, kReferencePixels},
                                      SIZE{kReferenceMillimetres, kReferenceMillimetres});
  if (!s_->dc) return false;
  s_->path = utf8;
  // Keeps text from painting a background box over what lies beneath it.
  SetBkMode(s_->dc, TRANSPARENT);
  return true;
}

bool CEMFCreate::outPutGraphics(const GraphicGroupTD* g, const ClipList& clips) {
  HDC dc = s_->dc;
  if (!dc || !g) return false;
  const int32_t op = g->paintOp;
  // As the tests below sort them, 9 and 10 stroke, 13 and 14 fill, 15 to 18 do both. 10, 16 and 18
  // close the last figure first; 14, 17 and 18 fill by the even-odd rule.
  const bool closeFirst = op == 10 || op == 16 || op == 18;
  const bool stroke = op == 9 || op == 10 || (op >= 15 && op <= 18);
  const bool fill = (op >= 13 && op <= 18);
  if (!stroke && !fill) return true;  // clipping paths and "n" paint nothing
  if (!g->segments || g->segmentCount <= 0) return true;
  // Clip, pen, brush and fill mode set from here on are undone by the RestoreDC at the end, so one
  // path's clip does not reach the next drawing.
  SaveDC(dc);
  selectClips(dc, clips);
  const PdfPathStateTD& st = g->state;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  if (stroke) {
    const LOGBRUSH lb{BS_SOLID, colourOf(st.stroke.red, st.stroke.green, st.stroke.blue), 0};
    const DWORD style = PS_GEOMETRIC | (st.dashCount > 0 ? PS_DASH : PS_SOLID) | PS_ENDCAP_FLAT | PS_JOIN_MITER;
    // Never thinner than one twip, so a line width of 0 still draws a hairline of 0.05 points; 2
    // points give 40.
    const LONG width = std::max<LONG>(1, twips(st.lineWidth));
    pen = ExtCreatePen(style, static_cast<DWORD>(width), &lb, 0, nullptr);
    if (pen) SelectObject(dc, obj(pen));
  } else {
    SelectObject(dc, GetStockObject(NULL_PEN));
  }
  if (fill) {
    brush = CreateSolidBrush(colourOf(st.fill.red, st.fill.green, st.fill.blue));
    if (brush) SelectObject(dc, obj(brush));
    // Has to follow selectClips, which leaves the fill mode of the last clipping path behind.
    SetPolyFillMode(dc, op == 14 || op == 17 || op == 18 ? ALTERNATE : WINDING);
  }
  BeginPath(dc);
  addSegments(dc, g->segments, g->segmentCount);
  if (closeFirst) CloseFigure(dc);
  EndPath(dc);
  if (stroke && fill) {
    StrokeAndFillPath(dc);
  } else if (fill) {
    FillPath(dc);
  } else {
    StrokePath(dc);
  }
  // Comes before the deletes, because GDI does not delete a pen or brush that is still selected.
  RestoreDC(dc, -1);
  if (pen) DeleteObject(obj(pen));
  if (brush) DeleteObject(obj(brush));
  return true;
}

bool CEMFCreate::outPutText(const TxtTD* t) {
  HDC dc = s_->dc;
  // The length counts bytes, two to a UTF-16 unit; an odd last byte is dropped, so 7 bytes make 3
  // units.
  if (!dc || !t || !t->text.data || t->text.length < 2) return false;
  const PdfTextStateTD& st = t->state;
  std::u16string text(static_cast<size_t>(t->text.length / 2), u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(t->text.data[2 * i] | (t->text.data[2 * i + 1] << 8));
  std::u16string face;
  // The name is stored as UTF-16 with the low byte first, ending at a zero unit or the end of the
  // array. The bytes go through unsigned char so that one above 0x7F does not spread its sign into
  // the high half.
  for (size_t i = 0; i + 1 < sizeof st.fontName; i += 2) {
    const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(st.fontName[i]) |
                                             (static_cast<unsigned char>(st.fontName[i + 1]) << 8));
    if (!c) break;
    face.push_back(c);
  }
  const bool vertical = st.vertical != 0;
  // GDI picks the face for upright East Asian columns by a leading @; the quarter turn taken off
  // the angle below makes the run go down the page.
  if (vertical) face.insert(face.begin(), u'@');
  LOGFONTW lf{};
  // A negative height asks for the size of the em and not of the line cell: 12 points give -240.
  lf.lfHeight = -std::max<LONG>(1, twips(st.fontSize));
  lf.lfWeight = (st.styleFlags & 1) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (st.styleFlags & 2) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Tenths of a degree, counterclockwise, while page y runs downwards, hence the minus: a matrix
  // that begins 0, 1 gives -900.
  double angle = std::atan2(-double(st.textMatrix[1]), double(st.textMatrix[0])) * 1800.0 / 3.14159265358979;
  if (!std::isfinite(angle)) angle = 0;
  if (vertical) angle -= 900;
  lf.lfEscapement = lf.lfOrientation = static_cast<LONG>(std::lround(angle));
  // Stops one short of LF_FACESIZE, so the zeroed last unit remains as terminator for a name that
  // is too long.
  for (size_t i = 0; i < face.size() && i + 1 < size_t(LF_FACESIZE); ++i) lf.lfFaceName[i] = face[i];
  HFONT font = CreateFontIndirectW(&lf);
  // Still before SaveDC, so this return leaves no saved state on the context.
  if (!font) return false;
  SaveDC(dc);
  SelectObject(dc, font);
  SetTextColor(dc, colourOf(st.fillColour[0], st.fillColour[1], st.fillColour[2]));
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  // Advances spread the run over its width: the engine's per character, else even.
  const size_t n = text.size();
  std::vector<int> dx(n, 0);
  const LONG total = twips(st.width);
  // The advances are ends measured from the start of the run, and GDI wants steps: 5, 11 and 18
  // points become 100, 120 and 140 twips. They are used only when there is one for each UTF-16
  // unit.
  if (t->advances && t->charCount == static_cast<int32_t>(n)) {
    LONG previous = 0;
    for (size_t i = 0; i < n; ++i) {
      const LONG here = twips(t->advances[i]);
      dx[i] = here - previous;
      previous = here;
    }
  } else if (n) {
    LONG done = 0;
    for (size_t i = 0; i < n; ++i) {
      // Rounds the running end and not the step, so the steps add up to the width: 40 points over
      // 6 characters give 133, 134, 133, 133, 134, 133, together 800.
      const LONG next = static_cast<LONG>(std::lround(double(total) * double(i + 1) / double(n)));
      dx[i] = next - done;
      done = next;
    }
  }
  // A vertical run stands in its column from the top; a horizontal one on its baseline.
  const POINT origin = vertical ? at(st.x + st.fontSize / 2, st.y) : at(st.x, st.y);
  ExtTextOutW(dc, origin.x, origin.y, 0, nullptr, text.c_str(), static_cast<UINT>(n), dx.data());
  RestoreDC(dc, -1);
  DeleteObject(font);
  return true;
}

bool CEMFCreate::outPutImages(const ImgTD* image, const ClipList& clips, int32_t rotation) {
  HDC dc = s_->dc;
  if (!dc || !image || !image->data.data || image->data.length <= 0) return false;
  const auto* data = image->data.data;
  const size_t size = static_cast<size_t>(image->data.length);
  Dib dib;
  BITMAPINFOHEADER jpeg{};
  bool isJpeg = false;
  int32_t pw = 0, ph = 0;
  // Nothing more to do for a BMP whose bits can be used in place. One that dibFromBmp refuses, for
  // instance a compressed one, goes on to the last branch and is decoded.
  if (image->kind == 1 && dibFromBmp(data, size, dib)) {
  } else if (image->kind == 2) {
    // Reads the JPEG only for its pixel size; the file's own bytes go into the record.
    if (!readRaster(data, size, &pw, &ph, nullptr) || pw <= 0 || ph <= 0) return false;
    isJpeg = true;
    jpeg.biSize = sizeof jpeg;
    jpeg.biWidth = pw;
    jpeg.biHeight = ph;
    jpeg.biPlanes = 1;
    jpeg.biBitCount = 0;
    jpeg.biCompression = BI_JPEG;
    // A BI_JPEG header has depth 0 and must give the byte count here, since the size cannot be
    // worked out from the rows.
    jpeg.biSizeImage = static_cast<DWORD>(size);
  } else {
    std::string bmp;
    if (!readRaster(data, size, &pw, &ph, &bmp)) return false;
    // Kept in the Dib because its bits will point into this buffer after bmp is gone.
    dib.owned.assign(bmp.begin(), bmp.end());
    if (!dibFromBmp(dib.owned.data(), dib.owned.size(), dib)) return false;
  }
  const BITMAPINFO* info = isJpeg ? reinterpret_cast<const BITMAPINFO*>(&jpeg)
                                  : reinterpret_cast<const BITMAPINFO*>(dib.info.data());
  const void* bits = isJpeg ? static_cast<const void*>(data) : static_cast<const void*>(dib.bits);
  const LONG srcW = info->bmiHeader.biWidth, srcH = std::abs(info->bmiHeader.biHeight);

  // The picture's axes on the page. The scales give the lengths (negative: mirrored)
  // along the matrix entries they were taken from (the image matrix is in PDF space,
  // y up, before the page's turn), so a turned image keeps its turn; the page rotation
  // then turns both axes. The origin is the corner of the image's first column and
  // last row.
  const float* m = image->matrix;
  const double ex = double(image->width) * image->scaleX, ey = double(image->height) * image->scaleY;
  // True when the image's first axis runs along the page's vertical; a zero entry never counts, so
  // an all-zero matrix is treated as upright.
  const bool uAcross = !(std::fabs(m[0]) > std::fabs(m[1])) && m[1] != 0;
  const bool vAcross = !(std::fabs(m[3]) > std::fabs(m[2])) && m[2] != 0;
  // Brings negative and large angles into 0 to 3 quarter turns: -90 becomes 270, so 3. Angles
  // between quarter turns count as no turn.
  int turn = ((rotation % 360) + 360) % 360 / 90;
  if (rotation % 90) turn = 0;
  // Takes a vector from PDF space, y up, to the turned page, y down: (80, 0) stays (80, 0) without
  // a turn and becomes (0, 80), pointing down, on a page turned by 90.
  const auto onPage = [turn](double dx, double dy, double& px, double& py) {
    switch (turn) {
      case 1: px = dy, py = dx; break;
      case 2: px = -dx, py = dy; break;
      case 3: px = -dy, py = -dx; break;
      default: px = dx, py = -dy; break;
    }
  };
  double ux, uy, vx, vy;
  onPage(uAcross ? 0 : ex, uAcross ? ex : 0, ux, uy);
  // For a turned image the vertical scale carries the opposite sign of the matrix entry, so the
  // minus gives the entry's direction back.
  onPage(vAcross ? -ey : 0, vAcross ? 0 : ey, vx, vy);
  // The DIB's top left pixel lies at origin + v; its columns run along u, its rows
  // along -v. The world transform is a quarter turn that makes u its x axis.
  const double px = double(image->x) + vx, py = double(image->y) + vy;
  const bool uLevel = std::fabs(ux) >= std::fabs(uy);
  const float s = (uLevel ? ux : uy) < 0 ? -1.0f : 1.0f;
  // Lengths along the transformed axes. h turns negative for a mirrored image, and StretchDIBits
  // then flips it: 80 by 60 points mirrored left to right gives w 1600 and h -1200.
  const LONG w = twips(uLevel ? s * ux : s * uy), h = twips(uLevel ? -s * vy : s * vx);
  SaveDC(dc);
  selectClips(dc, clips);
  int result;
  if (uLevel && s > 0) {
    // Both edges are rounded and the width is their difference, so the far edge also lies on its
    // nearest twip.
    const LONG left = twips(px), top = twips(py);
    result = StretchDIBits(dc, left, top, twips(px + ux) - left, twips(py - vy) - top, 0, 0, srcW, srcH, bits, info,
                           DIB_RGB_COLORS, SRCCOPY);
  } else {
    // SetWorldTransform fails unless the context is in advanced mode.
    SetGraphicsMode(dc, GM_ADVANCED);
    // In the upright-column form local (x, y) goes to (-s y, s x) from the origin. Turned by 90
    // with origin (40, 200) and s = -1, the corner (80, 60) in points lands at (100, 120).
    const XFORM x = uLevel ? XFORM{s, 0, 0, s, float(px * kTwips), float(py * kTwips)}
                           : XFORM{0, s, -s, 0, float(px * kTwips), float(py * kTwips)};
    // Set only after the clips were selected, since their paths are in page coordinates and would
    // otherwise be turned too.
    SetWorldTransform(dc, &x);
    result = StretchDIBits(dc, 0, 0, w, h, 0, 0, srcW, srcH, bits, info, DIB_RGB_COLORS, SRCCOPY);
  }
  RestoreDC(dc, -1);
  return result != 0;
}

bool CEMFCreate::closeEMFFile() {
  if (!s_->dc) return false;
  HENHMETAFILE emf = CloseEnhMetaFile(s_->dc);
  // The context is gone once it has been closed, even when that failed; clearing it keeps the
  // destructor from deleting it again.
  s_->dc = nullptr;
  s_->closed = true;
  if (!emf) return false;
  ENHMETAHEADER h{};
  if (GetEnhMetaFileHeader(emf, sizeof h, &h)) s_->headerBounds = h.rclBounds;
  // Releases the handle only; the file on disk stays.
  DeleteEnhMetaFile(emf);
  return true;
}

bool CEMFCreate::getEmfRect(RectTD& out) const {
  const RECT& b = s_->headerBounds;
  // Inverted bounds mean an empty picture. An extent of no width or height, with equal edges,
  // still counts as drawn.
  if (!s_->closed || b.right < b.left || b.bottom < b.top) {
    out = RectTD{0, 0, 0, 0};
    return true;
  }
  out = RectTD{static_cast<float>(b.left / kTwips), static_cast<float>(b.top / kTwips),
               static_cast<float>(b.right / kTwips), static_cast<float>(b.bottom / kTwips)};
  return true;
}
