// Link annotations of every kind and named links, read back by pypdf; named destinations as
// pdfinfo lists them.
#include "annot_support.h"

#include "fptest/assemble_pdf.h"
#include "pdfmaker/pl_import.h"

namespace links_test {

namespace {

// Each link of each page as pypdf resolves it: its page, left edge and where it leads.
const char* kResolveLinks = R"(
import sys, pypdf
from pypdf.generic import ArrayObject, IndirectObject
r = pypdf.PdfReader(sys.argv[1])
index = {p.indirect_reference.idnum: i + 1 for i, p in enumerate(r.pages)}
def num(v):
    return 'null' if v is None or v.__class__.__name__ == 'NullObject' else '%g' % float(v)
def dest(d):
    d = d.get_object()
    if isinstance(d, ArrayObject):
        page = d[0]
        where = index.get(page.idnum, '?') if isinstance(page, IndirectObject) else 'index %s' % page
        return ' '.join([str(where), str(d[1])] + [num(v) for v in d[2:]])
    return 'name %s' % d
def action(a):
    a = a.get_object()
    s = a['/S']
    if s == '/GoTo': return 'GoTo ' + dest(a['/D'])
    if s == '/GoToR':
        nw = ' new' if a.get('/NewWindow', False) == True else ''
        return 'GoToR %s %s%s' % (a['/F'].get_object()['/F'], dest(a['/D']), nw)
    if s == '/Launch':
        return 'Launch %s%s' % (a['/F'].get_object()['/F'], ' new' if '/NewWindow' in a else '')
    if s == '/URI': return 'URI ' + a['/URI']
    return str(s)
for i, page in enumerate(r.pages):
    annots = page.get('/Annots')
    for a in (annots.get_object() if annots is not None else []):
        a = a.get_object()
        if a['/Subtype'] != '/Link': continue
        what = action(a['/A']) if '/A' in a else 'none'
        print(i + 1, num(a['/Rect'][0]), what)
)";

PL_DestTD Dest(int fit, float v1, float v2, float v3, float v4, int page) {
  return PL_DestTD{fit, v1, v2, v3, v4, page};
}

void Link(C_Pdf* p, float x, const std::function<PL_ERROR(C_Pdf*)>& set) {
  ASSERT_EQ(pl_Annot_Bgn(p, 0, 0), 0);
  PL_CommDataTD c = Comm(x, 10, x + 5, 20);
  ASSERT_EQ(pl_Annot_SetCommData(p, &c), 0);
  ASSERT_EQ(set(p), 0);
  pl_Annot_End(p);
}

TEST(Links, EveryKindAndNamedLinksResolve) {
  std::string pdf = BuildDoc(4, [](C_Pdf* p) {
    PL_ActionGotoTD go{nullptr, Dest(2, 0, 0, 0, 0, 3)};
    uint32_t handle = 0;
    ASSERT_EQ(pl_Action_CreateGoto(p, go, handle), 0);
    pl_CreatePage(p);
    const PL_DestTD fitH = Dest(3, 500, 0, 0, 0, 2), remote = Dest(1, 10, 20, 0, 0, 5);
    Link(p, 1, [&](C_Pdf* q) { return pl_Annot_SetLocalLink(q, nullptr, &fitH); });
    Link(p, 2, [&](C_Pdf* q) { return pl_Annot_SetLocalLink(q, "Chapter", nullptr); });
    Link(p, 3, [&](C_Pdf* q) { return pl_Annot_SetLocalLink(q, nullptr, nullptr); });
    Link(p, 4, [&](C_Pdf* q) { return pl_Annot_SetRemoteLink(q, u"dir\\other.pdf", nullptr, &remote, 1); });
    Link(p, 5, [&](C_Pdf* q) { return pl_Annot_SetRemoteLink(q, u"other.pdf", "Intro", nullptr, 3); });
    Link(p, 6, [&](C_Pdf* q) { return pl_Annot_SetRemoteLink(q, u"", nullptr, &remote, 2); });
    Link(p, 7, [&](C_Pdf* q) { return pl_Annot_SetLinkOther(q, u"run.sh", 2, 3); });
    Link(p, 8, [&](C_Pdf* q) { return pl_Annot_SetLinkOther(q, u"https://example.org/a?b=c", 3, 0); });
    Link(p, 9, [&](C_Pdf* q) { return pl_Annot_SetLinkByActHandle(q, handle); });
    Link(p, 10, [&](C_Pdf* q) { return pl_Annot_SetLinkSrc(q, u"A"); });         // target later
    Link(p, 11, [&](C_Pdf* q) { return pl_Annot_SetLinkSrc(q, u"Nowhere"); });   // no target
    pl_ClosePage(p, false, false);
    pl_CreatePage(p);
    PL_AtLinkDestTD b{u"B", Dest(1, 10, 700, 0, 0, 0)};
    Link(p, 20, [&](C_Pdf* q) { return pl_Annot_SetLinkDest(q, &b); });
    Link(p, 21, [&](C_Pdf* q) { return pl_Annot_SetLinkSrc(q, u"B"); });  // target known
    pl_ClosePage(p, false, false);
    pl_CreatePage(p);
    Link(p, 30, [&](C_Pdf* q) { return pl_Annot_SetLinkSrc(q, u"B"); });  // a second source
    PL_AtLinkDestTD a{u"A", Dest(4, 72, 0, 0, 0, 0)};
    Link(p, 31, [&](C_Pdf* q) { return pl_Annot_SetLinkDest(q, &a); });
    Link(p, 32, [&](C_Pdf* q) {
      return pl_Annot_SetLinkDestByActHandle(q, PL_AtLinkDestActionTD{u"H", handle});
    });
    Link(p, 33, [&](C_Pdf* q) { return pl_Annot_SetLinkSrc(q, u"H"); });
    pl_ClosePage(p, false, false);
  });
  ExpectSound(pdf);
  TempDir dir;
  ToolResult r = RunPython(dir, kResolveLinks, SaveTemp(dir, pdf));
  EXPECT_EQ(r.output,
            "1 1 GoTo 2 /FitH 500\n"
            "1 2 GoTo name Chapter\n"
            "1 3 none\n"
            "1 4 GoToR dir/other.pdf index 4 /XYZ 10 20 null\n"
            "1 5 GoToR other.pdf name Intro new\n"
            "1 6 none\n"
            "1 7 Launch run.sh\n"
            "1 8 URI https://example.org/a?b=c\n"
            "1 9 GoTo 3 /Fit\n"
            "1 10 GoTo 3 /FitV 72\n"
            "1 11 GoTo 1 /XYZ null null null\n"
            "2 21 GoTo 2 /XYZ 10 700 null\n"
            "3 30 GoTo 2 /XYZ 10 700 null\n"
            "3 33 GoTo 3 /Fit\n")
      << r.output;
}

TEST(Links, NamedLinksOnDeferredPagesTakeTheirOwnPage) {
  std::string pdf = BuildDoc(4, [](C_Pdf* p) {
    for (int i = 0; i < 3; ++i) {
      pl_CreatePage(p);
      pl_ClosePage(p, i == 0, false);
    }
    // Page 1's late target and source, after three pages were closed.
    ASSERT_EQ(pl_Annot_Bgn(p, 0, 1), 0);
    PL_CommDataTD c = Comm(40, 10, 50, 20);
    pl_Annot_SetCommData(p, &c);
    PL_AtLinkDestTD t{u"Late", Dest(2, 0, 0, 0, 0, 0)};
    ASSERT_EQ(pl_Annot_SetLinkDest(p, &t), 0);
    ASSERT_EQ(pl_Annot_Bgn(p, 0, 1), 0);
    pl_Annot_SetCommData(p, &c);
    ASSERT_EQ(pl_Annot_SetLinkSrc(p, u"Late"), 0);
    ASSERT_EQ(pl_Annot_Bgn(p, 0, 1), 0);
    pl_Annot_SetCommData(p, &c);
    const PL_DestTD here = Dest(2, 0, 0, 0, 0, 0);
    ASSERT_EQ(pl_Annot_SetLocalLink(p, nullptr, &here), 0);
    pl_Annot_End(p);
  });
  ExpectSound(pdf);
  TempDir dir;
  ToolResult r = RunPython(dir, kResolveLinks, SaveTemp(dir, pdf));
  EXPECT_EQ(r.output, "1 40 GoTo 1 /Fit\n1 40 GoTo 1 /Fit\n") << r.output;
}

TEST(NamedDestinations, PdfinfoListsEveryName) {
  PL_ERROR duplicate = 0;
  std::string message;
  std::string pdf = BuildDoc(4, [&](C_Pdf* p) {
    // Names before their pages exist (one even before the output is open), over 64 of them,
    // and names beyond PDFDocEncoding.
    for (int i = 1; i < 70; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "n%03d", i);
      const PL_DestTD d = Dest(i % 2 ? 3 : 1, 10, 700, 0, 0, 1 + i % 3);
      ASSERT_EQ(pl_SetNames(p, name, &d), 0);
    }
    const PL_DestTD fit = Dest(2, 0, 0, 0, 0, 2);
    ASSERT_EQ(pl_SetNames(p, "\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0", &fit), 0);  // 第一章
    duplicate = pl_SetNames(p, "n005", &fit);
    message = Utf8(pl_GetErrorMessage(p));
    pl_ClearErrCode(p);
    for (int i = 0; i < 3; ++i) {
      pl_CreatePage(p);
      pl_ClosePage(p, false, false);
    }
  }, nullptr, [](C_Pdf* p) {
    const PL_DestTD first = Dest(1, 10, 700, 0, 0, 1);
    ASSERT_EQ(pl_SetNames(p, "n000", &first), 0);
  });
  EXPECT_EQ(duplicate, 3328);
  EXPECT_EQ(message, "Destination names definition is duplicate,duplicated name is : n005");
  ExpectSound(pdf);
  TempDir dir;
  ToolResult r = RunTool({"pdfinfo", "-dests", SaveTemp(dir, pdf)});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("   1 [ XYZ   10  700 null      ] \"n000\""), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("   2 [ FitH   10               ] \"n001\""), std::string::npos);
  EXPECT_NE(r.output.find("   1 [ FitH   10               ] \"n069\""), std::string::npos);
  EXPECT_NE(r.output.find("   2 [ Fit                     ] \"\xe7\xac\xac\xe4\xb8\x80\xe7\xab\xa0\""),
            std::string::npos)
      << r.output;
  size_t lines = 0;
  for (size_t at = r.output.find(" [ "); at != std::string::npos; at = r.output.find(" [ ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 71u);
  // Two leaves of PDFDocEncoding names (64 and 6), then the other names.
  std::vector<int> leaves = ObjectsWith(pdf, "/Limits");
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_NE(Body(pdf, leaves[0]).find("/Limits [ (n000) (n063) ]"), std::string::npos);
  EXPECT_NE(Body(pdf, leaves[1]).find("/Limits [ (n064) (n069) ]"), std::string::npos);
}

}  // namespace

namespace {

// A page imported from a file whose name dictionary holds an embedded-file tree: the output's
// one name dictionary holds both that tree and the document's own /Dests.
TEST(NamedDestinations, OwnNamesBesideImportedOnes) {
  TempDir dir;
  const std::string src = dir.path("names.pdf");
  {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Names 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        "<< /Length 10 >> stream\n0 0 m 9 9 l\nendstream",
        "<< /EmbeddedFiles 6 0 R >>",
        "<< /Names [(a.txt) 7 0 R] >>",
        "<< /Type /Filespec /F (a.txt) /EF << /F 8 0 R >> >>",
        "<< /Type /EmbeddedFile /Length 5 >> stream\nhello\nendstream"};
    std::ofstream(src, std::ios::binary) << fptest::AssemblePdf(objects);
  }
  std::string pdf = BuildDoc(4, [&](C_Pdf* p) {
    const PL_DestTD d = Dest(2, 0, 0, 0, 0, 1);
    ASSERT_EQ(pl_SetNames(p, "Own", &d), 0);
    C_ImpPdf* imp = nullptr;
    ASSERT_EQ(pl_ImpPdf_Initial(p, src.c_str(), &imp), 0);
    ASSERT_EQ(pl_ImpPdf_SetPgNo(p, imp, 1), 0);
    pl_CreatePage(p);
    ASSERT_EQ(pl_ImpPdf_Do(p, imp, 0, 0, 100, 100), 0);
    pl_ClosePage(p, false, false);
    pl_ImpPdf_Finish(p, &imp);
  });
  ExpectSound(pdf);
  const std::string path = SaveTemp(dir, pdf, "out.pdf");
  EXPECT_NE(RunTool({"qpdf", "--list-attachments", path}).output.find("a.txt"), std::string::npos);
  EXPECT_NE(RunTool({"pdfinfo", "-dests", path}).output.find("\"Own\""), std::string::npos);
  EXPECT_EQ(ObjectsWith(pdf, "/Dests").size(), 1u);
}

}  // namespace

namespace {

// Imported pages keep the private annotation subtypes named, and only those.
TEST(ImportedAnnotations, CustomSubtypesAreKept) {
  std::string pdf = BuildDoc(4, [&](C_Pdf* p) {
    const char* const names[] = {"FooMark", nullptr};
    ASSERT_EQ(pl_Annot_SetCustomSubtype(p, names), 0);
    pl_SetAnnotsEnableOpt(p, static_cast<int32_t>(0x80000000u));
    C_ImpPdf* imp = nullptr;
    ASSERT_EQ(
        pl_ImpPdf_Initial(p, FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/annots.pdf", &imp), 0);
    ASSERT_EQ(pl_ImpPdf_SetPgNo(p, imp, 1), 0);
    pl_CreatePage(p);
    ASSERT_EQ(pl_ImpPdf_Do(p, imp, 0, 0, 595, 842), 0);
    pl_ClosePage(p, false, false);
    pl_ImpPdf_Finish(p, &imp);
  });
  ExpectSound(pdf);
  TempDir dir;
  ToolResult r = RunPython(dir, R"(
import sys, pypdf
r = pypdf.PdfReader(sys.argv[1])
print(sorted(set(str(a.get_object()['/Subtype']) for a in r.pages[0].get('/Annots') or [])))
)",
                           SaveTemp(dir, pdf));
  EXPECT_EQ(r.output, "['/FooMark']\n");
}

}  // namespace

}  // namespace links_test
