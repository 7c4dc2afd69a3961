// The workbook stream: where it is found, record limits and ends, nested substreams,
// the version word, the sheet directory, look-ahead and progress.
#include "support.h"

#include <sheet2csv/biff_stream.h>

namespace {

using namespace sheet2csv;
using namespace s2ctest;

// The biff_ calls take no handle and share one open stream, so keep one Opened alive at a time.
// The destructor closes it even when an ASSERT leaves the test early and, as it is declared after
// the Scratch, before the folder is removed.
struct Opened {
  Opened(const std::string& path) { code = biff_open(path.c_str()); }
  ~Opened() { biff_close(); }
  int code;
};

std::string filler(size_t n) { return std::string(n, 'x'); }

// A record may hold 8224 data bytes in a Workbook stream and 2080 in a Book or bare one. Every
// case has the same BIFF8 BOF, so the stream decides, not the version. The open succeeds even with
// an overlong record; reading that record fails.
TEST(Stream, RecordLimitFollowsTheStream) {
  Scratch s;
  struct Case {
    const char* stream;  // "" for a bare file
    size_t length;
    int result;
    StreamKind kind;
  };
  const Case cases[] = {
      {"Workbook", 8224, 0, StreamKind::Workbook}, {"Workbook", 8225, -2, StreamKind::Workbook},
      {"Book", 2080, 0, StreamKind::Book},         {"Book", 2081, -2, StreamKind::Book},
      {"", 2080, 0, StreamKind::Bare},             {"", 2081, -2, StreamKind::Bare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stream) + " " + std::to_string(c.length));
    std::string bytes = Bof8() + Record(0x1234, filler(c.length)) + Eof();
    std::string path = s.path("limit.xls");
    if (*c.stream) {
      std::remove(path.c_str());
      ASSERT_TRUE(MakeCompound(path, {{c.stream, bytes}}));
    } else {
      s.write("limit.xls", bytes);
    }
    Opened o(path);
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(biff_stream_kind(), c.kind);
    ASSERT_TRUE(biff_rewind());
    ASSERT_EQ(biff_next_record(), 0);
    EXPECT_EQ(biff_next_record(), c.result);
    if (c.result == 0) { EXPECT_EQ(biff_record_length(), c.length); }
  }
}

TEST(Stream, WorkbookStreamWinsOverBook) {
  Scratch s;
  std::string path = s.path("both.xls");
  // Book comes first in the file and must still lose. The probed version confirms the choice, as
  // the BIFF5 BOF would give 0x0800.
  ASSERT_TRUE(MakeCompound(path, {{"Book", Bof5() + Eof()}, {"Workbook", Bof8() + Record(0x42, Bytes().u16(932)) + Eof()}}));
  Opened o(path);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(biff_stream_kind(), StreamKind::Workbook);
  EXPECT_EQ(biff_probe_version(), 0x0100);
}

TEST(Stream, MissingFileAndCompoundWithoutWorkbook) {
  Scratch s;
  EXPECT_EQ(biff_open(s.path("none.xls").c_str()), 21);
  biff_close();
  std::string path = s.path("other.cfb");
  ASSERT_TRUE(MakeCompound(path, {{"Data", "abc"}}));
  Opened o(path);
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(biff_stream_kind(), StreamKind::Bare);
  EXPECT_EQ(biff_probe_version(), 0);  // read as a bare stream: no BOF
}

TEST(Stream, EndsOfStream) {
  Scratch s;
  struct Case {
    std::string tail;
    int result;
  };
  // The second tail keeps the 4-byte header and 5 of its 10 data bytes. The codes tell a cut
  // header (-2), cut data (-3) and a plain end (-1) apart, though -2 also stands for an overlong
  // record.
  const Case cases[] = {
      {std::string("\x34\x12", 2), -2},                  // a type word, no length
      {Record(0x1234, filler(10)).substr(0, 9), -3},     // cut inside the data
      {"", -1},                                          // exactly after the last record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Opened o(s.write("end.xls", Bof8() + Record(0x1111, std::string()) + c.tail));
    ASSERT_TRUE(biff_rewind());
    ASSERT_EQ(biff_next_record(), 0);
    ASSERT_EQ(biff_next_record(), 0);
    EXPECT_EQ(biff_record_type(), 0x1111);
    EXPECT_EQ(biff_record_length(), 0);
    EXPECT_EQ(biff_next_record(), c.result);
  }
}

TEST(Stream, NestedChartIsNotDelivered) {
  Scratch s;
  // The chart is skipped whole, its BOF and EOF included. 0x0203 is also the type of a number
  // cell, so delivering it would add a cell the sheet does not have.
  std::string chart = Bof8(0x0020) + Record(0x1002, filler(8)) + Record(0x0203, filler(14)) + Eof();
  std::string bytes = Bof8(0x0010) + Record(0x0201, filler(6)) + chart + Record(0x0204, filler(9)) + Eof();
  Opened o(s.write("chart.xls", bytes));
  ASSERT_TRUE(biff_rewind());
  std::vector<uint16_t> seen;
  while (biff_next_record() == 0) seen.push_back(biff_record_type());
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x0809, 0x0201, 0x0204, 0x000A}));
}

// The BOF sets the version and a FILEPASS adds 0x4000, so 0x0100 becomes 0x4100. It counts right
// after the BOF or behind a WRITEPROT, not behind a CODEPAGE. A BIFF2 BOF gives 0, the same as
// text that is no BIFF at all.
TEST(Stream, VersionWord) {
  Scratch s;
  std::string filepass = Record(0x002F, filler(6)), writeprot = Record(0x0086, std::string());
  struct Case {
    std::string bytes;
    uint16_t version;
  };
  const Case cases[] = {
      {Bof8() + Eof(), 0x0100},
      {Bof5() + Eof(), 0x0800},
      {Bof8() + filepass + Eof(), 0x4100},
      {Bof5() + writeprot + filepass + Eof(), 0x4800},
      {Bof8() + Record(0x0042, Bytes().u16(1200)) + filepass + Eof(), 0x0100},  // too late to count
      {Record(0x0409, Bytes().u16(0).u16(0x10).u16(0)) + Eof(), 0x0400},
      {Record(0x0209, Bytes().u16(0).u16(0x10)) + Eof(), 0x0200},
      {Record(0x0009, Bytes().u16(2).u16(0x10)) + Eof(), 0x0000},
      {"ID;PWXL;N;E\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes.substr(0, 8)));
    Opened o(s.write("v.xls", c.bytes));
    EXPECT_EQ(biff_probe_version(), c.version);
  }
}

// Type 1 is left out and hidden sheets stay in, so list positions are not BOUNDSHEET positions:
// offset 300 is in the third record but is entry 1. The stream is just 89 bytes long; the offsets
// are listed without going there.
TEST(Stream, SheetDirectoryListsWorksheetsChartsAndHiddenSheets) {
  Scratch s;
  auto bound = [](uint32_t offset, uint8_t hidden, uint8_t type) {
    return Record(0x0085, Bytes().u32(offset).u8(hidden).u8(type).u8(1).u8(0).raw("a"));
  };
  std::string bytes = Bof8() + bound(100, 0, 0) + bound(200, 0, 1) + bound(300, 0, 2) + bound(400, 1, 0) +
                      bound(500, 2, 6) + Eof();
  Opened o(s.write("dir.xls", bytes));
  ASSERT_EQ(biff_build_sheet_list(), 4);
  EXPECT_EQ(biff_sheet_offset(0), 100u);
  EXPECT_EQ(biff_sheet_offset(1), 300u);
  EXPECT_EQ(biff_sheet_offset(2), 400u);
  EXPECT_EQ(biff_sheet_offset(3), 500u);
  EXPECT_FALSE(biff_seek_sheet(4));
}

TEST(Stream, PeekedRecordComesAgainAndProgressCountsTwoThirds) {
  Scratch s;
  // 3000 bytes: BOF (24), then records up to byte 1500, then the rest.
  std::string bytes = Bof8();
  bytes += Record(0x1000, filler(1500 - bytes.size() - 4));
  bytes += Record(0x2000, filler(3000 - bytes.size() - 4));
  ASSERT_EQ(bytes.size(), 3000u);
  Opened o(s.write("peek.xls", bytes));
  ASSERT_TRUE(biff_rewind());
  ASSERT_EQ(biff_next_record(), 0);
  ASSERT_EQ(biff_next_record(), 0);
  // Two records bring the cursor to byte 1500; two thirds of that is 1000, while the total stays
  // the unscaled 3000.
  EXPECT_EQ(biff_progress_position(), 1000);
  EXPECT_EQ(biff_progress_total(), 3000);
  // Until biff_peek_end, reads and accessors use a second cursor with its own record slot, so the
  // main cursor later meets the same record again.
  ASSERT_TRUE(biff_peek_begin());
  ASSERT_EQ(biff_next_record(), 0);
  EXPECT_EQ(biff_record_type(), 0x2000);
  biff_peek_end();
  EXPECT_EQ(biff_record_type(), 0x1000);  // the main cursor's slot is untouched
  ASSERT_EQ(biff_next_record(), 0);
  EXPECT_EQ(biff_record_type(), 0x2000);
  EXPECT_EQ(biff_next_record(), -1);
}

TEST(Stream, AccessorsReadZeroPastTheRecord) {
  Scratch s;
  Opened o(s.write("short.xls", Bof8() + Record(0x0203, Bytes().u16(7).u16(9))));
  ASSERT_TRUE(biff_rewind());
  ASSERT_EQ(biff_next_record(), 0);
  ASSERT_EQ(biff_next_record(), 0);
  // The record holds 4 bytes, so offsets 4 and 6 lie outside and give 0 without an error. To tell
  // a stored zero from a missing field, a caller has to look at biff_record_length.
  EXPECT_EQ(biff_get_word(0), 7);
  EXPECT_EQ(biff_get_word(2), 9);
  EXPECT_EQ(biff_get_long(4), 0u);  // the BOF's bytes behind it stay unseen
  EXPECT_EQ(biff_get_double(6), 0.0);
}

}  // namespace
