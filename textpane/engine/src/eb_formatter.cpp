// The formatter's data: the two-part text buffer, copying, settings and the
// sides of the area by writing mode.
#include "textpane/eb_formatter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace QxEditbox {

namespace {
// Keeps the text in two strings, a head and a tail, with one attribute id per UTF-16 unit beside
// them; the ids index a table of interned records. The logical text is the head followed by the
// tail: splitText moves the seam to the cursor for editing and mergeText closes it for reading,
// neither changing what the text says. Settings are stored by inline and block direction and
// turned into physical sides through the writing mode. Setters that affect layout drop the laid
// lines, and nextLine lays them again on demand. The modifier key flags are shared by the whole
// process.
std::atomic<bool> g_shift{false};
std::atomic<bool> g_ctrl{false};

// Swapping twice gives the first value back, so the alignment getters and setters can use the same
// mapping and still round-trip. Values other than start and end have no mirror and pass through.
ALIGN swapped(ALIGN a) {
  if (a == ALIGN_START) return ALIGN_END;
  if (a == ALIGN_END) return ALIGN_START;
  return a;
}

QXWritingMode knownMode(QXWritingMode mode) {
  switch (mode.getIndex()) {
    case QXWritingMode::LR_TB:
    case QXWritingMode::TB_RL:
    case QXWritingMode::RL_BT:
    case QXWritingMode::BT_LR: return mode;
    default: return QXWritingMode();
  }
}
}  // namespace

void setKeyModifiers(bool shift, bool ctrl) {
  g_shift = shift;
  g_ctrl = ctrl;
}
bool isShiftDown() { return g_shift; }
bool isCtrlDown() { return g_ctrl; }

EbFormatter::EbFormatter(int32_t capacity) : m_defaultCJK(m_default.getFaceName()) {
  // getBuffer reserves the storage and releaseBuffer(0) hands the string back with length 0; the
  // string must not be used between the two. The reservation stops at 1,048,576 units, which is no
  // limit on the text itself.
  if (capacity > 0) m_headText.getBuffer(std::min<int32_t>(capacity, 1 << 20)), m_headText.releaseBuffer(0);
}

EbFormatter::EbFormatter(const EbFormatter& o) = default;

EbFormatter& EbFormatter::operator=(const EbFormatter& o) {
  // Without this exit, assigning a formatter to itself would cut out its own composition and lose
  // its selection and laid lines.
  if (this == &o) return *this;
  // A composition in progress (from m_imeStart up to the cursor) stays behind.
  o.mergeText();
  UnicodeString text(o.m_headText);
  std::vector<uint32_t> attrs(o.m_headAttrs);
  if (o.m_imeStart >= 0) {
    // With 10 units, m_imeStart 4 and the cursor at 7, units 4 to 6 go and 7 remain. A cursor
    // before the start clamps to it, so nothing is removed. The ids lose the same range, which
    // keeps one id per unit.
    const int32_t from = std::clamp(o.m_imeStart, 0, text.length());
    const int32_t to = std::clamp(o.m_cursor, from, text.length());
    text.remove(from, to - from);
    attrs.erase(attrs.begin() + from, attrs.begin() + to);
  }
  m_headText = text;
  // The copied ids are indexes into this table, so the two must come from the same formatter; ids
  // are not renumbered.
  m_attrTable = o.m_attrTable;
  m_headAttrs = std::move(attrs);
  m_tailText.remove();
  m_tailAttrs.clear();
  m_default = o.m_default;
  m_defaultCJK = o.m_defaultCJK;
  m_size = o.m_size;
  m_margin = o.m_margin;
  m_textPitch = o.m_textPitch;
  m_linePitch = o.m_linePitch;
  m_inlineCharCount = o.m_inlineCharCount;
  m_blockLineCount = o.m_blockLineCount;
  m_textAlign = o.m_textAlign;
  m_lineAlign = o.m_lineAlign;
  m_writingMode = o.m_writingMode;
  m_lineSpacing = o.m_lineSpacing;
  m_areaExpandable = false;
  m_lines.clear();
  m_maxExtent = m_totalAdvance = 0;
  m_selectAnchor = -1;
  m_imeStart = -1;
  m_imeTargetOffset = m_imeCursorOffset = 0;
  m_cursor = getLength();
  m_atLineEnd = false;
  setHorizontalPosition();
  setDefaultAttr();
  return *this;
}

EbFormatter::~EbFormatter() = default;

// Empties the content but keeps the settings and m_default. The ids and the table have to go
// together, since an id means nothing without its record.
void EbFormatter::clearContents() {
  m_headText.remove();
  m_tailText.remove();
  m_headAttrs.clear();
  m_tailAttrs.clear();
  m_attrTable.clear();
  m_lines.clear();
  m_measure.measurer.reset();
  m_maxExtent = m_totalAdvance = 0;
  m_cursor = m_horizontalPosition = 0;
  m_horizontalPositionDue = false;
  m_atLineEnd = false;
  m_imeTargetOffset = m_imeCursorOffset = 0;
  m_imeStart = -1;
  m_selectAnchor = -1;
}

void EbFormatter::setText(const UnicodeString& text) {
  // Clearing first puts the cursor at 0 with no selection or composition, so inputString starts on
  // an empty text.
  clearContents();
  m_placingLater = true;
  inputString(text);
  m_placingLater = false;
}

namespace {
// What interning compares: the record's fields as operator== sees them but
// the opacity by its bits (so that a NaN finds itself), and the facts of
// the face found so far.
bool sameRecord(const EbAttr& a, const EbAttr& b) {
  return a.m_faceName == b.m_faceName && a.m_fontSize == b.m_fontSize && a.m_fontWeight == b.m_fontWeight &&
         a.m_fontItalic == b.m_fontItalic && std::memcmp(&a.m_opacity, &b.m_opacity, sizeof a.m_opacity) == 0 &&
         a.m_textColor == b.m_textColor && a.m_backgroundColor == b.m_backgroundColor &&
         a.m_underlineColor == b.m_underlineColor && a.m_strikeoutColor == b.m_strikeoutColor &&
         a.m_charSet == b.m_charSet && a.m_hasCJKGlyph == b.m_hasCJKGlyph;
}

// Leaves out the facts of the face, which measuring may fill in later.
uint64_t recordKey(const EbAttr& a) {
  // A field may enter this key only if sameRecord compares it too, and by the same measure;
  // otherwise equal records could land under different keys and be stored twice.
  uint32_t opacity;
  std::memcpy(&opacity, &a.m_opacity, sizeof opacity);
  uint64_t h = 1469598103934665603ull;
  for (uint64_t v : {uint64_t(a.m_faceName.getNameEnum()), uint64_t(uint32_t(a.m_fontSize)),
                     uint64_t(uint32_t(a.m_fontWeight)), uint64_t(a.m_fontItalic), uint64_t(opacity),
                     uint64_t(a.m_textColor.getRGB()), uint64_t(a.m_backgroundColor.getRGB()),
                     uint64_t(a.m_underlineColor.getRGB()), uint64_t(a.m_strikeoutColor.getRGB())})
    h = (h ^ v) * 1099511628211ull;
  return h;
}
}  // namespace

uint32_t EbFormatter::AttrTable::intern(const EbAttr& attr) {
  // Neighbouring characters often share an attribute, so the last id is tried before hashing. The
  // bound check also covers the empty table, where m_last may be UINT32_MAX.
  if (m_last < m_records.size() && sameRecord(*m_records[m_last], attr)) return m_last;
  const uint64_t key = recordKey(attr);
  // One key can hold several records: different fields may hash alike, and records differing only
  // in the facts of the face share a key by design. Hence the full comparison.
  for (auto [it, end] = m_byKey.equal_range(key); it != end; ++it) {
    if (sameRecord(*m_records[it->second], attr)) return m_last = it->second;
  }
  const auto id = uint32_t(m_records.size());
  // Records sit behind pointers, so a reference from getAttr stays good while the table grows;
  // clearing or assigning the table ends it.
  m_records.push_back(std::make_unique<EbAttr>(attr));
  m_byKey.emplace(key, id);
  return m_last = id;
}

// The records are cloned, so facts learned by measuring in one copy do not reach the other. The
// key map holds ids, not pointers, and can be copied as it is.
EbFormatter::AttrTable::AttrTable(const AttrTable& o) : m_byKey(o.m_byKey), m_last(o.m_last) {
  m_records.reserve(o.m_records.size());
  for (const auto& r : o.m_records) m_records.push_back(std::make_unique<EbAttr>(*r));
}

EbFormatter::AttrTable& EbFormatter::AttrTable::operator=(const AttrTable& o) {
  if (this != &o) {
    // The copy is finished before anything here is replaced, so a failed allocation while copying
    // leaves this table as it was.
    AttrTable copy(o);
    m_records = std::move(copy.m_records);
    m_byKey = std::move(copy.m_byKey);
    m_last = copy.m_last;
  }
  return *this;
}

void EbFormatter::AttrTable::clear() {
  m_records.clear();
  m_byKey.clear();
  m_last = UINT32_MAX;
}

// Moves only the stretch between the old seam and the cursor. With head 10, tail 5 and cursor 4,
// units 4 to 9 go to the front of the tail, leaving 4 and 11; with cursor 12, two units come back,
// leaving 12 and 3. The cursor must not be negative.
void EbFormatter::splitText() const {
  const int32_t head = m_headText.length();
  if (m_cursor < head) {
    UnicodeString moved(m_headText, m_cursor);
    m_tailText.insert(0, moved);
    m_headText.truncate(m_cursor);
    m_tailAttrs.insert(m_tailAttrs.begin(), m_headAttrs.begin() + m_cursor, m_headAttrs.end());
    m_headAttrs.resize(size_t(m_cursor));
  } else if (m_cursor > head) {
    // A cursor beyond the end of the text takes the whole tail and no more.
    const int32_t n = std::min(m_cursor - head, m_tailText.length());
    m_headText.append(m_tailText, 0, n);
    m_tailText.remove(0, n);
    m_headAttrs.insert(m_headAttrs.end(), m_tailAttrs.begin(), m_tailAttrs.begin() + n);
    m_tailAttrs.erase(m_tailAttrs.begin(), m_tailAttrs.begin() + n);
  }
}

// Afterwards m_headAttrs can be indexed by plain text position, which getAttribute and contentKey
// rely on.
void EbFormatter::mergeText() const {
  if (m_tailText.isEmpty()) return;
  m_headText.append(m_tailText);
  m_tailText.remove();
  m_headAttrs.insert(m_headAttrs.end(), m_tailAttrs.begin(), m_tailAttrs.end());
  m_tailAttrs.clear();
}

// The reference is to the live head string, so a later splitText may shorten what the caller sees.
const UnicodeString& EbFormatter::getText() const {
  mergeText();
  return m_headText;
}

std::vector<EbAttr> EbFormatter::getAttribute() const {
  mergeText();
  std::vector<EbAttr> out;
  out.reserve(m_headAttrs.size());
  for (uint32_t id : m_headAttrs) out.push_back(m_attrTable.at(id));
  return out;
}

// Returns a single unit, possibly half of a surrogate pair. Outside the text charAt yields U+FFFF,
// whereas getChar yields 0.
UChar EbFormatter::unitAt(int32_t pos) const {
  const int32_t head = m_headText.length();
  return pos < head ? m_headText.charAt(pos) : m_tailText.charAt(pos - head);
}

UChar32 EbFormatter::getChar(int32_t pos) const {
  if (pos < 0 || pos >= getLength()) return 0;
  const int32_t head = m_headText.length();
  // Either half of a pair gives the whole character, but the two strings are read separately, so
  // the seam must not fall inside a pair.
  return pos < head ? m_headText.char32At(pos) : m_tailText.char32At(pos - head);
}

int32_t EbFormatter::getCharStart(int32_t pos) const {
  if (pos <= 0) return 0;
  if (pos >= getLength()) return getLength();
  const int32_t head = m_headText.length();
  if (pos < head) return m_headText.getChar32Start(pos);
  return head + m_tailText.getChar32Start(pos - head);
}

int32_t EbFormatter::getCharLimit(int32_t pos) const {
  if (pos < 0) return 0;
  if (pos >= getLength()) return getLength();
  const int32_t head = m_headText.length();
  // The + 1 matters because getChar32Limit returns an offset unchanged when it is already on a
  // boundary. For a pair at 3 and 4, asking at 4 gives 5; for a single unit at 3 it gives 4.
  // Without it nextLine would get a character of 0 units and not advance.
  if (pos < head) return m_headText.getChar32Limit(pos + 1);
  return head + m_tailText.getChar32Limit(pos - head + 1);
}

const EbAttr& EbFormatter::getAttr(int32_t pos) const {
  const int32_t head = m_headText.length();
  if (pos >= 0 && pos < head) return m_attrTable.at(m_headAttrs[size_t(pos)]);
  if (pos >= head && pos < getLength()) return m_attrTable.at(m_tailAttrs[size_t(pos - head)]);
  return m_default;
}

EbAttr EbFormatter::getAttr() const {
  if (!isSelected()) return m_default;
  // Takes the character at the anchor's end of the selection: anchor 8 with cursor 3 reads
  // position 7, anchor 3 with cursor 8 reads position 3.
  return m_selectAnchor > m_cursor ? getAttr(m_selectAnchor - 1) : getAttr(m_selectAnchor);
}

// Start and end lie along a line, before and after across the lines. In TB_RL lines run down and
// stack from the right, so start is top, end bottom, before right and after left. The four getters
// must agree, so that a mode uses each margin once.
int32_t EbFormatter::getStart() const {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::TB_RL: return m_margin.top;
    case QXWritingMode::RL_BT: return m_margin.right;
    case QXWritingMode::BT_LR: return m_margin.bottom;
    default: return m_margin.left;
  }
}

int32_t EbFormatter::getEnd() const {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::TB_RL: return m_margin.bottom;
    case QXWritingMode::RL_BT: return m_margin.left;
    case QXWritingMode::BT_LR: return m_margin.top;
    default: return m_margin.right;
  }
}

int32_t EbFormatter::getBefore() const {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::TB_RL: return m_margin.right;
    case QXWritingMode::RL_BT: return m_margin.bottom;
    case QXWritingMode::BT_LR: return m_margin.left;
    default: return m_margin.top;
  }
}

int32_t EbFormatter::getAfter() const {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::TB_RL: return m_margin.left;
    case QXWritingMode::RL_BT: return m_margin.top;
    case QXWritingMode::BT_LR: return m_margin.right;
    default: return m_margin.bottom;
  }
}

namespace {
int32_t clampedDiff(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

int32_t EbFormatter::getInlineWidth() const {
  // Widening the size first makes the whole subtraction 64-bit, so extreme margins cannot
  // overflow. Margins larger than the area give 0.
  const int64_t w = m_writingMode.isVertical() ? int64_t(m_size.height) - m_margin.top - m_margin.bottom
                                               : int64_t(m_size.width) - m_margin.left - m_margin.right;
  return clampedDiff(std::max<int64_t>(w, 0));
}

int32_t EbFormatter::getBlockHeight() const {
  const int64_t h = m_writingMode.isVertical() ? int64_t(m_size.width) - m_margin.left - m_margin.right
                                               : int64_t(m_size.height) - m_margin.top - m_margin.bottom;
  return clampedDiff(std::max<int64_t>(h, 0));
}

int32_t EbFormatter::getInlineLimit(int32_t& reach) const {
  const bool vertical = m_writingMode.isVertical();
  const int64_t size = vertical ? m_size.height : m_size.width;
  // The reach also counts the end margin as room, where nextLine lets non-starters hang. With
  // width 300, left 10 and right 20 the limit is 270 and the reach 290: a comma ending at 280
  // stays on the line, while a letter ending there does not.
  reach = clampedDiff(size - getStart());
  return clampedDiff(size - (vertical ? int64_t(m_margin.top) + m_margin.bottom
                                      : int64_t(m_margin.left) + m_margin.right));
}

// No laid line ends at or before position 0, so none is kept.
void EbFormatter::dropAllLines() { invalidateLine(0); }

// A count above 1 means the pitch is derived from the area and must follow it; a pitch set
// directly has count 1 and is left alone. The division rounds down: 270 over 20 characters gives
// 13. A count larger than the width gives 0, which getGridWidth treats as no grid.
void EbFormatter::recomputeGridPitches() {
  if (m_inlineCharCount > 1) {
    m_textPitch = 0;
    m_textPitch = getInlineWidth() / m_inlineCharCount;
    m_areaExpandable = false;
    dropAllLines();
  }
  if (m_blockLineCount > 1) {
    m_linePitch = 0;
    m_linePitch = getBlockHeight() / m_blockLineCount;
    m_areaExpandable = false;
    dropAllLines();
  }
}

void EbFormatter::setTextPitch(int32_t pitch) {
  m_textPitch = pitch;
  // Count 1 marks the pitch as set by hand, so a later change of size does not overwrite it.
  m_inlineCharCount = 1;
  dropAllLines();
}

void EbFormatter::setLinePitch(int32_t pitch) {
  m_linePitch = pitch;
  m_blockLineCount = 1;
  dropAllLines();
}

void EbFormatter::setInlineCharCount(int32_t count) {
  m_inlineCharCount = count;
  m_textPitch = 0;
  if (count > 1) {
    m_areaExpandable = false;
    m_textPitch = getInlineWidth() / count;
  }
  dropAllLines();
}

void EbFormatter::setBlockLineCount(int32_t count) {
  m_blockLineCount = count;
  m_linePitch = 0;
  if (count > 1) {
    m_areaExpandable = false;
    m_linePitch = getBlockHeight() / count;
  }
  dropAllLines();
}

void EbFormatter::setAreaExpandable(bool expandable) {
  m_areaExpandable = expandable;
  if (expandable) {
    // Only grids derived from a count are given up, because they need a fixed area; a pitch set by
    // hand has count 1 and survives.
    if (m_inlineCharCount > 1) {
      m_inlineCharCount = 1;
      m_textPitch = 0;
    }
    if (m_blockLineCount > 1) {
      m_blockLineCount = 1;
      m_linePitch = 0;
    }
  }
  dropAllLines();
}

void EbFormatter::setSize(const QXSizeT<int32_t>& size) {
  // The same size keeps the lines laid out so far (drawing sets the size it already has).
  if (size == m_size) return;
  m_size = size;
  dropAllLines();
  // Has to follow the assignment of m_size, from which the pitches are computed.
  recomputeGridPitches();
}

void EbFormatter::setMargin(const QXRectT<int32_t>& margin) {
  m_margin = margin;
  dropAllLines();
  recomputeGridPitches();
}

void EbFormatter::setWritingMode(QXWritingMode mode) {
  m_writingMode = knownMode(mode);
  dropAllLines();
  recomputeGridPitches();
}

void EbFormatter::setWritingModeKeepAlign(QXWritingMode mode) {
  // Both sides are read before the mode changes, since the mode decides which stored field they
  // come from. From LR_TB with start and start, going to TB_RL stores line alignment end and text
  // alignment start, which is still left and top.
  const ALIGN h = getHorizontalAlign();
  const ALIGN v = getVerticalAlign();
  setWritingMode(mode);
  setHorizontalAlign(h);
  setVerticalAlign(v);
}

void EbFormatter::setTextAlign(ALIGN align) {
  m_textAlign = align;
  dropAllLines();
}

void EbFormatter::setLineAlign(ALIGN align) {
  m_lineAlign = align;
  dropAllLines();
}

ALIGN EbFormatter::getTextAlign() const {
  // Grid cells already fix the spacing, so justifying gives way to start. The stored value is
  // untouched and applies again once the pitch is gone.
  if ((m_textAlign == ALIGN_JUSTIFY || m_textAlign == ALIGN_BOTH) && m_textPitch > 0) return ALIGN_START;
  return m_textAlign;
}

ALIGN EbFormatter::getLineAlign() const {
  // Both values are reported as ALIGN_JUSTIFY here, unlike getTextAlign, which keeps them apart.
  if (m_lineAlign == ALIGN_JUSTIFY || m_lineAlign == ALIGN_BOTH) return m_linePitch > 0 ? ALIGN_START : ALIGN_JUSTIFY;
  return m_lineAlign;
}

// Reads the stored fields rather than getTextAlign and getLineAlign, so a justify hidden by a grid
// is not lost when the value is written back.
ALIGN EbFormatter::getHorizontalAlign() const {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::RL_BT: return swapped(m_textAlign);
    case QXWritingMode::TB_RL: return swapped(m_lineAlign);
    case QXWritingMode::BT_LR: return m_lineAlign;
    default: return m_textAlign;
  }
}

// The exact inverse of getHorizontalAlign; a case changed in one must change in the other.
void EbFormatter::setHorizontalAlign(ALIGN a) {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::RL_BT: m_textAlign = swapped(a); break;
    case QXWritingMode::TB_RL: m_lineAlign = swapped(a); break;
    case QXWritingMode::BT_LR: m_lineAlign = a; break;
    default: m_textAlign = a; break;
  }
}

ALIGN EbFormatter::getVerticalAlign() const {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::RL_BT: return swapped(m_lineAlign);
    case QXWritingMode::TB_RL: return m_textAlign;
    case QXWritingMode::BT_LR: return swapped(m_textAlign);
    default: return m_lineAlign;
  }
}

void EbFormatter::setVerticalAlign(ALIGN a) {
  switch (m_writingMode.getIndex()) {
    case QXWritingMode::RL_BT: m_lineAlign = swapped(a); break;
    case QXWritingMode::TB_RL: m_textAlign = a; break;
    case QXWritingMode::BT_LR: m_textAlign = swapped(a); break;
    default: m_lineAlign = a; break;
  }
}

}  // namespace QxEditbox

namespace QxEditbox {

namespace {

// One step of a 64-bit multiply-rotate hash.
uint64_t mixIn(uint64_t h, uint64_t v) {
  v *= 0x87c37b91114253d5ull;
  // The two shifts add up to 64, making this a rotation that loses no bits. The result depends on
  // the order of the calls.
  v = (v << 31) | (v >> 33);
  h ^= v * 0x4cf5ad432745937full;
  h = (h << 27) | (h >> 37);
  return h * 5 + 0x52dce729;
}

// Leaves out m_charSet and m_hasCJKGlyph, which measuring may fill in later, so laying out the
// text does not by itself change the key.
uint64_t attrKey(uint64_t h, const EbAttr& a) {
  uint32_t opacity;
  std::memcpy(&opacity, &a.m_opacity, sizeof opacity);
  for (uint64_t v : {uint64_t(a.m_faceName.getNameEnum()), uint64_t(uint32_t(a.m_fontSize)),
                     uint64_t(uint32_t(a.m_fontWeight)), uint64_t(a.m_fontItalic), uint64_t(opacity),
                     uint64_t(a.m_textColor.getRGB()), uint64_t(a.m_backgroundColor.getRGB()),
                     uint64_t(a.m_underlineColor.getRGB()), uint64_t(a.m_strikeoutColor.getRGB())})
    h = mixIn(h, v);
  return h;
}

}  // namespace

uint64_t EbFormatter::contentKey(uint64_t seed) const {
  uint64_t h = mixIn(0x9e3779b97f4a7c15ull, seed);
  // getText merges the halves, so the loop below can use one index for both the units and
  // m_headAttrs.
  const UnicodeString& text = getText();
  const int32_t n = text.length();
  h = mixIn(h, uint64_t(n));
  const char16_t* units = text.getBuffer();
  // The unit takes the low 16 bits and the id the bits above: unit 0x41 with id 2 becomes 0x20041.
  for (int32_t i = 0; i < n; ++i) h = mixIn(h, uint64_t(units[i]) | uint64_t(m_headAttrs[size_t(i)]) << 16);
  // The whole table goes in by id order, including records the text no longer uses. Texts that
  // look alike but were interned in another order therefore get different keys.
  h = mixIn(h, m_attrTable.size());
  for (size_t i = 0; i < m_attrTable.size(); ++i) h = attrKey(h, m_attrTable.at(uint32_t(i)));
  h = attrKey(h, m_default);
  h = mixIn(h, uint64_t(m_defaultCJK.hashCode()) << 32 | uint32_t(m_defaultCJK.length()));
  // Cursor, selection and composition count as content, so moving the cursor changes the key. Laid
  // lines are left out, as they are derived. A new setting missing from this list would change
  // without changing the key.
  for (int64_t v : {int64_t(m_size.width), int64_t(m_size.height), int64_t(m_margin.left), int64_t(m_margin.top),
                    int64_t(m_margin.right), int64_t(m_margin.bottom), int64_t(m_textPitch), int64_t(m_linePitch),
                    int64_t(m_lineSpacing), int64_t(m_inlineCharCount), int64_t(m_blockLineCount),
                    int64_t(m_textAlign), int64_t(m_lineAlign), int64_t(m_writingMode.getIndex()),
                    int64_t(m_areaExpandable), int64_t(m_cursor), int64_t(m_selectAnchor), int64_t(m_imeStart),
                    int64_t(m_imeTargetOffset), int64_t(m_imeCursorOffset)})
    h = mixIn(h, uint64_t(v));
  return h;
}

}  // namespace QxEditbox
