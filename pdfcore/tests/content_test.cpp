// The content interpreter over bytes of content: the category loop, the nesting rules,
// the operand checks, TJ, XObjects, marked content and inline images.
#include <gtest/gtest.h>

#include <sstream>
#include <zlib.h>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfimage.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfpage.h"
#include "pdfcore/qxpdfshading.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "test_support.h"

namespace content_test {

using namespace QXPDFNS;

// The user pointer given to the reporter must be a vector of int32_t. Codes are kept in the order
// told, which lets tests compare whole sequences and not just counts.
bool record(const QXPDFError& e, void* list) {
  static_cast<std::vector<int32_t>*>(list)->push_back(e.code);
  return false;
}

// Every byte one code of the given width; vertical when asked.
struct FixedMetrics : QXPDFGlyphMetrics {
  // In thousandths of the font size: at size 10 one glyph advances 5 units, the figure behind the
  // text matrix values expected below.
  float width = 500;
  bool vertical = false;
  bool isVertical() const override { return vertical; }
  float getGlyphWidth(const std::string&, size_t& index) const override {
    // One byte is one glyph: the index moves by one per call, so (ab) counts as two glyphs.
    ++index;
    return width;
  }
  float getGlyphWidthV(const std::string&, size_t& index, float& vx, float& vy) const override {
    ++index;
    vx = 500;
    vy = 900;
    return 1000;
  }
};

QXPtr<QXPDFObjectDictionary> parseDictionary(const std::string& text) {
  QXPDFLexer lexer(text);
  // The parser borrows the lexer by address, and both end with this call; the returned dictionary
  // outlives them.
  QXPDFParser parser(nullptr, &lexer);
  return QXPtr<QXPDFObjectDictionary>(parser.parseObject());
}

// A reading context with direct resources and a recorded reporter.
struct Harness {
  explicit Harness(const std::string& resources = "<< >>", bool strict = false) {
    // Strict checking adds reports at the end of the content, such as 1105 and 1099 for "BX 1 2",
    // on which a lax harness stays silent.
    if (strict) reporter.setStateFlag(QXPDFReporter::STRICT_CHECKING, true);
    // An empty string leaves the context with no page resources set, which differs from the
    // default of an empty dictionary.
    if (!resources.empty()) context.setPageResources(parseDictionary(resources));
  }
  QXPtr<QXPDFContent> content(const std::string& bytes) {
    QXPtr<QXPDFContent> c = QXPDFContentFactory::forBuffer(&context, new QXPDFBuffer(bytes), false);
    // The provider captures this harness, so a content must not outlive it. With it widths come
    // from FixedMetrics and not from the font, and the expected positions can be worked out by
    // hand.
    c->getImpl()->setGlyphMetricsProvider([this](QXRCObject*) { return &metrics; });
    return c;
  }
  // The keywords returned for the mask, joined by blanks.
  std::string keywords(const std::string& bytes, uint32_t mask) {
    // A new content is made for each call, so the bytes are read from their start with a fresh
    // state, while warnings go on gathering in the harness.
    QXPtr<QXPDFContent> c = content(bytes);
    std::string out;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(mask)) out += (out.empty() ? "" : " ") + op->serialize();
    return out;
  }
  int count(int32_t code) const { return static_cast<int>(std::count(warnings.begin(), warnings.end(), code)); }

  // The order of the members matters: the reporter takes the address of warnings, and the context
  // those of empty and reporter. Declared in this order, they are built before their users and
  // destroyed after them.
  std::vector<int32_t> warnings;
  QXPDFReporter reporter{record, &warnings};
  std::istringstream empty;
  QXPDFPageImpl context{&empty, &reporter};
  FixedMetrics metrics;
};

const char* kFont = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
// The low eighteen bits, one per category; the highest, 0x20000, is the one that selects BX and EX
// in the nesting cases.
constexpr uint32_t kAll = 0x3FFFF;

TEST(Content, CategoryMaskAndPath) {
  Harness h;
  // A mask of zero returns nothing, and the call runs through to the end of the content.
  EXPECT_EQ(h.keywords("10 10 m 20 20 l S q Q", 0), "");
  QXPtr<QXPDFContent> c = h.content("10 10 m 20 20 l S 5 5 m f");
  // The mask leaves out m and l, yet they are interpreted on the way to S and gather in the path.
  QXPtr<QXPDFOperator> op = c->nextOperator(QXPDFOperator::PathPainting);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->serialize(), "S");
  ASSERT_EQ(c->getPath().size(), 2u);
  EXPECT_TRUE(c->getPath()[0]->isA(QXPDFOperatorMove::getStaticTypeID()));
  EXPECT_TRUE(c->getPath()[1]->isA(QXPDFOperatorLine::getStaticTypeID()));
  op = c->nextOperator(QXPDFOperator::PathPainting);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->serialize(), "f");
  // The path of S could still be read after S was returned; by the time f comes it has been
  // dropped, and the single element is the second m.
  ASSERT_EQ(c->getPath().size(), 1u);
  EXPECT_FALSE(c->nextOperator(QXPDFOperator::PathPainting));
  // Asking again after the end gives null once more, so a caller may repeat the call.
  EXPECT_FALSE(c->nextOperator(QXPDFOperator::PathPainting));
  // Operators without operands are the shared instances; F is f.
  Harness g;
  QXPtr<QXPDFContent> d = g.content("q F f Q");
  // The declarators are evaluated from left to right: a is q, b is F and e is f.
  QXPtr<QXPDFOperator> a = d->nextOperator(kAll), b = d->nextOperator(kAll), e = d->nextOperator(kAll);
  EXPECT_EQ(b.get(), e.get());
  EXPECT_EQ(a.get(), sharedOperator(QXPDFN_q).get());
}

TEST(Content, TextMatrixMovesAfterEachShownString) {
  Harness h(kFont);
  QXPtr<QXPDFContent> c = h.content("BT /F1 10 Tf (ab) Tj (c) Tj ET");
  QXPtr<QXPDFOperator> first = c->nextOperator(QXPDFOperator::TextShowing);
  ASSERT_TRUE(first);
  // The operator is returned before its text moves the matrix, so a caller sees where the string
  // starts. The advance shows from the next call on.
  EXPECT_TRUE(c->getTextState().getTextMatrix().isIdentity());
  ASSERT_TRUE(c->nextOperator(QXPDFOperator::TextShowing));
  // Two glyphs of 500 at size 10: 10 units.
  EXPECT_FLOAT_EQ(c->getTextState().getTextMatrix().e, 10.0f);
  // The total width is in glyph units, 500 + 500, without the font size.
  EXPECT_FLOAT_EQ(static_cast<QXPDFOperatorShowText*>(first.get())->getTotalWidth(), 1000.0f);
  // Tz scales the advance; the quote operators move to the next line first.
  QXPtr<QXPDFContent> d = h.content("BT /F1 10 Tf 50 Tz 12 TL (ab) ' 3 4 (c) \" ET");
  ASSERT_TRUE(d->nextOperator(QXPDFOperator::TextShowing));
  // The quote operator moves down by the leading of 12 before its text is shown.
  EXPECT_FLOAT_EQ(d->getTextState().getTextMatrix().f, -12.0f);
  QXPtr<QXPDFOperator> dq = d->nextOperator(QXPDFOperator::TextShowing);
  ASSERT_TRUE(dq);
  // A new line starts from the start of the line and not from the end of (ab), so the advance of
  // that string is gone and the leading is taken once more, to -24.
  EXPECT_FLOAT_EQ(d->getTextState().getTextMatrix().e, 0.0f);
  EXPECT_FLOAT_EQ(d->getTextState().getTextMatrix().f, -24.0f);
  auto* q2 = static_cast<QXPDFOperatorShowTextNextLine2*>(dq.get());
  EXPECT_FLOAT_EQ(q2->getWordSpacing(), 3.0f);
  EXPECT_FLOAT_EQ(q2->getCharSpacing(), 4.0f);
  // The spacings given to the double quote operator stay in the graphics state after it, as if Tw
  // and Tc had set them.
  EXPECT_FLOAT_EQ(d->getGraphicState().getTextState().charSpacing, 4.0f);
}

TEST(Content, NestingRules) {
  // A row gives the content, the category mask, the keywords that should be returned and how often
  // one code should be told. A count of 0 states that the code is absent; other codes are not
  // looked at.
  struct Case {
    const char* content;
    uint32_t mask;
    const char* returned;
    int32_t code;
    int count;
  };
  // An operator that breaks nesting is told and not returned: in BT BT ET the second BT goes and
  // ET closes the first. Operands are taken from the top, so 1 2 3 m works and /Foo stays below 5
  // w, but 5 l lacks one. J refuses 1.5 and the next operator still runs. R and r pass as RG and
  // rg. In /P 5 BDC EMC the refused BDC still opens a level, since its EMC is returned.
  const Case cases[] = {
      {"Q", 0x2, "", 1100, 1},
      {"q Q", 0x2, "q Q", 1100, 0},
      {"BT BT ET", 0x20, "BT ET", 1101, 1},
      {"ET", 0x20, "", 1102, 1},
      {"EMC", 0x10000, "", 1102, 1},
      {"/Tag BMC EMC EMC", 0x10000, "BMC EMC", 1102, 1},
      {"EI", 0x1000, "", 1102, 1},
      {"EX BX EX", 0x20000, "BX EX", 1102, 1},
      {"T*", 0x80, "", 1102, 1},
      {"1 2 Td", 0x80, "", 1102, 1},
      {"BT 1 2 Td T* 1 0 0 1 5 5 Tm ET", 0x80, "Td T* Tm", 1102, 0},
      {"1 2 3 m", 0x4, "m", 1098, 0},
      {"5 l", 0x4, "", 1098, 1},
      {"1.5 J 2 w", 0x1, "w", 1098, 1},
      {"/Foo 5 w", 0x1, "w", 1098, 0},
      {"[1 /x] 0 d", 0x1, "", 1098, 1},
      {"0 0 1 R 0 0 1 r", 0x400, "RG rg", 2130, 0},
      {"/P <</MCID 3>> BDC EMC", 0x10000, "BDC EMC", 1102, 0},
      {"/P 5 BDC EMC", 0x10000, "EMC", 1098, 1},
      {"/X Do", 0x4000, "", 1067, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // A harness of its own for each row keeps the warnings of earlier rows out of the count.
    Harness h;
    EXPECT_EQ(h.keywords(c.content, c.mask), c.returned);
    EXPECT_EQ(h.count(c.code), c.count);
  }
}

TEST(Content, StrictEndChecksAndLeftOperands) {
  Harness strict("<< >>", true);
  strict.keywords("BX 1 2", kAll);
  // The order is part of the check: the open BX is told first, then the leftover operands, with
  // one report for the two of them.
  EXPECT_EQ(strict.warnings, (std::vector<int32_t>{1105, 1099}));
  Harness lax;
  lax.keywords("BX 1 2", kAll);
  EXPECT_TRUE(lax.warnings.empty());
  Harness left("<< >>", true);
  QXPtr<QXPDFContent> c = left.content("1 2 3 m");
  QXPtr<QXPDFOperator> m = c->nextOperator(kAll);
  ASSERT_TRUE(m);
  // m takes the two topmost operands, 2 and 3. The 1 below them stays and gives the single 1099
  // when the content ends.
  EXPECT_EQ(static_cast<QXPDFOperatorMove*>(m.get())->getPoint(), QXPointT<float>(2, 3));
  EXPECT_FALSE(c->nextOperator(kAll));
  EXPECT_EQ(left.warnings, (std::vector<int32_t>{1099}));
  Harness r("<< >>", true);
  r.keywords("0 0 1 R", kAll);
  // The strict reporter is told of R, the spelling that the lax case in NestingRules accepts
  // without this code.
  EXPECT_EQ(r.count(2130), 1);
  // Words no operator reads, and true, stay below the operands that follow them; the
  // operands' number objects are used again for the numbers read next.
  Harness words("<< >>", true);
  QXPtr<QXPDFContent> w = words.content("foo 1 2 m stream true 3.5 -4 l 1 0 0 1 7 8 cm");
  // The calls run in this order, so the operators are m, l and cm; the words between them return
  // nothing.
  QXPtr<QXPDFOperator> wm = w->nextOperator(kAll), wl = w->nextOperator(kAll), wcm = w->nextOperator(kAll);
  ASSERT_TRUE(wm && wl && wcm);
  EXPECT_EQ(static_cast<QXPDFOperatorMove*>(wm.get())->getPoint(), QXPointT<float>(1, 2));
  EXPECT_EQ(static_cast<QXPDFOperatorLine*>(wl.get())->getPoint(), QXPointT<float>(3.5f, -4));
  EXPECT_FLOAT_EQ(w->getGraphicState().getCTM().e, 7.0f);
  EXPECT_FLOAT_EQ(w->getGraphicState().getCTM().f, 8.0f);
  EXPECT_FALSE(w->nextOperator(kAll));
  // The words left below give one report together, not one each.
  EXPECT_EQ(words.warnings, (std::vector<int32_t>{1099}));
}

// Numbers are kept without objects until an operator takes them: more of them than that stack
// holds, colours from them (out of range, past the reals' range, below a name), and what
// is left at the end all come out as from objects.
TEST(Content, NumberOperandsAsFromObjects) {
  // Of the fifteen numbers m takes 14 and 15.5, which leaves thirteen.
  Harness many("<< >>", true);
  QXPtr<QXPDFContent> c = many.content("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15.5 m");
  QXPtr<QXPDFOperator> m = c->nextOperator(kAll);
  ASSERT_TRUE(m);
  EXPECT_EQ(static_cast<QXPDFOperatorMove*>(m.get())->getPoint(), QXPointT<float>(14, 15.5f));
  EXPECT_FALSE(c->nextOperator(kAll));
  EXPECT_EQ(c->getImpl()->parser->getObjectCount(), 13);
  // Index -1 is the top of the stack, here the 13 that lay just below the operands of m. The count
  // and the access include numbers read without an object.
  EXPECT_EQ(c->getImpl()->parser->getObject(-1)->getInteger(), 13);
  EXPECT_EQ(many.warnings, (std::vector<int32_t>{1099}));

  // This is 10 to the 39th, above the largest float of about 3.4 times 10 to the 38th.
  const std::string huge = "1" + std::string(39, '0');
  struct Case {
    std::string content;
    std::vector<int32_t> warnings;
    uint32_t rgb;  // of the fill colour after the content
  };
  // A component out of range is told as 1109 and held to the range, so 1.5 g is white. An operand
  // of the wrong kind or size gives 1098 and the colour set before stays: the 0.5 g of those rows.
  // In the last row rg takes the three numbers on top, and the name below them does no harm.
  const Case cases[] = {
      {"0.2 0.4 0.6 rg", {}, QXColor(0.2f, 0.4f, 0.6f).getRGB()},
      {"1.5 g", {1109}, 0xFFFFFFu},
      {"0 0 0 1.5 k 0.5 g 0.5 sc", {1109}, QXColor(0.5f).getRGB()},
      {"0.5 g " + huge + " 0 0 rg", {1098}, QXColor(0.5f).getRGB()},
      {"0.5 g /X 0.5 0.5 rg", {1098}, QXColor(0.5f).getRGB()},
      {"0.5 g 0.5 /X 0.5 0.5 0.5 rg", {}, QXColor(0.5f, 0.5f, 0.5f).getRGB()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.content);
    Harness h;
    QXPtr<QXPDFContent> cc = h.content(k.content);
    // The operators themselves do not matter here, but the content must be run to its end before
    // the final colour can be read.
    while (cc->nextOperator(kAll)) {
    }
    EXPECT_EQ(h.warnings, k.warnings);
    ASSERT_TRUE(cc->getGraphicState().getColor().nonstroke);
    EXPECT_EQ(cc->getGraphicState().getColor().nonstroke->getRGB(), k.rgb);
  }
}

// Path and matrix operators are used again once nobody holds them: one held keeps its
// operands, one let go takes the next one's.
TEST(Content, PathOperatorsKeepTheirOperands) {
  const std::string text = "1 2 m 3 4 l f 5 6 m 7 8 l S 1 0 0 1 9 9 cm 2 0 0 2 0 0 cm 0 0 m 10 10 l n";
  const std::vector<QXPointT<float>> points = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {0, 0}, {10, 10}};
  // The e value of the two cm operators in the text, in order.
  const std::vector<float> shifts = {9, 0};
  // Anything that is not an m is taken for an l, which holds here because the text has no other
  // path construction operators.
  auto pointOf = [](const QXPDFOperator* op) {
    if (const auto* move = dynamic_cast<const QXPDFOperatorMove*>(op)) return move->getPoint();
    return static_cast<const QXPDFOperatorLine*>(op)->getPoint();
  };
  for (const bool hold : {true, false}) {
    SCOPED_TRACE(hold ? "held" : "let go");
    Harness h;
    QXPtr<QXPDFContent> c = h.content(text);
    std::vector<QXPtr<QXPDFOperator>> held;
    std::vector<QXPointT<float>> seen;
    std::vector<float> seenShifts;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(kAll)) {
      if (op->isPathConstructionOperator()) seen.push_back(pointOf(op.get()));
      if (auto* cm = dynamic_cast<QXPDFOperatorConcatenateMatrix*>(op.get())) seenShifts.push_back(cm->getMatrix().e);
      // The copied pointer is what keeps the operator from being used again. Without it the loop's
      // own pointer is gone before the next operator is asked for.
      if (hold) held.push_back(op);
    }
    EXPECT_EQ(seen, points);
    EXPECT_EQ(seenShifts, shifts);
    // The held operators are read a second time after the whole content has run, when later m, l
    // and cm operators would have overwritten them if they had been shared.
    std::vector<QXPointT<float>> after;
    std::vector<float> afterShifts;
    for (const auto& op : held) {
      if (op->isPathConstructionOperator()) after.push_back(pointOf(op.get()));
      if (auto* cm = dynamic_cast<QXPDFOperatorConcatenateMatrix*>(op.get())) afterShifts.push_back(cm->getMatrix().e);
    }
    // When the operators were let go, held is empty, and the values seen during the loop are the
    // whole check.
    if (hold) {
      EXPECT_EQ(after, points);
      EXPECT_EQ(afterShifts, shifts);
    }
  }
}

TEST(Content, OperandValuesReachStateAndOperators) {
  Harness h;
  QXPtr<QXPDFContent> c = h.content("150 Tz 2 0 0 2 10 20 cm [3 2] 1 d 4 J 7 Tr");
  // Taken once before anything is read, this object still shows the later values, so it refers to
  // the content's state and is not a snapshot.
  QXPDFGraphicState gs = c->getGraphicState();
  QXPtr<QXPDFOperator> tz = c->nextOperator(kAll);
  ASSERT_TRUE(tz);
  // Tz is written as a percentage and kept as a fraction in both the operator and the state.
  EXPECT_FLOAT_EQ(static_cast<QXPDFOperatorHorizontalScaling*>(tz.get())->getValue(), 1.5f);
  EXPECT_FLOAT_EQ(gs.getTextState().horizontalScaling, 1.5f);
  c->nextOperator(kAll);
  EXPECT_FLOAT_EQ(gs.getCTM().a, 2.0f);
  EXPECT_FLOAT_EQ(gs.getCTM().f, 20.0f);
  QXPtr<QXPDFOperator> d = c->nextOperator(kAll);
  ASSERT_TRUE(d);
  EXPECT_EQ(static_cast<QXPDFOperatorDashPattern*>(d.get())->getValue().getDashArray(), (std::vector<float>{3, 2}));
  EXPECT_FLOAT_EQ(gs.getDashPattern().phase, 1.0f);
  c->nextOperator(kAll);
  c->nextOperator(kAll);
  // The value 4 reaches the state as written, though the PDF standard defines line caps 0 to 2.
  EXPECT_EQ(gs.getLineCap(), 4);
  EXPECT_EQ(gs.getTextState().renderMode, 7);
  // A second cm is applied before the first.
  QXPtr<QXPDFContent> e = h.content("1 0 0 1 5 0 cm 2 0 0 2 0 0 cm");
  while (e->nextOperator(kAll)) {
  }
  EXPECT_FLOAT_EQ(e->getGraphicState().getCTM().a, 2.0f);
  // The scale acts before the shift, so the shift stays 5; in the other order it would be 10.
  EXPECT_FLOAT_EQ(e->getGraphicState().getCTM().e, 5.0f);
}

TEST(Content, TJDeliversOneOperatorPerString) {
  Harness h(kFont);
  QXPtr<QXPDFContent> c = h.content("BT /F1 10 Tf [(A) 100 (B)] TJ [(C) 100] TJ (D) Tj ET");
  QXPtr<QXPDFOperator> a = c->nextOperator(QXPDFOperator::TextShowing);
  ASSERT_TRUE(a);
  // The strings of a TJ array come as ShowText2, which can still be read through the common base
  // QXPDFOperatorShowText.
  EXPECT_TRUE(a->isA(QXPDFOperatorShowText2::getStaticTypeID()));
  EXPECT_EQ(static_cast<QXPDFOperatorShowText*>(a.get())->getString(), "A");
  QXPtr<QXPDFOperator> b = c->nextOperator(QXPDFOperator::TextShowing);
  ASSERT_TRUE(b);
  EXPECT_EQ(static_cast<QXPDFOperatorShowText*>(b.get())->getString(), "B");
  // A's 5 units, then 100 thousandths of 10 to the left.
  EXPECT_FLOAT_EQ(c->getTextState().getTextMatrix().e, 4.0f);
  ASSERT_TRUE(c->nextOperator(QXPDFOperator::TextShowing));
  // C is shown where B ended: 4 plus the 5 units of B.
  EXPECT_FLOAT_EQ(c->getTextState().getTextMatrix().e, 9.0f);
  // The trailing adjustment moves before D is shown.
  QXPtr<QXPDFOperator> d = c->nextOperator(QXPDFOperator::TextShowing);
  ASSERT_TRUE(d);
  // From 9, C adds 5 units and the trailing 100 takes 1 away, which gives 13. The array ends
  // without another string, so its last number has to be carried over to the next shown text.
  EXPECT_FLOAT_EQ(c->getTextState().getTextMatrix().e, 13.0f);
  EXPECT_FALSE(c->nextOperator(QXPDFOperator::TextShowing));
  Harness bad(kFont);
  // The array is told as faulty once, and of its two strings just one is delivered; the
  // interpreter goes on to ET.
  EXPECT_EQ(bad.keywords("BT /F1 10 Tf [(A) /X (B)] TJ ET", 0x100), "TJ");
  EXPECT_EQ(bad.count(1098), 1);
}

TEST(Content, TextWithoutFontIsAnError) {
  Harness h;
  QXPtr<QXPDFContent> c = h.content("BT (A) Tj ET");
  try {
    // The loop is expected to leave by the exception; reaching its end means no error was raised,
    // and the line after it records that.
    while (c->nextOperator(kAll)) {
    }
    ADD_FAILURE() << "no error";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 235);
  }
  // A font the resources lack: told, and the text after it shown in Helvetica.
  Harness missing(kFont);
  // The mask selects Tf and the shown text, so BT and ET are run but not listed.
  EXPECT_EQ(missing.keywords("/F9 12 Tf BT (A) Tj ET", 0x40 | 0x100), "Tf Tj");
  EXPECT_EQ(missing.count(1067), 1);
}

TEST(Content, XObjectsAndMarkedContent) {
  const std::string resources =
      "<< /XObject << /Im << /Subtype /Image /Width 2 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB >> "
      "/PS << /Subtype /PS >> /Fx << /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5] >> "
      "/Bad << /Subtype /Form >> >> /Properties << /OC1 << /Type /OCG >> >> >>";
  Harness h;
  // XObject values must be streams: make them so through the parser of a whole file.
  QXPtr<QXPDFObjectDictionary> res = parseDictionary(resources);
  // This is the dictionary inside res, not a copy, so the replacements made in the loop are seen
  // when res is given to the context.
  QXPtr<QXPDFObjectDictionary> xo(res->get(QXName(UnicodeString(u"XObject"))));
  for (const char* n : {"Im", "PS", "Fx", "Bad"}) {
    QXName key{UnicodeString(n)};
    // The pointer d is taken before the key is removed, so the dictionary stays alive until the
    // new stream takes it over.
    QXPtr<QXPDFObjectDictionary> d(xo->get(key));
    xo->remove(key);
    // The last argument differs for the four, 173, 180, 170 and 166 from their first letters. The
    // stream body is the three bytes q Q.
    xo->put(key, new QXPDFObjectStream(d, reinterpret_cast<const unsigned char*>("q Q"), 3, 100 + n[0]));
  }
  h.context.setPageResources(res);
  QXPtr<QXPDFContent> c = h.content("/Im Do /Im Do /PS Do /Fx Do /Bad Do /OC /OC1 BDC EMC /T <</K 1>> DP");
  QXPtr<QXPDFOperator> i1 = c->nextOperator(kAll), i2 = c->nextOperator(kAll);
  ASSERT_TRUE(i1 && i2);
  // Naming the same image twice gives the same operator object, so an image is not read again for
  // a second Do.
  EXPECT_EQ(i1.get(), i2.get());
  auto* image = static_cast<QXPDFOperatorXObjectImage*>(i1.get());
  EXPECT_EQ(image->getWidth(), 2);
  EXPECT_EQ(image->getHeight(), 3);
  EXPECT_EQ(image->getColorSpace().getFamily(), QXPDFN_DeviceRGB);
  QXPtr<QXPDFOperator> ps = c->nextOperator(kAll);
  ASSERT_TRUE(ps);
  EXPECT_EQ(static_cast<QXPDFOperatorXObject*>(ps.get())->getXObjType(), QXPDFN_PS);
  // A PostScript XObject is still returned, with its type, besides being told once.
  EXPECT_EQ(h.count(2999), 1);
  QXPtr<QXPDFOperator> form = c->nextOperator(kAll);
  ASSERT_TRUE(form);
  EXPECT_FLOAT_EQ(static_cast<QXPDFOperatorXObjectForm*>(form.get())->getMatrix().e, 5.0f);
  EXPECT_FLOAT_EQ(static_cast<QXPDFOperatorXObjectForm*>(form.get())->getBBox().right, 10.0f);
  // The form without /BBox is not returned.
  QXPtr<QXPDFOperator> bdc = c->nextOperator(kAll);
  ASSERT_TRUE(bdc);
  EXPECT_EQ(bdc->serialize(), "BDC");
  // Bad is told for its absent /BBox, and the next operator returned is already BDC.
  EXPECT_EQ(h.count(1067), 1);
  auto* prop = static_cast<QXPDFOperatorMarkedContentProperty*>(bdc.get());
  ASSERT_TRUE(prop->getPropertyDictionary());
  EXPECT_TRUE(prop->getPropertyDictionary()->contains(QXName(UnicodeString(u"Type"))));
  ASSERT_TRUE(prop->getProperty());
  // The property object wraps the very dictionary found through the name OC1 in /Properties, which
  // is why the pointers are compared and not the contents.
  EXPECT_EQ(prop->getProperty()->getImpl(), prop->getPropertyDictionary().get());
  EXPECT_EQ(c->nextOperator(kAll)->serialize(), "EMC");
  QXPtr<QXPDFOperator> dp = c->nextOperator(kAll);
  ASSERT_TRUE(dp);
  // DP takes its dictionary straight from the content here, with no resource behind it.
  EXPECT_EQ(static_cast<QXPDFOperatorMarkedContent*>(dp.get())->getTag().toString(), UnicodeString(u"T"));
  EXPECT_FALSE(c->nextOperator(kAll));
}

// Resources of every kind the operators name, keyed in UTF-8 (the operand written raw, the key
// escaped), in Shift-JIS and by a byte no code page reads: each is found (none was but the
// Shift-JIS ones), the operators carry what they name.
TEST(Content, ResourcesFoundByTheBytesOfTheirNames) {
  struct Name { const char* key; const char* operand; };
  // In each pair the key and the operand are the same bytes once the # escapes are read, whichever
  // side is escaped and whatever the case of the hex digits.
  const Name kNames[] = {
      {"/#E7#94#BB#E5#83#8F", "/\xE7\x94\xBB\xE5\x83\x8F"},
      {"/\xE7\x94\xBB", "/#e7#94#bb"},
      {"/#89#E6#91#9C", "/#89#E6#91#9C"},
      {"/b#80", "/b#80"},
  };
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.operand);
    const std::string k = n.key;
    // The one key is put into four kinds of resource, so gs, BDC, Tf and cs each look it up in a
    // dictionary of their own.
    Harness h("<< /ExtGState << " + k + " << /LW 3 >> >> /Font << " + k +
              " << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> /Properties << " + k +
              " << /Type /OCG >> >> /ColorSpace << " + k + " [/CalRGB << /WhitePoint [0.95 1 1.09] >>] >> >>");
    const std::string o = n.operand;
    QXPtr<QXPDFContent> c = h.content(o + " gs /OC " + o + " BDC EMC BT " + o + " 12 Tf ET " + o + " cs");
    std::string seen;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(kAll)) {
      seen += (seen.empty() ? "" : " ") + op->serialize();
      if (auto* f = dynamic_cast<QXPDFOperatorTextFont*>(op.get())) {
        ASSERT_TRUE(f->getFont());
        // Courier tells the font of the resources from the Helvetica shown when a font is not
        // found; a font alone would not prove the lookup.
        EXPECT_TRUE(f->getFont()->getBaseFont() == QXName("Courier"));
      }
      if (auto* cs = dynamic_cast<QXPDFOperatorSetColorSpaceNonstroke*>(op.get())) {
        // The operator gives the family of the colour space found, not the name written in the
        // content.
        EXPECT_EQ(cs->getValue(), QXPDFN_CalRGB);
      }
      if (auto* bdc = dynamic_cast<QXPDFOperatorMarkedContentProperty*>(op.get())) {
        EXPECT_TRUE(bdc->getPropertyDictionary());
      }
    }
    EXPECT_EQ(seen, "gs BDC EMC BT Tf ET cs");
    EXPECT_EQ(h.count(1067), 0);
  }
}

std::string deflate(const std::string& in) {
  // compress() reads n as the room available and writes the length used into it. compressBound()
  // gives the worst case, and the resize cuts off what was not filled.
  uLongf n = compressBound(in.size());
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(in.data()), in.size());
  out.resize(n);
  return out;
}

std::string hexOf(const std::string& in) {
  static const char k[] = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned so that the shift gives a table index from 0 to 15; a negative
  // char would index before the table.
  for (unsigned char ch : in) {
    out += k[ch >> 4];
    out += k[ch & 15];
  }
  // The closing angle bracket is the end marker of ASCIIHexDecode: "A" becomes "41>".
  return out + ">";
}

TEST(Content, InlineImages) {
  const std::string sixteen(16, '\x45');  // "E" bytes, so the data hold candidates
  {
    Harness h;
    QXPtr<QXPDFContent> c = h.content("7 8 BI /W 4 /H 4 /BPC 8 /CS /G ID " + sixteen + "\nEI\nQ");
    // Each image gives three operators in a row, BI, ID and EI, and the image itself hangs on ID.
    EXPECT_EQ(c->nextOperator(kAll)->serialize(), "BI");
    QXPtr<QXPDFOperator> id = c->nextOperator(kAll);
    ASSERT_TRUE(id);
    auto* img = static_cast<QXPDFOperatorInlineImageData*>(id.get());
    EXPECT_EQ(img->getImpl()->getWidth(), 4);
    EXPECT_EQ(img->getImpl()->getHeight(), 4);
    EXPECT_EQ(img->getImpl()->getBitsPerComponent(), 8);
    EXPECT_EQ(img->getImpl()->getColorSpace().getFamily(), QXPDFN_DeviceGray);
    // The sixteen samples plus the line break before EI, which counts as data in the raw stream.
    EXPECT_EQ(img->getRawStream()->size(), 17);
    // 4 x 4 gray: a BMP result.
    ASSERT_TRUE(img->getResultStream());
    EXPECT_EQ(img->getResultStreamType(), 2);
    EXPECT_EQ(img->getResultStream()->toString().substr(0, 2), "BM");
    EXPECT_EQ(c->nextOperator(kAll)->serialize(), "EI");
    EXPECT_FALSE(c->nextOperator(kAll));
    // The two operands pushed before BI are still there (Q took nothing).
    EXPECT_EQ(c->getImpl()->parser->getObjectCount(), 2);
    EXPECT_EQ(h.count(1100), 1);
  }
  {
    // Data holding "EI " followed by bytes that are no content, then an image followed by
    // another inline image rather than Q.
    Harness h;
    const std::string data = "xxEI \x01\x02\x7f\x80";
    QXPtr<QXPDFContent> c =
        h.content("BI /W 1 /H 1 /BPC 8 /CS /RGB ID " + data + " EI BI /W 1 /H 1 /BPC 8 /CS /G ID z EI 0 g");
    // This runs a content of its own, so c has not been read yet and the next call returns its
    // first BI.
    EXPECT_EQ(h.keywords("BI /W 1 /H 1 /BPC 8 /CS /RGB ID " + data + " EI BI /W 1 /H 1 /BPC 8 /CS /G ID z EI 0 g",
                         kAll),
              "BI ID EI BI ID EI g");
    c->nextOperator(kAll);
    QXPtr<QXPDFOperator> id = c->nextOperator(kAll);
    ASSERT_TRUE(id);
    // The first EI is followed by bytes that cannot be content and is kept as data. The blank
    // before the real EI belongs to the raw stream as well.
    EXPECT_EQ(static_cast<QXPDFOperatorInlineImageData*>(id.get())->getRawStream()->toString(), data + " ");
    EXPECT_TRUE(h.warnings.empty());
  }
  {
    // Filters in order, abbreviated or not; a declared length ends the data.
    Harness h;
    const std::string raw = "ABCDEFGHIJ";
    // Encoded by deflate first and hex last, so the filters, which are listed in the order of
    // decoding, start with hex.
    const std::string coded = hexOf(deflate(raw));
    for (const std::string& f : {std::string("/F [/AHx /Fl]"), std::string("/Filter [/ASCIIHexDecode /FlateDecode]")}) {
      QXPtr<QXPDFContent> c = h.content("BI /W 10 /H 1 /BPC 8 /CS /G " + f + " ID " + coded + " EI");
      c->nextOperator(kAll);
      QXPtr<QXPDFOperator> id = c->nextOperator(kAll);
      ASSERT_TRUE(id);
      auto* img = static_cast<QXPDFOperatorInlineImageData*>(id.get());
      // The abbreviated and the full spelling end up as the same full names, so later code has one
      // form to handle.
      EXPECT_EQ(*img->getImpl()->getFilters(), (std::vector<QXPDFName>{QXPDFN_ASCIIHexDecode, QXPDFN_FlateDecode}));
      EXPECT_EQ(img->getDecodedStream()->toString(), raw);
    }
    // ASCII85 data end at their end marker: an "EI" and an operator inside them are data (the
    // filter skips the spaces).
    for (const std::string data : {"9jqo^EI q BlbD-~>", "9jqo^EI Q\nBlbD-~>", "9jqo^BlbD-~>"}) {
      SCOPED_TRACE(data);
      const std::string content = "BI /W 1 /H 1 /BPC 8 /CS /G /F /A85 ID " + data + " EI 0 g";
      EXPECT_EQ(h.keywords(content, kAll), "BI ID EI g");
      QXPtr<QXPDFContent> c = h.content(content);
      c->nextOperator(kAll);
      QXPtr<QXPDFOperator> id = c->nextOperator(kAll);
      ASSERT_TRUE(id);
      // The raw stream keeps the end marker of the data and the blank before EI.
      EXPECT_EQ(static_cast<QXPDFOperatorInlineImageData*>(id.get())->getRawStream()->toString(), data + " ");
    }
    QXPtr<QXPDFContent> l = h.content("BI /W 4 /H 1 /BPC 8 /CS /G /L 4 ID EI q EI Q");
    l->nextOperator(kAll);
    QXPtr<QXPDFOperator> id = l->nextOperator(kAll);
    ASSERT_TRUE(id);
    // With /L the four bytes after the blank that follows ID are the data, although they begin
    // with EI. No blank is added at the end, unlike in the images without a length.
    EXPECT_EQ(static_cast<QXPDFOperatorInlineImageData*>(id.get())->getRawStream()->toString(), "EI q");
  }
  struct Bad {
    const char* content;
    const char* returned;
    int32_t code;
  };
  // The faults in order: ID without BI, a key without a value, a number in the place of a key,
  // decode parameters with no filter, a number among the filters, and no EI. Faulty dictionaries
  // still give the three operators, while an image without an end gives its BI alone.
  const Bad bad[] = {
      {"ID x EI", "", 1102},  // and EI alone once more
      {"BI /W 1 /H ID x EI", "BI ID EI", 1104},
      {"BI 5 /W ID x EI", "BI ID EI", 1103},
      {"BI /W 1 /DP [null << /Predictor 12 >>] ID x EI", "BI ID EI", 1088},
      {"BI /W 1 /F [/AHx 5] ID 41> EI", "BI ID EI", 1042},
      {"BI /W 1 ID xxxxxxxx", "BI", 1105},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.content);
    Harness h;
    EXPECT_EQ(h.keywords(b.content, 0x1000), b.returned);
    // Code 1102 is told twice for the first row: ID has no BI, and then the x is passed over and
    // EI has none either.
    EXPECT_EQ(h.count(b.code), b.code == 1102 ? 2 : 1);
  }
}

TEST(Content, ResultStreamJoinsContentsArray) {
  // The objects are numbered from 1 in the order of the list, as the references show: /Kids names
  // object 3, the third entry.
  const std::string file = pdfcore_test::assemble({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R 6 0 R] >>",
      "<< /Length 1 >>\nstream\nq\nendstream",
      "<< /Length 2 >>\nstream\n0]\nendstream",
      "<< /Length 1 >>\nstream\nQ\nendstream",
  });
  std::istringstream in(file);
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf(new QXPDF(record, &warnings));
  ASSERT_EQ(pdf->begin(in, true, static_cast<int>(file.size())), 0);
  QXPtr<QXPDFPage> page = pdf->getPage(1);
  ASSERT_TRUE(page);
  uint32_t flags = 0;
  {
    // The content takes the address of flags and writes to it again when it is released, so flags
    // is declared outside the block and outlives it.
    QXPtr<QXPDFContent> c = QXPDFContentFactory::forPage(page->getContext(), 1, &flags);
    EXPECT_EQ(flags, 1u);
    // The three streams are read as one. A line break follows q and Q but not 0], where the
    // bracket already keeps the tokens apart.
    EXPECT_EQ(c->getResultStream()->toString(), "q\r\n0]Q\r\n");
    std::string ops;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(kAll)) ops += op->serialize();
    // The stray number and bracket in the middle give no operator and do not stop the Q after
    // them.
    EXPECT_EQ(ops, "qQ");
  }
  // The bit was set while the content lived and is cleared when the block releases it.
  EXPECT_EQ(flags, 0u);
}

TEST(Content, ContentsArrayWithANonStream) {
  for (const char* contents : {"[4 0 R 5 0 R]", "[5 0 R 4 0 R]"}) {
    SCOPED_TRACE(contents);
    const std::string file = pdfcore_test::assemble({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents ") + contents + " >>",
        "<< /Length 7 >>\nstream\nq 1 w Q\nendstream",
        "42",
    });
    std::istringstream in(file);
    std::vector<int32_t> warnings;
    QXPtr<QXPDF> pdf(new QXPDF(record, &warnings));
    ASSERT_EQ(pdf->begin(in, true, static_cast<int>(file.size())), 0);
    QXPtr<QXPDFPage> page = pdf->getPage(1);
    QXPtr<QXPDFContent> c = QXPDFContentFactory::forPage(page->getContext(), 1);
    std::string ops;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(kAll)) ops += op->serialize();
    // The character after the bracket tells the order. A stream before the non-stream is still
    // read; with the non-stream first, the stream after it is not reached and nothing is returned.
    EXPECT_EQ(ops, contents[1] == '4' ? "qwQ" : "");
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), 1047), 1);
  }
}

}  // namespace content_test

namespace content_test {

TEST(Content, PageFacadeStartsInterpreters) {
  // Object 4 is the page content, 5 the Type 3 font with its glyph in 6, 7 a tiling pattern, and 8
  // a pattern without /PatternType, which makes it fail to read.
  const std::string file = pdfcore_test::assemble({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> "
      "/Pattern << /P 7 0 R /Q 8 0 R >> >> >>",
      "<< /Length 3 >>\nstream\nq Q\nendstream",
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 "
      "/LastChar 97 /Widths [100] /Encoding << /Differences [97 /a] >> /CharProcs << /a 6 0 R >> >>",
      "<< /Length 21 >>\nstream\n100 0 d0 0 0 m 1 1 l\nendstream",
      "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >> /Length 7 "
      ">>\nstream\n0 0 m S\nendstream",
      "<< /PaintType 1 >>",
  });
  std::istringstream in(file);
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf(new QXPDF(record, &warnings));
  ASSERT_EQ(pdf->begin(in, true, static_cast<int>(file.size())), 0);
  QXPtr<QXPDFPage> page = pdf->getPage(1);
  ASSERT_TRUE(page);
  auto ops = [](const QXPtr<QXPDFContent>& c) {
    std::string out;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(0x3FFFF)) out += op->serialize() + " ";
    return out;
  };
  QXPDFPageImpl* context = page->getContext();
  QXPtr<QXPDFObjectDictionary> resources = page->getResources();
  QXPtr<QXPDFObjectDictionary> fonts(context->getDictionaryValue(resources, QXPDFN_Font));
  QXPtr<QXPDFFontType3> t3(context->readFont(context->getDictionaryValue(fonts, QXPDFN_F)).get());
  ASSERT_TRUE(t3);
  QXPtr<QXPDFObjectDictionary> patterns(context->getDictionaryValue(resources, QXPDFN_Pattern));
  QXPtr<QXPDFPatternTiling> tiling(QXPDFPattern::read(context, context->getDictionaryValue(patterns, QXPDFN_P)).get());
  // The resources are read while no content is open, and the tiling and font are then handed to
  // beginContent() below.
  ASSERT_TRUE(tiling);
  // Patterns are read once per object: the same object again, a failed read not reported twice.
  EXPECT_EQ(QXPDFPattern::read(context, context->getDictionaryValue(patterns, QXPDFN_P)).get(), tiling.get());
  EXPECT_FALSE(QXPDFPattern::read(context, context->getDictionaryValue(patterns, QXPDFN_Q)));
  EXPECT_FALSE(QXPDFPattern::read(context, context->getDictionaryValue(patterns, QXPDFN_Q)));
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), 1067), 1);
  {
    // This pointer keeps the page content in use until the block ends, which is what the next call
    // runs into.
    QXPtr<QXPDFContent> first = page->beginContent();
    try {
      page->beginContent();
      ADD_FAILURE() << "no error";
    } catch (const QXPDFError& e) {
      EXPECT_EQ(e.code, 9);
    }
    // Patterns, glyphs and appearances may be read while the page content is open; just a second
    // reading of the page itself is refused with code 9.
    EXPECT_EQ(ops(page->beginContent(tiling.get())), "m S ");
    // The page content was started first and is read after the tiling, and its operators are
    // unaffected by that.
    EXPECT_EQ(ops(first), "q Q ");
    EXPECT_EQ(ops(page->beginContent(t3.get(), "a")), "d0 m l ");
    // A glyph the font does not have gives a content without operators, not an error or a null
    // pointer.
    EXPECT_EQ(ops(page->beginContent(t3.get(), "b")), "");
    // The casts choose the overload, since a bare nullptr would not say which source is meant. A
    // null source also gives a content that can be read and is empty.
    EXPECT_EQ(ops(page->beginContent(static_cast<QXPDFFontType3*>(nullptr), "a")), "");
    EXPECT_EQ(ops(page->beginContent(static_cast<QXPDFAnnotation*>(nullptr), QXPDFName(QXPDFN_N))), "");
  }
  // Released: the page content can be read again, and a content keeps its page alive.
  QXPtr<QXPDFContent> again = page->beginContent();
  // The test's own hold on the page goes before anything is read, so the operators below come from
  // a page that the content holds.
  page = nullptr;
  EXPECT_EQ(ops(again), "q Q ");
}

// Every font the contents name and their resources lack, on any page or in any content of the
// document, is shown in one Helvetica kept with the document's fonts.
TEST(Content, OneStandInFontForEveryMissingFont) {
  // The first page has F1 but neither F8 nor F7, and the second has no fonts at all.
  const std::string file = pdfcore_test::assemble({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R /Resources << >> >>",
      "<< /Length 40 >>\nstream\nBT /F8 10 Tf (A) Tj /F1 9 Tf /F7 8 Tf ET\nendstream",
      "<< /Length 22 >>\nstream\nBT /F9 10 Tf (A) Tj ET\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  });
  std::istringstream in(file);
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf(new QXPDF(record, &warnings));
  ASSERT_EQ(pdf->begin(in, true, static_cast<int>(file.size())), 0);
  // The fonts the Tf operators of a content set, by the name they give.
  auto fonts = [](const QXPtr<QXPDFContent>& c) {
    std::vector<std::pair<std::string, QXPDFFont*>> out;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(QXPDFOperator::TextState)) {
      // The mask returns the other text state operators too, so Tf is picked out by its class
      // before the cast.
      if (!op->isA(QXPDFOperatorTextFont::getStaticTypeID())) continue;
      const auto* tf = static_cast<const QXPDFOperatorTextFont*>(op.get());
      std::string name;
      tf->getFontName().toString().toUTF8String(name);
      out.emplace_back(name, tf->getFont());
    }
    return out;
  };
  std::vector<std::pair<std::string, QXPDFFont*>> seen;
  for (int number : {1, 2, 1}) {
    QXPtr<QXPDFPage> page = pdf->getPage(number);
    ASSERT_TRUE(page);
    for (const auto& f : fonts(page->beginContent())) seen.push_back(f);
    QXPtr<QXPDFContent> field = QXPDFContentFactory::forBuffer(page->getContext(), new QXPDFBuffer("/Helv 0 Tf"), false);
    for (const auto& f : fonts(field)) seen.push_back(f);
  }
  // Page 1 sets F8, F1 and F7 and the field Helv, which makes 4; page 2 sets F9 and Helv, which
  // makes 2. With page 1 read twice that is 4 + 2 + 4.
  ASSERT_EQ(seen.size(), 10u);
  QXPDFFont* standIn = seen[0].second;
  ASSERT_TRUE(standIn);
  EXPECT_EQ(standIn->getBaseFont().toString(), UnicodeString(u"Helvetica"));
  for (const auto& [name, font] : seen) {
    if (name == "F1") {
      // F1 is itself a Helvetica, so the base font would not tell the two apart and the addresses
      // are compared.
      EXPECT_NE(font, standIn) << "the page's own font";
    } else {
      EXPECT_EQ(font, standIn) << name;
    }
  }
}

}  // namespace content_test

namespace content_test {

TEST(ContentHostile, DeepSavesLongTokensAndOpenImages) {
  {
    // A million q: the state copies stop at a bound, the nesting still balances.
    Harness h;
    std::string bytes;
    for (int i = 0; i < 1000000; ++i) bytes += "q ";
    bytes += "2 w Q Q 7 w";
    QXPtr<QXPDFContent> c = h.content(bytes);
    int count = 0;
    while (c->nextOperator(QXPDFOperator::SpecialGraphicsState)) ++count;
    // The million q and the two Q after them: each is returned even where no further state is
    // saved.
    EXPECT_EQ(count, 1000002);
    // The saved states are bounded apart from the nesting count, so deep nesting cannot make
    // memory grow without limit.
    EXPECT_LE(c->getImpl()->stack.size(), QXPDFContentImpl::MAX_SAVED_STATES);
    // The last w comes after the two Q, so its value stands whatever they restored.
    EXPECT_EQ(c->getGraphicState().getLineWidth(), 7);
    EXPECT_TRUE(h.warnings.empty());
  }
  {
    Harness h(kFont);
    const std::string big(40000, '7');
    // The tokens are a name, a number, two kinds of string and a real with 40000 digits on both
    // sides of its point, each far longer than usual content has.
    const std::string content = "/" + std::string(40000, 'n') + " " + big + " w (" + std::string(40000, 's') +
                                ") BT /F1 1 Tf <" + std::string(40000, 'a') + "> Tj ET " + big + "." + big + " M";
    // What these tokens give is left open; the check is that the interpreter gets through them
    // without throwing.
    EXPECT_NO_THROW(h.keywords(content, 0x3FFFF));
  }
  {
    Harness h;
    // Every byte but the last could begin an EI, and none does. The search has to end at the end
    // of the bytes, with BI as the single operator returned.
    EXPECT_EQ(h.keywords("BI /W 1 /H 1 ID " + std::string(100000, 'E') + "x", 0x3FFFF), "BI");
    EXPECT_EQ(h.count(1105), 1);
  }
}

}  // namespace content_test

namespace content_test {

// The annotation source reads the first state of the normal appearance, whatever /AS says.
TEST(Content, AnnotationAppearanceReadsTheFirstState) {
  // The two states have different contents so that the result tells which was read: Off paints a
  // path and On just saves and restores.
  const std::string file = pdfcore_test::assemble({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AS /On /AP << /N << /Off 5 0 R /On 6 0 R >> >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 7 >>\nstream\n0 0 m S\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 3 >>\nstream\nq Q\nendstream",
  });
  std::istringstream in(file);
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf(new QXPDF(record, &warnings));
  ASSERT_EQ(pdf->begin(in, true, static_cast<int>(file.size())), 0);
  QXPtr<QXPDFPage> page = pdf->getPage(1);
  // An assertion, because the annotation at index 0 is asked for next.
  ASSERT_EQ(page->getAnnotationCount(), 1);
  QXPtr<QXPDFAnnotation> annotation = page->getAnnotation(0);
  ASSERT_TRUE(annotation);
  auto ops = [](const QXPtr<QXPDFContent>& c) {
    std::string out;
    while (QXPtr<QXPDFOperator> op = c->nextOperator(0x3FFFF)) out += op->serialize() + " ";
    return out;
  };
  // These are the operators of Off, the first entry of /N, although /AS names On.
  EXPECT_EQ(ops(page->beginContent(annotation.get(), QXPDFName(QXPDFN_N))), "m S ");
  // The /AP dictionary has neither this entry nor the one asked for next, and both give an empty
  // content.
  EXPECT_EQ(ops(page->beginContent(annotation.get(), QXPDFName(QXPDFN_D))), "");
  EXPECT_EQ(ops(page->beginContent(annotation.get(), QXPDFName(QXPDFN_X))), "");
}

}  // namespace content_test

namespace content_test {

// Image XObjects through the interpreter: the image readers' result streams and masks.
TEST(Content, ImageXObjectsCarryResultStreamsAndMasks) {
  // The type is the kind of result stream expected: 1 for the JPEG file, 2 for plain gray and 3
  // for the image with a soft mask.
  struct Case {
    const char* file;
    int type;
    bool softMask;
  };
  for (const Case& c : {Case{"jpeg", 1, false}, Case{"smask", 3, true}, Case{"gray8", 2, false}}) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path =
        std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data/images" / (std::string(c.file) + ".pdf");
    std::ifstream in(path, std::ios::binary);
    QXPtr<QXPDF> pdf(new QXPDF(nullptr, nullptr));
    ASSERT_EQ(pdf->begin(in, true, static_cast<int>(std::filesystem::file_size(path))), 0);
    // The page is a temporary that goes at the end of this statement; the content keeps it alive
    // for the reading below.
    QXPtr<QXPDFContent> content = pdf->getPage(1)->beginContent();
    QXPtr<QXPDFOperator> op = content->nextOperator(QXPDFOperator::XObjectImage);
    ASSERT_TRUE(op);
    auto* image = static_cast<QXPDFOperatorXObjectImage*>(op.get());
    ASSERT_TRUE(image->getResultStream());
    EXPECT_EQ(image->getResultStreamType(), c.type);
    // getStream() hands out the result stream itself, not the encoded data of the file.
    EXPECT_EQ(image->getStream(), image->getResultStream());
    EXPECT_EQ(image->hasSoftMask(), c.softMask);
    EXPECT_EQ(bool(image->getSoftMask()), c.softMask);
    if (c.softMask) { EXPECT_GT(image->getSoftMask()->getWidth(), 0); }
    // The JPEG stream is there just for type 1, so a caller has to test it before use.
    EXPECT_EQ(bool(image->getJpegStream()), c.type == 1);
    // An image XObject is an object of the file, so its number is not 0.
    EXPECT_GT(image->getImageObjectId().getObjectNum(), 0u);
  }
}

}  // namespace content_test
