// Token writers, string encoders and byte routing, checked byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "encoders.h"
#include "fptest/regex.h"
#include "pdf_context.h"
#include "short_deflate.h"
#include "string_sink.h"

#include "write_model.h"

namespace object_writer_test {

namespace {

// Runs the writer calls inside an object buffer and returns what they wrote.
std::string Capture(const std::function<void(C_Pdf&)>& body, int places = 5, int32_t* err = nullptr) {
  C_Pdf pdf;
  StringSink sink;
  pdf.outputStream = &sink;
  pdf.xref.resize(2);
  pdf.decimalPlaces = places;
  pdf.pending.push_back(PendingObject{1, std::string()});
  body(pdf);
  if (err) *err = pdf.errorCode;
  return pdf.pending.back().body;
}

// The bytes of a Flate stream of raw data as the writer writes them.
std::string StreamBytes(const std::string& raw) {
  int32_t err = -1;
  const std::string body = Capture([&](C_Pdf& pdf) { err = pdf.writeStreamData(raw, {6}); });
  EXPECT_EQ(err, 0);
  const size_t from = body.find("stream\n") + 7, to = body.rfind("\nendstream");
  EXPECT_LE(from, to);
  return from <= to ? body.substr(from, to - from) : std::string();
}

struct RealCase {
  float value;
  int places;
  const char* text;
};

const RealCase kReals[] = {
    {0.000004f, 5, "0"},      {0.000004f, 0, "0.000004"}, {0.01f, 2, "0"},
    {0.011f, 2, "0.01"},      {-0.004f, 2, "0"},          {1.5f, 2, "1.5"},
    {100.0f, 2, "100"},       {1.25f, 0, "1.25"},         {1.0f / 3.0f, 0, "0.333333"},
    {2.5f, 0, "2.5"},         {3.0f, 3, "3"},             {1.0f, 5, "1"},
    {-0.5f, 2, "-0.5"},       {0.004f, 2, "0"},           {3.14159f, 0, "3.14159"},
    {-0.0000001f, 0, "-0"},   {0.00001f, 5, "0"},         {2.5f, 5, "2.5"},
    {842.0f, 1, "842"},       {-12.26f, 1, "-12.3"},      {595.5f, 4, "595.5"},
    {0.10001f, 1, "0.1"},     {1234567.0f, 5, "1234567"}, {0.2f, 1, "0.2"},
};

TEST(PutReal, FormatsAtEachPrecision) {
  for (const RealCase& c : kReals) {
    SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.places));
    EXPECT_EQ(pdfw_formatNumber(c.value, c.places), c.text);
    EXPECT_EQ(Capture([&](C_Pdf& p) { p.putReal(c.value, c.places); }), c.text);
  }
}

// The C library's formatting, trimmed the same way: the writer must print exactly this.
std::string LibcNumber(float v, int places) {
  char buf[128];
  if (places == 0)
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  else if (std::fabs(v) <= pdfw_roundingStep(places))
    return "0";
  else
    std::snprintf(buf, sizeof buf, "%1.*f", places, static_cast<double>(v));
  std::string s(buf);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

TEST(PutReal, AgreesWithTheCLibraryEverywhere) {
  uint32_t seed = 1;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<float> values = {0.125f, 0.375f, 2.5f, 0.5f, 1.5f, -2.5f, 0.0625f, 1e-7f, 1e30f,
                               -1e30f, 16777216.0f, 1e12f, 0.0f, -0.0f, 0.000005f, 0.0000015f};
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = next();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
    // Values with few binary digits, where ties are common.
    values.push_back(static_cast<float>(static_cast<int32_t>(next() % 2000000) - 1000000) / 1024.0f);
    values.push_back(static_cast<float>(next() % 100000) / 100.0f);
  }
  for (float v : values)
    for (int p = 0; p <= 5; ++p) ASSERT_EQ(pdfw_formatNumber(v, p), LibcNumber(v, p)) << v << " " << p;
}

TEST(PutReal, RefusesNumbersThatAreNotFinite) {
  for (float v : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    int32_t err = 0;
    EXPECT_EQ(Capture([&](C_Pdf& p) { p.putReal(v); }, 5, &err), "");
    EXPECT_EQ(err, kErrRange);
  }
}

TEST(PutReal, NearlyEqualUsesTheStepOfThePlaces) {
  EXPECT_TRUE(pdfw_nearlyEqual(1.0f, 1.000009f, 5));
  EXPECT_FALSE(pdfw_nearlyEqual(1.0f, 1.0001f, 5));
  EXPECT_TRUE(pdfw_nearlyEqual(1.0f, 1.05f, 1));
  EXPECT_FALSE(pdfw_nearlyEqual(1.0f, 1.0000001f, 0));
  EXPECT_FALSE(pdfw_nearlyEqual(std::numeric_limits<float>::quiet_NaN(), 0, 5));
}

struct NameCase {
  std::string name;
  const char* text;
};

TEST(PutName, EscapesDelimitersAndOtherBytes) {
  const NameCase cases[] = {
      {"A B", "/A#20B"},        {"a/b", "/a#2Fb"},       {"50%", "/50#25"},
      {"\xE9", "/#E9"},         {"A B/C", "/A#20B#2FC"}, {"Type", "/Type"},
      {"a#b", "/a#23b"},        {"(x)", "/#28x#29"},     {"<[{}]>", "/#3C#5B#7B#7D#5D#3E"},
      {"\x7F", "/#7F"},         {"~!", "/~!"},           {std::string("a\0b", 3), "/a#00b"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Capture([&](C_Pdf& p) { p.putName(c.name); }), c.text);
  }
}

TEST(PutName, LimitsTheLengthWithEscapesCountedOnce) {
  std::string ok(126, 'a');
  EXPECT_EQ(Capture([&](C_Pdf& p) { p.putName(ok); }), "/" + ok);
  std::string spaces(126, ' ');  // every byte escaped, still 127 characters with the slash
  EXPECT_EQ(Capture([&](C_Pdf& p) { p.putName(spaces); }).size(), 1 + 126 * 3u);
  int32_t err = 0;
  // Too long: nothing but the separator is written.
  std::string out = Capture(
      [&](C_Pdf& p) {
        p.putInt(1);
        p.putName(std::string(127, 'a'));
      },
      5, &err);
  EXPECT_EQ(out, "1 ");
  EXPECT_EQ(err, kErrNameTooLong);
}

TEST(PutLiteral, EscapesAndBreaksLongStrings) {
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putLiteral("a(b)c\\"); }), "(a\\(b\\)c\\\\)");
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putLiteral("a\tb\nc\rd"); }), "(a\\tb\\nc\\rd)");
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putLiteral("caf\xE9"); }), "(caf\\351)");
  // FE FF at the start is a byte order mark and stays raw.
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putLiteral("\xFE\xFF\xFE"); }), "(\xFE\xFF\\376)");

  std::string plain(300, 'x');
  std::string expected = "(" + plain.substr(0, 128) + "\\\r" + plain.substr(128, 128) + "\\\r" +
                         plain.substr(256) + ")";
  EXPECT_EQ(Capture([&](C_Pdf& p) { p.putLiteral(plain); }), expected);

  // An escaped backslash on the break point stays in one piece.
  std::string s = std::string(127, 'x') + "\\" + std::string(10, 'y');
  std::string want = "(" + std::string(127, 'x') + "\\\r\\\\" + std::string(10, 'y') + ")";
  EXPECT_EQ(Capture([&](C_Pdf& p) { p.putLiteral(s); }), want);
}

TEST(PutTextEntry, ChoosesPdfDocEncodingOrUtf16) {
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putTextEntry(UNICODE_STRING_SIMPLE(""), "Title", 'r'); }), "");
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putTextEntry(UnicodeString::fromUTF8("caf\xC3\xA9"), "Title", 'r'); }),
            "/Title (caf\\351)\n");
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putTextEntry(UnicodeString::fromUTF8("\xE2\x82\xAC\xE2\x80\xA2"), "T", 'c'); }),
            "/T (\\240\\200)");
  // A tab sends the text to UTF-16BE with a byte order mark.
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putTextEntry(UnicodeString::fromUTF8("A\tB"), "T", 'c'); }),
            std::string("/T (\xFE\xFF\0A\0\\t\0B)", 14));
  // A code unit with the byte 0x0D is escaped, so that it is not read back as a line feed.
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putTextEntry(UnicodeString(static_cast<char16_t>(0x300D)), "T", 'c'); }),
            "/T (\xFE\xFF" "0\\r)");
  EXPECT_EQ(Capture([](C_Pdf& p) {
              p.asciiFilter = true;
              p.putTextEntry(UnicodeString::fromUTF8("\xE6\x97\xA5"), "T", 'c');
            }),
            "/T <FEFF65E5>");
}

TEST(PutTokens, SeparatorsAndLineBreaksFollowTheColumn) {
  EXPECT_EQ(Capture([](C_Pdf& p) {
              p.putToken("a");
              p.putInt(-3);
              p.putUInt(4000000000u);
              p.putBool(false);
              p.putRef(12, 0);
            }),
            "a -3 4000000000 false 12 0 R");
  EXPECT_EQ(Capture([](C_Pdf& p) {
              p.current.column = 80;
              p.putToken("x");
              p.current.column = 79;
              p.putToken("y");
            }),
            "\nx y");
  EXPECT_EQ(Capture([](C_Pdf& p) {
              p.putToken("obj", 'r');
              p.putToken("next");
            }),
            "obj\nnext");
  // putRaw ending with a line end starts a fresh line; putFormat of one byte does not.
  C_Pdf p;
  p.pending.push_back(PendingObject{1, std::string()});
  p.putRaw("]\n");
  EXPECT_EQ(p.current.column, 0);
  p.putFormat("\n");
  EXPECT_EQ(p.current.column, 1);
  p.putRaw("ab\r");
  EXPECT_EQ(p.current.column, 0);
}

TEST(PutFormat, HasNoFixedLengthLimit) {
  std::string big(1000, 'q');
  EXPECT_EQ(Capture([&](C_Pdf& p) { p.putFormat("<%s>", big.c_str()); }), "<" + big + ">");
}

TEST(PutHex, StringsAndUtf16Text) {
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putHexString(std::string("\x01\xAB\xff", 3)); }), "<01abff>");
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putHexText(UNICODE_STRING_SIMPLE("A"), true); }), "<0041>");
  EXPECT_EQ(Capture([](C_Pdf& p) { p.putHexText(UNICODE_STRING_SIMPLE("A"), false); }), "0041");
}

TEST(Encoders, PdfDocEncodingTable) {
  int mapped = 0;
  for (int u = 0; u < 0x10000; ++u)
    if (pdfw_pdfDocByte(static_cast<char16_t>(u)) >= 0) ++mapped;
  EXPECT_EQ(mapped, 229);
  EXPECT_EQ(pdfw_pdfDocByte(0x20AC), 0xA0);
  EXPECT_EQ(pdfw_pdfDocByte(0x2022), 0x80);
  EXPECT_EQ(pdfw_pdfDocByte(0x02D8), 0x18);
  EXPECT_EQ(pdfw_pdfDocByte(0x00AD), -1);
  EXPECT_EQ(pdfw_pdfDocByte(0x0009), -1);
  EXPECT_TRUE(pdfw_isPdfDocText(UNICODE_STRING_SIMPLE("ab12\r\n")));
  EXPECT_FALSE(pdfw_isPdfDocText(UNICODE_STRING_SIMPLE("a\tb")));
}

TEST(Encoders, Utf16AndEscaping) {
  UnicodeString be;
  pdfw_makeUtf16BE(UNICODE_STRING_SIMPLE("AB"), be);
  std::string bytes;
  pdfw_appendUtf16Bytes(be, bytes);
  EXPECT_EQ(bytes, std::string("\xFE\xFF\0A\0B", 6));

  std::string s = "a(b)c\n";
  pdfw_escapeLiteral(s, false);
  EXPECT_EQ(s, "a\\(b\\)c\\n");
  s = "a\nb";
  pdfw_escapeLiteral(s, true);
  EXPECT_EQ(s, "a\nb");
  s.assign(128, 'z');
  pdfw_breakLongString(s);
  EXPECT_EQ(s, std::string(128, 'z'));
}

TEST(Encoders, Dates) {
  PdfDate d{2024, 3, 5, 7, 8, 9, 1, 9, 0};
  std::string out;
  pdfw_formatDate(d, out, false);
  EXPECT_EQ(out, "D:20240305070809+09'00'");
  pdfw_formatDate(d, out, true);
  EXPECT_EQ(out, "2024-03-05T07:08:09+09:00");
  d.month = 13;
  pdfw_formatDate(d, out, false);
  EXPECT_EQ(out, "2024-03-05T07:08:09+09:00");  // unchanged
  d = PdfDate{2024, 3, 5, 7, 8, 9, 0, 0, 0};
  pdfw_formatDate(d, out, false);
  EXPECT_EQ(out, "D:20240305070809Z00'00'");
}

TEST(Encoders, LocalDateCarriesTheRealOffset) {
  std::string out;
  // 2024-07-01 12:00:00 UTC in a zone two hours ahead in summer.
  pdfw_formatDate(pdfw_localDate(1719835200, 120), out, false);
  EXPECT_EQ(out, "D:20240701140000+02'00'");
  pdfw_formatDate(pdfw_localDate(1719835200, -30), out, false);
  EXPECT_EQ(out, "D:20240701113000-00'30'");
  pdfw_formatDate(pdfw_localDate(1719835200, -570), out, false);
  EXPECT_EQ(out, "D:20240701023000-09'30'");
}

TEST(Streams, FilterNamesInDecodingOrder) {
  std::string out = Capture([](C_Pdf& p) {
    p.asciiFilter = true;
    p.writeStreamData("hello", {6, 7});
  });
  EXPECT_EQ(out.rfind("/Length 2 0 R\n/Filter [ /ASCII85Decode /FlateDecode ] >>\nstream\n", 0), 0u)
      << out;
  EXPECT_NE(out.find("~>\n\nendstream\n"), std::string::npos) << out;
}

// Streams from 1 KB up deflate to within 3 % of what zlib's best level writes
// (a file as a whole to within 1 %): page texts of a few words, and drawings
// of many numbers. The faster levels write text 6-35 % larger.
TEST(Streams, DeflatedNoLargerThanZlibsBestLevel) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  static const char* const kWords[] = {"order", "form", "date", "quantity", "price", "total", "customer",
                                       "address", "item", "tax", "amount", "page"};
  auto text = [&](size_t length) {
    std::string s;
    while (s.size() < length) {
      s += "BT /F1 10.5 Tf 72 " + std::to_string(800 - next() % 700) + " Td (";
      for (int w = 0; w < 6; ++w) s += std::string(kWords[next() % 12]) + " ";
      s += ") Tj ET\n";
    }
    return s;
  };
  auto drawing = [&](size_t length) {
    std::string s;
    char buf[64];
    while (s.size() < length) {
      std::snprintf(buf, sizeof buf, "q %.5f %.5f %.5f rg ", next() / 65536.0, next() / 65536.0, next() / 65536.0);
      s += buf;
      std::snprintf(buf, sizeof buf, "%.5f %.5f %.2f %.2f re f Q\n", next() / 91.0, -(next() / 71.0),
                    next() / 900.0, next() / 700.0);
      s += buf;
    }
    return s;
  };
  for (const std::string& raw : {text(1500), text(16000), text(60000), drawing(20000), drawing(300000)}) {
    const std::string packed = StreamBytes(raw);
    std::string back(raw.size(), '\0');
    uLongf backLength = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &backLength,
                         reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
              Z_OK);
    EXPECT_EQ(back.substr(0, backLength), raw);
    uLongf best = compressBound(static_cast<uLong>(raw.size()));
    std::string zlib(best, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlib.data()), &best, reinterpret_cast<const Bytef*>(raw.data()),
                        static_cast<uLong>(raw.size()), 9),
              Z_OK);
    EXPECT_LE(static_cast<double>(packed.size()), 1.03 * static_cast<double>(best))
        << raw.size() << " bytes: " << packed.size() << " against zlib's " << best;
  }
}

// Short streams go in the fixed codes with the cheapest parse for them (or stored): zlib reads
// them back, and they are no longer than libdeflate's level 7 writes, an imported page's own
// contents shorter. Streams of few distinct bytes for their length and longer ones are left to
// the compressor.
TEST(Streams, ShortStreamsInTheFixedCodes) {
  std::string varied, high;
  for (int i = 0; i < 48; ++i) varied.push_back(static_cast<char>(i * 5 + 1));
  for (int i = 0; i < 40; ++i) high.push_back(static_cast<char>(0x90 + i * 3));
  struct Case {
    std::string raw;
    bool fixed;    // taken by the fixed codes
    bool shorter;  // fewer bytes than level 7's
  };
  const Case cases[] = {
      {"q 1 0 0 1 0 0 cm 0 J 0 j /I1 Do Q ", true, true},
      {"q 1 0 0 1 0 0 cm 0 J 0 j /I2999 Do Q ", true, true},
      {"", true, false},
      {"Q", true, false},
      {"/Tx BMC EMC", true, false},
      {"ABCDEFGHIJ xyzxyzxyzxyzxyz", true, false},  // an overlapping match up to the end
      {varied, true, false},                                  // the longest, no match anywhere
      {high, true, false},                                    // nine-bit literals: stored
      {std::string(48, 'a'), false, false},
      {"00020003000400050006000700080009", false, false},
      {varied + "x", false, false},
  };
  libdeflate_compressor* level7 = libdeflate_alloc_compressor(7);
  ASSERT_NE(level7, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const auto* in = reinterpret_cast<const unsigned char*>(c.raw.data());
    std::vector<unsigned char> own(pdfw_shortZlibBound(c.raw.size()));
    const size_t n = pdfw_shortZlibCompress(in, c.raw.size(), own.data());
    EXPECT_EQ(n != 0, c.fixed);
    // Through the writer, as every Flate stream is written.
    const std::string packed = StreamBytes(c.raw);
    if (c.fixed) {
      EXPECT_EQ(packed, std::string(reinterpret_cast<const char*>(own.data()), n));
    }
    std::string back(c.raw.size() + 1, '\0');
    uLongf backLength = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &backLength,
                         reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
              Z_OK);
    EXPECT_EQ(back.substr(0, backLength), c.raw);
    std::vector<unsigned char> theirs(libdeflate_zlib_compress_bound(level7, c.raw.size()));
    const size_t m = libdeflate_zlib_compress(level7, in, c.raw.size(), theirs.data(), theirs.size());
    if (c.shorter) {
      EXPECT_LT(packed.size(), m);
    } else {
      EXPECT_LE(packed.size(), m);
    }
  }
  libdeflate_free_compressor(level7);
  // Every piece of a merged page's contents that the fixed codes take reads back.
  const std::string page =
      "q 1 0 0 1 184 -126 cm -1 -19.2 322 16.4 re W n /GS1 gs 0 0 0 rg\n"
      "BT /F0 11 Tf 2.8 -14.6 Td <000100020003000400050006000700080009000D> Tj ET\nQ Q\n";
  for (size_t length = 1; length <= kPdfwShortDeflateMax; ++length) {
    for (size_t at = 0; at + length <= page.size(); ++at) {
      unsigned char own[kPdfwShortDeflateMax + 11];
      const size_t n = pdfw_shortZlibCompress(reinterpret_cast<const unsigned char*>(page.data()) + at, length, own);
      if (n == 0) continue;
      unsigned char back[kPdfwShortDeflateMax];
      uLongf backLength = sizeof back;
      ASSERT_EQ(uncompress(back, &backLength, own, n), Z_OK) << at << " " << length;
      ASSERT_EQ(std::string(reinterpret_cast<char*>(back), backLength), page.substr(at, length));
    }
  }
}

TEST(Streams, UncompressedStreamAndLengthObject) {
  C_Pdf pdf;
  StringSink sink;
  pdf.outputStream = &sink;
  pdf.pending.push_back(PendingObject{1, std::string()});
  pdf.xref.resize(2);
  ASSERT_EQ(pdf.writeStreamData("abc", {}), 0);
  EXPECT_EQ(pdf.pending.back().body, "/Length 2 0 R\n>>\nstream\nabc\nendstream\n");
  // The length object is written on its own, before the stream's object.
  EXPECT_EQ(sink.bytes, "2 0 obj\n3\nendobj\n");
  EXPECT_EQ(pdf.xref[2].type, 1);
  EXPECT_EQ(pdf.xref[2].first, 0);
}

TEST(Routing, CaptureWithoutBufferIsAnError) {
  C_Pdf pdf;
  pdf.pending.push_back(PendingObject{1, std::string()});
  pdf.stateFlags |= kFlagCapture;
  EXPECT_EQ(pdf.putToken("q"), kErrEmptyPointer);
  EXPECT_EQ(pdf.errorCode, kErrEmptyPointer);
  std::string buffer;
  pdf.captureStack.push_back(&buffer);
  EXPECT_EQ(pdf.putToken("Q"), 0);
  EXPECT_EQ(buffer, " Q");
}

TEST(Routing, FailedObjectRestoresTheRouting) {
  C_Pdf pdf;
  pdf.xref.resize(3);
  pdf.pending.push_back(PendingObject{1, "outer"});
  std::string capture;
  pdf.captureStack.push_back(&capture);
  pdf.stateFlags |= kFlagCapture;
  uint32_t flags = pdf.stateFlags;
  {
    ObjectScope obj(pdf, 1700, 2);
    EXPECT_EQ(pdf.pending.size(), 2u);
    EXPECT_EQ(pdf.stateFlags & kFlagCapture, 0u);
    pdf.putToken("<<");
    ASSERT_EQ(pdf.putName(std::string(200, 'n')), kErrNameTooLong);
  }  // left without end(): dropped
  EXPECT_EQ(pdf.pending.size(), 1u);
  EXPECT_EQ(pdf.pending.back().body, "outer");
  EXPECT_EQ(pdf.stateFlags, flags);
  EXPECT_EQ(pdf.current.number, 0);
  EXPECT_EQ(pdf.xref[2].type, 0);
}

}  // namespace

namespace {

TEST(WriteModel, DictionaryArrayAndBareEntries) {
  std::string out = Capture([](C_Pdf& p) {
    WriteDictionary d(p);
    d.addName("S");
    d.addName("URI");
    d.addString("http://a/(b)");
    d.write();
  });
  EXPECT_EQ(out, "<< /S /URI(http://a/\\(b\\))>>\r");
  out = Capture([](C_Pdf& p) {
    WriteArray a(p);
    a.addInteger(3);
    a.addReal(0.5f);
    a.addReference(7, 0);
    a.addBoolean(true);
    a.write();
    a.write();  // a model can be written again
  });
  EXPECT_EQ(out, "[ 3 0.5 7 0 R true] [ 3 0.5 7 0 R true] ");
  out = Capture([](C_Pdf& p) {
    WriteEntries e(p);
    e.addNext({});
    e.addNext({{4, 0}});
    e.addNext({{5, 0}, {6, 0}});
    e.addText("T", UNICODE_STRING_SIMPLE("x"));
    e.write();
  });
  EXPECT_EQ(out, "/Next 4 0 R /Next[ 5 0 R 6 0 R]  /T (x)\n");
  // A failing item does not stop the model.
  int32_t err = 0;
  out = Capture([](C_Pdf& p) {
    WriteArray a(p);
    a.addName(std::string(200, 'n'));
    a.addInteger(1);
    EXPECT_EQ(a.write(), kErrNameTooLong);
  }, 5, &err);
  EXPECT_EQ(out, "[  1] ");  // the failed name's separator stays
  EXPECT_EQ(err, kErrNameTooLong);
}

}  // namespace

namespace {

// Packs buffered groups as the flush rule says and reports the sizes of the streams written.
std::vector<int> Flush(const std::map<int, int>& groups, bool final, std::map<int, int>* left = nullptr) {
  C_Pdf pdf;
  StringSink sink;
  pdf.outputStream = &sink;
  pdf.objectStreams = true;
  pdf.xref.resize(1);
  for (const auto& [group, count] : groups) {
    for (int i = 0; i < count; ++i) {
      int32_t n = pdf.newObjectNumber();
      pdf.objStreams.start(group, n);
      pdf.objStreams.append(n, group, "\n  <</A 1>>", 11);
    }
  }
  EXPECT_EQ(pdf.flushObjectStreams(final), 0);
  std::vector<int> sizes;
  fptest::Match m;
  std::string s = sink.bytes;
  fptest::Regex re("/N (\\d+)\n/First (\\d+)");
  for (const fptest::Match& it : re.all(s))
    sizes.push_back(std::stoi(it[1].str()));
  if (left) {
    left->clear();
    for (const auto& [g, objs] : pdf.objStreams.groups) (*left)[g] = static_cast<int>(objs.size());
  }
  // Every packed object is listed as compressed, by its index in its stream.
  int compressed = 0;
  for (const CrossRefEntry& e : pdf.xref) compressed += e.type == 2;
  int total = 0;
  for (int n : sizes) total += n;
  EXPECT_EQ(compressed, total);
  return sizes;
}

TEST(ObjectStreams, FlushRule) {
  std::map<int, int> left;
  EXPECT_EQ(Flush({{2, 5}, {4, 2}}, false, &left), std::vector<int>{5});
  EXPECT_EQ(left, (std::map<int, int>{{4, 2}}));
  EXPECT_EQ(Flush({{2, 5}, {4, 2}}, true, &left), (std::vector<int>{5, 2}));
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(Flush({{3, 2}, {5, 2}}, false, &left), std::vector<int>{4});
  EXPECT_EQ(Flush({{2, 450}}, false), (std::vector<int>{200, 200, 50}));
  EXPECT_EQ(Flush({{2, 201}}, false), std::vector<int>{201});
  EXPECT_EQ(Flush({{2, 202}}, false), (std::vector<int>{200, 2}));
  EXPECT_EQ(Flush({{2, 1}}, false, &left), std::vector<int>{});
  EXPECT_EQ(left, (std::map<int, int>{{2, 1}}));
}

TEST(ObjectStreams, HeaderPairsAndTrimmedTexts) {
  C_Pdf pdf;
  StringSink sink;
  pdf.outputStream = &sink;
  pdf.objectStreams = true;
  pdf.xref.resize(16);
  pdf.objStreams.start(2, 12);
  std::string first = "\n   " + std::string(30, 'a');
  pdf.objStreams.append(12, 2, first.data(), first.size());
  pdf.objStreams.start(2, 15);
  pdf.objStreams.append(15, 2, "<<>>", 4);
  ASSERT_EQ(pdf.packObjectStream(pdf.objStreams.groups[2]), 0);
  EXPECT_NE(sink.bytes.find("/N 2\n/First 12\n"), std::string::npos) << sink.bytes;
  EXPECT_NE(sink.bytes.find("stream\n 12 0 15 30\r" + std::string(30, 'a') + "<<>>\nendstream"),
            std::string::npos);
  EXPECT_EQ(pdf.xref[12].type, 2);
  EXPECT_EQ(pdf.xref[15].second, 1);
  EXPECT_EQ(pdf.xref[15].first, pdf.xref[12].first);
}

}  // namespace

}  // namespace object_writer_test
