// Outlines built from the queued calls, read by pypdf and mutool; action handles, trees and their
// /Next chains.
#include <algorithm>

#include "annot_support.h"

namespace outlines_actions_test {

namespace {

// The outline as pypdf reads it: one line per item, indented by depth, with its target.
const char* kReadOutline = R"(
import sys, pypdf
r = pypdf.PdfReader(sys.argv[1])
def show(items, depth):
    for it in items:
        if isinstance(it, list):
            show(it, depth + 1)
            continue
        try:
            n = r.get_destination_page_number(it)
        except Exception:
            n = -1
        where = 'page %d' % (n + 1) if n >= 0 else 'none'
        print('  ' * depth + '%s %s' % (it.title, where))
show(r.outline, 0)
root = r.trailer['/Root']['/Outlines']
print('count', root.get('/Count'), 'mode', r.trailer['/Root'].get('/PageMode'))
)";

const PL_DestTD kPage2{2, 0, 0, 0, 0, 2};

TEST(Outlines, LevelsSiblingsAndCounts) {
  std::string pdf = BuildDoc(4, [](C_Pdf* p) {
    // Queued before any page exists.
    pl_AddOutlineLevel(p, &kPage2, u"A", true);
    pl_AddOutlineLevel(p, nullptr, u"B", false);
    pl_AddOutlineLevel(p, &kPage2, u"B1", false);  // B is closed: B1 adds nothing to A
    pl_AddOutline(p, nullptr, u"B2", false);
    pl_CloseOutlineLevel(p);
    pl_AddOutline(p, nullptr, u"C", false);
    pl_CloseOutlineLevel(p);
    pl_AddOutline(p, nullptr, u"D", false);
    pl_CloseOutlineLevel(p);
    pl_CloseOutlineLevel(p);  // more closes than levels do nothing
    for (int i = 0; i < 2; ++i) {
      pl_CreatePage(p);
      pl_ClosePage(p, false, false);
    }
  });
  ExpectSound(pdf);
  TempDir dir;
  std::string path = SaveTemp(dir, pdf);
  ToolResult r = RunPython(dir, kReadOutline, path);
  EXPECT_EQ(r.output,
            "A page 2\n  B none\n    B1 page 2\n    B2 none\n  C none\nD none\n"
            "count 2 mode /UseOutlines\n")
      << r.output;
  // A is open with two visible children; B is closed.
  std::string a = Body(pdf, ObjectsWith(pdf, "/Title (A)").at(0));
  EXPECT_NE(a.find("/Count 2\n"), std::string::npos) << a;
  EXPECT_EQ(Body(pdf, ObjectsWith(pdf, "/Title (B)\n").at(0)).find("/Count"), std::string::npos);
  ToolResult m = RunTool({"mutool", "show", path, "outline"});
  EXPECT_EQ(m.exitCode, 0) << m.output;
  for (const char* title : {"\"A\"", "\"B1\"", "\"B2\"", "\"C\"", "\"D\""})
    EXPECT_NE(m.output.find(title), std::string::npos) << m.output;
}

TEST(Outlines, ItemsLeftOpenAreWrittenAndFlatListsNeedNoClose) {
  struct Case {
    const char* name;
    std::function<void(C_Pdf*)> calls;
    const char* outline;
  } cases[] = {
      {"first item added, not opened",
       [](C_Pdf* p) {
         pl_AddOutline(p, &kPage2, u"one", false);
         pl_AddOutlineLevel(p, nullptr, u"child", false);
       },
       "one page 2\n  child none\ncount 1 mode /UseOutlines\n"},
      {"flat list",
       [](C_Pdf* p) {
         pl_AddOutlineLevel(p, nullptr, u"x", false);
         pl_AddOutline(p, nullptr, u"y", false);
         pl_AddOutline(p, nullptr, u"", false);
       },
       "x none\ny none\n none\ncount 3 mode /UseOutlines\n"},
      {"a level closed back to the root, then another item",
       [](C_Pdf* p) {
         pl_AddOutlineLevel(p, nullptr, u"p", false);
         pl_CloseOutlineLevel(p);
         pl_AddOutline(p, nullptr, u"q", false);
       },
       "q none\ncount 2 mode /UseOutlines\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pdf = BuildDoc(4, [&](C_Pdf* p) {
      c.calls(p);
      for (int i = 0; i < 2; ++i) {
        pl_CreatePage(p);
        pl_ClosePage(p, false, false);
      }
    });
    ExpectSound(pdf);
    TempDir dir;
    EXPECT_EQ(RunPython(dir, kReadOutline, SaveTemp(dir, pdf)).output, c.outline);
  }
}

// Pages named before they are written keep the numbers reserved for them, in any order, also
// past pages already reserved; one that never comes is a null object.
TEST(Outlines, PagesNamedAheadOfTheirWriting) {
  const PL_DestTD kPage3{2, 0, 0, 0, 0, 3}, kPage4{2, 0, 0, 0, 0, 4}, kPage9{2, 0, 0, 0, 0, 9};
  const std::string pdf = BuildDoc(4, [&](C_Pdf* p) {
    pl_AddOutline(p, &kPage4, u"four", false);
    pl_AddOutline(p, &kPage2, u"two", false);
    pl_AddOutline(p, &kPage9, u"nine", false);
    for (int i = 0; i < 4; ++i) {
      pl_CreatePage(p);
      pl_ClosePage(p, false, false);
      if (i == 0) pl_AddOutline(p, &kPage3, u"three", false);
    }
  });
  ExpectSound(pdf);
  TempDir dir;
  EXPECT_EQ(RunPython(dir, kReadOutline, SaveTemp(dir, pdf)).output,
            "four page 4\ntwo page 2\nnine none\nthree page 3\ncount 4 mode /UseOutlines\n");
  // Reserved pages just after the last one written, which join the run of written ones.
  const std::string short1 = BuildDoc(4, [&](C_Pdf* p) {
    pl_AddOutline(p, &kPage2, u"two", false);
    pl_AddOutline(p, &kPage3, u"three", false);
    pl_CreatePage(p);
    pl_ClosePage(p, false, false);
  });
  ExpectSound(short1);
  EXPECT_EQ(RunPython(dir, kReadOutline, SaveTemp(dir, short1)).output,
            "two none\nthree none\ncount 2 mode /UseOutlines\n");
}

TEST(Outlines, TargetsColoursAndStylesByVersion) {
  const PL_OLTitleTD gray{u"local", {-99, {0.5f, 0, 0, 0}}, 2};
  const PL_OLTitleTD plainTitle{u"remote", {0, {0, 0, 0, 0}}, 0};
  auto build = [&](int version) {
    return BuildDoc(version, [&](C_Pdf* p) {
      pl_AddOutlineLevel_Local(p, gray, nullptr, &kPage2, false);
      pl_AddOutline_Local(p, gray, "Chapter", &kPage2, false);
      pl_AddOutline(p, &kPage2, u"plain", false);
      pl_AddOutline_Remote(p, plainTitle, 1, u"", "name", &kPage2, false, 0);
      pl_AddOutline_Remote(p, plainTitle, 1, u"other.pdf", nullptr, &kPage2, false, 1);
      pl_AddOutline_Remote(p, plainTitle, 2, u"run.sh", nullptr, nullptr, false, 2);
      pl_AddOutline_Remote(p, plainTitle, 3, u"https://example.org/", nullptr, nullptr, false, 0);
      for (int i = 0; i < 2; ++i) {
        pl_CreatePage(p);
        pl_ClosePage(p, false, false);
      }
    });
  };
  const std::string v13 = build(3), v14 = build(4);
  ExpectSound(v14);
  EXPECT_EQ(v13.find("/C ["), std::string::npos);
  std::vector<int> items = ObjectsWith(v14, "/Title (");
  ASSERT_EQ(items.size(), 7u);
  const char* kWant[] = {
      "/C [0.5 0 0] /F 2 /A <</S /GoTo /D",
      "/A <</S /GoTo /D (Chapter)",
      "/Dest ",
      "/C [0 0 0] /Parent",
      "/A <</S /GoToR /F",
      "/A <</S /Launch /F",
      "/A <</S /URI /URI (https://example.org/)",
  };
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_NE(Norm(Body(v14, items[i])).find(kWant[i]), std::string::npos)
        << i << ": " << Body(v14, items[i]);
  EXPECT_NE(Norm(Body(v14, items[4])).find("/NewWindow false"), std::string::npos);
  EXPECT_NE(Norm(Body(v14, items[5])).find("/NewWindow true"), std::string::npos);
  TempDir dir;
  ToolResult r = RunPython(dir, kReadOutline, SaveTemp(dir, v14));
  EXPECT_EQ(r.output.substr(0, r.output.find("remote")),
            "local page 2\nlocal none\nplain page 2\n")
      << r.output;
}

// --- Actions ---

std::vector<std::string> ActionBodies(const std::string& pdf, const char* kind) {
  std::vector<std::string> out;
  for (int n : ObjectsWith(pdf, std::string("/S /") + kind)) out.push_back(Body(pdf, n));
  return out;
}

TEST(Actions, HandlesRefusalsAndWhatIsWritten) {
  std::vector<uint32_t> handles;
  std::vector<PL_ERROR> codes;
  std::string message;
  std::string pdf = BuildDoc(4, [&](C_Pdf* p) {
    uint32_t h = 0;
    PL_ActionGotoTD go{nullptr, kPage2};
    codes.push_back(pl_Action_CreateGoto(p, go, h));
    handles.push_back(h);
    codes.push_back(pl_Action_CreateUri(p, PL_ActionUriTD{nullptr, false}, h));
    message = Utf8(pl_GetErrorMessage(p));
    pl_ClearErrCode(p);
    codes.push_back(pl_Action_CreateUri(p, PL_ActionUriTD{u"https://a.example/", false}, h));
    handles.push_back(h);
    const char16_t* fields[] = {u"f1", u"f2"};
    codes.push_back(pl_Action_CreateSubmitForm(p, PL_ActionSubmitFormTD{nullptr, fields, 2, 0}, h));
    handles.push_back(h);
    codes.push_back(pl_Action_CreateSubmitForm(p, PL_ActionSubmitFormTD{nullptr, nullptr, 0, 0}, h));
    pl_ClearErrCode(p);
    codes.push_back(pl_Action_CreateNamed(p, PL_ActionNamedTD{u"NextPage"}, h));  // never used
    handles.push_back(h);
    codes.push_back(pl_Action_AddAction(p, 50, 1, 2));
    codes.push_back(pl_Action_AddAction(p, 1, 1, 50));
    pl_ClearErrCode(p);
    pl_CreatePage(p);
    pl_ClosePage(p, false, false);
    pl_CreatePage(p);
    pl_ClosePage(p, false, false);
  });
  EXPECT_EQ(handles, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(codes, (std::vector<PL_ERROR>{0, 3324, 0, 0, 3324, 0, 3221, 3220}));
  EXPECT_EQ(message, "Empty Pointer Error (1)");
  ExpectSound(pdf);
  EXPECT_TRUE(ActionBodies(pdf, "GoTo").empty());
  EXPECT_TRUE(ActionBodies(pdf, "Named").empty());
}

TEST(Actions, TreesNextOrderAndOpenAction) {
  std::string pdf = BuildDoc(4, [](C_Pdf* p) {
    uint32_t root = 0, a = 0, b = 0, c = 0, late = 0;
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"root;"}, root);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"a;"}, a);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"b;"}, b);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"c;"}, c);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"late;"}, late);
    ASSERT_EQ(pl_Action_AddAction(p, a, a, c), 0);       // a -> c
    ASSERT_EQ(pl_Action_AddAction(p, root, 99, a), 0);   // unknown parent: below the root
    ASSERT_EQ(pl_Action_AddAction(p, root, root, b), 0);
    ASSERT_EQ(pl_Action_AddAction(p, root, root, b), 0);  // b stands twice
    // A tree linked into itself copies what it was.
    ASSERT_EQ(pl_Action_AddAction(p, c, c, c), 0);
    ASSERT_EQ(pl_Action_AddAction(p, c, c, c), 0);
    ASSERT_EQ(pl_PutOpenActionByHandle(p, root), 0);
    // Linked after the tree was used: written with it.
    ASSERT_EQ(pl_Action_AddAction(p, root, b, late), 0);
    pl_CreatePage(p);
    pl_ClosePage(p, false, false);
  });
  ExpectSound(pdf);
  auto only = [&](const char* script) {
    std::vector<int> n = ObjectsWith(pdf, std::string("/JS (") + script);
    EXPECT_EQ(n.size(), 1u) << script;
    return n.empty() ? std::string() : Norm(Body(pdf, n[0]));
  };
  const std::string root = only("root;");
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(root, "/Next ?\\[(\\d+) 0 R (\\d+) 0 R (\\d+) 0 R\\]", &m))
      << root;
  EXPECT_NE(Norm(Body(pdf, std::stoi(m[1].str()))).find("/JS (a;)"), std::string::npos);
  EXPECT_NE(Norm(Body(pdf, std::stoi(m[1].str()))).find("/Next "), std::string::npos);
  EXPECT_NE(Norm(Body(pdf, std::stoi(m[2].str()))).find("/JS (b;)"), std::string::npos);
  EXPECT_NE(Norm(Body(pdf, std::stoi(m[3].str()))).find("/JS (b;)"), std::string::npos);
  EXPECT_EQ(ObjectsWith(pdf, "/JS (late;)").size(), 1u);
  // c's own tree is never used: the one c written is a's child.
  EXPECT_EQ(ObjectsWith(pdf, "/JS (c;)").size(), 1u);
  fptest::Regex open("/OpenAction (\\d+) 0 R");
  ASSERT_TRUE(open.search(pdf, &m));
  EXPECT_NE(Norm(Body(pdf, std::stoi(m[1].str()))).find("/JS (root;)"), std::string::npos);
}

// A tree linked into itself doubles with each link; its copies share what they copied, so the
// output holds one object per distinct node, and links past the node cap are refused.
TEST(Actions, SelfLinkedTreeIsWrittenOncePerDistinctNode) {
  std::vector<PL_ERROR> codes;
  std::string pdf = BuildDoc(4, [&](C_Pdf* p) {
    uint32_t c = 0, other = 0;
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"c;"}, c);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"other;"}, other);
    for (int i = 0; i < 22; ++i) codes.push_back(pl_Action_AddAction(p, c, c, c));
    // Past the cap, c's tree is not linked elsewhere either.
    ASSERT_EQ(pl_Action_AddAction(p, other, other, c), 3220);
    ASSERT_EQ(pl_PutOpenActionByHandle(p, c), 0);
    pl_CreatePage(p);
    pl_ClosePage(p, false, false);
  });
  std::vector<PL_ERROR> expected(20, 0);
  expected.push_back(3220);
  expected.push_back(3220);
  EXPECT_EQ(codes, expected);
  ExpectSound(pdf);
  // c and its twenty snapshots; the k-th names every earlier one.
  const std::vector<int> objects = ObjectsWith(pdf, "/JS (c;)");
  EXPECT_EQ(objects.size(), 21u);
  size_t longest = 0;
  for (int n : objects) {
    const std::string body = Norm(Body(pdf, n));
    longest = std::max<size_t>(longest, std::count(body.begin(), body.end(), 'R'));
  }
  EXPECT_EQ(longest, 20u);
}

TEST(Actions, ChangeBelowASharedNodeLeavesTheOtherStanding) {
  std::string pdf = BuildDoc(4, [](C_Pdf* p) {
    uint32_t root = 0, b = 0, late = 0, other = 0;
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"root;"}, root);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"b;"}, b);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"late;"}, late);
    pl_Action_CreateJavaScript(p, PL_ActionJspTD{u"other;"}, other);
    ASSERT_EQ(pl_Action_AddAction(p, root, root, b), 0);
    ASSERT_EQ(pl_Action_AddAction(p, other, other, root), 0);  // root's tree as it is now
    ASSERT_EQ(pl_PutOpenActionByHandle(p, other), 0);
    ASSERT_EQ(pl_PutOpenActionByHandle(p, root), 0);
    ASSERT_EQ(pl_Action_AddAction(p, root, b, late), 0);  // only root's own tree changes
    pl_CreatePage(p);
    pl_ClosePage(p, false, false);
  });
  ExpectSound(pdf);
  // root's tree: root -> b -> late; other's copy: other -> root' -> b (b shared, no late).
  EXPECT_EQ(ObjectsWith(pdf, "/JS (late;)").size(), 1u);
  EXPECT_EQ(ObjectsWith(pdf, "/JS (root;)").size(), 2u);
  EXPECT_EQ(ObjectsWith(pdf, "/JS (b;)").size(), 2u);
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(pdf, "/OpenAction (\\d+) 0 R", &m));
  const std::string open = Norm(Body(pdf, std::stoi(m[1].str())));
  EXPECT_NE(open.find("/JS (root;)"), std::string::npos) << open;
}

}  // namespace

}  // namespace outlines_actions_test
