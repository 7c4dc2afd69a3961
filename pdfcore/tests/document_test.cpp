// Opening a document through QXPDF: the header, startxref, the repairs, the catalog and
// the life cycle's state checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"
#include "test_support.h"

namespace document_test {

using namespace QXPDFNS;
using pdfcore_test::assemble;

using pdfcore_test::record;

// One opened document together with everything begin reported. The QXPDF is given the address of
// warnings, so a Doc has to stay where it was built, which is why open hands it out in a
// unique_ptr. That address is taken in pdf's initializer, so warnings is declared ahead of it.
struct Doc {
  std::vector<int32_t> warnings;
  QXPtr<QXPDF> pdf{new QXPDF(record, &warnings)};
  // Kept here rather than as a local of open, because tests go on resolving objects through pdf
  // after open has returned.
  std::unique_ptr<std::istringstream> in;
  // Remains -1 when begin throws, so it can't be mistaken for the 0 of a success. In the same way
  // thrown remains 0 when begin returns.
  int32_t result = -1;
  int32_t thrown = 0;
  UnicodeString message;

  bool warned(int32_t code) const { return std::find(warnings.begin(), warnings.end(), code) != warnings.end(); }
};

// Runs begin on the bytes and turns its outcome into data: a return value goes to result, a
// QXPDFError to thrown and message. Exceptions of other types pass through and fail the calling
// test. A document that needs a password isn't an error here; begin returns 2049 for it.
std::unique_ptr<Doc> open(const std::string& bytes, bool strict = false, const char* password = "") {
  auto d = std::make_unique<Doc>();
  d->in = std::make_unique<std::istringstream>(bytes);
  // Set ahead of begin so that the header and the cross-reference data are already read under
  // strict checking.
  if (strict) d->pdf->setFeature(QXPDF::FeatureStrictChecking, true);
  try {
    d->result = d->pdf->begin(*d->in, true, static_cast<int>(bytes.size()), UnicodeString::fromUTF8(password));
  } catch (const QXPDFError& e) {
    d->thrown = e.code;
    d->message = e.getMessage();
  }
  return d;
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

// Swaps the first line of an assembled two-object file for the given header, keeping the newline
// that ended it. The table's offsets aren't recomputed, so a header of another length than
// assemble's moves all that follows it.
std::string plain(const std::string& header = "%PDF-1.4") {
  std::string f = assemble({kCatalog, kPages});
  return header + f.substr(f.find('\n'));
}

// Replaces the first occurrence only. If the text isn't found the string comes back unchanged, so
// a pattern that no longer matches assemble's output would silently test an undamaged file.
// Replacements of equal length, such as %%EOX for %%EOF, leave the offsets intact.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(QXPDFOpen, HeaderAndVersion) {
  struct Case {
    const char* name;
    std::string file;
    bool strict;
    int32_t thrown;
    int32_t version;
    std::vector<int32_t> warnings;
  };
  const std::string garbage(1000, 'x');
  // Versions are major times 100 plus minor, so 1.4 is 104. The five bytes of the marker must lie
  // wholly within the first 4096: at 4091 they end exactly there, at 4092 they run one byte over.
  // Files opened without a header report 107. The binary header passes its length of 6 explicitly,
  // as its zero byte would otherwise end the string after four.
  const std::vector<Case> cases = {
      {"plain", plain(), false, 0, 104, {}},
      {"garbage before", garbage + plain(), false, 0, 104, {}},
      {"garbage before, strict", garbage + plain(), true, 0, 104, {2500}},
      {"header at 4091", std::string(4091, ' ') + plain(), false, 0, 104, {}},
      // No marker in the first 4096 bytes: the objects a scan finds.
      {"header at 4092", std::string(4092, ' ') + plain(), false, 0, 107, {2501}},
      {"another comment in its place", plain("%FDF-1.4"), false, 0, 107, {2501}},
      {"binary bytes in its place", plain(std::string("\x89\x01\xfe\xff\x00\x10", 6)), false, 0, 107, {2501}},
      {"no header", "hello world", false, 201, 0, {}},
      {"cut version", plain("%PDF-1."), false, 202, 0, {}},
      {"no minor digit", plain("%PDF-1.x"), false, 202, 0, {}},
      {"1.7", plain("%PDF-1.7"), false, 0, 107, {}},
      {"1.8 read as 1.7", plain("%PDF-1.8"), false, 0, 107, {}},
      {"2.0 read as 1.7", plain("%PDF-2.0"), false, 0, 107, {}},
      {"1.9", plain("%PDF-1.9"), false, 203, 0, {}},
      {"3.0", plain("%PDF-3.0"), false, 203, 0, {}},
      {"long numbers (a fuzz input that hung)", plain("%PDF-1.46270712345"), false, 203, 0, {}},
      {"1.1 strict", plain("%PDF-1.1"), true, 0, 101, {1027}},
      {"1.1", plain("%PDF-1.1"), false, 0, 101, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = open(c.file, c.strict);
    EXPECT_EQ(d->thrown, c.thrown);
    // For a file that is refused, the version and warnings columns are placeholders and aren't
    // compared.
    if (c.thrown) continue;
    EXPECT_EQ(d->result, 0);
    EXPECT_EQ(d->pdf->getPDFVersion(), c.version);
    EXPECT_EQ(d->warnings, c.warnings);
  }
  // The header text loses its trailing white space; offsets count from it.
  auto d = open(garbage + plain("%PDF-1.5 \t"));
  EXPECT_EQ(d->pdf->getPDFHeader(), "%PDF-1.5");
  // Two objects plus entry 0 of the table make 3.
  EXPECT_EQ(d->pdf->getObjectCount(), 3);
  auto bad = open(plain("%PDF-1."));
  EXPECT_EQ(bad->message, UnicodeString(u"Invalid PDF header: %PDF-1."));
}

TEST(QXPDFOpen, EndOfFileAndRepairs) {
  // The 300 letters put a long object just ahead of the table, so that a startxref 100 bytes short
  // points into the letters and the table has to be searched for from there.
  std::string f = assemble({kCatalog, kPages, "(" + std::string(300, 'a') + ")"});
  struct Case {
    const char* name;
    std::string file;
    int32_t thrown;
    std::vector<int32_t> warnings;
  };
  // Warnings are compared in the order raised. Several cases insert text in front of the old
  // startxref number instead of removing it: "0 %" makes the value 0 and turns the old number into
  // a comment, while "/Foo " puts a name where the number should be. The misspelt keywords keep
  // their length, so the objects stay at their offsets.
  const std::vector<Case> cases = {
      {"no %%EOF", replaced(f, "%%EOF", "%%EOX"), 0, {1030, 2501, 1031}},
      {"no startxref", replaced(f, "startxref", "startxreX"), 0, {2501, 1031}},
      {"startxref not a number", replaced(f, "startxref\n", "startxref\n/Foo "), 0, {2501, 1032}},
      {"startxref 0", replaced(f, "startxref\n", "startxref\n0 %"), 236, {}},
      {"startxref 100 short", replaced(f, "startxref\n" + std::to_string(f.find("xref\n0 4")),
                                       "startxref\n" + std::to_string(f.find("xref\n0 4") - 100)), 0, {1036}},
      {"startxref past the end", replaced(f, "startxref\n" + std::to_string(f.find("xref\n0 4")), "startxref\n999999"),
       0, {2501, 1034}},
      // No trailer: the catalog found among the objects.
      {"no trailer, no startxref", replaced(replaced(f, "trailer", "trailor"), "startxref", "startxreX"), 0,
       {2501, 1031}},
      {"no trailer, startxref garbage", replaced(replaced(f, "trailer", "trailor"), "startxref\n", "startxref\n/X "),
       0, {2501, 1032}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = open(c.file);
    EXPECT_EQ(d->thrown, c.thrown);
    if (c.thrown) continue;
    EXPECT_EQ(d->result, 0);
    EXPECT_EQ(d->warnings, c.warnings);
    // Three objects plus entry 0, whether the table was read from the file or rebuilt by the scan.
    EXPECT_EQ(d->pdf->getObjectCount(), 4);
    EXPECT_TRUE(d->pdf->getImpl()->getCatalog());
  }
}

TEST(QXPDFOpen, Catalog) {
  auto raised = open(assemble({"<< /Type /Catalog /Pages 2 0 R /Version /1.7 >>", kPages}));
  // The header says 1.4, so the higher /Version of the catalog wins.
  EXPECT_EQ(raised->pdf->getPDFVersion(), 107);
  // A lower catalog version leaves the header's.
  auto lower = open(assemble({"<< /Type /Catalog /Pages 2 0 R /Version /1.3 >>", kPages}));
  EXPECT_EQ(lower->pdf->getPDFVersion(), 104);
  auto untyped = open(assemble({"<< /Pages 2 0 R >>", kPages}));
  EXPECT_EQ(untyped->result, 0);
  // A missing /Type costs a warning only, since /Root still leads to the dictionary.
  EXPECT_EQ(untyped->warnings, std::vector<int32_t>{1068});
  // A trailer without /Root: the catalog found among the objects; none there, none at all.
  auto noRoot = open(replaced(plain(), "/Root 1 0 R", ""));
  EXPECT_EQ(noRoot->result, 0);
  EXPECT_EQ(noRoot->warnings, std::vector<int32_t>{2501});
  // With /Root gone, the scan has only /Type /Catalog to go by; misspelling that too leaves it
  // nothing to find.
  EXPECT_EQ(open(replaced(replaced(plain(), "/Root 1 0 R", ""), "/Catalog", "/Catalot"))->thrown, 212);
  auto notDict = open(assemble({"[1 2]", kPages}));
  // Here /Root does lead to an object, but to an array, and no other object could serve as the
  // catalog.
  EXPECT_EQ(notDict->thrown, 212);
  // /Encrypt null: not encrypted.
  auto nullEncrypt = open(assemble({kCatalog, kPages}, "/Encrypt null "));
  EXPECT_EQ(nullEncrypt->result, 0);
  EXPECT_FALSE(nullEncrypt->pdf->isEncrypted());
  EXPECT_TRUE(nullEncrypt->pdf->isOwner());
  // Every bit is set except the two lowest.
  EXPECT_EQ(nullEncrypt->pdf->getUserAccessPermission(), 0xFFFFFFFCu);
  // Info, page labels and names are resolved with the catalog.
  auto extras = open(assemble({"<< /Type /Catalog /Pages 2 0 R /PageLabels 3 0 R /Names << >> >>", kPages,
                               "<< /Nums [0 << /S /D >>] >>", "<< /Title (t) >>"},
                              "/Info 4 0 R "));
  // Asserted, not expected, because the lines below dereference what a failed open wouldn't
  // provide.
  ASSERT_EQ(extras->result, 0);
  EXPECT_TRUE(extras->pdf->getImpl()->getPageLabels());
  EXPECT_TRUE(extras->pdf->getImpl()->getNames());
  ASSERT_TRUE(extras->pdf->getImpl()->getInfo());
  EXPECT_EQ(extras->pdf->getImpl()->getInfo()->get(QXPDFN_Title)->getString(), "t");
}

TEST(QXPDFOpen, DocumentInformationAndCatalogEntries) {
  auto d = open(assemble({"<< /Type /Catalog /Pages 2 0 R /Lang (ja-JP) /PageLayout /TwoColumnLeft /PageMode (x) >>",
                          kPages,
                          "<< /Title (Order form) /Author <FEFF5C71753030CE> /Keywords 5 /CreationDate (D:20240105120000+09'00')"
                          " /ModDate (yesterday) /Trapped /Maybe >>"},
                         "/Info 3 0 R "));
  ASSERT_EQ(d->result, 0);
  QXPDFImpl* doc = d->pdf->getImpl();
  QXPtr<QXPDFDocumentInfo> info = doc->getDocumentInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title.getConnectedString(), UnicodeString(u"Order form"));
  // The hex string starts with FEFF, the UTF-16 big-endian byte order mark; the three units after
  // it are the characters expected.
  EXPECT_EQ(info->author.getConnectedString(), UnicodeString(u"\u5C71\u7530\u30CE"));
  // The number 5 stands where a string belongs, and the field is left empty.
  EXPECT_TRUE(info->keywords.getConnectedString().isEmpty());
  EXPECT_EQ(info->creationDate.toString(), "D:20240105120000+09'00'");
  // An unfamiliar name is kept as written; QXPDFN_Unknown is the default for an absent entry, as
  // the bare document shows.
  EXPECT_EQ(info->trapped, QXPDFName(std::string("Maybe")));
  // Compared before getPageMode is called, so a warning raised by that call wouldn't be in this
  // list.
  EXPECT_EQ(d->warnings, (std::vector<int32_t>{2105, 1068}));
  EXPECT_EQ(doc->getLanguage(), QXCommonNS::QXLang("ja-JP"));
  EXPECT_EQ(doc->getPageLayout(), QXPDFName(std::string("TwoColumnLeft")));
  // /PageMode holds a string instead of a name, which yields the empty name.
  EXPECT_EQ(doc->getPageMode(), QXPDFName());
  auto bare = open(assemble({kCatalog, kPages, "<< >>"}, "/Info 3 0 R "));
  // An empty dictionary still gives an info object filled with defaults, whereas a trailer without
  // /Info gives null.
  EXPECT_EQ(bare->pdf->getImpl()->getDocumentInfo()->trapped, QXPDFN_Unknown);
  EXPECT_EQ(bare->pdf->getImpl()->getLanguage(), QXCommonNS::QXLang());
  EXPECT_FALSE(open(plain())->pdf->getImpl()->getDocumentInfo());
}

TEST(QXPDFOpen, LifeCycleChecks) {
  QXPtr<QXPDF> pdf(new QXPDF);
  // Runs f and returns the code of the QXPDFError it throws, or 0 if it throws none.
  auto code = [](auto f) {
    try {
      f();
    } catch (const QXPDFError& e) {
      return e.code;
    }
    return 0;
  };
  // Code 7 answers calls that need a begun document; after begin, code 6 answers those that come
  // too late. The object count has no such check and is simply 0.
  EXPECT_EQ(code([&] { pdf->setPassword(UnicodeString(u"x")); }), 7);
  EXPECT_EQ(code([&] { pdf->isOwner(); }), 7);
  EXPECT_EQ(code([&] { pdf->getPDFVersion(); }), 7);
  EXPECT_EQ(pdf->getObjectCount(), 0);
  EXPECT_FALSE(pdf->getFeature(static_cast<QXPDF::QXPDFFeature>(7)));
  // Setting feature number 7 does nothing visible: it throws nothing and leaves strict checking
  // off.
  pdf->setFeature(static_cast<QXPDF::QXPDFFeature>(7), true);
  EXPECT_FALSE(pdf->getFeature(QXPDF::FeatureStrictChecking));
  pdf->setFeature(QXPDF::FeatureLinearizedAccess, true);
  EXPECT_TRUE(pdf->getFeature(QXPDF::FeatureLinearizedAccess));
  // Switched off again now, because after begin this feature can no longer be changed.
  pdf->setFeature(QXPDF::FeatureLinearizedAccess, false);

  // A begin that fails before the document is begun may be tried again.
  std::istringstream junk("junk");
  // The four bytes hold no header, so begin throws 201 and the same QXPDF still accepts the good
  // file next.
  EXPECT_EQ(code([&] { pdf->begin(junk, true, 4); }), 201);
  const std::string good = plain();
  std::istringstream in(good);
  EXPECT_EQ(pdf->begin(in, false, static_cast<int>(good.size())), 0);
  std::istringstream again(good);
  // The stream is fresh and readable, so the 6 can only come from the state check. For the path
  // below, too, it is 6 and not the 102 of a file that can't be opened: the state is checked
  // first.
  EXPECT_EQ(code([&] { pdf->begin(again, true, -1); }), 6);
  EXPECT_EQ(code([&] { pdf->begin(QXCommonNS::QXUri(UnicodeString(u"/tmp/x.pdf"))); }), 6);
  EXPECT_EQ(code([&] { pdf->setFeature(QXPDF::FeatureLinearizedAccess, true); }), 6);
  EXPECT_EQ(code([&] { pdf->setInputDeviceRGBColorProfile(nullptr); }), 6);
  // Unlike linearized access, strict checking may be switched while a document is open.
  pdf->setFeature(QXPDF::FeatureStrictChecking, true);
  EXPECT_TRUE(pdf->getFeature(QXPDF::FeatureStrictChecking));
  // Without encryption there is nothing to compare a password with, so any text is accepted and
  // the caller counts as owner.
  EXPECT_EQ(pdf->setPassword(UnicodeString(u"anything")), 0);
  EXPECT_EQ(pdf->setOwnerPassword(UnicodeString(u"anything")), 0);
  EXPECT_TRUE(pdf->isOwner());
  EXPECT_FALSE(pdf->hasUserPassword());
  EXPECT_FALSE(pdf->hasOwnerPassword());
}

TEST(QXPDFOpen, FromUris) {
  // Opens the URI in a new QXPDF and returns the code thrown, or 0. The message is copied out only
  // if the caller passes somewhere to put it.
  auto thrown = [](const QXCommonNS::QXUri& uri, UnicodeString* message) {
    QXPtr<QXPDF> pdf(new QXPDF);
    try {
      pdf->begin(uri);
    } catch (const QXPDFError& e) {
      if (message) *message = e.getMessage();
      return e.code;
    }
    return 0;
  };
  EXPECT_EQ(thrown(QXCommonNS::QXUri(), nullptr), 101);
  const std::string missing = (std::filesystem::temp_directory_path() / "pdfcore-no-such-file.pdf").string();
  UnicodeString message;
  EXPECT_EQ(thrown(QXCommonNS::QXUri(UnicodeString::fromUTF8(missing), QXCommonNS::QXUri::FILE_PATH), &message), 102);
  // indexOf gives -1 when the text is absent, so this requires the message to name the file.
  EXPECT_NE(message.indexOf(UnicodeString::fromUTF8("pdfcore-no-such-file.pdf")), -1);

  const auto file = std::filesystem::path(FORMPEN_SOURCE_DIR) / "fastview/tests/data/corpus/gs_pages.pdf";
  QXPtr<QXPDF> pdf(new QXPDF);
  EXPECT_EQ(pdf->begin(QXCommonNS::QXUri(UnicodeString::fromUTF8(file.string()), QXCommonNS::QXUri::FILE_PATH)), 0);
  EXPECT_FALSE(pdf->isEncrypted());
  EXPECT_GT(pdf->getObjectCount(), 10);
}

TEST(QXPDFOpen, ListenerMayStop) {
  // A listener that returns true stops the work: begin then throws code 1 instead of carrying on
  // with the repair. The damaged %%EOF is there to raise a first warning.
  QXPtr<QXPDF> pdf(new QXPDF([](const QXPDFError&, void*) { return true; }, nullptr));
  const std::string f = replaced(plain(), "%%EOF", "%%EOX");
  std::istringstream in(f);
  try {
    pdf->begin(in, true, static_cast<int>(f.size()));
    // Without this the test would pass if begin returned normally, as the only other check sits in
    // the catch block.
    ADD_FAILURE() << "not stopped";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 1);
  }
}

// Every object of the unencrypted corpora through an opened document.
TEST(QXPDFOpen, CorpusOpens) {
  int files = 0;
  for (const char* folder : {"pagescan/tests/data/corpus", "pagereuse/tests/data/corpus", "fastview/tests/data/corpus"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FORMPEN_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".pdf") continue;
      SCOPED_TRACE(entry.path().string());
      auto d = open(pdfcore_test::slurp(entry.path()));
      EXPECT_EQ(d->thrown, 0) << d->thrown;
      if (d->thrown) continue;
      // The encrypted ones ask for their user password (or open without one).
      EXPECT_TRUE(d->result == 0 || d->result == 2049) << d->result;
      ++files;
    }
  }
  // Guards against a loop that passes because the folders hold few or no PDF files.
  EXPECT_GE(files, 60);
}

// Damaged files (pagescan's and its header cases): a clear error or a document, and every
// object of the table then resolved and decoded without harm.
TEST(QXPDFOpen, DamagedFiles) {
  std::map<std::string, int32_t> outcome;  // begin's result, or minus the code thrown
  for (const char* folder : {"pagescan/tests/data/damaged", "pagescan/tests/data/headers"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FORMPEN_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".pdf") continue;
      auto d = open(pdfcore_test::slurp(entry.path()));
      // Thrown codes are stored negated to keep them apart from return values: -201 is an
      // exception, 2049 a returned request for a password. The key is the file name without folder
      // or extension, so names must differ across both folders.
      outcome[entry.path().stem().string()] = d->thrown ? -d->thrown : d->result;
      if (d->thrown) continue;
      QXPDFImpl* doc = d->pdf->getImpl();
      // The numbers are copied out first, so the loop below doesn't iterate over the table while
      // objects are being resolved.
      std::vector<uint32_t> numbers;
      for (const auto& [num, e] : doc->getXref()->getTable()) numbers.push_back(num);
      for (uint32_t num : numbers) {
        try {
          QXPDFObjectPtr o = doc->getMainContext()->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, 0)));
          // The decoded data is dropped; what counts is that decoding ends, either normally or
          // with a QXPDFError. Any other exception fails the test.
          if (o && o->isStream()) static_cast<QXPDFObjectStream*>(o.get())->getDecodedStream(doc->getMainContext());
        } catch (const QXPDFError&) {
        }
      }
    }
  }
  const std::map<std::string, int32_t> expected = {
      {"bad_xref", 0},             // a table entry that is no number: rebuilt, as qpdf does
      {"deep_nesting", 0},         {"empty", -201},            {"encrypt_direct", 2049},
      {"header_other_object", 0},  {"huge_generation", 0},     {"length_cycle", 0},
      {"none", -201},              {"objstm_first_past", 0},   {"objstm_length_inside", 0},
      {"objstm_pairs_past", 0},    {"objstm_short_pairs", 0},  {"offset100", 0},
      {"percent_first", 0},        {"prev_cycle", 0},
      {"prev_self", 0},            // the cut chain lacks the catalog: rebuilt, as qpdf does
      {"startxref_missing", 0},    // rebuilt (1031)
      {"startxref_zero", -236},
      {"truncated", 0},            // cut in its last object: the catalog found among the objects
      {"v13", 0},
      {"v18", 0},                  {"v19", -203},              {"v20", 0},
      {"xref_unknown_filter", 0},  // no table that reads: the catalog found among the objects
  };
  // The maps are compared whole, so a file added to or removed from either folder needs its entry
  // here changed as well.
  EXPECT_EQ(outcome, expected);
}

}  // namespace document_test
