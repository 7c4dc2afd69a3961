// Encrypted sources and the passwords that open them: the table of AES
// sources qpdf encrypted (crypt/manifest.txt), and keys made without a valid /ID.

#include <sstream>

#include "test_support.h"

using namespace prtest;

namespace {

// Every page of the opened tool is selected and copied.
void ExpectEveryPageCopies(PDF_TOOL::CPDFToolPage& tool, int pages) {
  ASSERT_EQ(tool.getPageCount(), pages);
  for (int p = 1; p <= pages; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(tool.setPageNo(p), 0);
    EXPECT_EQ(tool.setStartObjNo(100), 0);
    EXPECT_FALSE(tool.copiedObjects.empty());
  }
}

}  // namespace

// Opened without a password (the strings of the catalog wait for the key),
// then given each password: the password's kind, every page, and a wrong
// password refused. Given to the constructor, the password opens it as well.
TEST(PasswordTable, EachPasswordOpensTheAesSources) {
  std::istringstream manifest(readFile(dataPath("crypt/manifest.txt")));
  std::string name, user, owner;
  int count = 0;
  while (manifest >> name >> user >> owner) {
    ++count;
    if (user == "-") user.clear();
    if (owner == "-") owner.clear();
    const std::string path = dataPath("crypt/" + name + ".pdf");
    struct Try { std::string password; int kind; };
    std::vector<Try> tries;
    if (user == owner) {
      tries.push_back({user, PWOU_USER_AND_OWNER});
    } else if (user.empty()) {
      tries.push_back({owner, PWOU_OWNER_NO_USER});
      tries.push_back({"wrong", PWOU_NO_USER_NOT_OWNER});
    } else {
      tries.push_back({user, PWOU_USER});
      tries.push_back({owner, PWOU_OWNER});
      tries.push_back({"wrong", PWOU_WRONG});
    }
    for (const Try& t : tries) {
      SCOPED_TRACE(name + " with " + t.password);
      OpenTool later(path);
      ASSERT_EQ(later.rc, 0);
      EXPECT_EQ(later->SetSourcePassword(t.password), t.kind);
      if (t.kind == PWOU_WRONG || t.kind == PWOU_NO_USER_NOT_OWNER) continue;
      ExpectEveryPageCopies(*later.tool, 3);
      OpenTool given(path, t.password);
      ASSERT_EQ(given.rc, 0);
      EXPECT_EQ(given->getPageCount(), 3);
    }
  }
  EXPECT_GE(count, 12);
}

// Revision 3 keys made with an empty first /ID, as readers make them when the
// trailer has none or one that is no array: both passwords open the file.
TEST(PasswordTable, KeyOfAMissingOrBrokenIdIsTheEmptyIdentifiers) {
  for (const char* name : {"id_missing_rc4", "id_string_rc4"}) {
    for (const auto& [password, kind] : {std::pair<const char*, int>{"u1", PWOU_USER}, {"own", PWOU_OWNER}}) {
      SCOPED_TRACE(std::string(name) + " with " + password);
      OpenTool t(dataPath(std::string("kinds/") + name + ".pdf"));
      ASSERT_EQ(t.rc, 0);
      EXPECT_EQ(t->SetSourcePassword(password), kind);
      ExpectEveryPageCopies(*t.tool, 3);
    }
  }
}
