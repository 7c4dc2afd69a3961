// The area tree of a formatted document, as the renderers read it: geometry in
// page coordinates (points, y downwards, NaN not set), navigation, the kind and
// traits of each area, and what it draws (backgrounds, borders, decorations,
// leaders, text and graphics). The tree is built by the fixture loader or by
// code, then only read.
#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxcolor.h"
#include "corelib/qxgeom.h"
#include "corelib/qxlang.h"
#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "corelib/qxvalue.h"
#include "layengine/ql_font.h"
#include "layengine/ql_glyph_string.h"
#include "layengine/ql_graphic_image.h"
#include "streamx/qlside.h"

namespace QelEngine {

using QXCommonNS::QXColor;
using QXCommonNS::QXLength;
using QXCommonNS::QXName;
using QXCommonNS::QXValue;
using FPName = QXCommonNS::QXName;
using LRect = QXCommonNS::QXRectT<QXLength>;
using LPoint = QXCommonNS::QXPointT<QXLength>;
using LSize = QXCommonNS::QXSizeT<QXLength>;

class AreaTree;
class Formatter;

// One side of a border.
struct QLBorderSideValue {
  bool visible = false;
  QXLength width{0.0f};
  QXName style;
  QXColor color;
};

class QLBorder {
public:
  struct BoxShadow {
    bool inset = false;
    QXLength xOffset{0.0f}, yOffset{0.0f}, blurRadius{0.0f}, spreadDistance{0.0f};
    QXColor color;
    bool present = false;
  };

  // Sides by absolute index: 0 top, 1 right, 2 bottom, 3 left.
  QLBorderSideValue& side(int index) { return m_sides[index & 3]; }
  const QLBorderSideValue& side(int index) const { return m_sides[index & 3]; }
  // Corners 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left; extra
  // widens the radius (a spread shadow's outline), 0 for borders.
  LSize getBorderRadius(int corner, QXLength extra) const;
  void setBorderRadius(int corner, const LSize& radius) { m_radii[corner & 3] = radius; }
  // The shadow at the index; not present past the end of the list.
  BoxShadow getBoxShadow(int index) const;
  void addBoxShadow(const BoxShadow& shadow);
  // Diagonals: 2 from top-left to bottom-right, 3 from top-right to bottom-left.
  QXName getDiagonalBorderStyle(int direction) const;
  QXLength getDiagonalBorderWidth(int direction) const;
  QXColor getDiagonalBorderColor(int direction) const;
  void setDiagonal(int direction, const QXName& style, QXLength width, const QXColor& color);

private:
  QLBorderSideValue m_sides[4];
  LSize m_radii[4];
  std::vector<BoxShadow> m_shadows;
  QLBorderSideValue m_diagonals[2];
};

// The border of one side of a box by its name (top, right, bottom, left).
class QLBorderInfo {
public:
  QLBorderInfo(const QLBorder* border, const QelCommon::QLSide& side);
  bool isVisible() const { return m_value.visible && m_value.width.getPoints() > 0; }
  QXLength getWidth() const { return m_value.width; }
  const QXName& getStyle() const { return m_value.style; }
  const QXColor& getColor() const { return m_value.color; }

private:
  QLBorderSideValue m_value;
};

class QLBackground {
public:
  QXColor color;
  QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> image;
  LRect clipRect, originRect;
  QXLength imageWidth{0.0f}, imageHeight{0.0f};
  QXLength positionHorizontal{0.0f}, positionVertical{0.0f};
  QXName repeat;

  const QXColor& getColor() const { return color; }
  QelGraphic::QLGraphicImage* getImage() const { return image.get(); }
  LRect getClipRect(int) const { return clipRect; }
  LRect getOriginRect(int) const { return originRect; }
  QXLength getImageWidth() const { return imageWidth; }
  QXLength getImageHeight() const { return imageHeight; }
  QXLength getPositionHorizontal() const { return positionHorizontal; }
  QXLength getPositionVertical() const { return positionVertical; }
  const QXName& getRepeat() const { return repeat; }
};

class QLTextDecoration {
public:
  struct Line {
    bool on = false;
    QXColor color;
    QXName style;
    QXValue width;
  };
  Line underline, overline, through;
  QXValue underlinePosition;

  bool getUnderlineScore() const { return underline.on; }
  bool getOverlineScore() const { return overline.on; }
  bool getThroughScore() const { return through.on; }
  const QXValue& getUnderlineScorePosition() const { return underlinePosition; }
};

class QLLeader {
public:
  QXName pattern;
  QXName ruleStyle;
  const QXName& getLeaderPattern() const { return pattern; }
  const QXName& getRuleStyle() const { return ruleStyle; }
};

// Area kinds by name.
namespace AreaKind {
QXName page();           // "page-viewport": the page area handed to renderPage
QXName block();
QXName reference();      // a reference area ("block-container")
QXName viewport();       // a viewport area, whose child is its reference area
QXName table();
QXName tableCell();
QXName line();
QXName inlineArea();     // "inline": wraps a run of inline content
QXName text();
QXName graphic();
QXName leader();
}  // namespace AreaKind

// A link area's targets: an internal destination ("chapter1", "7#zoom=200"),
// or an external one with its action type ("gotor", "launch", "uri"; empty:
// chosen by the renderer).
struct QLLink {
  icu::UnicodeString internalDestination;
  icu::UnicodeString externalDestination;
  QXName actionType;
  // "true", "false" or empty.
  QXName newWindow;
  const icu::UnicodeString& getInternalDestination() const { return internalDestination; }
  const icu::UnicodeString& getExternalDestination() const { return externalDestination; }
  const QXName& getActionType() const { return actionType; }
  const QXName& getNewWindow() const { return newWindow; }
};

// An outline entry attached to an area, at its level (1 the top), in a named
// group or in the outline of its volume.
struct QLOutlineItem {
  int32_t level = 1;
  icu::UnicodeString title;
  icu::UnicodeString group;
  bool expand = true;
  QXColor color;
  QXName fontStyle, fontWeight;
  QXName newWindow;
  icu::UnicodeString internalDestination, externalDestination;
  QXName actionType;
  int32_t getLevel() const { return level; }
  const icu::UnicodeString& getTitle() const { return title; }
  const icu::UnicodeString& getGroup() const { return group; }
  bool getExpand() const { return expand; }
  const QXColor& getColor() const { return color; }
  const QXName& getFontStyle() const { return fontStyle; }
  const QXName& getFontWeight() const { return fontWeight; }
  const QXName& getNewWindow() const { return newWindow; }
  const icu::UnicodeString& getInternalDestination() const { return internalDestination; }
  const icu::UnicodeString& getExternalDestination() const { return externalDestination; }
  const QXName& getActionType() const { return actionType; }
};

// A PDF annotation attached to an area: a text note, a free-text box, a
// stamp or a file attachment. Unset lengths are NaN.
struct QLAnnotation {
  icu::UnicodeString type;  // "text", "freetext", "stamp", "fileattachment"
  QXLength width{NAN}, height{NAN}, offsetX{NAN}, offsetY{NAN};
  QXColor color;
  icu::UnicodeString contents, flags, iconName, title;
  bool open = false;
  icu::UnicodeString fontFamily;
  QXName fontStyle;
  int32_t fontWeight = 400;
  QXLength fontSize{10.0f};
  QXColor textColor{0u};
  QXName textAlign;
  icu::UnicodeString fileName;
};

// A run of a text area drawn in colours of its own: start and count in text units.
struct QLColoredRange {
  int32_t start = 0, count = 0;
  QXColor textColor, backgroundColor;
};

class Area {
public:
  explicit Area(const QXName& kind);
  virtual ~Area();
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // The tree.
  Area* appendChild(std::unique_ptr<Area> child);
  Area* getFirstChildArea() const { return m_children.empty() ? nullptr : m_children.front().get(); }
  Area* getNextSiblingArea() const { return m_next; }
  Area* getParentArea() const { return m_parent; }
  // The nearest ancestor (or this) that is a reference area.
  const Area* getContainingReferenceArea() const;
  // A viewport's reference area (its first child), null otherwise.
  const Area* getViewportReferenceArea() const;
  // The tree a page area belongs to (set on the page areas).
  AreaTree* getAreaTree() const;
  void setAreaTree(AreaTree* tree) { m_tree = tree; }

  // Kind.
  virtual QXName getAreaType() const { return m_kind; }
  bool isPageViewportArea() const { return m_kind == AreaKind::page(); }
  bool isTextArea() const { return m_kind == AreaKind::text(); }
  bool isGraphicArea() const { return m_kind == AreaKind::graphic(); }
  bool isLeaderArea() const { return m_kind == AreaKind::leader(); }
  bool isReferenceArea() const;
  bool isViewportArea() const;
  bool isTableArea() const { return m_kind == AreaKind::table(); }
  bool isTableCellArea() const { return m_kind == AreaKind::tableCell(); }
  bool isLineArea() const { return m_kind == AreaKind::line(); }
  bool isInlineArea() const { return m_kind == AreaKind::inlineArea(); }

  // Geometry.
  LRect getContentRect() const { return m_content; }
  LRect getPaddingRect() const { return m_padding; }
  LRect getBorderRect() const { return m_border; }
  void setRects(const LRect& content, const LRect& padding, const LRect& border);
  QXLength getWidth() const { return m_content.right - m_content.left; }
  QXLength getHeight() const { return m_content.bottom - m_content.top; }
  QXLength getIPDim() const { return m_ipDim; }
  void setIPDim(QXLength ipd) { m_ipDim = ipd; }
  LPoint getAlignmentPoint() const { return m_alignment; }
  void setAlignmentPoint(const LPoint& p) { m_alignment = p; }
  QXLength getBleed(const QelCommon::QLSide& side) const;
  QXLength getPaperOffset(const QelCommon::QLSide& side) const;
  void setBleed(int absoluteSide, QXLength v) { m_bleed[absoluteSide & 3] = v; }
  void setPaperOffset(int absoluteSide, QXLength v) { m_paper[absoluteSide & 3] = v; }
  QXLength getBaselineBefore() const { return m_baselineBefore; }
  QXLength getLineDepth() const { return m_lineDepth; }
  void setLineMetrics(QXLength before, QXLength depth) { m_baselineBefore = before; m_lineDepth = depth; }
  QXLength getTextAltitude() const { return m_altitude; }
  QXLength getTextDepth() const { return m_depth; }
  void setTextMetrics(QXLength altitude, QXLength depth) { m_altitude = altitude; m_depth = depth; }
  QXLength getSideOffset(const QelCommon::QLSide& side) const;
  QXLength getFixedPosition(const QelCommon::QLSide& side) const;
  // The space before (start) and after (end) a run's text.
  QXLength getSpace(const QelCommon::QLSide& side) const;
  void setSpace(QXLength start, QXLength end) { m_spaceStart = start; m_spaceEnd = end; }

  // Traits by name; the null value when the area has none.
  QXValue getTrait(const FPName& name) const;
  void setTrait(const FPName& name, const QXValue& value);
  QXName getVisibility() const;
  QXName getOverflow() const;
  QXCommonNS::QXWritingMode getWritingMode() const;
  bool isVerticalText() const { return getWritingMode().isVertical(); }
  // 0, 90, 180 or 270.
  int32_t getReferenceOrientation() const;
  QXColor getColor() const;
  QXLength getFontSize() const;
  QXCommonNS::QXLang getLang() const;
  // The nearest base URI of this area or an ancestor.
  // The base URI: the area's own, else the nearest ancestor's.
  const icu::UnicodeString& getBaseUri() const;
  // The area has a base URI of its own.
  bool isBaseUriSpecified() const { return !m_baseUri.isEmpty(); }
  void setBaseUri(const icu::UnicodeString& uri) { m_baseUri = uri; }

  // What the area draws.
  QLBorder* getBorder() const { return m_borderObj.get(); }
  QLBorder* makeBorder();
  QLBackground* getBackground() const { return m_background.get(); }
  QLBackground* makeBackground();
  QLTextDecoration* getTextDecoration() const { return m_decoration.get(); }
  QLTextDecoration* makeTextDecoration();
  QLLeader* getLeader() const { return m_leader.get(); }
  QLLeader* makeLeader();

  // Text areas.
  const icu::UnicodeString& getText() const { return m_text; }
  void setText(const icu::UnicodeString& text) { m_text = text; }
  const QelFont::QLStringWithGlyphInfo& getGlyphString() const { return m_glyphs; }
  QelFont::QLStringWithGlyphInfo& glyphString() { return m_glyphs; }
  QXCommonNS::QXScript getScript() const;
  // The area's font (selected once, by the family, weight and style traits);
  // the bool asks for the font of the text itself. Null when none can be had.
  QelFont::QLFont* getFont(bool) const;
  void setFont(QelFont::QLFont* font) { m_font = font; }
  QXLength getTextWidth() const { return m_textWidth; }
  void setTextWidth(QXLength w) { m_textWidth = w; }
  bool isInterCharacterSpread() const { return m_interCharSpread; }
  int32_t getGlyphOrientation() const;
  bool isSelected() const { return m_selected; }
  bool isSelectionExcluded() const { return m_selectionExcluded; }
  void setSelected(bool selected, bool excluded) { m_selected = selected; m_selectionExcluded = excluded; }
  // The selected characters of a text area: from the start, a negative length counting
  // backward from it (code points); length 0 selects nothing.
  int32_t getSelectionStart() const { return m_selectionStart; }
  int32_t getSelectionLength() const { return m_selectionLength; }
  void setSelection(int32_t start, int32_t length) { m_selectionStart = start; m_selectionLength = length; }
  // The area asks for the font's pair kerning.
  bool isPairKerning() const { return m_pairKerning; }
  void setPairKerning(bool on) { m_pairKerning = on; }
  // The coloured range at the index; null past the last one (or at one with count 0).
  const QLColoredRange* getColoredRange(size_t index) const {
    return index < m_ranges.size() && m_ranges[index].count > 0 ? &m_ranges[index] : nullptr;
  }
  void addColoredRange(const QLColoredRange& range) { m_ranges.push_back(range); }

  // Page areas: the sequential number (1 for the first page of the run), the page's own number,
  // its number prefix and format ("1", "i", "I", "a", "A"; empty: no number), and the volume it
  // starts.
  int32_t getSequentialPageNumber() const { return m_seqPage; }
  int32_t getPageNumber() const { return m_pageNumber; }
  void setPageNumbers(int32_t sequential, int32_t own) { m_seqPage = sequential; m_pageNumber = own; }
  const icu::UnicodeString& getPageNumberPrefix() const { return m_pagePrefix; }
  const icu::UnicodeString& getPageNumberFormat() const { return m_pageFormat; }
  void setPageNumberFormat(const icu::UnicodeString& prefix, const icu::UnicodeString& format) {
    m_pagePrefix = prefix;
    m_pageFormat = format;
  }
  // The own number in the format (decimal for a format it does not know), after the text given.
  icu::UnicodeString getFormattedPageNumber(const icu::UnicodeString& before, bool, int32_t) const;
  // Links, link targets (an id with its destination type, "FitH", "XYZ 200" ...) and outline items.
  bool isLink() const { return m_link != nullptr; }
  const QLLink* getLink() const { return m_link.get(); }
  void setLink(const QLLink& link) { m_link = std::make_unique<QLLink>(link); }
  bool isLinkDestination() const { return !m_id.isEmpty(); }
  const icu::UnicodeString& getID() const { return m_id; }
  const icu::UnicodeString& getDestinationType() const { return m_destinationType; }
  void setID(const icu::UnicodeString& id, const icu::UnicodeString& destinationType = icu::UnicodeString()) {
    m_id = id;
    m_destinationType = destinationType;
  }
  const QLOutlineItem* getOutlineItem() const { return m_outline.get(); }
  void setOutlineItem(const QLOutlineItem& item) { m_outline = std::make_unique<QLOutlineItem>(item); }

  const QLAnnotation* getAnnotation() const { return m_annotation.get(); }
  void setAnnotation(const QLAnnotation& a) { m_annotation = std::make_unique<QLAnnotation>(a); }

  // Volumes: a page that starts a new output volume, with the file name it
  // asks for (may be empty); the root's volume information ("number-format",
  // "initial-number", "outline-mode": "every-volume", "first-volume" or
  // another name for each volume's own outline); null when not given.
  bool isNewVolume() const { return m_newVolume; }
  const icu::UnicodeString& getVolumeFileName() const { return m_volumeFileName; }
  void setNewVolume(bool starts, const icu::UnicodeString& fileName = icu::UnicodeString()) {
    m_newVolume = starts;
    m_volumeFileName = fileName;
  }
  // The root's bookmark tree: an entry with the items "title", "starting-state"
  // ("show": open), "font-style", "font-weight", "color", "internal-destination",
  // "external-destination", "action-type", "children" (the first child entry)
  // and "next" (the next entry); null when there is none.
  const QXValue& getBookmarkTree() const { return m_bookmarks; }
  void setBookmarkTree(const QXValue& tree) { m_bookmarks = tree; }
  const QXValue& getOutputVolumeInfo() const { return m_volumeInfo; }
  void setOutputVolumeInfo(const QXValue& info) { m_volumeInfo = info; }

  // Document information items of the root ("title", "author", "subject", "keywords"); null when
  // not given.
  QXValue getDocumentInfo(const FPName& item) const;
  void setDocumentInfo(const FPName& item, const QXValue& value) { m_docInfo[item] = value; }
  // Colour profiles of the root by name: the location of the profile (a text, or a compound
  // value whose first item is one); null when none is registered.
  QXValue getColorProfile(const icu::UnicodeString& name) const {
    auto it = m_profiles.find(name);
    return it == m_profiles.end() ? QXValue() : it->second;
  }
  void setColorProfile(const icu::UnicodeString& name, const QXValue& location) { m_profiles[name] = location; }

  // Graphic areas.
  QelGraphic::QLGraphicImage* getGraphicImage() const { return m_image.get(); }
  void setGraphicImage(QelGraphic::QLGraphicImage* image) { m_image = image; }

private:
  QXName m_kind;
  Area* m_parent = nullptr;
  Area* m_next = nullptr;
  AreaTree* m_tree = nullptr;
  std::vector<std::unique_ptr<Area>> m_children;
  LRect m_content, m_padding, m_border;
  QXLength m_ipDim{0.0f};
  LPoint m_alignment;
  QXLength m_bleed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  QXLength m_paper[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  QXLength m_baselineBefore{0.0f}, m_lineDepth{0.0f}, m_altitude{0.0f}, m_depth{0.0f};
  QXLength m_spaceStart{0.0f}, m_spaceEnd{0.0f};
  std::map<QXName, QXValue> m_traits;
  icu::UnicodeString m_baseUri;
  std::unique_ptr<QLBorder> m_borderObj;
  std::unique_ptr<QLBackground> m_background;
  std::unique_ptr<QLTextDecoration> m_decoration;
  std::unique_ptr<QLLeader> m_leader;
  icu::UnicodeString m_text;
  QelFont::QLStringWithGlyphInfo m_glyphs;
  mutable QXCommonNS::QXPtr<QelFont::QLFont> m_font;
  mutable bool m_fontTried = false;
  QXLength m_textWidth{0.0f};
  bool m_interCharSpread = false;
  bool m_selected = false, m_selectionExcluded = false;
  int32_t m_selectionStart = 0, m_selectionLength = 0;
  bool m_pairKerning = false;
  std::vector<QLColoredRange> m_ranges;
  QXCommonNS::QXPtr<QelGraphic::QLGraphicImage> m_image;
  int32_t m_seqPage = 0, m_pageNumber = 0;
  icu::UnicodeString m_pagePrefix, m_pageFormat;
  std::map<QXName, QXValue> m_docInfo;
  std::map<icu::UnicodeString, QXValue> m_profiles;
  std::unique_ptr<QLLink> m_link;
  icu::UnicodeString m_id, m_destinationType;
  std::unique_ptr<QLOutlineItem> m_outline;
  std::unique_ptr<QLAnnotation> m_annotation;
  bool m_newVolume = false;
  icu::UnicodeString m_volumeFileName;
  QXValue m_volumeInfo;
  QXValue m_bookmarks;
};

}  // namespace QelEngine
