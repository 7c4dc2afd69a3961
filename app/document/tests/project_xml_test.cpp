// Saving a document as a project package and opening it again: what outside
// tools see in the package, what the reopened document holds, the reader's
// answers to damaged and hostile packages, and a failed save keeping the old
// file.
#include <gtest/gtest.h>

#include <cairo.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>

#include "doc_test_util.h"
#include "fptest/cpu_time.h"
#include "document/project_cipher.h"
#include "document/project_package.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_object.h"
#include "foundation/cux_error.h"

namespace project_xml_test {

using doctest::FakeApp;
using doctest::HaveTool;
using doctest::RunTool;
using doctest::TempDir;
using doctest::ToolResult;

namespace {

// A file that cannot be opened reads as an empty string, with no error of its own, so a caller
// notices it by comparing contents.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next call reads it.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

// A paper for the document: its internal file holds these bytes.
void GivePaper(CPenwickDoc& doc, const std::string& bytes) {
  // The document chooses the path. The bytes are written to the name it then reports, so this call
  // has to come before getFileName.
  doc.m_internalFile.setFileName(nullptr, u"wbk", u".pdf");
  std::string name;
  doc.m_internalFile.getFileName().toUTF8String(name);
  WriteAll(name, bytes);
  doc.m_internalFileType = 4;
}

// Puts a new object at the end of the page and hands back a pointer the page still holds, so the
// caller must not delete it. Pages count from 1. The first argument of NewPWObject2, -1, asks for
// a fresh id from the document's counter. The order of the calls fixes the index by which tests
// find an object again.
CPWObject* Add(CPenwickDoc& doc, int32_t page, int32_t type, RECT frame, std::vector<POINT> points = {}) {
  CPWObject* o = doc.NewPWObject2(-1, type, frame, points, 0, 0);
  doc.GetPage(page).push_back(o);
  return o;
}

// Declared ahead because FillSample calls it before its definition. The default size stands here,
// as a default argument may not be repeated at the definition.
void MakePicture(const std::string& path, double red, int size = 8);

// Two pages turned 90 and 270 degrees, shapes of each class that has joined,
// a group, a data file beside the package.
void FillSample(CPenwickDoc& doc, const TempDir& dir) {
  // 17 bytes of header text and 5000 of filler, 5017 in all. The first test compares them byte for
  // byte after reopening.
  GivePaper(doc, "%PDF-1.4\n% paper\n" + std::string(5000, 'p'));
  doc.AddPage();
  doc.AddPage();
  doc.AddPage();
  // The map goes by page number from 1. Page 2 gets no entry here and is expected to read back as
  // 0.
  doc.m_pageToRotMap[1] = 90;
  doc.m_pageToRotMap[3] = 270;
  // With the pictures added further down, page 1 ends with five objects, page 2 with six and page
  // 3 with three. Tests check these counts and use fixed indices such as GetPage(1)[4], so an
  // object added or moved here changes them too.
  Add(doc, 1, PWOBJ_RECT, RECT{100, 100, 2000, 1000});
  Add(doc, 1, PWOBJ_ELLIPSE, RECT{300, 300, 900, 900});
  Add(doc, 1, PWOBJ_TAPE, RECT{10, 20, 30, 40});
  Add(doc, 1, PWOBJ_LINE, RECT{0, 0, 1440, 1440});
  // Curve and polyline get their shape from the points; their frame is passed empty.
  Add(doc, 2, PWOBJ_CURVE, RECT{}, {{0, 0}, {500, 700}, {900, 100}});
  Add(doc, 2, PWOBJ_POLYLINE, RECT{}, {{10, 10}, {600, 10}, {600, 600}});
  Add(doc, 2, PWOBJ_CHECK, RECT{50, 50, 250, 250});
  Add(doc, 2, PWOBJ_TEXT, RECT{1000, 1000, 4000, 2000});
  Add(doc, 2, PWOBJ_FIELDBOX, RECT{1000, 3000, 4000, 4000});
  Add(doc, 2, PWOBJ_TABLE, RECT{1000, 5000, 6000, 8000});
  // The objects a and b go on no page. They serve as members for the group made below.
  CPWObject* a = doc.NewPWObject2(-1, PWOBJ_RECT, RECT{0, 0, 100, 100}, {}, 0, 0);
  CPWObject* b = doc.NewPWObject2(-1, PWOBJ_ELLIPSE, RECT{200, 200, 400, 400}, {}, 0, 0);
  // Pictures: an image, a seal, an ink-tool object with its ink data, and an
  // image inside the group.
  MakePicture(dir.file("photo.png"), 0.9);
  MakePicture(dir.file("stamp.png"), 0.1);
  // The order of adding decides the ids: photo becomes 1, stamp 2, and the ink data below 1 in its
  // own list. The tests expect these numbers.
  const int32_t photo = doc.m_imageList.AddImage(&doc, U(dir.file("photo.png")));
  const int32_t stamp = doc.m_imageList.AddImage(&doc, U(dir.file("stamp.png")));
  WriteAll(dir.file("strokes.bin"), "stroke data");
  const int32_t ink = doc.m_inkDataList.AddInkData(&doc, U(dir.file("strokes.bin")));
  Add(doc, 1, PWOBJ_IMAGE, RECT{2000, 2000, 3000, 3000})->SetImageId(photo);
  Add(doc, 3, PWOBJ_SEAL, RECT{100, 100, 900, 900})->SetImageId(stamp);
  CPWObject* inkObject = Add(doc, 3, PWOBJ_INKTOOL, RECT{500, 500, 1500, 1500});
  // The photo is used a second time, by the ink-tool object, yet the saved package holds it in one
  // entry, image_1.
  inkObject->SetImageId(photo);
  static_cast<CPWInkToolObject*>(inkObject)->SetInkToolDataId(ink);
  CPWObject* c = doc.NewPWObject2(-1, PWOBJ_IMAGE, RECT{500, 0, 700, 200}, {}, 0, 0);
  c->SetImageId(stamp);
  auto* group = static_cast<CPWGroupObject*>(Add(doc, 3, PWOBJ_GROUP, RECT{}));
  // The three are deleted straight after this call, while the group is saved later with three
  // members. The group must therefore hold copies of its own, and the caller keeps ownership of
  // what it passed.
  group->SetMembers({a, b, c});
  delete a;
  delete b;
  delete c;
  // Points at the ellipse, the second object of page 1. A reopened document has to point at its
  // own object in the same place.
  doc.m_pFocusedObject = doc.GetPage(1)[1];
  WriteAll(dir.file("data.csv"), "a,b\n1,2\n");
  // Data file and source lie in the folder the packages are saved to, so project.xml names them
  // without a folder. The output path lies elsewhere and has to come back unchanged.
  doc.m_dataSourcePath = U(dir.file("data.csv"));
  doc.m_sourcePath = U(dir.file("form.pdf"));
  doc.m_outputPath = U("/somewhere/out.pdf");
  doc.m_bRecalculate = true;
  doc.m_showObjectNames = true;
}

// Reads the entry through the package reader alone, without loading a document. An archive that
// does not open and an entry that is not there both give an empty string.
std::string ProjectXmlOf(const std::string& package) {
  CPWPackageReader r;
  std::string xml;
  if (!r.Open(package) || !r.ExtractToString(ProjectEntryName("project.xml"), xml)) return "";
  return xml;
}

// The code of the CUXError that loading raises (0: none) and its text.
int32_t LoadCode(CPenwickDoc& doc, const std::string& path, int32_t kind = 4, std::string* text = nullptr) {
  try {
    // Kind 4 goes with a plain package; the tests of enciphered ones pass 100, the number
    // ClassifyProjectHeader gives for their header. An exception of another type is not caught
    // here and fails the test.
    doc.LoadFromXml(U(path), kind);
  } catch (const CUXError& e) {
    // Text is filled in for a failed load; after a successful one the caller's string stays as it
    // was.
    if (text) e.GetText().toUTF8String(*text);
    return e.GetCode();
  }
  return 0;
}

// A package from project.xml text and further entries.
void MakePackage(const std::string& path, const std::string& xml,
                 std::vector<std::pair<std::string, std::string>> more = {{"Files/internalfile", "%PDF-1.4"}},
                 const std::string& xmlName = "project.xml") {
  // The project.xml goes in first, and the test of damaged archives counts on that when it changes
  // a byte of the first entry. A failed ASSERT ends this helper but not the test that called it.
  CPWPackageWriter w;
  ASSERT_TRUE(w.Open(path));
  ASSERT_TRUE(w.AddBytes(ProjectEntryName(xmlName), xml.data(), xml.size()));
  for (auto& [name, bytes] : more) ASSERT_TRUE(w.AddBytes(ProjectEntryName(name), bytes.data(), bytes.size()));
  ASSERT_TRUE(w.Close());
}

// XML compares namespace names character by character, so this must match what the reader expects
// exactly. ReaderCases also tries an older name that is accepted.
const char kNs[] = "http://www.corvane.co.jp/names/Formpen/Project";

// Wraps the given elements in a root and a document with next-objectid 50 and an internal file,
// the entry MakePackage adds by default. Project("") therefore gives a document without pages
// whose counter is 50; several cases below rely on that number.
std::string Project(const std::string& documentBody, const std::string& rootAttrs = "version=\"1.0\"",
                    const std::string& nsDecl = std::string("xmlns:pw=\"") + kNs + "\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pw:root " + nsDecl + " " + rootAttrs + ">" +
         "<pw:document next-objectid=\"50\"><pw:internal-file path=\"Files/internalfile\" filetype=\"4\"/>" +
         documentBody + "</pw:document></pw:root>";
}

// A PNG of one colour.
void MakePicture(const std::string& path, double red, int size) {
  // Green and blue are fixed, so two pictures of the same size differ by their red value alone.
  // The drawing context is released before the surface is written out.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, red, 0.5, 0.25);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

// Gives "name:method" for each entry in the order of the zip directory, so comparing it checks the
// order of entries as well as their names. Method 8 is deflate, 0 is stored. The path goes into
// the shell command without quotes and must hold no spaces; print adds the closing newline seen in
// the expected strings.
std::string ZipListing(const std::string& path) {
  return RunTool("python3 -c \"import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                 "print(' '.join('%s:%d' % (i.filename, i.compress_type) for i in z.infolist()))\" " + path)
      .output;
}

}  // namespace

// Saves the sample, looks at the package with outside tools, loads it into a second document and
// compares the two, then saves that one again and compares both project.xml texts. A value lost in
// reading shows in the comparison of objects or in the second text.
TEST(ProjectXml, SavedPackageIsWhatOutsideToolsExpectAndReopensTheSame) {
  FakeApp app;
  TempDir dir;
  CPenwickDoc& doc = *app.doc;
  FillSample(doc, dir);
  std::string target = dir.file("sample.fpjx");
  ASSERT_TRUE(doc.SaveToXml(U(target)));

  if (HaveTool("unzip")) { EXPECT_EQ(RunTool("unzip -t " + target).exitCode, 0); }
  if (HaveTool("python3")) {
    // Pictures come first, then ink data, project.xml and the paper, each deflated. Two pictures
    // and one set of ink data are expected, however many objects use them.
    EXPECT_EQ(ZipListing(target), "Formpen/Doc000/Files/image_1:8 Formpen/Doc000/Files/image_2:8 "
                                  "Formpen/Doc000/Files/inktooldata_1:8 Formpen/Doc000/project.xml:8 "
                                  "Formpen/Doc000/Files/internalfile:8\n");
  }
  std::string xml = ProjectXmlOf(target);
  ASSERT_FALSE(xml.empty());
  if (HaveTool("xmllint")) {
    WriteAll(dir.file("project.xml"), xml);
    EXPECT_EQ(RunTool("xmllint --noout " + dir.file("project.xml")).exitCode, 0);
  }
  // Paths relative to the package; the paper's password is not in a plain package.
  EXPECT_NE(xml.find("datasource-path=\"data.csv\""), std::string::npos);
  EXPECT_NE(xml.find("source-path=\"form.pdf\""), std::string::npos);
  EXPECT_NE(xml.find("password=\"\""), std::string::npos);

  CPenwickDoc reopened;
  ASSERT_EQ(LoadCode(reopened, target), 0);
  // The counts are asserted rather than expected, because the loops below index the reopened pages
  // by the sizes of the first document's pages.
  ASSERT_EQ(reopened.GetPageCount(), 3);
  EXPECT_EQ(reopened.m_pageToRotMap[1], 90);
  EXPECT_EQ(reopened.m_pageToRotMap[2], 0);
  EXPECT_EQ(reopened.m_pageToRotMap[3], 270);
  ASSERT_EQ(reopened.GetPage(1).size(), 5u);
  ASSERT_EQ(reopened.GetPage(2).size(), 6u);
  ASSERT_EQ(reopened.GetPage(3).size(), 3u);
  for (int32_t p = 1; p <= 3; ++p)
    for (size_t i = 0; i < doc.GetPage(p).size(); ++i) {
      // Type and id are compared at equal positions, so the order of objects on a page has to
      // survive too.
      EXPECT_EQ(reopened.GetPage(p)[i]->GetType(), doc.GetPage(p)[i]->GetType());
      EXPECT_EQ(reopened.GetPage(p)[i]->GetId(), doc.GetPage(p)[i]->GetId());
    }
  // Laid out on their pages as shown, every object (a group's members too) is read at its page's
  // rotation: the page's next turn starts from there.
  const std::function<void(const CPWObject&, int32_t)> atRotation = [&](const CPWObject& o, int32_t rotation) {
    EXPECT_EQ(o.GetRotation(), rotation) << o.GetType();
    // Members are followed for groups alone, although another type may return a list as well. The
    // list can be null, and null entries are passed over.
    if (const auto* members = o.GetMemberObjects())
      for (const CPWObject* m : *members)
        if (m && o.GetType() == PWOBJ_GROUP) atRotation(*m, rotation);
  };
  for (int32_t p = 1; p <= 3; ++p)
    for (const CPWObject* o : reopened.GetPage(p)) atRotation(*o, reopened.m_pageToRotMap[p]);
  // Pictures and ink data linked as before.
  EXPECT_EQ(reopened.GetPage(1)[4]->GetImageId(), 1);
  EXPECT_EQ(reopened.GetPage(3)[0]->GetImageId(), 2);
  // The cast proves that the reader built an object of the ink-tool class and did not merely set
  // its type number.
  auto* inkBack = dynamic_cast<CPWInkToolObject*>(reopened.GetPage(3)[1]);
  ASSERT_NE(inkBack, nullptr);
  EXPECT_EQ(inkBack->GetInkToolDataId(), 1);
  ASSERT_NE(reopened.m_inkDataList.GetInkToolDataHolder(1), nullptr);
  const auto* members = reopened.GetPage(3)[2]->GetMemberObjects();
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[2]->GetImageId(), 2);
  // The comparison is with the picture file on disk, so the bytes must have come through the
  // package, not just the id.
  EXPECT_EQ(reopened.m_imageList.GetImageHolder(2)->IsSameFile(U(dir.file("stamp.png"))), 1);
  // Compares pointers: the focus must be the reopened document's own ellipse.
  EXPECT_EQ(reopened.m_pFocusedObject, reopened.GetPage(1)[1]);
  EXPECT_EQ(reopened.m_nextObjectId, doc.m_nextObjectId);
  // The file holds a path relative to the package, and loading turns it back into a full one. Both
  // documents agree because the package lies in the same folder as the data file.
  EXPECT_EQ(reopened.m_dataSourcePath, doc.m_dataSourcePath);
  EXPECT_EQ(reopened.m_sourcePath, doc.m_sourcePath);
  EXPECT_EQ(reopened.m_outputPath, doc.m_outputPath);
  EXPECT_TRUE(reopened.m_showObjectNames);
  // The paper as unpacked by loading must equal what FillSample wrote.
  EXPECT_EQ(ReadAll([&] {
              std::string n;
              reopened.GetTempFileName().toUTF8String(n);
              return n;
            }()),
            "%PDF-1.4\n% paper\n" + std::string(5000, 'p'));

  std::string again = dir.file("again.fpjx");
  ASSERT_TRUE(reopened.SaveToXml(U(again)));
  // The text engine gives back the installed face for a face name it maps
  // (a known difference outside the package code); everything else is equal.
  auto faces = [](std::string x) {
    // Each search starts from the beginning and ends because the replacement contains neither
    // name. Lengths are in UTF-8 bytes, quotes included: 'IPAMincho' is 11 bytes and becomes the 6
    // of 'face'.
    for (const char* face : {"'ＭＳ 明朝'", "'IPAMincho'"})
      for (size_t at; (at = x.find(face)) != std::string::npos;) x.replace(at, std::strlen(face), "'face'");
    return x;
  };
  const std::string first = faces(xml), second = faces(ProjectXmlOf(again));
  // This form of mismatch stops at the end of the shorter text. Reaching first.size() thus proves
  // that the second text begins with the first, and the size check below rules out anything after
  // it. On a difference at byte 1000 the message shows bytes 700 to 1099 of both texts.
  size_t at = std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin();
  EXPECT_EQ(at, first.size()) << "first difference: ..." << first.substr(at > 300 ? at - 300 : 0, 400)
                              << "\n  against ..." << second.substr(at > 300 ? at - 300 : 0, 400);
  EXPECT_EQ(second.size(), first.size());
}

// Rewrites a package's central directory so that every entry's compressed
// size lies in its zip64 extra field too (zip -fz gives only the uncompressed
// size there), or, with "lie", its uncompressed size claims 10 GiB.
const char kZip64Script[] = R"(import struct,sys
d=bytearray(open(sys.argv[1],'rb').read()); mode=sys.argv[3]
e=d.rfind(b'PK\x05\x06'); l=d.rfind(b'PK\x06\x07'); r=struct.unpack('<Q',d[l+8:l+16])[0]
n,size,off=struct.unpack('<QQQ',d[r+32:r+56]); p=off; cd=b''
for i in range(n):
  f=list(struct.unpack('<IHHHHHHIIIHHHHHII',d[p:p+46])); nl,el,cl=f[10],f[11],f[12]
  name=d[p+46:p+46+nl]; ex=bytes(d[p+46+nl:p+46+nl+el]); com=d[p+46+nl+el:p+46+nl+el+cl]; p+=46+nl+el+cl
  out=b''; q=0
  while q+4<=len(ex):
    hid,hl=struct.unpack('<HH',ex[q:q+4]); body=ex[q+4:q+4+hl]; q+=4+hl
    if hid==1:
      us=struct.unpack('<Q',body[:8])[0]
      if mode=='lie': body=struct.pack('<Q',10<<30)
      else: body=struct.pack('<QQ',us,f[8]); f[8]=0xFFFFFFFF
    out+=struct.pack('<HH',hid,len(body))+body
  f[11]=len(out); cd+=struct.pack('<IHHHHHHIIIHHHHHII',*f)+name+out+com
rec=bytearray(d[r:l]); rec[40:48]=struct.pack('<Q',len(cd))
loc=bytearray(d[l:e]); loc[8:16]=struct.pack('<Q',off+len(cd)); end=bytearray(d[e:])
if end[12:16]!=b'\xff\xff\xff\xff': end[12:16]=struct.pack('<I',len(cd))
open(sys.argv[2],'wb').write(bytes(d[:off])+cd+bytes(rec)+bytes(loc)+bytes(end))
)";

// A package zipped again with zip64 records (the locator and record at its
// end, sizes in extra fields, as streaming writers and zip -fz make them)
// opens as the same project, and saving it writes the package as before.
TEST(ProjectXml, APackageWithZip64RecordsOpensAndSavesAsBefore) {
  // The packages are built with these tools, so without them there is nothing to load and the test
  // is skipped, not failed.
  if (!HaveTool("zip") || !HaveTool("unzip") || !HaveTool("python3")) GTEST_SKIP() << "zip, unzip or python3 missing";
  FakeApp app;
  TempDir dir;
  CPenwickDoc& doc = *app.doc;
  FillSample(doc, dir);
  const std::string plain = dir.file("plain.fpjx");
  ASSERT_TRUE(doc.SaveToXml(U(plain)));
  // The yardstick also goes through one load and one save. The packages below do the same, so
  // whatever a load alters, such as a mapped face name, is equal on both sides.
  CPenwickDoc fromPlain;
  ASSERT_EQ(LoadCode(fromPlain, plain), 0);
  const std::string plainAgain = dir.file("plain-again.fpjx");
  ASSERT_TRUE(fromPlain.SaveToXml(U(plainAgain)));

  std::filesystem::create_directory(dir.file("x"));
  // The plain package is unpacked into a folder of its own, and zip is later run from inside it,
  // so the entries keep names starting with Formpen.
  ASSERT_EQ(RunTool("cd " + dir.file("x") + " && unzip -q " + plain).exitCode, 0);
  const std::string deflated = dir.file("fz.fpjx"), stored = dir.file("fz0.fpjx"), both = dir.file("both.fpjx"),
                    lying = dir.file("lie.fpjx");
  // The option -fz forces zip64 records on these small files; -0 stores the entries without
  // compressing them. Reading is thus tried with both methods.
  ASSERT_EQ(RunTool("cd " + dir.file("x") + " && zip -q -r -fz " + deflated + " Formpen && zip -q -r -0 -fz " +
                    stored + " Formpen").exitCode, 0);
  WriteAll(dir.file("zip64.py"), kZip64Script);
  // The script takes input, output and mode. A mode other than "lie" moves the compressed size
  // into the extra field and puts 0xFFFFFFFF in its usual place, the mark that sends a reader to
  // that field.
  ASSERT_EQ(RunTool("python3 " + dir.file("zip64.py") + " " + deflated + " " + both + " both").exitCode, 0);
  ASSERT_EQ(RunTool("python3 " + dir.file("zip64.py") + " " + stored + " " + dir.file("both0.fpjx") + " both").exitCode, 0);
  // Here the extra field claims 10737418240 bytes uncompressed, while the entry's real data is
  // unchanged.
  ASSERT_EQ(RunTool("python3 " + dir.file("zip64.py") + " " + deflated + " " + lying + " lie").exitCode, 0);
  for (const std::string& package : {deflated, stored, both, dir.file("both0.fpjx")}) {
    SCOPED_TRACE(package);
    ASSERT_EQ(RunTool("unzip -tq " + package).exitCode, 0);
    // Makes sure the input really has the record; otherwise the loop could pass on ordinary
    // archives and prove nothing.
    ASSERT_NE(ReadAll(package).find("PK\x06\x06"), std::string::npos);  // a zip64 end record
    CPenwickDoc reopened;
    ASSERT_EQ(LoadCode(reopened, package), 0);
    EXPECT_EQ(reopened.GetPageCount(), 3);
    EXPECT_EQ(reopened.GetPage(2).size(), 6u);
    const std::string again = dir.file("again.fpjx");
    ASSERT_TRUE(reopened.SaveToXml(U(again)));
    // Entry order, names and methods must come from the document's own writer, not from the way
    // the opened archive was packed.
    EXPECT_EQ(ZipListing(again), ZipListing(plainAgain));
    // The saved package is small and must carry no zip64 end record, even though the one it was
    // opened from did.
    EXPECT_EQ(ReadAll(again).find("PK\x06\x06"), std::string::npos);
    EXPECT_EQ(ProjectXmlOf(again), ProjectXmlOf(plainAgain));
    EXPECT_EQ(RunTool("unzip -tq " + again).exitCode, 0);
    // Removed so that the next round starts without the output of this one.
    std::filesystem::remove(again);
  }
  // Sizes beyond the bounds in the extra field are refused as before.
  CPenwickDoc refused;
  // 21915 is the code for sizes beyond the bounds. It differs from 22003, which the tests expect
  // for packages that cannot be read.
  EXPECT_EQ(LoadCode(refused, lying), 21915);
}

TEST(ProjectXml, PackageMovedWithItsDataFileFindsIt) {
  FakeApp app;
  TempDir dir;
  std::filesystem::create_directories(dir.path / "a");
  FillSample(*app.doc, dir);
  WriteAll(dir.file("a/data.csv"), "x\n");
  // Replaces the path FillSample set, so that data file and package share the folder "a".
  app.doc->m_dataSourcePath = U(dir.file("a/data.csv"));
  ASSERT_TRUE(app.doc->SaveToXml(U(dir.file("a/p.fpjx"))));
  // After the rename nothing is left under the old path. The relative name in project.xml joined
  // to the new folder gives b/data.csv, and a full path stored in the package would still say "a".
  std::filesystem::rename(dir.path / "a", dir.path / "b");
  CPenwickDoc moved;
  ASSERT_EQ(LoadCode(moved, dir.file("b/p.fpjx")), 0);
  EXPECT_EQ(moved.m_dataSourcePath, U(dir.file("b/data.csv")));
}

// The marker is not a path, so it must not be made relative or joined to a folder. Its angle
// brackets also have to pass through an XML attribute. A document without pages still writes its
// pages element.
TEST(ProjectXml, DataMarkerAndEmptyDocumentSurvive) {
  FakeApp app;
  TempDir dir;
  GivePaper(*app.doc, "%PDF-1.4");
  app.doc->m_dataSourcePath = U("<DATA>");
  ASSERT_TRUE(app.doc->SaveToXml(U(dir.file("e.fpjx"))));
  EXPECT_NE(ProjectXmlOf(dir.file("e.fpjx")).find("<pw:pages"), std::string::npos);
  CPenwickDoc reopened;
  ASSERT_EQ(LoadCode(reopened, dir.file("e.fpjx")), 0);
  EXPECT_EQ(reopened.GetPageCount(), 0);
  EXPECT_EQ(reopened.m_dataSourcePath, U("<DATA>"));
}

// A table of project.xml texts, each packed, loaded into a new document and checked for the code
// raised and for what was loaded.
TEST(ProjectXml, ReaderCases) {
  FakeApp app;
  TempDir dir;
  const std::string rect = "<pw:object type=\"rectangle\" id=\"7\"/>";
  struct Case {
    const char* what;
    std::string xml;
    int32_t code;
    // Looks at the loaded document. It runs when code is 0, and may be null where loading has to
    // fail.
    std::function<void(CPenwickDoc&)> check;
    // Name of the entry in the package; cases that leave it out get the usual one.
    std::string xmlName = "project.xml";
  };
  const std::string older = "xmlns:pw=\"http://www.corvane.co.jp/names/Formpen6/Project\"";
  std::vector<Case> cases = {
      {"upper-case entry name", Project("<pw:pages><pw:page>" + rect + "</pw:page></pw:pages>"), 0,
       [](CPenwickDoc& d) { EXPECT_EQ(d.GetPage(1).size(), 1u); }, "PROJECT.XML"},
      {"older namespace", Project("<pw:pages><pw:page>" + rect + "</pw:page></pw:pages>", "", older), 0,
       [](CPenwickDoc& d) { EXPECT_EQ(d.GetPage(1).size(), 1u); }},
      {"another prefix", "<q:root xmlns:q=\"" + std::string(kNs) + "\"><q:document/></q:root>", 22003, nullptr},
      {"root without element child", "<pw:root xmlns:pw=\"" + std::string(kNs) + "\"> <!-- c --> </pw:root>", 22003,
       nullptr},
      {"first child not document", "<pw:root xmlns:pw=\"" + std::string(kNs) + "\"><pw:pages/></pw:root>", 22003,
       nullptr},
      {"namespace missing", "<root><document/></root>", 22003, nullptr},
      {"not XML", "<pw:root", 22003, nullptr},
      {"formula variables entered",
       Project("<pw:pages><pw:page><pw:object type=\"text-box\" id=\"3\" formula=\"1+2\"/></pw:page></pw:pages>"), 0,
       [](CPenwickDoc& d) {
         // The variable is named T followed by the object's id, so id 3 gives T3. The XML does not
         // ask for a recalculation; the loaded formula is what leads to it.
         ASSERT_EQ(d.GetPage(1).size(), 1u);
         EXPECT_EQ(d.m_pVariableMap->GetFormula(u"T3"), U("1+2"));
         EXPECT_TRUE(d.m_bRecalculate);
       }},
      {"objects dropped, the rest loads",
       Project("<pw:pages><pw:page><pw:object/><pw:object type=\"\"/><pw:object type=\"hexagon\"/>" + rect +
               "<pw:object type=\"bezier-curve\" id=\"8\" points=\"10,10\"/></pw:page></pw:pages>"),
       0,
       [](CPenwickDoc& d) {
         // Of the five objects, one has no type, one an empty type, one an unknown type, and the
         // curve has a single point. These four are dropped without an error and the rectangle
         // with id 7 stays.
         ASSERT_EQ(d.GetPage(1).size(), 1u);
         EXPECT_EQ(d.GetPage(1)[0]->GetId(), 7);
       }},
      {"rotations", Project("<pw:pages><pw:page rotation=\"-90\"/><pw:page rotation=\"450\"/><pw:page/></pw:pages>"), 0,
       [](CPenwickDoc& d) {
         // Angles are brought into 0 to 359: -90 becomes 270, 450 becomes 90, and a page without
         // the attribute gets 0.
         ASSERT_EQ(d.GetPageCount(), 3);
         EXPECT_EQ(d.m_pageToRotMap[1], 270);
         EXPECT_EQ(d.m_pageToRotMap[2], 90);
         EXPECT_EQ(d.m_pageToRotMap[3], 0);
       }},
      // A counter at or below the ids the objects hold (a group's members too) is moved past
      // them; one already past them stays.
      {"next id past the objects' ids",
       Project("<pw:pages><pw:page><pw:object type=\"rectangle\" id=\"20\"/>"
               "<pw:object type=\"group\" id=\"30\"><pw:object type=\"rectangle\" id=\"200000\"/></pw:object>"
               "</pw:page></pw:pages>"),
       0,
       [](CPenwickDoc& d) {
         // The page holds the rectangle 20 and the group 30. The object 200000 is a member of the
         // group, so it is not counted here, but FindObjectById reaches it.
         ASSERT_EQ(d.GetPage(1).size(), 2u);
         ASSERT_TRUE(d.FindObjectById(200000));
         // The file says 50 and the largest id is 200000, so the counter moves to 200001.
         EXPECT_EQ(d.m_nextObjectId, 200001);
         // This object is put on no page, so the test owns it and frees it. Finding its id in the
         // document would mean that it collides with a loaded object.
         std::unique_ptr<CPWObject> fresh(d.NewPWObject2(-1, PWOBJ_RECT, RECT{0, 0, 10, 10}, {}, 0, 0));
         EXPECT_FALSE(d.FindObjectById(fresh->GetId()));
       }},
      {"next id already past the objects' ids", Project("<pw:pages><pw:page>" + rect + "</pw:page></pw:pages>"), 0,
       [](CPenwickDoc& d) { EXPECT_EQ(d.m_nextObjectId, 50); }},
      // An object holding the largest id: the counter stays there and never turns negative.
      {"next id at the largest id",
       Project("<pw:pages><pw:page><pw:object type=\"rectangle\" id=\"2147483647\"/></pw:page></pw:pages>"), 0,
       [](CPenwickDoc& d) {
         // One more than 2147483647 does not fit in int32_t, so the counter has to stop at that
         // value.
         EXPECT_EQ(d.m_nextObjectId, INT32_MAX);
         // Two objects are made because the second would show a counter that overflowed when the
         // first took its id.
         for (int i = 0; i < 2; ++i) {
           std::unique_ptr<CPWObject> fresh(d.NewPWObject2(-1, PWOBJ_RECT, RECT{0, 0, 10, 10}, {}, 0, 0));
           EXPECT_GT(fresh->GetId(), 0);
         }
       }},
      {"switches and defaults",
       Project(""), 0,
       [](CPenwickDoc& d) {
         // 50 is read from the XML that Project writes; the values below are defaults, as the
         // document names none of them.
         EXPECT_EQ(d.m_nextObjectId, 50);
         EXPECT_EQ(d.m_initialPage, 1);
         EXPECT_FLOAT_EQ(d.m_initialScale, 1.0f);
         EXPECT_FALSE(d.m_showSequenceNumbers);
       }},
      {"internal file entry missing",
       "<pw:root xmlns:pw=\"" + std::string(kNs) +
           "\"><pw:document><pw:internal-file path=\"Files/nothere\"/></pw:document></pw:root>",
       22003, nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    std::string path = dir.file("case" + std::to_string(i) + ".fpjx");
    // Each case gets a file name of its own and a new document, so nothing carries over from one
    // to the next.
    MakePackage(path, c.xml, {{"Files/internalfile", "%PDF-1.4"}}, c.xmlName);
    CPenwickDoc doc;
    std::string text;
    EXPECT_EQ(LoadCode(doc, path, 4, &text), c.code);
    // The path, and for what the XML loader refused its reason on the next line.
    if (c.code) { EXPECT_EQ(text.substr(0, text.find('\n')), path); }
    // Just the case "not XML" is refused by the XML loader and has a reason after the path. The
    // others give the path alone, and a successful load leaves the text empty.
    EXPECT_EQ(text.find('\n') != std::string::npos, c.what == std::string("not XML")) << text;
    if (c.check && !c.code) c.check(doc);
  }
}

// The loaded boxes' formula variables are entered once the reading is over, in the order the
// boxes came: a later box of a name sets it, and a reading that fails part way keeps those read.
TEST(ProjectXml, FormulaVariablesOfTheBoxesReadInTheirOrder) {
  FakeApp app;
  TempDir dir;
  // The formula of the second box names T3, but it is stored as text: T4 is expected to read
  // "T3*2" whatever T3 ends up as.
  const std::string first = "<pw:page><pw:object type=\"text-box\" id=\"3\" formula=\"1+2\"/>"
                            "<pw:object type=\"text-box\" id=\"4\" formula=\"T3*2\"/></pw:page>";
  // A second page repeats id 3 with another formula, so the name T3 is set twice.
  const std::string again = "<pw:page><pw:object type=\"text-box\" id=\"3\" formula=\"5\"/></pw:page>";
  struct Case {
    const char* what;
    std::string pages;
    int32_t code;
    // The formula expected for T3 after reading.
    const char* t3;
  };
  const Case cases[] = {
      {"a later box of the name", first + again, 0, "5"},
      {"reading ends at a damaged page", first + "<pw:page><pw:object type=\"text-box\" id=\"9\"", 22003, "1+2"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("formulas" + std::to_string(i) + ".fpjx");
    MakePackage(path, Project("<pw:pages>" + c.pages + "</pw:pages>"), {{"Files/internalfile", "%PDF-1.4"}});
    CPenwickDoc doc;
    ASSERT_EQ(LoadCode(doc, path), c.code);
    // The variable map must be there after a failed reading too.
    ASSERT_TRUE(doc.m_pVariableMap);
    EXPECT_EQ(doc.m_pVariableMap->GetFormula(u"T3"), U(c.t3));
    EXPECT_EQ(doc.m_pVariableMap->GetFormula(u"T4"), U("T3*2"));
    // T3 and T4 make two: the repeated id adds no third entry, and neither does box 9, which is
    // cut off in the middle of its tag.
    EXPECT_EQ(doc.m_pVariableMap->GetCount(), 2u);
  }
}

TEST(ProjectXml, VersionIntegerPartReachesTheReaders) {
  FakeApp app;
  TempDir dir;
  // Version 6 objects read their outline from "bs-color".
  const std::string obj = "<pw:object type=\"rectangle\" id=\"3\" bs-color=\"#ff0000\" line-color=\"#0000ff\"/>";
  // Version 6.9 counts as 6, so the outline comes from bs-color, #ff0000. Colours keep red in the
  // lowest byte, which makes that 0x0000FF. With 2.7 or no version line-color is read, and #0000ff
  // becomes 0xFF0000.
  for (auto [version, color] : {std::pair<const char*, int32_t>{"6.9", 0x0000FF}, {"2.7", 0xFF0000}, {"", 0xFF0000}}) {
    SCOPED_TRACE(version);
    // An empty version leaves the attribute out altogether instead of writing an empty one.
    std::string attrs = *version ? std::string("version=\"") + version + "\"" : "";
    std::string path = dir.file(std::string("v") + version + ".fpjx");
    MakePackage(path, Project("<pw:pages><pw:page>" + obj + "</pw:page></pw:pages>", attrs));
    CPenwickDoc doc;
    ASSERT_EQ(LoadCode(doc, path), 0);
    ASSERT_EQ(doc.GetPage(1).size(), 1u);
    EXPECT_EQ(doc.GetPage(1)[0]->GetLineColor(), color);
  }
}

TEST(ProjectXml, MissingProjectXmlAndDamagedArchives) {
  FakeApp app;
  TempDir dir;
  // A sound archive that lacks project.xml has a code of its own, 22010.
  std::string noXml = dir.file("noxml.fpjx");
  MakePackage(noXml, "", {{"Files/internalfile", "%PDF"}}, "other.xml");
  CPenwickDoc doc;
  EXPECT_EQ(LoadCode(doc, noXml), 22010);

  std::string good = dir.file("good.fpjx");
  MakePackage(good, Project(""));
  std::string bytes = ReadAll(good);
  // The end record of a zip stands at the end of the file, so the first half has lost it.
  WriteAll(dir.file("cut.fpjx"), bytes.substr(0, bytes.size() / 2));
  std::string flipped = bytes;
  // A byte of the deflated project.xml (the first entry) changed.
  size_t data = 30 + (uint8_t(bytes[26]) | uint8_t(bytes[27]) << 8) + (uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8);
  flipped[data + 3] ^= 0x55;
  WriteAll(dir.file("crc.fpjx"), flipped);
  // Begins with the signature of a local header, so the first four bytes alone do not give the
  // file away.
  WriteAll(dir.file("garbage.fpjx"), "PK\3\4 no archive at all");
  // The last of these names is never written, so it stands for a path without a file.
  for (const char* name : {"cut.fpjx", "garbage.fpjx", "missing.fpjx"}) {
    SCOPED_TRACE(name);
    CPenwickDoc d;
    std::string text;
    EXPECT_EQ(LoadCode(d, dir.file(name), 4, &text), 22003);
    // The text is the path alone, with no second line.
    EXPECT_EQ(text, dir.file(name));
  }
  CPenwickDoc d;
  // Both codes are accepted: the general reading error, and the one a package without project.xml
  // gives.
  int32_t code = LoadCode(d, dir.file("crc.fpjx"));
  EXPECT_TRUE(code == 22003 || code == 22010) << code;
}

TEST(ProjectXml, GroupsNestedTenThousandDeepAreRefused) {
  FakeApp app;
  TempDir dir;
  std::string body = "<pw:pages><pw:page>";
  // Each opening tag gets its closing one, so the XML is well-formed and the refusal is not about
  // syntax. Loading has to end with the error code and not by running out of stack.
  for (int i = 0; i < 10000; ++i) body += "<pw:object type=\"group\">";
  for (int i = 0; i < 10000; ++i) body += "</pw:object>";
  body += "</pw:page></pw:pages>";
  std::string path = dir.file("deep.fpjx");
  MakePackage(path, Project(body));
  CPenwickDoc doc;
  EXPECT_EQ(LoadCode(doc, path), 22003);
}

TEST(ProjectXml, PasswordEnciphersAndKeepsThePaperPasswordInside) {
  FakeApp app;
  TempDir dir;
  // The test provides no askPassword and gives passwords through commandLinePassword. Under these
  // settings an absent or wrong one ends loading with 22002.
  app.context.batchFlags = 1;
  FillSample(*app.doc, dir);
  app.doc->m_projectPassword = U("secret");
  app.doc->m_internalFilePassword = U("paperpw");
  std::string target = dir.file("locked.fpjx");
  // The save has to replace a file that is already there.
  WriteAll(target, "old");
  // The plain package and project.xml get no name in the temporary folder while
  // the save runs (nothing of them is left there by a run that is killed).
  const std::string temp = dir.file("tmp");
  std::filesystem::create_directory(temp);
  // The value is copied at once, because the string getenv returns may change when setenv is
  // called.
  const char* oldTemp = std::getenv("TMPDIR");
  const std::string keptTemp = oldTemp ? oldTemp : "";
  // Set after FillSample, so the paper's file already lies in the former folder and does not count
  // as made by the save.
  setenv("TMPDIR", temp.c_str(), 1);
  // Without IN_NONBLOCK the read below would wait forever in the good case, where no event ever
  // comes.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch must be in place before the save. It reports a name that exists for a moment only,
  // which a listing of the folder afterwards would not show.
  ASSERT_GE(inotify_add_watch(watch, temp.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ASSERT_TRUE(app.doc->SaveToXml(U(target)));
  char events[4096];
  std::string named;
  // Records vary in length: the fixed part plus len bytes of padded name, so the offset advances
  // by both. With no events read returns -1 and the loop does not run. One read is enough, since a
  // single name already fails the test.
  for (ssize_t n = read(watch, events, sizeof events), at = 0; n > 0 && at < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    if (e->len) named += std::string(e->name) + " ";
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  close(watch);
  // If the variable was not set before, it is removed again, because an empty TMPDIR is not the
  // same as none.
  if (oldTemp) setenv("TMPDIR", keptTemp.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(named, "");
  std::string head = ReadAll(target).substr(0, 4);
  // Four bytes are enough to tell an enciphered project. The 100 returned is the kind passed to
  // the loads below.
  EXPECT_EQ(ClassifyProjectHeader(reinterpret_cast<const uint8_t*>(head.data()), head.size()), 100);
  EXPECT_EQ(ReadAll(target).find("paperpw"), std::string::npos);

  CPenwickDoc noPassword;
  EXPECT_EQ(LoadCode(noPassword, target, 100), 22002);
  app.context.commandLinePassword = U("wrong");
  CPenwickDoc wrong;
  EXPECT_EQ(LoadCode(wrong, target, 100), 22002);
  app.context.commandLinePassword = U("secret");
  CPenwickDoc right;
  ASSERT_EQ(LoadCode(right, target, 100), 0);
  EXPECT_EQ(right.m_projectPassword, U("secret"));
  // The paper's password travels inside the enciphered package and is back once that is opened.
  EXPECT_EQ(right.m_internalFilePassword, U("paperpw"));
  EXPECT_EQ(right.GetPageCount(), 3);
}

TEST(ProjectXml, InteractivePasswordRetriesUntilCancel) {
  FakeApp app;
  TempDir dir;
  FillSample(*app.doc, dir);
  app.doc->m_projectPassword = U("pw");
  std::string target = dir.file("locked.fpjx");
  ASSERT_TRUE(app.doc->SaveToXml(U(target)));
  // The first answer is wrong and the second right, so the load must ask exactly twice.
  std::vector<std::string> answers = {"no", "pw"};
  size_t asked = 0;
  app.context.askPassword = [&](const icu::UnicodeString&, icu::UnicodeString& typed) {
    // Returning false stands for the user's cancel. It happens once the answers are used up.
    if (asked >= answers.size()) return false;
    typed = U(answers[asked++]);
    return true;
  };
  CPenwickDoc doc;
  EXPECT_EQ(LoadCode(doc, target, 100), 0);
  EXPECT_EQ(asked, 2u);
  // The callback holds answers and asked by reference, so changing them here changes what the next
  // load is told.
  answers = {""};
  asked = 0;
  CPenwickDoc empty;
  // An empty password copies the enciphered bytes, which open as no archive.
  EXPECT_EQ(LoadCode(empty, target, 100), 22003);
  // With no answers left the first question is already cancelled, whatever asked holds, and the
  // load ends with 22006.
  answers.clear();
  CPenwickDoc cancelled;
  EXPECT_EQ(LoadCode(cancelled, target, 100), 22006);
}

TEST(ProjectXml, FailedSaveKeepsThePreviousFile) {
  FakeApp app;
  TempDir dir;
  FillSample(*app.doc, dir);
  std::string target = dir.file("p.fpjx");
  ASSERT_TRUE(app.doc->SaveToXml(U(target)));
  const std::string before = ReadAll(target);
  // More objects than the file-size limit lets through.
  for (int i = 0; i < 3000; ++i) Add(*app.doc, 1, PWOBJ_RECT, RECT{i, i, i + 10, i + 10});
  GivePaper(*app.doc, std::string(600000, 'q'));

  for (bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered);
    app.doc->m_projectPassword = enciphered ? U("pw") : icu::UnicodeString();
    // The limit is set in a child process, so this one can still write files, and its document
    // stays as it is for the next round.
    pid_t child = fork();
    if (child == 0) {
      // Going past the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
      // it leaves the write to fail with an error, and that failure is what the save has to
      // handle.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{200000, 200000};
      setrlimit(RLIMIT_FSIZE, &limit);
      // Exit code 0 means that the save failed as it should. _exit skips exit handlers and
      // destructors, which in a forked copy would act on things the parent still uses, such as its
      // temporary files.
      _exit(app.doc->SaveToXml(U(target)) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code to check, so a crash counts as a failure here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_EQ(ReadAll(target), before);
  }

  // Killed in the middle: the old package still opens.
  app.doc->m_projectPassword.remove();
  // Different delays stop the child at different moments of its saving.
  for (int delayMs : {1, 5, 20}) {
    pid_t child = fork();
    if (child == 0) {
      // Saves over the same target again and again until killed. SIGKILL cannot be caught, so no
      // clean-up code gets to run.
      for (;;) app.doc->SaveToXml(U(target));
    }
    usleep(delayMs * 1000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    CPenwickDoc reopened;
    // The bytes are not compared with the earlier ones, because the child may have finished a
    // save. What counts is that the target is a complete package at whatever moment the kill came.
    EXPECT_EQ(LoadCode(reopened, target), 0);
  }
}

TEST(ProjectXml, StoresWriteThePicturesInUseAndAllInkData) {
  FakeApp app;
  TempDir dir;
  CPenwickDoc& doc = *app.doc;
  GivePaper(doc, "%PDF-1.4");
  doc.AddPage();
  MakePicture(dir.file("a.png"), 1.0);
  MakePicture(dir.file("b.png"), 0.0);
  MakePicture(dir.file("unused.png"), 0.5);
  std::filesystem::copy_file(dir.file("a.png"), dir.file("a-copy.png"));
  SIZE size{40, 30};
  const int32_t a = doc.m_imageList.AddImage(&doc, U(dir.file("a.png")), &size);
  // Equal bytes under another file name give the id already in the list and no new picture.
  EXPECT_EQ(doc.m_imageList.AddImage(&doc, U(dir.file("a-copy.png"))), a);
  // Takes id 2 and is used by no object, so the package has image_1 and image_3 and a gap between
  // them.
  const int32_t unused = doc.m_imageList.AddImage(&doc, U(dir.file("unused.png")));
  const int32_t b = doc.m_imageList.AddImage(&doc, U(dir.file("b.png")));
  ASSERT_EQ(doc.m_imageList.GetCount(), 3u);
  Add(doc, 1, PWOBJ_IMAGE, RECT{0, 0, 100, 100})->SetImageId(a);
  Add(doc, 1, PWOBJ_SEAL, RECT{0, 0, 100, 100})->SetImageId(a);
  // b only inside a group.
  CPWObject* member = doc.NewPWObject2(-1, PWOBJ_IMAGE, RECT{0, 0, 50, 50}, {}, 0, 0);
  member->SetImageId(b);
  static_cast<CPWGroupObject*>(Add(doc, 1, PWOBJ_GROUP, RECT{}))->SetMembers({member});
  delete member;
  for (int i = 0; i < 3; ++i) {
    // The same file is rewritten each round, so AddInkData must take the bytes as they are at the
    // call: id 1 keeps "ink 0", id 2 "ink 1" and id 3 "ink 2".
    WriteAll(dir.file("ink.bin"), "ink " + std::to_string(i));
    EXPECT_EQ(doc.m_inkDataList.AddInkData(&doc, U(dir.file("ink.bin"))), i + 1);
  }
  const std::string target = dir.file("stores.fpjx");
  ASSERT_TRUE(doc.SaveToXml(U(target)));
  (void)unused;

  if (HaveTool("unzip")) { EXPECT_EQ(RunTool("unzip -t " + target).exitCode, 0); }
  if (HaveTool("python3")) {
    // No object refers to the ink data, yet all three are written, unlike the unused picture.
    EXPECT_EQ(ZipListing(target), "Formpen/Doc000/Files/image_1:8 Formpen/Doc000/Files/image_3:8 "
                                  "Formpen/Doc000/Files/inktooldata_1:8 Formpen/Doc000/Files/inktooldata_2:8 "
                                  "Formpen/Doc000/Files/inktooldata_3:8 Formpen/Doc000/project.xml:8 "
                                  "Formpen/Doc000/Files/internalfile:8\n");
  }
  const std::string xml = ProjectXmlOf(target);
  // The 40 by 30 given to AddImage is saved, not the 8 by 8 pixels of the file.
  EXPECT_NE(xml.find("<pw:image id=\"1\" image-cx=\"40\" image-cy=\"30\" path=\"Files/image_1\""), std::string::npos)
      << xml.substr(0, 3000);

  CPenwickDoc reopened;
  ASSERT_EQ(LoadCode(reopened, target), 0);
  // The ids stay 1 and 3. Renumbering them would break the links of the objects that use them.
  EXPECT_EQ(reopened.m_imageList.GetImageIds(), (std::vector<int32_t>{a, b}));
  CPWImageHolder* holder = reopened.m_imageList.GetImageHolder(a);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->m_cx, 40);
  EXPECT_EQ(holder->IsSameFile(U(dir.file("a.png"))), 1);
  EXPECT_EQ(reopened.m_inkDataList.GetIds(), (std::vector<int32_t>{1, 2, 3}));
  std::string inkName;
  reopened.m_inkDataList.GetInkToolDataHolder(2)->GetFileName().toUTF8String(inkName);
  EXPECT_EQ(ReadAll(inkName), "ink 1");
  WriteAll(dir.file("ink.bin"), "more");
  // The next ink id follows the loaded ones, 1 to 3.
  EXPECT_EQ(reopened.m_inkDataList.AddInkData(&reopened, U(dir.file("ink.bin"))), 4);
  EXPECT_EQ(reopened.m_nextImageId, doc.m_nextImageId);
}

namespace {

// A paper, a page and two pictures a.png (64 pixels square) and b.png (bSide) placed on it; their ids.
std::pair<int32_t, int32_t> AddTwoPictures(CPenwickDoc& doc, const TempDir& dir, int bSide) {
  // The two pictures differ in red, 1.0 against 0.0, and in size too unless bSide is 64.
  GivePaper(doc, "%PDF-1.4");
  doc.AddPage();
  MakePicture(dir.file("a.png"), 1.0, 64);
  MakePicture(dir.file("b.png"), 0.0, bSide);
  const int32_t a = doc.m_imageList.AddImage(&doc, U(dir.file("a.png")));
  const int32_t b = doc.m_imageList.AddImage(&doc, U(dir.file("b.png")));
  Add(doc, 1, PWOBJ_IMAGE, RECT{0, 0, 100, 100})->SetImageId(a);
  Add(doc, 1, PWOBJ_IMAGE, RECT{0, 0, 100, 100})->SetImageId(b);
  return {a, b};
}

}  // namespace

// Pictures of an opened package are saved again from the deflated bytes they
// came as, unless their file changed since; they open only when asked for.
TEST(ProjectXml, ReopenedPicturesSaveAgainAsTheyCameOrAsChanged) {
  FakeApp app;
  TempDir dir;
  CPenwickDoc& doc = *app.doc;
  const auto [a, b] = AddTwoPictures(doc, dir, 64);
  const std::string first = dir.file("first.fpjx"), second = dir.file("second.fpjx");
  ASSERT_TRUE(doc.SaveToXml(U(first)));

  CPenwickDoc reopened;
  ASSERT_EQ(LoadCode(reopened, first), 0);
  std::string bFile;
  // Asking for the name gives a file that holds the picture, and the next line draws over it with
  // another size.
  reopened.m_imageList.GetImageHolder(b)->GetFileName().toUTF8String(bFile);
  MakePicture(bFile, 0.5, 32);  // b changes after opening: its old bytes must not go back
  ASSERT_TRUE(reopened.SaveToXml(U(second)));
  if (HaveTool("unzip")) { EXPECT_EQ(RunTool("unzip -t " + second).exitCode, 0); }
  if (HaveTool("python3")) {
    EXPECT_EQ(ZipListing(second), "Formpen/Doc000/Files/image_1:8 Formpen/Doc000/Files/image_2:8 "
                                  "Formpen/Doc000/project.xml:8 Formpen/Doc000/Files/internalfile:8\n");
  }

  CPenwickDoc again;
  ASSERT_EQ(LoadCode(again, second), 0);
  CPWImageHolder* pa = again.m_imageList.GetImageHolder(a);
  CPWImageHolder* pb = again.m_imageList.GetImageHolder(b);
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(pa->IsSameFile(U(dir.file("a.png"))), 1);
  // The changed file belongs to the reopened document, which therefore has to live until these
  // comparisons are done.
  EXPECT_EQ(pb->IsSameFile(U(bFile)), 1);
  EXPECT_EQ(pb->IsSameFile(U(dir.file("b.png"))), 0);
  const SIZE sa = pa->GetImageSize(), sb = pb->GetImageSize();
  EXPECT_GT(sa.cx, 0);
  EXPECT_EQ(sa.cx, 2 * sb.cx);  // 64 and 32 pixels: each opened from its own bytes
}

// Opened pictures and ink data are read from their package when first asked for, also after
// a save replaced it under the same name; a package overwritten in place meanwhile gives no
// picture's bytes unchecked: that save fails and its target stays.
TEST(ProjectXml, ReopenedPicturesAndInkStayInTheirPackageUntilAskedFor) {
  FakeApp app;
  TempDir dir;
  CPenwickDoc& doc = *app.doc;
  // The sides differ, 64 against 48, so the two pictures can be told apart without comparing their
  // bytes.
  const auto [a, b] = AddTwoPictures(doc, dir, 48);
  for (const char* strokes : {"ink one", "ink two"}) {
    WriteAll(dir.file("ink.bin"), strokes);
    ASSERT_GT(doc.m_inkDataList.AddInkData(&doc, U(dir.file("ink.bin"))), 0);
  }
  const std::string project = dir.file("p.fpjx"), other = dir.file("other.fpjx");
  ASSERT_TRUE(doc.SaveToXml(U(project)));

  const std::string temp = dir.file("tmp");
  std::filesystem::create_directory(temp);
  const char* oldTemp = std::getenv("TMPDIR");
  const std::string keptTemp = oldTemp ? oldTemp : "";
  // Set after the first document is filled, so that the counts below see the files of the reopened
  // documents.
  setenv("TMPDIR", temp.c_str(), 1);
  // Counts the files with this extension directly in the temporary folder; each match adds one.
  auto filesEnding = [&](const char* extension) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(temp)) n += e.path().extension() == extension;
    return n;
  };
  auto pictureFiles = [&] { return filesEnding(".img"); };
  auto inkFiles = [&] { return filesEnding(".bin"); };
  // Asking the holder for its file name is what brings the bytes out of the package, so a call may
  // add a .bin file.
  auto inkBytes = [](const CPenwickDoc& d, int32_t id) {
    std::string name;
    d.m_inkDataList.GetInkToolDataHolder(id)->GetFileName().toUTF8String(name);
    return ReadAll(name);
  };
  {
    // The document lives in a block of its own, so its temporary files are gone before the next
    // one counts.
    CPenwickDoc reopened;
    ASSERT_EQ(LoadCode(reopened, project), 0);
    // Loading alone writes out neither pictures nor ink data.
    EXPECT_EQ(pictureFiles(), 0);
    EXPECT_EQ(inkFiles(), 0);
    // Saves over the very package its pictures still lie in. The counts after it show that the
    // entries were carried over without being unpacked.
    ASSERT_TRUE(reopened.SaveToXml(U(project)));
    EXPECT_EQ(pictureFiles(), 0);
    EXPECT_EQ(inkFiles(), 0);
    // The first package has been replaced under its name by now, and the ink data must still come
    // out right.
    EXPECT_EQ(inkBytes(reopened, 1), "ink one");
    EXPECT_EQ(inkFiles(), 1);
    std::string aFile;
    reopened.m_imageList.GetImageHolder(a)->GetFileName().toUTF8String(aFile);
    // Compared byte for byte with the file added at the start, after two saves and one load.
    EXPECT_EQ(ReadAll(aFile), ReadAll(dir.file("a.png")));
    EXPECT_EQ(pictureFiles(), 1);
  }
  {
    CPenwickDoc again;
    ASSERT_EQ(LoadCode(again, project), 0);
    // Comparing b with a file of equal size needs its bytes, so this call writes it out.
    EXPECT_EQ(again.m_imageList.GetImageHolder(b)->IsSameFile(U(dir.file("b.png"))), 1);
    EXPECT_EQ(again.m_imageList.GetImageHolder(a)->IsSameFile(U(dir.file("b.png"))), 0);
    EXPECT_EQ(pictureFiles(), 1);  // b, asked for; a told apart by its size
    EXPECT_EQ(inkFiles(), 0);
    EXPECT_EQ(inkBytes(again, 2), "ink two");  // as saved again from the package
    // Another program writes the package in place: a's bytes there are gone.
    std::string bytes = ReadAll(project);
    // The first and last 40 bytes stay and the length does not change, but everything between is
    // overwritten.
    std::fill(bytes.begin() + 40, bytes.end() - 40, 'x');
    // Opened for reading and writing without truncation, so the same file is written over and not
    // replaced by a new one, as a save would do.
    std::fstream(project, std::ios::in | std::ios::out | std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    // Picture a was never asked for, so its bytes were in that package alone. The save has to
    // notice that they changed and fail.
    EXPECT_FALSE(again.SaveToXml(U(other)));
    EXPECT_FALSE(std::filesystem::exists(other));
  }
  if (oldTemp) setenv("TMPDIR", keptTemp.c_str(), 1);
  else unsetenv("TMPDIR");
  // With both documents gone, no picture, ink data or paper of theirs may be left behind.
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST(ProjectXml, StoreElementsWithoutEntriesAreDropped) {
  FakeApp app;
  TempDir dir;
  const std::string png = dir.file("p.png");
  MakePicture(png, 0.2);
  std::string path = dir.file("s.fpjx");
  MakePackage(path,
              Project("<pw:images><pw:image id=\"4\" path=\"Files/image_4\"/><pw:image path=\"Files/image_4\"/>"
                      "<pw:image id=\"5\" path=\"Files/gone\"/></pw:images><pw:inktooldatas>"
                      "<pw:inktooldata id=\"9\" path=\"Files/inktooldata_9\"/><pw:inktooldata id=\"12\" path=\"../x\"/>"
                      "</pw:inktooldatas>"),
              {{"Files/internalfile", "%PDF-1.4"}, {"Files/image_4", ReadAll(png)}, {"Files/inktooldata_9", "ink"}});
  CPenwickDoc doc;
  ASSERT_EQ(LoadCode(doc, path), 0);
  // Kept is the image that has both an id and an entry. The one without an id and the one whose
  // entry does not exist are dropped, and the load still succeeds.
  EXPECT_EQ(doc.m_imageList.GetImageIds(), std::vector<int32_t>{4});
  // The element gives no size, so it has to come from the picture itself.
  SIZE own = doc.m_imageList.GetImageHolder(4)->GetImageSize();
  EXPECT_GT(own.cx, 0);
  EXPECT_EQ(doc.m_inkDataList.GetIds(), std::vector<int32_t>{9});
  // Counted from 9, the entry that was kept. The dropped 12, whose path leaves the folder, does
  // not push it to 13.
  EXPECT_EQ(doc.m_nextInkToolDataId, 10);
}

// What the XML loader refuses is a project that cannot be read, with its path and the loader's
// reason: an entity of elements copied past the expansion budget, a prefix undeclared inside an
// entity.
TEST(ProjectXml, EntitiesTheLoaderRefusesAreReadErrors) {
  FakeApp app;
  TempDir dir;
  std::string elements;
  // 20000 elements of 7 characters in one entity, referred to 3000 times, would expand to 60
  // million elements.
  for (int i = 0; i < 20000; ++i) elements += "<pw:z/>";
  std::string references;
  for (int i = 0; i < 3000; ++i) references += "&e;";
  // Ends inside the quoted value of the entity, which each case fills and closes. A DOCTYPE has to
  // stand between the XML declaration and the root, so the cases cut the declaration off the text
  // Project gives, at the position of its root tag.
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE pw:root [<!ENTITY e \"";
  const struct {
    const char* name;
    std::string xml;
    // The loader's words expected on the line after the path.
    const char* reason;
  } cases[] = {
      {"elements", head + elements + "\">]>" + Project(references).substr(Project("").find("<pw:root")),
       "Entity expansion is too large."},
      {"prefix", head + "<a:b/>\">]>" + Project("&e;").substr(Project("").find("<pw:root")),
       "XML parse error: Namespace prefix a on b is not defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".fpjx");
    MakePackage(path, c.xml);
    CPenwickDoc doc;
    std::string text;
    // Processor time is measured, not elapsed time, so a busy machine does not fail the test.
    const double start = fptest::CpuSeconds();
    EXPECT_EQ(LoadCode(doc, path, 4, &text), 22003);
    EXPECT_EQ(text.substr(0, text.find('\n')), path);
    EXPECT_NE(text.find(std::string("\n") + c.reason), std::string::npos) << text;
    // The budget has to stop the expansion early; a load that worked through all copies before
    // refusing would show here.
    EXPECT_LT(fptest::CpuSeconds() - start, 20.0);
  }
}

TEST(ProjectXml, HostilePackagesGiveReadErrorsWithThePath) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  FakeApp app;
  TempDir dir;
  // A valid project, so the refusal comes from the entry each case adds.
  const std::string xml = Project("");
  WriteAll(dir.file("project.xml"), xml);
  struct Case {
    const char* name;
    std::string body;  // python with z an open ZipFile, x the project.xml text
  };
  const Case cases[] = {
      {"dotdot", "z.writestr('Formpen/Doc000/../../evil', 'x')"},
      {"absolute", "z.writestr('/etc/evil', 'x')"},
      {"bomb", "z.writestr('Formpen/Doc000/Files/image_1', b'\\0' * (64 << 20))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".fpjx");
    const std::string script = dir.file("make.py");
    // The script is written anew for each case. It takes the package and the project.xml file as
    // arguments, and the case's line is indented by four spaces to stay inside the with block,
    // while the archive is open.
    WriteAll(script, "import sys, zipfile\nx = open(sys.argv[2]).read()\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "    z.writestr('Formpen/Doc000/project.xml', x)\n"
                     "    z.writestr('Formpen/Doc000/Files/internalfile', '%PDF')\n    " +
                         c.body + "\n");
    ASSERT_EQ(RunTool("python3 " + script + " " + path + " " + dir.file("project.xml")).exitCode, 0);
    CPenwickDoc doc;
    std::string text;
    // Sizes beyond the bounds have their own message; names that leave the folder are a reading error.
    EXPECT_EQ(LoadCode(doc, path, 4, &text), std::string(c.name) == "bomb" ? 21915 : 22003);
    EXPECT_EQ(text, path);
  }
  // A directory that claims more entries than it holds.
  const std::string good = dir.file("good.fpjx");
  MakePackage(good, xml);
  std::string bytes = ReadAll(good);
  // The end record is the last one in the file, hence the search from the back.
  size_t eocd = bytes.rfind(std::string("PK\5\6", 4));
  ASSERT_NE(eocd, std::string::npos);
  // Bytes 8 and 9 of the end record are the count of entries on this disk, bytes 10 and 11 the
  // total. Both now say 65535, while the package holds two.
  bytes[eocd + 8] = bytes[eocd + 10] = '\xff';
  bytes[eocd + 9] = bytes[eocd + 11] = '\xff';
  WriteAll(dir.file("count.fpjx"), bytes);
  CPenwickDoc doc;
  EXPECT_EQ(LoadCode(doc, dir.file("count.fpjx")), 22003);
}

}  // namespace project_xml_test
