// Destinations, the name dictionary and named-destination lookups, with
// damaged name trees.
#include <gtest/gtest.h>

#include "names.h"
#include "test_support.h"
#include "token_reader.h"

using namespace PDF_TOOL;

namespace {

std::map<int, std::string> twoPages() {
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R /Names 20 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
      {3, "<< /Type /Page /Parent 2 0 R >>"},
      {4, "<< /Type /Page /Parent 2 0 R >>"},
  };
}

// The catalog's /Names-only reading, as the copy makes it.
bool readNames(CSourFile& s) {
  ObjectCursor cursor;
  if (!s.locateObject(cursor, s.catalog.id())) return false;
  CSourFile& r = cursor.reader();
  const bool ok = expectDictStart(r) && s.catalog.parse(r);
  s.clear();
  return ok;
}

}  // namespace

TEST(Destinations, Arrays) {
  auto objs = twoPages();
  objs[10] = "[4 0 R /XYZ 72 720 null]";
  objs[11] = "[null /Fit]";
  objs[12] = "[3 0 R /FitR 1 2.5 3 4]";
  objs[13] = "(Chapter 1)";
  objs[14] = "[3 0 R /FitH /Bad]";
  objs[15] = "<< /D [4 0 R /FitBV 7] /S /GoTo >>";
  objs[16] = "[3 0 R /XYZ null null null]";
  objs[17] = "[5 0 R /FitB]";
  objs[18] = "<4368617074657232>";
  struct Case {
    int obj;
    int page, kind;
    float p[4];
    const char* name;
  } cases[] = {
      {10, 2, 1, {72, 720, kNullNumber, 0}, ""},
      {11, 0, 2, {0, 0, 0, 0}, ""},
      {12, 1, 5, {1, 2.5f, 3, 4}, ""},
      {13, 0, 2, {0, 0, 0, 0}, "Chapter 1"},
      {14, 1, 3, {0, 0, 0, 0}, ""},
      {15, 2, 8, {7, 0, 0, 0}, ""},
      {16, 1, 1, {kNullNumber, kNullNumber, kNullNumber, 0}, ""},
      {17, 0, 6, {0, 0, 0, 0}, ""},  // not a page of the document
      {18, 0, 2, {0, 0, 0, 0}, "Chapter2"},
  };
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  for (const Case& c : cases) {
    CDest d(ObjId{c.obj, 0, 0});
    d.load(s);
    EXPECT_EQ(d.page, c.page) << c.obj;
    EXPECT_EQ(d.kind, c.kind) << c.obj;
    EXPECT_EQ(d.p1, c.p[0]) << c.obj;
    EXPECT_EQ(d.p2, c.p[1]) << c.obj;
    EXPECT_EQ(d.p3, c.p[2]) << c.obj;
    EXPECT_EQ(d.p4, c.p[3]) << c.obj;
    EXPECT_EQ(d.name, c.name) << c.obj;
    EXPECT_FALSE(s.fail()) << c.obj;
  }
}

TEST(Destinations, NameTreeLookups) {
  auto objs = twoPages();
  objs[10] = "[4 0 R /XYZ 72 720 null]";
  objs[15] = "<< /D [4 0 R /FitBV 7] >>";
  objs[20] = "<< /Dests 21 0 R /EmbeddedFiles 30 0 R /IDS 40 0 R /Templates 41 0 R >>";
  objs[21] = "<< /Kids [22 0 R 23 0 R] >>";
  objs[22] = "<< /Limits [(A) (C)] /Names [(A) 10 0 R (B) 99 0 R (C) 10 0 R] >>";
  objs[23] = "<< /Limits [(E) (G)] /Names [(E) [3 0 R /FitV 9] (F) 15 0 R (G) 10 0 R] >>";
  objs[30] = "<< /Names [(file.txt) 31 0 R] >>";
  objs[31] = "<< /Type /Filespec /F (file.txt) /EF << /F 32 0 R >> >>";
  objs[32] = "<< /Length 2 >>\nstream\nhi\nendstream";
  objs[40] = "<< /Names [(x) (y)] >>";
  objs[41] = "<< /Names [(t) 3 0 R] >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  DestResultTD r;
  // Before the name dictionary is read every name resolves to the defaults.
  EXPECT_TRUE(findNamedDest(s, "A", r));
  EXPECT_EQ(r.page, 0);
  EXPECT_EQ(r.kind, 2);
  EXPECT_TRUE(s.catalog.namesPending);
  ASSERT_TRUE(readNames(s));
  EXPECT_FALSE(s.catalog.namesPending);
  EXPECT_EQ(s.catalog.names.objNo, 20);
  EXPECT_EQ(s.catalog.names.destsRoot.num, 21);
  // What the dictionary refers to is gathered, the trees of /Dests and /IDS
  // and page objects excepted.
  for (int n : {30, 31, 32, 41}) EXPECT_EQ(s.visitedRefs.count(ObjId{n, 0, 0}), 1u) << n;
  for (int n : {3, 21, 22, 40}) EXPECT_EQ(s.visitedRefs.count(ObjId{n, 0, 0}), 0u) << n;

  struct Case {
    const char* name;
    int page, kind;
    float p1;
  } cases[] = {
      {"A", 2, 1, 72},  {"C", 2, 1, 72}, {"E", 1, 4, 9}, {"F", 2, 8, 7},
      {"D", 0, 2, 0},   {"B", 0, 2, 0},  {"Z", 0, 2, 0}, {"AA", 0, 2, 0},
  };
  for (const Case& c : cases) {
    const int64_t before = tell(s);
    EXPECT_TRUE(findNamedDest(s, c.name, r)) << c.name;
    EXPECT_EQ(r.page, c.page) << c.name;
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.p[0], c.p1) << c.name;
    EXPECT_EQ(tell(s), before);
  }
  EXPECT_FALSE(findNamedDest(s, "", r));
}

TEST(Destinations, LimitsPruneOnlyTheirNode) {
  auto objs = twoPages();
  objs[10] = "[3 0 R /Fit]";
  objs[20] = "<< /Dests 21 0 R >>";
  // (D) lies outside the first kid's limits but the name is listed there.
  objs[21] = "<< /Kids [22 0 R 23 0 R] >>";
  objs[22] = "<< /Limits [(A) (C)] /Names [(D) 10 0 R] >>";
  objs[23] = "<< /Names [(Q) 10 0 R] >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  ASSERT_TRUE(readNames(s));
  DestResultTD r;
  EXPECT_TRUE(findNamedDest(s, "D", r));
  EXPECT_EQ(r.page, 0);
  EXPECT_TRUE(findNamedDest(s, "Q", r));
  EXPECT_EQ(r.page, 1);
}

TEST(Destinations, DamagedNameTrees) {
  struct Case {
    const char* what;
    std::map<int, std::string> extra;
  } cases[] = {
      {"kids cycle",
       {{21, "<< /Kids [22 0 R 21 0 R] >>"}, {22, "<< /Kids [21 0 R 22 0 R] /Names [(B) 10 0 R] >>"}}},
      {"missing kid", {{21, "<< /Kids [50 0 R] >>"}}},
      {"kid is garbage", {{21, "<< /Kids [22 0 R] >>"}, {22, "42"}}},
      {"unterminated names", {{21, "<< /Names [(A) 10 0 R (Z"}}},
      {"target is a loop of references", {{21, "<< /Names [(Z) 22 0 R] >>"}, {22, "22 0 R"}}},
  };
  for (const Case& c : cases) {
    auto objs = twoPages();
    objs[10] = "[3 0 R /Fit]";
    objs[20] = "<< /Dests 21 0 R >>";
    for (const auto& [n, t] : c.extra) objs[n] = t;
    prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
    ASSERT_EQ(m.rc, 0) << c.what;
    CSourFile& s = m.source();
    readNames(s);
    DestResultTD r;
    EXPECT_TRUE(findNamedDest(s, "Z", r)) << c.what;
    EXPECT_EQ(r.page, 0) << c.what;
    EXPECT_EQ(r.kind, 2) << c.what;
  }
  // A chain of nodes deeper than the lookup follows ends without an answer.
  auto objs = twoPages();
  objs[20] = "<< /Dests 100 0 R >>";
  for (int i = 100; i < 400; ++i) objs[i] = "<< /Kids [" + std::to_string(i + 1) + " 0 R] >>";
  objs[400] = "<< /Names [(Z) 10 0 R] >>";
  objs[10] = "[3 0 R /Fit]";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  readNames(m.source());
  DestResultTD r;
  EXPECT_TRUE(findNamedDest(m.source(), "Z", r));
  EXPECT_EQ(r.page, 0);
}

TEST(Destinations, DirectNameDictionaryIsReadInPlace) {
  auto objs = twoPages();
  objs[1] = "<< /Type /Catalog /Names << /Dests 21 0 R /JavaScript 30 0 R >> /Pages 2 0 R >>";
  objs[10] = "[4 0 R /Fit]";
  objs[21] = "<< /Names [(A) 10 0 R] >>";
  objs[30] = "<< /Names [(js) 31 0 R] >>";
  objs[31] = "<< /S /JavaScript /JS (app.alert\\(1\\)) >>";
  prtest::MemTool m(prtest::buildPdf(objs, "/Root 1 0 R"));
  ASSERT_EQ(m.rc, 0);
  CSourFile& s = m.source();
  ASSERT_TRUE(readNames(s));
  EXPECT_EQ(s.catalog.names.objNo, 0);
  EXPECT_EQ(s.catalog.names.destsRoot.num, 21);
  EXPECT_EQ(s.visitedRefs.count(ObjId{31, 0, 0}), 1u);
  // The catalog's own references are not taken for the dictionary's.
  EXPECT_EQ(s.visitedRefs.count(ObjId{2, 0, 0}), 0u);
  DestResultTD r;
  EXPECT_TRUE(findNamedDest(s, "A", r));
  EXPECT_EQ(r.page, 2);
}
