#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "miscfuncs/dos.h"
#include "miscfuncs/oledoc.h"
#include "test_support.h"

namespace oledoc_test {

std::string Py(const std::string& script, const std::string& file) {
  return mftest::RunTool("/usr/bin/python3 -c " + mftest::Quote(script) + " " + mftest::Quote(file) + " 2>&1").out;
}

std::string Stream(const std::string& drive, const char* name) {
  int h = dos_open((drive + "\\" + name).c_str(), 0);
  if (h < 0) return "<none>";
  std::string out;
  char b[4096];
  for (int n; (n = dos_read(h, b, sizeof b)) > 0;) out.append(b, static_cast<size_t>(n));
  dos_close(h);
  return out;
}

uint32_t At(const std::string& s, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
  return v;
}

class OleDoc : public ::testing::Test {
protected:
  // A bound copy of a LibreOffice workbook, or a new compound file.
  std::string Bind(bool copy) {
    file_ = dir_ / (copy ? "book.xls" : "new.cfb");
    if (copy) std::filesystem::copy_file(mftest::DataPath("book_lo.xls"), file_);
    char drive[8] = {};
    EXPECT_EQ(copy ? iodisp_stg_start(file_.c_str(), drive) : iodisp_stg_create(file_.c_str(), nullptr, drive), 0);
    drive_ = drive;
    return drive_;
  }
  void End() {
    if (!drive_.empty()) iodisp_end(drive_.c_str());
    drive_.clear();
  }
  void TearDown() override { End(); }

  mftest::ScratchDir dir_;
  std::string file_, drive_;
};

TEST_F(OleDoc, SummaryPropertiesReadBackByOutsideReaders) {
  std::string d = Bind(true);
  EXPECT_EQ(SetDocProperty(d.c_str(), "First title", 2), 0);
  EXPECT_EQ(SetDocProperty(d.c_str(), "Quarterly report", 2), 0);
  EXPECT_EQ(SetDocProperty(d.c_str(), "Alice Author", 4), 0);
  int32_t pages = 7;
  EXPECT_EQ(SetDocProperty(d.c_str(), &pages, 14), 0);
  pages = 9;
  EXPECT_EQ(SetDocProperty(d.c_str(), &pages, 14), 0);  // in place
  EXPECT_EQ(GetDocProperty(d.c_str(), nullptr, 2), 17);
  char title[32] = {};
  EXPECT_EQ(GetDocProperty(d.c_str(), title, 2), 0);
  EXPECT_STREQ(title, "Quarterly report");
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), "Finance", 0, 2, 1), 0);  // the category
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), "ACME", 0, 15, 1), 0);    // the company
  EXPECT_EQ(Stream(d, "\x05" "DocumentSummaryInformation").size(), 4096u);
  End();
  EXPECT_EQ(Py("import olefile,sys\nm=olefile.OleFileIO(sys.argv[1]).get_metadata()\n"
               "print(m.title, m.author, m.num_pages, m.category, m.company, sep='|')",
               file_),
            "b'Quarterly report'|b'Alice Author'|9|b'Finance'|b'ACME'\n");
  auto props = mftest::RunTool("gsf props " + mftest::Quote(file_) + " dc:title dc:creator gsf:page-count gsf:category dc:publisher").out;
  EXPECT_EQ(props,
            "dc:title: \t= \"Quarterly report\"\ndc:creator: \t= \"Alice Author\"\ngsf:page-count: \t= 9\n"
            "gsf:category: \t= \"Finance\"\ndc:publisher: \t= \"ACME\"\n");
  // The workbook itself is untouched.
  EXPECT_EQ(Py("import olefile,sys\nprint(len(olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()))", file_),
            Py("import olefile,sys\nprint(len(olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()))",
               mftest::DataPath("book_lo.xls")));
}

TEST_F(OleDoc, ANewSummaryStreamHasItsFixedLayout) {
  std::string d = Bind(false);
  EXPECT_EQ(GetDocProperty(d.c_str(), nullptr, 2), -1);  // no stream
  EXPECT_EQ(SetDocProperty(d.c_str(), "Title", 19), -1);
  EXPECT_EQ(SetDocProperty(d.c_str(), "Title", 17), -1);
  EXPECT_EQ(Stream(d, "\x05SummaryInformation"), "<none>");
  EXPECT_EQ(SetDocProperty(d.c_str(), "Twenty-three characters", 2), 0);
  std::string s = Stream(d, "\x05SummaryInformation");
  ASSERT_EQ(s.size(), 48u + 8 + 8 + 32);
  EXPECT_EQ(At(s, 0), 0xFFFEu);
  EXPECT_EQ(At(s, 24), 1u);
  EXPECT_EQ(At(s, 44), 48u);   // the section
  EXPECT_EQ(At(s, 48), 48u);   // its size: header, one entry, 32 bytes of value
  EXPECT_EQ(At(s, 56), 2u);
  EXPECT_EQ(At(s, 60), 16u);   // the value from the section's start
  EXPECT_EQ(At(s, 64), 30u);
  EXPECT_EQ(At(s, 68), 24u);
  EXPECT_EQ(GetDocProperty(d.c_str(), nullptr, 5), 0);  // absent
  EXPECT_EQ(SetDocProperty(d.c_str(), "Second", 2), 0);
  s = Stream(d, "\x05SummaryInformation");
  EXPECT_EQ(At(s, 52), 2u);
  EXPECT_EQ(At(s, 56), 0xFFFFFFFFu);  // the first entry, left unreferenced
  EXPECT_EQ(At(s, 60), 24u);          // moved 8 bytes on
  EXPECT_EQ(At(s, 64), 2u);
  char t[16];
  EXPECT_EQ(GetDocProperty(d.c_str(), t, 2), 0);
  EXPECT_STREQ(t, "Second");
  std::string before = s;
  EXPECT_EQ(SetDocProperty(d.c_str(), "x", 40), -1);
  EXPECT_EQ(Stream(d, "\x05SummaryInformation"), before);
}

TEST_F(OleDoc, TheLinkBaseIsFoundThroughTheDictionary) {
  std::string d = Bind(false);
  std::string dict;
  auto put = [&](uint32_t v) { dict.append(reinterpret_cast<const char*>(&v), 4); };
  put(2);
  put(7), put(6), dict.append("Other", 6);
  put(5), put(14), dict.append("_PID_LINKBASE", 14);
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), "not this", 0, 2, 1), 0);  // the category, another section
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), dict.data(), static_cast<int32_t>(dict.size()), 0, 2), 0);
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), "http://base/", 0, 5, 2), 0);
  char b[64] = {};
  EXPECT_EQ(GetDocSummaryInfo(d.c_str(), nullptr, 2, 2), 13);
  EXPECT_EQ(GetDocSummaryInfo(d.c_str(), b, 2, 2), 0);
  EXPECT_STREQ(b, "http://base/");
  EXPECT_EQ(GetDocSummaryInfo(d.c_str(), b, 0, 2), 0);
  EXPECT_EQ(std::string(b, dict.size() - 4), dict.substr(4));
  int32_t blockLen = 3;
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), "abc", blockLen, 2, 2), -1 + 1);  // kind 2, id 2: a byte block
  std::string s = Stream(d, "\x05" "DocumentSummaryInformation");
  EXPECT_EQ(s.size(), 4096u);
  EXPECT_EQ(At(s, 24), 2u);
  EXPECT_EQ(GetDocSummaryInfo(d.c_str(), b, 2, 1), -1);  // no dictionary in that section
  End();
  EXPECT_EQ(Py("import olefile,sys\nprint(olefile.OleFileIO(sys.argv[1]).get_metadata().category)", file_),
            "b'not this'\n");
}

TEST_F(OleDoc, AnImageOver4096BytesIsRefused) {
  std::string d = Bind(false);
  std::string big(3000, 'x');
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), big.c_str(), 0, 14, 1), 0);
  std::string before = Stream(d, "\x05" "DocumentSummaryInformation");
  EXPECT_EQ(SetDocSummaryInfo(d.c_str(), big.c_str(), 0, 15, 1), -1);
  EXPECT_EQ(Stream(d, "\x05" "DocumentSummaryInformation"), before);
  char out[3100];
  EXPECT_EQ(GetDocSummaryInfo(d.c_str(), out, 14, 1), 0);
  EXPECT_EQ(std::string(out), big);
}

TEST_F(OleDoc, StreamsClassesAndCopies) {
  std::string d = Bind(true);
  const std::pair<std::string, int32_t> exists[] = {
      {d + "\\Workbook", 0}, {d + "\\workbook", -1}, {d + "\\Sub\\Workbook", -1}, {"Q:\\Workbook", -2}};
  for (const auto& [path, want] : exists) EXPECT_EQ(ChkStreamExist(path.c_str()), want) << path;
  const uint8_t clsid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(Set_ClassStg(d.c_str(), clsid), 0);
  EXPECT_EQ(dos_mkdir((d + "\\Sub").c_str()), 0);
  int h = dos_create((d + "\\Sub\\Data").c_str(), 0);
  dos_write(h, "0123456789abcdefXYZ", 19);
  dos_close(h);
  EXPECT_EQ(Set_ClassStm((d + "\\Sub\\Data").c_str(), clsid), 0);
  EXPECT_EQ(Set_ClassStm((d + "\\Sub\\None").c_str(), clsid), 13);
  EXPECT_EQ(Set_ClassStm("Q:\\Data", clsid), 12);
  EXPECT_EQ(dos_mkdir((d + "\\Copy").c_str()), 0);
  EXPECT_EQ(OleCopyTo((d + "\\Sub").c_str(), (d + "\\Copy").c_str()), 0);
  EXPECT_EQ(OleDeleteStream((d + "\\Sub").c_str(), "Data", 1, clsid), 0);
  End();
  uint8_t got[16] = {};
  EXPECT_EQ(GetClassID(file_.c_str(), got), 0);
  EXPECT_EQ(std::memcmp(got, clsid, 16), 0);
  mftest::WriteFile(dir_ / "plain.txt", "x");
  EXPECT_EQ(GetClassID((dir_ / "plain.txt").c_str(), got), -1);
  auto listing = mftest::RunTool("/usr/bin/python3 " + mftest::Quote(mftest::OraclePath("ole_list.py")) + " " +
                                 mftest::Quote(file_)).out;
  EXPECT_NE(listing.find("Copy/Data S 19 "), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Sub/Data"), std::string::npos);
  EXPECT_EQ(Py("import olefile,sys\nprint(olefile.OleFileIO(sys.argv[1]).root.clsid)", file_),
            "04030201-0605-0807-090A-0B0C0D0E0F10\n");
  char16_t prog[40];
  EXPECT_EQ(GetProgIDFromCLSID(clsid, prog), -1);
}

// An OLE 1 stream of embedded objects: header, three names, the native data, no presentation.
std::string Ole1(const std::vector<std::string>& natives) {
  std::string s;
  auto put = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto text = [&](const std::string& t) {
    put(static_cast<uint32_t>(t.size() + 1));
    s.append(t.c_str(), t.size() + 1);
  };
  for (const auto& n : natives) {
    put(0x0501), put(2);
    text("Package"), text(""), text("");
    put(static_cast<uint32_t>(n.size()));
    s += n;
    put(0x0501), put(0);
  }
  return s;
}

TEST_F(OleDoc, Ole1ObjectsBecomeNumberedStorages) {
  mftest::WriteFile(dir_ / "objects.ole1", Ole1({"first object", "second"}));
  std::string out = dir_ / "objects.cfb";
  EXPECT_EQ(OleConvert1to2((dir_ / "objects.ole1").c_str(), out.c_str(), "Obj", 1), 0);
  auto listing =
      mftest::RunTool("/usr/bin/python3 " + mftest::Quote(mftest::OraclePath("ole_list.py")) + " " + mftest::Quote(out)).out;
  EXPECT_NE(listing.find("Obj#001 D"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Obj#001/\\x01Ole10Native S 16 0c000000" + std::string("6669727374206f626a656374")),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("Obj#002/\\x01Ole10Native S 10 06000000"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Obj#003"), std::string::npos);
  EXPECT_NE(listing.find("Obj#001/\\x01CompObj S "), std::string::npos) << listing;
  // Back again: an object's storage copied to the root of a file of its own gives the same
  // OLE 1 object; a second conversion appends.
  char from[8] = {}, to[8] = {};
  std::string single = dir_ / "single.cfb", back = dir_ / "back.ole1";
  ASSERT_EQ(iodisp_stg_start(out.c_str(), from), 0);
  ASSERT_EQ(iodisp_stg_create(single.c_str(), nullptr, to), 0);
  EXPECT_EQ(OleCopyTo((std::string(from) + "\\Obj#002").c_str(), to), 0);
  iodisp_end(from);
  iodisp_end(to);
  EXPECT_EQ(OleConvert2to1(single.c_str(), back.c_str()), 0);
  EXPECT_EQ(mftest::ReadFile(back), Ole1({"second"}));
  EXPECT_EQ(OleConvert2to1(single.c_str(), back.c_str()), 0);
  EXPECT_EQ(mftest::ReadFile(back), Ole1({"second", "second"}));
  EXPECT_EQ(OleConvert2to1(out.c_str(), back.c_str()), -1);  // the root holds no object
  EXPECT_EQ(OleConvert1to2((dir_ / "missing.ole1").c_str(), out.c_str(), "Obj", 1), 2);
  // Cut short: the objects before the cut are kept.
  std::string cut = Ole1({"first object", "second"});
  mftest::WriteFile(dir_ / "cut.ole1", cut.substr(0, cut.size() - 12));
  EXPECT_EQ(OleConvert1to2((dir_ / "cut.ole1").c_str(), out.c_str(), "Obj", 5), 0);
  listing = mftest::RunTool("/usr/bin/python3 " + mftest::Quote(mftest::OraclePath("ole_list.py")) + " " + mftest::Quote(out)).out;
  EXPECT_NE(listing.find("Obj#005 D"), std::string::npos);
  EXPECT_EQ(listing.find("Obj#006"), std::string::npos);
}

}  // namespace oledoc_test
