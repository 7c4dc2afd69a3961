// Pages of existing PDF files placed on written pages, and form XObjects; judged by qpdf and by
// rendering the output against the source with poppler and ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "colour_support.h"
#include "fptest/assemble_pdf.h"
#include "fptest/regex.h"
#include "pdf_context.h"
#include "test_support.h"

namespace import_test {

using namespace colour_test;

namespace {


struct Source {
  std::string path;
  std::string password;  // empty: none
};

// The page re-use tool's corpus and the sources made by other producers.
std::vector<Source> CorpusSources() {
  std::vector<Source> out;
  for (const char* dir : {FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus",
                          FORMPEN_SOURCE_DIR "/pagereuse/tests/data/producers"}) {
    std::ifstream manifest(std::string(dir) + "/manifest.txt");
    std::string name, pw;
    while (manifest >> name >> pw) out.push_back({std::string(dir) + "/" + name + ".pdf", pw == "-" ? "" : pw});
  }
  // Files in the forms real producers write: name, user and owner password, pages.
  const std::string real = FORMPEN_SOURCE_DIR "/pagereuse/tests/data/real";
  std::ifstream manifest(real + "/manifest.txt");
  std::string name, user, owner;
  int pages = 0;
  while (manifest >> name >> user >> owner >> pages)
    out.push_back({real + "/" + name + ".pdf", user == "-" ? "" : user});
  return out;
}

struct ImportOptions {
  int32_t annots = 0;  // annotation and form-field options
  PL_Version version = 4;
  bool objectStreams = false;
  int placements = 1;  // how many output pages each source page is placed on
  bool encrypt = false;
  int32_t lastPage = 0;         // 0: every page of the source
  bool separateAnnots = false;  // pages close with their /Annots written at the end
};

// Imports every page of src into a new document at out, each on a page of its visible size
// (turned upright). Returns the first error, 0 when all went well.
int ImportAll(const Source& src, const std::string& out, const ImportOptions& o = ImportOptions()) {
  C_Pdf* pdf = nullptr;
  if (int e = pl_Initial(&pdf, 5)) return e;
  pl_SetPdfVersion(pdf, o.version);
  pl_SetObjOpt(pdf, o.objectStreams);
  if (o.encrypt) {
    PL_EncryptOptionTD enc{};
    enc.algorithm = 4;
    enc.keyLength = 128;
    enc.permissions = -4;
    enc.encryptMetadata = true;
    enc.useAES = true;
    std::snprintf(enc.userPassword, sizeof enc.userPassword, "%s", "");
    std::snprintf(enc.masterPassword, sizeof enc.masterPassword, "%s", "owner");
    if (int e = pl_PutEncryptOpt(pdf, &enc)) return e;
  }
  pl_SetAnnotsEnableOpt(pdf, o.annots);
  pl_SetAcroFormEnableOpt(pdf, o.annots);
  int err = pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, 595, 842);
  C_ImpPdf* imp = nullptr;
  if (!err) err = pl_CreatePages(pdf);
  if (!err) err = pl_ImpPdf_Initial(pdf, src.path.c_str(), &imp);
  PL_ImpPdf_EncryptInfoTD info{};
  if (!err) err = pl_ImpPdf_GetSecurity(pdf, imp, info, src.password.c_str());
  int32_t count = 0;
  if (!err) err = pl_ImpPdf_GetPgCount(pdf, imp, &count);
  if (o.lastPage > 0 && o.lastPage < count) count = o.lastPage;
  for (int n = 1; !err && n <= count; ++n) {
    err = pl_ImpPdf_SetPgNo(pdf, imp, n);
    float w = 0, h = 0;
    int32_t rot = 0;
    if (!err) err = pl_ImpPdf_GetPgSize(pdf, imp, &w, &h);
    if (!err) err = pl_ImpPdf_GetPgRotate(pdf, imp, &rot);
    if (((rot / 90) % 2 + 2) % 2 == 1) std::swap(w, h);
    for (int k = 0; !err && k < o.placements; ++k) {
      err = pl_CreatePage(pdf);
      if (!err) err = pl_SetPagePaper(pdf, w, h);
      if (!err) err = pl_ImpPdf_Do(pdf, imp, 0, 0, w, h);
      if (!err) err = pl_ClosePage(pdf, o.separateAnnots, false);
    }
  }
  return EndImportRun(pdf, imp, err);
}

void ExpectValid(const std::string& path) {
  ToolResult r = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("No syntax or stream encoding errors"), std::string::npos) << r.output;
}

// A copy of an encrypted source without its encryption, for the renderer (which takes no
// passwords longer than 32 bytes).
Source Decrypted(const TempDir& dir, const Source& s) {
  if (s.password.empty()) return s;
  const std::string plain = dir.path("plain.pdf");
  RunTool({"qpdf", "--password=" + s.password, "--decrypt", s.path, plain});
  return Source{plain, ""};
}

// Every page of pdf rendered over its crop box at dpi, by page number. pdftoppm names them
// stem-N.ppm, N padded to the width of the last page number.
std::map<int, std::string> RenderPages(const TempDir& dir, const std::string& pdf, int dpi,
                                       const std::string& stem) {
  RunTool({"pdftoppm", "-cropbox", "-r", std::to_string(dpi), pdf, dir.path(stem)});
  std::map<int, std::string> pages;
  const fptest::Regex name(stem + "-([0-9]+)\\.ppm");
  for (const auto& e : std::filesystem::directory_iterator(dir.path(""))) {
    fptest::Match m;
    const std::string file = e.path().filename().string();
    if (name.match(file, &m)) pages[std::stoi(m[1].str())] = e.path().string();
  }
  return pages;
}

// Pixels that differ between two renders, less a seam of one pixel along two edges, where a
// page whose size is not a whole number of pixels gets its last row or column shaded a little
// differently.
long DifferentPixels(const Raster& a, const Raster& b) {
  if (a.rgb.empty() || a.width != b.width || a.height != b.height) {
    ADD_FAILURE() << "renders of " << a.width << "x" << a.height << " and " << b.width << "x" << b.height;
    return -1;
  }
  long differ = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    if (std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0) ++differ;
  return std::max(0L, differ - (a.width + a.height));
}

// b has the pages of a, and each renders at dpi like the same page of a (both without
// passwords). One render of each document, compared page by page.
void ExpectRendersAlike(const TempDir& dir, const std::string& a, const std::string& b, int dpi) {
  const auto pa = RenderPages(dir, a, dpi, "src");
  const auto pb = RenderPages(dir, b, dpi, "out");
  const int pages = static_cast<int>(pa.size());
  EXPECT_GT(pages, 0);
  EXPECT_EQ(pb.size(), pa.size());
  for (int n = 1; n <= pages; ++n) {
    SCOPED_TRACE("page " + std::to_string(n) + " at " + std::to_string(dpi));
    const auto ia = pa.find(n), ib = pb.find(n);
    if (ia == pa.end() || ib == pb.end()) {
      ADD_FAILURE() << "no render";
      continue;
    }
    EXPECT_EQ(DifferentPixels(ReadPpm(ia->second), ReadPpm(ib->second)), 0);
  }
  for (const auto* m : {&pa, &pb})
    for (const auto& [n, path] : *m) std::filesystem::remove(path);
}

TEST(ImportPages, EveryCorpusPageRendersLikeItsSource) {
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP();
  const auto sources = CorpusSources();
  ASSERT_GE(sources.size(), 20u);
  TempDir dir;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.path);
    const std::string out = dir.path("out.pdf");
    ASSERT_EQ(ImportAll(s, out), 0);
    ExpectValid(out);
    const Source plain = Decrypted(dir, s);
    for (int dpi : {72, 150}) ExpectRendersAlike(dir, plain.path, out, dpi);
  }
}

// The boxes the import reports are the boxes poppler reads from the source.
TEST(ImportPages, BoxesAndRotationAreTheSources) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP();
  const Source s{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus/hand_tree.pdf", ""};
  ToolResult info = RunTool({"pdfinfo", "-box", "-f", "1", "-l", "9", s.path});
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  C_ImpPdf* imp = nullptr;
  ASSERT_EQ(pl_ImpPdf_Initial(pdf, s.path.c_str(), &imp), 0);
  int32_t count = 0;
  ASSERT_EQ(pl_ImpPdf_GetPgCount(pdf, imp, &count), 0);
  static const char* const kNames[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  for (int n = 1; n <= count; ++n) {
    ASSERT_EQ(pl_ImpPdf_SetPgNo(pdf, imp, n), 0);
    int32_t rot = -1;
    ASSERT_EQ(pl_ImpPdf_GetPgRotate(pdf, imp, &rot), 0);
    fptest::Match m;
    const std::string rotLine = "Page\\s+" + std::to_string(n) + " rot:\\s+(\\d+)";
    ASSERT_TRUE(fptest::Search(info.output, rotLine, &m));
    EXPECT_EQ((rot % 360 + 360) % 360, std::stoi(m[1].str()));
    for (int k = 0; k < 5; ++k) {
      PL_RectangleTD b{};
      ASSERT_EQ(pl_ImpPdf_GetPgBox(pdf, imp, static_cast<PL_ImpPdf_BoxModeE>(k + 1), b), 0);
      const std::string line = "Page\\s+" + std::to_string(n) + " " + kNames[k] +
                               ":\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+([-0-9.]+)";
      ASSERT_TRUE(fptest::Search(info.output, line, &m)) << line;
      EXPECT_NEAR(b.left, std::stof(m[1].str()), 0.01);
      EXPECT_NEAR(b.bottom, std::stof(m[2].str()), 0.01);
      EXPECT_NEAR(b.right, std::stof(m[3].str()), 0.01);
      EXPECT_NEAR(b.top, std::stof(m[4].str()), 0.01);
    }
  }
  pl_ImpPdf_Finish(pdf, &imp);
  EXPECT_EQ(imp, nullptr);
  pl_ImpPdf_Finish(pdf, &imp);  // a second call does nothing
  pl_Abort(&pdf);
}

// The same page placed on three pages: one form, painted three times.
TEST(ImportPages, ThreePlacementsShareOneForm) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const Source s{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus/hand_tree.pdf", ""};
  const std::string out = dir.path("three.pdf");
  ImportOptions o;
  o.placements = 3;
  ASSERT_EQ(ImportAll(s, out, o), 0);
  ExpectValid(out);
  ToolResult r = RunTool({"qpdf", "--show-npages", out});
  EXPECT_EQ(std::stoi(r.output), 12);
  std::string text = ReadFile(out);
  const fptest::Regex form("/Subtype /Form");
  EXPECT_EQ(form.count(text), 4);  // four source pages
}

// PDF 1.5 with object streams: the writer's own objects are packed, copied streams are not.
TEST(ImportPages, ObjectStreamsHoldNoStreams) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const Source s{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus/gs_pages.pdf", ""};
  const std::string out = dir.path("objstm.pdf");
  ImportOptions o;
  o.version = 5;
  o.objectStreams = true;
  ASSERT_EQ(ImportAll(s, out, o), 0);
  ExpectValid(out);
  ToolResult xref = RunTool({"qpdf", "--show-xref", out});
  fptest::Regex compressed("(\\d+)/0: compressed; stream = \\d+, index = \\d+");
  int packed = 0;
  for (const fptest::Match& it : compressed.all(xref.output)) {
    ++packed;
    ToolResult obj = RunTool({"qpdf", "--show-object=" + it[1].str(), out});
    EXPECT_EQ(obj.output.find("stream"), std::string::npos) << obj.output;
  }
  EXPECT_GT(packed, 0) << xref.output;
}

// An encrypted output: the copied strings and streams are encrypted for their new numbers.
TEST(ImportPages, EncryptedOutputRendersLikeTheSource) {
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP();
  TempDir dir;
  for (const Source& s :
       {Source{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus/hand_tree.pdf", ""},
        Source{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus/gs_pages_rc4_128.pdf", "user"}}) {
    SCOPED_TRACE(s.path);
    const std::string out = dir.path("enc.pdf");
    ImportOptions o;
    o.version = 6;
    o.encrypt = true;
    ASSERT_EQ(ImportAll(s, out, o), 0);
    ExpectValid(out);
    ToolResult show = RunTool({"qpdf", "--show-encryption", out});
    EXPECT_NE(show.output.find("AESv2"), std::string::npos) << show.output;
    ExpectRendersAlike(dir, Decrypted(dir, s).path, out, 72);
  }
}

// Annotations copied with the page land in the /Annots of the output page that receives it,
// once for each placing.
TEST(ImportPages, AnnotationsGoWithTheirPage) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const Source s{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/annots.pdf", ""};
  const std::string out = dir.path("annots.pdf");
  ImportOptions o;
  o.annots = -1;
  o.placements = 2;
  ASSERT_EQ(ImportAll(s, out, o), 0);
  ExpectValid(out);
  ToolResult q = RunTool({"qpdf", "--qdf", "--object-streams=disable", out, dir.path("q.pdf")});
  const std::string text = ReadFile(dir.path("q.pdf"));
  const fptest::Regex link("/Subtype /Link");
  EXPECT_EQ(link.count(text), 8);
  // Nor does the file hold copies that no page shows (those of a page placed before, copied
  // again with the next one).
  const std::string raw = ReadFile(out);
  const fptest::Regex widget("/Subtype /Widget");
  EXPECT_EQ(link.count(raw), 8);
  EXPECT_EQ(widget.count(raw), 8);
  // Every page of the output has its own /Annots.
  const fptest::Regex annots("/Annots \\[");
  EXPECT_EQ(annots.count(text), 4);
  // Destinations of the copied links are written and lead to output pages.
  EXPECT_NE(text.find("/XYZ"), std::string::npos);
  ToolResult pages = RunTool({"qpdf", "--show-pages", dir.path("q.pdf")});
  const fptest::Regex pageRef("page \\d+: (\\d+) 0 R");
  bool leadsToPage = false;
  for (const fptest::Match& it : pageRef.all(pages.output))
    leadsToPage = leadsToPage || text.find("[\n  " + it[1].str() + " 0 R\n  /XYZ") != std::string::npos;
  EXPECT_TRUE(leadsToPage) << pages.output;
}

TEST(ImportPages, AnnotationsOfAPageWithALateArrayAndLinksIntoPagesNeverPlaced) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const Source s{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/annots.pdf", ""};
  const std::string out = dir.path("first.pdf");
  ImportOptions o;
  o.annots = -1;
  o.lastPage = 1;  // its first link leads to page 2, which is never placed
  o.separateAnnots = true;
  ASSERT_EQ(ImportAll(s, out, o), 0);
  ExpectValid(out);
  ToolResult check = RunTool({"qpdf", "--check", out});
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // Rewriting keeps only what is reachable: the copied links are listed in the late array.
  ToolResult q = RunTool({"qpdf", "--qdf", "--object-streams=disable", out, dir.path("q.pdf")});
  const std::string text = ReadFile(dir.path("q.pdf"));
  EXPECT_NE(text.find("/Subtype /Link"), std::string::npos);
  EXPECT_TRUE(fptest::Search(text, "/Annots \\d+ 0 R"));
  // Every destination object a copied link refers to is in the file (null where its page is
  // not there).
  const std::string raw = ReadFile(out);
  const fptest::Regex dest("/Dest\\s*(\\d+) 0 R");
  int dests = 0;
  for (const fptest::Match& it : dest.all(raw)) {
    ++dests;
    EXPECT_NE(raw.find("\n" + it[1].str() + " 0 obj"), std::string::npos) << it[0].str();
  }
  EXPECT_GT(dests, 0);
}

TEST(ImportPages, FailuresKeepTheirCodeAndMessage) {
  TempDir dir;
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  C_ImpPdf* imp = nullptr;
  EXPECT_EQ(pl_ImpPdf_Initial(pdf, dir.path("missing.pdf").c_str(), &imp), 3301);
  pl_ImpPdf_Finish(pdf, &imp);
  // Not a PDF: 3332 with the file's name, kept by the handle.
  const std::string bad = dir.path("bad.pdf");
  std::ofstream(bad) << "hello";
  EXPECT_EQ(pl_ImpPdf_Initial(pdf, bad.c_str(), &imp), 3332);
  ASSERT_NE(imp, nullptr);
  icu::UnicodeString msg(pl_GetErrorMessage(pdf));
  std::string utf8;
  msg.toUTF8String(utf8);
  EXPECT_NE(utf8.find("Imported File Error\nFile name is : " + bad), std::string::npos) << utf8;
  int32_t count = 0;
  EXPECT_EQ(pl_ImpPdf_GetPgCount(pdf, imp, &count), 3332);
  pl_ImpPdf_Finish(pdf, &imp);
  // A page beyond the source's pages: 3333, and every later call says so again.
  const std::string good = FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus/hand_tree.pdf";
  ASSERT_EQ(pl_ImpPdf_Initial(pdf, good.c_str(), &imp), 0);
  EXPECT_EQ(pl_ImpPdf_SetPgNo(pdf, imp, 99), 3333);
  EXPECT_EQ(pl_ImpPdf_GetPgCount(pdf, imp, &count), 3333);
  pl_ImpPdf_Finish(pdf, &imp);
  // A source of a later version than the output.
  ASSERT_EQ(pl_SetPdfVersion(pdf, 3), 0);
  ASSERT_EQ(pl_ImpPdf_Initial(pdf, good.c_str(), &imp), 0);
  EXPECT_EQ(pl_ImpPdf_Confirm(pdf, imp), 3335);
  EXPECT_EQ(pl_ImpPdf_Check(pdf, imp), 3335);
  msg = icu::UnicodeString(pl_GetErrorMessage(pdf));
  utf8.clear();
  msg.toUTF8String(utf8);
  EXPECT_NE(utf8.find("PDF version setting is lower than that of imported PDF"), std::string::npos);
  pl_ImpPdf_Finish(pdf, &imp);
  pl_Abort(&pdf);
}

// A page whose content stream cannot be decoded is an error, not an empty page.
TEST(ImportPages, UndecodableContentIsAnError) {
  TempDir dir;
  const std::string src = dir.path("broken.pdf");
  {
    const std::string body = "x\x9c garbage that is no deflate data";
    std::ofstream(src, std::ios::binary) << fptest::AssemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
         "<< /Length " + std::to_string(body.size()) + " /Filter /FlateDecode >> stream\n" + body + "\nendstream"});
  }
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  ASSERT_EQ(pl_OpenPdf(pdf, dir.path("o.pdf").c_str(), PL_COORD_PDF, 100, 100), 0);
  ASSERT_EQ(pl_CreatePages(pdf), 0);
  C_ImpPdf* imp = nullptr;
  ASSERT_EQ(pl_ImpPdf_Initial(pdf, src.c_str(), &imp), 0);
  ASSERT_EQ(pl_ImpPdf_SetPgNo(pdf, imp, 1), 0);
  ASSERT_EQ(pl_CreatePage(pdf), 0);
  EXPECT_EQ(pl_ImpPdf_Do(pdf, imp, 0, 0, 100, 100), 3338);
  pl_ImpPdf_Finish(pdf, &imp);
  pl_Abort(&pdf);
}

// Where a source page is placed on the output page (612 x 792).
struct Placement {
  float x = 0, y = 0, w = 612, h = 792;
};

// Imports the given pages of src, each on a page of its own, into out.
int ImportPages(const std::string& src, const std::string& out, const std::vector<int>& pages,
                int32_t annots, bool encrypt = false, const Placement& at = Placement()) {
  C_Pdf* pdf = nullptr;
  if (int e = pl_Initial(&pdf, 5)) return e;
  if (encrypt) {
    pl_SetPdfVersion(pdf, 6);
    PL_EncryptOptionTD enc{};
    enc.algorithm = 4;
    enc.keyLength = 128;
    enc.permissions = -4;
    enc.encryptMetadata = true;
    enc.useAES = true;
    std::snprintf(enc.masterPassword, sizeof enc.masterPassword, "%s", "owner");
    if (int e = pl_PutEncryptOpt(pdf, &enc)) return e;
  }
  pl_SetAnnotsEnableOpt(pdf, annots);
  pl_SetAcroFormEnableOpt(pdf, annots);
  int err = pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, 612, 792);
  C_ImpPdf* imp = nullptr;
  if (!err) err = pl_CreatePages(pdf);
  if (!err) err = pl_ImpPdf_Initial(pdf, src.c_str(), &imp);
  for (size_t i = 0; !err && i < pages.size(); ++i) {
    err = pl_ImpPdf_SetPgNo(pdf, imp, pages[i]);
    if (!err) err = pl_CreatePage(pdf);
    if (!err) err = pl_ImpPdf_Do(pdf, imp, at.x, at.y, at.w, at.h);
    if (!err) err = pl_ClosePage(pdf, false, false);
  }
  return EndImportRun(pdf, imp, err);
}

std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> out;
  const fptest::Regex re(pattern);
  for (const fptest::Match& it : re.all(text))
    out.insert(it[1].str());
  return out;
}

// An object of a PDF as qpdf shows it, decrypted (the user password is empty).
std::string ObjectText(const std::string& pdf, const std::string& number) {
  return RunTool({"qpdf", "--show-object=" + number, pdf}).output;
}

// The numbers of the references in the array value of key (given directly or by reference).
std::vector<std::string> RefsOf(const std::string& pdf, const std::string& text, const std::string& key) {
  fptest::Match m;
  std::string list;
  if (fptest::Search(text, key + " (\\d+) 0 R", &m)) {
    list = ObjectText(pdf, m[1].str());
  } else if (fptest::Search(text, key + " \\[([^\\]]*)\\]", &m)) {
    list = m[1].str();
  }
  std::vector<std::string> out;
  const fptest::Regex ref("(\\d+) 0 R");
  for (const fptest::Match& it : ref.all(list))
    out.push_back(it[1].str());
  return out;
}

std::string ValueOf(const std::string& text, const std::string& pattern) {
  fptest::Match m;
  return fptest::Search(text, pattern, &m) ? m[1].str() : std::string("<none>");
}

// An output that fails once, on the first write holding a given text: the bytes are lost, in
// their place blanks of the same length, so that the rest of the file stays where the writer
// counts it. Its caller then clears the stream's state.
class FailingOnce : public std::stringbuf {
public:
  explicit FailingOnce(std::string text) : text_(std::move(text)) {}
  bool failed = false;

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (failed || std::string(s, static_cast<size_t>(n)).find(text_) == std::string::npos)
      return std::stringbuf::xsputn(s, n);
    failed = true;
    std::stringbuf::xsputn(std::string(static_cast<size_t>(n), ' ').data(), n);
    return 0;
  }

private:
  std::string text_;
};

// The second page fails part-way and the caller goes on with the pages after it: its shared
// font (Courier, shown again by the fourth page) is lost in a failed write, and the same handle
// places the pages after; or, with annotations copied, its text annotation does not copy, the
// handle keeps that error, and a second handle over the same source places them. Those pages
// are whole: the fourth shows Courier, a copy written for it, never a number the failed page
// gave and did not write, nor another font under that number.
TEST(ImportPages, PagesAfterAFailedPageReferToWrittenObjects) {
  if (!HaveTool("qpdf") || !HaveTool("pdffonts")) GTEST_SKIP();
  const std::string src = FORMPEN_SOURCE_DIR "/pagereuse/tests/data/failing/page_fails.pdf";
  struct Case {
    const char* name;
    const char* lostWrite;  // the write that fails
    bool annots;
  };
  for (const Case& c : {Case{"failed write", "/BaseFont /Courier", false},
                        Case{"damaged annotation", "\x01", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FailingOnce buf(c.lostWrite);
    std::ostream out(&buf);
    C_Pdf* pdf = nullptr;
    ASSERT_EQ(pl_Initial(&pdf, 5), 0);
    pl_SetAnnotsEnableOpt(pdf, c.annots ? -1 : 0);
    ASSERT_EQ(pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 200, 100), 0);
    ASSERT_EQ(pl_CreatePages(pdf), 0);
    C_ImpPdf* imp = nullptr;
    ASSERT_EQ(pl_ImpPdf_Initial(pdf, src.c_str(), &imp), 0);
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(n);
      if (pl_ImpPdf_SetPgNo(pdf, imp, n) != 0) {
        // The handle keeps its error: another takes over.
        EXPECT_TRUE(c.annots);
        pl_ImpPdf_Finish(pdf, &imp);
        pl_ClearErrCode(pdf);
        ASSERT_EQ(pl_ImpPdf_Initial(pdf, src.c_str(), &imp), 0);
        ASSERT_EQ(pl_ImpPdf_SetPgNo(pdf, imp, n), 0);
      }
      ASSERT_EQ(pl_CreatePage(pdf), 0);
      const PL_ERROR e = pl_ImpPdf_Do(pdf, imp, 0, 0, 200, 100);
      EXPECT_EQ(e != 0, n == 2) << e;
      if (c.annots && n == 2) { EXPECT_EQ(e, 3337); }
      if (e) {
        out.clear();
        pl_ClearErrCode(pdf);
      }
      ASSERT_EQ(pl_ClosePage(pdf, false, false), 0);
    }
    EXPECT_EQ(buf.failed, !c.annots);
    ASSERT_EQ(EndImportRun(pdf, imp, 0), 0);
    const std::string path = dir.path("out.pdf");
    std::ofstream(path, std::ios::binary) << buf.str();
    // The pages placed whole, apart from the failed one, read without a warning: nothing they
    // use is the failed page's. Only what they use is read.
    const std::string kept = dir.path("kept.pdf"), expected = dir.path("expected.pdf");
    const ToolResult extract = RunTool(
        {"qpdf", "--remove-unreferenced-resources=no", "--empty", "--pages", path, "1,3-4", "--", kept});
    EXPECT_EQ(extract.exitCode, 0) << extract.output;
    RunTool({"qpdf", src, "--pages", ".", "1,3-4", "--", expected});
    ExpectValid(kept);
    for (const auto& [page, fonts] : {std::pair{"2", "Times-Bold Times-Roman"}, {"3", "Courier"}}) {
      const ToolResult r = RunTool({"pdffonts", "-f", page, "-l", page, kept});
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(Matches(r.output, "\\n([A-Za-z-]+) +Type 1"), Matches(fonts, "([A-Za-z-]+)")) << page << r.output;
    }
    if (HaveTool("pdftoppm")) ExpectRendersAlike(dir, expected, kept, 36);
  }
}

// Annotations written directly in the source's /Annots arrays (the page's own on page 1, an
// array object on page 2, rotated by 90) arrive as objects of their own, listed by reference in
// the output page's /Annots, placed like their indirect twins, with their strings encrypted for
// the output, their /P on their page and their destinations on the other placed page. Under
// every rotation of the source and several placements.
TEST(ImportPages, DirectAnnotationsBecomeObjectsOfTheOutputPage) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string plain = FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/direct_annots.pdf";
  const Placement placements[] = {{0, 0, 612, 792}, {50, 100, 306, 396}, {20, 0, 500, 792}};
  for (int turn : {0, 90, 180, 270}) {
    std::string src = plain;
    if (turn != 0) {
      src = dir.path("turned" + std::to_string(turn) + ".pdf");
      ASSERT_EQ(RunTool({"qpdf", "--rotate=+" + std::to_string(turn), plain, src}).exitCode, 0);
    }
    for (const Placement& at : placements) {
      const std::string what = std::to_string(turn) + " at " + std::to_string(at.x) + " " +
                               std::to_string(at.y) + " " + std::to_string(at.w);
      const std::string out = dir.path("direct.pdf");
      ASSERT_EQ(ImportPages(src, out, {1, 2}, -1, true, at), 0) << what;
      ExpectValid(out);
      const std::string raw = ReadFile(out);
      for (const char* clear : {"A direct note", "direct rich", "direct highlight", "turned direct"})
        EXPECT_EQ(raw.find(clear), std::string::npos) << clear << " " << what;
      std::vector<std::string> pageNumbers;
      const std::string shown = RunTool({"qpdf", "--show-pages", out}).output;
      const fptest::Regex pageRef("page \\d+: (\\d+) 0 R");
      for (const fptest::Match& it : pageRef.all(shown))
        pageNumbers.push_back(it[1].str());
      ASSERT_EQ(pageNumbers.size(), 2u) << what;
      std::map<std::string, std::string> byContents;  // /Contents -> the annotation's text
      std::vector<std::string> links[2];
      int withPage = 0;  // every annotation that has a /P but the link back to page 1
      for (size_t p = 0; p < 2; ++p) {
        const std::string page = ObjectText(out, pageNumbers[p]);
        EXPECT_EQ(ValueOf(page, "/Annots \\[([^\\]]*<<)"), "<none>") << page;
        const std::vector<std::string> annots = RefsOf(out, page, "/Annots");
        EXPECT_EQ(annots.size(), p == 0 ? 5u : 4u) << what << page;
        for (const std::string& a : annots) {
          const std::string text = ObjectText(out, a);
          const std::string onPage = ValueOf(text, "/P (\\d+) 0 R");
          EXPECT_TRUE(onPage == "<none>" || onPage == pageNumbers[p]) << text;
          withPage += onPage == pageNumbers[p];
          const std::string contents = ValueOf(text, "/Contents \\(([^)]*)\\)");
          if (contents != "<none>") byContents[contents] = text;
          if (text.find("/Subtype /Link") != std::string::npos) links[p].push_back(text);
        }
      }
      EXPECT_EQ(withPage, 8) << what;
      // Twins, one written in the array and one an object, are placed alike.
      for (const auto& [direct, indirect] : {std::pair<std::string, std::string>{"direct highlight", "indirect highlight"},
                                             {"turned direct", "turned indirect"}}) {
        ASSERT_TRUE(byContents.count(direct) && byContents.count(indirect)) << direct << " " << what;
        for (const char* key : {"/Rect \\[([^\\]]*)\\]", "/QuadPoints \\[([^\\]]*)\\]"})
          EXPECT_EQ(ValueOf(byContents[direct], key), ValueOf(byContents[indirect], key))
              << key << " " << what;
      }
      EXPECT_NE(byContents.count("A direct note"), 0u) << what;
      EXPECT_NE(byContents["A direct note"].find("direct rich"), std::string::npos) << what;
      if (turn == 0 && at.w == 612) {
        EXPECT_EQ(ValueOf(byContents["direct highlight"], "/Rect \\[ ([^\\]]*) \\]"), "72 500 172 520");
      }
      // The links written in the arrays lead to the other output page.
      int toOther = 0;
      for (size_t p = 0; p < 2; ++p) {
        for (const std::string& link : links[p]) {
          const std::string dest = ValueOf(link, "/(?:Dest|D) (\\d+) 0 R");
          ASSERT_NE(dest, "<none>") << link;
          const std::string target = ObjectText(out, dest);
          EXPECT_EQ(ValueOf(target, "^\\[ (\\d+) 0 R"), pageNumbers[1 - p]) << target << " " << what;
          ++toOther;
        }
      }
      EXPECT_EQ(toOther, 3) << what;
    }
  }
  // Each page placed twice: every placement has copies of its own, on its own page.
  const std::string twice = dir.path("twice.pdf");
  ImportOptions o;
  o.annots = -1;
  o.placements = 2;
  ASSERT_EQ(ImportAll(Source{plain, ""}, twice, o), 0);
  ExpectValid(twice);
  const std::string shown = RunTool({"qpdf", "--show-pages", twice}).output;
  const std::set<std::string> pageSet = Matches(shown, "page \\d+: (\\d+) 0 R");
  ASSERT_EQ(pageSet.size(), 4u);
  std::set<std::string> seen;
  for (const std::string& page : pageSet) {
    const std::vector<std::string> annots = RefsOf(twice, ObjectText(twice, page), "/Annots");
    EXPECT_GE(annots.size(), 4u);
    for (const std::string& a : annots) {
      EXPECT_TRUE(seen.insert(a).second) << a;
      const std::string onPage = ValueOf(ObjectText(twice, a), "/P (\\d+) 0 R");
      EXPECT_TRUE(onPage == "<none>" || onPage == page) << a;
    }
  }
}

// The source's form lists fields of both pages in a direct /Fields array; importing the first
// page gives an /AcroForm whose /Fields are exactly the copied fields of that page.
TEST(ImportPages, FormFieldsOfTheImportedPage) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string out = dir.path("fields.pdf");
  // Encrypted: the form dictionary's strings are encrypted for its own number.
  const std::string locked = dir.path("locked.pdf");
  ASSERT_EQ(ImportPages(FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/annots.pdf", locked, {1},
                        -1, true),
            0);
  ExpectValid(locked);
  ASSERT_EQ(RunTool({"qpdf", "--decrypt", locked, out}).exitCode, 0);
  EXPECT_NE(ReadFile(out).find("/DA (/Helv 0 Tf 0 g)"), std::string::npos);
  ASSERT_EQ(ImportPages(FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/annots.pdf", out, {1}, -1),
            0);
  ExpectValid(out);
  const std::string json = RunTool({"qpdf", "--json", "--json-key=acroform", out}).output;
  EXPECT_NE(json.find("\"hasacroform\": true"), std::string::npos) << json;
  EXPECT_EQ(json.find("not reachable from /AcroForm"), std::string::npos) << json;
  EXPECT_EQ(Matches(json, "\"fullname\": \"([^\"]*)\""), (std::set<std::string>{"agree", "name"}))
      << json;
  // Each entry of /Fields is a field, and each is one of the objects copied with the page.
  ToolResult root = RunTool({"qpdf", "--show-object=trailer", out});
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(root.output, "/Root (\\d+) 0 R", &m)) << root.output;
  const std::string catalog = RunTool({"qpdf", "--show-object=" + m[1].str(), out}).output;
  ASSERT_TRUE(fptest::Search(catalog, "/AcroForm (\\d+) 0 R", &m)) << catalog;
  const std::string form = RunTool({"qpdf", "--show-object=" + m[1].str(), out}).output;
  EXPECT_NE(form.find("/DR"), std::string::npos) << form;
  ASSERT_TRUE(fptest::Search(form, "/Fields \\[([^\\]]*)\\]", &m)) << form;
  const std::set<std::string> fields = Matches(m[1].str(), "(\\d+) 0 R");
  EXPECT_EQ(fields.size(), 2u) << form;
  std::set<std::string> names;
  for (const std::string& f : fields) {
    const std::string obj = RunTool({"qpdf", "--show-object=" + f, out}).output;
    EXPECT_EQ(obj.find("/Type /Font"), std::string::npos) << obj;
    fptest::Match t;
    if (fptest::Search(obj, "/T \\(([^)]*)\\)", &t)) names.insert(t[1].str());
  }
  EXPECT_EQ(names, (std::set<std::string>{"agree", "name"}));
}

// A form made by an office suite: its fields arrive in the output's form, and its widgets are
// drawn where the source draws them.
TEST(ImportPages, FormOfAnOfficeSuite) {
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm") || !HaveTool("compare")) GTEST_SKIP();
  TempDir dir;
  const Source src{FORMPEN_SOURCE_DIR "/pagereuse/tests/data/producers/office_form.pdf", ""};
  const std::string out = dir.path("form.pdf");
  ImportOptions o;
  o.annots = -1;
  ASSERT_EQ(ImportAll(src, out, o), 0);
  ExpectValid(out);
  const std::string json = RunTool({"qpdf", "--json", "--json-key=acroform", out}).output;
  EXPECT_EQ(Matches(json, "\"fullname\": \"([^\"]*)\""),
            (std::set<std::string>{"name", "agree", "colour", "go"}))
      << json;
  EXPECT_EQ(json.find("not reachable from /AcroForm"), std::string::npos) << json;
  // Rendered with their widgets, and without: the widgets are there, and drawn alike.
  auto render = [&](const std::string& pdf, const std::string& stem, bool widgets) {
    std::vector<std::string> args{"pdftoppm", "-r", "72", "-singlefile", "-png"};
    if (!widgets) args.push_back("-hide-annotations");
    args.insert(args.end(), {pdf, dir.path(stem)});
    RunTool(args);
    return dir.path(stem) + ".png";
  };
  auto differ = [&](const std::string& a, const std::string& b) {
    return std::stol(RunTool({"compare", "-metric", "AE", a, b, "null:"}).output);
  };
  const std::string s = render(src.path, "src", true), bare = render(src.path, "bare", false);
  const std::string w = render(out, "out", true);
  ASSERT_GT(differ(s, bare), 0);
  EXPECT_EQ(differ(s, w), 0);
}

// Both pages imported: the form lists the fields of both, each with the widget that its
// output page shows.
TEST(ImportPages, FormFieldsOfSeveralPages) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string out = dir.path("fields.pdf");
  ASSERT_EQ(
      ImportPages(FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/annots.pdf", out, {1, 2}, -1), 0);
  ExpectValid(out);
  const std::string json = RunTool({"qpdf", "--json", "--json-key=acroform", out}).output;
  EXPECT_EQ(Matches(json, "\"fullname\": \"([^\"]*)\""),
            (std::set<std::string>{"agree", "name", "p2a", "p2b"}))
      << json;
  // Every widget on a page is reached from the form.
  EXPECT_EQ(json.find("not reachable from /AcroForm"), std::string::npos) << json;
}

// Pages placed again and again in turn, as records of a merge repeat every page of a paper:
// each output page gets its own copies of its source page's widgets and links, and the form
// lists the fields as their first copies.
TEST(ImportPages, PagesPlacedInTurnKeepTheirAnnotations) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string out = dir.path("records.pdf");
  const std::vector<int> pages{1, 2, 1, 2, 1, 2, 1, 2};
  ASSERT_EQ(
      ImportPages(FORMPEN_SOURCE_DIR "/pagereuse/tests/data/annot/annots.pdf", out, pages, -1), 0);
  ExpectValid(out);
  const std::string json = RunTool({"qpdf", "--json", "--json-key=acroform", out}).output;
  EXPECT_EQ(Matches(json, "\"fullname\": \"([^\"]*)\""),
            (std::set<std::string>{"agree", "name", "p2a", "p2b"}))
      << json;
  // Every output page shows widgets.
  EXPECT_EQ(Matches(json, "\"pageposfrom1\": (\\d+)"),
            (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}))
      << json;
  RunTool({"qpdf", "--qdf", "--object-streams=disable", out, dir.path("q.pdf")});
  const std::string text = ReadFile(dir.path("q.pdf"));
  auto count = [&](const char* what) {
    const fptest::Regex re(what);
    return re.count(text);
  };
  // The source's four links and four widgets, once for each of its pages' four placings.
  EXPECT_EQ(count("/Subtype /Link"), 4 * 4);
  EXPECT_EQ(count("/Subtype /Widget"), 4 * 4);
  EXPECT_EQ(count("/Annots \\["), 8);
}

// A page with nothing to copy placed again and again, among placings of a page with a link, as
// a merge repeats a paper: only the placings of the linked page carry the link.
TEST(ImportPages, APagePlacedAgainWithNothingToCopyTakesNoLinkOfAnother) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string src = dir.path("mixed.pdf");
  std::ofstream(src, std::ios::binary) << fptest::AssemblePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R /Annots [6 0 R] >>",
       "<< /Length 10 >> stream\n0 0 m 9 9 l\nendstream",
       "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /Border [0 0 0]"
       " /A << /S /URI /URI (https://example.org/) >> >>"});
  const std::string out = dir.path("out.pdf");
  ASSERT_EQ(ImportPages(src, out, {1, 1, 2, 1, 2, 1, 1}, -1), 0);
  ExpectValid(out);
  RunTool({"qpdf", "--qdf", "--object-streams=disable", out, dir.path("q.pdf")});
  const std::string text = ReadFile(dir.path("q.pdf"));
  EXPECT_EQ(fptest::Regex("/Subtype /Link").count(text), 2);
  EXPECT_EQ(fptest::Regex("/Annots \\[").count(text), 2);
  // The third and fifth pages are those with the link: each page's dictionary, as qpdf heads it
  // (the pages come first, their contents after them).
  std::string linked;
  for (int page = 1; page <= 7; ++page) {
    const size_t at = text.find("%% Page " + std::to_string(page) + "\n");
    const size_t end = text.find(page < 7 ? "%% Page " + std::to_string(page + 1) + "\n" : "%% Contents", at);
    ASSERT_NE(at, std::string::npos);
    linked += text.substr(at, end - at).find("/Annots") == std::string::npos ? '-' : 'L';
  }
  EXPECT_EQ(linked, "--L-L--");
}

// A source whose name dictionary holds an embedded-file tree: the catalog of the output has
// the tree with the copied file.
TEST(ImportPages, NameDictionaryOfImportedPages) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string src = dir.path("names.pdf");
  {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Names 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        "<< /Length 10 >> stream\n0 0 m 9 9 l\nendstream",
        "<< /EmbeddedFiles 6 0 R /JavaScript << /Names [(b) 6 0 R] >> >>",
        "<< /Names [(a.txt) 7 0 R] >>",
        "<< /Type /Filespec /F (a.txt) /EF << /F 8 0 R >> >>",
        "<< /Type /EmbeddedFile /Length 5 >> stream\nhello\nendstream"};
    std::ofstream(src, std::ios::binary) << fptest::AssemblePdf(objects);
  }
  const std::string out = dir.path("out.pdf");
  ASSERT_EQ(ImportPages(src, out, {1}, 0), 0);
  ExpectValid(out);
  ToolResult list = RunTool({"qpdf", "--list-attachments", out});
  EXPECT_NE(list.output.find("a.txt"), std::string::npos) << list.output;
  ToolResult shown = RunTool({"qpdf", "--show-attachment=a.txt", out});
  EXPECT_EQ(shown.output, "hello");
  // Encrypted, the strings written directly in the name dictionary are encrypted for it.
  const std::string locked = dir.path("locked.pdf");
  ASSERT_EQ(ImportPages(src, locked, {1}, 0, true), 0);
  ExpectValid(locked);
  ASSERT_EQ(RunTool({"qpdf", "--decrypt", "--qdf", locked, dir.path("plain.pdf")}).exitCode, 0);
  EXPECT_NE(ReadFile(dir.path("plain.pdf")).find("(b)"), std::string::npos);
  EXPECT_EQ(RunTool({"qpdf", "--show-attachment=a.txt", locked}).output, "hello");
}

// Painted inside a form, whose stream inherits any state, the imported page starts from the
// default text state.
TEST(ImportPages, TextStateIsResetBeforeThePage) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string out = dir.path("reset.pdf");
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  ASSERT_EQ(pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, 612, 792), 0);
  ASSERT_EQ(pl_CreatePages(pdf), 0);
  ASSERT_EQ(pl_CreatePage(pdf), 0);
  C_ImpPdf* imp = nullptr;
  ASSERT_EQ(
      pl_ImpPdf_Initial(pdf, FORMPEN_SOURCE_DIR "/pagereuse/tests/data/corpus/hand_tree.pdf", &imp),
      0);
  ASSERT_EQ(pl_ImpPdf_SetPgNo(pdf, imp, 1), 0);
  PL_RectangleTD box{0, 0, 612, 792};
  int32_t form = 0;
  ASSERT_EQ(pl_BgnForm(pdf, &box, &form), 0);
  ASSERT_EQ(pl_ImpPdf_Do(pdf, imp, 0, 0, 612, 792), 0);
  ASSERT_EQ(pl_EndForm(pdf, form), 0);
  ASSERT_EQ(pl_PutForm(pdf, form, 0, 0, 612, 792), 0);
  pl_ImpPdf_Finish(pdf, &imp);
  ASSERT_EQ(pl_ClosePage(pdf, false, false), 0);
  ASSERT_EQ(pl_ClosePages(pdf), 0);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  ASSERT_EQ(pl_Finish(&pdf), 0);
  ExpectValid(out);
  RunTool({"qpdf", "--qdf", "--object-streams=disable", out, dir.path("q.pdf")});
  const std::string text = ReadFile(dir.path("q.pdf"));
  const size_t paint = text.find("/I1 Do");
  ASSERT_NE(paint, std::string::npos);
  const std::string before = text.substr(text.rfind("q", paint), paint - text.rfind("q", paint));
  for (const char* op : {"0 Tr", "0 Tc", "0 Tw", "0 Ts", "0 TL", "100 Tz", "0 J", "0 j"})
    EXPECT_NE(before.find(op), std::string::npos) << op << " in " << before;
}

TEST(Forms, BoxMatrixAndPainting) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  const std::string out = dir.path("forms.pdf");
  ASSERT_EQ(pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, 595, 842), 0);
  ASSERT_EQ(pl_CreatePages(pdf), 0);
  ASSERT_EQ(pl_CreatePage(pdf), 0);
  PL_RectangleTD box{100, 200, 300, 400};
  int32_t n1 = 0, n2 = 0;
  ASSERT_EQ(pl_BgnForm(pdf, &box, &n1), 0);
  ASSERT_EQ(pl_Rect(pdf, 100, 200, 200, 200), 0);
  ASSERT_EQ(pl_Paint(pdf, PL_OP_f, 0), 0);
  ASSERT_EQ(pl_EndForm(pdf, n1), 0);
  ASSERT_EQ(pl_BgnForm(pdf, &box, &n2), 0);
  ASSERT_EQ(pl_EndForm(pdf, n2), 0);
  EXPECT_EQ(n1, 1);
  EXPECT_EQ(n2, 2);
  EXPECT_EQ(pl_PutForm(pdf, n1, 100, 200, 200, 200), 0);
  ASSERT_EQ(pl_ClosePage(pdf, false, false), 0);
  ASSERT_EQ(pl_ClosePages(pdf), 0);
  ASSERT_EQ(pl_ClosePdf(pdf), 0);
  ASSERT_EQ(pl_Finish(&pdf), 0);
  ExpectValid(out);
  ToolResult q = RunTool({"qpdf", "--qdf", "--object-streams=disable", out, dir.path("q.pdf")});
  const std::string text = ReadFile(dir.path("q.pdf"));
  EXPECT_NE(text.find("/BBox [\n    100\n    200\n    300\n    400\n  ]"), std::string::npos);
  EXPECT_NE(text.find("/Matrix [\n    0.005\n    0\n    0\n    0.005\n    -0.5\n    -1\n  ]"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("/Fm1 Do"), std::string::npos);
  // A form never defined.
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  ASSERT_EQ(pl_OpenPdf(pdf, dir.path("f2.pdf").c_str(), PL_COORD_PDF, 595, 842), 0);
  ASSERT_EQ(pl_CreatePages(pdf), 0);
  ASSERT_EQ(pl_CreatePage(pdf), 0);
  EXPECT_EQ(pl_PutForm(pdf, 7, 0, 0, 10, 10), 3359);
  pl_Abort(&pdf);
}

}  // namespace

}  // namespace import_test
