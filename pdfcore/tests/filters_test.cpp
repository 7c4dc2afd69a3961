// Stream filters: the decoders' cases, libtiff's fax pixels, and the limits on what a
// damaged or hostile stream can do.
#include <gtest/gtest.h>

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fptest/cpu_time.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace filters_test {

using namespace QXPDFNS;
namespace fs = std::filesystem;

using Log = pdfcore_test::RecordingContext;
using pdfcore_test::slurp;

struct Outcome {
  bool ok;
  std::string bytes;
  std::vector<int32_t> warnings;
};

Outcome run(QXPDFNameEnum filter, const std::string& input, const std::string& params = "") {
  Log log;
  QXPDFObjectPtr dict;
  if (!params.empty()) {
    QXPDFLexer lexer(params);
    QXPDFParser parser(nullptr, &lexer);
    dict = parser.parseObject();
  }
  QXPtr<QXPDFBuffer> data(new QXPDFBuffer(input));
  const bool ok = QXPDFStreamFilters::applyFilter(&log, filter, *data, dict, nullptr, 7);
  return {ok, data->toString(), log.codes};
}

using pdfcore_test::deflate;

// A small stream decoded holds about its own bytes, not the room the decoder made ahead for
// more: a thousand of them, by one filter and by a chain, within 4 MB of heap.
TEST(QXPDFStreamFilters, SmallResultsHoldOnlyTheirBytes) {
  if (fptest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's heap is not the one counted";
  const std::string packed = deflate("a few bytes of content, decoded");
  for (bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "chain" : "one filter");
    std::vector<QXPtr<QXPDFBuffer>> kept;
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) {
      QXPtr<QXPDFBuffer> data(new QXPDFBuffer(packed));
      if (chain)
        ASSERT_EQ(QXPDFStreamFilters::decodeChain(nullptr, {QXPDFName(QXPDFN_FlateDecode)}, *data, nullptr, 0),
                  QXPDFStreamFilters::DECODED);
      else
        ASSERT_TRUE(QXPDFStreamFilters::applyFilter(nullptr, QXPDFN_FlateDecode, *data, nullptr, nullptr, 0));
      ASSERT_EQ(data->toString(), "a few bytes of content, decoded");
      kept.push_back(data);
    }
    EXPECT_LT(mallinfo2().uordblks - before, size_t(4) << 20);
  }
}

// A large stream decoded holds its bytes only, not the room its storage grew by (the heap
// counted with its mapped blocks, where a result this large lives).
TEST(QXPDFStreamFilters, LargeResultsHoldOnlyTheirBytes) {
  if (fptest::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's heap is not the one counted";
  std::string plain(3000000, '\0');
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = char("0123456789 re f\n"[i * 7 % 16]);
  const std::string packed = deflate(plain);
  auto heap = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  for (bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "chain" : "one filter");
    QXPtr<QXPDFBuffer> data(new QXPDFBuffer(packed));
    const size_t before = heap();
    if (chain)
      ASSERT_EQ(QXPDFStreamFilters::decodeChain(nullptr, {QXPDFName(QXPDFN_FlateDecode)}, *data, nullptr, 0),
                QXPDFStreamFilters::DECODED);
    else
      ASSERT_TRUE(QXPDFStreamFilters::applyFilter(nullptr, QXPDFN_FlateDecode, *data, nullptr, nullptr, 0));
    ASSERT_EQ(data->size(), int(plain.size()));
    EXPECT_TRUE(data->toString() == plain);
    // The packed input is let go of as the result takes its place.
    EXPECT_LT(heap() - std::min(heap(), before), plain.size() + (size_t(64) << 10));
  }
}

TEST(QXPDFStreamFilters, TextDecoders) {
  struct Case { QXPDFNameEnum filter; std::string in; bool ok; std::string out; bool warned; };
  const Case kCases[] = {
      {QXPDFN_ASCIIHexDecode, "41 4>", true, "\x41\x40", false},
      {QXPDFN_ASCIIHexDecode, "4 1 4 0>", true, "\x41\x40", false},
      {QXPDFN_ASCIIHexDecode, "414", true, "\x41\x40", false},
      {QXPDFN_ASCIIHexDecode, "41x42>", false, "\x41\x42", true},
      {QXPDFN_ASCII85Decode, "z~>", true, std::string(4, '\0'), false},
      {QXPDFN_ASCII85Decode, "!!z~>", false, std::string(4, '\0'), true},
      {QXPDFN_ASCII85Decode, "s8W-!~>", true, "\xFF\xFF\xFF\xFF", false},
      {QXPDFN_ASCII85Decode, "s8W-\"~>", false, "\x00\x00\x00\x00", true},
      {QXPDFN_ASCII85Decode, "5l~>", true, "A", false},
      {QXPDFN_ASCII85Decode, "9~>", false, "", true},
      {QXPDFN_ASCII85Decode, "87cURD_*#4DfTZ)~>", true, "Hello, World", false},
      {QXPDFN_ASCII85Decode, "87cT~x~>", false, "Hel", true},
      {QXPDFN_RunLengthDecode, std::string("\x02" "abc\xFE" "z\x80", 7), true, "abczzz", false},
      {QXPDFN_FlateDecode, "", true, "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    Outcome r = run(c.filter, c.in);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.bytes.substr(0, c.out.size()), c.out);
    if (c.filter != QXPDFN_ASCII85Decode || c.ok) { EXPECT_EQ(r.bytes, c.out); }
    EXPECT_EQ(!r.warnings.empty(), c.warned);
    if (c.warned) { EXPECT_EQ(r.warnings[0], 1096); }
  }
  EXPECT_FALSE(run(QXPDFN_Type, "abc").ok);
  EXPECT_FALSE(run(QXPDFN_DCTDecode, "").ok);
}

TEST(QXPDFStreamFilters, FlateAndPredictors) {
  const std::string rows = std::string("\x02\x01\x02\x03\x02\x01\x01\x01", 8);  // PNG Up, 3 columns
  EXPECT_EQ(run(QXPDFN_FlateDecode, deflate(rows), "<< /Predictor 12 /Columns 3 >>").bytes,
            std::string("\x01\x02\x03\x02\x03\x04", 6));
  EXPECT_EQ(run(QXPDFN_FlateDecode, deflate(rows), "<< /Predictor 3 /Columns 3 >>").bytes, rows);
  EXPECT_EQ(run(QXPDFN_FlateDecode, deflate(rows), "<< /Predictor (12) >>").bytes, rows);
  // A cut stream keeps what zlib delivered, never the encoded bytes, as damaged data
  // (warned, not failed); one that delivers nothing fails.
  const std::string text(20000, 'q');
  std::string cut = deflate(text + std::string(20000, 'r'));
  cut.resize(cut.size() / 2);
  Outcome r = run(QXPDFN_FlateDecode, cut);
  EXPECT_TRUE(r.ok);
  std::string noChecksum = deflate(text);
  noChecksum.resize(noChecksum.size() - 4);
  Outcome whole = run(QXPDFN_FlateDecode, noChecksum);
  EXPECT_TRUE(whole.ok);
  EXPECT_EQ(whole.bytes, text);
  EXPECT_EQ(whole.warnings, std::vector<int32_t>{1096});
  EXPECT_FALSE(run(QXPDFN_FlateDecode, "not zlib").ok);
  EXPECT_EQ(r.warnings, std::vector<int32_t>{1096});
  EXPECT_GT(r.bytes.size(), 0u);
  EXPECT_EQ(r.bytes.find_first_not_of('q'), std::string::npos);
  EXPECT_EQ(run(QXPDFN_FlateDecode, "not zlib").bytes, "");
}

TEST(QXPDFStreamFilters, DecodedSizeIsCapped) {
  const size_t saved = QXPDFStreamFilters::getMaxDecodedBytes();
  QXPDFStreamFilters::setMaxDecodedBytes(1 << 20);
  Outcome bomb = run(QXPDFN_FlateDecode, deflate(std::string(16 << 20, '\0')));
  // 10^5 x 10^5 white fax: in Group 4 a white row under a white row is one bit, so 20000 bytes
  // ask for 1.25 GB of raster.
  const std::string white(20000, '\xFF');
  Outcome fax = run(QXPDFN_CCITTFaxDecode, white, "<< /K -1 /Columns 100000 /Rows 100000 >>");
  QXPDFStreamFilters::setMaxDecodedBytes(saved);
  EXPECT_FALSE(fax.ok);
  EXPECT_GT(fax.bytes.size(), 0u);
  EXPECT_LE(fax.bytes.size(), size_t(1) << 20);
  EXPECT_FALSE(bomb.ok);
  EXPECT_EQ(bomb.bytes.size(), size_t(1) << 20);
  EXPECT_EQ(bomb.warnings, std::vector<int32_t>{1096});
}

// A failing filter stops the chain and marks the stream; the data are what was decoded.
TEST(QXPDFStreamFilters, FailedChainMarksTheStream) {
  const std::string text = "1 0 obj << /Length 8 /Filter [/FlateDecode /ASCIIHexDecode] >>\nstream\nnot zlib\nendstream endobj";
  Log log;
  QXPDFLexer lexer(text);
  QXPDFParser parser(&log, &lexer);
  QXPtr<QXPDFObjectObj> body = parser.parseIndirectObject();
  QXPtr<QXPDFObjectStream> s(body->getInner());
  int32_t status = 0;
  EXPECT_EQ(s->decode(&log, nullptr, status)->size(), 0);
  EXPECT_EQ(status, 1096);
  EXPECT_TRUE(s->isDecodeFailed());
}

TEST(QXPDFStreamFilters, CryptAndImageRecords) {
  EXPECT_TRUE(run(QXPDFN_Crypt, "abc").ok);
  EXPECT_EQ(run(QXPDFN_Crypt, "abc", "<< /Type /CryptFilterDecodeParms /Name /Identity >>").bytes, "abc");
  Outcome typed = run(QXPDFN_Crypt, "abc", "<< /Type /XObject /Name /Identity >>");
  EXPECT_EQ(typed.warnings.front(), 1068);
  EXPECT_FALSE(run(QXPDFN_Crypt, "abc", "<< /Name /StdCF >>").ok);

  QXPDFImageInfo info;
  const std::string paramText("<< /BlackIs1 true >>");
  QXPDFLexer lexer(paramText);
  QXPDFParser parser(nullptr, &lexer);
  QXPDFObjectPtr params = parser.parseObject();
  QXPDFStreamFilters::classifyFilter(QXPDFN_CCITTFaxDecode, params, &info);
  EXPECT_EQ(info.filterFlag, 1);
  EXPECT_EQ(info.blackIs1, 1);
  QXPDFImageInfo plain;
  QXPDFStreamFilters::classifyFilter(QXPDFN_DCTDecode, nullptr, &plain);
  EXPECT_EQ(plain.filterFlag, 0);
}

// libtiff's fax strips decode to libtiff's pixels (shared/filters' fixtures).
TEST(QXPDFStreamFilters, FaxStripsMatchLibtiff) {
  const fs::path data = fs::path(FORMPEN_SOURCE_DIR) / "shared/filters/tests/data";
  std::ifstream cases(data / "ccitt_cases.txt");
  int n = 0;
  for (std::string line; std::getline(cases, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name;
    int k, columns, rows, align, black;
    f >> name >> k >> columns >> rows >> align >> black;
    SCOPED_TRACE(name);
    const std::string fax = slurp(data / (name + ".fax"));
    const std::string bits = slurp(data / (name.substr(0, name.rfind('_')) + ".bits"));
    const std::string params = "<< /K " + std::to_string(k) + " /Columns " + std::to_string(columns) + " /Rows " +
                               std::to_string(rows) + (align ? " /EncodedByteAlign true" : "") + " >>";
    Outcome r = run(QXPDFN_CCITTFaxDecode, fax, params);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.warnings.empty());
    // The padding bits after the last column are no pixels.
    auto masked = [columns](std::string b) {
      const size_t stride = static_cast<size_t>(columns + 7) / 8;
      const unsigned char keep = static_cast<unsigned char>(0xFF << ((8 - columns % 8) % 8));
      for (size_t i = stride - 1; i < b.size(); i += stride) b[i] = static_cast<char>(b[i] & keep);
      return b;
    };
    ASSERT_EQ(r.bytes.size(), bits.size());
    EXPECT_TRUE(masked(r.bytes) == masked(bits));
    Outcome inverted = run(QXPDFN_CCITTFaxDecode, fax, params.substr(0, params.size() - 2) + " /BlackIs1 true >>");
    ASSERT_EQ(inverted.bytes.size(), bits.size());
    EXPECT_EQ(static_cast<unsigned char>(inverted.bytes[0]), static_cast<unsigned char>(~bits[0]));
    ++n;
  }
  EXPECT_EQ(n, 15);
}

}  // namespace filters_test

namespace filters_test {

// JBIG2 streams of shared/jbig2's fixtures, with their globals as a stream of the
// document, decode to jbig2dec's bitmaps.
class GlobalsContext : public QXPDFReadContext {
public:
  QXPDFObjectPtr resolve(const QXPDFObjectPtr& o) override {
    return o && o->getObjectType() == QXPDFObjectTypeIndirect ? globals : o;
  }
  QXPDFObjectPtr globals;
};

TEST(QXPDFStreamFilters, Jbig2PagesMatchJbig2dec) {
  const fs::path data = fs::path(FORMPEN_SOURCE_DIR) / "shared/jbig2/tests/data";
  int n = 0;
  for (const char* name : {"generic_t0", "generic_mmr", "text_arith", "text_huffman", "refine_dict",
                           "halftone_mmr", "striped", "pdfref_example"}) {
    SCOPED_TRACE(name);
    const std::string pbm = slurp(data / (std::string(name) + ".pbm"));
    std::istringstream head(pbm);
    std::string magic;
    int w = 0, h = 0;
    head >> magic >> w >> h;
    const std::string rows = pbm.substr(static_cast<size_t>(head.tellg()) + 1);
    GlobalsContext context;
    std::string params;
    if (fs::exists(data / (std::string(name) + ".globals"))) {
      const std::string g = slurp(data / (std::string(name) + ".globals"));
      context.globals = new QXPDFObjectStream(new QXPDFObjectDictionary(),
                                              reinterpret_cast<const unsigned char*>(g.data()), static_cast<int>(g.size()));
      params = "<< /JBIG2Globals 5 0 R >>";
    }
    QXPDFObjectPtr dict;
    if (!params.empty()) {
      QXPDFLexer lexer(params);
      QXPDFParser parser(nullptr, &lexer);
      dict = parser.parseObject();
    }
    QXPtr<QXPDFBuffer> page(new QXPDFBuffer(slurp(data / (std::string(name) + ".page"))));
    ASSERT_TRUE(QXPDFStreamFilters::applyFilter(&context, QXPDFN_JBIG2Decode, *page, dict, nullptr, 0));
    const size_t stride = static_cast<size_t>(w + 7) / 8;
    ASSERT_EQ(page->size(), static_cast<int>(stride * h));
    const unsigned char keep = static_cast<unsigned char>(w % 8 ? 0xFF << (8 - w % 8) : 0xFF);
    std::string ours = page->toString(), theirs = rows.substr(0, stride * h);
    for (size_t i = stride - 1; i < ours.size(); i += stride) {
      ours[i] = static_cast<char>(ours[i] & keep);
      theirs[i] = static_cast<char>(theirs[i] & keep);
    }
    EXPECT_TRUE(ours == theirs);
    ++n;
  }
  EXPECT_EQ(n, 8);
}

// Fax data under PDF's rules: without /Rows the rows are counted when EndOfBlock holds; a
// damaged row is skipped and the bitmap kept (1096); fewer than six end-of-line codes in a
// row are passed over.
TEST(QXPDFStreamFilters, FaxRules) {
  auto bits = [](const std::string& text) {
    std::string out;
    int n = 0;
    unsigned char byte = 0;
    for (char c : text) {
      if (c != '0' && c != '1') continue;
      byte = static_cast<unsigned char>(byte << 1 | (c == '1'));
      if (++n == 8) {
        out.push_back(static_cast<char>(byte));
        n = 0;
        byte = 0;
      }
    }
    if (n) out.push_back(static_cast<char>(byte << (8 - n)));
    return out;
  };
  const std::string eol = " 000000000001 ";
  const std::string g4 = bits("001 1000 11 1  1 1 1" + eol + eol);
  Outcome counted = run(QXPDFN_CCITTFaxDecode, g4, "<< /K -1 /Columns 8 >>");
  EXPECT_TRUE(counted.ok);
  EXPECT_EQ(counted.bytes, "\xE7\xE7");
  Outcome uncounted = run(QXPDFN_CCITTFaxDecode, g4, "<< /K -1 /Columns 8 /EndOfBlock false >>");
  EXPECT_FALSE(uncounted.ok);
  EXPECT_EQ(uncounted.warnings, std::vector<int32_t>{1096});
  Outcome damaged = run(QXPDFN_CCITTFaxDecode, bits("1000 11 000000001 0000000"), "<< /K 0 /Columns 16 /Rows 2 >>");
  EXPECT_TRUE(damaged.ok);  // kept, with the warning
  EXPECT_EQ(damaged.bytes, "\xE7\xFF\xFF\xFF");
  EXPECT_EQ(damaged.warnings, std::vector<int32_t>{1096});
  Outcome rtc = run(QXPDFN_CCITTFaxDecode, bits("1000 11 1000" + eol + eol + eol + "1000 11 1000"),
                    "<< /K 0 /Columns 8 /Rows 3 >>");
  EXPECT_TRUE(rtc.ok);
  EXPECT_EQ(rtc.bytes, "\xE7\xE7\xFF");
}

}  // namespace filters_test

namespace filters_test {

// Collects what a chain streams out.
class Collected : public std::streambuf {
public:
  std::string bytes;

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    bytes.append(s, size_t(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) bytes += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
};

// The filter chains of the shared filters' cases (made by tools/fixtures/filters, decoded by
// qpdf) without parameters, streamed from stage to stage: qpdf's bytes. Each stage before the
// last within the cap; past it the chain says so.
TEST(QXPDFStreamFilters, ChainsStreamAsQpdfDecodes) {
  const fs::path dir = fs::path(FORMPEN_SOURCE_DIR) / "shared" / "filters" / "tests" / "data" / "streams";
  std::ifstream manifest(dir / "manifest.txt");
  ASSERT_TRUE(manifest);
  const std::map<std::string, QXPDFNameEnum> names = {{"Fl", QXPDFN_FlateDecode},
                                                      {"LZW", QXPDFN_LZWDecode},
                                                      {"AHx", QXPDFN_ASCIIHexDecode},
                                                      {"A85", QXPDFN_ASCII85Decode},
                                                      {"RL", QXPDFN_RunLengthDecode}};
  std::string name, chain, params;
  int cases = 0;
  while (manifest >> name >> chain >> params) {
    if (name[0] == '#' || params.find('=') != std::string::npos) {
      manifest.ignore(1 << 20, '\n');
      continue;
    }
    SCOPED_TRACE(name);
    std::vector<QXPDFName> filters;
    std::stringstream parts(chain);
    for (std::string part; std::getline(parts, part, ',');) {
      ASSERT_TRUE(names.count(part)) << part;
      filters.push_back(QXPDFName(names.at(part)));
    }
    const std::string raw = slurp(dir / (name + ".raw")), out = slurp(dir / (name + ".out"));
    Collected got;
    EXPECT_EQ(QXPDFStreamFilters::decodeAsStream(filters, reinterpret_cast<const unsigned char*>(raw.data()),
                                                 raw.size(), got),
              QXPDFStreamFilters::CHAIN_DONE);
    EXPECT_EQ(got.bytes, out);
    ++cases;
  }
  EXPECT_GE(cases, 15);

  // Hexadecimal text of Flate data of 3 MB of samples, the hexadecimal stage giving more
  // than the cap.
  const std::string samples(3 << 20, '\x7F');
  std::string hex;
  for (unsigned char c : deflate(samples)) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  hex += '>';
  const std::vector<QXPDFName> hexFlate = {QXPDFName(QXPDFN_ASCIIHexDecode), QXPDFName(QXPDFN_FlateDecode)};
  const size_t saved = QXPDFStreamFilters::getMaxDecodedBytes();
  for (const size_t cap : {hex.size() / 2 + 1, hex.size() / 2 - 1}) {
    SCOPED_TRACE(cap);
    QXPDFStreamFilters::setMaxDecodedBytes(cap);
    Collected got;
    const auto end = QXPDFStreamFilters::decodeAsStream(hexFlate, reinterpret_cast<const unsigned char*>(hex.data()),
                                                        hex.size(), got);
    QXPDFStreamFilters::setMaxDecodedBytes(saved);
    if (cap > hex.size() / 2) {
      EXPECT_EQ(end, QXPDFStreamFilters::CHAIN_DONE);
      EXPECT_EQ(got.bytes.size(), samples.size());
    } else {
      EXPECT_EQ(end, QXPDFStreamFilters::CHAIN_PAST_LIMIT);
    }
  }
  // Flate data broken half way: what came before the fault, and the chain says it is damaged.
  std::string broken = deflate(std::string(200000, 'a') + std::string(200000, 'b'));
  broken.resize(broken.size() / 2);
  Collected cut;
  EXPECT_EQ(QXPDFStreamFilters::decodeAsStream({QXPDFName(QXPDFN_FlateDecode)},
                                               reinterpret_cast<const unsigned char*>(broken.data()), broken.size(),
                                               cut),
            QXPDFStreamFilters::CHAIN_DAMAGED);
  EXPECT_GT(cut.bytes.size(), 0u);
}

// Run-length data of long runs and literals, behind hexadecimal text so that both reach the
// run-length stage split over pieces: the same bytes through the streamed chain as one
// filter at a time. A stream's own decode takes such a chain as one (only its output held);
// cut half way it keeps what came, as damaged data, and says so.
TEST(QXPDFStreamFilters, RunLengthRunsThroughTheChain) {
  std::string encoded, expected;
  for (int k = 0; k < 3000; ++k) {
    const char value = static_cast<char>(k * 7);
    encoded += '\x81';  // 128 copies of the next byte
    encoded += value;
    expected += std::string(128, value);
    encoded += '\x7F';  // 128 bytes as they are
    for (int i = 0; i < 128; ++i) {
      encoded += static_cast<char>(k + i);
      expected += static_cast<char>(k + i);
    }
  }
  encoded += '\x80';
  std::string hex;
  for (unsigned char c : encoded) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  hex += '>';
  const std::vector<QXPDFName> chain = {QXPDFName(QXPDFN_ASCIIHexDecode), QXPDFName(QXPDFN_RunLengthDecode)};
  Collected streamed;
  EXPECT_EQ(QXPDFStreamFilters::decodeAsStream(chain, reinterpret_cast<const unsigned char*>(hex.data()), hex.size(),
                                               streamed),
            QXPDFStreamFilters::CHAIN_DONE);
  EXPECT_EQ(streamed.bytes, expected);
  EXPECT_EQ(run(QXPDFN_RunLengthDecode, encoded).bytes, expected);

  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut);
    const std::string given = cut ? hex.substr(0, hex.size() / 2) : hex;
    const std::string text = "1 0 obj << /Subtype /Image /Filter [/ASCIIHexDecode /RunLengthDecode] /Length " +
                             std::to_string(given.size()) + " >>\nstream\n" + given + "\nendstream\nendobj";
    Log log;
    QXPDFLexer lexer(text);
    QXPDFParser parser(&log, &lexer);
    QXPtr<QXPDFObjectObj> body = parser.parseIndirectObject();
    ASSERT_TRUE(body);
    QXPtr<QXPDFObjectStream> stream(body->getInner());
    ASSERT_TRUE(stream);
    int32_t status = 0;
    QXPDFImageInfo info;
    const QXPDFBuffer* decoded = stream->decode(&log, &info, status);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(status, 0);
    if (!cut) {
      EXPECT_EQ(decoded->toString(), expected);
      EXPECT_TRUE(log.codes.empty());
    } else {
      const std::string got = decoded->toString();
      EXPECT_GT(got.size(), expected.size() / 3);
      EXPECT_EQ(got, expected.substr(0, got.size()));
      EXPECT_EQ(log.codes, std::vector<int32_t>{1096});
    }
  }
}

}  // namespace filters_test
