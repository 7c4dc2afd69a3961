/*
 * Runs the MacBinary, image size and OLE object calls on small files and compares their return
 * codes and output. The input comes from outside tools, from byte edits of what those tools wrote,
 * or from stored sample objects. Results go to a scratch folder that belongs to the fixture. The
 * failure checks pin particular codes, so a changed code counts as a changed contract.
 * LwGetImageSize depends on order: it returns 1 before LwInitImageXp and again after LwEndImageXp.
 */
#include <cstring>
#include <filesystem>
#include <string>

#include "miscfuncs/dos.h"
#include "miscfuncs/filekinds.h"
#include "test_support.h"

namespace filekinds_test {

class FileKinds : public ::testing::Test {
protected:
  // A MacBinary file of macutils' macstream around the given data fork.
  std::string MacBinary(const std::string& name, const std::string& data) {
    // macstream runs inside the scratch folder so that it gets the bare file name, without a path.
    // The exit code is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    mftest::WriteFile(dir_ / name, data);
    std::string out = dir_ / (name + ".bin");
    EXPECT_EQ(mftest::RunTool("cd " + mftest::Quote(dir_.path()) + " && macstream -d " + mftest::Quote(name) + " > " +
                              mftest::Quote(out))
                  .exitCode,
              0);
    return out;
  }
  mftest::ScratchDir dir_;
};

TEST_F(FileKinds, MacBinaryFilesUnpackToTheirDataFork) {
  std::string data;
  for (int i = 0; i < 10000; ++i) data += static_cast<char>(i * 7);
  std::string bin = MacBinary("report.txt", data);
  uint8_t header[128];
  ASSERT_EQ(LwGetMacBinHeader(header, bin.c_str()), 0);
  uint32_t length;
  // The fork length is a 4-byte field at the odd offset 83, so it is copied out instead of being
  // read through a pointer. The file stores it high byte first, 00 00 27 10 for 10000, and the
  // call swaps it in the header it returns.
  std::memcpy(&length, header + 83, 4);
  EXPECT_EQ(length, data.size());  // in host order now
  // Byte 1 holds the length of the name: "report.txt" has 10 characters.
  EXPECT_EQ(header[1], 10);
  std::string out = dir_ / "fork";
  EXPECT_EQ(LwAnalyzeMacBin(bin.c_str(), out.c_str()), 0);
  EXPECT_EQ(mftest::ReadFile(out), data);
  std::string empty = MacBinary("empty.txt", "");
  // The output path still holds the 10000 bytes of the previous call, so this also shows that an
  // empty fork truncates an existing file.
  EXPECT_EQ(LwAnalyzeMacBin(empty.c_str(), out.c_str()), 0);
  EXPECT_EQ(mftest::ReadFile(out), "");
  // A fork cut short ends the copy without an error.
  std::string whole = mftest::ReadFile(bin);
  mftest::WriteFile(dir_ / "cut.bin", whole.substr(0, 128 + 5000));
  EXPECT_EQ(LwAnalyzeMacBin((dir_ / "cut.bin").c_str(), out.c_str()), 0);
  EXPECT_EQ(mftest::ReadFile(out), data.substr(0, 5000));
  // One byte less than a full 128-byte header gives 24. A missing input and an output whose folder
  // does not exist both give 21.
  mftest::WriteFile(dir_ / "short.bin", whole.substr(0, 127));
  EXPECT_EQ(LwAnalyzeMacBin((dir_ / "short.bin").c_str(), out.c_str()), 24);
  EXPECT_EQ(LwAnalyzeMacBin((dir_ / "missing.bin").c_str(), out.c_str()), 21);
  EXPECT_EQ(LwAnalyzeMacBin(bin.c_str(), (dir_ / "no/such/folder").c_str()), 21);
}

TEST_F(FileKinds, HeaderChecks) {
  // The 128 header bytes are enough here: the unchanged case passes with no fork data behind them.
  std::string base = mftest::ReadFile(MacBinary("a.txt", "abc")).substr(0, 128);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    int32_t result;
  };
  // The inner lambda captures by value because i and v are gone once at() has returned.
  auto at = [](size_t i, int v) { return [=](std::string& h) { h[i] = static_cast<char>(v); }; };
  // Fork lengths lie high byte first at 83 and 87, so 0x80 in byte 84 or 88 makes 0x800000, the
  // first length refused, while 0x7FFFFF passes. Byte 122 is the version and decides what byte 123
  // may hold: 129 is accepted with 129, and 130 needs both 129 there and "mBIN" at 102. Version 7
  // passes even with "xxxx" at 102.
  const Case cases[] = {
      {"as written", [](std::string&) {}, 0},
      {"byte 0", at(0, 1), 12},
      {"byte 74", at(74, 1), 12},
      {"byte 82", at(82, 1), 12},
      {"no name", at(1, 0), 12},
      {"name of 64", at(1, 64), 12},
      {"data fork of 0x800000", [](std::string& h) { h[84] = static_cast<char>(0x80), h[85] = 0, h[86] = 0; }, 12},
      {"data fork of 0x7FFFFF", [](std::string& h) { h[84] = 0x7F, h[85] = h[86] = static_cast<char>(0xFF); }, 0},
      {"resource fork of 0x800000", [](std::string& h) { h[88] = static_cast<char>(0x80); }, 12},
      {"version 0 with byte 123", at(123, 1), 12},
      {"version 129", [](std::string& h) { h[122] = h[123] = static_cast<char>(129); }, 0},
      {"version 129, 123 of 0", at(122, 129), 12},
      {"version 130 signed", [](std::string& h) { h.replace(102, 4, "mBIN"), h[122] = static_cast<char>(130), h[123] = static_cast<char>(129); }, 0},
      {"version 130, 123 of 130", [](std::string& h) { h.replace(102, 4, "mBIN"), h[122] = h[123] = static_cast<char>(130); }, 12},
      {"version 130 unsigned", [](std::string& h) { h[122] = static_cast<char>(130), h[123] = static_cast<char>(129); }, 12},
      {"another version", [](std::string& h) { h[122] = 7, h.replace(102, 4, "xxxx"); }, 0},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh copy, so changes do not add up from one case to the next.
    std::string h = base;
    c.change(h);
    mftest::WriteFile(dir_ / "h.bin", h);
    uint8_t out[128];
    EXPECT_EQ(LwGetMacBinHeader(out, (dir_ / "h.bin").c_str()), c.result) << c.what;
  }
}

TEST_F(FileKinds, ImageSizesAndOleCodes) {
  std::string png = dir_ / "pic.png";
  ASSERT_EQ(mftest::RunTool("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (37, 21)).save('" + png +
                            "')\"")
                .exitCode,
            0);
  uint32_t w = 9, h = 9;
  EXPECT_EQ(LwGetImageSize(png.c_str(), &w, &h), 1);  // not started
  ASSERT_EQ(LwInitImageXp(), 1);
  EXPECT_EQ(ImageSizeGet(png.c_str(), &w, &h), 0);
  EXPECT_EQ(w, 37u);
  EXPECT_EQ(h, 21u);
  EXPECT_EQ(LwGetImageSize("", &w, &h), 1);
  EXPECT_EQ(LwGetImageSize(png.c_str(), nullptr, &h), 1);
  // A file that is no picture must not leave the 37 of the earlier success in w.
  mftest::WriteFile(dir_ / "text.png", "not a picture");
  EXPECT_NE(LwGetImageSize((dir_ / "text.png").c_str(), &w, &h), 0);
  EXPECT_EQ(w, 0u);
  LwEndImageXp();
  EXPECT_EQ(LwGetImageSize(png.c_str(), &w, &h), 1);

  char drive[8] = {};
  std::string cfb = dir_ / "obj.cfb";
  ASSERT_EQ(iodisp_stg_create(cfb.c_str(), nullptr, drive), 0);
  // The drive is ended before the OLE calls open the same path.
  iodisp_end(drive);
  char16_t name[1024], first[260];
  // The codes tell the causes apart: 21 for an unusable input path, 4001 for a file that is no
  // compound file, 4003 for a compound file without the object's streams, and 22 for an empty
  // output name.
  EXPECT_EQ(OleGetLinkInfo("", name, first), 21);
  EXPECT_EQ(OleGetLinkInfo(png.c_str(), name, first), 4001);
  EXPECT_EQ(OleGetLinkInfo(cfb.c_str(), name, first), 4003);
  EXPECT_EQ(OleGetCacheToWMF(cfb.c_str(), ""), 22);
  EXPECT_EQ(OleGetCacheToWMF(nullptr, "out.wmf"), 21);
  EXPECT_EQ(OleGetCacheToWMF(cfb.c_str(), (dir_ / "out.wmf").c_str()), 4003);
  EXPECT_EQ(LwFindApplicationIsPrint(png.c_str()), 0);
}

// A linked object's source moniker and cached picture, read from its own streams (the
// generator's olefile listing, ole_link.streams, shows them): the composite's display
// name and its file component; an embedded object and a plain file moniker are no
// composite link (4000); the content metafile as olefile finds it.
TEST_F(FileKinds, LinkSourceAndCachedPictureOfAnObject) {
  char16_t name[1024], first[260];
  const std::string link = mftest::DataPath("ole_link.cfb");
  ASSERT_EQ(OleGetLinkInfo(link.c_str(), name, first), 0);
  const std::string listing = mftest::ReadFile(mftest::DataPath("ole_link.streams"));
  const std::u16string file = u"C:\\Data\\売上表.xls";
  // Ties the literal above to the stored listing, so a regenerated sample with another source file
  // fails here first.
  ASSERT_NE(listing.find("file C:\\Data\\売上表.xls"), std::string::npos);
  EXPECT_EQ(std::u16string(first), file);
  EXPECT_EQ(std::u16string(name), file + u"!Sheet1!R1C1:R5C3");
  for (const char* other : {"ole_embedded.cfb", "ole_filelink.cfb"}) {
    EXPECT_EQ(OleGetLinkInfo(mftest::DataPath(other).c_str(), name, first), 4000) << other;
    // name still held the linked object's text from the first call, so this shows that a refused
    // object clears it.
    EXPECT_EQ(name[0], 0);
  }
  const std::string wmf = dir_ / "picture.wmf";
  ASSERT_EQ(OleGetCacheToWMF(link.c_str(), wmf.c_str()), 0);
  EXPECT_EQ(mftest::ReadFile(wmf), mftest::ReadFile(mftest::DataPath("ole_link.wmf")));
  EXPECT_EQ(OleGetCacheToWMF(mftest::DataPath("ole_embedded.cfb").c_str(), (dir_ / "none.wmf").c_str()), 4000);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.wmf"));
}

}  // namespace filekinds_test
