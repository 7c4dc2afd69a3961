// The operators of a content stream, one class per keyword, as the content interpreter
// hands them out. Each carries its operands as decoded; the state change it causes has
// already been applied to the interpreter's graphic state when it is handed out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corelib/qxgeom.h"
#include "corelib/qxname.h"
#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

using QXCommonNS::QXPointT;
using QXCommonNS::QXSizeT;
using QXCommonNS::QXTransMatrix;

// Forward declarations are enough here because these types appear below behind pointers and smart
// pointers or as a return type. Code that calls into them needs their own headers;
// QXPDFGlyphMetrics is defined at the end of this header.
class QXPDFContentImpl;
class QXPDFOperatorXObjectImageImpl;
class QXPDFColorSpace;
class QXPDFFunction;
class QXPDFObject;
class QXPDFForm;
class QXPDFShading;
struct QXPDFGlyphMetrics;

// Abstract, reference-counted base. A reader tells operators apart by keyword, by category bits or
// by concrete class. Several classes derive from a related operator, so a successful cast does not
// by itself identify the keyword.
class QXPDFOperator : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFOperator, QXRCObject, 0x577707CFu)
public:
  // Each value is a separate bit, so a caller can OR several into one mask. Do is spread over
  // three bits, one for each kind of XObject.
  enum OperatorCategories : uint32_t {
    GeneralGraphicsState = 0x1,
    SpecialGraphicsState = 0x2,
    PathConstruction = 0x4,
    PathPainting = 0x8,
    ClippingPaths = 0x10,
    TextObjects = 0x20,
    TextState = 0x40,
    TextPositioning = 0x80,
    TextShowing = 0x100,
    Type3Fonts = 0x200,
    Color = 0x400,
    ShadingPatterns = 0x800,
    InlineImages = 0x1000,
    XObjectPS = 0x2000,
    XObjectImage = 0x4000,
    XObjectForm = 0x8000,
    MarkedContent = 0x10000,
    Compatibility = 0x20000,
  };

  ~QXPDFOperator() override = default;
  // The keyword is not unique to a class: the XObject operators share Do, and the no-op gives a
  // default-constructed name.
  virtual QXPDFName getOperator() const = 0;
  // The keyword alone, without operands.
  virtual std::string serialize() const { return getOperator().toString(); }
  // The concrete classes return their static category() here, so the value read from a class and
  // the one read from an instance agree.
  virtual OperatorCategories getOperatorCategory() const = 0;

  // True when at least one bit is shared; not all bits of the mask need to match. A mask of 0x180
  // accepts both Td (0x80) and Tj (0x100), and a mask of 0 accepts nothing.
  bool checkOperatorCategory(uint32_t mask) const { return (mask & getOperatorCategory()) != 0; }
  bool isGeneralGraphicsStateOperator() const { return has(GeneralGraphicsState); }
  bool isSpecialGraphicsStateOperator() const { return has(SpecialGraphicsState); }
  bool isPathConstructionOperator() const { return has(PathConstruction); }
  bool isPathPaintingOperator() const { return has(PathPainting); }
  bool isClippingPathsOperator() const { return has(ClippingPaths); }
  bool isTextObjectsOperator() const { return has(TextObjects); }
  bool isTextStateOperator() const { return has(TextState); }
  bool isTextPositioningOperator() const { return has(TextPositioning); }
  bool isTextShowingOperator() const { return has(TextShowing); }
  bool isType3FontsOperator() const { return has(Type3Fonts); }
  bool isColorOperator() const { return has(Color); }
  bool isShadingPatternsOperator() const { return has(ShadingPatterns); }
  bool isInlineImagesOperator() const { return has(InlineImages); }
  // 0xE000 is 0x2000 | 0x4000 | 0x8000, so PostScript, image and form XObjects all pass. Use
  // getXObjType() or the single category bits to separate them.
  bool isXObjectsOperator() const { return has(0xE000u); }
  bool isMarkedContentOperator() const { return has(MarkedContent); }
  bool isCompatibilityOperator() const { return has(Compatibility); }

protected:
  QXPDFOperator() = default;

private:
  bool has(uint32_t bits) const { return (getOperatorCategory() & bits) != 0; }
};

// Keyword and category of a concrete class.
#define QXPDF_OPERATOR_KIND(Class, Base, Id, Keyword, Cat)                                       \
  QX_DECLARE_TYPE_INFO(Class, Base, Id)                                                          \
  QXPDFName getOperator() const override { return QXPDFName(Keyword); }                          \
  static OperatorCategories category() { return static_cast<OperatorCategories>(Cat); }          \
  OperatorCategories getOperatorCategory() const override { return category(); }

// A class without operands: one instance serves the whole process.
#define QXPDF_PLAIN_OPERATOR(Class, Id, Keyword, Cat) \
  class Class : public QXPDFOperator {                 \
    QXPDF_OPERATOR_KIND(Class, QXPDFOperator, Id, Keyword, Cat) \
    Class() = default;                                 \
  };

// A class with one value.
#define QXPDF_VALUE_OPERATOR(Class, Id, Keyword, Cat, Type)          \
  class Class : public QXPDFOperator {                               \
    QXPDF_OPERATOR_KIND(Class, QXPDFOperator, Id, Keyword, Cat)      \
    Type getValue() const { return value_; }                         \
    explicit Class(Type value) : value_(value) {}                    \
                                                                     \
  private:                                                           \
    Type value_;                                                     \
  };

// Stands for no operation. With category 0 it fails every is...Operator() test, and
// checkOperatorCategory() is false for it even with all mask bits set, so a filter by category
// drops it.
class QXPDFOperatorNop : public QXPDFOperator {
  QX_DECLARE_TYPE_INFO(QXPDFOperatorNop, QXPDFOperator, 0xE3524066u)
  QXPDFName getOperator() const override { return QXPDFName(); }
  // The enum has no enumerator for zero. The cast is still well defined because the enum has a
  // fixed underlying type, uint32_t.
  static OperatorCategories category() { return static_cast<OperatorCategories>(0); }
  OperatorCategories getOperatorCategory() const override { return category(); }
  QXPDFOperatorNop() = default;
};

// Single-operand operators of the general graphics state. Case matters in the keywords: J sets the
// line cap, j the line join. getValue() returns a copy, so the result may outlive the operator.
QXPDF_VALUE_OPERATOR(QXPDFOperatorLineWidth, 0xC5B7EE1Fu, QXPDFN_w, 0x1, float)
QXPDF_VALUE_OPERATOR(QXPDFOperatorLineCap, 0x578C6768u, QXPDFN_J, 0x1, int32_t)
QXPDF_VALUE_OPERATOR(QXPDFOperatorLineJoin, 0x20D161C1u, QXPDFN_j, 0x1, int32_t)
QXPDF_VALUE_OPERATOR(QXPDFOperatorMiterLimit, 0x8D8DD209u, QXPDFN_M, 0x1, float)
QXPDF_VALUE_OPERATOR(QXPDFOperatorRenderingIntent, 0x0E3FAA2Cu, QXPDFN_ri, 0x1, QXName)
QXPDF_VALUE_OPERATOR(QXPDFOperatorFlatness, 0x3CDB74F5u, QXPDFN_i, 0x1, float)

class QXPDFOperatorDashPattern : public QXPDFOperator {
  // Written out instead of using the value macro so that the pattern is passed and returned by
  // reference. The operator still keeps its own copy, and the caller's pattern may go away after
  // construction.
  QXPDF_OPERATOR_KIND(QXPDFOperatorDashPattern, QXPDFOperator, 0xEB097D30u, QXPDFN_d, 0x1)
  explicit QXPDFOperatorDashPattern(const QXPDFDashPattern& dash) : value_(dash) {}
  // The reference points into the operator and ends with it; copy the pattern to keep it longer.
  const QXPDFDashPattern& getValue() const { return value_; }

private:
  QXPDFDashPattern value_;
};

// gs: the dictionary has been applied to the state; the name is kept for the caller.
class QXPDFOperatorGraphicState : public QXPDFOperator {
  // Holds the resource name alone. The dictionary it refers to, and the parameters that dictionary
  // changed, cannot be reached from this object.
  QXPDF_OPERATOR_KIND(QXPDFOperatorGraphicState, QXPDFOperator, 0x411ACC09u, QXPDFN_gs, 0x1)
  explicit QXPDFOperatorGraphicState(const QXName& name) : name_(name) {}
  QXName getName() const { return name_; }

private:
  QXName name_;
};

// The q and Q pair carries no link between the two. They nest, so a reader that keeps its own
// state needs a stack: q pushes, Q pops the latest entry.
QXPDF_PLAIN_OPERATOR(QXPDFOperatorSaveState, 0xCD046B53u, QXPDFN_q, 0x2)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorRestoreState, 0xC9E0F55Au, QXPDFN_Q, 0x2)

class QXPDFOperatorConcatenateMatrix : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorConcatenateMatrix, QXPDFOperator, 0x4FDF18E9u, QXPDFN_cm, 0x2)
  QXPDFOperatorConcatenateMatrix(float a, float b, float c, float d, float e, float f) : m_(a, b, c, d, e, f) {}
  // The operand itself, not the resulting transformation matrix. For "1 0 0 1 72 720 cm" this is a
  // plain shift by (72, 720), whatever matrix was in force before.
  const QXTransMatrix& getMatrix() const { return m_; }

private:
  QXTransMatrix m_;
};

// Starts a new subpath. The coordinates are those of the content, in user space; the current
// transformation matrix has not been multiplied in.
class QXPDFOperatorMove : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorMove, QXPDFOperator, 0x546DA77Du, QXPDFN_m, 0x4)
  QXPDFOperatorMove(float x, float y) : p_(x, y) {}
  const QXPointT<float>& getPoint() const { return p_; }

private:
  QXPointT<float> p_;
};

// The segment starts at the current point, which is not stored here. A reader building a path has
// to remember where the previous construction operator ended.
class QXPDFOperatorLine : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorLine, QXPDFOperator, 0x49E385DDu, QXPDFN_l, 0x4)
  QXPDFOperatorLine(float x, float y) : p_(x, y) {}
  const QXPointT<float>& getPoint() const { return p_; }

private:
  QXPointT<float> p_;
};

// The full cubic curve: points 1 and 2 are the control points and point 3 is the end, which
// becomes the new current point. The start is the current point before the operator.
class QXPDFOperatorBezier1 : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorBezier1, QXPDFOperator, 0xB74AB626u, QXPDFN_c, 0x4)
  QXPDFOperatorBezier1(float x1, float y1, float x2, float y2, float x3, float y3)
      : p1_(x1, y1), p2_(x2, y2), p3_(x3, y3) {}
  const QXPointT<float>& getPoint1() const { return p1_; }
  const QXPointT<float>& getPoint2() const { return p2_; }
  const QXPointT<float>& getPoint3() const { return p3_; }

private:
  QXPointT<float> p1_, p2_, p3_;
};

// The v form leaves out the first control point, which coincides with the current point. The
// accessors keep the numbering of the full curve, so there is no getPoint1(); the reader fills in
// the point it has tracked.
class QXPDFOperatorBezier2 : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorBezier2, QXPDFOperator, 0xD5D2A125u, QXPDFN_v, 0x4)
  QXPDFOperatorBezier2(float x2, float y2, float x3, float y3) : p2_(x2, y2), p3_(x3, y3) {}
  const QXPointT<float>& getPoint2() const { return p2_; }
  const QXPointT<float>& getPoint3() const { return p3_; }

private:
  QXPointT<float> p2_, p3_;
};

// The y form leaves out the second control point, which coincides with the end point. For "10 20
// 30 40 y" the control points are (10, 20) and (30, 40), and the curve ends at (30, 40).
class QXPDFOperatorBezier3 : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorBezier3, QXPDFOperator, 0x063948B2u, QXPDFN_y, 0x4)
  QXPDFOperatorBezier3(float x1, float y1, float x3, float y3) : p1_(x1, y1), p3_(x3, y3) {}
  const QXPointT<float>& getPoint1() const { return p1_; }
  const QXPointT<float>& getPoint3() const { return p3_; }

private:
  QXPointT<float> p1_, p3_;
};

// Draws back to the start of the current subpath and makes that the current point. It carries no
// coordinates, so a reader must have kept the point of the last m or re.
QXPDF_PLAIN_OPERATOR(QXPDFOperatorCloseSubpath, 0x31D5592Du, QXPDFN_h, 0x4)

class QXPDFOperatorRectangle : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorRectangle, QXPDFOperator, 0x86DE1642u, QXPDFN_re, 0x4)
  QXPDFOperatorRectangle(float x, float y, float w, float h) : p_(x, y), s_(w, h) {}
  // The corner as written, which need not be the lower left one, because PDF permits negative
  // sizes.
  const QXPointT<float>& getPoint() const { return p_; }
  // Not normalised: "100 100 -20 10 re" gives the size (-20, 10) and covers x from 80 to 100. Code
  // that needs ordered edges must sort them itself.
  const QXSizeT<float>& getSize() const { return s_; }

private:
  QXPointT<float> p_;
  QXSizeT<float> s_;
};

// These carry no path; the reader supplies the one it has collected, and each painting operator, n
// included, ends it. The lower-case s and b close the subpath first. W and W* belong to the
// clipping category and paint nothing: the clip they ask for takes effect after the painting
// operator that follows, so a reader must note it and wait.
QXPDF_PLAIN_OPERATOR(QXPDFOperatorStrokePath, 0xC40BB41Au, QXPDFN_S, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorCloseStrokePath, 0xC68757CDu, QXPDFN_s, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorFillPath, 0xEC4E1897u, QXPDFN_f, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorFillPathEvenOdd, 0x5FF0D67Fu, QXPDFN_f_2A, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorFillStrokePath, 0x5DA867E6u, QXPDFN_B, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorFillStrokePathEvenOdd, 0x9EFBA2FAu, QXPDFN_B_2A, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorCloseFillStrokePath, 0x2FB059CEu, QXPDFN_b, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorCloseFillStrokePathEvenOdd, 0x6DB19172u, QXPDFN_b_2A, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorEndPath, 0x1160F348u, QXPDFN_n, 0x8)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorModifyClippingPath, 0xF27CA530u, QXPDFN_W, 0x10)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorModifyClippingPathEvenOdd, 0x66BCC0F0u, QXPDFN_W_2A, 0x10)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorBeginText, 0x7C077B7Au, QXPDFN_BT, 0x20)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorEndText, 0x1222559Du, QXPDFN_ET, 0x20)

QXPDF_VALUE_OPERATOR(QXPDFOperatorCharacterSpacing, 0xD28E01DFu, QXPDFN_Tc, 0x40, float)
QXPDF_VALUE_OPERATOR(QXPDFOperatorWordSpacing, 0xAB217009u, QXPDFN_Tw, 0x40, float)
// The scaling as a fraction: 100 in the content is 1.0.
QXPDF_VALUE_OPERATOR(QXPDFOperatorHorizontalScaling, 0xC3D17918u, QXPDFN_Tz, 0x40, float)
QXPDF_VALUE_OPERATOR(QXPDFOperatorTextLeading, 0x35B94046u, QXPDFN_TL, 0x40, float)
QXPDF_VALUE_OPERATOR(QXPDFOperatorTextRendering, 0x343A32E0u, QXPDFN_Tr, 0x40, int32_t)
QXPDF_VALUE_OPERATOR(QXPDFOperatorTextRise, 0x0C1CDCF3u, QXPDFN_Ts, 0x40, float)

class QXPDFOperatorTextFont : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorTextFont, QXPDFOperator, 0x13825FB0u, QXPDFN_Tf, 0x40)
  QXPDFOperatorTextFont(const QXName& name, float size, QXPDFFont* font);
  // Defined out of line, unlike the implicit destructors of the operators that hold plain values.
  ~QXPDFOperatorTextFont() override;
  QXName getFontName() const { return name_; }
  float getFontSize() const { return size_; }
  // A plain pointer to the font held in font_. Take a QXPtr of your own if the font must outlive
  // the operator.
  QXPDFFont* getFont() const { return font_.get(); }

private:
  QXName name_;
  float size_;
  QXPtr<QXPDFFont> font_;
};

// Moves to the start of a new line, offset from the start of the current line and not from the end
// of the text last shown.
class QXPDFOperatorMoveNextLine1 : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorMoveNextLine1, QXPDFOperator, 0x57CF37A0u, QXPDFN_Td, 0x80)
  QXPDFOperatorMoveNextLine1(float tx, float ty) : p_(tx, ty) {}
  const QXPointT<float>& getValue() const { return p_; }

private:
  QXPointT<float> p_;
};

// TD moves like Td and also sets the leading to -ty: "0 -14 TD" gives getValue() (0, -14) and a
// leading of 14. Because it derives from the Td class, a test for that class matches both; test
// for this one first where the leading matters.
class QXPDFOperatorMoveNextLine2 : public QXPDFOperatorMoveNextLine1 {
  QXPDF_OPERATOR_KIND(QXPDFOperatorMoveNextLine2, QXPDFOperatorMoveNextLine1, 0x33A99529u, QXPDFN_TD, 0x80)
  QXPDFOperatorMoveNextLine2(float tx, float ty) : QXPDFOperatorMoveNextLine1(tx, ty) {}
};

class QXPDFOperatorTextMatrix : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorTextMatrix, QXPDFOperator, 0xCCE8CFC1u, QXPDFN_Tm, 0x80)
  QXPDFOperatorTextMatrix(float a, float b, float c, float d, float e, float f) : m_(a, b, c, d, e, f) {}
  // Tm replaces the text matrix and the text line matrix with this value. It is not multiplied
  // onto the earlier one, in contrast to cm.
  const QXTransMatrix& getMatrix() const { return m_; }

private:
  QXTransMatrix m_;
};

// Has no operand because the distance is the current leading: T* acts as "0 -leading Td". A reader
// must have followed TL and TD to know it.
QXPDF_PLAIN_OPERATOR(QXPDFOperatorMoveNextLine0, 0xD352995Fu, QXPDFN_T_2A, 0x80)

// Tj and its kin: the string's bytes and, once laid out, one record per character code.
class QXPDFOperatorShowText : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorShowText, QXPDFOperator, 0x5D728E41u, QXPDFN_Tj, 0x100)
  struct GlyphPosition {
    float width = 0;     // advance in thousandths of text space (vertical: downward positive)
    // Tc and Tw are not scaled by the font size, so matching the glyph units means dividing by it:
    // a character spacing of 0.5 at size 10 becomes 0.5 / 10 * 1000 = 50.
    float spacing = 0;   // character and word spacing after the glyph, same units
    // Composite fonts can use codes of more than one byte, so the index of a record is not a byte
    // offset into the string.
    int32_t codeLength = 0;
    // Position vector for vertical writing, from the horizontal glyph origin to the vertical one.
    // The starting value of 880 for vy matches the default that PDF gives in DW2.
    float vx = 0;
    float vy = 880;
  };

  explicit QXPDFOperatorShowText(const QXPDFObjectString* string);
  // Character codes in the font's encoding, not readable text; they may include zero bytes, so use
  // the size and not a terminator.
  const std::string& getString() const { return string_; }
  // Empty until the glyphs have been laid out, even when the string is not. Do not index it by the
  // string's length.
  const std::vector<GlyphPosition>& getGlyphPosition() const { return glyphs_; }
  // Stays 0 until layout, so a zero here does not prove that the string is empty.
  float getTotalWidth() const { return total_; }

  // The layout itself: records for the string with these spacings and font size; the
  // total advance. A font size of 0 gives zero spacings (never an infinity).
  static float layoutGlyphs(const std::string& string, const QXPDFGlyphMetrics* metrics, float charSpacing,
                            float wordSpacing, float fontSize, std::vector<GlyphPosition>& out);

protected:
  // makeGlyphPosition() is protected; this friendship lets the interpreter run the layout on an
  // operator it has built, while other callers see the finished records or use the static
  // layoutGlyphs().
  friend class QXPDFContentImpl;
  // Lays the glyphs out with the interpreter's current font (or the one given) and spacings.
  float makeGlyphPosition(QXPDFContentImpl* content, const QXPDFGlyphMetrics* font);

private:
  std::string string_;
  std::vector<GlyphPosition> glyphs_;
  float total_ = 0;
};

// Acts as T* followed by Tj. The move to the next line comes first, so a reader that handles this
// through the Tj base class must still account for the new position.
class QXPDFOperatorShowTextNextLine1 : public QXPDFOperatorShowText {
  QXPDF_OPERATOR_KIND(QXPDFOperatorShowTextNextLine1, QXPDFOperatorShowText, 0xD7DD7ED6u, QXPDFN__27, 0x100)
  explicit QXPDFOperatorShowTextNextLine1(const QXPDFObjectString* string) : QXPDFOperatorShowText(string) {}
};

class QXPDFOperatorShowTextNextLine2 : public QXPDFOperatorShowTextNextLine1 {
  QXPDF_OPERATOR_KIND(QXPDFOperatorShowTextNextLine2, QXPDFOperatorShowTextNextLine1, 0x013A42B5u, QXPDFN__22,
                      0x100)
  QXPDFOperatorShowTextNextLine2(float aw, float ac, const QXPDFObjectString* string)
      : QXPDFOperatorShowTextNextLine1(string), aw_(aw), ac_(ac) {}
  // The operands come in the order of the content, word spacing before character spacing: "2 0.5
  // (ab)" gives 2 here and 0.5 below. layoutGlyphs() takes the two the other way round, and since
  // both are floats the compiler does not catch a swap.
  float getWordSpacing() const { return aw_; }
  float getCharSpacing() const { return ac_; }

private:
  float aw_, ac_;
};

// In the content TJ takes an array of strings and numbers. This object carries one string and its
// glyph records, and has no accessor for the numbers between strings.
class QXPDFOperatorShowText2 : public QXPDFOperatorShowText {
  QXPDF_OPERATOR_KIND(QXPDFOperatorShowText2, QXPDFOperatorShowText, 0x1302EACAu, QXPDFN_TJ, 0x100)
  explicit QXPDFOperatorShowText2(const QXPDFObjectString* string) : QXPDFOperatorShowText(string) {}
};

class QXPDFOperatorSetWidth : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorSetWidth, QXPDFOperator, 0x32D14BFEu, QXPDFN_d0, 0x200)
  explicit QXPDFOperatorSetWidth(const QXPointT<float>& w) : w_(w) {}
  // The glyph's displacement in glyph space, which the Type 3 font's own matrix maps to text
  // space; it need not be in thousandths.
  const QXPointT<float>& getWidth() const { return w_; }

private:
  QXPointT<float> w_;
};

// The box is in glyph space too. With d1 the glyph gives a shape alone and takes the current
// colour, whereas d0 lets it set its own. Since this class derives from the d0 class, check for d1
// first.
class QXPDFOperatorSetWidthBBox : public QXPDFOperatorSetWidth {
  QXPDF_OPERATOR_KIND(QXPDFOperatorSetWidthBBox, QXPDFOperatorSetWidth, 0x9E395FECu, QXPDFN_d1, 0x200)
  QXPDFOperatorSetWidthBBox(const QXPointT<float>& w, const QXPDFRect& box) : QXPDFOperatorSetWidth(w), box_(box) {}
  const QXPDFRect& getBBox() const { return box_; }

private:
  QXPDFRect box_;
};

class QXPDFOperatorSetColorSpaceStroke : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorSetColorSpaceStroke, QXPDFOperator, 0x0F763E2Bu, QXPDFN_CS, 0x400)
  explicit QXPDFOperatorSetColorSpaceStroke(QXPDFName family) : family_(family) {}
  // The family name alone. Parameters of the space, such as an ICC profile or the palette of an
  // indexed space, are not carried.
  QXPDFName getValue() const { return family_; }

private:
  QXPDFName family_;
};

// The nonstroking operator derives from the stroking one, so a cast to the stroking class succeeds
// for cs as well. Compare the keyword or test for this class before treating the change as one of
// stroke.
class QXPDFOperatorSetColorSpaceNonstroke : public QXPDFOperatorSetColorSpaceStroke {
  QXPDF_OPERATOR_KIND(QXPDFOperatorSetColorSpaceNonstroke, QXPDFOperatorSetColorSpaceStroke, 0x27CB491Fu,
                      QXPDFN_cs, 0x400)
  explicit QXPDFOperatorSetColorSpaceNonstroke(QXPDFName family) : QXPDFOperatorSetColorSpaceStroke(family) {}
};

// SC and the colour-setting family: the colour-space family and the new colour.
class QXPDFOperatorSetColorStroke : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorSetColorStroke, QXPDFOperator, 0x4F806D91u, QXPDFN_SC, 0x400)
  QXPDFOperatorSetColorStroke(QXPDFName family, QXPDFColor* color);
  ~QXPDFOperatorSetColorStroke() override;
  // Hands out a counted pointer to the colour the operator holds, so the caller may keep it after
  // the operator is gone. It is not const, so it needs a non-const operator.
  QXPtr<QXPDFColor> getValue() { return color_; }
  QXPDFName getColorSpaceFamily() const { return family_; }

private:
  QXPDFName family_;
  QXPtr<QXPDFColor> color_;
};

// For operators that work in whichever space is current: the family has to come from the caller,
// since the keyword does not determine it.
#define QXPDF_COLOR_OPERATOR(Class, Base, Id, Keyword)                          \
  class Class : public Base {                                                   \
    QXPDF_OPERATOR_KIND(Class, Base, Id, Keyword, 0x400)                        \
    Class(QXPDFName family, QXPDFColor* color) : Base(family, color) {}         \
  };
// The keyword fixes the family, so the public constructor takes just the colour. The protected one
// lets a derived class pass its family up: the class for g calls the two-argument constructor of
// the class for G, and would not compile without it.
#define QXPDF_DEVICE_COLOR_OPERATOR(Class, Base, Id, Keyword, Family)          \
  class Class : public Base {                                                   \
    QXPDF_OPERATOR_KIND(Class, Base, Id, Keyword, 0x400)                        \
    explicit Class(QXPDFColor* color) : Base(QXPDFName(Family), color) {}       \
                                                                                \
  protected:                                                                    \
    Class(QXPDFName family, QXPDFColor* color) : Base(family, color) {}         \
  };

// Bases must be defined before the classes that use them, which sets the order here. scn derives
// from SCN and not from sc, so a test for the sc class misses it; g, rg and k derive from G, RG
// and K in turn. To tell stroke from fill, go by keyword rather than by one common class.
QXPDF_COLOR_OPERATOR(QXPDFOperatorSetColorStroke2, QXPDFOperatorSetColorStroke, 0x3C7AD60Cu, QXPDFN_SCN)
QXPDF_COLOR_OPERATOR(QXPDFOperatorSetColorNonstroke, QXPDFOperatorSetColorStroke, 0xE0F9FC13u, QXPDFN_sc)
QXPDF_COLOR_OPERATOR(QXPDFOperatorSetColorNonstroke2, QXPDFOperatorSetColorStroke2, 0x43FA768Du, QXPDFN_scn)
QXPDF_DEVICE_COLOR_OPERATOR(QXPDFOperatorSetDeviceGrayStroke, QXPDFOperatorSetColorStroke, 0x3B72BEAAu, QXPDFN_G,
                            QXPDFN_DeviceGray)
QXPDF_DEVICE_COLOR_OPERATOR(QXPDFOperatorSetDeviceGrayNonstroke, QXPDFOperatorSetDeviceGrayStroke, 0xF0246535u,
                            QXPDFN_g, QXPDFN_DeviceGray)
QXPDF_DEVICE_COLOR_OPERATOR(QXPDFOperatorSetDeviceRGBStroke, QXPDFOperatorSetColorStroke, 0x1E044E98u, QXPDFN_RG,
                            QXPDFN_DeviceRGB)
QXPDF_DEVICE_COLOR_OPERATOR(QXPDFOperatorSetDeviceRGBNonstroke, QXPDFOperatorSetDeviceRGBStroke, 0xB1D1E9F2u,
                            QXPDFN_rg, QXPDFN_DeviceRGB)
QXPDF_DEVICE_COLOR_OPERATOR(QXPDFOperatorSetDeviceCMYKStroke, QXPDFOperatorSetColorStroke, 0x9FB5E02Au, QXPDFN_K,
                            QXPDFN_DeviceCMYK)
QXPDF_DEVICE_COLOR_OPERATOR(QXPDFOperatorSetDeviceCMYKNonstroke, QXPDFOperatorSetDeviceCMYKStroke, 0xF409CF75u,
                            QXPDFN_k, QXPDFN_DeviceCMYK)

class QXPDFOperatorShadingPattern : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorShadingPattern, QXPDFOperator, 0x8B1EE0ADu, QXPDFN_sh, 0x800)
  explicit QXPDFOperatorShadingPattern(QXPDFShading* shading);
  ~QXPDFOperatorShadingPattern() override;
  // Defined out of line because the member has the base type QXRCObject and has to be converted
  // back to QXPDFShading, which is only declared here.
  QXPDFShading* getShading() const;

private:
  // Held through its reference-counted base, so this header can manage the lifetime without the
  // full definition of QXPDFShading.
  QXPtr<QXRCObject> shading_;
};

// An inline image arrives as BI, ID and EI. These two are bare brackets; the image data belong to
// the ID operator between them.
QXPDF_PLAIN_OPERATOR(QXPDFOperatorBeginInlineImage, 0x6DBD4916u, QXPDFN_BI, 0x1000)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorEndInlineImage, 0x4C652C34u, QXPDFN_EI, 0x1000)

class QXPDFOperatorInlineImageData : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorInlineImageData, QXPDFOperator, 0x93C0628Du, QXPDFN_ID, 0x1000)
  QXPDFOperatorInlineImageData();
  // Must be defined where QXPDFOperatorXObjectImageImpl is complete: unique_ptr deletes it there,
  // and an inline default destructor would not compile with the forward declaration alone.
  ~QXPDFOperatorInlineImageData() override;
  int getId() const { return id_; }
  // The image's result stream (the stored JPEG data, a BMP or a PNG); null when none.
  QXPDFBuffer* getStream() const;
  QXPDFBuffer* getResultStream() const { return getStream(); }
  int getResultStreamType() const;
  QXPDFBuffer* getJpegStream() const;
  bool isStencilMask() const;
  // The data as they stood in the content, and as decoded by the filters.
  QXPDFBuffer* getRawStream() const { return raw_.get(); }
  QXPDFBuffer* getDecodedStream() const { return decoded_.get(); }
  // The resource name of a named colour space (empty for the device names).
  QXName getColorSpaceResource() const { return colorSpaceResource_; }
  // Still owned by the operator; do not delete it or keep it beyond the operator's life.
  QXPDFOperatorXObjectImageImpl* getImpl() const { return impl_.get(); }
  // The inline-image abbreviation of a filter or colour-space name; empty for others.
  static QXName getAbbreviation(QXPDFName name);

private:
  // There are no public setters; the friendship gives the interpreter access to the private
  // members below.
  friend class QXPDFContentImpl;
  int id_ = 0;
  std::unique_ptr<QXPDFOperatorXObjectImageImpl> impl_;
  QXPtr<QXPDFBuffer> raw_;
  QXPtr<QXPDFBuffer> decoded_;
  QXName colorSpaceResource_;
  // Counted references, so the functions stay alive at least as long as the operator.
  std::vector<QXPtr<QXPDFFunction>> transfer_;
};

// Still abstract: it fixes the keyword Do but leaves the category and the XObject type to the
// derived classes. Comparing keywords cannot tell an image from a form.
class QXPDFOperatorXObject : public QXPDFOperator {
  QX_DECLARE_TYPE_INFO(QXPDFOperatorXObject, QXPDFOperator, 0x21F7A227u)
  QXPDFName getOperator() const override { return QXPDFName(QXPDFN_Do); }
  // The mask of the whole group. Derived classes hide it with their own: called on this class it
  // gives 0xE000, on the form class 0x8000.
  static OperatorCategories category() { return static_cast<OperatorCategories>(0xE000); }
  virtual QXPDFName getXObjType() const = 0;

protected:
  QXPDFOperatorXObject() = default;
};

// Leaves out getOperator(), which the common base already supplies, and adds the subtype that
// tells the derived classes apart.
#define QXPDF_XOBJECT_KIND(Class, Id, Subtype, Cat)                                          \
  QX_DECLARE_TYPE_INFO(Class, QXPDFOperatorXObject, Id)                                      \
  static OperatorCategories category() { return static_cast<OperatorCategories>(Cat); }      \
  OperatorCategories getOperatorCategory() const override { return category(); }             \
  QXPDFName getXObjType() const override { return QXPDFName(Subtype); }

class QXPDFOperatorXObjectPS : public QXPDFOperatorXObject {
  QXPDF_XOBJECT_KIND(QXPDFOperatorXObjectPS, 0x4956324Au, QXPDFN_PS, 0x2000)
  QXPDFOperatorXObjectPS() = default;
};

// Do of an image XObject, read by the image readers into its result stream.
class QXPDFOperatorXObjectImage : public QXPDFOperatorXObject {
  QXPDF_XOBJECT_KIND(QXPDFOperatorXObjectImage, 0xC37D8737u, QXPDFN_Image, 0x4000)
  QXPDFOperatorXObjectImage();
  ~QXPDFOperatorXObjectImage() override;
  int getId() const { return id_; }
  // An image XObject is a stream and so an indirect object; its number and generation identify the
  // image when several Do operators draw it.
  QXPDFObjectIdPair getImageObjectId();
  int getWidth() const;
  int getHeight() const;
  int getBitsPerComponent() const;
  QXPDFColorSpace getColorSpace();
  const std::vector<QXPDFName>* getFilters() const;
  QXPDFBuffer* getStream() const;
  QXPDFBuffer* getResultStream() const { return getStream(); }
  int getResultStreamType() const;
  QXPDFBuffer* getJpegStream() const;
  // A stencil mask has no colours of its own: its samples mark where the current nonstroking
  // colour is painted, so the result stream is not a finished picture.
  bool isStencilMask() const;
  // Where an image has both kinds of mask, PDF lets the soft mask override the explicit one, so
  // test this first.
  bool hasSoftMask() const;
  bool hasExplicitMask() const;
  // The /Mask and /SMask images as image operators; null when there are none.
  QXPtr<QXPDFOperatorXObjectImage> getExplicitMask();
  QXPtr<QXPDFOperatorXObjectImage> getSoftMask();
  QXPDFObjectStream* getStreamObject() const { return stream_.get(); }
  QXPDFOperatorXObjectImageImpl* getImpl() const { return impl_.get(); }

private:
  friend class QXPDFContentImpl;
  // Builds an operator around an existing implementation object. This is why impl_ is a shared_ptr
  // here, while the inline image owns its own through a unique_ptr.
  explicit QXPDFOperatorXObjectImage(std::shared_ptr<QXPDFOperatorXObjectImageImpl> impl);
  int id_ = 0;
  std::shared_ptr<QXPDFOperatorXObjectImageImpl> impl_;
  // A mask is itself an image operator, and a class cannot contain itself by value, hence the
  // pointers.
  QXPtr<QXPDFOperatorXObjectImage> explicitMask_, softMask_;
  QXPtr<QXPDFObjectStream> stream_;
  std::vector<QXPtr<QXPDFFunction>> transfer_;
};

class QXPDFOperatorXObjectForm : public QXPDFOperatorXObject {
  QXPDF_XOBJECT_KIND(QXPDFOperatorXObjectForm, 0x044EA8C1u, QXPDFN_Form, 0x8000)
  QXPDFOperatorXObjectForm();
  ~QXPDFOperatorXObjectForm() override;
  QXPDFForm* getForm() const { return form_.get(); }
  // The box is in form space. Transform it by getMatrix() before comparing it with page content: a
  // box of 0 0 100 50 under the matrix 2 0 0 2 0 0 covers 200 by 100 units of user space.
  const QXPDFRect& getBBox() const;
  const QXTransMatrix& getMatrix() const;

private:
  QXPtr<QXPDFForm> form_;
};

// MP marks a single point and opens nothing, although the opening operators BMC and BDC derive
// from this class. A cast to it therefore does not show whether an EMC will follow.
class QXPDFOperatorMarkedContent : public QXPDFOperator {
  QXPDF_OPERATOR_KIND(QXPDFOperatorMarkedContent, QXPDFOperator, 0x3B8B7DBDu, QXPDFN_MP, 0x10000)
  explicit QXPDFOperatorMarkedContent(const QXName& tag) : tag_(tag) {}
  QXName getTag() const { return tag_; }

private:
  QXName tag_;
};

class QXPDFOperatorBeginMarkedContent : public QXPDFOperatorMarkedContent {
  QXPDF_OPERATOR_KIND(QXPDFOperatorBeginMarkedContent, QXPDFOperatorMarkedContent, 0x7275FDB7u, QXPDFN_BMC,
                      0x10000)
  explicit QXPDFOperatorBeginMarkedContent(const QXName& tag) : QXPDFOperatorMarkedContent(tag) {}
};

class QXPDFOperatorMarkedContentProperty : public QXPDFOperatorMarkedContent {
  QXPDF_OPERATOR_KIND(QXPDFOperatorMarkedContentProperty, QXPDFOperatorMarkedContent, 0xCDD66DA4u, QXPDFN_DP,
                      0x10000)
  QXPDFOperatorMarkedContentProperty(const QXName& tag, QXPDFObjectDictionary* property)
      : QXPDFOperatorMarkedContent(tag), property_(property) {}
  // A new object facade over the property list; the dictionary itself.
  QXPtr<QXPDFObject> getProperty();
  // Gives the same dictionary on each call, so compare this rather than the results of
  // getProperty() to find out whether two operators share a property list.
  QXPtr<QXPDFObjectDictionary> getPropertyDictionary() const { return property_; }

private:
  QXPtr<QXPDFObjectDictionary> property_;
};

// Derives from the DP class and not from BMC, so code that tracks nesting must test for both BMC
// and BDC as openers.
class QXPDFOperatorBeginMarkedContentProperty : public QXPDFOperatorMarkedContentProperty {
  QXPDF_OPERATOR_KIND(QXPDFOperatorBeginMarkedContentProperty, QXPDFOperatorMarkedContentProperty, 0x03B9F5C1u,
                      QXPDFN_BDC, 0x10000)
  QXPDFOperatorBeginMarkedContentProperty(const QXName& tag, QXPDFObjectDictionary* property)
      : QXPDFOperatorMarkedContentProperty(tag, property) {}
};

// EMC names no tag; it closes the latest open BMC or BDC, so a reader needs a stack to know which.
// BX and EX bracket a stretch in which unknown operators are to be ignored without an error.
QXPDF_PLAIN_OPERATOR(QXPDFOperatorEndMarkedContent, 0xA7DEA89Au, QXPDFN_EMC, 0x10000)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorBeginCompatibilitySection, 0x4F2C1FE5u, QXPDFN_BX, 0x20000)
QXPDF_PLAIN_OPERATOR(QXPDFOperatorEndCompatibilitySection, 0x19E34450u, QXPDFN_EX, 0x20000)

#undef QXPDF_COLOR_OPERATOR
#undef QXPDF_DEVICE_COLOR_OPERATOR
#undef QXPDF_PLAIN_OPERATOR
#undef QXPDF_VALUE_OPERATOR

// What laying glyphs out asks of the font in use. Code-consuming calls take the string
// and a position, answer for the one code there and move the position past it.
struct QXPDFGlyphMetrics {
  // Virtual so that a font's implementation can be destroyed through a pointer to this interface.
  virtual ~QXPDFGlyphMetrics() = default;
  // Tells which of the two width calls fits the font: the plain one for horizontal writing, the V
  // form for vertical.
  virtual bool isVertical() const = 0;
  // The index is both input and output: a two-byte code read at 2 leaves it at 4. An
  // implementation must move it forward on every call, even for a code it does not know, or a loop
  // over the string would not end.
  virtual float getGlyphWidth(const std::string& string, size_t& index) const = 0;
  // Also reports the position vector, through vx and vy. The advance counts downward as positive,
  // as in GlyphPosition, whereas PDF font dictionaries store downward vertical advances as
  // negative numbers.
  virtual float getGlyphWidthV(const std::string& string, size_t& index, float& vx, float& vy) const = 0;
};

}  // namespace QXPDFNS
