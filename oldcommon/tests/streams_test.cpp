// File, inflater and gzip streams, judged by Python's zlib and gzip and by gzip itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fptest/failed_write.h"
#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qlfilestream.h"
#include "oldcommon/qlgzipstream.h"
#include "oldcommon/qlinflaterstream.h"

namespace streams_test {

using namespace QelCommon;
namespace fs = std::filesystem;

// A folder of its own per test, removed at the end.
class StreamFiles : public ::testing::Test {
 protected:
  // The test name and process id keep tests that run at the same time out of each other's folders.
  // Removing the folder first clears what an earlier run with the same id may have left when it
  // ended before TearDown.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("oldcommon_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Runs a shell command in the folder; fails the test when it fails.
  std::string run(const std::string& command) const {
    // The check is an EXPECT because an ASSERT needs a function that returns void; after a failure
    // the caller still gets whatever text the command printed.
    const fptest::CommandOutput out = fptest::RunCommand("cd '" + dir.string() + "' && " + command);
    EXPECT_TRUE(out.ok()) << command;
    return out.text;
  }
  // The data pattern Python writes too: bytes (i * 7 + i / 251) mod 256.
  static std::string pattern(size_t n) {
    // The i / 251 term keeps the bytes from simply repeating every 256: at i = 251 the sum is 1757
    // + 1 = 1758, which gives 222. The Python scripts use the same formula, so a change here must
    // be made in kPython as well.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return s;
  }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Reads to the end through the stream's own error handling (a damaged stream turns bad).
  static std::string readAll(std::istream& in) {
    std::string out;
    // The last read comes up short and sets the fail bit, yet its bytes still count, hence the
    // gcount test. With 4097 bytes there are four full blocks, then 97 bytes, then a read of none
    // that ends the loop.
    char block[1000];
    while (in.read(block, sizeof block) || in.gcount() > 0) out.append(block, static_cast<size_t>(in.gcount()));
    return out;
  }
  static icu::UnicodeString wide(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

  fs::path dir;
};

// The double quote opened after -c is left open on purpose: each caller adds its own script and
// closes the quote at the end.
constexpr const char* kPython = "/usr/bin/python3 -c \"P=lambda n: bytes((i*7+i//251)%256 for i in range(n));";

TEST_F(StreamFiles, InflaterReadsPythonRawDeflate) {
  // The window size of -15 makes zlib write raw deflate data without header or trailer. The
  // lengths cover nothing, a single byte, both sides of 4096 and a megabyte. For the cut file,
  // zlib itself records how many bytes half of the data still yields.
  run(std::string(kPython) +
      "import zlib\n"
      "for n in (0, 1, 4095, 4096, 4097, 1<<20):\n"
      " c=zlib.compressobj(9, zlib.DEFLATED, -15); open('raw%d' % n,'wb').write(c.compress(P(n))+c.flush())\n"
      "d=open('raw1048576','rb').read(); cut=d[:len(d)//2]; open('cut','wb').write(cut)\n"
      "open('cut.len','w').write(str(len(zlib.decompressobj(-15).decompress(cut))))\"");
  for (size_t n : {0u, 1u, 4095u, 4096u, 4097u, 1u << 20}) {
    const std::string data = slurp(path("raw" + std::to_string(n)));
    for (bool copy : {false, true}) {
      std::string held = data;
      // Without a copy the stream reads from held, so held has to outlive it; being declared
      // first, it is destroyed last.
      QLInflaterStream in(held.data(), static_cast<uint32_t>(held.size()), copy);
      if (copy) held.assign(held.size(), 'x');  // the stream holds its own copy
      EXPECT_EQ(readAll(in), pattern(n)) << n;
      // A normal end sets eof and fail but not bad, which is how callers tell it from damaged
      // data.
      EXPECT_TRUE(in.eof() && in.fail() && !in.bad()) << n;
      // reset has to clear the state bits and also go back to the first byte, since the whole text
      // is expected a second time.
      in.reset();
      EXPECT_TRUE(in.good());
      EXPECT_EQ(readAll(in), pattern(n)) << "again " << n;
    }
  }
  // Cut in the middle: every byte zlib can decode arrives, then the stream is bad.
  const std::string cut = slurp(path("cut"));
  QLInflaterStream in(cut.data(), static_cast<uint32_t>(cut.size()), false);
  const std::string got = readAll(in);
  EXPECT_TRUE(in.bad());
  EXPECT_EQ(got.size(), std::stoul(slurp(path("cut.len"))));
  EXPECT_EQ(got, pattern(1 << 20).substr(0, got.size()));
  // reset works after damage too, and the second reading stops at the same byte as the first.
  in.reset();
  EXPECT_TRUE(in.good());
  EXPECT_EQ(readAll(in).size(), got.size());
  // A reserved block type is damage from the first byte.
  const char reserved[] = {0x07, 0x00, 0x00};
  // The three low bits of 0x07 are all set: the first marks the final block and the other two give
  // block type 3, which deflate reserves.
  QLInflaterStream bad(reserved, 3, false);
  EXPECT_TRUE(readAll(bad).empty());
  EXPECT_TRUE(bad.bad());
  // No input at all counts as an end and not as damage, unlike a stream that breaks off in the
  // middle.
  QLInflaterStream empty(nullptr, 0, false);
  EXPECT_EQ(empty.get(), EOF);
  EXPECT_FALSE(empty.bad());
}

TEST_F(StreamFiles, GzipOutputPassesGzip) {
  { QLGzipOStream nothing(wide(path("empty.gz"))); }
  // Even with nothing written the destructor completes a valid file: 10 bytes of header, 2 of
  // empty deflate data and 8 of trailer.
  EXPECT_EQ(fs::file_size(path("empty.gz")), 20u);
  {
    QLGzipOStream abc(wide(path("abc.gz")));
    // flush completes the gzip data, so the file has its final 23 bytes (10 + 5 + 8) while the
    // stream is still open. It cannot be used as a mere sync between two writes.
    abc << "abc" << std::flush;
    EXPECT_EQ(fs::file_size(path("abc.gz")), 23u);
    abc << "more";  // after the data is complete: refused, not lost unseen
    EXPECT_TRUE(abc.bad());
  }
  EXPECT_EQ(fs::file_size(path("abc.gz")), 23u);
  const std::string big = pattern(1 << 20);
  {
    // The file is declared before the gzip stream and so is closed after it; the end of the data
    // is written only when the gzip stream is destroyed.
    std::ofstream file(path("big.gz"), std::ios::binary);
    QLGzipOStream out(file);
    out.write(big.data(), static_cast<std::streamsize>(big.size()));
  }
  run("gzip -t empty.gz abc.gz big.gz");
  EXPECT_EQ(run("zcat empty.gz"), "");
  EXPECT_EQ(run("zcat abc.gz"), "abc");
  EXPECT_EQ(run("zcat big.gz"), big);
  // The time field is zero, so the header does not depend on when the file was written. The
  // explicit length is needed because the literal contains null bytes.
  EXPECT_EQ(slurp(path("abc.gz")).substr(0, 10), std::string("\x1F\x8B\x08\0\0\0\0\0\x02\x0B", 10));

  QLGzipOStream nowhere(wide(path("no/such/folder/x.gz")));
  EXPECT_TRUE(nowhere.fail());
}

// A gzip file whose writing fails part-way (a size limit, an ending signal) is reported by the
// stream and leaves the older file of its name; a complete one replaces it.
TEST_F(StreamFiles, GzipFileReplacesWholeOrNotAtAll) {
  // The temporary stream ends with this statement, so the older file is closed and complete before
  // the first attempt to replace it.
  std::ofstream(path("old.gz"), std::ios::binary) << "the user's older file";
  const std::string big = pattern(1 << 20);
  auto write = [&] {
    QLGzipOStream out(wide(path("old.gz")));
    out.write(big.data(), static_cast<std::streamsize>(big.size()));
    // flush makes a failure show in bad() while the state can still be asked; an error first met
    // in the destructor could not be returned.
    out.flush();
    return out.bad();
  };
  for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal})
    fptest::ExpectFailedWriteKeepsFolder(dir.string(), cut, 4096, write);
  // The same write without a cut has to succeed, and the content shows that the older file has
  // been replaced completely.
  EXPECT_FALSE(write());
  EXPECT_EQ(run("zcat old.gz"), big);
}

TEST_F(StreamFiles, GzipInputFromFilesAndStreams) {
  const std::string text = pattern(100000);
  std::ofstream(path("text.bin"), std::ios::binary) << text;
  // -N stores the file name in the header and -k keeps text.bin. two.gz receives two complete gzip
  // members one after the other.
  run("cp text.bin plain.bin && gzip -9 -N -k text.bin && printf 'part one,' | gzip > two.gz && "
      "printf 'part two' | gzip >> two.gz");
  // The flag byte 0x1e announces an extra field, a name, a comment and a header checksum, and a
  // reader has to step over all four to find the data. The checksum is the low half of the CRC-32
  // of the header bytes before it. The other files are half a gzip file, one with a single bit
  // flipped near the middle, and one whose method byte is 7 where deflate is 8.
  run(std::string(kPython) +
      "import gzip, struct, zlib\n"
      "data=P(100000); c=zlib.compressobj(9, zlib.DEFLATED, -15); body=c.compress(data)+c.flush()\n"
      "extra=b'AB'+struct.pack('<H',3)+b'xyz'\n"
      "head=b'\\x1f\\x8b\\x08\\x1e'+struct.pack('<I',0)+b'\\x02\\x03'+struct.pack('<H',len(extra))+extra+b'name.txt\\0a comment\\0'\n"
      "head+=struct.pack('<H', zlib.crc32(head) & 0xffff)\n"
      "trailer=struct.pack('<II', zlib.crc32(data), len(data))\n"
      "open('flags.gz','wb').write(head+body+trailer)\n"
      "g=gzip.compress(data); open('cut.gz','wb').write(g[:len(g)//2])\n"
      "open('cut.len','w').write(str(len(zlib.decompressobj(31).decompress(g[:len(g)//2]))))\n"
      "flip=bytearray(g); flip[len(g)//2]^=0x10; open('flip.gz','wb').write(bytes(flip))\n"
      "open('method7.bin','wb').write(b'\\x1f\\x8b\\x07\\x00rest of it')\"");

  // plain.bin is not compressed and must come through unchanged. Each file is read both by name
  // and through a stream that the caller opened.
  for (const char* name : {"text.bin.gz", "flags.gz", "plain.bin"}) {
    QLGzipStream file(wide(path(name)));
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(readAll(file), text) << name;
    EXPECT_FALSE(file.bad()) << name;
    std::ifstream source(path(name), std::ios::binary);
    QLGzipStream stream(source);
    EXPECT_EQ(readAll(stream), text) << name;
    EXPECT_FALSE(stream.bad()) << name;
  }
  QLGzipStream members(path("two.gz").c_str());
  // Members that follow each other read as one text, with no end of file between them.
  EXPECT_EQ(readAll(members), "part one,part two");
  std::ifstream method7(path("method7.bin"), std::ios::binary);
  QLGzipStream passed(method7);
  // The first two bytes look like gzip but the method is not deflate, so the input is passed
  // through, including the bytes already taken to examine the header. The length of 14 keeps the
  // null byte in the expected text.
  EXPECT_EQ(readAll(passed), std::string("\x1f\x8b\x07\x00rest of it", 14));
  std::istringstream one("a");
  // A single byte is too short even for the two-byte gzip mark and must still be handed on.
  QLGzipStream tiny(one);
  EXPECT_EQ(readAll(tiny), "a");

  const size_t decodable = std::stoul(slurp(path("cut.len")));
  {
    std::ifstream source(path("cut.gz"), std::ios::binary);
    QLGzipStream cut(source);
    const std::string got = readAll(cut);
    EXPECT_TRUE(cut.bad());
    EXPECT_EQ(got.size(), decodable);
    EXPECT_EQ(got, text.substr(0, got.size()));
    QLGzipStream cutFile(wide(path("cut.gz")));
    EXPECT_EQ(readAll(cutFile).size(), decodable);
    EXPECT_TRUE(cutFile.bad());
  }
  for (bool fileForm : {false, true}) {
    std::ifstream source(path("flip.gz"), std::ios::binary);
    // The pointer lets one loop cover both constructors; it is declared after source, so the
    // stream that reads from source is destroyed first.
    std::unique_ptr<QLGzipStream> flip = fileForm ? std::make_unique<QLGzipStream>(wide(path("flip.gz")))
                                                  : std::make_unique<QLGzipStream>(source);
    const std::string got = readAll(*flip);
    EXPECT_TRUE(flip->bad()) << fileForm;  // the CRC-32 or the data itself tells
    // How much arrives before the damage shows depends on where it lies, so only the upper limit
    // is checked.
    EXPECT_LE(got.size(), text.size());
  }
  QLGzipStream missing(wide(path("missing.gz")));
  EXPECT_FALSE(missing.is_open());
  EXPECT_EQ(missing.get(), EOF);
  QLGzipStream folder(wide(dir.string()));
  EXPECT_FALSE(folder.is_open());
}

TEST_F(StreamFiles, FileStreamModes) {
  // The name holds characters beyond ASCII, one of them a surrogate pair in UTF-16, so opening by
  // UTF-16 name has to convert pairs correctly for the file to be found under its UTF-8 name.
  const std::string name = path("日本\U0001F600.txt");
  const icu::UnicodeString w = wide(name);
  {
    QELFileStream out(w.getBuffer(), std::ios_base::out | std::ios_base::binary);
    ASSERT_TRUE(out.is_open());
    out << "first version, long";
  }
  {
    QELFileStream out(w.getBuffer(), std::ios_base::out);  // "w": truncates
    out << "short";
  }
  EXPECT_EQ(slurp(name), "short");
  {
    QELFileStream out(w.getBuffer(), std::ios_base::out | std::ios_base::app);
    out << "+tail";
  }
  EXPECT_EQ(slurp(name), "short+tail");
  {
    QLIFileStream both(w.getBuffer(), std::ios_base::in | std::ios_base::out);  // "a+"
    std::string word;
    both >> word;
    EXPECT_EQ(word, "short+tail");
    // Reading the word ran into the end of the file and set eof. The text written next goes to the
    // end because the mode appends.
    both.clear();
    both.rdbuf()->sputn("!", 1);
  }
  EXPECT_EQ(slurp(name), "short+tail!");
  {
    // unget puts back the last character read, also after a look ahead or a told position.
    QLIFileStream again(w.getBuffer(), std::ios_base::binary);
    EXPECT_EQ(again.get(), 's');
    EXPECT_EQ(again.peek(), 'h');
    // The position itself is of no interest; the call is made because asking for it must not spoil
    // the unget that follows.
    again.tellg();
    EXPECT_TRUE(again.unget().good());
    EXPECT_EQ(again.get(), 's');
    char two[2];
    again.read(two, 2);
    EXPECT_TRUE(again.unget().good());
    EXPECT_EQ(again.get(), 'o');
    // What is left is known to a reader that takes what the stream holds at hand.
    EXPECT_EQ(again.rdbuf()->in_avail(), 8);
    // Three of the 11 bytes have been taken, so 8 remain, and ignoring exactly 8 uses them up
    // without reading past the end.
    again.ignore(8);
    EXPECT_EQ(again.rdbuf()->in_avail(), 0);
  }
  QLIFileStream in(w.getBuffer(), std::ios_base::binary);
  EXPECT_EQ(readAll(in), "short+tail!");
  in.open(w.getBuffer());
  EXPECT_TRUE(in.fail());  // already open
  // The state is cleared before the first close so that the failure checked afterwards can come
  // only from closing a second time.
  in.clear();
  in.close();
  EXPECT_FALSE(in.is_open());
  in.close();
  EXPECT_TRUE(in.fail());
  const icu::UnicodeString folder = wide(dir.string());
  // On Linux a folder can be opened for reading with fopen, so a successful open alone does not
  // show that the name is a file.
  QLIFileStream notAFile(folder.getBuffer());
  EXPECT_FALSE(notAFile.is_open());
  EXPECT_TRUE(notAFile.fail());

  // A buffer made from an existing FILE* does not own it: after the buffer is gone, the caller can
  // still write to the file and must close it.
  FILE* borrowed = std::fopen(path("borrowed").c_str(), "w+");
  { QLFileStreamBuf buf(borrowed); }
  EXPECT_GE(std::fputs("still open", borrowed), 0);
  EXPECT_EQ(std::fclose(borrowed), 0);
  // ate adds nothing to the fopen mode text, so out with trunc is plain "w"; flags that ask for no
  // access at all give an empty text.
  EXPECT_STREQ(QLFileStreamBuf::modeText(std::ios_base::out | std::ios_base::ate | std::ios_base::trunc), "w");
  EXPECT_STREQ(QLFileStreamBuf::modeText(std::ios_base::in | std::ios_base::out | std::ios_base::trunc | std::ios_base::binary), "w+b");
  EXPECT_STREQ(QLFileStreamBuf::modeText(0), "");
}

}  // namespace streams_test
