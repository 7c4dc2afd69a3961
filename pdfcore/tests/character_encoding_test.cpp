// Simple fonts' encodings read from /Encoding values.
#include <gtest/gtest.h>

#include <string>

#include "pdfcore/qxpdfencoding.h"
#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace character_encoding_test {

using namespace QXPDFNS;

// Parses one object out of the text. The lexer and parser end with the call, so the caller keeps
// just the object and whatever codes the log collected.
QXPDFObjectPtr object(const std::string& text, pdfcore_test::RecordingContext& log) {
  QXPDFLexer lexer(text);
  QXPDFParser parser(&log, &lexer);
  return parser.parseObject();
}

struct Read {
  QXPDFCharacterEncoding encoding;
  std::vector<int32_t> warnings;
};

Read read(const std::string& text, const QXPDFObjectDictionary* charProcs = nullptr) {
  pdfcore_test::RecordingContext log;
  Read out;
  QXPDFObjectPtr value = object(text, log);
  // Drops the codes of parsing the text, so that the warnings returned come from reading the
  // encoding alone.
  log.codes.clear();
  EXPECT_TRUE(out.encoding.read(log, value.get(), charProcs));
  out.warnings = log.codes;
  return out;
}

TEST(QXPDFCharacterEncoding, Differences) {
  // 300 lies outside the single-byte codes. The number 39 starts a run of two names, so
  // /quoteright goes to 39 and /nosuchglyph to 40.
  Read r = read("<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [300 /a 65 /B 39 /quoteright /nosuchglyph] >>");
  EXPECT_EQ(r.warnings, std::vector<int32_t>{1113});
  EXPECT_EQ(r.encoding.toUnicode(65), L'B');
  EXPECT_STREQ(r.encoding.getDifferenceName(39), "quoteright");
  EXPECT_EQ(r.encoding.toUnicode(39), 0x2019);
  EXPECT_EQ(r.encoding.toUnicode(40), 0xFFFF);  // an unknown glyph: no fallback to the base
  EXPECT_EQ(r.encoding.toUnicode(0x80), 0x20AC);  // the base encoding's Euro
  EXPECT_EQ(r.encoding.getDifferenceName(66), nullptr);
  ASSERT_TRUE(r.encoding.getDifferences());
  ASSERT_EQ(r.encoding.getDifferences()->size(), 2u);  // sorted, 300's run dropped
  EXPECT_EQ((*r.encoding.getDifferences())[0].first, 39);

  // The string ends the reading of the array: /A at 10 has been stored, but /B, 20 and /C are
  // never used.
  Read stop = read("<< /Differences [10 /A (x) /B 20 /C] >>");
  EXPECT_EQ(stop.warnings, (std::vector<int32_t>{1068, 1088}));
  EXPECT_STREQ(stop.encoding.getDifferenceName(10), "A");
  EXPECT_EQ(stop.encoding.getDifferenceName(20), nullptr);
  EXPECT_TRUE(stop.encoding.getBaseEncoding().isEmpty());
  EXPECT_EQ(stop.encoding.toUnicode(11), 0xFFFF);

  Read named = read("/MacRomanEncoding");
  EXPECT_TRUE(named.encoding.getBaseEncoding() == QXCommonNS::QXName("MacRomanEncoding"));
  EXPECT_EQ(named.encoding.toUnicode(0xA5), 0x2022);
  EXPECT_EQ(named.encoding.getDifferences(), nullptr);
  // Values of the wrong kind are treated as absent, without a warning.
  Read odd = read("<< /Type /Encoding /BaseEncoding 5 /Differences 7 >>");
  EXPECT_TRUE(odd.warnings.empty());
  EXPECT_TRUE(odd.encoding.getBaseEncoding().isEmpty());
  EXPECT_EQ(odd.encoding.getDifferences(), nullptr);

  QXPDFCharacterEncoding copy = r.encoding;
  EXPECT_STREQ(copy.getDifferenceName(65), "B");
  // Compares addresses, not text: the copy owns its name strings and does not point into the
  // original.
  EXPECT_NE(copy.getDifferenceName(65), r.encoding.getDifferenceName(65));
}

TEST(QXPDFCharacterEncoding, GlyphProcedures) {
  pdfcore_test::RecordingContext log;
  QXPtr<QXPDFObjectDictionary> streamDict(QXPtr<QXPDFObjectImpl>(object("<< /Length 9 /Filter /ASCIIHexDecode >>", log)).get());
  ASSERT_TRUE(streamDict);
  // The buffer holds the data still encoded. The blank is ignored and ">" ends the hexadecimal, so
  // 41 42 43 44 decode to "ABCD", which is what getGlyphProcedure must return.
  QXPtr<QXPDFObjectStream> stream(new QXPDFObjectStream(streamDict, QXPtr<QXPDFBuffer>(new QXPDFBuffer(std::string("414243 44>")))));
  stream->getFilters().push_back(QXPDFName(QXPDFN_ASCIIHexDecode));
  QXPtr<QXPDFObjectDictionary> procs(new QXPDFObjectDictionary());
  procs->put(QXCommonNS::QXName("a"), QXPDFObjectPtr(stream.get()));
  // An entry that is not a stream gives no procedure, even though the differences name it.
  procs->put(QXCommonNS::QXName("b"), new QXPDFObjectInteger(3));
  Read r = read("<< /Type /Encoding /Differences [65 /a /b /a] >>", procs.get());
  ASSERT_TRUE(r.encoding.hasGlyphProcedures());
  QXPtr<QXPDFBuffer> a = r.encoding.getGlyphProcedure("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->getBuffer()), a->size()), "ABCD");
  EXPECT_FALSE(r.encoding.getGlyphProcedure("b"));
  EXPECT_FALSE(r.encoding.getGlyphProcedure("c"));
  // The same kind of differences without a dictionary of procedures has none.
  EXPECT_FALSE(read("<< /Differences [65 /a] >>").encoding.hasGlyphProcedures());
}

}  // namespace character_encoding_test
