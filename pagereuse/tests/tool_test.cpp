// The page tool's interface: security, identity, document and page queries.
#include "page.h"
#include "test_support.h"

using namespace prtest;
using PDF_TOOL::CPDFToolPage;

namespace {
std::string corpus(const std::string& name) { return dataPath("corpus/" + name + ".pdf"); }
// 100 + 27 = 127 characters, the longest password AES-256 encryption takes. One more must be
// reported as too long to handle, not as wrong.
const std::string kLong = std::string(100, 'L') + "0123456789abcdefghijklmnopq";
}  // namespace

TEST(Security, PasswordClasses) {
  struct Case { const char* file; std::string password; PassWordTypeOU cls; PDF_TOOL::PASSWORD_TYPE type; };
  // The file with both passwords is ONE_OF_TWO whichever of them is given. The one without a user
  // password is RESTRICTED until the owner password raises it to FULL_ACCESS. For RC4 the limit is
  // 32 characters, so 33 cannot be handled.
  const Case kCases[] = {
      {"hand_tree", "", PWOU_NOT_ENCRYPTED, PDF_TOOL::PASSWORD_FULL_ACCESS},
      {"hand_tree_aes256", "user", PWOU_USER, PDF_TOOL::PASSWORD_ONE_OF_TWO},
      {"hand_tree_aes256", "owner", PWOU_OWNER, PDF_TOOL::PASSWORD_ONE_OF_TWO},
      {"hand_tree_aes256", "wrong", PWOU_WRONG, PDF_TOOL::PASSWORD_RESTRICTED},
      {"hand_tree_aes256_longpw", kLong, PWOU_USER, PDF_TOOL::PASSWORD_ONE_OF_TWO},
      {"hand_tree_aes256_longpw", kLong + "x", PWOU_CANNOT_HANDLE, PDF_TOOL::PASSWORD_RESTRICTED},
      {"hand_tree_rc4_40", "user", PWOU_USER, PDF_TOOL::PASSWORD_ONE_OF_TWO},
      {"hand_tree_rc4_40", std::string(33, 'u'), PWOU_CANNOT_HANDLE, PDF_TOOL::PASSWORD_RESTRICTED},
      {"hand_tree_aes256_objstm", "", PWOU_NO_USER_NOT_OWNER, PDF_TOOL::PASSWORD_RESTRICTED},
      {"hand_tree_aes256_objstm", "owner", PWOU_OWNER_NO_USER, PDF_TOOL::PASSWORD_FULL_ACCESS},
  };
  for (const Case& c : kCases) {
    // Eight characters keep the long passwords out of the trace. The two long cases therefore show
    // the same label.
    SCOPED_TRACE(std::string(c.file) + " " + c.password.substr(0, 8));
    OpenTool t(corpus(c.file), c.password);
    // Opening succeeds even with a wrong or overlong password; the class reported next is what
    // tells the cases apart.
    ASSERT_EQ(t.rc, 0);
    // Called without an argument, it judges the password given to the constructor.
    EXPECT_EQ(t->SetSourcePassword(), c.cls);
    PDF_TOOL::PASSWORD_TYPE type;
    int32_t perms = 0;
    EXPECT_EQ(t->getSecurity(type, perms), 0);
    EXPECT_EQ(type, c.type);
    if (c.cls == PWOU_NOT_ENCRYPTED) {
      // -4 has every bit set but the lowest two, so no permission is withheld.
      EXPECT_EQ(perms, -4);
    }
  }
}

TEST(Security, PasswordGivenLaterOpensTheFile) {
  OpenTool t(corpus("hand_tree_aes128"));
  ASSERT_EQ(t.rc, 0);
  EXPECT_EQ(t->SetSourcePassword(), PWOU_WRONG);
  EXPECT_EQ(t->getOutputIntentsCount(), 0);  // not readable without the key
  SFileInfo info;
  t->GetSourceFileInfo(info);
  EXPECT_TRUE(info.needPassword);
  EXPECT_FALSE(info.noPassword);
  // The same tool must become readable without being opened again. The count of output intents
  // goes from 0 to 1, so the empty answer given before the password must not be remembered.
  EXPECT_EQ(t->SetSourcePassword("user"), PWOU_USER);
  EXPECT_EQ(t->getPageCount(), 4);
  EXPECT_EQ(t->getOutputIntentsCount(), 1);
  // The encrypted copy holds its strings in hexadecimal, and so they are given.
  EXPECT_EQ(t->getOPIOutputConditionIdentifier(0), "<464f4752413339>");
}

TEST(Security, OutputKeyChoosesTheCipher) {
  OpenTool t(corpus("hand_tree"));
  // 33 bytes, so that even the longest length tried below stays inside the array.
  const unsigned char key[33] = {};
  struct Case { int32_t length, type, rc; };
  // Lengths 4 and 33 lie just outside the accepted range and give 8003, while 5 and 32 are its
  // ends. Type 5 is accepted with 16 bytes as well as with 32.
  const Case kCases[] = {{4, 1, 8003}, {33, 1, 8003}, {16, 4, 0}, {16, 5, 0}, {32, 5, 0}, {5, 2, 0}};
  for (const Case& c : kCases) EXPECT_EQ(t->setEncryptKey(key, c.length, c.type), c.rc);
}

TEST(Identity, DigestOfTheWholeFile) {
  OpenTool a(corpus("incremental"));
  OpenTool b(corpus("incremental"));
  OpenTool c(corpus("hand_tree"));
  const PDF_TOOL::CFileKey ka = a->getFileKey();
  EXPECT_EQ(ka.keyText.size(), 64u);
  EXPECT_EQ(ka.fileSize, static_cast<int32_t>(readFile(corpus("incremental")).size()));
  EXPECT_EQ(ka.pageTotal, 1);
  // The key depends on the file alone: two tools with streams of their own agree on it.
  EXPECT_EQ(ka, b->getFileKey());
  EXPECT_FALSE(ka == c->getFileKey());
  // Two files with the same /ID, size and information are still two sources.
  std::string one = readFile(corpus("hand_tree"));
  std::string two = one;
  // The fixture must hold this text uncompressed, since the position found is used unchecked.
  const size_t at = two.find("Page one part A");
  // One byte is replaced by another, so the size and the cross-reference offsets stay valid and
  // only the content differs.
  two[at] = 'X';
  MemTool m1(one), m2(two);
  EXPECT_FALSE(m1.tool.getFileKey() == m2.tool.getFileKey());
  // The stream position is kept.
  const int64_t before = static_cast<int64_t>(a.source().tellg());
  a->getFileKey();
  EXPECT_EQ(static_cast<int64_t>(a.source().tellg()), before);
}

TEST(Document, VersionMarkAndOutputIntents) {
  OpenTool t(corpus("hand_tree"));
  ASSERT_EQ(t.rc, 0);
  // The version is given as its minor number, 4 for PDF 1.4.
  EXPECT_EQ(t->getVersion(), 4);
  EXPECT_TRUE(t->isMarked());
  ASSERT_EQ(t->getOutputIntentsCount(), 1);
  EXPECT_EQ(t->getOPIS(0), "/GTS_PDFX");
  EXPECT_EQ(t->getOPIRegistryName(0), "http://www.color.org");
  icu::UnicodeString info;
  t->getOPIInfo(0, info);
  EXPECT_TRUE(info == icu::UnicodeString(u"AB"));
  std::string expected;
  // The length 41 is spelled out because the text holds a zero byte, at which a plain C string
  // would end. Four repeats make 164 bytes.
  for (int i = 0; i < 4; ++i) expected += std::string("not really an ICC profile, but bytes \x00\x01\x02\xff", 41);
  EXPECT_EQ(t->getOPIDestOutputProfile(0), expected);
  // With one intent only index 0 exists; an index past the end gives an empty string.
  EXPECT_EQ(t->getOPIS(1), "");
  OpenTool g(corpus("gs_pages_objstm"));
  EXPECT_EQ(g->getVersion(), 5);
  EXPECT_FALSE(g->isMarked());
  EXPECT_EQ(g->getOutputIntentsCount(), 0);
}

TEST(Document, TextStringsToUtf16) {
  struct Case { std::string v; std::u16string text; };
  // Both written hexadecimal and raw bytes are covered. FEFF means high byte first and FFFE low
  // byte first, so 3042 after FEFF is one character. Without a mark each byte is a character:
  // <4142> is AB. The raw cases give their length because they contain zero bytes.
  const Case kCases[] = {
      {"<FEFF00410042>", u"AB"}, {"<FFFE41004200>", u"AB"}, {"<4142>", u"AB"},
      {std::string("\xfe\xff\x00\x41\x30\x42", 6), u"A\u3042"}, {std::string("\xff\xfe\x41\x00", 4), u"A"},
      {"plain", u"plain"},
  };
  for (const Case& c : kCases) {
    icu::UnicodeString out;
    CPDFToolPage::textToUtf16(c.v, out);
    EXPECT_TRUE(out == icu::UnicodeString(c.text.data(), static_cast<int32_t>(c.text.size()))) << c.v;
  }
}

TEST(Geometry, SizesBoxesAndRotation) {
  OpenTool t(corpus("hand_tree"));
  ASSERT_EQ(t.rc, 0);
  float w, h, x, y, x1, y1, x2, y2;
  // Page 1: media 595 x 842 inherited, crop [10 20 500 800], /Rotate 90 inherited.
  EXPECT_EQ(t->getPageSize(1, w, h, CPDFToolPage::CropBox), 0);
  // The box is 500 - 10 = 490 wide and 800 - 20 = 780 high; the quarter turn swaps the two.
  EXPECT_FLOAT_EQ(w, 780);
  EXPECT_FLOAT_EQ(h, 490);
  EXPECT_EQ(t->setPageNo(0), 0);  // nothing selected yet: nothing happens
  EXPECT_EQ(t->setPageNo(5), 8000);
  ASSERT_EQ(t->setPageNo(1), 0);
  // This call leaves the rotation out: the same crop box comes back as 490 by 780, with its lower
  // left corner.
  EXPECT_EQ(t->getPageSizeEx(x, y, w, h), 0);
  EXPECT_FLOAT_EQ(x, 10);
  EXPECT_FLOAT_EQ(y, 20);
  EXPECT_FLOAT_EQ(w, 490);
  EXPECT_FLOAT_EQ(h, 780);
  EXPECT_EQ(t->getPageBox(CPDFToolPage::CropBox, x1, y1, x2, y2), 0);
  EXPECT_FLOAT_EQ(x1, 10);
  EXPECT_FLOAT_EQ(y2, 800);
  // The media box is inherited, so the page's own text has none: the record's.
  EXPECT_EQ(t->getPageBox(CPDFToolPage::MediaBox, x1, y1, x2, y2), 0);
  EXPECT_FLOAT_EQ(x2, 595);
  int32_t r;
  EXPECT_EQ(t->getPageRotate(r), 0);
  EXPECT_EQ(r, 90);
  // The visible box has a size, as the next test shows, but asking for its corners is refused with
  // 1006. A page number past the end gives 8000.
  EXPECT_EQ(t->getPageBox(1, CPDFToolPage::VisibleBox, x1, y1, x2, y2), 1006);
  EXPECT_EQ(t->getPageBox(9, CPDFToolPage::MediaBox, x1, y1, x2, y2), 8000);
  // Page 3: /Rotate -90 and its own boxes; page 4: a media box by reference.
  EXPECT_EQ(t->getPageRotate(3, r), 0);
  // The angle is given as written in the file, not brought into the range 0 to 359.
  EXPECT_EQ(r, -90);
  ASSERT_EQ(t->setPageNo(4), 0);
  EXPECT_EQ(t->getPageBox(CPDFToolPage::MediaBox, x1, y1, x2, y2), 0);
  EXPECT_FLOAT_EQ(x2, 300.5);
  EXPECT_EQ(t->getPageSize(w, h), 0);
  EXPECT_FLOAT_EQ(w, 300);  // /Rotate 270
  EXPECT_FLOAT_EQ(h, 300.5);
}

TEST(Geometry, ClippedAndEmptyBoxes) {
  // The crop box reaches past the inherited media box of 612 by 792 on the right and at the top.
  auto objs = onePage("/CropBox [10 10 700 800]");
  MemTool t(buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(t.rc, 0);
  float w, h;
  EXPECT_EQ(t.tool.getPageSize(1, w, h, CPDFToolPage::CropBox), 0);
  // The crop box is measured as written: 700 - 10 and 800 - 10.
  EXPECT_FLOAT_EQ(w, 690);
  EXPECT_FLOAT_EQ(h, 790);
  EXPECT_EQ(t.tool.getPageSize(1, w, h, CPDFToolPage::VisibleBox), 0);
  // The visible box is the part inside the media box: 612 - 10 = 602 and 792 - 10 = 782.
  EXPECT_FLOAT_EQ(w, 602);
  EXPECT_FLOAT_EQ(h, 782);
  // The page's own box wins over the inherited one, and having no area it is refused.
  auto zero = onePage("/MediaBox [0 0 0 0]");
  MemTool z(buildPdf(zero, "/Root 1 0 R"));
  EXPECT_EQ(z.tool.getPageSize(1, w, h, CPDFToolPage::MediaBox), 8000);
}

// A media box's reals of any length give the page its size: one of 67 or 404 characters gave a
// height of 111 (its own tail read as the next number).
TEST(Geometry, LongRealsInTheMediaBox) {
  // "595." adds four characters, so 63 and 400 digits give the lengths 67 and 404 named above.
  for (size_t fraction : {3, 61, 63, 400, 5000}) {
    SCOPED_TRACE(fraction);
    const std::string width = "595." + std::string(fraction, '1');
    MemTool t(buildPdf(onePage("/MediaBox [0 0 " + width + " 842]"), "/Root 1 0 R"));
    ASSERT_EQ(t.rc, 0);
    float w = 0, h = 0;
    ASSERT_EQ(t.tool.getPageSize(1, w, h, CPDFToolPage::MediaBox), 0);
    // The tolerance covers all the cases: with more digits the value approaches 595.1111..., about
    // 0.0001 from 595.111.
    EXPECT_NEAR(w, 595.111, 1e-3);
    EXPECT_FLOAT_EQ(h, 842);
  }
}

TEST(Pages, WhatSelectingAPageGathers) {
  OpenTool t(corpus("hand_tree"));
  ASSERT_EQ(t.rc, 0);
  PDF_TOOL::CSourFile& s = t.source();
  // Selecting a page fills the lists of the source that are checked below.
  ASSERT_EQ(t->setPageNo(1), 0);
  // A direct /Contents array lists both streams; resources come from the root.
  ASSERT_EQ(s.contentsList.size(), 2u);
  EXPECT_EQ(s.contentsList[0].num, 7);
  EXPECT_EQ(s.contentsList[1].num, 8);
  EXPECT_EQ(s.resourcesSet.count(PDF_TOOL::ObjId{6, 0, 0}), 1u);
  EXPECT_EQ(s.visitedRefs.count(PDF_TOOL::ObjId{12, 0, 0}), 1u);
  EXPECT_TRUE(t->pageGroup.empty());
  ASSERT_EQ(t->setPageNo(2), 0);
  // The group is kept as the file's own text, with the space in front. Page 1 had none, so
  // selecting page 2 must set it anew.
  EXPECT_EQ(t->pageGroup, " << /S /Transparency /CS /DeviceRGB >>");
  // Bytes of a string are no reference.
  EXPECT_EQ(s.visitedRefs.count(PDF_TOOL::ObjId{99, 0, 0}), 0u);
  // A page dictionary that refers to another page cannot be taken.
  auto objs = onePage("/Other 3 0 R");
  MemTool m(buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(m.tool.setPageNo(1), 1000);
  // A failed selection must not count as done, or the second call would return 0.
  EXPECT_EQ(m.tool.setPageNo(1), 1000);  // tried again after the failure
}

TEST(Pages, InfoValuesAndDefaults) {
  OpenTool t(corpus("hand_tree_objstm"));
  ASSERT_EQ(t.rc, 0);
  const auto& info = t.source().fileInfo.info;
  // Strings come back as plain text without their delimiters, while the name in trapped keeps its
  // slash.
  EXPECT_EQ(info.title, "Hand (made) tree\nA");
  EXPECT_EQ(info.author, "Hello");
  EXPECT_EQ(info.producer, "indirect producer");
  EXPECT_EQ(info.trapped, "/True");
  EXPECT_EQ(info.creator, "PDF_TOOL");
}
