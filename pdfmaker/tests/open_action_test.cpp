// The document's open action: explicit destinations, names, and the page checks at close.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "fptest/regex.h"
#include "pdf_context.h"
#include "test_support.h"

namespace open_action_test {

namespace {

std::string Save(const TempDir& dir, const std::string& bytes) {
  std::string path = dir.path("o.pdf");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The open action's array as written (line ends as spaces), or empty without one.
std::string OpenAction(const std::string& pdf) {
  fptest::Match m;
  if (!fptest::Search(pdf, "/OpenAction (\\d+) 0 R", &m)) return {};
  std::string head = "\n" + m[1].str() + " 0 obj\n";
  size_t at = pdf.find(head);
  if (at == std::string::npos) return "missing object";
  at += head.size();
  std::string body = pdf.substr(at, pdf.find("endobj", at) - at);
  for (char& c : body)
    if (c == '\n') c = ' ';
  return body;
}

// The object number of page n (1-based) as qpdf lists the pages.
int PageObject(const std::string& path, int n) {
  ToolResult r = RunTool({"qpdf", "--show-pages", path});
  fptest::Regex re("page " + std::to_string(n) + ": (\\d+) 0 R");
  fptest::Match m;
  return re.search(r.output, &m) ? std::stoi(m[1].str()) : -1;
}

TEST(OpenAction, ExplicitDestinationNamesAWrittenPage) {
  PL_DestTD dest{1, kDestNull, 700, 0, 0, 2};
  std::string pdf = WriteToString(
      3, [](C_Pdf*, int) {}, DocOptions(), [&](C_Pdf* p) { pl_PutOpenAction(p, &dest); });
  TempDir dir;
  std::string path = Save(dir, pdf);
  ToolResult check = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(OpenAction(pdf), "[ " + std::to_string(PageObject(path, 2)) + " 0 R /XYZ null 700 null ] ");
}

TEST(OpenAction, FitTypesAndTopLeftCoordinates) {
  struct Case {
    PL_DestTD dest;
    const char* array;
  } cases[] = {
      {{3, 100, 0, 0, 0, 1}, "/FitH 742"},
      {{5, 10, 20, 30, 40, 1}, "/FitR 10 822 30 802"},
      {{1, 5, kDestNull, 2, 0, 1}, "/XYZ 5 null 2"},
      {{4, 15, 0, 0, 0, 1}, "/FitV 15"},
      {{9, 1, 2, 3, 4, 1}, "/Fit"},
  };
  for (const Case& c : cases) {
    DocOptions o;
    o.coord = PL_COORD_TOPLEFT;
    std::string pdf = WriteToString(1, [&](C_Pdf* p, int) { pl_PutOpenAction(p, &c.dest); }, o);
    EXPECT_NE(OpenAction(pdf).find(std::string(" 0 R ") + c.array + " ]"), std::string::npos)
        << c.array << ": " << OpenAction(pdf);
  }
}

TEST(OpenAction, PagesNotWrittenGiveNoEntry) {
  PL_DestTD beyond{2, 0, 0, 0, 0, 4};
  std::string a = WriteToString(2, [](C_Pdf*, int) {}, DocOptions(),
                                [&](C_Pdf* p) { pl_PutOpenAction(p, &beyond); });
  EXPECT_EQ(a.find("/OpenAction"), std::string::npos);
  // Page 0 before any page: the last page written then, which is none.
  PL_DestTD current{2, 0, 0, 0, 0, 0};
  std::string b = WriteToString(2, [](C_Pdf*, int) {}, DocOptions(),
                                [&](C_Pdf* p) { pl_PutOpenAction(p, &current); });
  EXPECT_EQ(b.find("/OpenAction"), std::string::npos);
  // Page 0 while page 2 is open names page 2.
  std::string c = WriteToString(3, [&](C_Pdf* p, int i) {
    if (i == 1) pl_PutOpenAction(p, &current);
  });
  TempDir dir;
  EXPECT_EQ(OpenAction(c), "[ " + std::to_string(PageObject(Save(dir, c), 2)) + " 0 R /Fit ] ");
}

TEST(OpenAction, NameTakesPrecedence) {
  PL_DestTD dest{2, 0, 0, 0, 0, 1};
  std::string pdf = WriteToString(1, [](C_Pdf*, int) {}, DocOptions(), [&](C_Pdf* p) {
    pl_PutOpenAction(p, &dest);
    pl_PutOpenActionByName(p, "Start");
    pl_PutOpenAction(p, nullptr);
    pl_PutOpenActionByName(p, nullptr);
  });
  EXPECT_NE(pdf.find("/OpenAction (Start)"), std::string::npos);
  EXPECT_EQ(OpenAction(pdf), "");
}

TEST(OpenAction, EncryptedMultiPageDocumentWithObjectStreams) {
  PL_DestTD dest{1, 0, 800, 1.5f, 0, 3};
  PL_EncryptOptionTD e{};
  std::strcpy(e.userPassword, "u");
  std::strcpy(e.masterPassword, "o");
  e.permissions = -4;
  e.useAES = true;
  e.encryptMetadata = true;
  std::string pdf = WriteToString(40, [](C_Pdf* p, int i) {
    pl_Rect(p, 10, 10, 10.0f + static_cast<float>(i), 20);
    pl_Paint(p, PL_OP_f, 0);
  }, DocOptions(), [&](C_Pdf* p) {
    pl_SetPdfVersion(p, 7);
    pl_SetObjOpt(p, true);
    pl_PutEncryptOpt(p, &e);
    pl_PutOpenAction(p, &dest);
  });
  TempDir dir;
  std::string path = Save(dir, pdf);
  for (const char* pw : {"--password=u", "--password=o"}) {
    ToolResult check = RunTool({"qpdf", "--check", pw, path});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos);
  }
  ToolResult n = RunTool({"qpdf", "--show-npages", "--password=u", path});
  EXPECT_EQ(n.output, "40\n");
  ToolResult j = RunTool({"qpdf", "--json=1", "--json-key=objects", "--password=u", path});
  fptest::Regex open("\"/OpenAction\": \"(\\d+) 0 R\"");
  fptest::Match m;
  ASSERT_TRUE(open.search(j.output, &m)) << j.output.substr(0, 2000);
  ToolResult obj = RunTool({"qpdf", "--show-object=" + m[1].str(), "--password=u", path});
  EXPECT_NE(obj.output.find("/XYZ 0 800 1.5 ]"), std::string::npos) << obj.output;
}

}  // namespace

}  // namespace open_action_test
