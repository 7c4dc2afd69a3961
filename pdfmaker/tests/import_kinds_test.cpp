// Readable sources of kinds once refused or copied badly (a page without contents, no media
// box anywhere, names with a stray "#", an absurd predictor, AES-256 revision 6, wrong xref
// offsets, PDF 2.0, an unsigned /P, a signed form): every page imports, and qpdf, pdfinfo and
// pdftotext read the output as they read the source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fptest/regex.h"
#include "pdf_context.h"
#include "test_support.h"

namespace {

const std::string kDir = FORMPEN_SOURCE_DIR "/pagereuse/tests/data/kinds/";

struct Kind {
  std::string name, user, owner;
  std::string path() const { return kDir + name + ".pdf"; }
};

std::vector<Kind> Kinds() {
  std::ifstream in(kDir + "manifest.txt");
  std::vector<Kind> out;
  Kind k;
  while (in >> k.name >> k.user >> k.owner) {
    if (k.user == "-") k.user.clear();
    if (k.owner == "-") k.owner.clear();
    out.push_back(k);
  }
  return out;
}

// Imports every page of src with password into out, each on a page of the source page's size.
int ImportEvery(const std::string& src, const std::string& password, const std::string& out,
                int32_t* pages = nullptr) {
  C_Pdf* pdf = nullptr;
  if (int e = pl_Initial(&pdf, 5)) return e;
  pl_SetPdfVersion(pdf, 7);
  int err = pl_OpenPdf(pdf, out.c_str(), PL_COORD_PDF, 595, 842);
  C_ImpPdf* imp = nullptr;
  if (!err) err = pl_CreatePages(pdf);
  if (!err) err = pl_ImpPdf_Initial(pdf, src.c_str(), &imp);
  PL_ImpPdf_EncryptInfoTD info{};
  if (!err) err = pl_ImpPdf_GetSecurity(pdf, imp, info, password.c_str());
  int32_t count = 0;
  if (!err) err = pl_ImpPdf_GetPgCount(pdf, imp, &count);
  if (pages) *pages = count;
  for (int n = 1; !err && n <= count; ++n) {
    err = pl_ImpPdf_SetPgNo(pdf, imp, n);
    float w = 0, h = 0;
    if (!err) err = pl_ImpPdf_GetPgSize(pdf, imp, &w, &h);
    if (!err) err = pl_CreatePage(pdf);
    if (!err) err = pl_SetPagePaper(pdf, w, h);
    if (!err) err = pl_ImpPdf_Do(pdf, imp, 0, 0, w, h);
    if (!err) err = pl_ClosePage(pdf, false, false);
  }
  return EndImportRun(pdf, imp, err);
}

// The media box sizes pdfinfo -box prints, page by page.
std::vector<std::string> MediaSizes(const std::string& pdf, const std::string& password) {
  std::vector<std::string> args = {"pdfinfo", "-box", "-f", "1", "-l", "99"};
  if (!password.empty()) args.insert(args.end(), {"-upw", password});
  args.push_back(pdf);
  const std::string out = RunTool(args).output;
  std::vector<std::string> sizes;
  const fptest::Regex box("MediaBox: +(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+)");
  for (const fptest::Match& it : box.all(out)) {
    const double w = std::stod(it[3].str()) - std::stod(it[1].str());
    const double h = std::stod(it[4].str()) - std::stod(it[2].str());
    std::ostringstream s;
    s << w << "x" << h;
    sizes.push_back(s.str());
  }
  return sizes;
}

std::string Npages(const std::string& pdf, const std::string& password) {
  const std::string out = RunTool({"qpdf", "--password=" + password, "--show-npages", pdf}).output;
  fptest::Match m;
  static const fptest::Regex count("(^|\n)([0-9]+)\n");
  return count.search(out, &m) ? m[2].str() : out;
}

}  // namespace

TEST(ImportKinds, EveryPageImportsAsQpdfAndPdfinfoReadTheSource) {
  if (!HaveTool("qpdf") || !HaveTool("pdfinfo")) GTEST_SKIP();
  const auto kinds = Kinds();
  ASSERT_GE(kinds.size(), 6u);
  TempDir dir;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string out = dir.path(k.name + " out.pdf");
    int32_t pages = 0;
    if (int rc = ImportEvery(k.path(), k.user, out, &pages)) {
      ADD_FAILURE() << "refused with " << rc;
      continue;
    }
    EXPECT_EQ(std::to_string(pages), Npages(k.path(), k.user));
    EXPECT_EQ(Npages(out, ""), Npages(k.path(), k.user));
    const auto sizes = MediaSizes(k.path(), k.user);
    EXPECT_EQ(static_cast<int32_t>(sizes.size()), pages);
    EXPECT_EQ(MediaSizes(out, ""), sizes);
    // Each page's text is the source page's.
    std::vector<std::string> source = {"pdftotext", "-q"};
    if (!k.user.empty()) source.insert(source.end(), {"-upw", k.user});
    source.insert(source.end(), {k.path(), "-"});
    EXPECT_EQ(RunTool({"pdftotext", "-q", out, "-"}).output, RunTool(source).output);
    // The output's own objects draw no complaint; a content stream is the source's bytes,
    // and qpdf says of it what it says of the source's.
    const ToolResult check = RunTool({"qpdf", "--check", out});
    std::istringstream lines(check.output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("WARNING", 0) == 0) {
        EXPECT_NE(line.find("(content, offset"), std::string::npos) << line;
      }
    }
  }
}

// The blank page is a page of its size with nothing drawn on it.
TEST(ImportKinds, PageWithoutContentsIsBlank) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string out = dir.path("blank.pdf");
  ASSERT_EQ(ImportEvery(kDir + "no_contents.pdf", "", out), 0);
  EXPECT_EQ(MediaSizes(out, ""), (std::vector<std::string>{"300x400", "400x300"}));
  EXPECT_EQ(PageContent(out, 2).find("After the blank page"), std::string::npos);
  const std::string second = RunTool({"pdftotext", "-f", "1", "-l", "1", out, "-"}).output;
  EXPECT_EQ(second.find_first_not_of(" \n\f"), std::string::npos) << second;
}

// Names whose "#" starts no hex pair are written with "#23"; a true escape stays one.
TEST(ImportKinds, StrayNumberSignsInNamesAreEscaped) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string out = dir.path("names.pdf");
  ASSERT_EQ(ImportEvery(kDir + "stray_hash.pdf", "", out), 0);
  // What qpdf --check says of the names is checked with every kind; here what they became.
  const std::string q = ReadFile(out);
  EXPECT_NE(q.find("/Im#23zz "), std::string::npos);
  EXPECT_NE(q.find("/Im#234 "), std::string::npos);
  EXPECT_NE(q.find("/Im#41 "), std::string::npos);
}

// AES-256 revision 6 opens with its user and its owner password, not with a wrong one.
TEST(ImportKinds, Revision6OpensWithEitherPassword) {
  TempDir dir;
  const std::string src = kDir + "aes256_r6.pdf";
  EXPECT_EQ(ImportEvery(src, "users", dir.path("u.pdf")), 0);
  EXPECT_EQ(ImportEvery(src, "owner", dir.path("o.pdf")), 0);
  EXPECT_NE(ImportEvery(src, "user", dir.path("w.pdf")), 0);
  EXPECT_NE(ImportEvery(src, "", dir.path("e.pdf")), 0);
  // Both passwords of a user-and-owner pair, as qpdf writes them.
  const std::string pair = kDir + "r6_pair.pdf";
  EXPECT_EQ(ImportEvery(pair, "user", dir.path("pu.pdf")), 0);
  EXPECT_EQ(ImportEvery(pair, "owner", dir.path("po.pdf")), 0);
  EXPECT_NE(ImportEvery(pair, "users", dir.path("pw.pdf")), 0);
}

// Damage whose copy readers could only guess at (a stray word, a "%" inside a name, a "<"
// for "<<"): the import ends with the resource error and writes nothing, never a damaged page.
TEST(ImportKinds, DamagedObjectsAreAnErrorNotADamagedPage) {
  std::ifstream list(kDir + "refused.txt");
  TempDir dir;
  int count = 0;
  for (std::string name; list >> name; ++count) {
    SCOPED_TRACE(name);
    const std::string out = dir.path(name + ".pdf");
    EXPECT_EQ(ImportEvery(kDir + name + ".pdf", "", out), 3337);
    EXPECT_FALSE(std::ifstream(out).good());
  }
  EXPECT_GE(count, 3);
}

// A predictor no decoder takes: the content stream is copied with its filters, byte for byte.
TEST(ImportKinds, ContentWithAnAbsurdPredictorIsCopiedAsItIs) {
  if (!HaveTool("qpdf")) GTEST_SKIP();
  TempDir dir;
  const std::string src = kDir + "odd_predictor.pdf", out = dir.path("odd.pdf");
  ASSERT_EQ(ImportEvery(src, "", out), 0);
  // The form that holds the page: the object with the source's parameters.
  const std::string xref = RunTool({"qpdf", "--show-xref", out}).output;
  const fptest::Regex entry("([0-9]+)/0: uncompressed");
  std::string id, dict;
  for (const fptest::Match& it : entry.all(xref)) {
    const std::string shown = RunTool({"qpdf", "--show-object=" + it[1].str(), out}).output;
    if (shown.find("/Form") != std::string::npos) id = it[1].str(), dict = shown;
  }
  ASSERT_FALSE(id.empty()) << xref;
  EXPECT_NE(dict.find("/Colors 400000000"), std::string::npos) << dict;
  EXPECT_NE(dict.find("/FlateDecode"), std::string::npos) << dict;
  EXPECT_EQ(RunTool({"qpdf", "--show-object=" + id, "--raw-stream-data", out}).output,
            RunTool({"qpdf", "--show-object=4", "--raw-stream-data", src}).output);
}
