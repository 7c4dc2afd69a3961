// Opening: headers, permission codes, passwords, and damaged or hostile files, which
// give a clear code and never hang.
#include <set>
#include <cstdio>
#include <cstring>

#include "content.h"
#include "fonts.h"
#include "pdfsecurity/handler.h"
#include "test_support.h"

using namespace pstest;

TEST(Open, HeaderVersions) {
  struct Case {
    const char* file;
    int32_t rc;
    int32_t offset;
    const char* version;
  };
  const Case kCases[] = {
      {"v13", 0, 0, "1.3"},       {"v18", 0, 0, "1.7"},  {"v20", 0, 0, "1.7"},
      {"v19", 1001, 0, ""},       {"offset100", 0, 100, "1.4"},
      {"none", 1000, 0, ""},      {"empty", 1002, 0, ""},
      // "%%PDF-1.4": the eight bytes after the first "%" are no header, and the search
      // goes on after them.
      {"percent_first", 1002, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto d = openFile(dataPath(std::string("headers/") + c.file + ".pdf"));
    ASSERT_NE(d->doc, nullptr);
    EXPECT_EQ(d->rc, c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(d->doc->version, c.version);
      EXPECT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
      // Positions past the junk are still found.
      EXPECT_EQ(walkObject(d->doc, 4, 0).rc, 0);
      if (c.offset) {
        const PdfXrefEntryTD* e = Pdf_FindXrefEntry(d->doc, 1, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(readFile(dataPath(std::string("headers/") + c.file + ".pdf")).substr(e->offset, 7), "1 0 obj");
      }
    }
  }
}

namespace {

int32_t qpdfP(const std::string& path) {
  const std::string text = readFile(path);
  const size_t at = text.find("P = ");
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 4);
}

}  // namespace

TEST(Open, PermissionCodeFollowsQpdfsP) {
  struct Case {
    std::string pdf, encryption;
    int32_t code;
  };
  const std::string corpus = dataPath("corpus/"), xref = dataPath("xref/");
  const Case kCases[] = {
      {std::string(PAGEREUSE_CORPUS) + "/hand_tree_aes128.pdf", xref + "hand_tree_aes128.encryption", 0},
      {corpus + "perm_noassemble.pdf", corpus + "perm_noassemble.encryption", 3100},
      {corpus + "perm_noextract.pdf", corpus + "perm_noextract.encryption", 3116},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pdf);
    auto d = openFile(c.pdf);
    EXPECT_EQ(d->rc, c.code);
    EXPECT_EQ(d->encrypted, 1);
    int32_t p = 0;
    ASSERT_EQ(Pdf_CheckPermission(d->doc, &p), 0);
    EXPECT_EQ(p, qpdfP(c.encryption));
  }
  // An unencrypted file: 0, and the encrypted-out value untouched.
  std::ifstream in(corpus + "xref_w121.pdf", std::ios::binary);
  PdfDocTD* doc = nullptr;
  int32_t encrypted = 77;
  PdfOpenOptTD options{};
  EXPECT_EQ(Pdf_FileOpen(&in, &doc, &options, &encrypted), 0);
  EXPECT_EQ(encrypted, 77);
  int32_t p = 5;
  EXPECT_EQ(Pdf_CheckPermission(doc, &p), 0);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(Pdf_FileEnd(doc), 0);
  EXPECT_EQ(Pdf_FileClose(doc), 0);
}

TEST(Open, PasswordVerdicts) {
  const std::string base = std::string(PAGEREUSE_CORPUS) + "/";
  const std::string longPassword = std::string(100, 'L') + "0123456789abcdefghijklmnopq";
  struct Case {
    const char* file;
    std::string password;
    int32_t verdict;
  };
  const Case kCases[] = {
      {"hand_tree_rc4_40", "user", PWOU_USER},
      {"hand_tree_rc4_128", "owner", PWOU_OWNER},
      {"hand_tree_aes128", "wrong", PWOU_WRONG},
      {"hand_tree_aes256", "user", PWOU_USER},
      {"hand_tree_aes256", "owner", PWOU_OWNER},
      // Revision 6 takes all 127 bytes; cut to 32 they are wrong.
      {"hand_tree_aes256_longpw", longPassword, PWOU_USER},
      {"hand_tree_aes256_longpw", longPassword.substr(0, 32), PWOU_WRONG},
      // Revision 3 and 4 use the first 32 bytes only.
      {"hand_tree_rc4_128", std::string("user") + std::string(40, 'x'), PWOU_WRONG},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.password);
    auto d = openFile(base + c.file + ".pdf");
    EXPECT_EQ(d->encrypted, 1);
    EXPECT_EQ(Pdf_SetSourcePassword(d->doc, c.password.c_str()), c.verdict);
  }
  EXPECT_EQ(Pdf_SetSourcePassword(nullptr, "x"), 1);
  // Without an accepted password the strings stay enciphered; with it given to
  // Pdf_FileBegin they read.
  auto d = openFile(base + "hand_tree_aes128.pdf");
  ASSERT_EQ(Pdf_FileBegin(d->doc, "user"), 0);
  const WalkedObject info = walkObject(d->doc, d->doc->infoRef.objectNumber, d->doc->infoRef.generation);
  ASSERT_EQ(info.rc, 0);
  EXPECT_NE(std::find(info.tokens.begin(), info.tokens.end(), std::string("\x01Hello")), info.tokens.end());
}

TEST(Open, DamagedFilesGiveTheirCodeAndEveryObjectReads) {
  std::istringstream expect(readFile(dataPath("damaged/expect.txt")));
  std::string name;
  int32_t code;
  size_t files = 0;
  while (expect >> name >> code) {
    SCOPED_TRACE(name);
    auto d = openFile(dataPath("damaged/" + name + ".pdf"));
    ASSERT_NE(d->doc, nullptr);
    EXPECT_EQ(d->rc, code);
    ++files;
    if (d->rc) continue;
    Pdf_FileBegin(d->doc, nullptr);
    for (const auto& [gen, map] : d->doc->xrefTable)
      for (const auto& [num, e] : map)
        if (e.inUse) walkObject(d->doc, num, gen);
    // Every level opened for an object was closed again.
    EXPECT_EQ(d->doc->streamTable.size(), 1u);
  }
  EXPECT_GE(files, 14u);
}

TEST(Open, DamagedObjectsAndStreams) {
  // The newest section's startxref is 0: the file's first usable one is read.
  auto zero = openFile(dataPath("damaged/startxref_zero.pdf"));
  ASSERT_EQ(zero->rc, 0);
  WalkedObject page = walkObject(zero->doc, 4, 0);
  EXPECT_NE(page.data.find("Simple page"), std::string::npos);
  // An entry pointing at another object's header does not hand that object out.
  auto other = openFile(dataPath("damaged/header_other_object.pdf"));
  EXPECT_EQ(walkObject(other->doc, 3, 0).rc, PDF_ERR_NOT_FOUND);
  // A failed seek leaves the stream where it was: the reader of a dictionary goes on after
  // the reference, not again from where the entry pointed (the same key, a million times).
  Pdf_SeekStream(other->doc->stream, 9, 0);
  EXPECT_EQ(Pdf_SeekObject(other->doc, 3, 0), PDF_ERR_NOT_FOUND);
  EXPECT_EQ(Pdf_TellStream(other->doc->stream), 9);
  // Generations above 65535 are not entered.
  auto gen = openFile(dataPath("damaged/huge_generation.pdf"));
  EXPECT_EQ(gen->doc->xrefTable.count(99999), 0u);
  EXPECT_EQ(walkObject(gen->doc, 5, 99999).rc, PDF_ERR_NOT_FOUND);
  // Object streams: an object whose pair lies past the data, or that is not among the
  // pairs, is not found; it never reads as the object stream's dictionary.
  for (const char* f : {"objstm_pairs_past", "objstm_short_pairs", "objstm_first_past", "objstm_length_inside"}) {
    SCOPED_TRACE(f);
    auto d = openFile(dataPath(std::string("damaged/") + f + ".pdf"));
    ASSERT_EQ(d->rc, 0);
    const WalkedObject w = walkObject(d->doc, 4, 0);
    if (w.rc == 0) EXPECT_TRUE(std::find(w.tokens.begin(), w.tokens.end(), "ObjStm") == w.tokens.end());
    else EXPECT_EQ(w.rc, PDF_ERR_NOT_FOUND);
  }
  auto past = openFile(dataPath("damaged/objstm_pairs_past.pdf"));
  const WalkedObject first = walkObject(past->doc, 3, 0);
  ASSERT_EQ(first.rc, 0);
  EXPECT_EQ(first.tokens[0], "<<");
  EXPECT_EQ(walkObject(past->doc, 4, 0).rc, PDF_ERR_NOT_FOUND);
  // An object stream that the table places inside itself, or inside another compressed
  // object, holds nothing.
  {
    auto d = openFile(dataPath("damaged/objstm_pairs_past.pdf"));
    d->doc->xrefTable[0][5] = PdfXrefEntryTD{2, 0, 5, 0, 5, 0, 1};
    EXPECT_EQ(walkObject(d->doc, 3, 0).rc, PDF_ERR_NOT_FOUND);
    d->doc->xrefTable[0][5] = PdfXrefEntryTD{2, 0, 3, 0, 5, 0, 1};
    EXPECT_EQ(walkObject(d->doc, 3, 0).rc, PDF_ERR_NOT_FOUND);
    EXPECT_EQ(d->doc->streamTable.size(), 1u);
  }
  // /Length through a cycle of references: read as far as "endstream" says.
  auto cycle = openFile(dataPath("damaged/length_cycle.pdf"));
  EXPECT_NE(walkObject(cycle->doc, 4, 0).data.find("Cycle"), std::string::npos);
  // The file's damaged pagereuse fixtures: no crash, no hang.
  for (const char* f : {"prev_self", "prev_cycle", "parent_cycle", "length_cycle", "truncated", "wrong_offset",
                        "header_line13", "version20", "not_pdf", "short_length"}) {
    SCOPED_TRACE(f);
    auto d = openFile(std::string(PAGEREUSE_CORPUS) + "/../damaged/" + f + ".pdf");
    if (d->rc == 0)
      for (const auto& [g, map] : d->doc->xrefTable)
        for (const auto& [num, e] : map) walkObject(d->doc, num, g);
  }
}

TEST(Open, TrailerVariants) {
  // A direct /Encrypt dictionary is read in place; the document reads as qpdf reads the
  // same file with the dictionary as an object.
  auto direct = openFile(dataPath("damaged/encrypt_direct.pdf"));
  ASSERT_EQ(direct->rc, 0);
  EXPECT_EQ(direct->encrypted, 1);
  EXPECT_EQ(direct->doc->security.encryptRef.objectNumber, 0);
  EXPECT_EQ(Pdf_SetSourcePassword(direct->doc, "user"), PWOU_USER);
  ASSERT_EQ(Pdf_FileBegin(direct->doc, nullptr), 0);
  for (const QpdfObject& o : readObjects(std::string(PAGEREUSE_CORPUS) + "/hand_tree_rc4_40.objects")) {
    if (o.num == 20) continue;  // the dictionary, still in the file as an object
    SCOPED_TRACE(o.num);
    const WalkedObject w = walkObject(direct->doc, o.num, o.gen);
    EXPECT_EQ(Canon(w.tokens).all(), Canon(tokensOfText(o.text)).all());
    if (o.kind == "stream") {
      EXPECT_TRUE(w.data == o.data);
    }
  }
  // A cross-reference stream with a filter the engine does not know adds no entries.
  auto unknown = openFile(dataPath("damaged/xref_unknown_filter.pdf"));
  EXPECT_EQ(unknown->rc, 0);
  EXPECT_TRUE(tableOf(unknown->doc).empty());
  // An update: the newest section's entries win; /Root from the first trailer read.
  auto upd = openFile(std::string(PAGEREUSE_CORPUS) + "/incremental.pdf");
  ASSERT_EQ(upd->rc, 0);
  EXPECT_EQ(upd->doc->rootRef.objectNumber, 1);
  EXPECT_NE(walkObject(upd->doc, 4, 0).data.find("New text after update"), std::string::npos);
}

TEST(Open, CloseAfterFailedOpenAndNullHandles) {
  std::istringstream in("");
  PdfDocTD* doc = nullptr;
  EXPECT_EQ(Pdf_FileOpen(&in, &doc, nullptr, nullptr), PDF_ERR_NOT_FOUND);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Pdf_FileClose(doc), 0);
  EXPECT_EQ(Pdf_FileBegin(nullptr, nullptr), PDF_ERR_ARGUMENT);
  EXPECT_EQ(Pdf_FileEnd(nullptr), PDF_ERR_ARGUMENT);
  EXPECT_EQ(Pdf_FileClose(nullptr), PDF_ERR_ARGUMENT);
  int32_t p;
  EXPECT_EQ(Pdf_CheckPermission(nullptr, &p), PDF_ERR_ARGUMENT);
}

// The interface's functions, and nothing else.
TEST(Open, OnlyTheInterfaceIsExported) {
  const std::set<std::string> kInterface = {
      "Pdf_FileOpen", "Pdf_SetSourcePassword", "Pdf_CheckPermission", "Pdf_FileBegin", "Pdf_GetPageCount",
      "Pdf_GetPagesNumber", "Pdf_GetInfoDic", "Pdf_GetPaperInfo", "Pdf_FileEnd", "Pdf_FileClose",
      "Pdf_PageBegin", "Pdf_GetContent", "Pdf_PageEnd", "Pdf_MakeFontTblData", "Pdf_SetFormXObjectExclusion",
      "Pdf_GetOutlineCount", "Pdf_GetOutline", "Pdf_GetOutlines", "Pdf_GetOutlineContent",
      "Pdf_GetPDFFileOpenAction", "Pdf_GetSpecifyPageActions", "Pdf_GetEmbedFilesList", "Pdf_GetEmbedFilePath",
      "Pdf_GetEmbedFileStream", "Pdf_CheckHeaderComment", "Pdf_GetHeaderComment", "Pdf_GetHeaderCommentStream",
      "Pdf_GetBaseURI", "Pdf_GetThumbNailCount", "Pdf_GetThumbNail", "Pdf_PatternBegin", "Pdf_PatternEnd",
      "Pdf_Type3GlyphBegin", "Pdf_Type3GlyphEnd", "Pdf_GetColorSpace", "Pdf_GetHalftone", "Pdf_GetSoftMask",
      "Pdf_GetFunction", "Pdf_GetShading", "Pdf_SetUserInputColorSpaceRGB", "Pdf_SetUserInputColorSpaceGray",
      "Pdf_SetUserInputColorSpaceCMYK", "Pdf_SetUserOutputColorSpaceRGB", "Pdf_GetShadingColor"};
  ASSERT_EQ(kInterface.size(), 44u);
  // Built so far: the document life cycle and the document queries.
  const std::set<std::string> kBuilt = {
      "Pdf_FileOpen", "Pdf_SetSourcePassword", "Pdf_CheckPermission", "Pdf_FileBegin", "Pdf_GetPageCount",
      "Pdf_GetPagesNumber", "Pdf_GetInfoDic", "Pdf_GetPaperInfo", "Pdf_FileEnd", "Pdf_FileClose",
      "Pdf_GetOutlineCount", "Pdf_GetOutline", "Pdf_GetOutlines", "Pdf_GetOutlineContent",
      "Pdf_GetPDFFileOpenAction", "Pdf_GetSpecifyPageActions", "Pdf_GetEmbedFilesList", "Pdf_GetEmbedFilePath",
      "Pdf_GetEmbedFileStream", "Pdf_CheckHeaderComment", "Pdf_GetHeaderComment", "Pdf_GetHeaderCommentStream",
      "Pdf_GetBaseURI", "Pdf_GetThumbNailCount", "Pdf_GetThumbNail", "Pdf_PageBegin", "Pdf_GetContent", "Pdf_PageEnd", "Pdf_SetFormXObjectExclusion",
      "Pdf_MakeFontTblData", "Pdf_SetUserInputColorSpaceRGB", "Pdf_SetUserInputColorSpaceGray",
      "Pdf_SetUserInputColorSpaceCMYK", "Pdf_SetUserOutputColorSpaceRGB", "Pdf_GetSoftMask", "Pdf_GetHalftone",
      "Pdf_Type3GlyphBegin", "Pdf_Type3GlyphEnd", "Pdf_PatternBegin", "Pdf_PatternEnd",
      "Pdf_GetShading", "Pdf_GetShadingColor", "Pdf_GetColorSpace", "Pdf_GetFunction"};
  const std::string cmd = std::string("nm -D --defined-only '") + PAGESCAN_LIBRARY + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[1024];
  std::set<std::string> exported;
  while (std::fgets(line, sizeof line, p)) {
    char type = 0, name[900] = {};
    if (std::sscanf(line, "%*s %c %899s", &type, name) != 2) continue;
    // The appearance record's constructors, destructor and assignment are exported too.
    if (std::strncmp(name, "_ZN8APInfoTD", 12) == 0) {
      exported.insert(name);
      continue;
    }
    EXPECT_TRUE(kInterface.count(name)) << name;
    exported.insert(name);
  }
  EXPECT_EQ(pclose(p), 0);
  for (const std::string& n : kBuilt) EXPECT_TRUE(exported.count(n)) << n;
  for (const char* n : {"_ZN8APInfoTDC1Ev", "_ZN8APInfoTDC1ERKS_", "_ZN8APInfoTDD1Ev", "_ZN8APInfoTDaSERKS_"})
    EXPECT_TRUE(exported.count(n)) << n;
}

TEST(Open, DocumentTablesFromOpenToEnd) {
  auto d = openFile(dataPath("text/std14.pdf"));
  ASSERT_EQ(d->rc, 0);
  PdfDocTD* doc = d->doc;
  // The standard fonts lead the font table from the open on.
  ASSERT_TRUE(doc->fontList);
  EXPECT_EQ(doc->fontList->fonts.size(), static_cast<size_t>(kPdfStandardFontCount));
  ASSERT_EQ(Pdf_FileBegin(doc, nullptr), 0);
  int32_t pages = 0;
  ASSERT_EQ(Pdf_GetPageCount(doc, &pages), 0);
  ASSERT_GE(pages, 1);
  int32_t one = 1;
  ASSERT_EQ(Pdf_PageBegin(doc, &one, 0), 0);
  EXPECT_FALSE(doc->pageContent->textRuns.empty());
  EXPECT_EQ(doc->pageInfo.portrait, 1);
  const size_t fonts = doc->fontList->fonts.size();
  EXPECT_GT(fonts, static_cast<size_t>(kPdfStandardFontCount));
  PdfFontTableTD table{};
  ASSERT_EQ(Pdf_MakeFontTblData(doc, &table), 0);
  // Page end empties the page's lists; the document's fonts stay, and so do they
  // over a second begin (the caller's font table stays valid).
  EXPECT_EQ(Pdf_PageEnd(doc), 0);
  EXPECT_TRUE(doc->pageContent->textRuns.empty());
  EXPECT_TRUE(doc->pageContent->graphics.empty());
  EXPECT_TRUE(doc->contentRefs.empty());
  ASSERT_EQ(Pdf_FileBegin(doc, nullptr), 0);
  int32_t again = 0;
  Pdf_GetPageCount(doc, &again);
  EXPECT_EQ(again, pages);
  EXPECT_EQ(doc->fontList->fonts.size(), fonts);
  PdfFontTableTD same = table;
  ASSERT_EQ(Pdf_MakeFontTblData(doc, &same), 0);
  EXPECT_EQ(same.records, table.records);
  // File end releases every table, the object table included; what follows gives
  // codes, never a crash, and the close frees the rest.
  EXPECT_EQ(Pdf_FileEnd(doc), 0);
  EXPECT_FALSE(doc->fontList);
  EXPECT_FALSE(doc->pageContent);
  EXPECT_FALSE(doc->colourTables);
  EXPECT_FALSE(doc->gstateTables);
  EXPECT_TRUE(doc->xrefTable.empty());
  EXPECT_TRUE(doc->pageTable.empty());
  EXPECT_EQ(Pdf_GetPageCount(doc, &pages), 0);
  EXPECT_EQ(pages, 0);
  PdfPageInfoTD info{};
  EXPECT_EQ(Pdf_GetPaperInfo(doc, 1, &info), PDF_NONE);
  EXPECT_EQ(Pdf_FileEnd(doc), 0);
  EXPECT_NE(Pdf_FileBegin(doc, nullptr), 0);

  // An end right after the begin, no page tree walked, no page read.
  auto e = openFile(dataPath("text/std14.pdf"));
  ASSERT_EQ(Pdf_FileBegin(e->doc, nullptr), 0);
  EXPECT_EQ(Pdf_FileEnd(e->doc), 0);
  EXPECT_EQ(Pdf_FileClose(e->doc), 0);
  e->doc = nullptr;
}

namespace {

// A root /Count no file of its objects could hold is not the page count: the pages the tree
// holds are (three under a /Count of 33,554,432, which every page query took for true).
TEST(Open, PageCountNoLargerThanThePagesOfTheTree) {
  auto d = openFile(dataPath("flat-3-count-33554432.pdf"));
  ASSERT_EQ(d->rc, 0);
  ASSERT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
  int32_t pages = 0;
  ASSERT_EQ(Pdf_GetPageCount(d->doc, &pages), 0);
  EXPECT_EQ(pages, 3);
  for (int32_t p : {3, 4}) {
    int32_t number = p;
    EXPECT_EQ(Pdf_PageBegin(d->doc, &number, 0), p <= 3 ? 0 : PDF_ERR_PAGE) << p;
    Pdf_PageEnd(d->doc);
  }
}

}  // namespace
