// The drawing state: style sets, the graphic context of one level and the
// attribute writers that turn the state into SVG attributes.
#pragma once
#include <map>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxname.h"
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "svgout/svg_font.h"
#include "svgout/svg_matrix.h"
#include "svgout/svg_types.h"

namespace SVGCreatorNS {

using icu::UnicodeString;
using QXCommonNS::QXElement;
using QXCommonNS::QXLength;
using QXCommonNS::QXName;
// A forward declaration is enough here, because the context stores and returns the pointer without
// using the type.
class SVGConfig;

// Plain values with defaults, so a whole set can be copied or reset by assignment. The context
// below holds two of them.
struct SVGStyleSet {
  UnicodeString strokePaint{u"none"};
  QXLength strokeWidth{1.0f};
  int lineCap = LINECAP_BUTT;
  int lineJoin = LINEJOIN_MITER;
  std::vector<QXLength> dashArray;
  QXLength dashOffset{0.0f};
  float miterLimit = 4.0f;
  float strokeOpacity = 1.0f;
  UnicodeString maskReference{u"none"};
  UnicodeString fillPaint{u"none"};
  UnicodeString fillRule{u"evenodd"};
  float fillOpacity = 1.0f;
  SVGFont styleFont;
  QXLength letterSpacing{0.0f};
  QXLength wordSpacing{0.0f};
  QXName writingMode{static_cast<QXCommonNS::QXNameEnum>(1000)};
  int textAnchor = ANCHOR_UNSET;
  int textDecoration = DECORATION_NONE;
  int clipRule = CLIPRULE_EVENODD;
  float groupOpacity = 1.0f;
  SVGMatrix styleTransform;

  static const SVGStyleSet& defaults();
};

// Keeps two style sets side by side. The inline setters for paint, rule and mask change only
// requested_, while written_ is exposed read-only. Copying a context duplicates both sets, the
// page transform and the gradient map, but the copies share one options pointer.
class SVGGraphicContext {
public:
  // The configuration is not owned: the defaulted destructor leaves it alone, so it must outlive
  // the context and its copies.
  explicit SVGGraphicContext(SVGConfig* options) : options_(options) {}
  SVGGraphicContext(const SVGGraphicContext&) = default;
  SVGGraphicContext& operator=(const SVGGraphicContext&) = default;
  virtual ~SVGGraphicContext() = default;

  SVGStyleSet& requested() { return requested_; }
  const SVGStyleSet& getWrittenStyle() const { return written_; }
  void setGroupKind(int kind) { groupKind_ = kind; }
  int getGroupKind() const { return groupKind_; }
  void setProfileLevel(int level) { profileLevel_ = level; }
  int getProfileLevel() const { return profileLevel_; }
  // Takes the bare id and stores the full reference: clip1 becomes url(#clip1).
  void setClipReference(const UnicodeString& id) {
    clipReference_ = UnicodeString(u"url(#").append(id).append(u")");
  }
  const UnicodeString& getClipReference() const { return clipReference_; }
  const SVGMatrix& getPageTransform() const { return pageTransform_; }
  // Handed out for modification, so that callers can enter the paint that stands in for a gradient
  // id.
  std::map<UnicodeString, UnicodeString>& gradientColours() { return gradientColours_; }
  SVGConfig* getOptions() const { return options_; }

  void resetStyles();
  void commitStyles(bool fold);
  void commitStylesToPage();
  // The group transform moves into the page transform.
  void foldGroupIntoPage() {
    // The multiplication must come before the reset. Clearing the written transform afterwards
    // keeps a second call from applying the same transform again.
    pageTransform_ = pageTransform_.multiply(written_.styleTransform);
    written_.styleTransform = SVGMatrix();
  }
  // Looks at the requested set only; a transform already in written_ does not count as pending.
  bool hasPendingTransform() const { return !requested_.styleTransform.isUnitMatirx(); }

  static UnicodeString transformToString(SVGMatrix m);
  void setTransform(SVGMatrix m);
  void writeTransform(QXElement* e, int mode);
  void writeClipPath(QXElement* e) const;
  void writeClipRule(int rule, QXElement* e) const;
  void writeAttributes(QXElement* e, bool fromWritten, int drawingKind);
  void writeGroupAttributes(QXElement* group, int drawingKind) { writeAttributes(group, true, drawingKind); }
  void writeStrokeAttribute(QXElement* e, int bit, bool fromWritten) const;
  void writeOpacity(QXElement* e, int kind, bool fromWritten, bool asOpacity) const;
  // Bit 64 writing-mode, 128 text-anchor, 256 text-decoration.
  void writeTextAttribute(QXElement* e, int bit, bool fromWritten) const;

  // The facade's setters (the requested set).
  void setFillPaint(const UnicodeString& paint) { requested_.fillPaint = paint; }
  void setFillPaintId(const UnicodeString& id);
  // The id is resolved at this moment, so a gradient colour entered later does not change a stroke
  // paint already set.
  void setStrokePaintId(const UnicodeString& id) { requested_.strokePaint = paintOfIdForStroke(id); }
  void setStrokePaint(const UnicodeString& paint) { requested_.strokePaint = paint; }
  // Any value other than FILLRULE_EVENODD selects nonzero.
  void setFillRule(int rule) { requested_.fillRule = rule == FILLRULE_EVENODD ? u"evenodd" : u"nonzero"; }
  void setOpacity(float value, int dest);
  void setMaskReference(const UnicodeString& id) {
    // The word none stays a keyword and is not turned into a reference; an id such as m1 becomes
    // url(#m1).
    requested_.maskReference = id == u"none" ? UnicodeString(u"none") : UnicodeString(u"url(#").append(id).append(u")");
  }

private:
  UnicodeString paintOfId(const UnicodeString& id) const;
  UnicodeString paintOfIdForStroke(const UnicodeString& id) const {
    // An id with an entry in gradientColours_ yields that entry, any other id a url reference. The
    // count test comes first because at() throws for a missing key.
    return gradientColours_.count(id) ? gradientColours_.at(id) : UnicodeString(u"url(#").append(id).append(u")");
  }
  void writeTextAttributes(QXElement* e, const SVGStyleSet& cur, const SVGStyleSet& ref, bool fromWritten);

  SVGStyleSet requested_;
  SVGStyleSet written_;
  int groupKind_ = GROUP_NONE;
  UnicodeString clipReference_;
  int profileLevel_ = 0;
  SVGMatrix pageTransform_;
  std::map<UnicodeString, UnicodeString> gradientColours_;
  SVGConfig* options_;
};

}  // namespace SVGCreatorNS
