// Memory streams: blocks, lazy sources, seeking, searching and the table checksum.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qlmemstream.h"

namespace mem_stream_test {

using namespace QelCommon;

// Checks a memory stream that pulls blocks from a source on demand and can also be written,
// searched, trimmed and copied. The generated letters serve as the reference, so any block can be
// compared with a slice of the same string. CountingSource reveals when the stream reads its
// source and when it releases it. Small block sizes put matches and line ends across block
// borders, and the checksum is compared with fontTools.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  // The step i / 97 shifts the alphabet now and then. Without it the text would repeat every 26
  // bytes, and data from a wrong offset could pass.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 97) % 26);
  return s;
}

// A source that counts how far it has been read, to show that reading is lazy.
struct CountingSource : std::istringstream {
  explicit CountingSource(const std::string& s, bool* deleted = nullptr) : std::istringstream(s), deleted(deleted) {}
  ~CountingSource() override {
    // The flag is set through a pointer held by the source, so the flag must outlive it. Null
    // means that nobody is watching.
    if (deleted) *deleted = true;
  }
  bool* deleted;
};

TEST(QLMemStream, BlocksOfASource) {
  // The stream takes over the source through its last argument, so this pointer is for looking
  // only and must not be deleted here.
  auto* source = new CountingSource(pattern(20000));
  QLMemStream s(source, 8192, true);
  EXPECT_EQ(source->tellg(), 0);  // nothing read yet
  const char* p = nullptr;
  EXPECT_EQ(s.getBuffer(p), 8192u);
  EXPECT_EQ(std::string(p, 10), pattern(10));
  EXPECT_EQ(s.getBuffer(p), 8192u);
  // The rest after two full blocks: 20000 - 2 * 8192 = 3616.
  EXPECT_EQ(s.getBuffer(p), 3616u);
  EXPECT_EQ(std::string(p, 3616), pattern(20000).substr(16384));
  EXPECT_EQ(s.getBuffer(p), 0u);
  EXPECT_EQ(s.length(), 20000u);
  std::string all;
  s.appendToString(all);
  EXPECT_EQ(all, pattern(20000));

  // The end itself is a valid position, one beyond it is not. The refused seek leaves the position
  // at 20000, as the next line checks.
  EXPECT_EQ(s.rdbuf()->pubseekpos(20000, std::ios_base::in), std::streampos(20000));
  EXPECT_EQ(s.rdbuf()->pubseekpos(20001, std::ios_base::in), std::streampos(-1));
  EXPECT_EQ(s.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in), std::streampos(20000));
  // Putting back at a block's start reaches the previous block's last byte only.
  s.rdbuf()->pubseekpos(8192, std::ios_base::in);
  const char last = pattern(20000)[8191];
  EXPECT_EQ(s.rdbuf()->sputbackc(last), static_cast<unsigned char>(last));
  // The put-back byte forms the end of the previous block, so one byte remains there before
  // reading crosses into the next.
  EXPECT_EQ(s.rdbuf()->getRemains(), 1u);
  EXPECT_EQ(s.rdbuf()->sbumpc(), static_cast<unsigned char>(last));
  EXPECT_EQ(s.rdbuf()->sgetc(), static_cast<unsigned char>(pattern(20000)[8192]));
  s.rdbuf()->pubseekpos(0, std::ios_base::in);
  EXPECT_EQ(s.rdbuf()->sputbackc('a'), EOF);
}

TEST(QLMemStream, WritingGrowsAndOverwrites) {
  QLMemStream s;
  EXPECT_EQ(s.rdbuf()->getGrowBytes(), 8192u);
  // One byte more than a block, so the data needs a second one.
  s.append(std::string(8193, 'x'));
  EXPECT_EQ(s.length(), 8193u);
  s.setGrowBytes(100);
  // The block size stays as it was once the stream holds data.
  EXPECT_EQ(s.rdbuf()->getGrowBytes(), 8192u);
  std::string back((std::istreambuf_iterator<char>(s)), {});
  EXPECT_EQ(back, std::string(8193, 'x'));

  QLMemStream over(new std::istringstream("0123456789"), 4, true);
  // Writing starts at position 0 over data still in the source. The remaining eight bytes must
  // survive, and the length stays 10.
  over.writeStr("ab");
  EXPECT_EQ(over.length(), 10u);
  std::string text;
  over.appendToString(text);
  EXPECT_EQ(text, "ab23456789");
  // This moves the read position alone. Asking for the position in both directions afterwards
  // reports the write position, 2, after the two letters written.
  over.rdbuf()->pubseekpos(6, std::ios_base::in);
  EXPECT_EQ(over.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in | std::ios_base::out), std::streampos(2));
  EXPECT_EQ(over.get(), '2');  // the read position followed the write position
  QLMemStream zero(nullptr, 0, false);
  EXPECT_EQ(zero.rdbuf()->getGrowBytes(), 8192u);
  // The explicit length carries the zero byte along; a plain literal would end at it.
  std::string embedded("a\0b", 3);
  zero += embedded;
  EXPECT_EQ(zero.size(), 3u);
}

TEST(QLMemStream, SearchSkipAndLines) {
  std::string data = pattern(300);
  // The match covers bytes 126 to 131, with two of its letters in the first block. Capitals do not
  // occur in the pattern, so there is no other match.
  data.replace(126, 6, "NEEDLE");  // across the block boundary at 128
  QLMemStream s(new std::istringstream(data), 128, true);
  EXPECT_TRUE(s.searchSeek("NEEDLE"));
  EXPECT_EQ(s.tellg(), 126);
  // A search that fails must put the read position back, even though it has read on to the end.
  EXPECT_FALSE(s.searchSeek("no such text anywhere"));
  EXPECT_EQ(s.tellg(), 126);
  EXPECT_FALSE(s.skipSeek("NXEDL"));
  EXPECT_EQ(s.tellg(), 126);
  // A match moves past the text: 126 + 5 = 131. A mismatch in the middle, as above, moves nothing.
  EXPECT_TRUE(s.skipSeek("NEEDL"));
  EXPECT_EQ(s.tellg(), 131);

  // Blocks of two bytes split both line ends between \r and \n. The seek must still take each pair
  // as one and go past the empty line too, stopping at b.
  QLMemStream lines(new std::istringstream("a\r\n\r\nb"), 2, true);
  lines.seekEOL();
  EXPECT_EQ(lines.get(), 'b');
  QLMemStream flat(new std::istringstream("no line end"), 4, true);
  flat.seekEOL();
  EXPECT_EQ(flat.tellg(), 11);
}

TEST(QLMemStream, TrimRemoveAndSources) {
  QLMemStream s(new std::istringstream(pattern(20)), 8, true);
  s.seekg(15);
  // The read position 15 lies beyond the new end and is pulled back to 10.
  s.trim(10);
  EXPECT_EQ(s.length(), 10u);
  EXPECT_EQ(s.tellg(), 10);
  // Trimming to more than the length does not extend the stream.
  s.trim(30);
  EXPECT_EQ(s.length(), 10u);
  // A new source continues after the bytes already held instead of replacing them.
  s.setSource(new std::istringstream("+more"), true);
  std::string text;
  s.appendToString(text);
  EXPECT_EQ(text, pattern(10) + "+more");

  bool deleted = false;
  {
    QLMemStream lazy(new CountingSource(pattern(100000), &deleted), 8192, true);
    lazy.get();
  }
  EXPECT_TRUE(deleted);  // never read to its end, still released
  deleted = false;
  QLMemStream removed(new CountingSource(pattern(100), &deleted), 16, true);
  removed.get();
  // The error flag is set by hand so that erase has to clear it as well as the data.
  removed.setstate(std::ios_base::failbit);
  removed.erase();
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(removed.good());
  EXPECT_TRUE(removed.isEmpty());

  QLMemStream copied(new std::istringstream(pattern(1000)), 64, true);
  // The copy starts at the original's position but moves on its own. Were the position shared, the
  // second get would return the byte after this one.
  copied.seekg(100);
  QLMemStream copy(copied);
  EXPECT_EQ(copy.tellg(), 100);
  EXPECT_EQ(copy.length(), 1000u);
  EXPECT_EQ(copied.get(), pattern(1000)[100]);
  EXPECT_EQ(copy.get(), pattern(1000)[100]);

  QLMemStream into(nullptr, 16, false);
  std::istringstream from(pattern(50));
  // The limit applies although the source has 50 bytes.
  EXPECT_EQ(into.copyStream(from, 40), 40u);
  EXPECT_EQ(into.length(), 40u);
  std::string got;
  into.appendToString(got);
  EXPECT_EQ(got, pattern(40));

  QLMemStream window(new std::istringstream(pattern(100)), 16, true);
  // Without kept memory just one pass forward is made here; the text must still come out whole.
  window.setKeepMemory(false);
  std::string read((std::istreambuf_iterator<char>(window)), {});
  EXPECT_EQ(read, pattern(100));
}

TEST(QLMemStream, TableChecksumsAsFontTools) {
  QLMemStream five;
  five.append(std::string("\x00\x00\x00\x01\x02", 5));
  // The fifth byte is padded with zeros to a full word: 0x00000001 + 0x02000000 = 0x02000001.
  EXPECT_EQ(five.calcOTFTableChecksum(), 0x2000001u);
  EXPECT_EQ(QLMemStream().calcOTFTableChecksum(), 0u);

  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(font));
  const fptest::CommandOutput out = fptest::RunCommand(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.sfnt import calcChecksum\n"
      "f=TTFont('" + font + "')\n"
      "for tag, entry in f.reader.tables.items(): print(entry.offset, entry.length, calcChecksum(f.reader[tag]))\"");
  ASSERT_TRUE(out.ok());
  std::ifstream file(font, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  std::istringstream lines(out.text);
  int tables = 0;
  uint64_t offset, length, sum;
  while (lines >> offset >> length >> sum) {
    // Tables longer than 1000 bytes span several blocks, so the sum must carry on across their
    // borders.
    QLMemStream table(new std::istringstream(bytes.substr(offset, length)), 1000, true);
    EXPECT_EQ(table.calcOTFTableChecksum(), sum) << offset;
    ++tables;
  }
  // Guards against a script that printed nothing, where the loop would compare no table.
  EXPECT_GT(tables, 10);
}

}  // namespace mem_stream_test
