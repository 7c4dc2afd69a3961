// The operator family, glyph layout, the graphic state and ExtGState, soft masks, forms
// and groups, shadings, patterns and the serializer.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfshading.h"
#include "test_support.h"

namespace graphics_test {

using namespace QXPDFNS;

// The list pointer is cast back unchecked, so it must be the vector of int32_t that the reporter
// was built with. Codes are kept in the order of reporting, which lets a test compare the whole
// vector with the list it expects.
bool record(const QXPDFError& e, void* list) {
  static_cast<std::vector<int32_t>*>(list)->push_back(e.code);
  return false;
}

// Objects written in PDF syntax, "N 0 R" resolving through a small table.
struct Objects : QXPDFPageImpl {
  std::istringstream empty;
  std::vector<int32_t> warnings;
  // The reporter hands the address of warnings back to record, so clearing that vector is enough
  // to start a new count for the next case.
  QXPDFReporter reporter{record, &warnings};
  // Keyed by object number alone: the generation number of a reference plays no part in the
  // lookup.
  std::map<uint32_t, QXPDFObjectPtr> table;
  Objects() : QXPDFPageImpl(&empty, nullptr) {}
  QXPDFReporter* getReporter() override { return &reporter; }
  // Direct objects and null pointers come back unchanged. A number missing from the table gives
  // the shared null object, not a null pointer, so a dangling reference acts like a null value.
  // One level is followed: a table entry that is itself a reference is returned as it stands.
  QXPDFObjectPtr resolve(const QXPDFObjectPtr& o) override {
    if (o && o->getObjectType() == QXPDFObjectTypeIndirect) {
      auto it = table.find(static_cast<QXPDFObjectIndirect*>(o.get())->getRef().getObjectNum());
      return it != table.end() ? it->second : QXPDFObjectPtr(QXPDFObjectNull::getShared());
    }
    return o;
  }
  // Reads one object from the start of the text and ignores what follows it. The parser gets this
  // object as its page, so the text may hold references that the table answers.
  QXPDFObjectPtr parse(const std::string& text) {
    QXPDFLexer lexer(text);
    QXPDFParser parser(this, &lexer);
    return parser.parseObject();
  }
  // "<< ... >> stream-bytes" as a stream object.
  QXPDFObjectPtr stream(const std::string& dict, const std::string& bytes, uint32_t pos = 1) {
    // The text must parse to a dictionary, as the stream object is built around it.
    QXPtr<QXPDFObjectDictionary> d(parse(dict));
    // The length is taken from the string and not from a /Length entry, so a test can leave that
    // entry out and the bytes may include zeros.
    return new QXPDFObjectStream(d, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()), pos);
  }
  // For text known to be a dictionary; callers use the result without testing it for null.
  QXPtr<QXPDFObjectDictionary> dict(const std::string& text) { return QXPtr<QXPDFObjectDictionary>(parse(text)); }
  int count(int32_t code) const { return static_cast<int>(std::count(warnings.begin(), warnings.end(), code)); }
};

// The nonstroking scn operator descends from the stroking one, so it answers to the type IDs of
// SetColorStroke2, SetColorStroke and the base. It does not answer to SetColorNonstroke, although
// the names suggest it, so code that looks for nonstroking colour operators by type must ask for
// both.
TEST(Operators, FamilyIdentity) {
  QXPtr<QXPDFOperator> scn2(new QXPDFOperatorSetColorNonstroke2(QXPDFN_DeviceRGB, nullptr));
  EXPECT_TRUE(scn2->isA(QXPDFOperatorSetColorNonstroke2::getStaticTypeID()));
  EXPECT_TRUE(scn2->isA(QXPDFOperatorSetColorStroke2::getStaticTypeID()));
  EXPECT_TRUE(scn2->isA(QXPDFOperatorSetColorStroke::getStaticTypeID()));
  EXPECT_TRUE(scn2->isA(QXPDFOperator::getStaticTypeID()));
  EXPECT_FALSE(scn2->isA(QXPDFOperatorSetColorNonstroke::getStaticTypeID()));
  EXPECT_EQ(scn2->getTypeName(), UnicodeString(u"QXPDFOperatorSetColorNonstroke2"));
  QXPDFObjectString s(std::string("x"));
  std::vector<QXPtr<QXPDFOperator>> shows{new QXPDFOperatorShowText(&s), new QXPDFOperatorShowText2(&s),
                                          new QXPDFOperatorShowTextNextLine1(&s),
                                          new QXPDFOperatorShowTextNextLine2(1, 2, &s)};
  // In the same order as shows, since the loop pairs the two by index.
  const char* keywords[] = {"Tj", "TJ", "'", "\""};
  for (size_t i = 0; i < shows.size(); ++i) {
    // The literal pins the type ID that the four operators share, so a change of that ID fails
    // here even if the class relations stay the same.
    EXPECT_TRUE(shows[i]->isA(0x5D728E41u));
    EXPECT_TRUE(shows[i]->isTextShowingOperator());
    EXPECT_EQ(shows[i]->serialize(), keywords[i]);
  }
  QXPtr<QXPDFOperator> nop = sharedOperator(QXPDFN_empty);
  EXPECT_TRUE(nop->isA(QXPDFOperatorNop::getStaticTypeID()));
  // A category of 0 has no bits to match, so even a mask with every bit set does not select the
  // empty operator.
  EXPECT_EQ(nop->getOperatorCategory(), 0u);
  EXPECT_FALSE(nop->checkOperatorCategory(0xFFFFFFFFu));
  EXPECT_EQ(nop->serialize(), "");
  std::vector<QXPtr<QXPDFOperator>> xobjects{new QXPDFOperatorXObjectImage, new QXPDFOperatorXObjectForm,
                                             new QXPDFOperatorXObjectPS};
  for (const auto& x : xobjects) {
    EXPECT_TRUE(x->checkOperatorCategory(0xE000));
    EXPECT_TRUE(x->isXObjectsOperator());
    EXPECT_EQ(x->serialize(), "Do");
    // 0xE000 covers the three XObject operators together, while 0x4000 alone selects the image.
    // Comparing the two results for each operator checks both that the image matches and that the
    // form and the PS one do not.
    EXPECT_EQ(x->checkOperatorCategory(0x4000), x->isA(QXPDFOperatorXObjectImage::getStaticTypeID()));
  }
  EXPECT_EQ(QXPDFOperatorXObject::category(), 0xE000u);
  struct Abbrev {
    QXPDFNameEnum full;
    const char16_t* abbreviation;
  };
  // An empty expected string means that the name has no short form for inline images, so a caller
  // has to test for an empty result before writing it in place of the full name.
  for (const Abbrev& a : {Abbrev{QXPDFN_ASCII85Decode, u"A85"}, {QXPDFN_FlateDecode, u"Fl"}, {QXPDFN_DeviceGray, u"G"},
                          {QXPDFN_Indexed, u"I"}, {QXPDFN_DeviceN, u""}, {QXPDFN_Pattern, u""}, {QXPDFN_JPXDecode, u""}})
    EXPECT_EQ(QXPDFOperatorInlineImageData::getAbbreviation(a.full).toString(), UnicodeString(a.abbreviation));
}

// Fixed widths, so that the expected totals can be worked out by hand: 600 for a horizontal glyph,
// 1000 for a vertical one. Both width methods move i past the bytes of the code they read, which
// is how the caller finds the next code and its length.
struct Metrics : QXPDFGlyphMetrics {
  bool vertical = false;
  bool twoBytes = false;
  bool isVertical() const override { return vertical; }
  float getGlyphWidth(const std::string& s, size_t& i) const override {
    // The test for a second byte keeps i from passing the end of the string: a lone last byte
    // counts as a code of one byte even when twoBytes is set.
    i += twoBytes && i + 1 < s.size() ? 2 : 1;
    return 600;
  }
  // Reads one byte a code whatever twoBytes says, so the vertical case below still sees two glyphs
  // in a string of two characters.
  float getGlyphWidthV(const std::string&, size_t& i, float& vx, float& vy) const override {
    ++i;
    vx = 500;
    vy = 880;
    return 1000;
  }
};

TEST(Operators, GlyphLayout) {
  std::vector<QXPDFOperatorShowText::GlyphPosition> g;
  Metrics m;
  // Tc 1, Tw 2 at size 10: code 32 gets both, others Tc alone (times 1000 / 10).
  float total = QXPDFOperatorShowText::layoutGlyphs("a b", &m, 1, 2, 10, g);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_FLOAT_EQ(g[0].spacing, 100);
  EXPECT_FLOAT_EQ(g[1].spacing, 300);
  // Three glyphs of 600 make 1800. The spacings are 100 for a, (1 + 2) * 1000 / 10 = 300 for the
  // space and 100 for b, together 500. The spacing after the last glyph is counted too.
  EXPECT_FLOAT_EQ(total, 1800 + 500);
  // The horizontal width call gives no glyph origin, so horizontal layout is expected to report 0
  // and 880 by itself.
  EXPECT_FLOAT_EQ(g[0].vy, 880);
  EXPECT_FLOAT_EQ(g[0].vx, 0);
  m.twoBytes = true;
  // The explicit length is needed because the first byte is zero and would end a plain literal.
  // The two bytes form a single code of value 32, and word spacing is for codes of one byte, so
  // the spacing is 100 and not 300. The vector is reused between calls, and a size of 1 shows that
  // the earlier glyphs are gone.
  QXPDFOperatorShowText::layoutGlyphs(std::string("\0 ", 2), &m, 1, 2, 10, g);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].codeLength, 2);
  EXPECT_FLOAT_EQ(g[0].spacing, 100);
  // A size of 0 advances nothing (no infinity).
  total = QXPDFOperatorShowText::layoutGlyphs("ab", &m, 1, 2, 0, g);
  // The spacings are scaled by 1000 / size, so a size of 0 must be caught before the division;
  // otherwise one infinite value would spread into the total and every later position.
  EXPECT_EQ(total, 0);
  for (const auto& r : g) EXPECT_TRUE(std::isfinite(r.spacing));
  m.vertical = true;
  total = QXPDFOperatorShowText::layoutGlyphs("a ", &m, 1, 2, 10, g);
  // In vertical writing the spacing is negated while the width stays positive, so the total is 2 *
  // 1000 - (100 + 300) = 1600.
  EXPECT_FLOAT_EQ(g[0].spacing, -100);
  EXPECT_FLOAT_EQ(g[1].spacing, -300);
  EXPECT_FLOAT_EQ(g[0].vx, 500);
  EXPECT_FLOAT_EQ(total, 2000 - 400);
  EXPECT_EQ(QXPDFOperatorShowText::layoutGlyphs("", &m, 1, 2, 10, g), 0);
  // The list still held two glyphs from the vertical case, so an empty string must clear it as
  // well as return 0.
  EXPECT_TRUE(g.empty());
}

// These are the values that content starts from before any operator runs. The other tests lean on
// them, for example when a rejected entry is expected to leave its default in place.
TEST(GraphicState, FreshState) {
  QXPDFGraphicStateImpl s;
  EXPECT_TRUE(s.ctm.isIdentity());
  EXPECT_EQ(s.colorSpace.stroke.getFamily(), QXPDFN_DeviceGray);
  EXPECT_EQ(s.colorSpace.nonstroke.getFamily(), QXPDFN_DeviceGray);
  ASSERT_TRUE(s.color.stroke && s.color.nonstroke);
  // Stroke and nonstroke start with equal colours but must hold separate objects, or setting one
  // in place would change the other.
  EXPECT_NE(s.color.stroke.get(), s.color.nonstroke.get());
  EXPECT_EQ(s.lineWidth, 1);
  EXPECT_EQ(s.lineCap, 0);
  EXPECT_EQ(s.lineJoin, 0);
  EXPECT_EQ(s.miterLimit, 10);
  EXPECT_TRUE(s.dashPattern.getDashArray().empty());
  EXPECT_EQ(s.dashPattern.phase, 0);
  EXPECT_EQ(s.renderingIntent.toString(), UnicodeString(u"RelativeColorimetric"));
  // The blend mode is a list even when there is one, because ExtGState may give an array of names
  // in order of preference.
  EXPECT_EQ(s.blendMode, std::vector<QXPDFName>{QXPDFName(QXPDFN_Normal)});
  EXPECT_EQ(s.alphaConstant.stroke, 1);
  EXPECT_EQ(s.alphaConstant.nonstroke, 1);
  EXPECT_TRUE(s.textKnockout);
  EXPECT_FALSE(s.overprint.stroke || s.overprint.nonstroke);
  EXPECT_EQ(s.overprintMode, 0);
  EXPECT_EQ(s.flatness, 1);
  EXPECT_EQ(s.smoothness, 0);
  EXPECT_FALSE(s.softMask);
  // A factor, where 1 is normal width, and not the percentage that the Tz operator takes.
  EXPECT_EQ(s.textState.horizontalScaling, 1);
}

TEST(GraphicState, ExtGStateEntries) {
  Objects o;
  // A calculator function with an empty program, which leaves its one input as its output. The /TR
  // cases refer to it as 7 0 R.
  o.table[7] = o.stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{}");
  // One ExtGState dictionary, a check of the state it leaves and the number of warnings. Here the
  // codes themselves are not compared, just how many there are.
  struct Case {
    const char* dict;
    std::function<void(const QXPDFGraphicStateImpl&)> check;
    int warnings;
  };
  // /OP alone sets both overprint flags, and /op then overrides the nonstroking one. In a blend
  // mode array an unknown name keeps its slot as Normal and warns, while /Compatible becomes
  // Normal silently; given as a single name, /Compatible is kept and an unknown one becomes the
  // empty name with a warning.
  const Case cases[] = {
      {"<< /OP true >>", [](auto& s) { EXPECT_TRUE(s.overprint.stroke && s.overprint.nonstroke); }, 0},
      {"<< /OP true /op false >>", [](auto& s) { EXPECT_TRUE(s.overprint.stroke && !s.overprint.nonstroke); }, 0},
      {"<< /BM [/Foo /Multiply] >>",
       [](auto& s) { EXPECT_EQ(s.blendMode, (std::vector<QXPDFName>{QXPDFN_Normal, QXPDFN_Multiply})); }, 1},
      {"<< /BM /Compatible >>", [](auto& s) { EXPECT_EQ(s.blendMode, std::vector<QXPDFName>{QXPDFName(QXPDFN_Compatible)}); }, 0},
      {"<< /BM [/Compatible] >>", [](auto& s) { EXPECT_EQ(s.blendMode, std::vector<QXPDFName>{QXPDFName(QXPDFN_Normal)}); }, 0},
      {"<< /BM /NotABlend >>", [](auto& s) { EXPECT_EQ(s.blendMode, std::vector<QXPDFName>{QXPDFName()}); }, 1},
      {"<< /D [[3 2] 1] >>",
       [](auto& s) {
         EXPECT_EQ(s.dashPattern.getDashArray(), (std::vector<float>{3, 2}));
         EXPECT_EQ(s.dashPattern.phase, 1);
       },
       0},
      {"<< /TR /Identity >>",
       [](auto& s) {
         // The list tells two cases apart: /Identity gives one null entry, meaning a function is
         // set but changes nothing, while /Default gives an empty list. Arrays need exactly four
         // functions, so three of them, or four items with a number among them, also leave the
         // list empty without a warning. /TR2 wins over /TR whichever the dictionary holds besides
         // it.
         ASSERT_EQ(s.transferFunctions.size(), 1u);
         EXPECT_FALSE(s.transferFunctions[0]);
       },
       0},
      {"<< /TR /Default >>", [](auto& s) { EXPECT_TRUE(s.transferFunctions.empty()); }, 0},
      {"<< /TR [7 0 R 7 0 R 7 0 R] >>", [](auto& s) { EXPECT_TRUE(s.transferFunctions.empty()); }, 0},
      {"<< /TR [7 0 R 7 0 R 7 0 R 7 0 R] >>", [](auto& s) { EXPECT_EQ(s.transferFunctions.size(), 4u); }, 0},
      {"<< /TR [7 0 R 5 7 0 R 7 0 R] >>", [](auto& s) { EXPECT_TRUE(s.transferFunctions.empty()); }, 0},
      {"<< /TR2 7 0 R /TR /Identity >>", [](auto& s) { EXPECT_TRUE(s.transferFunctions.at(0)); }, 0},
      {"<< /LW -2 /LC 9 /LJ 1.5 /ML 4 /CA 0.5 /ca 0.25 /AIS true /TK false /SA true /FL 3 /SM 0.1 /OPM 1 >>",
       [](auto& s) {
         // Numbers are stored as given, with no range check: a width of -2 and a cap of 9 go
         // through without a warning, so code that draws must cope with them.
         EXPECT_EQ(s.lineWidth, -2);
         EXPECT_EQ(s.lineCap, 9);
         // 1.5 is not an integer, so the join keeps its default of 0 instead of being rounded or
         // cut to 1.
         EXPECT_EQ(s.lineJoin, 0);
         EXPECT_EQ(s.miterLimit, 4);
         // 0.5 and 0.25 have exact binary forms and can be compared with EXPECT_EQ; 0.1 below has
         // none, hence the float comparison there.
         EXPECT_EQ(s.alphaConstant.stroke, 0.5f);
         EXPECT_EQ(s.alphaConstant.nonstroke, 0.25f);
         EXPECT_TRUE(s.alphaSource && !s.textKnockout && s.strokeAdjustment);
         EXPECT_EQ(s.flatness, 3);
         EXPECT_FLOAT_EQ(s.smoothness, 0.1f);
         EXPECT_EQ(s.overprintMode, 1);
       },
       0},
      {"<< /Font [1 0 R 12] >>", [](auto&) {}, 1},
      {"<< /SMask /Bogus >>", [](auto& s) { EXPECT_FALSE(s.softMask); }, 1},
      {"<< /HT /Default >>", [](auto& s) { EXPECT_FALSE(s.halftone); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    o.warnings.clear();
    // A new state for each case, so that an entry set by one dictionary cannot satisfy the check
    // of the next. The Objects are shared, which is why their warnings are cleared.
    QXPDFGraphicStateImpl s;
    s.updateGraphicState(&o, o.dict(c.dict).get());
    c.check(s);
    // The /Font case warns because object 1 is not in the table and its reference resolves to
    // null.
    EXPECT_EQ(static_cast<int>(o.warnings.size()), c.warnings);
  }
}

TEST(GraphicState, SoftMasksAndTheStack) {
  Objects o;
  o.table[12] = o.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >> >>", "0 g");
  QXPDFGraphicStateImpl s;
  // The matrix is set before the dictionary is applied because the soft mask records the CTM in
  // force at that moment; the scale of 2 is looked for in the mask below.
  s.ctm = QXTransMatrix(2, 0, 0, 2, 0, 0);
  s.updateGraphicState(&o, o.dict("<< /SMask << /S /Luminosity /G 12 0 R >> >>").get());
  ASSERT_TRUE(s.softMask);
  EXPECT_EQ(s.softMask->getMethod(), QXPDFN_Luminosity);
  EXPECT_TRUE(s.softMask->getBackdrop().empty());
  EXPECT_FALSE(s.softMask->getTransfer());
  EXPECT_EQ(s.softMask->getCTM().a, 2);
  ASSERT_TRUE(s.softMask->getTransparency());
  // /None must remove the mask set above, and as a valid value it must do so without a warning.
  s.updateGraphicState(&o, o.dict("<< /SMask /None >>").get());
  EXPECT_FALSE(s.softMask);
  EXPECT_TRUE(o.warnings.empty());
  struct Case {
    const char* dict;
    bool made;
    std::vector<int32_t> warnings;
  };
  // A wrong /Type or /S refuses the mask with 1068, and a missing /S or /G refuses it with 1067.
  // Faults in the optional /BC and /TR warn at most and the mask is still made, so a caller may
  // get a usable mask together with warnings.
  const Case cases[] = {
      {"<< /Type /ExtGState /S /Alpha /G 12 0 R >>", false, {1068}},
      {"<< /S /Foo /G 12 0 R >>", false, {1068}},
      {"<< /G 12 0 R >>", false, {1067}},
      {"<< /S /Alpha >>", false, {1067}},
      {"<< /S /Alpha /G 12 0 R /BC [0 /x 1] /TR /Identity >>", true, {}},
      {"<< /S /Alpha /G 12 0 R /TR /Other >>", true, {2092}},
      {"<< /S /Alpha /G 12 0 R /TR 5 /BC 3 >>", true, {2091, 2091}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    o.warnings.clear();
    QXPtr<QXPDFSoftMask> m = QXPDFSoftMask::read(&o, o.dict(c.dict).get());
    EXPECT_EQ(bool(m), c.made);
    EXPECT_EQ(o.warnings, c.warnings);
  }
  QXPtr<QXPDFSoftMask> bc = QXPDFSoftMask::read(&o, o.dict("<< /S /Alpha /G 12 0 R /BC [0.5 /X 1] >>").get());
  ASSERT_TRUE(bc);
  // An item that is not a number becomes 0 instead of being dropped. Dropping it would shift the 1
  // into the second place and give the backdrop too few components.
  EXPECT_EQ(bc->getBackdrop(), (std::vector<float>{0.5f, 0, 1}));

  // q and Q, the views and the transfer lists of saved states.
  Objects page;
  // The /T state sets a transfer function and /D resets it to the default, which gives an empty
  // list. Object 7 can be filled in afterwards because the reference is looked up when gs runs.
  page.setPageResources(page.dict("<< /ExtGState << /T << /TR 7 0 R >> /D << /TR /Default >> >> >>"));
  page.table[7] = o.table[12];
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forBuffer(&page, new QXPDFBuffer(std::string("/T gs q /D gs 5 w Q")), false);
  // Taken once, before any operator runs, and used to the end: the view must follow the current
  // state through q and Q, not hold a snapshot.
  QXPDFGraphicState view = c->getGraphicState();
  QXPDFContentImpl* impl = c->getImpl();
  // Plays /T gs, q and /D gs. The saved state now holds the list from /T and the current one has
  // an empty list.
  for (int i = 0; i < 3; ++i) c->nextOperator(0x3);
  ASSERT_TRUE(impl->getTransferFunctions());
  // With the current list empty, the lookup falls back to the saved state and returns the address
  // of the list inside the stack. Such a pointer lasts no longer than that stack entry, so it must
  // not be kept across a later q or Q.
  EXPECT_EQ(impl->getTransferFunctions(), &impl->stack.back().transferFunctions);
  c->nextOperator(0x3);
  EXPECT_EQ(view.getLineWidth(), 5);
  c->nextOperator(0x3);
  // Q brings back the width from before q, so the 5 set in between is gone.
  EXPECT_EQ(view.getLineWidth(), 1);
  // The one saved state has been popped by Q, so a further restore reports false and there is
  // nothing to take from the stack.
  EXPECT_FALSE(impl->restoreGraphicState());
}

TEST(Forms, DictionaryAndGroups) {
  struct Case {
    const char* dict;
    bool usable;
    std::vector<int32_t> warnings;
  };
  // A missing or short /BBox, or a short /Matrix, makes the form unusable. A wrong /Type, /Subtype
  // or /FormType gives a warning each and the form is still read; 1.0 passes as form type 1. A
  // group with a wrong /S or /Type is ignored with a warning.
  const Case cases[] = {
      {"<< /Subtype /Form >>", false, {1067}},
      {"<< /Subtype /Form /BBox [0 0 100] >>", false, {1067}},
      {"<< /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 10] >>", false, {1067}},
      {"<< /Subtype /Form /BBox [0 0 1 1] >>", true, {}},
      {"<< /Subtype /PS /BBox [0 0 1 1] >>", true, {1068}},
      {"<< /Type /Foo /Subtype /Form /FormType 2 /BBox [0 0 1 1] >>", true, {1068, 1068}},
      {"<< /Subtype /Form /FormType 1.0 /BBox [0 0 1 1] >>", true, {}},
      {"<< /Subtype /Form /BBox [0 0 1 1] /Group << /S /Knockout >> >>", true, {2092}},
      {"<< /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /I (true) >> >>", true, {2096}},
      {"<< /Subtype /Form /BBox [0 0 1 1] /Group << /Type /Foo /S /Transparency >> >>", true, {2092}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    Objects o;
    QXPtr<QXPDFForm> form(new QXPDFForm);
    QXPDFObjectPtr s = o.stream(c.dict, "q Q");
    EXPECT_EQ(form->getImpl()->readFormDictionary(&o, static_cast<QXPDFObjectStream*>(s.get())), c.usable);
    EXPECT_EQ(o.warnings, c.warnings);
    // Holds for the /I (true) row too: a string is not a boolean, so it warns and the flag stays
    // false.
    EXPECT_FALSE(form->isTransparencyIsolated());
    // The row with the string /I is left out because there the fault lies in one flag and not in
    // the group itself; in the other rows no valid group was given or the form was refused.
    if (std::strstr(c.dict, "(true)") == nullptr) { EXPECT_FALSE(form->getTransparencyGroup()); }
    EXPECT_FALSE(form->getResourcesDictionary());
  }
  Objects o;
  QXPtr<QXPDFForm> form(new QXPDFForm);
  QXPDFObjectPtr s = o.stream(
      "<< /BBox [0 0 5 6] /Matrix [2 0 0 2 1 1] /Resources << >> /StructParent 4 "
      "/Group << /Type /Group /S /Transparency /I true /K false /CS /DeviceRGB >> >>",
      "0 0 m");
  ASSERT_TRUE(form->getImpl()->readFormDictionary(&o, static_cast<QXPDFObjectStream*>(s.get())));
  EXPECT_EQ(form->getBBox(), QXPDFRect(0, 0, 5, 6));
  EXPECT_EQ(form->getMatrix().a, 2);
  EXPECT_TRUE(form->isTransparencyIsolated());
  EXPECT_FALSE(form->isTransparencyKnockout());
  ASSERT_TRUE(form->getTransparencyGroup());
  EXPECT_EQ(form->getTransparencyGroup()->colorSpaceFamily, QXPDFN_DeviceRGB);
  EXPECT_TRUE(form->getResourcesDictionary());
  ASSERT_TRUE(form->getResources());
  // The wrapper must refer to the form's own dictionary and not to a copy, so the addresses are
  // compared.
  EXPECT_EQ(form->getResources()->getImpl(), form->getResourcesDictionary().get());
  EXPECT_FALSE(form->getOC());
  EXPECT_EQ(form->getImpl()->structParent, 4);
  EXPECT_EQ(form->getStream()->toString(), "0 0 m");
  // A form's content starts from the parent's state with the form matrix.
  QXPtr<QXPDFContent> parent = QXPDFContentFactory::forBuffer(&o, new QXPDFBuffer(std::string("3 0 0 3 0 0 cm")), false);
  // The cm has to run first, since the form's content takes over the parent's matrix as it is when
  // the content is created.
  parent->nextOperator(0x2);
  QXPtr<QXPDFContent> inner = QXPDFContentFactory::forForm(&o, form->getImpl(), parent.get());
  // The form matrix is applied first and the parent's after it: the scale is 2 * 3 = 6 and the x
  // offset 1 * 3 + 0 = 3. In the opposite order the scale would still be 6 but the offset would be
  // 1, so the next line is the one that tells the orders apart.
  EXPECT_EQ(inner->getGraphicState().getCTM().a, 6);
  EXPECT_EQ(inner->getGraphicState().getCTM().e, 3);
  QXPtr<QXPDFOperator> m = inner->nextOperator(0x4);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->serialize(), "m");
}

TEST(Serializer, ObjectsAsSyntax) {
  Objects o;
  struct Case {
    QXPDFObjectPtr object;
    const char* text;
  };
  // Dictionary keys come out sorted, so /Count moves ahead of /Type and the text does not depend
  // on the input order. A reference is written as a reference without being resolved. A name that
  // needs one escape has all its characters written in hex, as #41#20#42 for A, space and B.
  const Case cases[] = {
      {new QXPDFObjectReal(0.5f), "0.5"},
      {new QXPDFObjectReal(3.0f), "3"},
      {new QXPDFObjectReal(1234567.0f), "1.23457e+06"},
      {new QXPDFObjectReal(0.1f), "0.1"},
      {new QXPDFObjectInteger(-7), "-7"},
      {new QXPDFObjectHexString(std::string("\x0a\xff", 2)), "<0AFF>"},
      {new QXPDFObjectHexString(std::string()), "<>"},
      {new QXPDFObjectString(std::string("a(b)c")), "(a\\(b\\)c)"},
      {new QXPDFObjectString(std::string("\n")), "(\\n)"},
      {o.parse("<< /Type /Page /Count 3 >>"), "<</Count 3/Type /Page>>"},
      {o.parse("[1 2 0 R /N]"), "[1 2 0 R /N]"},
      {o.parse("[]"), "[]"},
      {o.parse("[true false null]"), "[true false null]"},
      {o.parse("/A#20B"), "/#41#20#42"},
      {new QXPDFObjectObj(QXPDFObjectIdPair(7, 0), new QXPDFObjectInteger(5)), "7 0 obj\n5\nendobj"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.object) << c.text;
    EXPECT_EQ(c.object->serialize(), c.text);
  }
  // Without an operand the operator still serializes, because the text is its keyword alone.
  EXPECT_EQ(QXPtr<QXPDFOperator>(new QXPDFOperatorShowText2(nullptr))->serialize(), "TJ");
}

TEST(Serializer, DecodedStreamStaysValid) {
  Objects o;
  // "hello" as ASCIIHex: decoded in place, the dictionary no longer names the filter.
  QXPDFObjectPtr s = o.stream("<< /Length 11 /Filter /ASCIIHexDecode >>", "68656c6c6f>");
  // The filter list is filled by hand here; the /Filter entry in the dictionary is separate from
  // it, and decoding has to keep the two in step.
  static_cast<QXPDFObjectStream*>(s.get())->getFilters().push_back(QXPDFN_ASCIIHexDecode);
  EXPECT_EQ(s->serialize(), "<</Filter /ASCIIHexDecode/Length 11>>\nstream\n68656c6c6f>\nendstream\n");
  static_cast<QXPDFObjectStream*>(s.get())->getDecodedStream(&o);
  // Both entries must change along with the bytes: with the old /Filter a reader would take hello
  // for hex digits, and with the old /Length of 11 it would read past the 5 bytes that are left.
  EXPECT_EQ(s->serialize(), "<</Length 5>>\nstream\nhello\nendstream\n");
  // An image keeps its raw bytes and its filter.
  QXPDFObjectPtr img = o.stream("<< /Subtype /Image /Filter /AHx >>", "41>");
  static_cast<QXPDFObjectStream*>(img.get())->getFilters().push_back(QXPDFN_ASCIIHexDecode);
  static_cast<QXPDFObjectStream*>(img.get())->getDecodedStream(&o);
  EXPECT_EQ(img->serialize(), "<</Filter /AHx/Subtype /Image>>\nstream\n41>\nendstream\n");
}

TEST(Shadings, AxialRadialAndRefusals) {
  Objects o;
  // A straight ramp from black to white with three outputs, so at x the colour is (x, x, x). The
  // cases below refer to it as 5 0 R.
  o.table[5] = o.parse("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>");
  QXPtr<QXPDFShading> axial = QXPDFShading::read(
      &o, o.parse("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 5 0 R "
                  "/Extend [true] /BBox [0 0 1] /Background [1 0 0] >>"));
  ASSERT_TRUE(axial);
  auto* a = static_cast<QXPDFShadingAxial*>(axial.get());
  EXPECT_EQ(a->getShadingType(), QXPDFShading::Axial);
  EXPECT_EQ(a->getEnd().x, 100);
  EXPECT_TRUE(a->isExtendStart());
  // The /Extend array has one item, which sets the start; the missing second one leaves the end at
  // false.
  EXPECT_FALSE(a->isExtendEnd());
  EXPECT_FALSE(a->hasBoundingBox());
  ASSERT_TRUE(a->getBackGround());
  EXPECT_EQ(a->getBackGround()->components, (std::vector<float>{1, 0, 0}));
  // The single warning comes from the /BBox of three numbers. It is optional, so it is dropped and
  // the shading is still made.
  EXPECT_EQ(o.warnings, std::vector<int32_t>{1067});
  QXPtr<QXPDFShading> radial = QXPDFShading::read(
      &o, o.parse("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 5 5 10] /Domain [0.2 0.8] "
                  "/Function [5 0 R 4 5 0 R] /Extend [1 0] >>"));
  ASSERT_TRUE(radial);
  auto* r = static_cast<QXPDFShadingRadial*>(radial.get());
  EXPECT_EQ(r->getEnd().radius, 10);
  EXPECT_TRUE(r->isExtendStart());
  // The 4 between the two references is not a function and is left out, so two functions remain
  // from three items.
  EXPECT_EQ(r->impl()->functions.size(), 2u);
  ASSERT_TRUE(a->getBoundaryColors());
  ASSERT_EQ(a->getBoundaryColors()->size(), 2u);
  EXPECT_EQ(a->getBoundaryColors()->at(1).position, 1.0f);
  EXPECT_EQ(a->getBoundaryColors()->at(1).color.components, (std::vector<float>{1, 1, 1}));
  EXPECT_TRUE(r->getBoundaryColors());
  EXPECT_FLOAT_EQ(r->impl()->t0, 0.2f);
  // The warnings of the axial and the radial shading are both in the list by now, so one code is
  // counted instead of comparing the whole vector.
  EXPECT_EQ(o.count(1088), 1);
  struct Bad {
    const char* object;
    int32_t code;
  };
  // Each of these refuses the shading with exactly one warning. The last is a mesh type given as a
  // plain dictionary: its vertices would come from stream data, so it cannot be read without a
  // stream.
  const Bad bad[] = {
      {"<< /ColorSpace /DeviceRGB >>", 1067},
      {"<< /ShadingType 9 /ColorSpace /DeviceRGB >>", 1079},
      {"<< /ShadingType 2 /Coords [0 0 1 1] /Function 5 0 R >>", 1067},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1] /Function 5 0 R >>", 1067},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] >>", 1067},
      {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 5 0 R /Domain [1] >>", 1067},
      {"<< /ShadingType 4 /ColorSpace /DeviceRGB >>", 1047},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.object);
    o.warnings.clear();
    EXPECT_FALSE(QXPDFShading::read(&o, o.parse(b.object)));
    EXPECT_EQ(o.warnings, std::vector<int32_t>{b.code});
  }
  // A domain of one value, the shading's own or its function's, is that value's colour throughout.
  o.table[6] = o.parse("<< /FunctionType 2 /Domain [0.5 0.5] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>");
  for (const char* one : {"/Function 5 0 R /Domain [0.25 0.25]", "/Function 6 0 R"}) {
    SCOPED_TRACE(one);
    o.warnings.clear();
    QXPtr<QXPDFShading> s = QXPDFShading::read(
        &o, o.parse(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] ") + one + " >>"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(o.warnings.empty());
    const auto* stops = static_cast<QXPDFShadingAxial*>(s.get())->getBoundaryColors();
    ASSERT_TRUE(stops);
    // The first case is held at 0.25 by the shading's own domain. The second keeps the default
    // shading domain, but the function clips its input to 0.5.
    const float v = std::string(one).find("6 0 R") != std::string::npos ? 0.5f : 0.25f;  // x^1 at x
    for (const auto& stop : *stops) EXPECT_EQ(stop.color.components, (std::vector<float>{v, v, v}));
    // The stops still run from 0 to 1. Working out positions as (t - t0) / (t1 - t0) would divide
    // by zero here, so a domain of no width needs its own path.
    EXPECT_EQ(stops->front().position, 0.0f);
    EXPECT_EQ(stops->back().position, 1.0f);
  }
  o.warnings.clear();
  EXPECT_TRUE(QXPDFShading::read(&o, o.parse("<< /ShadingType 1 /ColorSpace /DeviceRGB >>")));
  // A shading of type 1 warns but is still returned, so a caller cannot take a result as proof
  // that nothing was reported.
  EXPECT_EQ(o.warnings, std::vector<int32_t>{2999});
  try {
    // An axial shading given as a stream throws instead of returning null with a warning, so
    // callers of read must be ready for both kinds of failure.
    QXPDFShading::read(&o, o.stream("<< /ShadingType 2 /ColorSpace /DeviceRGB >>", ""));
    ADD_FAILURE() << "no error";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 218);
  }
}

TEST(Shadings, BoundaryColorsFollowTheFunctions) {
  Objects o;
  struct Case {
    const char* shading;
    std::vector<float> positions;
    bool jump = false;  // from 1 to 0 between the middle stops
  };
  // Positions are (x - t0) / (t1 - t0). With a shading domain of 0.2 to 0.8, the function's ends 0
  // and 1 fall at -0.2 / 0.6 = -1/3 and 0.8 / 0.6 = 4/3, so stops may lie outside 0 to 1. A
  // stitching bound at 0.5 adds a stop there, or two if the colours on its sides differ.
  const Case cases[] = {
      {"/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>", {0, 1}},
      {"/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Domain [0.2 0.8]",
       {-1.0f / 3, 0, 1, 4.0f / 3}},
      {"/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"
       "] >>",
       {0, 0.5f, 1}},
      // A jump at the bound, and equal bounds that pass over their piece: the colours on
      // both sides of the bound, at one position.
      {"/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
       "] >>",
       {0, 0.5f, 0.5f, 1}, true},
      {"/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5 0.5] /Encode [0 1 0 1 0 1] /Functions ["
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >>"
       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >>",
       {0, 0.5f, 0.5f, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shading);
    QXPtr<QXPDFShading> s = QXPDFShading::read(
        &o, o.parse(std::string("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] ") + c.shading + " >>"));
    ASSERT_TRUE(s);
    const auto* stops = static_cast<QXPDFShadingAxial*>(s.get())->getBoundaryColors();
    ASSERT_TRUE(stops);
    std::vector<float> positions;
    for (const auto& b : *stops) positions.push_back(b.position);
    ASSERT_EQ(positions.size(), c.positions.size());
    for (size_t i = 0; i < positions.size(); ++i) EXPECT_NEAR(positions[i], c.positions[i], 1e-6);
    if (c.jump) {
      // The order of two stops at one position matters: the colour that ends the left piece comes
      // first, then the one that starts the right piece. Swapped, both neighbouring ramps would be
      // wrong.
      EXPECT_NEAR(stops->at(1).color.components.at(0), 1, 1e-6);
      EXPECT_NEAR(stops->at(2).color.components.at(0), 0, 1e-6);
    }
  }
  // A curve (x^3 on the first half, through Encode): straight ramps between the stops stay
  // within a step of it everywhere, in either direction of the domain.
  for (const char* domain : {"[0 1]", "[1 0]"}) {
    SCOPED_TRACE(domain);
    QXPtr<QXPDFShading> s = QXPDFShading::read(
        &o, o.parse(std::string("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Domain ") + domain +
                    " /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 3 >> "
                    "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >> >>"));
    ASSERT_TRUE(s);
    const auto* stops = static_cast<QXPDFShadingAxial*>(s.get())->getBoundaryColors();
    ASSERT_TRUE(stops);
    // Looks at the character after the bracket, which is 1 for the domain that runs backwards.
    const bool reversed = domain[1] == '1';
    auto exact = [&](float position) {
      const double x = reversed ? 1 - position : position;
      // Encode stretches each half of the domain to 0 to 1. At x = 0.25 the first piece gets 0.5
      // and gives 0.125; at x = 0.75 the second gets 0.5 and gives 1 - 0.5 = 0.5. Both give 1 at
      // the bound, so there is no jump.
      return x < 0.5 ? std::pow(2 * x, 3) : 1 - (2 * x - 1);
    };
    for (size_t i = 1; i < stops->size(); ++i) {
      const auto& a = stops->at(i - 1);
      const auto& b = stops->at(i);
      // Equal positions are allowed because a jump is stored as two stops in one place.
      ASSERT_LE(a.position, b.position);
      // Seven points inside each ramp are compared, since a curve strays from a straight line
      // between the stops and not at them.
      for (int k = 1; k < 8; ++k) {
        const float p = a.position + (b.position - a.position) * k / 8;
        const double line = a.color.components[0] + (b.color.components[0] - a.color.components[0]) * k / 8.0;
        EXPECT_NEAR(line, exact(p), 2.0 / 255) << p;
      }
    }
  }
}

// A sampled function of a million samples (an 8-bit ramp) gives a bounded number of stops,
// each at the function's own colour there, and straight ramps between them that stay within
// a step of it.
TEST(Shadings, SampledFunctionsAreThinned) {
  Objects o;
  // Must agree with the /Size entry written out in the dictionary below.
  const int size = 1000000;
  std::string ramp(size, '\0');
  // The division rounds down, so the ramp is a staircase: each level from 0 to 254 lasts about
  // 3922 samples and 255 is reached at the last sample alone.
  for (int i = 0; i < size; ++i) ramp[size_t(i)] = static_cast<char>(int64_t(i) * 255 / (size - 1));
  o.table[5] = o.stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1000000] /BitsPerSample 8 >>", ramp);
  QXPtr<QXPDFShading> s = QXPDFShading::read(
      &o, o.parse("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 5 0 R >>"));
  ASSERT_TRUE(s);
  const auto* stops = static_cast<QXPDFShadingAxial*>(s.get())->getBoundaryColors();
  ASSERT_TRUE(stops);
  // An 8-bit ramp has 256 levels, hence the lower limit; the upper one keeps the number of stops
  // from growing with the million samples.
  EXPECT_GE(stops->size(), 256u);
  EXPECT_LE(stops->size(), 4096u);
  EXPECT_EQ(stops->front().position, 0.0f);
  EXPECT_EQ(stops->back().position, 1.0f);
  for (size_t i = 0; i < stops->size(); ++i) {
    const auto& b = stops->at(i);
    // The function's value at p is p rounded down to a multiple of 1/255, so it may lag behind the
    // position by up to one step.
    EXPECT_NEAR(b.color.components.at(0), b.position, 1.0 / 255) << b.position;
    if (i == 0) continue;
    const auto& a = stops->at(i - 1);
    ASSERT_LE(a.position, b.position);
    const float mid = (a.position + b.position) / 2;
    EXPECT_NEAR((a.color.components[0] + b.color.components[0]) / 2, mid, 2.0 / 255) << mid;
  }
}

TEST(Shadings, MeshRecords) {
  Objects o;
  const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 ";
  QXPtr<QXPDFShading> free = QXPDFShading::read(
      &o, o.stream("<< /ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1] >>",
                   std::string("\x00\xff\x00\xff\x00\x00\x01\x00\xff", 9)));
  ASSERT_TRUE(free);
  const auto& meshes = static_cast<QXPDFShadingFreeForm*>(free.get())->getMeshes();
  // The second record is cut short by the end of the data and not read.
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].flag, 0u);
  // A record takes six bytes: flag, x, y and three components. Decode maps 0xFF to the top of its
  // range, so x is 100 and y is 0. The three bytes left after it are a flag and a point with no
  // colour.
  EXPECT_FLOAT_EQ(meshes[0].x, 100);
  EXPECT_FLOAT_EQ(meshes[0].y, 0);
  EXPECT_EQ(meshes[0].color.components, (std::vector<float>{1, 0, 0}));
  ASSERT_TRUE(meshes[0].color.color);
  // The mask drops the top byte and leaves the red, green and blue bytes to compare.
  EXPECT_EQ(meshes[0].color.color->getRGB() & 0xFFFFFFu, 0xFF0000u);
  // 4-bit coordinates and components: each record starts on a byte.
  QXPtr<QXPDFShading> lattice = QXPDFShading::read(
      &o, o.stream("<< /ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 4 /BitsPerComponent 4 "
                   "/VerticesPerRow 2 /Decode [0 15 0 15] >>",
                   std::string("\xf0\xf0\x12\x30", 4)));
  ASSERT_TRUE(lattice);
  const auto& lv = static_cast<QXPDFShadingLatticeForm*>(lattice.get())->getMeshes();
  // A record is 4 + 4 + 4 = 12 bits and the last 4 bits of its second byte are padding. The bytes
  // F0 F0 give 15, 0, 15 and 12 30 give 1, 2, 3. Without the alignment the second vertex would
  // start at the padding and read 0, 1, 2. Lattice records carry no flag.
  ASSERT_EQ(lv.size(), 2u);
  EXPECT_EQ(lv[0].x, 15);
  EXPECT_EQ(lv[1].x, 1);
  EXPECT_EQ(lv[1].y, 2);
  // The component is 3 out of 15. Decode gives ranges for the coordinates only, so the colour
  // falls back to 0 to 1.
  EXPECT_FLOAT_EQ(lv[1].color.components.at(0), 0.2f);
  EXPECT_EQ(static_cast<QXPDFShadingLatticeForm*>(lattice.get())->getVerticesPerRow(), 2);
  // Patches: a flag of 1 takes 8 points and 2 colours, 0 takes 12 (16) and 4.
  const std::string coons = "<< /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                            "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] >>";
  // After the flag byte come 8 points of 2 bytes and 2 grey values of 1 byte, 18 bytes in all.
  QXPtr<QXPDFShading> c6 = QXPDFShading::read(&o, o.stream(coons, std::string(1, '\x01') + std::string(18, 'a')));
  ASSERT_TRUE(c6);
  ASSERT_EQ(static_cast<QXPDFShadingCoons*>(c6.get())->impl()->patches.size(), 1u);
  // Just the points in the record are kept; those shared with the previous patch are not filled
  // in, so code that draws must join them by the flag.
  EXPECT_EQ(static_cast<QXPDFShadingCoons*>(c6.get())->impl()->patches[0].points.size(), 8u);
  std::string t7 = coons;
  t7.replace(t7.find("Type 6"), 6, "Type 7");
  // A flag of 0 takes the full patch: 16 points of 2 bytes and 4 grey values make 36 bytes.
  QXPtr<QXPDFShading> c7 = QXPDFShading::read(&o, o.stream(t7, std::string(1, '\x00') + std::string(36, 'a')));
  ASSERT_TRUE(c7);
  const auto& p7 = static_cast<QXPDFShadingCoons*>(c7.get())->impl()->patches;
  ASSERT_EQ(p7.size(), 1u);
  EXPECT_EQ(p7[0].points.size(), 16u);
  EXPECT_EQ(p7[0].colors.size(), 4u);
  // With a function, one value a vertex (clipped to the function's domain); an empty
  // stream gives no records.
  QXPtr<QXPDFShading> fn = QXPDFShading::read(
      &o, o.stream("<< /ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 1 0 1 0 10] "
                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>",
                   std::string("\x00\x00\x00\x80", 4)));
  ASSERT_TRUE(fn);
  const auto& fv = static_cast<QXPDFShadingFreeForm*>(fn.get())->getMeshes().at(0).color;
  // The value 0x80 decodes to 128 / 255 * 10, about 5.02, which is clipped to the function's limit
  // of 1 and so gives C1, white. One byte is read for the vertex although the colour space has
  // three components.
  EXPECT_EQ(fv.components, (std::vector<float>{1, 1, 1}));
  ASSERT_TRUE(fv.color);
  EXPECT_EQ(fv.color->getRGB() & 0xFFFFFFu, 0xFFFFFFu);
  QXPtr<QXPDFShading> none = QXPDFShading::read(&o, o.stream("<< /ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 1 0 1] >>", ""));
  ASSERT_TRUE(none);
  EXPECT_TRUE(static_cast<QXPDFShadingFreeForm*>(none.get())->getMeshes().empty());
  struct Bad {
    std::string dict;
    std::vector<int32_t> codes;
  };
  // In turn: no /VerticesPerRow for a lattice, a Decode array of odd length, a Decode item that is
  // not a number, and a coordinate width of 40 bits. Each refuses the whole shading, unlike data
  // that is merely cut short.
  const Bad bad[] = {
      {"<< /ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1] >>", {1067}},
      {"<< /ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 1 0] >>", {1089}},
      {"<< /ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 1 0 /x] >>", {1041}},
      {"<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 40 /BitsPerComponent 8 /BitsPerFlag 8 "
       "/Decode [0 1 0 1] >>",
       {1067}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.dict);
    o.warnings.clear();
    EXPECT_FALSE(QXPDFShading::read(&o, o.stream(b.dict, "abc")));
    EXPECT_EQ(o.warnings, b.codes);
  }
}

TEST(Patterns, TilingAndShading) {
  Objects o;
  // Left without its closing brackets so that a case can add entries before it ends the
  // dictionary.
  const std::string tiling = "<< /PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                             "/Resources << >>";
  QXPtr<QXPDFPattern> t = QXPDFPattern::read(&o, o.stream(tiling + " >>", "0 0 m"));
  ASSERT_TRUE(t);
  auto* tp = static_cast<QXPDFPatternTiling*>(t.get());
  EXPECT_EQ(tp->getPatternType(), QXPDFPattern::Tiling);
  EXPECT_TRUE(tp->getMatrix().isIdentity());
  // The addresses are compared: the two getters must return the same rectangle, not equal copies.
  EXPECT_EQ(&tp->getBBox(), &tp->getBoundingBox());
  EXPECT_EQ(tp->getImpl()->content->toString(), "0 0 m");
  // Its content plays under its resources.
  QXPtr<QXPDFContent> c = QXPDFContentFactory::forPattern(&o, tp->getImpl());
  EXPECT_EQ(c->nextOperator(0x4)->serialize(), "m");
  struct Bad {
    std::string dict;
    int32_t code;
  };
  // The second case has a pattern type that does not exist, and the last names a shading pattern
  // without its /Shading. Each is refused with one warning and no pattern.
  const Bad bad[] = {
      {"<< /PaintType 1 >>", 1067},
      {"<< /PatternType 3 >>", 1079},
      {"<< /PatternType 1 /PaintType 1 /TilingType 4 >>", 1068},
      {tiling + " /Matrix [1 0 0 1 10] >>", 1067},
      {"<< /PatternType 2 >>", 1067},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.dict);
    o.warnings.clear();
    EXPECT_FALSE(QXPDFPattern::read(&o, o.parse(b.dict)));
    EXPECT_EQ(o.warnings, std::vector<int32_t>{b.code});
  }
  // C0 and C1 are left out and default to 0 and 1, a single output that suits the one component of
  // DeviceGray.
  o.table[3] = o.parse("<< /FunctionType 2 /Domain [0 1] /N 1 >>");
  QXPtr<QXPDFPattern> s = QXPDFPattern::read(
      &o, o.parse("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                  "/Function 3 0 R >> /ExtGState << /CA 0.5 >> /Matrix [2 0 0 2 0 0] >>"));
  ASSERT_TRUE(s);
  auto* sp = static_cast<QXPDFPatternShading*>(s.get());
  EXPECT_EQ(sp->getAlphaConstant().stroke, 0.5f);
  // The pattern's /ExtGState sets /CA and nothing else, so the nonstroking alpha and the alpha
  // source flag keep their defaults of 1 and false.
  EXPECT_EQ(sp->getAlphaConstant().nonstroke, 1.0f);
  EXPECT_FALSE(sp->isAlphaSource());
  EXPECT_EQ(sp->getMatrix().a, 2);
  ASSERT_TRUE(sp->getShading());
  EXPECT_EQ(sp->getShading()->getShadingType(), QXPDFShading::Axial);
}

}  // namespace graphics_test
