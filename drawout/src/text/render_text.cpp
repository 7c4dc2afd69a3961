/*
 * Collects the text pieces of a page, sorts them into reading order and writes them as plain text
 * in the configured encoding. Each open() runs init() first, because write() depends on the line
 * end and converter chosen there. Between startPage() and endPage(), drawTextArea() only stores
 * pieces in m_text, shifted by the origin that offsetWorldOrg(), saveDevice() and restoreDevice()
 * maintain. endPage() then turns horizontal gaps into spaces and vertical gaps into line ends, and
 * sends finished lines through write() to the file or the caller's stream. finish() commits a file
 * and abort() abandons it; neither touches a stream.
 */
#include "drawout/render_text.h"

#include <cmath>
#include <exception>

#include "charconv/charconv.h"
#include "corelib/qxerror.h"
#include "drawout/render_error.h"
#include "fpbase/atomic_file.h"

namespace QelRender {

namespace {

struct Encoding {
  const char* canonical;
  const char* target;
  const char* bom;
  // The length is stored because the UTF-32 marks contain zero bytes: the big-endian one starts
  // with two, so reading it as a C string would give an empty mark.
  int bomLength;
};

// The settings' encoding (upper case) to its canonical name, converter target and mark.
Encoding encodingOf(const UnicodeString& settingsValue) {
  UnicodeString u(settingsValue);
  u.toUpper();
  std::string e;
  u.toUTF8String(e);
  if (e == "EUC-JP") return {"EUC-JP", "EUC-JP", "", 0};
  if (e == "ISO-2022-JP") return {"ISO-2022-JP", "ISO-2022-JP", "", 0};
  if (e == "SHIFT-JIS" || e == "SHIFT_JIS" || e == "WINDOWS-31J" || e == "WINDOWS31J")
    return {"WINDOWS31J", "WINDOWS31J", "", 0};
  // Both UTF-16 orders share one converter target; init() tells them apart by the canonical name.
  // Plain "UTF-16" counts as little-endian, and a name not listed here becomes UTF-8 without a
  // mark.
  if (e == "UTF-16BE") return {"UTF-16BE", "UTF-16", "\xFE\xFF", 2};
  if (e == "UTF-16LE" || e == "UTF-16" || e == "UCS-2" || e == "ISO-10646-UCS-2")
    return {"UTF-16LE", "UTF-16", "\xFF\xFE", 2};
  if (e == "UTF-32BE") return {"UTF-32BE", "UTF-32BE", "\x00\x00\xFE\xFF", 4};
  if (e == "UTF-32LE" || e == "UTF-32" || e == "UCS-4" || e == "ISO-10646-UCS-4")
    return {"UTF-32LE", "UTF-32LE", "\xFF\xFE\x00\x00", 4};
  return {"UTF-8", "UTF-8", "", 0};
}

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

// Pieces count as one line when their distance is under half of either height, and x then decides.
// With heights of 10, y 100 and y 104 share a line, while y 106 comes after y 100. The 0.2 floor
// keeps tiny or zero heights from splitting a line.
bool RenderText::TextPoint::operator<(const TextPoint& o) const {
  const float dy = std::fabs(y - o.y);
  const bool sameLine = dy < 0.2f || dy < height / 2 || dy < o.height / 2;
  if (sameLine) return x < o.x;
  return y < o.y;
}

bool RenderText::isInSameLine(float y, const TextPoint& piece) { return std::fabs(y - piece.y) < piece.height / 2; }

RenderText::RenderText(Formatter* formatter) : RenderDevice(formatter) {}

RenderText::~RenderText() {
  if (m_converter) charconv::Charconv_Close(m_converter);
}

void RenderText::init() {
  QLSettings* settings = getSettings();
  m_encoding = settings ? settings->getTEXTSettings()->getEncoding(false) : UnicodeString(u"UTF-8");
  const UnicodeString eol = settings ? settings->getTEXTSettings()->getEolMarker(false) : UnicodeString();
  // Any marker other than "cr" or "crlf", including the empty one used without settings, gives a
  // plain line feed.
  m_eol = eol == u"cr" ? UnicodeString(u"\r") : eol == u"crlf" ? UnicodeString(u"\r\n") : UnicodeString(u"\n");
  const Encoding enc = encodingOf(m_encoding);
  m_canonical = enc.canonical;
  m_begun = false;
  if (m_converter) charconv::Charconv_Close(m_converter);
  charconv::Params params;
  // The variant of the UTF-16 target: big-endian units.
  params.byteOrder = m_canonical == "UTF-16BE" ? 1 : 0;
  m_converter = charconv::Charconv_Open(enc.target, params);
  if (!m_converter) issueError(RENDER_TEXT_ENCODE);
  if (!charconv::Charconv_Prepare(m_converter, "UTF-16", 0)) {
    // Closed and nulled before the error is raised, so that neither the destructor nor a later
    // init() closes the same converter again.
    charconv::Charconv_Close(m_converter);
    m_converter = nullptr;
    issueError(RENDER_TEXT_ENCODE);
  }
}

void RenderText::open(const UnicodeString& path) {
  init();
  auto file = std::make_unique<fpbase::AtomicFile>(std::filesystem::path(utf8(path)).string());
  if (!file->open()) issueError(RENDER_TEXT_OPEN, path);
  m_file = std::move(file);
  m_out = nullptr;
}

void RenderText::open(const char* path) { open(path ? UnicodeString::fromUTF8(path) : UnicodeString()); }

void RenderText::open(std::ostream& out) {
  init();
  // write() prefers m_file to m_out, so a file left from an earlier open would take the stream's
  // text.
  m_file.reset();
  m_out = &out;
}

void RenderText::finish() {
  // When the commit fails, the error leaves m_file set, so abort() can still abandon it.
  if (m_file && !m_file->commit()) issueError(RENDER_TEXT_WRITE, UnicodeString::fromUTF8(m_file->finalPath()));
  m_file.reset();
}

void RenderText::abort() {
  if (m_file) m_file->abandon();
  m_file.reset();
}

void RenderText::startPage(const Area*) {
  m_origin = QXCommonNS::QXPointT<float>(0, 0);
  m_offsetting = false;
  m_origins.clear();
  m_text.clear();
}

// Offsets are ignored up to and including the first one above 0.001 in x or y; only later ones add
// up. After (10, 20) and then (5, 0) the origin is (5, 0).
void RenderText::offsetWorldOrg(QXLength dx, QXLength dy) {
  if (!m_offsetting) {
    if (dx > 0.001f || dy > 0.001f) m_offsetting = true;
    return;
  }
  m_origin.x += dx;
  m_origin.y += dy;
}

void RenderText::saveDevice(bool) { m_origins.push_back(m_origin); }

void RenderText::restoreDevice(bool) {
  if (m_origins.empty()) return;
  m_origin = m_origins.back();
  m_origins.pop_back();
}

void RenderText::drawTextArea(const Area* area) {
  if (!area) return;
  const UnicodeString& text = area->getText();
  if (text.isEmpty()) return;
  QLFont* font = area->getFont(true);
  const float size = area->getFontSize();
  const float height = size * (font ? font->getScaleFactor() : 1.0f);
  const QXPointT p = area->getAlignmentPoint();
  const QXRectT c = area->getContentRect();
  float space = font ? font->getTextWidth1(QXLength(size), UnicodeString(u" "), 0, 1).getPoints() : height / 2;
  const float mm = 72.0f / 25.4f;
  // setColumn() divides by the space width, so one within a thousandth of a millimetre of zero is
  // replaced by half the height.
  if (space > -0.001f * mm && space < 0.001f * mm) space = height / 2;
  TextPoint tp;
  tp.x = p.x + m_origin.x;
  const float pitch = height / 10;
  const float y = p.y + m_origin.y;
  // Snaps y to a tenth of the height so that small baseline differences vanish: at height 10,
  // 100.4 becomes 100 and 100.6 becomes 101.
  tp.y = pitch > 0 ? pitch * std::trunc(y / pitch + 0.5f) : y;
  tp.height = height;
  tp.width = c.right - c.left;
  tp.spaceWidth = space;
  // A NaN coordinate would break the ordering of m_text, so such a piece is dropped.
  if (!std::isfinite(tp.x) || !std::isfinite(tp.y) || !std::isfinite(tp.width) || !std::isfinite(tp.spaceWidth))
    return;
  m_text.emplace(tp, text);
}

// Pads the line up to the piece, rounding the gap to whole spaces: from column 50 to x 72 with
// spaces 5 wide, 4.4 gives 4. A piece that starts left of columnX gets none.
void RenderText::setColumn(UnicodeString& line, float& columnX, const TextPoint& piece) const {
  if (columnX > piece.x || !(piece.spaceWidth > 0)) return;
  const double k = std::trunc((piece.x - columnX) / piece.spaceWidth + 0.5);
  // A gap wider than a line of ten thousand spaces is no column.
  const int n = k > 10000 ? 10000 : static_cast<int>(k);
  for (int i = 0; i < n; ++i) line += u' ';
}

void RenderText::endPage(const Area*) {
  try {
    UnicodeString line;
    float lastY = 0, columnX = 0;
    QLSettings* settings = getSettings();
    const float lineHeight = settings ? settings->getNormalLineHeight() : 1.2f;
    for (const auto& [piece, text] : m_text) {
      if (!line.isEmpty()) {
        const float d = std::fabs(piece.y - lastY);
        // Pieces the order puts on one line (less than 0.2 apart) stay on it.
        if (!(d < piece.height / 2) && !(d < 0.2f)) {
          // The gap is counted in line heights: 36 at height 10 and factor 1.2 gives 3 line ends.
          // At least one is written, and the cap bounds the output for far-apart pieces.
          double ends = std::trunc(d / (lineHeight * piece.height));
          if (!(ends >= 1)) ends = 1;
          if (ends > 10000) ends = 10000;
          for (int i = 0; i < static_cast<int>(ends); ++i) line += m_eol;
          write(line);
          line.remove();
        }
      }
      if (line.isEmpty()) {
        // lastY stays at the first piece of the line, so later pieces cannot make the line drift
        // downwards. Column 0 turns the first piece's x into leading spaces.
        lastY = piece.y;
        columnX = 0;
      }
      setColumn(line, columnX, piece);
      line += text;
      columnX = piece.x + piece.width;
    }
    // Also runs for a page without text, which therefore yields a single line end.
    line += m_eol;
    write(line);
    if (m_out) m_out->flush();
  } catch (const QXCommonNS::QXError&) {
    m_text.clear();
    throw;
  } catch (const std::exception& e) {
    m_text.clear();
    issueError(RENDER_TEXT_WRITE, UnicodeString::fromUTF8(e.what()));
  }
  m_text.clear();
}

void RenderText::write(const UnicodeString& text) {
  if (text.isEmpty()) return;
  if (!m_converter) issueError(RENDER_TEXT_ENCODE);
  std::string bytes;
  if (!m_begun) {
    const Encoding enc = encodingOf(m_encoding);
    // The mark goes out once per open, ahead of the first text, and is added as raw bytes without
    // passing through the converter.
    bytes.assign(enc.bom, enc.bomLength);
    m_begun = true;
  }
  const std::string_view source(reinterpret_cast<const char*>(text.getBuffer()), text.length() * 2);
  std::string converted;
  if (!charconv::Charconv_Convert(m_converter, source, converted)) issueError(RENDER_TEXT_ENCODE);
  bytes += converted;
  if (m_file) {
    if (!m_file->write(bytes)) issueError(RENDER_TEXT_WRITE, UnicodeString::fromUTF8(m_file->finalPath()));
  } else if (m_out) {
    m_out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*m_out) issueError(RENDER_TEXT_WRITE);
  }
}

}  // namespace QelRender
