// Copies between storages, commits, stream clones and class streams, judged by
// python3-olefile's reading of the files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ole/storage.h"
#include "fptest/run_command.h"

namespace {

// A temporary directory that lives as long as the test's scope. The tests declare it first, so it
// is removed after their other locals are gone. path stays empty when mkdtemp fails.
struct Scratch {
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "ole-test-XXXXXX").string();
    if (mkdtemp(t.data())) path = t;
  }
  ~Scratch() {
    // With an error code remove_all reports a failure instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const char* n) const { return path + "/" + n; }
  std::string path;
};

// Makes one shell word of any text: a quote inside closes the quoted part, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Every stream of the file as "path=bytes" lines, and every storage's class, by olefile.
std::string Hex(const std::string& s) {
  std::string out;
  char b[3];
  // Unsigned, so that a byte such as 0xA0 prints as a0; a negative char would be widened to
  // ffffffa0 and cut to ff by the three-byte buffer.
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// Lists the root's class first and then the entries in sorted order, so the expected text does not
// depend on the order in the file. Errors of the script land in the same text and make the
// comparison fail with their message.
std::string Olefile(const std::string& file) {
  const std::string script =
      "import olefile,sys\n"
      "o=olefile.OleFileIO(sys.argv[1])\n"
      "print('root', o.root.clsid)\n"
      "for e in sorted(o.listdir(streams=True, storages=True)):\n"
      "  p='/'.join(e)\n"
      "  if o.get_type(e)==olefile.STGTY_STREAM: print(p, o.openstream(e).read().hex())\n"
      "  else: print(p, o.getclsid(e))\n";
  return fptest::RunCommand("/usr/bin/python3 -c " + Quote(script) + " " + Quote(file) + " 2>&1").text;
}

// The ASSERT macros need a function returning void, and a failure leaves only this helper: the
// calling test runs on. The stream is released here, so it is not left open in the storage.
void PutStream(ole::IStorage* s, const char16_t* name, const std::string& bytes) {
  ole::IStream* st = nullptr;
  ASSERT_EQ(s->CreateStream(name, 0x1012, &st), ole::S_OK);
  uint32_t wrote = 0;
  ASSERT_EQ(st->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &wrote), ole::S_OK);
  st->Release();
}

// Sixteen consecutive bytes from first. Clsid(0x10) holds 10 to 1F and is printed as
// 13121110-1514-1716-1819-1A1B1C1D1E1F, because the first three fields are stored with their low
// byte first.
ole::CLSID Clsid(uint8_t first) {
  ole::CLSID c;
  for (int i = 0; i < 16; ++i) c.bytes[i] = static_cast<uint8_t>(first + i);
  return c;
}

TEST(OleServices, CopyToMergesStoragesAndReplacesStreams) {
  Scratch dir;
  ole::IStorage* src = nullptr;
  ASSERT_EQ(ole::StgCreateDocfile((dir / "src.cfb").c_str(), 0x1012, &src), ole::S_OK);
  ASSERT_EQ(src->SetClass(Clsid(0x10)), ole::S_OK);
  PutStream(src, u"A", "alpha");
  ole::IStorage* sub = nullptr;
  ASSERT_EQ(src->CreateStorage(u"Sub", 0x1012, &sub), ole::S_OK);
  ASSERT_EQ(sub->SetClass(Clsid(0x40)), ole::S_OK);
  PutStream(sub, u"B", "bravo");
  // A copy into itself would never end.
  EXPECT_EQ(src->CopyTo(sub), ole::STG_E_ACCESSDENIED);
  sub->Release();
  // No Commit came before this; the copy below reads what the release left in src.cfb.
  src->Release();

  ole::IStorage* dst = nullptr;
  ASSERT_EQ(ole::StgCreateDocfile((dir / "dst.cfb").c_str(), 0x1012, &dst), ole::S_OK);
  // Longer than the source's five bytes, so a copy that only wrote over the start would leave a
  // tail in the listing.
  PutStream(dst, u"A", "old bytes, longer");
  PutStream(dst, u"Keep", "kept");
  ole::IStorage* dsub = nullptr;
  ASSERT_EQ(dst->CreateStorage(u"Sub", 0x1012, &dsub), ole::S_OK);
  // The source's Sub has B and not C: both must be there afterwards, which tells merging from
  // replacing.
  PutStream(dsub, u"C", "charlie");
  dsub->Release();
  ASSERT_EQ(ole::StgOpenStorage((dir / "src.cfb").c_str(), 0x10, &src), ole::S_OK);
  ASSERT_EQ(src->CopyTo(dst), ole::S_OK);
  src->Release();
  // The copy is on disk once committed, while the destination is still open.
  ASSERT_EQ(dst->Commit(0), ole::S_OK);
  std::string listing = Olefile(dir / "dst.cfb");
  dst->Release();
  EXPECT_EQ(listing,
            "root 13121110-1514-1716-1819-1A1B1C1D1E1F\n"  // the source's class
            "A " + Hex("alpha") + "\n" +
            "Keep " + Hex("kept") + "\n" +
            "Sub 43424140-4544-4746-4849-4A4B4C4D4E4F\n"
            "Sub/B " + Hex("bravo") + "\n" +
            "Sub/C " + Hex("charlie") + "\n")
      << listing;
  // Releasing the destination must not change what the commit had written.
  EXPECT_EQ(Olefile(dir / "dst.cfb"), listing);
}

TEST(OleServices, CommitKeepsTheFileLockedAndClonesReadOnTheirOwn) {
  Scratch dir;
  std::string path = dir / "c.cfb";
  ole::IStorage* root = nullptr;
  ASSERT_EQ(ole::StgCreateDocfile(path.c_str(), 0x1012, &root), ole::S_OK);
  PutStream(root, u"S", "0123456789");
  ASSERT_EQ(root->Commit(0), ole::S_OK);
  ole::IStorage* second = nullptr;
  EXPECT_EQ(ole::StgOpenStorage(path.c_str(), 0x12, &second), ole::STG_E_SHAREVIOLATION);

  ole::IStream* s = nullptr;
  ASSERT_EQ(root->OpenStream(u"S", 0x12, &s), ole::S_OK);
  char buf[4] = {};
  uint32_t got = 0;
  ASSERT_EQ(s->Read(buf, 3, &got), ole::S_OK);
  ole::IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), ole::S_OK);
  // The clone starts where the original stood when it was cloned, at offset 3, hence "34" and not
  // "01".
  ASSERT_EQ(clone->Read(buf, 2, &got), ole::S_OK);
  EXPECT_EQ(std::string(buf, got), "34");
  ASSERT_EQ(s->Read(buf, 2, &got), ole::S_OK);
  EXPECT_EQ(std::string(buf, got), "34");  // the original's pointer did not move with the clone's
  clone->Release();
  // Still open through the original: the element stays busy.
  EXPECT_EQ(root->DestroyElement(u"S"), ole::STG_E_ACCESSDENIED);
  // The original stands at offset 5 after its two reads. From the start, the 16 bytes of the class
  // cover all ten old ones; without the seek "01234" would remain in front.
  ASSERT_EQ(s->Seek(0, ole::STREAM_SEEK_SET, nullptr), ole::S_OK);
  ASSERT_EQ(ole::WriteClassStm(s, Clsid(0xA0)), ole::S_OK);
  EXPECT_EQ(s->Commit(0), ole::S_OK);
  s->Release();
  root->Release();
  std::string listing = Olefile(path);
  std::string cls;
  // The stream holds the class as its plain bytes, A0 to AF, without the regrouping seen in the
  // printed form of a storage's class.
  for (int i = 0; i < 16; ++i) cls += static_cast<char>(0xA0 + i);
  // This root was given no class, so nothing follows "root " in the listing.
  EXPECT_EQ(listing, "root \nS " + Hex(cls) + "\n") << listing;
  EXPECT_EQ(ole::WriteClassStm(nullptr, Clsid(0)), ole::STG_E_INVALIDPOINTER);
}

}  // namespace
