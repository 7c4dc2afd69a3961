// The zip reader against zip, unzip and Python's zipfile.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qlzipfile.h"

namespace zip_test {

using namespace QelCommon;
namespace fs = std::filesystem;

// Builds small archives with the command-line zip tool and Python's zipfile, opens them with
// QLZipFile, and compares the entries, sizes and bytes with what those tools report or with the
// known input. Each test gets its own scratch directory holding three input files, made in SetUp
// and removed in TearDown. Tests create archives through run(), reach them from C++ through
// path(), and drain entry streams with readAll(). Damage shows up as bad() on a stream, while an
// entry that cannot be read at all gives a null stream.
class ZipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() / ("oldcommon_zip_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    // A directory left by a killed run with the same process id would otherwise feed old archives
    // to zip, which updates an existing archive instead of starting afresh.
    fs::remove_all(dir);
    fs::create_directories(dir / "dir");
    std::ofstream(dir / "a.txt", std::ios::binary) << pattern(3000);
    std::ofstream(dir / "b.bin", std::ios::binary) << pattern(100000);
    std::ofstream(dir / "dir" / "c.txt", std::ios::binary) << "inner file";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs a shell command inside the scratch directory, so commands can use bare file names. A
  // failing command is recorded by EXPECT and the test carries on with whatever text came back.
  std::string run(const std::string& command) const {
    const fptest::CommandOutput out = fptest::RunCommand("cd '" + dir.string() + "' && " + command);
    EXPECT_TRUE(out.ok()) << command;
    return out.text;
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Bytes that can be recomputed for comparison. The i / 251 term stops the data from repeating
  // exactly every 256 bytes: index 1 gives 7, and index 251 gives (1757 + 1) % 256 = 222.
  static std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return s;
  }
  // Reads until a read delivers nothing. The last short block sets failbit yet still has bytes,
  // hence the gcount() test in the loop: a 10-byte entry fails its first read with gcount() 10, is
  // appended, and the next read yields 0. Callers must therefore check bad(), since fail() is set
  // after every complete read.
  static std::string readAll(std::istream& in) {
    std::string out;
    char block[1000];
    while (in.read(block, sizeof block) || in.gcount() > 0) out.append(block, static_cast<size_t>(in.gcount()));
    return out;
  }
  static std::string narrow(const UnicodeString& s) {
    std::string out;
    return s.toUTF8String(out);
  }
  // Names and lengths as unzip -l lists them.
  std::vector<std::pair<std::string, uint32_t>> unzipList(const std::string& archive) const {
    std::istringstream lines(run("unzip -l " + archive));
    std::vector<std::pair<std::string, uint32_t>> out;
    std::string line;
    // Counts the dashed lines of the listing. Entries stand between the first and the second, so
    // the header (0) and the totals line (2) are skipped.
    int rules = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("---------", 0) == 0) {
        ++rules;
        continue;
      }
      if (rules != 1) continue;
      std::istringstream f(line);
      std::string length, date, time, name;
      f >> length >> date >> time;
      // Takes the rest of the line after the blanks, so a name with spaces stays whole.
      std::getline(f >> std::ws, name);
      out.emplace_back(name, static_cast<uint32_t>(std::stoul(length)));
    }
    return out;
  }

  fs::path dir;
};

TEST_F(ZipFiles, EntriesAndBytesAsUnzipSeesThem) {
  run("zip -q -0 -r stored.zip a.txt dir b.bin && zip -q -9 -r deflated.zip a.txt dir b.bin");
  // Writing to a pipe means zipfile cannot seek back to fill in the local header, so sizes and CRC
  // follow the data in a descriptor. The stored entry holds the descriptor signature PK\x07\x08 in
  // its own data, so a reader that stops at the first match would cut it short.
  run("/usr/bin/python3 -c \"import zipfile, sys\n"
      "z=zipfile.ZipFile(sys.stdout.buffer, 'w')\n"
      "z.writestr('piped/deflated.txt', b'deflated through a pipe ' * 100, zipfile.ZIP_DEFLATED)\n"
      "z.writestr('piped/stored.txt', b'stored through a pipe, PK\\x07\\x08 inside', zipfile.ZIP_STORED)\n"
      "z.writestr('piped/empty.txt', b'', zipfile.ZIP_DEFLATED)\n"
      "z.close()\" | cat > piped.zip");
  for (const char* archive : {"stored.zip", "deflated.zip", "piped.zip"}) {
    SCOPED_TRACE(archive);
    const auto listed = unzipList(archive);
    QLZipFile zip(UnicodeString::fromUTF8(path(archive)));
    // Must stop the loop body on a mismatch, as the indexes below run over the listed entries.
    ASSERT_EQ(zip.getFileEntryCount(), listed.size());
    for (uint32_t i = 0; i < listed.size(); ++i) {
      QLZipFileEntry* e = zip.getFileEntry(i);
      EXPECT_EQ(narrow(e->getFileName()), listed[i].first);
      EXPECT_EQ(e->getUncompressedSize(), listed[i].second);
      EXPECT_EQ(zip.getFileEntry(e->getFileName()), e);
      std::istream* in = e->getUncompressedStream(false);
      ASSERT_NE(in, nullptr) << listed[i].first;
      const std::string bytes = readAll(*in);
      EXPECT_FALSE(in->bad());
      EXPECT_EQ(bytes, run("unzip -p " + std::string(archive) + " '" + listed[i].first + "'")) << listed[i].first;
    }
  }
  QLZipFile zip(path("deflated.zip").c_str());
  // Lookup by name is case-sensitive: the archive holds a.txt.
  EXPECT_EQ(zip.getFileEntry(u"A.TXT"), nullptr);
  QLZipFileEntry* folder = zip.getFileEntry(u"dir/");
  ASSERT_NE(folder, nullptr);
  // A directory entry gives an empty stream, not a null one.
  EXPECT_EQ(readAll(*folder->getUncompressedStream(false)), "");
  QLZipFileEntry* b = zip.getFileEntry(u"b.bin");
  EXPECT_EQ(b->getCompressionMethod(), 8);
  std::istream* first = b->getUncompressedStream(false);
  std::string head(10, '\0');
  first->read(head.data(), 10);
  // Asking again with false returns the same stream object, rewound. Ten bytes were already taken
  // through first, yet the full 100000 must come out, so an earlier pointer shares the new
  // position.
  std::istream* again = b->getUncompressedStream(false);
  EXPECT_EQ(first, again);
  EXPECT_EQ(readAll(*again), pattern(100000));
  EXPECT_EQ(readAll(*b->getCompressedStream(false)).size(), b->getCompressedSize());
}

TEST_F(ZipFiles, OwnStreamsOutliveTheArchive) {
  run("zip -q -9 deflated.zip a.txt b.bin");
  std::unique_ptr<std::istream> kept;
  std::unique_ptr<std::istream> raw;
  {
    // The inner scope destroys the archive before anything is read. Streams requested with true
    // belong to the caller, here the unique_ptrs, and must still deliver their bytes afterwards.
    QLZipFile zip(new std::ifstream(path("deflated.zip"), std::ios::binary), true);
    kept.reset(zip.getFileEntry(u"b.bin")->getUncompressedStream(true));
    raw.reset(zip.getFileEntry(u"a.txt")->getCompressedStream(true));
  }
  EXPECT_EQ(readAll(*kept), pattern(100000));
  EXPECT_FALSE(readAll(*raw).empty());
}

TEST_F(ZipFiles, DuplicatesOtherMethodsAndEncryption) {
  run("zip -q -P secret enc.zip a.txt");
  run("/usr/bin/python3 -W ignore -c \"import zipfile\n"
      "with zipfile.ZipFile('dup.zip', 'w') as z:\n"
      " z.writestr('same.txt', b'first'); z.writestr('same.txt', b'second')\n"
      "with zipfile.ZipFile('bz.zip', 'w', zipfile.ZIP_BZIP2) as z:\n"
      " z.writestr('b.txt', b'bzip2 data ' * 50)\"");
  QLZipFile dup(UnicodeString::fromUTF8(path("dup.zip")));
  ASSERT_EQ(dup.getFileEntryCount(), 2u);
  // With duplicate names, lookup by name finds the first entry; the second is reachable only by
  // index.
  EXPECT_EQ(dup.getFileEntry(u"same.txt"), dup.getFileEntry(0u));
  EXPECT_EQ(readAll(*dup.getFileEntry(1u)->getUncompressedStream(false)), "second");

  QLZipFile bz(UnicodeString::fromUTF8(path("bz.zip")));
  QLZipFileEntry* b = bz.getFileEntry(u"b.txt");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getCompressionMethod(), 12);
  // Method 12, bzip2, is not decompressed: the uncompressed stream is null while the raw bytes
  // stay available.
  EXPECT_EQ(b->getUncompressedStream(false), nullptr);
  EXPECT_NE(b->getCompressedStream(false), nullptr);

  QLZipFile enc(UnicodeString::fromUTF8(path("enc.zip")));
  QLZipFileEntry* a = enc.getFileEntry(u"a.txt");
  ASSERT_NE(a, nullptr);
  // Bit 0 of the flags marks an encrypted entry, for which no uncompressed stream is given.
  EXPECT_TRUE(a->getFlags() & 1);
  EXPECT_EQ(a->getUncompressedStream(true), nullptr);
}

TEST_F(ZipFiles, DamageAndImpossibleSizes) {
  run("zip -q -0 stored.zip a.txt && zip -q -9 deflated.zip b.bin");
  // One byte flipped in the middle of each entry's data.
  run("/usr/bin/python3 -c \"import struct\n"
      "for name in ('stored.zip', 'deflated.zip'):\n"
      " d=bytearray(open(name,'rb').read()); n,m=struct.unpack('<HH', d[26:30]); c=struct.unpack('<I', d[18:22])[0]\n"
      " d[30+n+m+c//2]^=0x01; open('flipped-'+name,'wb').write(bytes(d))\n"
      "def local(name, csize, usize, data):\n"
      " return struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0, 0, csize, usize, len(name), 0)+name+data\n"
      "open('huge.zip','wb').write(local(b'huge', 0x7FFFFFF0, 0x7FFFFFF0, b'tiny'))\n"
      "open('zip64.zip','wb').write(local(b'z64', 0xFFFFFFFF, 0xFFFFFFFF, b'tiny'))\n"
      "open('empty.zip','wb').write(struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 0, 0, 0, 0, 0))\"");
  // The flipped byte lies at 30 + name length + extra length + half the compressed size, so byte
  // 1500 of the data for the stored 3000-byte file. Its length is unchanged there, so only the
  // CRC-32 can reveal the damage, and bad() is checked after draining the stream.
  for (const char* name : {"flipped-stored.zip", "flipped-deflated.zip"}) {
    QLZipFile zip(UnicodeString::fromUTF8(path(name)));
    ASSERT_EQ(zip.getFileEntryCount(), 1u) << name;
    std::istream* in = zip.getFileEntry(0u)->getUncompressedStream(false);
    ASSERT_NE(in, nullptr);
    readAll(*in);
    EXPECT_TRUE(in->bad()) << name;
    // Started again, the same fault is found again.
    in = zip.getFileEntry(0u)->getUncompressedStream(false);
    // Restarting clears the error state left by the first pass.
    EXPECT_TRUE(in->good());
    readAll(*in);
    EXPECT_TRUE(in->bad()) << name;
  }
  // Both headers claim far more than the four bytes that follow; the second uses the zip64 marker
  // 0xFFFFFFFF without an extra field to hold real sizes. The entry is still listed, but has no
  // data and no streams.
  for (const char* name : {"huge.zip", "zip64.zip"}) {
    QLZipFile zip(UnicodeString::fromUTF8(path(name)));
    ASSERT_EQ(zip.getFileEntryCount(), 1u) << name;
    QLZipFileEntry* e = zip.getFileEntry(0u);
    EXPECT_FALSE(e->hasData());
    EXPECT_EQ(e->getCompressedStream(true), nullptr);
    EXPECT_EQ(e->getUncompressedStream(false), nullptr);
  }
  // This archive is just an end-of-directory record: no entries, yet still a zip file.
  QLZipFile empty(UnicodeString::fromUTF8(path("empty.zip")));
  EXPECT_EQ(empty.getFileEntryCount(), 0u);
  EXPECT_TRUE(QLZipFile::isZipFile(UnicodeString::fromUTF8(path("empty.zip"))));
  EXPECT_FALSE(QLZipFile::isZipFile(UnicodeString::fromUTF8(path("a.txt"))));
  EXPECT_FALSE(QLZipFile::isZipFile(path("missing.zip").c_str()));
  // Constructing on a missing file gives an archive with no entries, and an index past the end
  // returns null.
  QLZipFile missing(UnicodeString::fromUTF8(path("missing.zip")));
  EXPECT_EQ(missing.getFileEntryCount(), 0u);
  EXPECT_EQ(missing.getFileEntry(0u), nullptr);
}

// Python's zipfile reads the central directory; so do we, and walk the local headers only where
// the directory is missing or damaged.
TEST_F(ZipFiles, CentralDirectoryAsZipfileReadsIt) {
  // appended.zip still contains the bytes of the old a.txt, but its directory lists only the new
  // one, so walking local headers would find three entries instead of two. prefixed.zip puts 17
  // bytes of script before the archive, shifting every recorded offset. The streamed64 variants
  // lose the directory or have its offset overwritten with 0x7FFFFFFF.
  run("/usr/bin/python3 -W ignore -c \"import struct, sys, zipfile\n"
      "with zipfile.ZipFile('appended.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      " z.writestr('keep.txt', b'kept ' * 40); z.writestr('a.txt', b'old text ' * 30)\n"
      "z = zipfile.ZipFile('appended.zip', 'a', zipfile.ZIP_DEFLATED)\n"
      "old = z.getinfo('a.txt').header_offset\n"
      "z.writestr('a.txt', b'new text ' * 30)\n"
      "z.filelist = [i for i in z.filelist if i.header_offset != old]\n"
      "z.close()\n"
      "out = open('streamed64.zip', 'wb')\n"
      "class Pipe:\n"
      " def write(self, b): out.write(b); return len(b)\n"
      " def flush(self): pass\n"
      "with zipfile.ZipFile(Pipe(), 'w', zipfile.ZIP_DEFLATED) as z:\n"
      " with z.open('big.txt', 'w', force_zip64=True) as f: f.write(b'zip64 sizes after the data ' * 500)\n"
      " z.writestr('after.txt', b'an entry after the zip64 one')\n"
      " with z.open('stored64.bin', 'w', force_zip64=True) as f: f.write(b'')\n"
      " z.writestr('last.txt', b'last')\n"
      "out.close()\n"
      "d = open('streamed64.zip', 'rb').read()\n"
      "cd = d.find(b'PK\\x01\\x02')\n"
      "open('streamed64-no-directory.zip', 'wb').write(d[:cd])\n"
      "e = bytearray(d); at = e.rfind(b'PK\\x05\\x06'); e[at + 16:at + 20] = b'\\xff\\xff\\xff\\x7f'\n"
      "open('streamed64-bad-offset.zip', 'wb').write(bytes(e))\n"
      "open('prefixed.zip', 'wb').write(b'#!/bin/sh\\nexit 0\\n' + open('appended.zip', 'rb').read())\"");
  // zipfile's entries of an archive: name and bytes, in directory order.
  auto zipfileEntries = [this](const std::string& archive) {
    // Names are passed to the shell unquoted, so entries compared this way must have names without
    // spaces or shell characters.
    std::istringstream lines(run("/usr/bin/python3 -c \"import sys, zipfile\n"
                                 "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename)\" " + archive));
    std::vector<std::pair<std::string, std::string>> out;
    for (std::string name; std::getline(lines, name);)
      out.emplace_back(name, run("/usr/bin/python3 -c \"import sys, zipfile\n"
                                 "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\" " +
                                 archive + " " + name));
    return out;
  };
  auto ours = [this](const std::string& archive) {
    QLZipFile zip(UnicodeString::fromUTF8(path(archive)));
    std::vector<std::pair<std::string, std::string>> out;
    for (uint32_t i = 0; i < zip.getFileEntryCount(); ++i) {
      QLZipFileEntry* e = zip.getFileEntry(i);
      std::istream* in = e->getUncompressedStream(false);
      // Failures become marker strings, so a null or damaged stream shows up as a difference in
      // the compared lists.
      std::string bytes = in ? readAll(*in) : "(no data)";
      if (in && in->bad()) bytes = "(bad)";
      out.emplace_back(narrow(e->getFileName()), bytes);
    }
    return out;
  };
  const auto appended = zipfileEntries("appended.zip");
  ASSERT_EQ(appended.size(), 2u);
  EXPECT_EQ(ours("appended.zip"), appended);
  EXPECT_EQ(ours("prefixed.zip"), zipfileEntries("prefixed.zip"));
  const auto streamed = zipfileEntries("streamed64.zip");
  ASSERT_EQ(streamed.size(), 4u);
  EXPECT_EQ(ours("streamed64.zip"), streamed);
  // Without a usable directory the local headers give the same entries, zip64 descriptors read.
  EXPECT_EQ(ours("streamed64-no-directory.zip"), streamed);
  EXPECT_EQ(ours("streamed64-bad-offset.zip"), streamed);
  QLZipFile zip(UnicodeString::fromUTF8(path("streamed64.zip")));
  EXPECT_EQ(zip.getFileEntry(u"big.txt")->getUncompressedSize(), 27u * 500);
}

TEST_F(ZipFiles, BombStreamsInBoundedMemory) {
  const std::string tool = std::string(FORMPEN_SOURCE_DIR) + "/tools/fixtures/make_zip_bomb.py";
  run("/usr/bin/python3 -c \"import zipfile\n"
      "with zipfile.ZipFile('source.zip', 'w') as z:\n"
      " z.writestr('Formpen/Doc000/Files/internalfile', b'paper'); z.writestr('other.xml', b'<x/>')\" && "
      "/usr/bin/python3 '" + tool + "' source.zip bomb.zip 256");
  EXPECT_LT(fs::file_size(path("bomb.zip")), 1u << 20);
  QLZipFile zip(UnicodeString::fromUTF8(path("bomb.zip")));
  QLZipFileEntry* paper = zip.getFileEntry(u"Formpen/Doc000/Files/internalfile");
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->getUncompressedSize(), 256u << 20);
  // ru_maxrss is a peak that never falls, so the difference taken after the loop catches the
  // highest use during reading. On Linux it counts KiB, making the limit 64 MiB for a 256 MiB
  // entry.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  std::istream* in = paper->getUncompressedStream(false);
  ASSERT_NE(in, nullptr);
  // Only counts the bytes; collecting them with readAll() would itself use the memory being
  // measured.
  uint64_t total = 0;
  char block[65536];
  while (in->read(block, sizeof block) || in->gcount() > 0) total += static_cast<uint64_t>(in->gcount());
  EXPECT_EQ(total, 256u << 20);
  EXPECT_TRUE(in->bad());  // its CRC-32 is 0
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB";
  EXPECT_EQ(readAll(*zip.getFileEntry(u"other.xml")->getUncompressedStream(false)), "<x/>");
}

}  // namespace zip_test
