// Damaged and hostile annotations: pages listed as annotations, missing or
// unreadable objects, cycles, endless chains and unbalanced dictionaries end
// with a code or a repaired reading, never a hang.
#include <gtest/gtest.h>

#include "annot.h"
#include "test_support.h"

namespace annot_damaged_test {

using namespace PDF_TOOL;

namespace {

bool gathered(CSourFile& s, int n) { return s.visitedRefs.count(ObjId{n, 0, 0}) > 0; }

// Selects page 1 with everything enabled and copies every gathered
// annotation object; the result of the selection.
int selectAndCopy(prtest::MemTool& m) {
  m.tool.setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
  m.tool.setAcroFormsEnable(PDF_TOOL_FORMS_ALL);
  const int rc = m.tool.setPageNo(1);
  CSourFile& s = m.source();
  CDestFile dest;
  dest.addSource(0, &s);
  for (const ObjId& id : s.visitedRefs) dest.map(id, id.num + 100, 0);
  for (const ObjId& id : s.visitedRefs)
    if (copiedAsAnnotation(id.roles)) copyAnnotObject(dest, s, id, 99, 0, nullptr);
  for (const auto& [key, r] : s.destList) {
    DestResultTD found;
    if (!r.name.empty()) findNamedDest(s, r.name, found);
  }
  return rc;
}

}  // namespace

TEST(AnnotDamaged, PagesListedAsAnnotations) {
  for (const char* annots : {"/Annots [3 0 R]", "/Annots 7 0 R"}) {
    auto objs = prtest::onePage(annots);
    objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objs[7] = "[3 0 R]";
    prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
    ASSERT_EQ(m.rc, 0);
    m.tool.setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
    EXPECT_EQ(m.tool.setPageNo(1), 1000) << annots;
  }
}

TEST(AnnotDamaged, MissingAnnotationsAreSkipped) {
  auto objs = prtest::onePage("/Annots [10 0 R 11 0 R 12 0 R]");
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[11] = "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>";
  objs[12] = "<< /Type /Annot /Subtype /Square /Rect [0 0 2 2] >>";
  std::string pdf = prtest::buildPdf(objs, "/Root 1 0 R");
  // Object 12's offset points at a header of another number; 10 is free.
  pdf.replace(pdf.find("12 0 obj"), 8, "77 0 obj");
  prtest::MemTool m(pdf);
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(selectAndCopy(m), 0);
  EXPECT_TRUE(gathered(m.source(), 11));
}

TEST(AnnotDamaged, UnreadableResourceFailsTheSelection) {
  auto objs = prtest::onePage("/Annots [10 0 R]");
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[10] = "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 11 0 R >> >>";
  objs[11] = "<< /BBox [0 0 1 1] /Resources 12 0 R /Length 0 >>\nstream\n\nendstream";
  objs[12] = "<< /Font << >> >>";
  std::string pdf = prtest::buildPdf(objs, "/Root 1 0 R");
  pdf.replace(pdf.find("12 0 obj"), 8, "77 0 obj");
  prtest::MemTool m(pdf);
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(selectAndCopy(m), 6000);
}

TEST(AnnotDamaged, CyclesAndChains) {
  auto objs = prtest::onePage("/Annots 7 0 R");
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // The array lists itself; annotations refer to each other in a ring.
  objs[7] = "[7 0 R 10 0 R 11 0 R]";
  objs[10] = "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Popup 11 0 R /IRT 11 0 R >>";
  objs[11] = "<< /Type /Annot /Subtype /Popup /Parent 10 0 R /IRT 10 0 R /Rect [0 0 1 1] >>";
  // A link whose action chain runs 300 actions long and then loops.
  objs[7] = "[7 0 R 10 0 R 11 0 R 12 0 R]";
  objs[12] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 100 0 R >>";
  for (int i = 100; i < 400; ++i)
    objs[i] = "<< /S /GoTo /D [3 0 R /Fit] /Next " + std::to_string(i == 399 ? 100 : i + 1) + " 0 R >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(selectAndCopy(m), 0);
  CSourFile& s = m.source();
  EXPECT_TRUE(gathered(s, 10));
  EXPECT_TRUE(gathered(s, 11));
  // The chain's destinations are recorded up to the bound of the chain.
  EXPECT_GE(s.destList.size(), 2u);
  EXPECT_LE(s.destList.size(), static_cast<size_t>(CAction::kMaxChain));
}

TEST(AnnotDamaged, UnbalancedAndTruncatedTexts) {
  const char* bodies[] = {
      "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /XYZ",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [3 0 R",
      "<< /Type /Annot /Subtype /Ink /Rect [0 0 1 1] /InkList [[0 0 1 1] [2 2",
      "<< /Type /Annot /Subtype /Widget /MK << /R 90 /Rect [0 0 1 1]",
      "<< /Type /Annot /Subtype /Text /Contents (never closed",
      "<< /Type /Annot /Subtype /Link /Dest (a) /Rect 13 0 R >>",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
  };
  for (const char* body : bodies) {
    auto objs = prtest::onePage("/Rotate 90 /Annots [10 0 R]");
    objs[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 20 0 R >> >>";
    objs[10] = body;
    objs[13] = "[0 0 5 5]";
    objs[20] = "<< /Kids [20 0 R] >>";
    prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
    ASSERT_EQ(m.rc, 0) << body;
    selectAndCopy(m);
    // The same bytes cut off at the end of the file.
    std::string pdf = prtest::buildPdf(objs, "/Root 1 0 R");
    pdf.resize(pdf.find("10 0 obj") + 8 + std::strlen(body) / 2);
    prtest::MemTool cut(pdf);
    if (cut.rc == 0) selectAndCopy(cut);
  }
}

TEST(AnnotDamaged, DirectDictionariesInTheArray) {
  // (The page reader refuses a page reference met inside them, so their
  // destinations here are named or null.)
  auto objs = prtest::onePage(
      "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [null /FitH 5] >>"
      " 10 0 R << /Subtype /Link /Dest (Intro) >>]");
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[10] = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /FitV 7] >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  m.tool.setAnnotsEnable(PDF_TOOL_ANNOTS_LINK);
  ASSERT_EQ(m.tool.setPageNo(1), 0);
  CSourFile& s = m.source();
  EXPECT_TRUE(gathered(s, 10));
  const ObjId page{3, 0, 0};
  auto first = s.destList.find(destKeyOf(page, 0));
  auto second = s.destList.find(destKeyOf(page, 1));
  ASSERT_NE(first, s.destList.end());
  ASSERT_NE(second, s.destList.end());
  EXPECT_EQ(first->second.kind, 3);
  EXPECT_EQ(first->second.p[0], 5);
  EXPECT_EQ(second->second.name, "Intro");
  auto own = s.destList.find(destKeyOf(ObjId{10, 0, 0}, 0));
  ASSERT_NE(own, s.destList.end());
  EXPECT_EQ(own->second.kind, 4);
}

TEST(AnnotDamaged, DroppedValuesNeverLeaveAKeyAlone) {
  // The note becomes a /Parent (of its pop-up); what it refers to without a
  // copy (here the page) is null as a value and dropped only from arrays.
  auto objs = prtest::onePage("/Annots [10 0 R 11 0 R 12 0 R]");
  objs[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objs[10] = "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Popup 11 0 R /IRT 3 0 R"
             " /Kids [3 0 R 11 0 R] >>";
  objs[11] = "<< /Type /Annot /Subtype /Popup /Parent 10 0 R /Rect [0 0 1 1] >>";
  objs[12] = "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  m.tool.setAnnotsEnable(static_cast<PDF_TOOL_AnnotsEnableE>(PDF_TOOL_ANNOTS_TEXT | PDF_TOOL_ANNOTS_POPUP));
  ASSERT_EQ(m.tool.setPageNo(1), 0);
  CSourFile& s = m.source();
  ASSERT_TRUE(s.visitedRefs.find(ObjId{10, 0, 0})->roles & ERole::FieldParent);
  CDestFile dest;
  dest.addSource(0, &s);
  for (const ObjId& id : s.visitedRefs) dest.map(id, id.num + 100, 0);
  ASSERT_TRUE(copyAnnotObject(dest, s, *s.visitedRefs.find(ObjId{10, 0, 0}), 99, 0, nullptr));
  EXPECT_NE(dest.outputText.find("/IRT null"), std::string::npos) << dest.outputText;
  EXPECT_NE(dest.outputText.find("/Kids [ 111 0 R]"), std::string::npos) << dest.outputText;
}

}  // namespace annot_damaged_test
