// The form dictionary of a source: what its reading gathers, the fields the
// copied widgets keep, and damaged field trees.
#include <gtest/gtest.h>

#include "annot.h"
#include "test_support.h"

using namespace PDF_TOOL;

namespace {

// The lookup passes 0 for the roles and still finds objects that carry some: the widget 22 below
// is found this way and its role bits are then read. Number and generation decide the match.
bool gathered(CSourFile& s, int n) { return s.visitedRefs.count(ObjId{n, 0, 0}) > 0; }

std::vector<int> keptNumbers(CSourFile& s) {
  std::vector<int> v;
  for (const ObjId& id : s.catalog.acroForm.keptFields) v.push_back(id.num);
  return v;
}

}  // namespace

TEST(AcroForm, DirectFieldsAreKeptNotGathered) {
  auto objs = prtest::onePage();
  objs[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>";
  // The inner /Fields is the resource name of a font, two levels below the form's own /Fields.
  // Taken for the field list, it would put 14 among the kept fields or replace 10 and 11.
  objs[5] = "<< /Fields [10 0 R 11 0 R] /DR << /Font << /Helv 12 0 R /Fields 14 0 R >> >>"
            " /DA (/Helv 0 Tf 0 g) >>";
  objs[10] = "<< /FT /Tx /T (a) >>";
  objs[11] = "<< /FT /Tx /T (b) >>";
  objs[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths 13 0 R >>";
  objs[13] = "[500 500]";
  objs[14] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  EXPECT_EQ(s.catalog.acroForm.objNo, 5);
  EXPECT_TRUE(s.catalog.acroForm.indirect);
  EXPECT_EQ(keptNumbers(s), (std::vector<int>{10, 11}));
  // A font named like a key of the form is a font.
  for (int n : {12, 13, 14}) EXPECT_TRUE(gathered(s, n)) << n;
  for (int n : {10, 11}) EXPECT_FALSE(gathered(s, n)) << n;
  ASSERT_EQ(s.catalog.acroForm.fontRefs.size(), 2u);
  EXPECT_EQ(s.catalog.acroForm.fontRefs[0].first, "/Helv");
}

TEST(AcroForm, IndirectFieldsAreGathered) {
  auto objs = prtest::onePage("/Annots [22 0 R]");
  objs[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>";
  // Here /Fields is a reference to an array. The fields are then gathered while the source is
  // opened, and none is marked as kept until a page with an enabled widget is selected.
  objs[5] = "<< /Fields 20 0 R >>";
  objs[20] = "[21 0 R]";
  objs[21] = "<< /FT /Tx /T (name) /Kids [22 0 R] >>";
  // The widget has no /FT, so its type has to come from its parent 21. Its /P leads back to page
  // 3, which must not be pulled in with the form.
  objs[22] = "<< /Type /Annot /Subtype /Widget /Parent 21 0 R /P 3 0 R /Rect [0 0 10 10]"
             " /AP << /N 23 0 R >> >>";
  objs[23] = "<< /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  for (int n : {20, 21, 22, 23}) EXPECT_TRUE(gathered(s, n)) << n;
  EXPECT_FALSE(gathered(s, 3));  // the widget's page
  EXPECT_TRUE(keptNumbers(s).empty());
  // A page with the widget enabled keeps its field.
  m.tool.setAcroFormsEnable(PDF_TOOL_FORMS_TEXT);
  // Selecting the page is what applies the mask, so the mask is set first. Widget 22 inherits /Tx
  // from 21, passes the text filter and makes its parent 21 the kept field.
  ASSERT_EQ(m.tool.setPageNo(1), 0);
  EXPECT_EQ(keptNumbers(s), (std::vector<int>{21}));
  EXPECT_TRUE(s.catalog.acroForm.keptFields.begin()->roles & ERole::KeptField);
  auto w = s.visitedRefs.find(ObjId{22, 0, 0});
  ASSERT_NE(w, s.visitedRefs.end());
  EXPECT_TRUE(w->roles & ERole::KeptField);
  EXPECT_TRUE(w->roles & ERole::Annotation);
}

TEST(AcroForm, DirectDictionaryInTheCatalog) {
  auto objs = prtest::onePage();
  // /MarkInfo and /Pages stand after the form, so the form's reading must end at its own ">>",
  // past several nested ones. Ending elsewhere would lose the mark or the page tree.
  objs[1] = "<< /Type /Catalog /AcroForm << /Fields [10 0 R] /DR << /Font << /Helv 12 0 R >> >>"
            " /NeedAppearances true >> /MarkInfo << /Marked true >> /Pages 2 0 R >>";
  objs[10] = "<< /FT /Tx /T (a) >>";
  objs[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  EXPECT_EQ(s.catalog.acroForm.objNo, 0);
  EXPECT_FALSE(s.catalog.acroForm.indirect);
  EXPECT_EQ(keptNumbers(s), (std::vector<int>{10}));
  EXPECT_TRUE(gathered(s, 12));
  EXPECT_FALSE(gathered(s, 2));  // the catalog's entries are not the form's
  EXPECT_TRUE(m.tool.isMarked());
  EXPECT_EQ(m.tool.getPageCount(), 1);
}

TEST(AcroForm, UnreadableObjectLeavesTheCatalogReadable) {
  auto objs = prtest::onePage();
  // /Pages comes after the form, so a failure in the form that ended the catalog's reading would
  // leave the source without pages.
  objs[1] = "<< /Type /Catalog /AcroForm 5 0 R /Pages 2 0 R >>";
  objs[5] = "<< /Fields [] /DR << /Font << /Helv 12 0 R /Cour 13 0 R >> >> >>";
  objs[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  objs[13] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
  std::string pdf = prtest::buildPdf(objs, "/Root 1 0 R");
  // Object 12's offset now points at a header of another number.
  const size_t at = pdf.find("12 0 obj");
  ASSERT_NE(at, std::string::npos);
  // Both texts are eight bytes long, so the other objects stay at the offsets recorded for them.
  pdf.replace(at, 8, "77 0 obj");
  prtest::MemTool m(pdf);
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(m.tool.getPageCount(), 1);
  ASSERT_EQ(m.tool.setPageNo(1), 0);
}

TEST(AcroForm, FieldParentCycles) {
  // A widget without a type of its own whose parents point at each other.
  for (int32_t enable : {static_cast<int32_t>(PDF_TOOL_FORMS_TEXT), -1}) {
    auto objs = prtest::onePage("/Annots [30 0 R]");
    objs[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [31 0 R] >> >>";
    objs[30] = "<< /Type /Annot /Subtype /Widget /Parent 31 0 R /Rect [0 0 1 1] >>";
    // 31 and 32 name each other as parent and neither has an /FT, so the climb in search of a type
    // has to end by itself.
    objs[31] = "<< /Parent 32 0 R /Kids [30 0 R] >>";
    objs[32] = "<< /Parent 31 0 R /Kids [31 0 R] >>";
    prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
    ASSERT_EQ(m.rc, 0);
    m.tool.setAcroFormsEnable(static_cast<PDF_TOOL_AcroFormsEnableE>(enable));
    ASSERT_EQ(m.tool.setPageNo(1), 0);
    CSourFile& s = m.source();
    // With no type found the text mask refuses the widget, while -1, which has all bits set,
    // accepts it even without one.
    EXPECT_EQ(gathered(s, 30), enable == -1) << enable;
  }
  // A type three levels up is inherited.
  auto objs = prtest::onePage("/Annots [30 0 R]");
  objs[30] = "<< /Type /Annot /Subtype /Widget /Parent 31 0 R /Rect [0 0 1 1] >>";
  objs[31] = "<< /Parent 32 0 R /Kids [30 0 R] >>";
  objs[32] = "<< /Parent 33 0 R /Kids [31 0 R] >>";
  // 32768 is 0x8000, the radio flag of a button field. Type and flag both have to come down from
  // 33, past 32 and 31, to the widget.
  objs[33] = "<< /FT /Btn /Ff 32768 /Kids [32 0 R] >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  m.tool.setAcroFormsEnable(PDF_TOOL_FORMS_RADIO);
  ASSERT_EQ(m.tool.setPageNo(1), 0);
  EXPECT_TRUE(gathered(m.source(), 30));
  // The kept field is the widget's direct parent 31, not 33, where the type was found.
  EXPECT_EQ(keptNumbers(m.source()), (std::vector<int>{31}));
}

TEST(AcroForm, WriteListsKeptFields) {
  auto objs = prtest::onePage();
  objs[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>";
  objs[5] = "<< /Fields [10 0 R 11 0 R] >>";
  objs[10] = "<< /FT /Tx /T (a) >>";
  objs[11] = "<< /FT /Tx /T (b) >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  CDestFile dest;
  dest.addSource(0, &s);
  dest.map(ObjId{10, 0, 0}, 40, 0);
  CAcroForm& form = s.catalog.acroForm;
  EXPECT_FALSE(form.write(dest, s));  // 11 has no new number
  dest.outputText.clear();
  dest.map(ObjId{11, 0, 0}, 41, 0);
  ASSERT_TRUE(form.write(dest, s));
  // The fields appear under their new numbers 40 and 41, while the form is written under its
  // source number 5.
  EXPECT_NE(dest.outputText.find("5 0 obj\n<</Fields[ 40 0 R  41 0 R ] >>endobj\n"),
            std::string::npos)
      << dest.outputText;
}

TEST(AcroForm, StreamWithoutEndDoesNotStopTheOpen) {
  auto objs = prtest::onePage();
  objs[1] = "<< /Type /Catalog /AcroForm 5 0 R /Pages 2 0 R /Names 6 0 R >>";
  objs[5] = "<< /Fields [10 0 R] /Length 3 >>\nstream\nabc";
  objs[6] = "<< /Dests 7 0 R /Length 3 >>\nstream\nxyz";
  objs[7] = "<< /Names [(a) 8 0 R] >>\nstream\n";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(m.tool.getPageCount(), 1);
  EXPECT_EQ(keptNumbers(m.source()), (std::vector<int>{10}));
  EXPECT_EQ(m.tool.setPageNo(1), 0);
  EXPECT_EQ(m.tool.setStartObjNo(100), 0);
  PDF_TOOL::DestResultTD r;
  // The lookup goes from the catalog's /Names object 6 to 7 and its pair (a), so the dictionaries
  // of both unended streams have to be readable.
  EXPECT_TRUE(findNamedDest(m.source(), "a", r));
}
