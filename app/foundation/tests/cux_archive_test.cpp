#include "foundation/cux_archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "archive_test_util.h"

namespace cux_archive_test {

using namespace foundationtest;

namespace {

struct Golden {
  const char* name;
  std::function<void(CUXArchive&)> write;
  Bytes bytes;
};

std::string FileOf(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

}  // namespace

TEST(CUXArchive, WritesTaggedValues) {
  const Golden kCases[] = {
      {"byte", [](CUXArchive& a) { a.WriteByte(0xAB); }, {0x01, 0xAB}},
      {"short", [](CUXArchive& a) { a.WriteShort(-2); }, {0x02, 0xFE, 0xFF}},
      {"end marker", [](CUXArchive& a) { a.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker)); },
       {0x02, 0xFF, 0xFF}},
      {"int", [](CUXArchive& a) { a.WriteInt(0x12345678); }, {0x04, 0x78, 0x56, 0x34, 0x12}},
      {"negative int", [](CUXArchive& a) { a.WriteInt(-1); }, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"float", [](CUXArchive& a) { a.WriteFloat(10.0f); }, {0x04, 0x00, 0x00, 0x20, 0x41}},
      {"int64, first word first", [](CUXArchive& a) { a.WriteInt64(0x11223344u, 0x55667788u); },
       {0x08, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
      {"empty string", [](CUXArchive& a) { a.WriteString(u""); }, {0xFF, 0x00, 0x00, 0x00, 0x00}},
      {"string of code units, no terminator", [](CUXArchive& a) { a.WriteString(u"Aあ😀"); },
       {0xFF, 0x04, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x30, 0x3D, 0xD8, 0x00, 0xDE}},
      {"empty file",
       [](CUXArchive& a) {
         std::istringstream f("");
         a.WriteFileData(f);
       },
       {0xFE, 0x00, 0x00, 0x00, 0x00}},
      {"file",
       [](CUXArchive& a) {
         std::istringstream f("xyz");
         a.WriteFileData(f);
       },
       {0xFE, 0x03, 0x00, 0x00, 0x00, 'x', 'y', 'z'}},
      {"chained record",
       [](CUXArchive& a) { a.WriteShort(1).WriteByte(1).WriteShort(static_cast<int16_t>(0xFFFF)); },
       {0x02, 0x01, 0x00, 0x01, 0x01, 0x02, 0xFF, 0xFF}},
  };
  for (const Golden& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Store(c.write), c.bytes);
  }
}

TEST(CUXArchive, EmbeddedFileIsCopiedWhole) {
  // 10240 is one full block; the others end inside or after a block, and the
  // largest spans several archive buffers.
  for (size_t n : {size_t(1), size_t(4095), size_t(10240), size_t(10241), size_t(30000)}) {
    SCOPED_TRACE(n);
    const std::string content = FileOf(n);
    Bytes stored = Store([&](CUXArchive& a) {
      std::istringstream f(content);
      a.WriteFileData(f);
    });
    ASSERT_EQ(stored.size(), 5 + n);
    EXPECT_EQ(stored[0], 0xFE);
    EXPECT_EQ(stored[1] | stored[2] << 8 | stored[3] << 16 | uint32_t(stored[4]) << 24, n);
    EXPECT_EQ(std::string(stored.begin() + 5, stored.end()), content);
    for (Source s : kSources) {
      SCOPED_TRACE(SourceName(s));
      Loader ar(stored, s);
      std::ostringstream out;
      ar->ReadFileData(out);
      EXPECT_EQ(out.str(), content);
    }
  }
}

TEST(CUXArchive, EmbeddedFileStartsAtTheSourcePosition) {
  // The count must match the bytes that follow it, so a source that is not at
  // its start contributes what remains of it.
  std::istringstream f("skipTHIS");
  f.seekg(4);
  Bytes stored = Store([&](CUXArchive& a) { a.WriteFileData(f); });
  EXPECT_EQ(stored, (Bytes{0xFE, 0x04, 0x00, 0x00, 0x00, 'T', 'H', 'I', 'S'}));
}

TEST(CUXArchive, ReadFileDataWritesAtThePositionReadStreamDataRewinds) {
  Bytes stored = Store([](CUXArchive& a) {
    std::istringstream f("abc");
    a.WriteFileData(f).WriteFileData(f);  // the second is empty: f is at its end
  });
  {
    Loader ar(stored, Source::memory);
    std::ostringstream out("0123456789");
    out.seekp(5);
    ar->ReadFileData(out);
    EXPECT_EQ(out.str(), "01234abc89");
  }
  {
    Loader ar(stored, Source::memory);
    std::ostringstream out("0123456789");
    out.seekp(5);
    ar->ReadStreamData(out);
    EXPECT_EQ(out.str(), "abc3456789");
    std::ostringstream empty;
    ar->ReadStreamData(empty);
    EXPECT_EQ(empty.str(), "");
  }
}

TEST(CUXArchive, RoundTripsEveryKind) {
  const float kFloats[] = {0.0f, -0.0f, 1.5f, -3.25e-7f, std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity()};
  icu::UnicodeString longText;
  for (int i = 0; i < 5000; ++i) longText.append(static_cast<char16_t>(0x3000 + i % 700));
  const icu::UnicodeString kTexts[] = {u"", u"a", u"ファイル読み込みエラーです。: ", u"\U0001F600\uFFFF", longText};

  Bytes stored = Store([&](CUXArchive& a) {
    for (int v : {0, 1, 127, 128, 255}) a.WriteByte(static_cast<uint8_t>(v));
    for (int v : {0, -1, 32767, -32768}) a.WriteShort(static_cast<int16_t>(v));
    for (int32_t v : {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) a.WriteInt(v);
    for (float v : kFloats) a.WriteFloat(v);
    a.WriteFloat(std::numeric_limits<float>::quiet_NaN());
    a.WriteInt64(0xFFFFFFFFu, 0).WriteInt64(1, 0x80000000u);
    for (const auto& t : kTexts) a.WriteString(t);
  });

  for (Source s : kSources) {
    SCOPED_TRACE(SourceName(s));
    Loader ar(stored, s);
    for (int v : {0, 1, 127, 128, 255}) {
      uint8_t b;
      ar->ReadByte(b);
      EXPECT_EQ(b, v);
    }
    for (int v : {0, -1, 32767, -32768}) {
      int16_t x;
      ar->ReadShort(x);
      EXPECT_EQ(x, v);
    }
    for (int32_t v : {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
      int32_t x;
      ar->ReadInt(x);
      EXPECT_EQ(x, v);
    }
    for (float v : kFloats) {
      float x;
      ar->ReadFloat(x);
      EXPECT_EQ(std::memcmp(&x, &v, 4), 0) << v;
    }
    float nan;
    ar->ReadFloat(nan);
    EXPECT_TRUE(std::isnan(nan));
    uint32_t w1, w2;
    ar->ReadInt64(w1, w2);
    EXPECT_EQ(w1, 0xFFFFFFFFu);
    EXPECT_EQ(w2, 0u);
    ar->ReadInt64(w1, w2);
    EXPECT_EQ(w1, 1u);
    EXPECT_EQ(w2, 0x80000000u);
    for (const auto& t : kTexts) {
      icu::UnicodeString x(u"previous");
      ar->ReadString(x);
      EXPECT_EQ(x, t);
    }
    EXPECT_THROW(ar->SkipValue(), CUXArchiveException);
  }
}

TEST(CUXArchive, ReadsTakeTheTypeAskedForWhateverTheTag) {
  // The tag is passed over unread: an int read of a float's bytes gives its bits,
  // and a short read of a tagged short gives the unsigned sub-record number.
  Bytes stored = Store([](CUXArchive& a) { a.WriteFloat(10.0f).WriteShort(-1); });
  Loader ar(stored, Source::memory);
  uint32_t bits;
  uint16_t number;
  ar->ReadInt(bits).ReadShort(number);
  EXPECT_EQ(bits, 0x41200000u);
  EXPECT_EQ(number, CUXArchive::kEndMarker);
}

TEST(CUXArchive, SkipValuePassesOverOneValueOfAnyTag) {
  const Bytes kValues[] = {
      {0x01, 0x7F},
      {0x02, 0x01, 0x02},
      {0x04, 1, 2, 3, 4},
      {0x08, 1, 2, 3, 4, 5, 6, 7, 8},
      {0x00},                                 // a tag of 0 has no payload
      {0x07, 1, 2, 3, 4, 5, 6, 7},            // unknown small tags: their own size
      {0xEF, 0x00},                           // 239 is still a size
      {0xF0, 0x02, 0x00, 0x00, 0x00, 9, 9},   // 240..253: counted bytes
      {0xFD, 0x00, 0x00, 0x00, 0x00},
      {0xFE, 0x03, 0x00, 0x00, 0x00, 1, 2, 3},
      {0xFF, 0x02, 0x00, 0x00, 0x00, 'h', 0, 'i', 0},  // strings: twice the count
  };
  for (const Bytes& v : kValues) {
    SCOPED_TRACE(::testing::PrintToString(v));
    Bytes record = v;
    if (v == Bytes{0xEF, 0x00}) record.resize(1 + 239, 0xAA);
    const Bytes kMarker = {0x02, 0xFF, 0xFF};
    record.insert(record.end(), kMarker.begin(), kMarker.end());
    for (Source s : kSources) {
      SCOPED_TRACE(SourceName(s));
      Loader ar(record, s);
      uint16_t next;
      ar->SkipValue().ReadShort(next);
      EXPECT_EQ(next, CUXArchive::kEndMarker);
    }
  }
}

TEST(CUXArchive, EveryTruncationRaisesTheArchiveError) {
  Bytes stored = Store([](CUXArchive& a) {
    std::istringstream f("embedded");
    a.WriteByte(1).WriteShort(2).WriteInt(3).WriteFloat(4.0f).WriteInt64(5, 6).WriteString(u"seven");
    a.WriteFileData(f).WriteShort(static_cast<int16_t>(0xFFFF));
  });
  auto readAll = [](CUXArchive& ar) {
    uint8_t b;
    int16_t s;
    int32_t i;
    float f;
    uint32_t w1, w2;
    icu::UnicodeString text;
    std::ostringstream file;
    ar.ReadByte(b).ReadShort(s).ReadInt(i).ReadFloat(f).ReadInt64(w1, w2).ReadString(text);
    ar.ReadFileData(file).ReadShort(s);
  };
  for (Source s : kSources) {
    SCOPED_TRACE(SourceName(s));
    {
      Loader whole(stored, s);
      EXPECT_NO_THROW(readAll(*whole));
    }
    for (size_t cut = 0; cut < stored.size(); ++cut) {
      SCOPED_TRACE(cut);
      Loader ar(Bytes(stored.begin(), stored.begin() + cut), s);
      try {
        readAll(*ar);
        ADD_FAILURE() << "read past the end";
      } catch (const CUXArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CUXArchiveException::endOfFile);
        EXPECT_EQ(e.GetCode(), 22003);
        EXPECT_EQ(e.GetText(), u"test.dat");
      }
    }
  }
}

TEST(CUXArchive, CountsBeyondTheRemainingBytesAreRefusedBeforeReading) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case kCases[] = {
      {"string", {0xFF, 0x05, 0x00, 0x00, 0x00, 'a', 0, 'b', 0, 'c', 0, 'd', 0}},
      {"huge string", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}},
      {"string count beyond what a text holds", {0xFF, 0x00, 0x00, 0x00, 0x80, 'a', 0}},
      {"embedded file", {0xFE, 0x0A, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"huge embedded file", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (Source s : kSources) {
      SCOPED_TRACE(SourceName(s));
      const bool known = s != Source::pipe;
      if (c.bytes[0] == 0xFF) {
        Loader ar(c.bytes, s);
        icu::UnicodeString text(u"kept");
        EXPECT_THROW(ar->ReadString(text), CUXArchiveException);
        EXPECT_EQ(text, u"kept");
      } else {
        Loader ar(c.bytes, s);
        std::ostringstream out;
        EXPECT_THROW(ar->ReadFileData(out), CUXArchiveException);
        // Where the size is known nothing is written; a pipe gives what it had.
        if (known) {
          EXPECT_EQ(out.str(), "");
        }
        EXPECT_LE(out.str().size(), c.bytes.size() - 5);
      }
      Loader skip(c.bytes, s);
      EXPECT_THROW(skip->SkipValue(), CUXArchiveException);
    }
  }
}

TEST(CUXArchive, DirectionIsChecked) {
  Bytes some = {0x01, 0x00};
  CUXArchive loading(some.data(), some.size(), u"in.dat");
  try {
    loading.WriteByte(1);
    ADD_FAILURE();
  } catch (const CUXArchiveException& e) {
    EXPECT_EQ(e.GetCause(), CUXArchiveException::readOnly);
    EXPECT_EQ(e.GetCode(), 22004);
    EXPECT_EQ(e.GetText(), u"in.dat");
  }
  std::istringstream f("x");
  EXPECT_THROW(loading.WriteFileData(f), CUXArchiveException);
  EXPECT_THROW(loading.WriteString(u"x"), CUXArchiveException);

  std::ostringstream out;
  CUXArchive storing(out);
  uint8_t b;
  icu::UnicodeString t;
  std::ostringstream file;
  for (auto read : std::initializer_list<std::function<void()>>{
           [&] { storing.ReadByte(b); }, [&] { storing.ReadString(t); }, [&] { storing.ReadFileData(file); },
           [&] { storing.SkipValue(); }}) {
    try {
      read();
      ADD_FAILURE();
    } catch (const CUXArchiveException& e) {
      EXPECT_EQ(e.GetCause(), CUXArchiveException::writeOnly);
    }
  }
  EXPECT_TRUE(storing.IsStoring());
  EXPECT_TRUE(loading.IsLoading());
}

namespace {
// A target that refuses every byte, like a full disk.
class FullDisk : public std::streambuf {
protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};
}  // namespace

TEST(CUXArchive, FailedWritesAreReported) {
  FullDisk disk;
  std::ostream out(&disk);
  {
    CUXArchive ar(out, u"full.dat");
    ar.WriteInt(1);  // still buffered
    try {
      ar.Close();
      ADD_FAILURE();
    } catch (const CUXArchiveException& e) {
      EXPECT_EQ(e.GetCause(), CUXArchiveException::writeFailed);
      EXPECT_EQ(e.GetCode(), 22004);
    }
  }
  {
    std::ostream out2(&disk);
    CUXArchive ar(out2);
    ar.WriteByte(1);
    // The destructor flushes without throwing.
  }
  {
    // An embedded file larger than the buffer forces writes on the way.
    std::ostream out3(&disk);
    CUXArchive ar(out3);
    std::istringstream f(FileOf(20000));
    EXPECT_THROW(ar.WriteFileData(f), CUXArchiveException);
  }
  {
    // A source whose length cannot be told cannot announce its count.
    PipeBuf pipe("abc");
    std::istream f(&pipe);
    std::ostringstream sink;
    CUXArchive ar(sink);
    EXPECT_THROW(ar.WriteFileData(f), CUXArchiveException);
  }
}

TEST(CUXArchive, ArchiveErrorIsACUXError) {
  Bytes empty;
  CUXArchive ar(empty.data(), empty.size(), u"/tmp/old.prj");
  try {
    int32_t v;
    ar.ReadInt(v);
    ADD_FAILURE();
  } catch (const CUXError& e) {
    EXPECT_EQ(e.GetCode(), 22003);
    EXPECT_EQ(e.GetText(), u"/tmp/old.prj");
  }
}

}  // namespace cux_archive_test
