// The text engine: one rich text (UTF-16 with an EbAttr per unit) in a
// rectangular formatting area, laid out lazily into lines with the Japanese
// line-break rules, in four writing modes, with an optional character and
// line grid; caret, selection, hit testing, editing and the IME composition.
// Lengths are twips; positions are UTF-16 indices.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxgeom.h"
#include "corelib/qxlang.h"
#include "textpane/eb_attr.h"

namespace QXCommonNS {
class QXDocument;
}

namespace QxGdiPlus {
class QLGpGraphics;
}

namespace QxEditbox {

using QXCommonNS::QXPointT;
using QXCommonNS::QXRectT;
using QXCommonNS::QXSizeT;

enum ALIGN : int32_t {
  ALIGN_START = 0,
  ALIGN_CENTER = 1,
  ALIGN_END = 2,
  ALIGN_JUSTIFY = 3,
  ALIGN_BOTH = 4,
};

// Virtual keys that onKey handles.
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;

// The modifier keys as the window last saw them; onKey and onMouse read them.
void setKeyModifiers(bool shift, bool ctrl);
bool isShiftDown();
bool isCtrlDown();

class EbLine {
public:
  EbLine() = default;
  EbLine(const EbLine&) = default;
  EbLine& operator=(const EbLine&) = default;
  virtual ~EbLine() = default;

  int32_t nextLineStart() const { return m_start + m_length; }
  void fromPrev(const EbLine& prev) { m_start = prev.nextLineStart(); }
  bool isLinebreak() const { return (m_flags & 1) != 0; }
  void setLinebreak() { m_flags |= 1; }
  bool isEof() const { return (m_flags & 2) != 0; }
  void setEof() { m_flags |= 2; }
  bool isNonCharacters() const { return (m_flags & 4) != 0; }
  void setNonCharacters() { m_flags |= 4; }
  bool operator==(const EbLine& o) const {
    return m_start == o.m_start && m_length == o.m_length && m_charCount == o.m_charCount &&
           m_height == o.m_height && m_descent == o.m_descent && m_leading == o.m_leading &&
           m_advance == o.m_advance && m_extent == o.m_extent && m_widths == o.m_widths && m_flags == o.m_flags;
  }

  int32_t m_start = 0;
  int32_t m_length = 0;
  int32_t m_charCount = 0;
  int32_t m_height = 0;
  int32_t m_descent = 0;
  int32_t m_leading = 0;
  int32_t m_advance = 0;
  int32_t m_extent = 0;
  std::vector<int32_t> m_widths;
  uint16_t m_flags = 0;
};

// Where a line's glyphs go in the inline direction: the offset of the first
// glyph from the start margin, and the justification spacing q with its
// remainder r (units handed out one by one from the first gap).
struct EbInlinePlacement {
  ALIGN align = ALIGN_START;  // as applied to this line
  int32_t offset = 0;
  int32_t q = 0;
  int32_t r = 0;
};

class EbMeasurer;
class EbSharedFont;

// A drawing of laid-out text as draw made it, drawn again without the
// formatter: each line reached with where it lies and its glyphs in runs of
// one font and colour, each glyph at its place. Made only for text drawn
// without graphics, line-break marks, a selection, character backgrounds,
// underlines or strike-outs, into a context that is no metafile.
struct EbDrawPlan {
  struct Line {
    int32_t top = 0;      // block position of the line's top, clamped as draw clamps it
    int32_t advance = 0;  // its block advance
    RECT rect{};          // what it covers (visibility)
    uint32_t firstRun = 0, runs = 0;
  };
  struct Run {
    uint32_t font = 0;  // into fonts
    COLORREF colour = 0;
    uint32_t firstText = 0, texts = 0;
  };
  struct Text {
    int32_t x = 0, y = 0;
    char16_t units[2] = {};  // the second 0 but for a surrogate pair
    uint32_t count() const { return units[1] ? 2 : 1; }
  };
  bool usable = false;   // false: the text must be drawn by its formatter
  bool empty = false;    // nothing to draw
  bool complete = false; // every line reached, not only those before the clip's far side
  QXSizeT<int32_t> size{0, 0};
  QXWritingMode mode;
  int32_t before = 0, block = 0;
  uint64_t fontSet = 0, gui = 0;  // the face choice the fonts were made under
  std::vector<Line> lines;
  std::vector<Run> runs;
  std::vector<Text> texts;
  // The fonts of the runs: the first, then any others.
  std::shared_ptr<EbSharedFont> firstFont;
  std::vector<std::shared_ptr<EbSharedFont>> moreFonts;

  const std::shared_ptr<EbSharedFont>& font(uint32_t i) const { return i == 0 ? firstFont : moreFonts[i - 1]; }
  // The font's number, added when it is new.
  uint32_t fontNumber(std::shared_ptr<EbSharedFont> f);
  // Spare room given back once recorded.
  void trim();
  size_t bytes() const;
};

// The measuring font of a layout in progress; a copy starts without one.
struct EbMeasureSlot {
  std::unique_ptr<EbMeasurer> measurer;
  EbMeasureSlot();
  EbMeasureSlot(const EbMeasureSlot&);
  EbMeasureSlot& operator=(const EbMeasureSlot&);
  ~EbMeasureSlot();
};

class EbFormatter {
public:
  explicit EbFormatter(int32_t capacity = 0);
  EbFormatter(const EbFormatter& other);
  EbFormatter& operator=(const EbFormatter& other);
  virtual ~EbFormatter();

  void clearContents();
  void setText(const UnicodeString& text);

  // Text and attributes. getAttribute gives one record per unit; getAttr
  // reads one without the copy.
  const UnicodeString& getText() const;
  std::vector<EbAttr> getAttribute() const;
  int32_t getLength() const { return m_headText.length() + m_tailText.length(); }
  int32_t getCharCount() const { return getLength(); }
  UChar32 getChar(int32_t pos) const;
  int32_t getCharStart(int32_t pos) const;
  int32_t getCharLimit(int32_t pos) const;
  const EbAttr& getAttr(int32_t pos) const;
  EbAttr getAttr() const;

  // Geometry and settings.
  QXSizeT<int32_t> getSize() const { return m_size; }
  QXRectT<int32_t> getMargin() const { return m_margin; }
  QXWritingMode getWritingMode() const { return m_writingMode; }
  bool isExpandable() const { return m_areaExpandable; }
  const EbAttr& getDefault() const { return m_default; }
  void setDefault(const EbAttr& attr) { m_default = attr; }
  const UnicodeString& getDefaultCJK() const { return m_defaultCJK; }
  void setDefaultCJK(const UnicodeString& face) { m_defaultCJK = face; }
  int32_t getTextPitch() const { return m_textPitch; }
  int32_t getLinePitch() const { return m_linePitch; }
  int32_t getInlineCharCount() const { return m_inlineCharCount; }
  int32_t getBlockLineCount() const { return m_blockLineCount; }
  int32_t getLineSpacing() const { return m_lineSpacing; }
  void setLineSpacing(int32_t spacing) { m_lineSpacing = spacing; }
  int32_t getImeCharCount() const { return m_imeStart < 0 ? 0 : m_cursor - m_imeStart; }
  int32_t getStart() const;
  int32_t getEnd() const;
  int32_t getBefore() const;
  int32_t getAfter() const;
  int32_t getInlineWidth() const;
  int32_t getInlineLimit(int32_t& reach) const;
  int32_t getBlockHeight() const;

  void setTextPitch(int32_t pitch);
  void setLinePitch(int32_t pitch);
  void setInlineCharCount(int32_t count);
  void setBlockLineCount(int32_t count);
  void setAreaExpandable(bool expandable);
  void setSize(const QXSizeT<int32_t>& size);
  void setMargin(const QXRectT<int32_t>& margin);
  void setWritingMode(QXWritingMode mode);
  void setWritingModeKeepAlign(QXWritingMode mode);

  // Alignment: logical (effective values from the getters) and physical.
  void setTextAlign(ALIGN align);
  void setLineAlign(ALIGN align);
  ALIGN getTextAlign() const;
  ALIGN getLineAlign() const;
  ALIGN getHorizontalAlign() const;
  void setHorizontalAlign(ALIGN align);
  ALIGN getVerticalAlign() const;
  void setVerticalAlign(ALIGN align);

  // Lines.
  bool nextLine();
  void invalidateLine(int32_t pos);
  const EbLine& getLine(int32_t pos, bool atLineEnd, int32_t* advanceSum = nullptr);
  int32_t getLineCount();
  int32_t getLineStart();
  int32_t getLineStart(int32_t pos);
  int32_t getLineEnd();
  int32_t getLineEnd(int32_t pos);
  QXSizeT<int32_t> getExpandSize();
  int32_t getBlockProgressHeight();
  int32_t getCursorLineHeight();
  int32_t getMaxExtent() const { return m_maxExtent; }
  int32_t getTotalAdvance() const { return m_totalAdvance; }
  // The lines laid out so far.
  const std::vector<EbLine>& getLines() const { return m_lines; }

  // Placement.
  int32_t getBothJustify(const EbLine& line) const;
  bool isJustifyPoint(UChar32 c) const;
  int32_t getGridWidth(int32_t width) const;
  EbInlinePlacement getInlinePlacement(const EbLine& line) const;
  // Inline positions of the line's glyphs (cell starts, from the start
  // margin's edge, margin included), one per character.
  std::vector<int32_t> getGlyphPositions(const EbLine& line) const;
  // Block offset of line index i (its top less the advances before it and
  // the before margin); lays out what the block alignment needs.
  int32_t getBlockOffset(int32_t lineIndex);
  int32_t getBaseline(int32_t lineIndex);

  // Drawing into a device context: the area stretched over rect (logical
  // units of hdc: left, top, right, bottom), glyphs through graphics with
  // their opacity when it is given, line-break marks when asked.
  // With record, the drawing is also written into it (its usable flag says
  // whether it can be drawn again by replay).
  void draw(HDC hdc, const QXRectT<float>& rect, QxGdiPlus::QLGpGraphics* graphics, bool showLinebreaks,
            EbDrawPlan* record = nullptr);
  // Draws plan as draw drew it into rect; false, nothing drawn, where it
  // cannot (the formatter must draw: lines beyond those recorded are needed,
  // fonts resolve otherwise now, or hdc is a metafile).
  static bool replay(const EbDrawPlan& plan, HDC hdc, const QXRectT<float>& rect);
  // A key of everything a drawing of this text depends on (text, attributes,
  // area, settings, selection and composition); seed picks one of two
  // independent keys.
  uint64_t contentKey(uint64_t seed) const;
  // One line's character backgrounds, underlines and strike-outs; start is
  // the inline position of its first glyph, hdc set up as draw sets it.
  void drawBackground(HDC hdc, HDC measure, int32_t start, int32_t baseline, const EbLine& line);
  void drawUnderline(HDC hdc, HDC measure, int32_t start, int32_t baseline, const EbLine& line);
  void drawStrikeout(HDC hdc, HDC measure, int32_t start, int32_t baseline, const EbLine& line);

  // Caret and selection.
  int32_t getHorizontalPosition(int32_t pos, bool atLineEnd);
  QXRectT<int32_t> getCaret(int32_t pos, bool atLineEnd);
  QXRectT<int32_t> getCaret();
  QXRectT<int32_t> getImeCandidatePosition();
  QXRectT<int32_t> getSelectStart();
  QXRectT<int32_t> getInvalidatePosition(int32_t count);
  QXRectT<int32_t> getNextInvalidateLine(const QXRectT<int32_t>& rect);
  bool isSelected() const { return m_selectAnchor != -1 && m_selectAnchor != m_cursor; }
  void clearSelect() { m_selectAnchor = -1; }
  void startSelectRange() { m_selectAnchor = m_cursor; }
  void selectAll();
  bool isSelectAll() const;
  int32_t getSelectStartPosition() const;
  int32_t getSelectEndPosition() const;
  void setSelectRange(int32_t anchor, int32_t cursor);
  int32_t getCursor() const { return m_cursor; }
  int32_t getSelectAnchor() const { return m_selectAnchor; }
  bool isAtLineEnd() const { return m_atLineEnd; }
  int32_t getCursorPosition(int32_t n) const;
  bool setCursorPosition(int32_t pos, int32_t n);
  void setHorizontalPosition();
  int32_t getRememberedHorizontalPosition() const;
  void adjustHorizontalPosition();
  bool onKey(int virtualKey);
  bool onMouse(const QXPointT<int32_t>& point, bool extend);
  void selectWord();

  // Editing.
  void insertText(const UnicodeString& text, const EbAttr& attr);
  void inputChar(UChar32 c);
  void inputString(const UnicodeString& text);
  void appendText(const UnicodeString& text, const EbAttr& attr);
  void deleteChar();
  void deleteSelectRange();
  void setAttr(const EbAttr& attr, int32_t kinds);
  void setAttr(const EbAttr& attr) { setAttr(attr, ATTR_ALL); }
  void replaceAttr(int32_t index, const std::vector<EbAttr>& attrs);
  // The records of from's units from fromIndex on, over this text's units
  // from index on, as far as both reach.
  void replaceAttr(int32_t index, const EbFormatter& from, int32_t fromIndex);
  // Passes each distinct record of the first count units through change;
  // when change refuses one (gives false) nothing changes and the result is
  // false.
  bool changeAttrs(int32_t count, const std::function<bool(EbAttr&)>& change);
  void copyChar(UnicodeString& text, std::vector<EbAttr>& attrs) const;
  void copySelectRange(UnicodeString& text, std::vector<EbAttr>& attrs) const;
  void copySelectRange(std::vector<EbAttr>& attrs) const;
  EbAttr getDefaultAttr(QXCommonNS::QXScript script) const;
  void setDefaultAttr();
  void inputImeString(const UnicodeString& composition, const std::vector<int32_t>& clauses,
                      const std::vector<uint8_t>& imeAttrs, int32_t cursorOffset, int32_t unchanged);
  bool cancelImeString(int32_t keep);
  int32_t getImeStart() const { return m_imeStart; }

  // Rich text forms: the CSS declarations of an attribute (those that differ
  // from base where it matters), the face for a CSS font family, and the
  // text with its runs and area settings as XFA rich text. The readers insert
  // at the cursor and give false for a missing or foreign document.
  static void getStyleCSS(const EbAttr& attr, const EbAttr* base, UnicodeString& out);
  static UnicodeString getAliasFontName(const UnicodeString& family);
  UnicodeString saveToXFAXml() const;
  bool loadFromXFAXml(const QXCommonNS::QXDocument& document);
  bool loadFromXFAXml(const UnicodeString& text);

  // The prohibition sets: no line starts with the first, none ends with the second.
  static const UnicodeString m_nonStarterCharacters;
  static const UnicodeString m_nonEndOfLineCharacters;

private:
  // The distinct attribute records of the text, each kept once; the text
  // holds a record number per unit. Records stay where they are until the
  // text is cleared, so references to them last as long as the text.
  class AttrTable {
  public:
    AttrTable() = default;
    AttrTable(const AttrTable& other);
    AttrTable& operator=(const AttrTable& other);
    uint32_t intern(const EbAttr& attr);
    const EbAttr& at(uint32_t id) const { return *m_records[id]; }
    size_t size() const { return m_records.size(); }
    void clear();

  private:
    // Each record on its own: an empty table holds nothing, and most texts have one record.
    std::vector<std::unique_ptr<EbAttr>> m_records;
    std::unordered_multimap<uint64_t, uint32_t> m_byKey;
    uint32_t m_last = UINT32_MAX;
  };

  EbAttr defaultAttrFor(bool cjk) const;
  void splitText() const;
  void mergeText() const;
  UChar unitAt(int32_t pos) const;
  void dropAllLines();
  void recomputeGridPitches();
  int32_t lineIndexOf(int32_t pos, bool atLineEnd, int32_t* advanceSum);
  void layoutBlockAlign();
  void blockSpread(int32_t& offset, int32_t& spreadNum, int32_t& spreadDen);
  int32_t walkToPosition(const EbLine& line, const EbInlinePlacement& pl, int32_t pos) const;
  int32_t hitInLine(const EbLine& line, const EbInlinePlacement& pl, int32_t x) const;
  void insertUnits(const UnicodeString& text, const std::vector<uint32_t>& ids);
  static UnicodeString normaliseLineEnds(const UnicodeString& text);
  static UnicodeString dropControls(const UnicodeString& text);

  mutable UnicodeString m_headText;
  mutable UnicodeString m_tailText;
  EbAttr m_default;
  UnicodeString m_defaultCJK;
  AttrTable m_attrTable;
  mutable std::vector<uint32_t> m_headAttrs;
  mutable std::vector<uint32_t> m_tailAttrs;
  QXSizeT<int32_t> m_size{0, 0};
  QXRectT<int32_t> m_margin{0, 0, 0, 0};
  int32_t m_textPitch = 0;
  int32_t m_linePitch = 0;
  int32_t m_lineSpacing = -1;
  int32_t m_inlineCharCount = 1;
  int32_t m_blockLineCount = 1;
  ALIGN m_textAlign = ALIGN_START;
  ALIGN m_lineAlign = ALIGN_START;
  QXWritingMode m_writingMode;
  bool m_areaExpandable = false;
  int32_t m_maxExtent = 0;
  int32_t m_totalAdvance = 0;
  std::vector<EbLine> m_lines;
  EbMeasureSlot m_measure;
  int32_t m_cursor = 0;
  int32_t m_horizontalPosition = 0;
  // A whole new text (setText) places its caret at the end without laying the text out; the
  // remembered position of that caret is worked out when it is first read.
  bool m_placingLater = false;
  bool m_horizontalPositionDue = false;
  int32_t m_dueCursor = 0;
  bool m_dueAtLineEnd = false;
  bool m_atLineEnd = false;
  int32_t m_imeStart = -1;
  int32_t m_imeTargetOffset = 0;
  int32_t m_imeCursorOffset = 0;
  int32_t m_selectAnchor = -1;
};

}  // namespace QxEditbox
