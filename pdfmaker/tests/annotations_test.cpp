// Annotation dictionaries of every kind by PDF version, late annotations of deferred pages, and
// the refusals of setters called out of order or on another kind.
#include "annot_support.h"

#include "pdf_context.h"

namespace annotations_test {

namespace {

const PL_MarkupDataTD kNoTitle{};

// One page holding one annotation of each non-link kind, with the entries the edge cases need.
void AllKinds(C_Pdf* p) {
  pl_CreatePage(p);
  auto begin = [&](int kind, PL_CommDataTD c) {
    ASSERT_EQ(pl_Annot_Bgn(p, kind, 0), 0);
    ASSERT_EQ(pl_Annot_SetCommData(p, &c), 0);
  };
  PL_MarkupDataTD titled{};
  titled.title = u"Note";
  PL_AtPopUpTD pop{300, 300, 400, 400, true};
  PL_MarkupDataTD withPopup{};
  withPopup.popup = &pop;
  withPopup.title = u"Pop";

  PL_CommDataTD red = Comm(10, 10, 30, 30);
  red.flags = 1;
  red.color = {-100, {1, 0, 0, 0}};
  red.contents = u"text";
  begin(1, red);
  PL_AtTextTD icon{"Comment"};
  EXPECT_EQ(pl_Annot_SetText(p, &icon, &withPopup), 0);
  pl_Annot_End(p);

  begin(4, Comm(40, 10, 60, 30));
  PL_AtRStampTD stamp{"Approved"};
  EXPECT_EQ(pl_Annot_SetStamp(p, &stamp, &titled), 0);

  PL_CommDataTD dashed = Comm(70, 10, 90, 30);
  dashed.flags = 2;
  dashed.borderStyle = 1;
  dashed.borderWidth = 2;
  float dash[] = {3, 1};
  dashed.dash = {2, dash, 0};
  begin(5, dashed);
  PL_AtLineTD line{};
  line.x1 = 70, line.y1 = 10, line.x2 = 90, line.y2 = 30;
  line.interior = {-100, {0.5f, 0.5f, 0.5f, 0}};
  line.startEnding = 6;
  line.endEnding = 1;
  EXPECT_EQ(pl_Annot_SetLine(p, &line, &titled), 0);

  begin(6, Comm(100, 10, 120, 30));
  PL_AtSquareTD sq{};
  sq.interior = {-100, {1, 0, 0, 0}};  // a component of 1 writes no /IC
  sq.left = 1, sq.bottom = 1, sq.right = 1, sq.top = 1;
  sq.effectStyle = 1;
  sq.effectIntensity = 2;
  EXPECT_EQ(pl_Annot_SetSquare(p, &sq, &titled), 0);

  begin(7, Comm(130, 10, 150, 30));
  PL_AtCircleTD ci{};
  EXPECT_EQ(pl_Annot_SetCirle(p, &ci, nullptr), 0);

  const float quad[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const PL_AtHighLTD quads{1, quad};
  for (int kind : {8, 9, 10, 15}) {
    begin(kind, Comm(160, 10, 180, 30));
    EXPECT_EQ(kind == 8    ? pl_Annot_SetStrike(p, &quads, nullptr)
              : kind == 9  ? pl_Annot_SetHighlight(p, &quads, nullptr)
              : kind == 10 ? pl_Annot_SetUnderline(p, &quads, nullptr)
                           : pl_Annot_SetSquiggly(p, &quads, nullptr),
              0);
  }

  begin(11, Comm(190, 10, 260, 80));
  const PL_PointTD a[] = {{195, 15}, {255, 75}}, b[] = {{195, 75}, {255, 15}};
  const PL_InkStrokeTD strokes[] = {{2, a}, {2, b}};
  PL_AtInkTD ink{2, strokes};
  EXPECT_EQ(pl_Annot_SetInk(p, &ink, &titled), 0);

  begin(14, Comm(270, 10, 290, 30));
  PL_AtPopUpTD own{270, 10, 390, 60, true};
  PL_PopUpContentTD content{u"Popup title"};
  EXPECT_EQ(pl_Annot_SetPopUp(p, &own, &content), 0);

  begin(16, Comm(300, 10, 320, 30));
  const PL_PointTD v[] = {{300, 10}, {310, 20}, {320, 10}};
  PL_AtPolylineTD pl{};
  pl.count = 3, pl.vertices = v, pl.startEnding = 2, pl.borderStyle = 2, pl.borderWidth = 3;
  pl.interior = {0, {0.25f, 0.25f, 0.25f, 0}};
  EXPECT_EQ(pl_Annot_SetPolyLine(p, &pl, &titled), 0);

  begin(17, Comm(330, 10, 350, 30));
  PL_AtPolygonTD pg{};
  pg.count = 3, pg.vertices = v, pg.effectStyle = 1, pg.effectIntensity = 1;
  EXPECT_EQ(pl_Annot_SetPolygon(p, &pg, &titled), 0);

  begin(18, Comm(360, 10, 380, 30));
  PL_AtCaretTD caret{1, 1, 1, 1, 1};
  EXPECT_EQ(pl_Annot_SetCaret(p, &caret, &titled), 0);

  pl_Annot_End(p);
  ASSERT_EQ(pl_ClosePage(p, false, false), 0);
}

// The dictionary of the annotation whose subtype is given (empty when none).
std::string Annot(const std::string& pdf, const char* subtype) {
  std::vector<int> n = ObjectsWith(pdf, std::string("/Subtype /") + subtype + "\n");
  return n.empty() ? std::string() : Body(pdf, n.front());
}

TEST(Annotations, EveryKindByVersion) {
  struct Expect {
    const char* subtype;
    const char* entry;
    int from;   // written from this minor version on
    int until;  // and up to this one
  };
  const Expect kEntries[] = {
      {"Text", "/Name /Comment", 3, 9},
      {"Text", "/C [1 0 0]", 3, 9},
      {"Text", "/Contents (text)", 3, 9},
      {"Text", "/T (Pop)", 3, 9},
      {"Stamp", "/Name /Approved", 3, 9},
      {"Line", "/BS << /Type /Border /S /D /W 2 /D [3 1]>>", 3, 9},
      {"Line", "/Border [0 0 2 [3 1]]", 3, 9},
      {"Line", "/LE [/None /Square]", 4, 4},
      {"Line", "/LE [/Butt /Square]", 5, 9},
      {"Line", "/IC [0.5 0.5 0.5]", 4, 9},
      {"Square", "/IC", 10, 10},
      {"Square", "/BE << /S /C /I 2>>", 5, 9},
      {"Square", "/RD [1 1 1 1]", 5, 9},
      {"Circle", "/T (", 10, 10},
      {"Circle", "/CreationDate", 10, 10},
      {"Highlight", "/QuadPoints [\n 7 8 5 6 1 2 3 4]\n", 3, 9},
      {"StrikeOut", "/QuadPoints", 3, 9},
      {"Underline", "/QuadPoints", 3, 9},
      {"Squiggly", "/QuadPoints", 4, 9},
      {"Ink", "/InkList [ [ 195 15 255 75]\n [ 195 75 255 15]\n ]\n", 3, 9},
      {"Ink", "/AP << /N ", 3, 9},
      {"Ink", "/CreationDate", 5, 9},
      {"Popup", "/Open true", 3, 9},
      {"PolyLine", "/Vertices [ 300 10 310 20 320 10]", 5, 9},
      {"PolyLine", "/BS << /Type /Border /S /B /W 3>>", 5, 9},
      {"PolyLine", "/LE [/Circle /None]", 5, 9},
      {"Polygon", "/BE << /S /C /I 1>>", 5, 9},
      {"Caret", "/Sy /P", 5, 9},
      {"Caret", "/RD [1 1 1 1]", 5, 9},
  };
  for (int minor : {3, 4, 5}) {
    SCOPED_TRACE("PDF 1." + std::to_string(minor));
    std::string pdf = BuildDoc(minor, AllKinds);
    ExpectSound(pdf);
    if (minor == 5) {
      // The same annotations packed into object streams.
      ExpectSound(BuildDoc(5, AllKinds, nullptr, [](C_Pdf* p) { pl_SetObjOpt(p, true); }));
    }
    for (const Expect& e : kEntries) {
      SCOPED_TRACE(std::string(e.subtype) + " " + e.entry);
      std::string dict = Annot(pdf, e.subtype);
      const bool kindWritten = !dict.empty();
      const bool kindExpected = (std::string(e.subtype) != "Squiggly" || minor >= 4) &&
                                ((std::string(e.subtype).find("Poly") == std::string::npos &&
                                  std::string(e.subtype) != "Caret") ||
                                 minor >= 5);
      EXPECT_EQ(kindWritten, kindExpected);
      if (!kindWritten) continue;
      const bool want = minor >= e.from && minor <= e.until;
      EXPECT_EQ(Norm(dict).find(Norm(e.entry)) != std::string::npos, want) << dict;
    }
    // The Text annotation's pop-up is its own annotation, listed after it, with /Parent.
    std::vector<int> text = ObjectsWith(pdf, "/Subtype /Text\n");
    std::vector<int> popups = ObjectsWith(pdf, "/Subtype /Popup");
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(popups.size(), 2u);  // the Text annotation's and the Popup kind
    int child = 0;
    for (int n : popups)
      if (Body(pdf, n).find("/Parent " + std::to_string(text[0]) + " 0 R") != std::string::npos)
        child = n;
    ASSERT_NE(child, 0);
    std::string annots = "/Annots [" + std::to_string(text[0]) + " 0 R " + std::to_string(child) +
                         " 0 R ";
    EXPECT_NE(Norm(pdf).find(annots), std::string::npos);
  }
}

TEST(Annotations, LateAnnotationsJoinTheirDeferredArrays) {
  std::string pdf = BuildDoc(5, [](C_Pdf* p) {
    for (int i = 1; i <= 5; ++i) {
      pl_CreatePage(p);
      if (i == 2) {
        pl_Annot_Bgn(p, 1, 0);
        PL_CommDataTD c = Comm(1, 1, 2, 2);
        pl_Annot_SetCommData(p, &c);
        PL_AtTextTD t{"Key"};
        pl_Annot_SetText(p, &t, nullptr);
      }
      pl_ClosePage(p, i == 2 || i == 5, false);
    }
    // Late annotations on pages 5 and 2; page 3 was closed without a deferred array.
    for (int page : {5, 2}) {
      ASSERT_EQ(pl_Annot_Bgn(p, 4, page), 0);
      PL_CommDataTD c = Comm(10, 10, 20, 20);
      ASSERT_EQ(pl_Annot_SetCommData(p, &c), 0);
      PL_AtRStampTD s{page == 5 ? "Five" : "Two"};
      ASSERT_EQ(pl_Annot_SetStamp(p, &s, nullptr), 0);
      pl_Annot_End(p);
    }
    EXPECT_EQ(pl_Annot_Bgn(p, 4, 3), 3331);
  });
  ExpectSound(pdf);
  TempDir dir;
  std::string path = SaveTemp(dir, pdf);
  ToolResult r = RunPython(dir, R"(
import sys, pypdf
r = pypdf.PdfReader(sys.argv[1])
for i, page in enumerate(r.pages):
    annots = page.get('/Annots')
    annots = annots.get_object() if annots is not None else []
    names = [a.get_object().get('/Name') or a.get_object()['/Subtype'] for a in annots]
    print(i + 1, ' '.join(str(n) for n in names))
)",
                           path);
  EXPECT_EQ(r.output, "1 \n2 /Key /Two\n3 \n4 \n5 /Five\n");
}

TEST(Annotations, RefusalsKeepTheDocumentGoing) {
  std::vector<std::pair<PL_ERROR, std::string>> got;
  auto note = [&](C_Pdf* p, PL_ERROR e) {
    got.emplace_back(e, Utf8(pl_GetErrorMessage(p)));
    pl_ClearErrCode(p);
  };
  PL_ERROR closed = -1;
  std::string pdf = BuildDoc(5, [&](C_Pdf* p) {
    PL_AtTextTD t{"Note"};
    note(p, pl_Annot_SetText(p, &t, nullptr));  // no page, no annotation
    note(p, pl_Annot_Bgn(p, 1, 0));             // page 0 with no page open
    pl_CreatePage(p);
    note(p, pl_Annot_SetText(p, &t, nullptr));  // no annotation begun on the page
    pl_Annot_Bgn(p, 1, 0);
    PL_AtRStampTD s{"X"};
    note(p, pl_Annot_SetStamp(p, &s, nullptr));  // a setter of another kind
    note(p, pl_Annot_SetLinkSrc(p, u"x"));
    note(p, pl_Annot_Bgn(p, 1, 7));  // a page without a deferred array
    pl_Annot_Bgn(p, 12, 0);
    PL_AtFAttcTD noFile{};
    note(p, pl_Annot_SetAttFile(p, &noFile, nullptr));
    pl_Annot_Bgn(p, 2, 0);
    PL_AtSoundTD noSound{};
    noSound.source = 1;
    note(p, pl_Annot_SetSound(p, &noSound, nullptr));
    pl_Annot_Bgn(p, 13, 0);
    PL_AtFTextTD noFace{};
    note(p, pl_Annot_SetFText(p, &noFace, nullptr));
    uint32_t h = 99;
    note(p, pl_Annot_SetLinkByActHandle(p, h));  // on a FreeText annotation: another kind
    pl_Annot_Bgn(p, 0, 0);
    note(p, pl_Annot_SetLinkByActHandle(p, h));
    note(p, pl_PutOpenActionByHandle(p, h));
    note(p, pl_Annot_SetLinkSrc(p, nullptr));
    PL_AtLinkDestTD empty{u"", {}};
    note(p, pl_Annot_SetLinkDest(p, &empty));
    note(p, pl_Annot_SetLinkDestByActHandle(p, PL_AtLinkDestActionTD{nullptr, 1}));
    note(p, pl_Annot_SetLinkOther(p, u"", 3, 0));
    note(p, pl_SetNextBead(p, 0, PL_BeadTD{}));
    note(p, pl_Annot_SetLocalLink(p, nullptr, nullptr));  // the Link gets a target after all
    pl_Annot_End(p);
    pl_ClosePage(p, false, false);
  }, &closed);
  const std::pair<PL_ERROR, const char*> kExpected[] = {
      {3331, "Annotation function call is out of order (1)"},
      {3314, "Invalid Annotation Parameter Error (5)\nParameter type is : LinkStr"},
      {3331, "Annotation function call is out of order (1)"},
      {3314, "Invalid Annotation Parameter Error (10)\nParameter type is : AnnotType"},
      {3314, "Invalid Annotation Parameter Error (10)\nParameter type is : AnnotType"},
      {3331, "Annotation function call is out of order (4)"},
      {3316, "Empty File Name Error (1)"},
      {3316, "Empty File Name Error (2)"},
      {3314, "Invalid Annotation Parameter Error (3)"},
      {3314, "Invalid Annotation Parameter Error (10)\nParameter type is : AnnotType"},
      {3222, "Empty Action Error"},
      {3223, "Action Tree not exist. root handle=  error value: 99"},
      {3314, "Invalid Annotation Parameter Error (6)\nParameter type is : LinkStr"},
      {3314, "Invalid Annotation Parameter Error (7)\nParameter type is : LinkStr"},
      {3314, "Invalid Annotation Parameter Error (8)\nParameter type is : LinkStr"},
      {3314, "Invalid Annotation Parameter Error (9)\nParameter type is : LinkStr"},
      {3600, "Invalid Thread Error"},
      {0, ""},
  };
  ASSERT_EQ(got.size(), std::size(kExpected));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].first, kExpected[i].first);
    if (kExpected[i].first) { EXPECT_EQ(got[i].second, kExpected[i].second); }
  }
  // The attachment and sound whose files were refused are left out.
  EXPECT_EQ(closed, 0);
  ExpectSound(pdf);
  EXPECT_TRUE(ObjectsWith(pdf, "/Subtype /FileAttachment").empty());
}

TEST(Annotations, FailedCloseLeavesNoFile) {
  struct Case {
    const char* name;
    std::function<void(C_Pdf*)> annot;
    PL_ERROR code;
    const char* message;
  } cases[] = {
      {"link without link setter", [](C_Pdf* p) { pl_Annot_Bgn(p, 0, 0); }, 3314,
       "Invalid Annotation Parameter Error (2)\nParameter type is : LinkType"},
      {"attachment of a missing file",
       [](C_Pdf* p) {
         pl_Annot_Bgn(p, 12, 0);
         PL_AtFAttcTD f{};
         f.path = "/nonexistent/file.bin";
         pl_Annot_SetAttFile(p, &f, nullptr);
       },
       3301, "File Open Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string out = dir.path("out.pdf");
    C_Pdf* p = nullptr;
    ASSERT_EQ(pl_Initial(&p, 5), 0);
    std::u16string path(out.begin(), out.end());
    ASSERT_EQ(pl_OpenPdf(p, path.c_str(), PL_COORD_PDF, 595, 842), 0);
    pl_CreatePage(p);
    c.annot(p);
    EXPECT_EQ(pl_ClosePage(p, false, false), c.code);
    EXPECT_EQ(Utf8(pl_GetErrorMessage(p)).rfind(c.message, 0), 0u) << Utf8(pl_GetErrorMessage(p));
    pl_ClosePdf(p);
    pl_Finish(&p);
    EXPECT_FALSE(FileExists(out));
  }
}

TEST(Annotations, MediaAndAttachments) {
  TempDir dir;
  const std::string bytes = std::string("attached\0bytes\n", 15) + std::string(3000, 'x');
  std::string file = SaveTemp(dir, bytes, "data.bin");
  const uint8_t samples[] = {1, 2, 3, 4};
  std::string pdf = BuildDoc(5, [&](C_Pdf* p) {
    pl_CreatePage(p);
    pl_Annot_Bgn(p, 12, 0);
    PL_CommDataTD c = Comm(10, 10, 30, 30);
    pl_Annot_SetCommData(p, &c);
    PL_AtFAttcTD f{};
    f.path = "ignored-when-wide-path-given";
    std::u16string wide(file.begin(), file.end());
    f.pathW = wide.c_str();
    f.icon = "Paperclip";
    f.created = {{2024, 3, 5, 7, 8, 9, 1, 9, 0}};
    ASSERT_EQ(pl_Annot_SetAttFile(p, &f, nullptr), 0);
    pl_Annot_Bgn(p, 2, 0);
    pl_Annot_SetCommData(p, &c);
    PL_AtSoundTD s{};
    s.rate = 8000, s.channels = 2, s.bits = 16, s.samples = samples, s.sampleCount = 4;
    ASSERT_EQ(pl_Annot_SetSound(p, &s, nullptr), 0);
    pl_Annot_Bgn(p, 3, 0);
    pl_Annot_SetCommData(p, &c);
    PL_AtMovieTD m{};
    m.path = "clip.mov";
    m.aspectWidth = 320, m.aspectHeight = 240, m.rotation = 90;
    m.activationDict = true;
    m.mode = 2, m.rate = 2, m.scale1 = 1, m.scale2 = 3;
    ASSERT_EQ(pl_Annot_SetMovie(p, &m), 0);
    pl_ClosePage(p, false, false);
  });
  ExpectSound(pdf);
  std::string path = SaveTemp(dir, pdf, "out.pdf");
  ToolResult list = RunTool({"pdfdetach", "-list", path});
  EXPECT_NE(list.output.find("1 embedded files"), std::string::npos) << list.output;
  ToolResult save = RunTool({"pdfdetach", "-save", "1", "-o", dir.path("back.bin"), path});
  EXPECT_EQ(save.exitCode, 0) << save.output;
  EXPECT_EQ(ReadFile(dir.path("back.bin")), bytes);
  EXPECT_NE(pdf.find("/CreationDate (D:20240305070809+09'00')"), std::string::npos);
  EXPECT_EQ(ObjectsWith(pdf, "/Type /Sound\n/R 8000\n/C 2/B 16").size(), 1u);
  std::string movie = Body(pdf, ObjectsWith(pdf, "/Subtype /Movie").at(0));
  EXPECT_NE(Norm(movie).find("/Aspect [320 240] /Poster false /Rotate 90>>"), std::string::npos)
      << movie;
  EXPECT_NE(Norm(movie).find("/A <</FWScale [3 1] /Mode /Repeat /Rate 2>>"), std::string::npos)
      << movie;
  // The checksum is the file's MD5, as a digest tool gives it.
  std::ofstream(dir.path("md5.py")) << "import sys,hashlib,pypdf\n"
                                       "r=pypdf.PdfReader(sys.argv[1])\n"
                                       "a=r.pages[0]['/Annots'][0].get_object()\n"
                                       "ef=a['/FS']['/EF']['/F'].get_object()\n"
                                       "print(ef['/Params']['/CheckSum'].original_bytes.hex())\n";
  ToolResult md5 = RunTool({"/usr/bin/python3", dir.path("md5.py"), path});
  ToolResult sum = RunTool({"md5sum", file});
  EXPECT_EQ(md5.output.substr(0, 32), sum.output.substr(0, 32)) << md5.output;
}

}  // namespace

}  // namespace annotations_test
