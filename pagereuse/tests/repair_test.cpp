// Cross-reference data that leads nowhere is rebuilt as qpdf rebuilds it: each object where
// qpdf's --show-xref finds it, and the pages read.

#include <sstream>

#include "fptest/regex.h"
#include "test_support.h"

using namespace prtest;

TEST(Repair, ObjectsStandWhereQpdfFindsThem) {
  for (const char* name : {"xref_startxref", "xref_missing", "xref_garbled"}) {
    SCOPED_TRACE(name);
    const std::string shown = readFile(dataPath(std::string("kinds/") + name + ".xref"));
    const fptest::Regex entry("([0-9]+)/([0-9]+): uncompressed; offset = ([0-9]+)");
    OpenTool t(dataPath(std::string("kinds/") + name + ".pdf"));
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(t->getPageCount(), 2);
    int entries = 0;
    for (const fptest::Match& it : entry.all(shown)) {
      const int num = std::stoi(it[1].str()), gen = std::stoi(it[2].str());
      std::string copied;
      EXPECT_TRUE(copyObject(t.source(), num, gen, copied)) << num;
      const PDF_TOOL::XrefEntry e = t.source().findXrefEntry(num, gen);
      EXPECT_EQ(e.type(), 1) << num;
      EXPECT_EQ(e.position, std::stoll(it[3].str())) << num;
      ++entries;
    }
    EXPECT_EQ(entries, 6);
  }
}

// Revision 6 with a five-character user password: either password opens it, others do not.
TEST(Repair, Revision6TakesItsPasswords) {
  const std::string path = dataPath("kinds/aes256_r6.pdf");
  struct Case { const char* password; int kind; };
  const Case kCases[] = {{"users", PWOU_USER}, {"owner", PWOU_OWNER}, {"user", PWOU_WRONG},
                         {"Users", PWOU_WRONG}, {"", PWOU_WRONG}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.password);
    OpenTool t(path);
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(t->SetSourcePassword(c.password), c.kind);
    if (c.kind != PWOU_WRONG) {
      EXPECT_EQ(t->getPageCount(), 2);
    }
  }
}

// An object stream whose /Length is an object it holds itself is read to its
// "endstream", as qpdf reads it: the pages it holds are there.
TEST(Repair, ObjectStreamHoldingItsOwnLength) {
  OpenTool t(dataPath("kinds/objstm_length_inside.pdf"));
  ASSERT_EQ(t.rc, 0);
  ASSERT_EQ(t->getPageCount(), 3);
  for (int p = 1; p <= 3; ++p) {
    ASSERT_EQ(t->setPageNo(p), 0);
    EXPECT_EQ(t->setStartObjNo(100), 0);
  }
}

// Object streams whose entries' indices do not count the stream listing itself,
// or lie past /N (kinds/qpdf_only.txt): each object is found by its number in
// the stream's header, as qpdf finds it, and every page copies.
TEST(Repair, ObjectStreamMembersFoundByNumber) {
  int count = 0;
  std::istringstream listing(readFile(dataPath("kinds/qpdf_only.txt")));
  for (std::string name; listing >> name;) {
    SCOPED_TRACE(name);
    ++count;
    OpenTool t(dataPath("kinds/" + name + ".pdf"));
    ASSERT_EQ(t.rc, 0);
    ASSERT_EQ(t->getPageCount(), 3);
    for (int p = 1; p <= 3; ++p) {
      ASSERT_EQ(t->setPageNo(p), 0);
      EXPECT_EQ(t->setStartObjNo(100), 0);
    }
  }
  EXPECT_GE(count, 2);
}
