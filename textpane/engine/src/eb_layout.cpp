// Line layout: lazy breaking at the inline width, hanging punctuation, the
// prohibition rules, grids, line heights and advances.
#include <algorithm>
#include <memory>

#include <unicode/uchar.h>

#include "corelib/qxlang.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

const UnicodeString EbFormatter::m_nonStarterCharacters(
    u"!%),.:;?]}?\u00B0\u2019\u201D\u2030\u2032\u2033\u2103\u3001\u3002\u3005\u3009\u300B\u300D\u300F\u3011"
    u"\u3015\u309B\u309C\u309D\u309E\u30FB\u30FD\u30FE\uFF01\uFF05\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D"
    u"\uFF5D\uFF61\uFF63\uFF64\uFF65\uFF9E\uFF9F\uFFE0");
const UnicodeString EbFormatter::m_nonEndOfLineCharacters(
    u"$([\\{\u00A3\u00A5\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\uFF04\uFF08\uFF3B\uFF5B\uFF62\uFFE1"
    u"\uFFE5");

namespace {

bool isMember(const UnicodeString& set, UChar32 c) { return c >= 0 && set.indexOf(c) >= 0; }

bool isLatin(UChar32 c) { return QXCommonNS::QXScript::getScript(c).getUScriptCode() == USCRIPT_LATIN; }

bool isDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// Whether a break between P (ending the line) and N (starting the next) is not allowed.
bool breakProhibited(UChar32 p, UChar32 n) {
  if (isMember(EbFormatter::m_nonStarterCharacters, n)) return true;
  if (isMember(EbFormatter::m_nonEndOfLineCharacters, p)) return true;
  if (isLatin(n) && (isLatin(p) || p == u'#')) return true;
  if (isLatin(p) && n == u'.') return true;
  if (isDigit(n) && (isDigit(p) || p == u'#' || p == u'+' || p == u',' || p == u'-' || p == u'.')) return true;
  if (isDigit(p) && (n == u',' || n == u'.')) return true;
  return false;
}

int32_t satAdd(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

}  // namespace

// The measuring font of an attribute, kept from line to line of a layout and
// selected into the screen context only while a line is measured (the screen
// context is shared, so its selection is given back after each line).
class EbMeasurer {
public:
  EbMeasurer(QXWritingMode mode, bool pitched, int32_t lineSpacing)
      : mode_(mode), pitched_(pitched), spacing_(lineSpacing) {}
  ~EbMeasurer() {
    if (dc_) end();
  }
  EbMeasurer(const EbMeasurer&) = delete;
  EbMeasurer& operator=(const EbMeasurer&) = delete;

  bool fits(QXWritingMode mode, bool pitched, int32_t lineSpacing) const {
    return mode_ == mode && pitched_ == pitched && spacing_ == lineSpacing;
  }
  bool busy() const { return dc_ != nullptr; }

  // Takes the screen context for a line starting in a's font.
  void begin(const EbAttr& a) {
    dc_ = GetDC(nullptr);
    if (font_ && current_.isSameLogFont(a)) {
      current_ = a;
      old_ = SelectObject(dc_, font_->font());
      // The metrics read in this font stand, unless a has its character set still to learn.
      if (a.m_charSet == DEFAULT_CHARSET) measure(a);
      return;
    }
    font_.reset();
    use(a);
  }
  // Gives the screen context its selection back; the font stays for the next line.
  void end() {
    if (font_) SelectObject(dc_, old_);
    old_ = nullptr;
    ReleaseDC(nullptr, dc_);
    dc_ = nullptr;
  }

  // Selects the font of a when its face, weight or italic differs.
  void use(const EbAttr& a) {
    if (font_ && current_.isSameLogFont(a)) return;
    release();
    current_ = a;
    font_ = a.sharedLogFont(mode_);
    if (font_) old_ = SelectObject(dc_, font_->font());
    measure(a);
  }
  HDC dc() const { return dc_; }
  const TEXTMETRICW& tm() const { return tm_; }
  // The width of c in a's font (selected by use(a)).
  int charWidth(const EbAttr& a, UChar32 c) const {
    return font_ ? a.getCharWidth(*font_, dc_, c, tm_) : a.getCharWidth(dc_, c, tm_);
  }

private:
  void measure(const EbAttr& a) {
    a.getTextMetrics(dc_, tm_, pitched_, spacing_);
    current_.m_charSet = a.m_charSet;
    current_.m_hasCJKGlyph = a.m_hasCJKGlyph;
  }
  void release() {
    if (!font_) return;
    SelectObject(dc_, old_);
    font_.reset();
    old_ = nullptr;
  }
  QXWritingMode mode_;
  bool pitched_;
  int32_t spacing_;
  HDC dc_ = nullptr;
  std::shared_ptr<EbSharedFont> font_;
  HGDIOBJ old_ = nullptr;
  EbAttr current_;
  TEXTMETRICW tm_{};
};

EbMeasureSlot::EbMeasureSlot() = default;
EbMeasureSlot::EbMeasureSlot(const EbMeasureSlot&) {}
EbMeasureSlot& EbMeasureSlot::operator=(const EbMeasureSlot&) {
  measurer.reset();
  return *this;
}
EbMeasureSlot::~EbMeasureSlot() = default;

int32_t EbFormatter::getGridWidth(int32_t width) const {
  if (m_textPitch <= 0 || width <= 0) return width;
  const int64_t cells = (int64_t(width) + m_textPitch - 1) / m_textPitch;
  return int32_t(std::min<int64_t>(cells * m_textPitch, INT32_MAX));
}

bool EbFormatter::nextLine() {
  if (!m_lines.empty() && m_lines.back().isEof()) return false;
  EbLine line;
  if (!m_lines.empty()) line.fromPrev(m_lines.back());
  const int32_t length = getLength();
  const EbAttr& first = line.m_start < length ? getAttr(line.m_start) : (length > 0 ? getAttr(length - 1) : m_default);

  // One measuring font per layout rather than one per line; a layout asked for
  // from within a line's measuring gets its own.
  std::unique_ptr<EbMeasurer> own;
  std::unique_ptr<EbMeasurer>& held = m_measure.measurer;
  const bool pitched = m_linePitch > 0;
  if (held && held->busy()) {
    own = std::make_unique<EbMeasurer>(m_writingMode, pitched, m_lineSpacing);
  } else if (!held || !held->fits(m_writingMode, pitched, m_lineSpacing)) {
    held = std::make_unique<EbMeasurer>(m_writingMode, pitched, m_lineSpacing);
  }
  EbMeasurer& m = own ? *own : *held;
  m.begin(first);
  struct Done {
    EbMeasurer* m;
    ~Done() {
      if (m) m->end();
    }
  } done{&m};
  int32_t maxAscent = first.getAscent(m.tm());
  int32_t maxDescent = first.getDescent(m.tm());
  int32_t maxLeading = first.getExternalLeading(m.tm());
  // Per character laid: its grid width and the line's maxima up to it, for the back-off.
  struct Step {
    int32_t grid, ascent, descent, leading;
  };
  std::vector<Step> steps;
  // Room for a short line's characters up front.
  const size_t room = size_t(std::clamp<int64_t>(int64_t(length) - line.m_start + 1, 1, 64));
  steps.reserve(room);
  line.m_widths.reserve(room);
  int64_t x = 0;
  int32_t reach = 0;
  const int32_t limit = getInlineLimit(reach);

  int32_t p = line.m_start;
  bool stoppedAtUnfit = false;
  UChar32 unfit = 0;
  int32_t unfitWidth = 0, unfitUnits = 0;
  while (p < length) {
    const EbAttr& a = getAttr(p);
    m.use(a);
    const UChar32 c = getChar(p);
    const int32_t units = getCharLimit(p) - p;
    if (c == u'\n') {
      line.m_length += units;
      line.m_charCount += 1;
      line.m_widths.push_back(0);
      line.setLinebreak();
      break;
    }
    const int32_t w = m.charWidth(a, c);
    const int32_t g = getGridWidth(w);
    if (!m_areaExpandable && line.m_charCount > 0 && x + g > limit) {
      if (x + g > reach || !isMember(m_nonStarterCharacters, c)) {
        stoppedAtUnfit = true;
        unfit = c;
        unfitWidth = w;
        unfitUnits = units;
        break;
      }
    }
    line.m_length += units;
    line.m_charCount += 1;
    line.m_widths.push_back(w);
    x += g;
    maxAscent = std::max(maxAscent, a.getAscent(m.tm()));
    maxDescent = std::max(maxDescent, a.getDescent(m.tm()));
    maxLeading = std::max(maxLeading, a.getExternalLeading(m.tm()));
    steps.push_back({g, maxAscent, maxDescent, maxLeading});
    p += units;
  }
  if (stoppedAtUnfit && unfit == u' ' && x < limit) {
    // A space that does not fit stays at the end of its line.
    const int32_t g = getGridWidth(unfitWidth);
    line.m_length += unfitUnits;
    line.m_charCount += 1;
    line.m_widths.push_back(unfitWidth);
    x += g;
    // Its maxima are those before it; kept per character so that a later
    // back-off pops them in step.
    steps.push_back({g, maxAscent, maxDescent, maxLeading});
  }

  // Prohibition back-off.
  if (!line.isLinebreak() && line.nextLineStart() < length) {
    int32_t L = line.m_length;
    int32_t n = 0;
    while (L > 0) {
      const int32_t next = line.m_start + L;
      const UChar32 nc = getChar(next);
      const int32_t pStart = getCharStart(next - 1);
      const UChar32 pc = getChar(pStart);
      if (!breakProhibited(pc, nc)) break;
      ++n;
      L -= next - pStart;
    }
    if (L > 0 && n > 0 && n < line.m_charCount) {
      line.m_charCount -= n;
      line.m_length = L;
      line.setNonCharacters();
      for (int32_t i = 0; i < n; ++i) {
        line.m_widths.pop_back();
        x -= steps.back().grid;
        steps.pop_back();
      }
      if (!steps.empty()) {
        maxAscent = steps.back().ascent;
        maxDescent = steps.back().descent;
        maxLeading = steps.back().leading;
      }
    }
  }

  line.m_height = satAdd(maxAscent, maxDescent);
  line.m_descent = maxDescent;
  line.m_leading = maxLeading;
  if (m_linePitch > 0) {
    const int64_t cells = (int64_t(line.m_height) + m_linePitch - 1) / m_linePitch;
    line.m_advance = int32_t(std::min<int64_t>(std::max<int64_t>(cells, 0) * m_linePitch, INT32_MAX));
  } else {
    line.m_advance = satAdd(line.m_height, line.m_leading);
  }
  line.m_extent = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  if (!line.isLinebreak() && line.nextLineStart() >= length) line.setEof();
  m_maxExtent = std::max(m_maxExtent, line.m_extent);
  m_totalAdvance = satAdd(m_totalAdvance, line.m_advance);
  // A short text's few lines without growing one by one.
  if (m_lines.capacity() == 0) m_lines.reserve(4);
  m_lines.push_back(std::move(line));
  return true;
}

void EbFormatter::invalidateLine(int32_t pos) {
  while (!m_lines.empty()) {
    const EbLine& last = m_lines.back();
    const int32_t end = last.nextLineStart();
    const bool keep = end < pos || (end == pos && last.isLinebreak());
    if (keep && !last.isNonCharacters()) break;
    const bool stop = keep;
    m_totalAdvance = satAdd(m_totalAdvance, -int64_t(last.m_advance));
    if (last.m_extent == m_maxExtent) m_maxExtent = 0;
    m_lines.pop_back();
    if (stop) break;
  }
  if (m_lines.empty()) m_totalAdvance = 0;
  if (m_maxExtent == 0)
    for (const EbLine& l : m_lines) m_maxExtent = std::max(m_maxExtent, l.m_extent);
}

int32_t EbFormatter::lineIndexOf(int32_t pos, bool atLineEnd, int32_t* advanceSum) {
  if (m_lines.empty()) nextLine();
  for (size_t i = 0;; ++i) {
    if (i == m_lines.size() && !nextLine()) return int32_t(m_lines.size()) - 1;
    const EbLine& l = m_lines[i];
    const int32_t end = l.nextLineStart();
    if (l.isEof() || end > pos || (atLineEnd && !l.isLinebreak() && end == pos)) return int32_t(i);
    if (advanceSum) *advanceSum = satAdd(*advanceSum, l.m_advance);
  }
}

const EbLine& EbFormatter::getLine(int32_t pos, bool atLineEnd, int32_t* advanceSum) {
  return m_lines[size_t(lineIndexOf(pos, atLineEnd, advanceSum))];
}

int32_t EbFormatter::getLineCount() {
  if (m_lines.empty()) nextLine();
  while (nextLine()) {
  }
  return int32_t(m_lines.size());
}

int32_t EbFormatter::getLineStart() { return getLine(m_cursor, m_atLineEnd).m_start; }
int32_t EbFormatter::getLineStart(int32_t pos) { return getLine(pos, false).m_start; }

namespace {
int32_t lineEndOf(const EbLine& l) { return l.nextLineStart() - (l.isLinebreak() ? 1 : 0); }
}  // namespace

int32_t EbFormatter::getLineEnd() { return lineEndOf(getLine(m_cursor, m_atLineEnd)); }
int32_t EbFormatter::getLineEnd(int32_t pos) { return lineEndOf(getLine(pos, true)); }

QXSizeT<int32_t> EbFormatter::getExpandSize() {
  getLineCount();
  const int32_t inlineSize = satAdd(satAdd(getStart(), getEnd()), std::max(m_maxExtent, m_default.getFontSize() / 2));
  const int32_t blockSize = satAdd(satAdd(getBefore(), getAfter()), m_totalAdvance);
  return QXSizeT<int32_t>(inlineSize, blockSize);
}

int32_t EbFormatter::getBlockProgressHeight() {
  const int32_t b = getBlockHeight();
  if (m_lines.empty()) nextLine();
  while (m_totalAdvance < b && nextLine()) {
  }
  return m_totalAdvance;
}

int32_t EbFormatter::getCursorLineHeight() {
  const EbLine& l = getLine(m_cursor, false);
  return m_linePitch > 0 ? l.m_height : l.m_advance;
}

}  // namespace QxEditbox
