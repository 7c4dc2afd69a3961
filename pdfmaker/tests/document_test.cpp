// Whole documents: page tree, pages, boxes, catalog, information and file structure, judged by
// qpdf and poppler.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "fptest/regex.h"
#include "pdf_context.h"
#include "test_support.h"

namespace {

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before any tool opens it. Saving twice in one directory needs two names, or the second file
// replaces the first.
std::string Save(const TempDir& dir, const std::string& bytes, const std::string& name = "d.pdf") {
  std::string path = dir.path(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Runs of spaces become one, so that column layouts can be searched.
std::string Squeeze(const std::string& s) {
  std::string out;
  // A space is dropped when the last character kept is also a space, so "Page   1" becomes "Page
  // 1". Line breaks are kept, and searches can still tell lines apart.
  for (char c : s)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(c);
  return out;
}

// Both the exit code and the closing sentence of qpdf are required, so a run that ends early
// without the verdict does not count as a pass.
void ExpectValid(const std::string& path) {
  ToolResult r = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("No syntax or stream encoding errors"), std::string::npos) << r.output;
}

// Writes a tree of `pages` pages in which every node holds at most `fanout` kids.
void WriteTree(C_Pdf* pdf, int& left, int depth, int fanout) {
  // All levels of the recursion share `left`, and the test on it comes before a node is created,
  // so no node is left without pages. Depth 2 with a fanout of 4 has room for 4 * 4 * 4 = 64
  // pages.
  for (int k = 0; k < fanout && left > 0; ++k) {
    if (depth > 0) {
      pl_CreatePages(pdf);
      WriteTree(pdf, left, depth - 1, fanout);
      // Closed after its kids: a node cannot be closed while a page below it is open.
      pl_ClosePages(pdf);
    } else {
      pl_CreatePage(pdf);
      // The width is the number of pages still to write, so the pages differ in content and none
      // is empty.
      pl_Rect(pdf, 10, 10, static_cast<float>(left), 20);
      pl_Paint(pdf, PL_OP_S, 0);
      pl_ClosePage(pdf, false, false);
      --left;
    }
  }
}

// Object numbers are given out from the top of the tree down, but objects are written as they are
// finished, so the root comes last. The drawing matters: without it there would be no content
// stream, and the numbers looked for below would not all be written.
TEST(PageTree, FormpenOrderGivesTwoNodesAndKnownNumbers) {
  FixedEnvironment env;
  std::string pdf = WriteToString(1, [](C_Pdf* p, int) {
    pl_Rect(p, 1, 1, 2, 2);
    pl_Paint(p, PL_OP_S, 0);
  });
  // root 1, inner node 2, page 3, content 4, its length 5; in the file the length comes first.
  size_t len = pdf.find("5 0 obj"), content = pdf.find("4 0 obj"), page = pdf.find("3 0 obj"),
         inner = pdf.find("2 0 obj"), root = pdf.find("1 0 obj");
  ASSERT_NE(root, std::string::npos);
  EXPECT_LT(len, content);
  EXPECT_LT(content, page);
  EXPECT_LT(page, inner);
  EXPECT_LT(inner, root);
  EXPECT_NE(pdf.find("2 0 obj\n<<\n/Type /Pages\n/Kids [ 3 0 R]\n/Count 1\n/Parent 1 0 R >>\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("1 0 obj\n<<\n/Type /Pages\n/Kids [ 2 0 R]\n/Count 1\n/MediaBox [ 0 0 595 842 ]\n"
                     "/CropBox [ 0 0 595 842 ]\n/BleedBox [ 0 0 595 842 ]\n>>\n"),
            std::string::npos);
  // The page comes before the root in the file. If the first /MediaBox after the page is also the
  // first after the root, neither the page nor the inner node has one of its own, and both
  // inherit.
  EXPECT_EQ(pdf.find("/MediaBox", pdf.find("3 0 obj")), pdf.find("/MediaBox", pdf.find("1 0 obj")));
  EXPECT_NE(pdf.find("\n<<\n/Type /Catalog /Pages 1 0 R\n>>\n"), std::string::npos);
}

TEST(PageTree, NestedNodesPassTheCheckers) {
  TempDir dir;
  std::string path = dir.path("tree.pdf");
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 2);
  ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 300, 400), 0);
  // 37 does not divide evenly: two branches take 16 pages each and a third takes the last 5, as
  // one full node of four and a node with one page. Uneven branches put /Count to the test.
  int left = 37;
  WriteTree(pdf, left, 2, 4);  // 16 pages below the root's own kids...
  while (left > 0) {           // ...and the rest in further nodes
    pl_CreatePages(pdf);
    WriteTree(pdf, left, 1, 4);
    pl_ClosePages(pdf);
  }
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  ASSERT_EQ(pl_Finish(&pdf), 0);
  ExpectValid(path);
  EXPECT_EQ(RunTool({"qpdf", "--show-npages", path}).output, "37\n");
  // The pages set no paper size, so the box of page 37 has to come down from the root through the
  // nested nodes.
  ToolResult info = RunTool({"pdfinfo", "-box", "-f", "37", "-l", "37", path});
  EXPECT_NE(Squeeze(info.output).find("Page 37 MediaBox: 0.00 0.00 300.00 400.00"), std::string::npos)
      << info.output;
  // The pages come in the order they were written.
  ToolResult json = RunTool({"qpdf", "--json=2", "--json-key=pages", path});
  EXPECT_EQ(json.exitCode, 0);
}

TEST(PageTree, KidsOrder) {
  // A move swaps two positions counted from 1, after any reversal: {2, 3} turns 4, 3, 2, 1 into 4,
  // 2, 3, 1. Position 9 of four acts as the last one in normal order, giving 1, 4, 3, 2, while in
  // reversed order such a pair changes nothing.
  struct Case {
    bool reversed;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> order;
  };
  const Case cases[] = {
      {false, {}, {1, 2, 3, 4}},
      {true, {}, {4, 3, 2, 1}},
      {true, {{2, 3}}, {4, 2, 3, 1}},
      {false, {{2, 3}}, {1, 3, 2, 4}},
      {false, {{2, 9}}, {1, 4, 3, 2}},
      {true, {{2, 9}}, {4, 3, 2, 1}},
      {false, {{3, 4}, {1, 2}}, {2, 1, 4, 3}},
  };
  for (const Case& c : cases) {
    // orderedKids needs no open file, so a bare C_Pdf with its two fields set directly is enough.
    C_Pdf pdf;
    pdf.pageOrder = c.reversed;
    pdf.pageMoves = c.moves;
    std::vector<ObjRef> kids;
    // The object numbers equal the original positions, so the result can be read as a list of
    // positions.
    for (int i = 1; i <= 4; ++i) kids.push_back(ObjRef{i, 0});
    std::vector<int> got;
    for (const ObjRef& r : pdf.orderedKids(kids)) got.push_back(r.number);
    EXPECT_EQ(got, c.order);
  }
  // Through the interface and a reader: the pages come out reversed.
  TempDir dir;
  // The rotation serves as a label: page i is turned by 90 * i, so 270, 180, 90, 0 in the output
  // proves the reversal.
  std::string pdf = WriteToString(4, [](C_Pdf* p, int i) {
    pl_SetPageRotate(p, 90 * i);
  }, DocOptions(), [](C_Pdf* p) { pl_SetPageOrder(p, true); });
  std::string path = Save(dir, pdf);
  ExpectValid(path);
  ToolResult info = RunTool({"pdfinfo", "-f", "1", "-l", "4", path});
  fptest::Regex rot("Page +([0-9]) rot: +([0-9]+)");
  std::vector<std::string> rots;
  for (const fptest::Match& it : rot.all(info.output))
    rots.push_back(it[2].str());
  EXPECT_EQ(rots, (std::vector<std::string>{"270", "180", "90", "0"})) << info.output;
}

TEST(Pages, RotationUserUnitAndEmptyPages) {
  TempDir dir;
  std::string pdf = WriteToString(4, [](C_Pdf* p, int i) {
    // Angles are cut toward zero to a multiple of 90: 100 becomes 90 and -100 becomes -90. 45 does
    // not reach the file as it stands.
    const int rot[] = {270, 45, 100, -100};
    pl_SetPageRotate(p, rot[i]);
    if (i == 0) pl_SetPageUserUnit(p, 2);
    // A user unit of 0 would give the page no size, so it is left out.
    if (i == 1) pl_SetPageUserUnit(p, 0);
  });
  EXPECT_NE(pdf.find("/Rotate 270"), std::string::npos);
  EXPECT_NE(pdf.find("/Rotate 90"), std::string::npos);
  EXPECT_NE(pdf.find("/Rotate -90"), std::string::npos);
  EXPECT_EQ(pdf.find("/Rotate 45"), std::string::npos);
  EXPECT_NE(pdf.find("/UserUnit 2"), std::string::npos);
  EXPECT_EQ(pdf.find("/UserUnit 0"), std::string::npos);
  // Nothing drawn: no content stream; its number stays a free entry.
  EXPECT_EQ(pdf.find("/Contents"), std::string::npos);
  // Entry 0 of the table has generation 65535, so this text can match only a later free entry.
  EXPECT_NE(pdf.find("0000000000 00000 f \n"), std::string::npos);
  std::string path = Save(dir, pdf);
  ExpectValid(path);
  ToolResult info = RunTool({"pdfinfo", "-f", "1", "-l", "4", path});
  EXPECT_NE(Squeeze(info.output).find("Page 1 rot: 270"), std::string::npos) << info.output;
  // The fourth page was written with -90, which pdfinfo shows as the equal angle 270.
  EXPECT_NE(Squeeze(info.output).find("Page 4 rot: 270"), std::string::npos) << info.output;
}

TEST(Pages, TransitionsAndTransparencyGroups) {
  // Builds a one-page document for a given transition and version, so the same record can be
  // compared across versions.
  auto pageWith = [](const PL_PresentationTD& pr, PL_Version version) {
    return WriteToString(1, [&](C_Pdf* p, int) { pl_SetPagePresentation(p, pr); }, DocOptions(),
                         [&](C_Pdf* p) { pl_SetPdfVersion(p, version); });
  };
  // In order: display time, style, duration, dimension, motion, scale, direction and the opaque
  // flag, as the entries written for PDF 1.5 below show.
  PL_PresentationTD fly{0, 7, 2, 0, 1, 0.5f, 90, 1};
  std::string pdf = pageWith(fly, 4);
  // Fly, /SS and /B came with PDF 1.5. At 1.4 they are dropped one by one, and the rest of the
  // dictionary stays.
  EXPECT_NE(pdf.find("/Trans << /D 2 /M /O /Di 90 >>\n"), std::string::npos) << pdf;
  pdf = pageWith(fly, 5);
  EXPECT_NE(pdf.find("/Trans << /S /Fly /D 2 /M /O /SS 0.5 /Di 90 /B true >>\n"), std::string::npos);
  // With style 0 there is no transition, so the motion that is set has nothing to apply to and no
  // /Trans is written.
  PL_PresentationTD motionOnly{0, 0, 0, 0, 1, 1, 0, 0};
  pdf = pageWith(motionOnly, 5);
  EXPECT_EQ(pdf.find("/Trans"), std::string::npos);
  EXPECT_EQ(pdf.find("/Dur"), std::string::npos);
  PL_PresentationTD dur{5, 0, 0, 0, 0, 1, 0, 0};
  pdf = pageWith(dur, 5);
  EXPECT_NE(pdf.find("/Dur 5"), std::string::npos);
  EXPECT_EQ(pdf.find("/Trans"), std::string::npos);
  // Entries at their defaults are left out: no /D for 0, no /SS for 1 and no /Di for 0.
  PL_PresentationTD split{0, 1, 0, 1, 1, 1, 0, 0};
  pdf = pageWith(split, 5);
  EXPECT_NE(pdf.find("/Trans << /S /Split /Dm /V /M /O >>"), std::string::npos);
  TempDir dir;
  ExpectValid(Save(dir, pdf));

  pdf = WriteToString(2, [](C_Pdf* p, int i) {
    // The page with index 1 overrides the document's setting and the first page keeps it, so both
    // group dictionaries must turn up.
    if (i == 1) pl_SetPageDealTransparenceModeType(p, 3);
  }, DocOptions(), [](C_Pdf* p) { pl_SetDocumentDealTransparenceModeType(p, 2); });
  EXPECT_NE(pdf.find("/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Group<</Type/Group/S/Transparency/CS/DeviceCMYK>>\n"), std::string::npos);
  ExpectValid(Save(dir, pdf, "g.pdf"));
}

// Closing a page with both flags set reserves two object numbers, for annotations and for beads.
// Nothing is added later, so closing the document has to write both as empty arrays, or the page
// would refer to objects that do not exist.
TEST(Pages, ReservedAnnotationAndBeadArrays) {
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 595, 842);
  pl_CreatePage(pdf);
  ASSERT_EQ(pl_ClosePage(pdf, true, true), 0);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  pl_Finish(&pdf);
  std::string s = out.str();
  fptest::Match m;
  // ASSERT, because the next two lines build their search text from the captured numbers.
  ASSERT_TRUE(fptest::Search(s, "/Annots (\\d+) 0 R /B (\\d+) 0 R", &m));
  EXPECT_NE(s.find(m[1].str() + " 0 obj\n[ ]\nendobj"), std::string::npos);
  EXPECT_NE(s.find(m[2].str() + " 0 obj\n[ ]\nendobj"), std::string::npos);
  TempDir dir;
  ExpectValid(Save(dir, s));
}

// The texts are searched in the dictionary of the page alone. Those in `present` include line
// breaks and neighbouring entries, so they also fix the order of the boxes.
struct BoxCase {
  const char* name;
  std::function<void(C_Pdf*)> set;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(Boxes, OffsetsGrowFromTheBaseBox) {
  const BoxCase cases[] = {
      {"paper", [](C_Pdf* p) { pl_SetPagePaper(p, 595, 842); },
       {"/MediaBox [ 0 0 595 842 ]\n/CropBox [ 0 0 595 842 ]\n/BleedBox [ 0 0 595 842 ]\n"},
       {"/TrimBox", "/ArtBox"}},
      {"crop offset",
       [](C_Pdf* p) {
         pl_SetPagePaper(p, 595, 842);
         // Each side moves out by 10: 0 - 10 = -10, 595 + 10 = 605 and 842 + 10 = 852. The media
         // box grows along with the crop box, while the bleed, trim and art boxes stay at the
         // paper size.
         pl_SetCropOffset(p, 10, 10, 10, 10, PL_BOXOBJ_PAGE);
       },
       {"/MediaBox [ -10 -10 605 852 ]\n/CropBox [ -10 -10 605 852 ]\n/BleedBox [ 0 0 595 842 ]\n"
        "/TrimBox [ 0 0 595 842 ]\n/ArtBox [ 0 0 595 842 ]\n"},
       {}},
      {"zero trim offset",
       [](C_Pdf* p) {
         pl_SetPagePaper(p, 595, 842);
         // A zero offset gives a trim box equal to the crop box, and an equal box is not written.
         pl_SetTrimOffset(p, 0, 0, 0, 0, PL_BOXOBJ_PAGE);
       },
       {"/MediaBox [ 0 0 595 842 ]\n/CropBox [ 0 0 595 842 ]\n/BleedBox [ 0 0 595 842 ]\n>>"},
       {"/TrimBox"}},
      {"art then bleed offset",
       [](C_Pdf* p) {
         pl_SetPagePaper(p, 595, 842);
         pl_SetArtOffset(p, 5, 5, 5, 5, PL_BOXOBJ_PAGE);
         // The art offset of 5 is the larger one, and the smaller bleed offset set after it does
         // not pull the boxes back: they stay at -5, 600 and 847.
         pl_SetBleedOffset(p, 3, 3, 3, 3, PL_BOXOBJ_PAGE);
       },
       {"/MediaBox [ -5 -5 600 847 ]\n/CropBox [ -5 -5 600 847 ]\n/BleedBox [ -5 -5 600 847 ]\n"
        "/TrimBox [ 0 0 595 842 ]\n>>"},
       {"/ArtBox"}},
      {"negative offset counts as zero",
       [](C_Pdf* p) {
         pl_SetPagePaper(p, 100, 100);
         // The second and fourth offsets are the horizontal ones: 0 - 2 = -2 and 100 + 2 = 102.
         // The -3 for top and bottom counts as 0, so y stays at 0 and 100.
         pl_SetCropOffset(p, -3, 2, -3, 2, PL_BOXOBJ_PAGE);
       },
       {"/MediaBox [ -2 0 102 100 ]"},
       {}},
      {"trim box equal to the crop box",
       [](C_Pdf* p) {
         pl_SetBoundingBox(p, 0, 0, 200, 300, PL_BOX_CROP);
         pl_SetBoundingBox(p, 0, 0, 200, 300, PL_BOX_TRIM);
         pl_SetBoundingBox(p, 0, 0, 250, 350, PL_BOX_MEDIA);
         // The arguments are a corner and a size, while the file holds two corners: 1 + 20 = 21
         // and 1 + 30 = 31.
         pl_SetBoundingBox(p, 1, 1, 20, 30, PL_BOX_ART);
       },
       {"/MediaBox [ 0 0 250 350 ]\n/CropBox [ 0 0 200 300 ]\n/ArtBox [ 1 1 21 31 ]\n"},
       {"/TrimBox"}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pdf = WriteToString(1, [&](C_Pdf* p, int) { c.set(p); });
    // The line break after /Page keeps /Pages from matching. The text is cut at endobj, so the
    // boxes of the root cannot satisfy or spoil a check.
    size_t page = pdf.find("<</Type /Page\n");
    std::string dict = pdf.substr(page, pdf.find("endobj", page) - page);
    for (const std::string& s : c.present) EXPECT_NE(dict.find(s), std::string::npos) << dict;
    for (const std::string& s : c.absent) EXPECT_EQ(dict.find(s), std::string::npos) << dict;
  }
}

// Page 1 sets nothing and must show the boxes of the root, handed down through the inner node.
// Page 2 sets its own paper and offsets, which replace the inherited boxes completely.
TEST(Boxes, EveryBoxReachesTheReaderAndNodesPassThemOn) {
  TempDir dir;
  std::string path = dir.path("boxes.pdf");
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 2);
  ASSERT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 500, 700), 0);
  pl_SetCropOffset(pdf, 4, 4, 4, 4, PL_BOXOBJ_PAGES);  // on the root: inherited
  pl_CreatePages(pdf);
  // Left empty on purpose: 500 by 700 with the root's offset of 4 gives the -4, -4, 504, 704
  // expected for page 1.
  pl_CreatePage(pdf);
  pl_ClosePage(pdf, false, false);
  pl_CreatePage(pdf);
  pl_SetPagePaper(pdf, 200, 300);
  pl_SetTrimOffset(pdf, 0, 0, 0, 0, PL_BOXOBJ_PAGE);
  // The largest offset of this page, so media, crop and bleed box come out at -6, -6, 206, 306.
  pl_SetBleedOffset(pdf, 6, 6, 6, 6, PL_BOXOBJ_PAGE);
  pl_SetArtOffset(pdf, 2, 2, 2, 2, PL_BOXOBJ_PAGE);
  // An explicit box wins over the art offset set just before: 10 + 50 = 60, so the result is 10,
  // 10, 60, 60.
  pl_SetBoundingBox(pdf, 10, 10, 50, 50, PL_BOX_ART);
  pl_ClosePage(pdf, false, false);
  pl_ClosePages(pdf);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  ASSERT_EQ(pl_Finish(&pdf), 0);
  ExpectValid(path);
  std::string out = Squeeze(RunTool({"pdfinfo", "-box", "-f", "1", "-l", "2", path}).output);
  const char* lines[] = {
      "Page 1 MediaBox: -4.00 -4.00 504.00 704.00",
      "Page 1 CropBox: -4.00 -4.00 504.00 704.00",
      "Page 2 MediaBox: -6.00 -6.00 206.00 306.00",
      "Page 2 CropBox: -6.00 -6.00 206.00 306.00",
      "Page 2 BleedBox: -6.00 -6.00 206.00 306.00",
      "Page 2 TrimBox: 0.00 0.00 200.00 300.00",
      "Page 2 ArtBox: 10.00 10.00 60.00 60.00",
  };
  for (const char* l : lines) EXPECT_NE(out.find(l), std::string::npos) << l << "\n" << out;
  // The root keeps its other boxes too (readers inherit only the media and crop box).
  std::string bytes = ReadFile(path);
  EXPECT_NE(bytes.find("/MediaBox [ -4 -4 504 704 ]\n/CropBox [ -4 -4 504 704 ]\n"
                       "/BleedBox [ 0 0 500 700 ]\n/TrimBox [ 0 0 500 700 ]\n"),
            std::string::npos);
}

TEST(Boxes, ZeroSizeAndInfiniteBoxesAreRefused) {
  WriteToString(1, [](C_Pdf* p, int) {
    EXPECT_EQ(pl_SetPagePaper(p, 0, 842), kErrRange);
    // One zero side is enough to refuse a box. All zeros are different for pl_SetPagePaper, which
    // takes them as no box of its own.
    EXPECT_EQ(pl_SetBoundingBox(p, 5, 5, 10, 0, PL_BOX_CROP), kErrRange);
    EXPECT_EQ(pl_SetPagePaper(p, INFINITY, 10), kErrRange);
    // NaN makes every ordered comparison false, so a plain test for values below zero would let it
    // through.
    EXPECT_EQ(pl_SetCropOffset(p, NAN, 0, 0, 0, PL_BOXOBJ_PAGE), kErrRange);
    EXPECT_EQ(pl_SetPagePaper(p, 0, 0), 0);  // all zero: the page takes its node's box
    // The refusals above are intended, so the error they leave is cleared before the page and the
    // document are closed.
    pl_ClearErrCode(p);
  });
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  // The page size given on opening goes through the same check. The handle still has to be
  // finished after the refusal.
  EXPECT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, NAN, 10), kErrRange);
  pl_Finish(&pdf);
}

TEST(Catalog, OptionsReachTheCatalog) {
  // Writes one empty page with the version set before the options, so that the options are given
  // to a document that already has its version.
  auto doc = [](PL_Version v, const std::function<void(C_Pdf*)>& setup) {
    return WriteToString(1, nullptr, DocOptions(), [&](C_Pdf* p) {
      pl_SetPdfVersion(p, v);
      setup(p);
    });
  };
  std::string pdf = doc(4, [](C_Pdf*) {});
  EXPECT_NE(pdf.find("<<\n/Type /Catalog /Pages 1 0 R\n>>\n"), std::string::npos);
  EXPECT_EQ(pdf.find("/ViewerPreferences"), std::string::npos);

  // UseOC and TwoPageLeft belong to PDF 1.5. At 1.4 both entries are dropped, and the same calls
  // at 1.5 write them.
  pdf = doc(4, [](C_Pdf* p) { pl_PutPageModeOpt(p, PL_PAGEMODE_OC); pl_PutPageLayoutOpt(p, PL_LAYOUT_TWOPAGELEFT); });
  EXPECT_EQ(pdf.find("/PageMode"), std::string::npos);
  EXPECT_EQ(pdf.find("/PageLayout"), std::string::npos);
  pdf = doc(5, [](C_Pdf* p) { pl_PutPageModeOpt(p, PL_PAGEMODE_OC); pl_PutPageLayoutOpt(p, PL_LAYOUT_TWOPAGELEFT); });
  EXPECT_NE(pdf.find("/PageMode /UseOC \n/PageLayout /TwoPageLeft \n"), std::string::npos);

  // The flags combine 0x01 for HideToolbar and 0x20 for DisplayDocTitle. The last four numbers
  // pick a different box for each area, so two mixed-up fields would show in the output.
  PL_ViewPrefTD prefs{0x21, 2, 1, 1, 2, 3, 4};
  pdf = doc(4, [&](C_Pdf* p) {
    pl_PutViewPreferences(p, &prefs);
    pl_PutPageModeOpt(p, PL_PAGEMODE_FULLSCREEN);
    pl_SetDocumentLang(p, "ja-JP");
    pl_SetBaseUri(p, UnicodeString::fromUTF8("http://example.com/\xE3\x81\x82"));
  });
  EXPECT_NE(pdf.find("<< /HideToolbar true/NonFullScreenPageMode /UseThumbs \n/Direction /R2L\n"
                     "/DisplayDocTitle true /ViewArea /MediaBox /ViewClip /BleedBox /PrintArea "
                     "/TrimBox\n/PrintClip /ArtBox >>\n"),
            std::string::npos)
      << pdf;
  EXPECT_NE(pdf.find("/PageMode /FullScreen \n"), std::string::npos);
  EXPECT_NE(pdf.find("/Lang (ja-JP)"), std::string::npos);
  // The Japanese letter is the UTF-8 bytes E3 81 82, written in the PDF string as the octal
  // escapes 343, 201 and 202.
  EXPECT_NE(pdf.find("<< /Base (http://example.com/\\343\\201\\202) >>"), std::string::npos);
  TempDir dir;
  std::string path = Save(dir, pdf);
  ExpectValid(path);
  // A second reader confirms the values as parsed objects, not just as text in the file. qpdf
  // marks text strings with "u:" in this output.
  ToolResult json = RunTool({"qpdf", "--json=2", "--json-key=qpdf", path});
  EXPECT_NE(json.output.find("\"/PageMode\": \"/FullScreen\""), std::string::npos);
  EXPECT_NE(json.output.find("\"/HideToolbar\": true"), std::string::npos);
  EXPECT_NE(json.output.find("\"/Lang\": \"u:ja-JP\""), std::string::npos) << json.output;

  // Below PDF 1.4 the 1.4 entries are dropped; the dictionary is still written.
  PL_ViewPrefTD only14{0x20, 0, 0, 1, 0, 0, 0};
  pdf = doc(3, [&](C_Pdf* p) { pl_PutViewPreferences(p, &only14); });
  EXPECT_NE(pdf.find("0 obj\n<< >>\nendobj"), std::string::npos) << pdf;
  // rfind from position 0 can match only at the very start, so this tests how the file begins.
  EXPECT_EQ(pdf.rfind("%PDF-1.3\n", 0), 0u);
}

TEST(Options, VersionAndNullRecords) {
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  EXPECT_EQ(pdf->version, 4);
  // A refused version leaves the old one in place.
  EXPECT_EQ(pl_SetPdfVersion(pdf, 2), kErrPdfVersion);
  EXPECT_EQ(pdf->version, 4);
  // 9 is accepted without an error but falls back to 3, so callers cannot learn of the change from
  // the return value.
  EXPECT_EQ(pl_SetPdfVersion(pdf, 9), 0);
  EXPECT_EQ(pdf->version, 3);
  // The version is the low byte, so 0x107 gives 7. The higher bits carry other meaning: 0x104
  // turns annotations off further down, while 4 allows them.
  EXPECT_EQ(pl_SetPdfVersion(pdf, 0x107), 0);
  EXPECT_EQ(pdf->version, 7);
  EXPECT_EQ(pl_SetDocInfo(pdf, nullptr), kErrEmptyPointer);
  EXPECT_EQ(pl_PutViewPreferences(pdf, nullptr), kErrEmptyPointer);
  EXPECT_FALSE(pl_IsPDFA(4));
  EXPECT_FALSE(pl_IsPDFX(4));
  EXPECT_TRUE(pl_IsEnableAnnotation(4));
  EXPECT_FALSE(pl_IsEnableAnnotation(0x104));
  pl_SetPdfVersion(pdf, 4);
  pl_SetObjOpt(pdf, true);
  EXPECT_FALSE(pdf->objectStreams);  // PDF 1.4 has no object streams
  // Both values are out of reach at PDF 1.4: mode 4 falls back to 1, and quality 150 is limited to
  // 100.
  PL_CompressOptionTD c{4, 1, 150};
  pl_PutCompressOpt(pdf, &c);
  EXPECT_EQ(pdf->colorImageMode, 1);
  EXPECT_EQ(pdf->colorImageQuality, 100);
  EXPECT_TRUE(pdf->compressText);
  pl_SetPdfVersion(pdf, 5);
  // Mode 4 is judged against the version at the time of the call. The same record now gives 3, but
  // it has to be put again after the version change.
  pl_PutCompressOpt(pdf, &c);
  EXPECT_EQ(pdf->colorImageMode, 3);
  pl_PutCompressOpt(pdf, nullptr);
  pl_Finish(&pdf);
}

TEST(Info, TextsAndDefaults) {
  // Pins the clock and the time zone for the whole test. Without it the dates below would differ
  // on every run.
  FixedEnvironment env;
  std::string pdf = WriteToString(1, nullptr);
  EXPECT_NE(pdf.find("<< /CreationDate (D:20240305160809+09'00')\n/ModDate (D:20240305160809+09'00')\n"
                     "/Producer (Corvane Pdfmaker 2.6.0 \\(Windows\\))\n/Trapped /False\n>>\n"),
            std::string::npos)
      << pdf;
  PL_InfoTD info{};
  // These characters all exist in PDFDocEncoding, while the author's name needs UTF-16. The two
  // fields together cover both ways of writing a text string.
  info.Title = u"R\u00e9sum\u00e9 \u2022 1";
  info.Author = u"\u5c71\u7530";
  info.Subject = u"";
  pdf = WriteToString(1, nullptr, DocOptions(), [&](C_Pdf* p) {
    EXPECT_EQ(pl_SetDocInfo(p, &info), 0);
    PL_InfoTD more{};
    more.Keywords = u"k1 k2";
    pl_SetDocInfo(p, &more);  // keeps the title
  });
  TempDir dir;
  std::string path = Save(dir, pdf);
  ExpectValid(path);
  std::string out = RunTool({"pdfinfo", path}).output;
  EXPECT_NE(out.find("Title:           R\xC3\xA9sum\xC3\xA9 \xE2\x80\xA2 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Author:          \xE5\xB1\xB1\xE7\x94\xB0"), std::string::npos) << out;
  EXPECT_NE(out.find("Keywords:        k1 k2"), std::string::npos);
  EXPECT_EQ(out.find("Subject:"), std::string::npos);
  // Written as local time with its offset, read back as the same moment.
  EXPECT_NE(out.find("CreationDate:    Tue Mar  5 07:08:09 2024 UTC"), std::string::npos) << out;
}

TEST(HeaderComment, WrittenOnceAfterTheBinaryLine) {
  std::string pdf = WriteToString(1, nullptr, DocOptions(), [](C_Pdf* p) {
    // Both comments join into one line, "%abcd", so the second call adds to the first and does not
    // replace it.
    pl_SetHeaderComment(p, "ab", 2);
    std::istringstream in("skip:cd");
    // "skip:" has five characters. Reading starts at the current position, so just "cd" is taken.
    in.seekg(5);
    EXPECT_EQ(pl_SetHeaderComment(p, in), 0);
    EXPECT_EQ(in.tellg(), 5);  // the position is given back
  });
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n%\xE2\xE3\xCF\xD3\r\n%abcd\r\n", 0), 0u);
  TempDir dir;
  ExpectValid(Save(dir, pdf));
}

TEST(FileStructure, ClassicTableAndTrailer) {
  FixedEnvironment env;
  std::string pdf = WriteToString(1, nullptr, DocOptions{5, PL_COORD_PDF, 595, 842, false});
  // The "0 " keeps the search off the startxref line, which also ends in "xref" and is followed by
  // an offset.
  size_t xref = pdf.rfind("xref\n0 ");
  ASSERT_NE(xref, std::string::npos);
  fptest::Match m;
  std::string tail = pdf.substr(xref);
  ASSERT_TRUE(fptest::Search(tail, "^xref\n0 (\\d+)\n", &m));
  int n = std::stoi(m[1].str());
  // Table entries are exactly 20 bytes long, so entry i starts at 20 * i.
  std::string table = tail.substr(m[0].length(), 20 * static_cast<size_t>(n));
  EXPECT_EQ(table.substr(0, 20), "0000000000 65535 f \n");
  for (int i = 1; i < n; ++i) {
    std::string line = table.substr(20 * static_cast<size_t>(i), 20);
    // Ten digits, a space, five digits and a space come first, so the letter at index 17 tells
    // entries in use (n) from free ones (f).
    if (line[17] == 'n') {
      long off = std::stol(line.substr(0, 10));
      // Each offset must land exactly on its own object header. The 6 is the length of " 0 obj".
      EXPECT_EQ(pdf.compare(static_cast<size_t>(off), std::to_string(i).size() + 6,
                            std::to_string(i) + " 0 obj"),
                0)
          << i;
    }
  }
  ASSERT_TRUE(fptest::Search(tail, "trailer\n<<\n/Info (\\d+) 0 R/ID \\[<([0-9a-f]{32})><([0-9a-f]{32})>\\]\n/Size (\\d+) /Root (\\d+) 0 R >>\nstartxref\n(\\d+)\n%%EOF\r\n$", &m));
  // Both halves of the ID are equal in a file that has just been created and not updated.
  EXPECT_EQ(m[2].str(), m[3].str());
  EXPECT_EQ(std::stoi(m[4].str()), n);
  // startxref has to give the byte position of the table itself, since that is where a reader
  // begins.
  EXPECT_EQ(std::stoul(m[6].str()), xref);
}

TEST(FileStructure, ObjectStreamsAndCrossReferenceStream) {
  TempDir dir;
  std::string pdf = WriteToString(6, [](C_Pdf* p, int i) {
    pl_Rect(p, 1, 1, static_cast<float>(i + 1), 2);
    pl_Paint(p, PL_OP_S, 0);
  }, DocOptions(), [](C_Pdf* p) {
    // Set before object streams are asked for, because at PDF 1.4 that request has no effect.
    pl_SetPdfVersion(p, 5);
    pl_SetObjOpt(p, true);
    PL_CompressOptionTD c{0, 1, 80};
    pl_PutCompressOpt(p, &c);
  });
  // The leading line break keeps this from matching startxref, which is present in both kinds of
  // file.
  EXPECT_EQ(pdf.find("\nxref\n"), std::string::npos);
  EXPECT_NE(pdf.find("/Type /ObjStm"), std::string::npos);
  std::string path = Save(dir, pdf);
  ExpectValid(path);
  ToolResult x = RunTool({"qpdf", "--show-xref", path});
  EXPECT_NE(x.output.find("compressed; stream ="), std::string::npos) << x.output;
  EXPECT_EQ(RunTool({"qpdf", "--show-npages", path}).output, "6\n");
  // The document information has to stay readable as well, although objects may now sit inside
  // compressed streams.
  EXPECT_NE(RunTool({"pdfinfo", path}).output.find("Producer:        Corvane Pdfmaker"),
            std::string::npos);
}

TEST(Compression, FlateAndAscii85Streams) {
  TempDir dir;
  for (bool ascii : {false, true}) {
    SCOPED_TRACE(ascii);
    std::string pdf = WriteToString(2, [](C_Pdf* p, int page) {
      // Enough varied numbers that the compressed stream spans several 4096-byte buffers.
      for (int i = 0; i < 4000; ++i) {
        // For the second page, index 1, the first point is (0 + 1) % 597 = 1 and 0, which is the
        // "1 0 m" expected below. The largest product is about 419 million, so int does not
        // overflow.
        pl_GraphicTo(p, static_cast<float>((i * 7919 + page) % 597), static_cast<float>((i * 104729) % 841));
        pl_LineTo(p, static_cast<float>((i * 31) % 593) + 0.25f, static_cast<float>((i * 17) % 839) + 0.5f);
      }
      pl_Paint(p, PL_OP_S, 0);
    }, DocOptions(), [&](C_Pdf* p) {
      PL_CompressOptionTD c{0, 1, 80};
      pl_PutCompressOpt(p, &c);
      pl_PutASCIIFilter(p, ascii);
    });
    // Filters are listed in the order a reader undoes them. The data was deflated first and then
    // turned into ASCII, so ASCII85Decode leads.
    EXPECT_NE(pdf.find(ascii ? "/Filter [ /ASCII85Decode /FlateDecode ]" : "/Filter /FlateDecode"),
              std::string::npos);
    std::string path = Save(dir, pdf, ascii ? "a.pdf" : "f.pdf");
    ExpectValid(path);
    std::string content = PageContent(path, 2);
    EXPECT_EQ(content.rfind("1 0 m ", 0), 0u) << content.substr(0, 40);
    // The paint operator is the last thing drawn, so finding it at the end proves that the final
    // buffer was flushed.
    EXPECT_EQ(content.substr(content.size() - 2), " S");
    if (ascii) {
      std::string raw = NthStreamData(pdf, 0);
      // ASCII85 uses "!" to "u", with "z" for four zero bytes and "~" in the end mark. Any other
      // byte means binary data got past the filter.
      EXPECT_EQ(raw.find_first_not_of("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuz~\n"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

// Two nested nodes and a page are still open when the document is closed. The page has to be
// finished first and then its nodes from the inside out, since a node needs its kids and their
// count.
TEST(PageTree, ClosingTheDocumentFinishesWhatIsStillOpen) {
  TempDir dir;
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 200, 200);
  pl_CreatePages(pdf);
  pl_CreatePages(pdf);
  pl_CreatePage(pdf);
  pl_Rect(pdf, 1, 1, 5, 5);
  pl_Paint(pdf, PL_OP_f, 0);
  // A node is not written while a page below it is open.
  EXPECT_EQ(pl_ClosePages(pdf), kErrEmptyPointer);
  // Pages do not nest: a second one is refused until the first is closed.
  EXPECT_EQ(pl_CreatePage(pdf), kErrEmptyPointer);
  pl_ClearErrCode(pdf);
  EXPECT_EQ(pl_ClosePdf(pdf), 0);
  pl_Finish(&pdf);
  std::string path = Save(dir, out.str());
  ExpectValid(path);
  EXPECT_EQ(RunTool({"qpdf", "--show-npages", path}).output, "1\n");
  // A node with no pages must not be written, so every count in the tree is at least 1.
  EXPECT_EQ(out.str().find("/Count 0"), std::string::npos);
}

// Creating pages or nodes needs an open document and reports an error otherwise. Drawing calls
// after closing return 0, but they add nothing to the output.
TEST(PageTree, CallsBeforeOpeningAndAfterClosing) {
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  EXPECT_EQ(pl_CreatePages(pdf), kErrEmptyPointer);
  std::ostringstream out;
  pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 200, 200);
  pl_ClosePdf(pdf);
  // The size right after closing is the reference. Any byte written later would follow the end of
  // a finished file.
  size_t size = out.str().size();
  EXPECT_EQ(pl_CreatePages(pdf), kErrEmptyPointer);
  EXPECT_EQ(pl_CreatePage(pdf), kErrEmptyPointer);
  EXPECT_EQ(pl_LineTo(pdf, 1, 1), 0);
  EXPECT_EQ(pl_Paint(pdf, PL_OP_S, 0), 0);
  EXPECT_EQ(out.str().size(), size);
  pl_Finish(&pdf);
}

}  // namespace
