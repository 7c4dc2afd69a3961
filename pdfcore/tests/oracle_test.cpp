// Objects and content operators read by the parser, against qpdf's and pikepdf's
// readings of the same files (dumps made by tools/fixtures/pdfcore/make_oracles.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace oracle_test {

using namespace QXPDFNS;
using pdfcore_test::corpusPdf;
namespace fs = std::filesystem;

// Reads the whole file just to find where its header stands. The tests hand the result to
// setBaseOffset(), and the offsets of a dump are then passed to seek() as they are.
int32_t headerOffset(const fs::path& pdf) { return pdfcore_test::headerOffset(pdfcore_test::slurp(pdf)); }

// Each test walks one folder below this; "streams" serves two of them, as the expected output of
// decoding and as input for the content operators.
const fs::path kOracle = fs::path(FORMPEN_TEST_DATA) / "oracle";

using pdfcore_test::canon;
using pdfcore_test::hex;
using pdfcore_test::sameCanon;

// One line of a dump: "12 0 345", a tab, then the value as canonical text gives num 12, gen 0,
// offset 345 and the rest in value.
struct Entry {
  uint32_t num, gen;
  int32_t offset;
  std::string value;
};

// Keeps the order of the dump. A line without a tab is passed over, and a file that can't be
// opened gives an empty table, since the first getline fails.
std::vector<Entry> readDump(const fs::path& path) {
  std::vector<Entry> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    Entry e;
    std::sscanf(line.c_str(), "%u %u %d", &e.num, &e.gen, &e.offset);
    // Cuts at the first tab only, so a tab inside the value itself stays in it.
    e.value = line.substr(tab + 1);
    out.push_back(e);
  }
  return out;
}

// Resolves references through the table of the dump, over a second reader of the file.
class TableContext : public QXPDFReadContext {
public:
  // The parser here is given no context, so parsing a body doesn't call back into resolve().
  TableContext(const fs::path& pdf, const std::vector<Entry>& table, int32_t base)
      : in_(pdf, std::ios::binary), lexer_(&in_), parser_(nullptr, &lexer_) {
    // The same base as the test's own lexer, or one offset of the table would mean two different
    // places.
    lexer_.setBaseOffset(base);
    // Keyed by object number alone: the generation plays no part in a lookup, and of two entries
    // with one number the later wins.
    for (const Entry& e : table) offsets_[e.num] = e.offset;
  }
  // Null and direct objects come back unchanged. A number the table lacks, or a body that doesn't
  // parse, becomes the shared null object. Only one step is taken: when the body is itself a
  // reference, that reference is returned.
  QXPDFObjectPtr resolve(const QXPDFObjectPtr& object) override {
    if (!object || object->getObjectType() != QXPDFObjectTypeIndirect) return object;
    auto it = offsets_.find(static_cast<QXPDFObjectIndirect*>(object.get())->getRef().getObjectNum());
    // depth_ counts the reads in progress. Values 0 to 4 pass, so five reads may nest and a sixth
    // gets null, which ends a ring of references.
    if (it == offsets_.end() || depth_ > 4) return QXPDFObjectNull::getShared();
    ++depth_;
    QXPDFLexerMark mark(lexer_, it->second);
    QXPtr<QXPDFObjectObj> body = parser_.parseIndirectObject();
    --depth_;
    return body ? body->getInner() : QXPDFObjectPtr(QXPDFObjectNull::getShared());
  }

private:
  // The order of these three matters: members are built as declared, the lexer is given the
  // address of in_ and the parser the address of lexer_.
  std::ifstream in_;
  QXPDFLexer lexer_;
  QXPDFParser parser_;
  std::map<uint32_t, int32_t> offsets_;
  int depth_ = 0;
};

// Goes by the offsets of the dump, so neither the cross-reference table nor object streams take
// part. The context reads through a stream and lexer of its own; resolving a reference in the
// middle of an object therefore leaves this parser's place alone.
TEST(SyntaxOracle, EveryObjectHasQpdfsValue) {
  int files = 0, objects = 0;
  for (const auto& dump : fs::directory_iterator(kOracle / "objects")) {
    const std::string stem = dump.path().stem().string();
    SCOPED_TRACE(stem);
    const fs::path pdf = corpusPdf(stem);
    const std::vector<Entry> table = readDump(dump.path());
    const int32_t base = headerOffset(pdf);
    TableContext context(pdf, table, base);
    std::ifstream in(pdf, std::ios::binary);
    QXPDFLexer lexer(&in);
    lexer.setBaseOffset(base);
    QXPDFParser parser(&context, &lexer);
    for (const Entry& e : table) {
      ASSERT_TRUE(lexer.seek(e.offset));
      QXPtr<QXPDFObjectObj> body = parser.parseIndirectObject();
      ASSERT_TRUE(body) << "object " << e.num;
      EXPECT_EQ(body->getId(), QXPDFObjectIdPair(e.num, e.gen));
      const std::string ours = canon(body->getInner());
      EXPECT_TRUE(sameCanon(ours, e.value)) << "object " << e.num << "\n ours: " << ours << "\n qpdf: " << e.value;
      ++objects;
    }
    ++files;
  }
  // An empty folder would pass every check above without running one; the floors on the counts
  // make that a failure.
  EXPECT_GE(files, 40);
  EXPECT_GE(objects, 700);
}

// Replays a content stream as an interpreter would: operands pile up on the parser's stack until a
// keyword takes them. "1 0 0 rg" becomes the line "rg", a tab, then the canonical forms of 1, 0
// and 0 with spaces between.
TEST(SyntaxOracle, ContentOperandsMatchPikepdf) {
  int streams = 0;
  for (const auto& ops : fs::directory_iterator(kOracle / "content")) {
    if (ops.path().extension() != ".ops") continue;
    SCOPED_TRACE(ops.path().filename().string());
    fs::path bin = ops.path();
    bin.replace_extension(".bin");
    // Bytes not kept beside the .ops file are looked for under the same name among the decoded
    // streams.
    if (!fs::exists(bin)) bin = kOracle / "streams" / bin.filename();
    std::ifstream data(bin, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
    std::ifstream expected(ops.path());
    std::vector<std::string> want;
    for (std::string line; std::getline(expected, line);) {
      if (!line.empty()) want.push_back(line);
    }
    QXPDFLexer lexer(bytes);
    QXPDFParser parser(nullptr, &lexer);
    std::vector<std::string> got;
    for (;;) {
      QXPDFObjectPtr o = parser.parseObject();
      if (!o) {
        // A null object doesn't by itself mean the end: only the end token stops the loop, and
        // anything else that yields no object is passed over.
        if (lexer.getTokenType() == QXPDFTokenEnd) break;
        continue;
      }
      if (!o->isKeyword()) {
        parser.pushObject(o);
        continue;
      }
      std::string line = o->getString() + "\t";
      for (int32_t i = 0; i < parser.getObjectCount(); ++i) line += (i ? " " : "") + canon(parser.getObject(i));
      // Without this the operands would show up again with the next operator.
      parser.truncateObjects(0);
      got.push_back(line);
    }
    // Has to be fatal, since the loop below indexes want by the length of got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(sameCanon(got[i], want[i])) << "operator " << i << "\n ours: " << got[i] << "\n pikepdf: " << want[i];
    }
    ++streams;
  }
  EXPECT_GE(streams, 80);
}

// Every stream qpdf decodes (DCT included) decodes to qpdf's bytes through the filters.
TEST(SyntaxOracle, StreamsDecodeToQpdfsBytes) {
  int streams = 0;
  // Dumps already read, by file name, since several streams can come from one PDF.
  std::map<std::string, std::vector<Entry>> tables;
  for (const auto& bin : fs::directory_iterator(kOracle / "streams")) {
    const std::string stem = bin.path().stem().string();
    SCOPED_TRACE(stem);
    // The last "__" is the separator, as a file name may hold one too: "pages__inherit__12" is
    // object 12 of "pages__inherit".
    const size_t cut = stem.rfind("__");
    const std::string file = stem.substr(0, cut);
    const uint32_t num = static_cast<uint32_t>(std::stoul(stem.substr(cut + 2)));
    if (!tables.count(file)) tables[file] = readDump(kOracle / "objects" / (file + ".txt"));
    const std::vector<Entry>& table = tables[file];
    const Entry* entry = nullptr;
    for (const Entry& e : table) {
      // No break, so the last entry of a number wins, as it does in the map of TableContext.
      if (e.num == num) entry = &e;
    }
    ASSERT_TRUE(entry);
    const fs::path pdf = corpusPdf(file);
    const int32_t base = headerOffset(pdf);
    TableContext context(pdf, table, base);
    std::ifstream in(pdf, std::ios::binary);
    QXPDFLexer lexer(&in);
    lexer.setBaseOffset(base);
    QXPDFParser parser(&context, &lexer);
    ASSERT_TRUE(lexer.seek(entry->offset));
    QXPtr<QXPDFObjectObj> body = parser.parseIndirectObject();
    ASSERT_TRUE(body);
    QXPtr<QXPDFObjectStream> stream(body->getInner());
    ASSERT_TRUE(stream);
    int32_t status = 0;
    QXPDFBuffer* decoded = stream->decode(&context, nullptr, status);
    std::ifstream want(bin.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(want)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(stream->isDecodeFailed());
    EXPECT_EQ(decoded->size(), static_cast<int>(bytes.size()));
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two binary strings; the size
    // check above tells how far apart they are.
    EXPECT_TRUE(decoded->toString() == bytes);
    ++streams;
  }
  EXPECT_GE(streams, 150);
}

// Every object of a file, object-stream members too, resolved through the reading context
// and the cross-reference reader, has the value of qpdf --json.
TEST(SyntaxOracle, EveryObjectResolvesToQpdfsValue) {
  int files = 0, objects = 0;
  for (const auto& dump : fs::directory_iterator(kOracle / "resolved")) {
    const std::string stem = dump.path().stem().string();
    SCOPED_TRACE(stem);
    const fs::path pdf = corpusPdf(stem);
    const std::string bytes = pdfcore_test::slurp(pdf);
    const int32_t base = pdfcore_test::headerOffset(bytes);
    std::ifstream in(pdf, std::ios::binary);
    QXPDFReporter reporter;
    // The context and the cross-reference reader need each other: the reader is built on the
    // context's lexer, then handed back through setXref(). The chain is read after that, and
    // objects are resolved last.
    QXPDFPageImpl context(&in, &reporter, base);
    QXPDFXrefReader xref(context.getLexer(), context);
    context.setXref(&xref);
    // The last "startxref" is the one that counts, because each incremental update appends its
    // own. The 9 is the length of the word, and atoi skips the line break before the number.
    const size_t sx = bytes.rfind("startxref");
    ASSERT_NE(sx, std::string::npos);
    xref.readChain(std::atoi(bytes.c_str() + sx + 9));
    context.setBegun(true);
    std::ifstream lines(dump.path());
    for (std::string line; std::getline(lines, line);) {
      unsigned num, gen;
      // These lines carry no offset, only number and generation, so finding the object is left to
      // the cross-reference data.
      ASSERT_EQ(std::sscanf(line.c_str(), "%u %u", &num, &gen), 2);
      const std::string want = line.substr(line.find('\t') + 1);
      QXPDFObjectPtr value = context.resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, gen)));
      const std::string ours = canon(value);
      EXPECT_TRUE(sameCanon(ours, want)) << "object " << num << "\n ours: " << ours << "\n qpdf: " << want;
      ++objects;
    }
    ++files;
  }
  EXPECT_GE(files, 50);
  EXPECT_GE(objects, 1000);
}

}  // namespace oracle_test
