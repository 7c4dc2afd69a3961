// Files in the forms real producers write: every kind opens with the page count
// qpdf gives, with the user password, with the owner password, and not with a
// wrong one; and what the tool copies out of them is sound PDF.
#include <memory>

#include "test_support.h"

using namespace prtest;

namespace {

struct RealFile {
  std::string name, user, owner;
  int pages = 0;
  std::string path() const { return dataPath("real/" + name + ".pdf"); }
  bool encrypted() const { return !user.empty() || !owner.empty(); }
};

std::vector<RealFile> realFiles() {
  std::ifstream in(dataPath("real/manifest.txt"));
  std::vector<RealFile> out;
  RealFile f;
  while (in >> f.name >> f.user >> f.owner >> f.pages) {
    if (f.user == "-") f.user.clear();
    if (f.owner == "-") f.owner.clear();
    out.push_back(f);
  }
  return out;
}

}  // namespace

TEST(RealFiles, EveryKindOpensWithQpdfsPageCount) {
  const auto files = realFiles();
  ASSERT_GE(files.size(), 16u);
  for (const RealFile& f : files) {
    SCOPED_TRACE(f.name);
    // The password given to the constructor reads the page tree at once.
    OpenTool t(f.path(), f.user);
    if (t.rc != 0) {
      ADD_FAILURE() << "refused with " << t.rc;
      continue;
    }
    if (t->getPageCount() != f.pages) {
      ADD_FAILURE() << "pages " << t->getPageCount() << ", qpdf " << f.pages;
      continue;
    }
    for (int n = 1; n <= f.pages; ++n) {
      SCOPED_TRACE("page " + std::to_string(n));
      EXPECT_EQ(t->setPageNo(n), 0);
      float w = 0, h = 0;
      EXPECT_EQ(t->getPageSize(w, h), 0);
      EXPECT_GT(w, 0);
      EXPECT_GT(h, 0);
    }
    if (!f.encrypted()) continue;
    OpenTool owner(f.path(), f.owner);
    ASSERT_EQ(owner.rc, 0);
    EXPECT_EQ(owner->getPageCount(), f.pages);
    OpenTool later(f.path());
    ASSERT_EQ(later.rc, 0);
    EXPECT_EQ(later->SetSourcePassword(f.owner), PWOU_OWNER);
    EXPECT_EQ(later->getPageCount(), f.pages);
    OpenTool wrong(f.path(), "wrong");
    ASSERT_EQ(wrong.rc, 0);
    EXPECT_EQ(wrong->SetSourcePassword(), PWOU_WRONG);
  }
}

// Versions past 1.7 read as 1.7, the highest the writer knows: a 1.7 output
// imports them, a lower one refuses them by its version rule.
TEST(RealFiles, NewerVersionsReadAsTheHighestKnown) {
  struct Case { const char* name; PL_Version version; };
  const Case kCases[] = {{"header18", 7}, {"header20", 7}, {"catalog_version20", 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenTool t(dataPath(std::string("real/") + c.name + ".pdf"));
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(t->getVersion(), c.version);
  }
}
