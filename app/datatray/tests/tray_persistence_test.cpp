/*
 * Writes trays to files and reads them back, for the package format and for the older archive. The
 * fixture gives each test a temporary folder and an application object, and WriteTray wraps a
 * piece of XML in a package so that a test can state exactly what the reader meets. GeneratedTray
 * builds one tray with all kinds of entries for the round trip, which is also checked with outside
 * tools. The other tests cover the reader's rules for odd values, its refusal of damaged or
 * excessive input, and the renumbering of ids from old archives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "datatray/tool_data_tray.h"
#include "document/penwick_doc.h"
#include "document/project_package.h"
#include "foundation/cux_archive.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_object.h"
#include "seals/seal_data.h"
#include "datatray/tray_package.h"
#include "shell/penwick_app.h"
#include "tray_test_util.h"
#include "fptest/run_command.h"

using namespace traytest;
using icu::UnicodeString;
namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened gives an empty string.
std::string TraySlurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, so the file is written and closed when the statement ends and can be
// read straight after.
void TraySpit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The test folder's name holds spaces, so each path in a shell command goes through here. The
// string itself must not contain a single quote.
std::string TrayQuote(const std::string& s) { return "'" + s + "'"; }

// The output is thrown away and the status is what counts, with 0 for success. For a pipeline the
// status is that of its last command.
int RunTrayTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string TrayRunOutput(const std::string& command) { return fptest::RunCommand(command).text; }

class TrayFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X in the buffer itself, so this has to be a writable array. The
    // spaces in the name make the tests cover paths that need quoting.
    char tmpl[] = "/tmp/tray test XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // A package holding the tray document of the folder element's body and
  // the entries given.
  void WriteTray(const std::string& path, const std::string& body,
                 const std::vector<std::pair<std::string, std::string>>& entries = {}) {
    // The body goes in as raw XML. A caller has to escape its text, and can also pass markup that
    // is left open to get a malformed document.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<d:root xmlns:pw=\"" +
                            std::string(kProjectNamespace) + "\" xmlns:d=\"" + kDataTrayNamespace +
                            "\" version=\"1.0\"><d:datatray next-item-id=\"50\"><d:folder type=\"0\" label=\"$\">" +
                            body + "</d:folder></d:datatray></d:root>";
    CPWPackageWriter w;
    // A failed ASSERT leaves just this helper. The test goes on and then fails where it tries to
    // read the package.
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.AddBytes("Formpen/datatray.xml", xml.data(), xml.size()));
    for (const auto& e : entries) ASSERT_TRUE(w.AddBytes(e.first, e.second.data(), e.second.size()));
    ASSERT_TRUE(w.Close());
  }
  bool ReadTray(const std::string& path, CToolDataTrayFolder& root) {
    // The counters read from the package are dropped, since the tests using this helper look at
    // the tree alone.
    CPWDataTrayCounters counters;
    return ReadDataTrayPackage(root, UnicodeString::fromUTF8(path), counters, true);
  }

  std::string dir;
  // Each test has its own application object. The test of old archives sets the item counter in
  // it.
  CPenwickApp app;
};

// A tray of every kind: text, images (with and without a file of their own),
// a seal, a group with pictures at 0 and 2 and ink at 3, an ink object, and
// a folder in a folder.
struct GeneratedTray {
  // The initializer runs before the constructor's body, so the standard tray already exists when
  // the entries are added. The plain pointers below lead into this tree and are valid as long as
  // it is.
  std::unique_ptr<CToolDataTrayFolder> root = TrayStandardTray();
  CToolDataTrayItem *text, *image, *seal, *group, *ink;
  std::string groupPicture0 = "group picture 0", groupPicture2 = "group picture 2", groupInk = "group ink",
              inkBytes = "ink strokes";

  explicit GeneratedTray(const std::string& red) {
    text = TrayAddItem(*TrayStanding(*root, 1), 1, u"メモ");
    // The line break, the ampersand and the angle brackets have to come through the XML unchanged.
    root->ChangeContent(text, u"一行目\r\n二行目 & <three>");
    CToolDataTrayFolder* nested = TrayAddFolder(*TrayAddFolder(*TrayStanding(*root, 2), u"B"), u"C");
    image = TrayAddItem(*nested, 2, u"赤", CPenwickDoc::NewPWObject3(false, RECT{}, PWOBJ_IMAGE, 0, 0, {}, 0));
    const SIZE size{90, 60};
    root->ChangeImageFile(image, UnicodeString::fromUTF8(red), &size);
    image->SetMemo(u"memo of the picture");
    // Set after the picture was changed, so that this fixed time is the one that gets saved. It
    // does not fit in 32 bits, which the round trip has to cope with as well.
    image->SetUpdated(2208988800LL);  // 2040

    seal = TrayAddItem(*TrayStanding(*root, 3), 3, u"印", CPenwickDoc::NewPWObject3(false, RECT{}, PWOBJ_SEAL, 0, 0, {}, 0));
    CSealData design(CSealData::kApprovalSeal);
    design.AddLine(0, u"承認", u"", u"ＭＳ 明朝", u"12");
    root->ChangeSealData(seal, &design, UnicodeString::fromUTF8(red));

    auto* g = static_cast<CPWGroupObject*>(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 100, 100}, PWOBJ_GROUP, 0, 0, {}, 0));
    // The index of a member becomes part of its file's entry name. The rectangle at 1 has no file
    // and leaves a gap, so a writer that numbered the files one after another would be caught.
    const int32_t types[] = {PWOBJ_IMAGE, PWOBJ_RECT, PWOBJ_IMAGE, PWOBJ_INKTOOL};
    for (int32_t t : types) g->AddMember(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 10, 10}, t, 0, 0, {}, 0));
    group = TrayAddItem(*TrayStanding(*root, 4), 4, u"図", g);
    group->SetMultiObject(true);
    // The buffers look files up by member pointer, so the pointers are taken from the group that
    // the entry holds.
    const auto& members = *g->GetMemberObjects();
    FillCopy(*group->GetImageBuffer(), members[0], groupPicture0, true);
    FillCopy(*group->GetImageBuffer(), members[2], groupPicture2, true);
    FillCopy(*group->GetInkBuffer(), members[3], groupInk, false);
    root->ChangeContent(group, u"*");

    ink = TrayAddItem(*TrayStanding(*root, 4), 4, u"インク",
                  CPenwickDoc::NewPWObject3(false, RECT{0, 0, 50, 50}, PWOBJ_INKTOOL, 0, 0, {}, 0));
    // The ink file is written directly at the path the entry hands out, without a change call on
    // the root.
    TraySpit(TrayUtf8(ink->NewInkFile()), inkBytes);
  }
  // The empty slot comes first because the lookup by member needs one. The bytes then go into the
  // file that the slot names.
  static void FillCopy(CPWObjectCopyBuffer& buffer, CPWObject* member, const std::string& bytes, bool image) {
    if (image)
      buffer.AddEmptyImage(member);
    else
      buffer.AddEmptyInkToolData(member);
    TraySpit(TrayUtf8(buffer.GetCopiedFile(member)->file->getFileName()), bytes);
  }
};

bool TraySaveTo(const CToolDataTrayFolder& root, const std::string& path) {
  CPWDataTrayCounters counters;
  // The number is the same for each save. It is stored with the tray, and a varying one could make
  // the two documents of the round trip differ.
  counters.nextItemId = 100;
  return WriteDataTrayPackage(root, UnicodeString::fromUTF8(path), counters);
}

TEST_F(TrayFiles, AGeneratedTrayGoesThroughThePackage) {
  GeneratedTray tray(TrayData("red.png"));
  const std::string first = Path("datatray.dat");
  ASSERT_TRUE(TraySaveTo(*tray.root, first));

  // The entries as unzip lists them.
  const std::string listing = TrayRunOutput("unzip -Z1 " + TrayQuote(first));
  const std::string id = std::to_string(tray.image->GetId());
  const std::string g = std::to_string(tray.group->GetId());
  const std::string s = std::to_string(tray.seal->GetId());
  const std::vector<std::string> names = {
      "Formpen/datatray.xml",           "Formpen/Files/image_" + id,          "Formpen/Files/thumbnail_" + id,
      "Formpen/Files/image_" + s,       "Formpen/Files/thumbnail_" + s,       "Formpen/Files/figure_" + g + "_0",
      "Formpen/Files/figure_" + g + "_2", "Formpen/Files/inktooldata_" + g + "_3",
      "Formpen/Files/inktooldata_" + std::to_string(tray.ink->GetId())};
  // Looking for the name together with its line end keeps an id such as 1 from matching the entry
  // of id 12.
  for (const std::string& name : names)
    EXPECT_NE(listing.find(name + "\n"), std::string::npos) << name << "\n" << listing;
  // Member 1 is the rectangle, and no file is written for it.
  EXPECT_EQ(listing.find("figure_" + g + "_1"), std::string::npos);
  EXPECT_EQ(listing.find("image_" + std::to_string(tray.text->GetId())), std::string::npos);
  // The exit status is that of xmllint, which comes last in the pipe. It is 0 when the document is
  // well formed.
  EXPECT_EQ(RunTrayTool("unzip -p " + TrayQuote(first) + " Formpen/datatray.xml | xmllint --noout -"), 0);

  // Python's zipfile gives back the bytes of the sources.
  const std::string out = Path("extracted");
  // A second reader, independent of the program's own, extracts the package. An error shared by
  // the program's writer and reader would not show in a round trip alone.
  ASSERT_EQ(RunTrayTool("python3 -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\" " +
                TrayQuote(first) + " " + TrayQuote(out)),
            0);
  const std::string files = out + "/Formpen/Files/";
  EXPECT_EQ(TraySlurp(files + "image_" + id), TraySlurp(TrayData("red.png")));
  EXPECT_EQ(TraySlurp(files + "thumbnail_" + id), TraySlurp(TrayUtf8(tray.image->GetThumbnailFile())));
  EXPECT_EQ(TraySlurp(files + "figure_" + g + "_0"), tray.groupPicture0);
  EXPECT_EQ(TraySlurp(files + "figure_" + g + "_2"), tray.groupPicture2);
  EXPECT_EQ(TraySlurp(files + "inktooldata_" + g + "_3"), tray.groupInk);
  EXPECT_EQ(TraySlurp(files + "inktooldata_" + std::to_string(tray.ink->GetId())), tray.inkBytes);
  const std::string xml = TraySlurp(out + "/Formpen/datatray.xml");
  EXPECT_NE(xml.find("updated=\"2208988800\""), std::string::npos);
  // The group has pictures at 0 and 2, and the count is 2: it tells how many there are, not the
  // highest index.
  EXPECT_NE(xml.find("image-count=\"2\""), std::string::npos);
  EXPECT_NE(xml.find("inktool-count=\"1\""), std::string::npos);
  EXPECT_NE(xml.find("<d:object-attr"), std::string::npos);

  // Read back and written again: the same document and the same entries.
  CToolDataTrayFolder reread(u"$", 0);
  ASSERT_TRUE(ReadTray(first, reread));
  const std::string second = Path("again.dat");
  ASSERT_TRUE(TraySaveTo(reread, second));
  CPWPackageReader a, b;
  ASSERT_TRUE(a.Open(first));
  ASSERT_TRUE(b.Open(second));
  // The order of entries in the package is not part of what is compared, so both lists are sorted
  // first.
  std::vector<std::string> namesA = a.GetEntryNames(), namesB = b.GetEntryNames();
  std::sort(namesA.begin(), namesA.end());
  std::sort(namesB.begin(), namesB.end());
  ASSERT_EQ(namesA, namesB);
  // The comparison covers the document and each picture, thumbnail and ink file byte for byte. It
  // can hold only if ids, times and member indexes survive the reading unchanged.
  for (const std::string& name : namesA) {
    std::string x, y;
    ASSERT_TRUE(a.ExtractToString(name, x));
    ASSERT_TRUE(b.ExtractToString(name, y));
    EXPECT_EQ(x, y) << name;
  }
  auto* image = static_cast<CToolDataTrayItem*>(reread.FindById(tray.image->GetId()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetUpdated(), 2208988800LL);
  EXPECT_EQ(image->GetPath(), tray.image->GetPath());
  EXPECT_EQ(image->GetImageSize().cx, 90);
  EXPECT_EQ(reread.FindById(tray.text->GetId())->GetContent(), tray.text->GetContent());
  auto* seal = reread.FindById(tray.seal->GetId());
  ASSERT_NE(seal->GetSealData(), nullptr);
  EXPECT_TRUE(seal->GetSealData()->IsEqual(*tray.seal->GetSealData()));
  EXPECT_TRUE(reread.FindById(tray.group->GetId())->IsMultiObject());
  ASSERT_NE(reread.FindById(tray.group->GetId())->GetObject(), nullptr);
  // All four members return, including the rectangle that has no file of its own.
  EXPECT_EQ(reread.FindById(tray.group->GetId())->GetObject()->GetMemberObjects()->size(), 4u);
}

TEST_F(TrayFiles, ReadingRules) {
  const std::string red = TraySlurp(TrayData("red.png"));
  // The items differ in where their picture could come from: 7 is a text with a picture entry it
  // must ignore, 8 names a file that does not exist but has an entry, 9 names an existing file and
  // has no entry, and 10 is a seal with an entry but no thumbnail.
  WriteTray(Path("t.dat"),
            "<d:folder type=\"1\" label=\"テキスト\" expand=\"false\">"
            "<d:item type=\"1\" id=\"7\" label=\"t\" image-count=\"3\" expand=\"0\">line1\nline2</d:item></d:folder>"
            "<d:folder type=\"2\" label=\"画像\" expand=\"\">"
            "<d:item type=\"2\" id=\"8\" label=\"gone\" expand=\"true\">" + Path("no such.png") + "</d:item>"
            "<d:item type=\"2\" id=\"9\" label=\"kept\">" + TrayData("red.png") + "</d:item></d:folder>"
            "<d:folder type=\"3\" label=\"印影\"><d:item type=\"3\" id=\"10\" label=\"s\">x</d:item></d:folder>"
            "<d:unknown/>",
            {{"Formpen/Files/image_7", "must not be read"},
             {"formpen/files/IMAGE_8", red},
             {"Formpen/Files/image_10", red}});
  CToolDataTrayFolder root(u"$", 0);
  ASSERT_TRUE(ReadTray(Path("t.dat"), root));
  CToolDataTrayInfo* text = root.FindById(7);
  ASSERT_NE(text, nullptr);
  // The document has a bare line feed, and the reader turns it into the carriage return and line
  // feed that the content uses.
  EXPECT_EQ(TrayUtf8(text->GetContent()), "line1\r\nline2");
  EXPECT_TRUE(text->GetImageFile().isEmpty());
  EXPECT_TRUE(text->GetThumbnailFile().isEmpty());

  CToolDataTrayInfo* gone = root.FindById(8);
  // The picture came out of the package, so the path in the element gives way to "*". Item 9 below
  // has no entry and keeps its path as content.
  EXPECT_EQ(gone->GetContent(), UnicodeString(u"*"));
  EXPECT_EQ(TraySlurp(TrayUtf8(gone->GetImageFile())), red);  // entry names ignore case
  EXPECT_EQ(TrayUtf8(root.FindById(9)->GetContent()), TrayData("red.png"));

  CToolDataTrayInfo* seal = root.FindById(10);
  EXPECT_EQ(seal->GetContent(), UnicodeString(u"*"));
  ASSERT_FALSE(seal->GetThumbnailFile().isEmpty());  // made from the picture
  EXPECT_EQ(TraySlurp(TrayUtf8(seal->GetThumbnailFile())).substr(0, 2), "BM");

  // The cases are "false", a text item with "0", an empty value, "true" and no attribute at all.
  // Of these "0" and "true" expand the node, so the value is not read as a number.
  struct Expand {
    CToolDataTrayInfo* node;
    bool expanded;
  } expand[] = {{root.FindFolderByKind(1), false}, {text, true}, {root.FindFolderByKind(2), false},
                {gone, true}, {root.FindById(9), false}};
  for (const Expand& e : expand) EXPECT_EQ(e.node->IsExpanded(), e.expanded) << TrayUtf8(e.node->GetLabel());
}

TEST_F(TrayFiles, HostilePackagesFailAndNothingHangs) {
  std::string deep;
  // The 70 folders are all closed and the XML is well formed, so the refusal comes from the depth
  // and not from a syntax error.
  for (int i = 0; i < 70; ++i) deep += "<d:folder type=\"1\" label=\"x\">";
  for (int i = 0; i < 70; ++i) deep += "</d:folder>";
  WriteTray(Path("deep.dat"), deep);
  CToolDataTrayFolder root(u"$", 0);
  EXPECT_FALSE(ReadTray(Path("deep.dat"), root));

  std::string deeper;
  // These folders are never closed. The reader has to come back with a failure from 20000 open
  // levels without exhausting the stack.
  for (int i = 0; i < 20000; ++i) deeper += "<d:folder>";
  WriteTray(Path("deeper.dat"), deeper);
  CToolDataTrayFolder root2(u"$", 0);
  EXPECT_FALSE(ReadTray(Path("deeper.dat"), root2));

  // A huge count with a group of two members reads two members' worth.
  WriteTray(Path("count.dat"),
            "<d:folder type=\"4\" label=\"図形\"><d:item type=\"4\" id=\"3\" label=\"g\" image-count=\"2147483648\" "
            "inktool-count=\"99999999999\">*<d:object-attr type=\"group\" id=\"1\"><d:object type=\"image\"/>"
            "<d:object type=\"rectangle\"/></d:object-attr></d:item></d:folder>",
            {{"Formpen/Files/figure_3_0", "bytes"}});
  CToolDataTrayFolder root3(u"$", 0);
  // Both counts go beyond a signed 32-bit number, yet the package is accepted. The members of the
  // group, two here, limit what is read.
  ASSERT_TRUE(ReadTray(Path("count.dat"), root3));
  CToolDataTrayInfo* g = root3.FindById(3);
  ASSERT_NE(g, nullptr);
  // Two slots at most, one for each member, whatever the count in the attribute says.
  EXPECT_LE(g->GetImageBuffer()->m_objects.size(), 2u);

  // Entry names that leave the folder: the package is refused.
  WriteTray(Path("dots.dat"), "", {{"Formpen/Files/../../evil", "x"}});
  CToolDataTrayFolder root4(u"$", 0);
  EXPECT_FALSE(ReadTray(Path("dots.dat"), root4));
}

// The older archive as the previous version wrote it: next id, recent ids,
// then the root's records.
std::string TrayWriteLegacy(CToolDataTrayFolder& root, int32_t next, const std::vector<int32_t>& recent) {
  std::ostringstream bytes;
  CUXArchive ar(bytes);
  // The reader needs the number of recent ids before the ids themselves, so it is written just
  // ahead of them.
  ar.WriteInt(next).WriteInt(static_cast<int32_t>(recent.size()));
  for (int32_t id : recent) ar.WriteInt(id);
  root.Serialize(ar);
  // The archive is closed before the string is taken, so that everything it was given has arrived
  // in the stream.
  ar.Close();
  return bytes.str();
}

TEST_F(TrayFiles, LegacyArchives) {
  auto source = TrayStandardTray();
  CToolDataTrayFolder* texts = TrayStanding(*source, 1);
  CToolDataTrayItem* keep = TrayAddItem(*texts, 1, u"keep");
  // The ids are set by hand to meet a next id of 20: 5 lies below it, 0 is no usable id, 99 lies
  // beyond it and 20 is equal to it. Reading keeps 5 and 20 and replaces 0 and 99.
  keep->SetId(5);
  CToolDataTrayItem* zero = TrayAddItem(*texts, 1, u"zero");
  zero->SetId(0);
  CToolDataTrayItem* big = TrayAddItem(*texts, 1, u"big");
  big->SetId(99);
  CToolDataTrayItem* edge = TrayAddItem(*texts, 1, u"edge");
  edge->SetId(20);
  big->SetUpdated(2208988800LL);
  CToolDataTrayItem* picture = TrayAddItem(*TrayStanding(*source, 2), 2, u"pic");
  source->ChangeImageFile(picture, UnicodeString::fromUTF8(TrayData("red.png")), nullptr);
  source->ChangeContent(picture, u"*");
  TrayAddFolder(*TrayAddFolder(*texts, u"outer"), u"inner");
  // The recent list names one id that will be kept, 5, and one that will be replaced, 99.
  const std::string bytes = TrayWriteLegacy(*source, 20, {5, 99});
  // A folder inside a folder: its parent's end record, then the root's.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), std::string("\x02\xff\xff\x02\xff\xff\x02\xff\xff", 9));
  TraySpit(Path("old.dat"), bytes);

  CToolDataTrayFolder root(u"$", 0);
  CPWDataTrayCounters counters;
  // The application's counter starts low on purpose. Ids above 20 can then not come from a counter
  // that happened to be high already.
  app.m_nNextDataTrayItemId = 1;
  ASSERT_TRUE(ReadOldDataTrayArchive(root, UnicodeString::fromUTF8(Path("old.dat")), counters));
  std::vector<UnicodeString> labels;
  CToolDataTrayFolder* t = root.FindFolderByKind(1);
  ASSERT_NE(t, nullptr);
  for (CToolDataTrayInfo* c : *t->GetChildren()) labels.push_back(c->GetLabel());
  EXPECT_EQ(labels, (std::vector<UnicodeString>{u"keep", u"zero", u"big", u"edge", u"outer"}));
  EXPECT_EQ(root.FindByPath(u"テキスト/keep")->GetId(), 5);
  EXPECT_EQ(root.FindByPath(u"テキスト/edge")->GetId(), 20);
  const int32_t zeroId = root.FindByPath(u"テキスト/zero")->GetId();
  const int32_t bigId = root.FindByPath(u"テキスト/big")->GetId();
  // The new ids have to lie above 20, since "edge" keeps that number, and must differ from each
  // other.
  EXPECT_GT(zeroId, 20);
  EXPECT_GT(bigId, 20);
  EXPECT_NE(zeroId, bigId);
  // The next id handed out must not repeat one just given during the reading.
  EXPECT_GT(counters.nextItemId, std::max(zeroId, bigId));
  // The item got a new id, but its time is kept, and it too is beyond 32 bits.
  EXPECT_EQ(root.FindByPath(u"テキスト/big")->GetUpdated(), 2208988800LL);
  EXPECT_NE(root.FindByPath(u"テキスト/outer/inner/"), nullptr);
  CToolDataTrayInfo* pic = root.FindByPath(u"画像/pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->GetContent(), UnicodeString(u"*"));
  EXPECT_EQ(TraySlurp(TrayUtf8(pic->GetImageFile())), TraySlurp(TrayData("red.png")));
  // A thumbnail is there after reading, so the tray can show the picture straight away.
  EXPECT_FALSE(pic->GetThumbnailFile().isEmpty());
  // The recent list loses 99 because the item that had it now has another id. Only 5 still leads
  // to an item.
  EXPECT_EQ(std::vector<int32_t>(counters.recent.begin(), counters.recent.end()), std::vector<int32_t>{5});

  // Damaged: cut short, or a count beyond the bytes there are.
  const std::string damaged[] = {bytes.substr(0, bytes.size() / 2), bytes.substr(0, 40),
                                 std::string("\x04\x01\x00\x00\x00\x04\x00\x00\x00\x00\x02\x0a\x00\x04\xff\xff\xff\x7f", 18)};
  // Each piece is read into a root and counters of its own, so nothing left by one failed reading
  // can affect the next. The reader has to report the failure and not return part of a tree as a
  // success.
  for (const std::string& d : damaged) {
    TraySpit(Path("bad.dat"), d);
    CToolDataTrayFolder bad(u"$", 0);
    CPWDataTrayCounters c;
    EXPECT_FALSE(ReadOldDataTrayArchive(bad, UnicodeString::fromUTF8(Path("bad.dat")), c));
  }
}

}  // namespace
