// The object model and its containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcore/qxpdfparser.h"
#include "pdfcore/qxpdftextutil.h"
#include "test_support.h"

namespace objects_test {

using namespace QXPDFNS;
using QXCommonNS::QXName;

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

QXPDFObjectPtr parse(const std::string& text) {
  QXPDFLexer lexer(text);
  QXPDFParser parser(nullptr, &lexer);
  return parser.parseObject();
}

TEST(QXPDFObjectName, StoresEscapedFormsAndDecodesThem) {
  struct Case { std::string bytes; const char* stored; const char* text; };
  const Case kCases[] = {
      {"A B", "#41#20#42", "A B"},
      // A '#' among the bytes (read from #23) is one of them, never the start of an escape.
      {"A#42", "#41#23#34#32", "A#42"},
      {"A#B", "#41#23#42", "A#B"},
      {"#4", "#23#34", "#4"},
      {"#GG", "#23#47#47", "#GG"},
      {"#", "#23", "#"},
      {"Type", "Type", "Type"},
      {"<<", "#3C#3C", "<<"},
      {"\xC3\xA9", "#C3#A9", "\xC3\xA9"},
      // Bytes that are no UTF-8 go through the code page, never to U+FFFD.
      {"\xC3" "A\xA9", "#C3#41#A9", "\xEF\xBE\x83" "A\xEF\xBD\xA9"},
      {"\xE9", "#E9", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    QXPDFObjectName n(c.bytes);
    EXPECT_EQ(n.getString(), c.stored);
    const std::string text = utf8(n.getQXString());
    if (std::string(c.stored) == "#E9") {
      EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);  // no U+FFFD
      EXPECT_FALSE(text.empty());
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
  EXPECT_EQ(QXPDFObjectName(std::string("Type")).getPDFName(), QXPDFN_Type);
  EXPECT_EQ(QXPDFObjectName(std::string("Type")).getKeyword(), QXPDFN_empty);
  EXPECT_EQ(QXPDFObjectKeyword(std::string("re")).getKeyword(), QXPDFN_re);
  EXPECT_TRUE(QXPDFObjectKeyword(std::string("re")).getQXString().isEmpty());
  // A clone of an escaped name looks its atom up from the escaped text.
  QXPDFObjectName lt(std::string("<<"));
  EXPECT_EQ(lt.getPDFName(), QXPDFN__3C_3C);
  EXPECT_EQ(lt.clone()->getPDFName(), QXPDFN_empty);
}

TEST(QXPDFObjectImpl, ScalarKinds) {
  QXPDFObjectReal r(-2.7f);
  EXPECT_EQ(r.getInteger(), -2);
  EXPECT_FLOAT_EQ(QXPDFObjectReal(1.1).getNumber(), 1.1f);
  EXPECT_TRUE(QXPDFObjectReal(std::nanf("")).isTrue());
  EXPECT_FALSE(QXPDFObjectInteger(0).isTrue());
  EXPECT_TRUE(QXPDFObjectInteger(0).isNumber());
  EXPECT_EQ(QXPDFObjectString(UnicodeString(u"abc")).getString(), "abc");
  EXPECT_EQ(QXPDFObjectString(UnicodeString(u"a\u4E00")).getString(), std::string("\xFE\xFF\x00" "a\x4E\x00", 6));
  EXPECT_EQ(QXPDFObjectString(UnicodeString(u"\u2022")).getString(), "\x80");
  EXPECT_EQ(utf8(QXPDFObjectString(std::string("\xFE\xFF\x30\x42", 4)).getQXString()), "\xE3\x81\x82");
  EXPECT_TRUE(QXPDFObjectHexString("x").isString());
  EXPECT_EQ(QXPDFObjectNull().clone().get(), QXPDFObjectNull::getShared());

  QXPtr<QXPDFObjectDictionary> dict(new QXPDFObjectDictionary(7));
  QXPtr<QXPDFObjectStream> s(new QXPDFObjectStream(dict, reinterpret_cast<const unsigned char*>("ab"), 2, 9));
  QXPDFObjectObj body(QXPDFObjectIdPair(12, 3), s, 40);
  EXPECT_EQ(s->getObjectId(), QXPDFObjectIdPair(12, 3));
  EXPECT_EQ(dict->getObjectId(), QXPDFObjectIdPair(12, 3));
  EXPECT_EQ(s->getCacheKey(), 12u);
  QXPDFObjectPtr copy = body.clone();
  EXPECT_EQ(static_cast<QXPDFObjectObj*>(copy.get())->getId(), QXPDFObjectIdPair(12, 3));
  QXPDFObjectPtr plain = QXPDFObjectInteger(4, 99).clone();
  EXPECT_EQ(plain->getPosition(), 0u);
  EXPECT_EQ(plain->getCacheKey(), 0u);
  EXPECT_EQ(QXPDFObjectInteger(4, 99).getCacheKey(), 99u | 0x80000000u);
}

TEST(QXPDFObjectArray, TypedReaders) {
  QXPtr<QXPDFObjectArray> a(parse("[0 0 /N 5]"));
  QXPDFRect rect(9, 9, 9, 9);
  EXPECT_FALSE(a->getRect(rect));
  EXPECT_EQ(rect, QXPDFRect(0, 0, 0, 5));
  std::vector<float> numbers;
  EXPECT_FALSE(QXPtr<QXPDFObjectArray>(parse("[1 2 /N 3]"))->getNumbers(numbers));
  EXPECT_EQ(numbers, (std::vector<float>{1, 2}));
  QXCommonNS::QXTransMatrix m;
  EXPECT_FALSE(QXPtr<QXPDFObjectArray>(parse("[2 0 0 2 5]"))->getMatrix(m));
  EXPECT_EQ(m, QXCommonNS::QXTransMatrix(2, 0, 0, 2, 5, 0));
  QXCommonNS::QXColor color;
  EXPECT_FALSE(QXPtr<QXPDFObjectArray>(parse("[1 0]"))->getColor(color));
  EXPECT_TRUE(QXPtr<QXPDFObjectArray>(parse("[]"))->getColor(color));
  EXPECT_TRUE(QXPtr<QXPDFObjectArray>(parse("[1 0 0]"))->getColor(color));
  EXPECT_EQ(color.getRGB() & 0xFFFFFF, 0xFF0000u);
  float pt[2];
  EXPECT_TRUE(QXPtr<QXPDFObjectArray>(parse("[3 4]"))->getPoint(pt));
  EXPECT_EQ(pt[1], 4);
  EXPECT_EQ(a->getAt(-1).get(), nullptr);
  EXPECT_EQ(a->getAt(4).get(), nullptr);
  // Clones are deep.
  QXPtr<QXPDFObjectArray> nested(parse("[[1]]"));
  QXPtr<QXPDFObjectArray> copy(nested->clone());
  EXPECT_NE(copy->getAt(0).get(), nested->getAt(0).get());
}

TEST(QXPDFObjectDictionary, LookupWithEscapedFallback) {
  QXPtr<QXPDFObjectDictionary> d(parse("<< /A#20B 1 /Type /X /K 2 >>"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get(QXName(u"A B"))->getInteger(), 1);
  EXPECT_TRUE(d->contains(QXName(u"#41#20#42")));
  EXPECT_EQ(d->get(QXPDFN_Type)->getPDFName(), QXPDFName(std::string("X")));
  EXPECT_FALSE(d->put(QXName(u"K"), new QXPDFObjectInteger(3)));
  EXPECT_EQ(d->get(QXName(u"K"))->getInteger(), 2);
  EXPECT_TRUE(d->remove(QXName(u"K")));
  EXPECT_EQ(d->size(), 2);
  EXPECT_TRUE(d->getKeyAt(5).isEmpty());
  EXPECT_EQ(d->getValueAt(-1).get(), nullptr);
  // A predefined name is never retried escaped.
  QXPtr<QXPDFObjectDictionary> e(new QXPDFObjectDictionary());
  e->put(QXName(u"#54#79#70#65"), new QXPDFObjectInteger(1));
  EXPECT_FALSE(e->contains(QXPDFName::toQXName(QXPDFN_Type)));
  // Keys whose texts sort before an escaped key's, in a dictionary searched entry by entry and
  // in one searched by its order.
  for (int more : {0, 20}) {
    SCOPED_TRACE(more);
    std::string text = "<< /! 5 /#22q 6 /A#20B 1";
    for (int i = 0; i < more; ++i) text += " /K" + std::to_string(i) + " " + std::to_string(i);
    QXPtr<QXPDFObjectDictionary> f(parse(text + " >>"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->get(QXName(u"!"))->getInteger(), 5);
    EXPECT_EQ(f->get(QXName(u"\"q"))->getInteger(), 6);
    EXPECT_EQ(f->get(QXName(u"A B"))->getInteger(), 1);
    EXPECT_FALSE(f->contains(QXName(u"A C")));
    EXPECT_EQ(f->contains(QXName(u"K19")), more > 0);
    if (more > 0) {
      EXPECT_EQ(f->get(QXName(u"K7"))->getInteger(), 7);
    }
  }
  // 100,000 keys sorting below '#' and as many misses: each miss is one look-up, not a walk
  // over the keys (which takes minutes here), and an escaped key past them is still found.
  QXPtr<QXPDFObjectDictionary> many(new QXPDFObjectDictionary());
  for (int i = 0; i < 100000; ++i) {
    many->put(QXName(UnicodeString::fromUTF8((i % 2 ? "!" : "\"") + std::to_string(i))), new QXPDFObjectInteger(i));
  }
  many->put(QXName(u"#41#20#42"), new QXPDFObjectInteger(-1));
  int found = 0;
  for (int i = 0; i < 100000; ++i) found += many->contains(QXName(UnicodeString::fromUTF8("M" + std::to_string(i))));
  EXPECT_EQ(found, 0);
  EXPECT_EQ(many->get(QXName(u"!99999"))->getInteger(), 99999);
  EXPECT_EQ(many->get(QXName(u"A B"))->getInteger(), -1);
}

// A name holding '#' is one form wherever it stands: the key it is stored under, the name an
// operand looks it up by, and what is written back, in a dictionary searched entry by entry
// and in one searched by its order.
TEST(QXPDFObjectDictionary, KeysHoldingNumberSigns) {
  for (int more : {0, 40}) {
    SCOPED_TRACE(more);
    std::string text = "<< /#23a 1 /F#231 2 /G#23 3 /#2366 4 /A#2342 5";
    for (int i = 0; i < more; ++i) text += " /K" + std::to_string(i) + " " + std::to_string(i);
    QXPtr<QXPDFObjectDictionary> d(parse(text + " >>"));
    ASSERT_TRUE(d);
    const struct { const char* operand; const char* text; int value; } kKeys[] = {
        {"/#23a", "#a", 1}, {"/F#231", "F#1", 2}, {"/G#23", "G#", 3}, {"/#2366", "#66", 4}, {"/A#2342", "A#42", 5}};
    for (const auto& k : kKeys) {
      SCOPED_TRACE(k.operand);
      QXPtr<QXPDFObjectName> n(parse(k.operand));
      ASSERT_TRUE(n);
      EXPECT_EQ(utf8(n->getQXString()), k.text);
      ASSERT_TRUE(d->get(n->getQXName()));
      EXPECT_EQ(d->get(n->getQXName())->getInteger(), k.value);
      EXPECT_EQ(d->get(n->name)->getInteger(), k.value);
      EXPECT_EQ(d->get(QXName(UnicodeString::fromUTF8(k.text)))->getInteger(), k.value);
    }
    // '#' and the bytes after it are not an escape: "#66" is not "f", "A#42" not "AB".
    EXPECT_FALSE(d->contains(QXName(u"f")));
    EXPECT_FALSE(d->contains(QXName(u"AB")));
    // Written back and read again, every key is where it was.
    QXPtr<QXPDFObjectDictionary> again(parse(d->serialize()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), d->size());
    for (const auto& k : kKeys) EXPECT_EQ(again->get(QXName(UnicodeString::fromUTF8(k.text)))->getInteger(), k.value);
  }
}

// A key is found by the operand naming it, by its bytes, whichever way those bytes read as text:
// UTF-8 (written raw or escaped), Shift-JIS, and bytes that are neither, in either default code
// page, in a dictionary searched entry by entry and in one searched by its order. Keys whose
// bytes differ are told apart even where the code page reads them alike (b#80, b#81): with one
// key left out, its operand finds nothing.
TEST(QXPDFObjectDictionary, KeysFoundByTheirBytesWhateverTheirEncoding) {
  struct Key { const char* written; const char* operand; };
  const Key kKeys[] = {
      {"/\xE7\x94\xBB\xE5\x83\x8F", "/#E7#94#BB#E5#83#8F"},  // 画像 in UTF-8
      {"/#e7#94#bb", "/\xE7\x94\xBB"},                          // 画 in UTF-8
      {"/#91#9C", "/#91#9c"},                                    // 像 in Shift-JIS
      {"/b#80", "/b#80"},
      {"/b#81", "/b#81"},
      {"/#FF#FE", "/#ff#fe"},
      {"/A#20B", "/A#20B"},
  };
  const size_t count = std::size(kKeys);
  const char* saved = getDefaultCodePage();
  for (const char* cp : {"cp932", "UTF-8"}) {
    setDefaultCodePage(cp);
    for (int more : {0, 40}) {
      for (size_t skip = 0; skip <= count; ++skip) {
        SCOPED_TRACE(std::string(cp) + " +" + std::to_string(more) + " without " + std::to_string(skip));
        std::string text = "<<";
        for (size_t i = 0; i < count; ++i)
          if (i != skip) text += " " + std::string(kKeys[i].written) + " " + std::to_string(i);
        for (int i = 0; i < more; ++i) text += " /K" + std::to_string(i) + " 0";
        QXPtr<QXPDFObjectDictionary> d(parse(text + " >>"));
        ASSERT_TRUE(d);
        for (size_t i = 0; i < count; ++i) {
          SCOPED_TRACE(kKeys[i].operand);
          QXPtr<QXPDFObjectName> n(parse(kKeys[i].operand));
          ASSERT_TRUE(n);
          QXPDFObjectPtr v = d->get(n->getQXName());
          if (i == skip) {
            EXPECT_FALSE(v);
            continue;
          }
          ASSERT_TRUE(v);
          EXPECT_EQ(v->getInteger(), int(i));
          EXPECT_EQ(d->get(n->name), v);
        }
      }
    }
  }
  setDefaultCodePage(saved);
}

// Names are read without a converter where their bytes are printable ASCII: what the
// converter itself makes of those bytes (either way) in the code pages that take that road,
// and names of every kind read as before in each.
TEST(QXPDFObjectName, PrintableAsciiReadsAsTheConverterReadsIt) {
  std::string ascii;
  for (int c = 0x20; c <= 0x7E; ++c) ascii += char(c);
  const char* saved = getDefaultCodePage();
  for (const char* cp : {"cp932", "UTF-8"}) {
    SCOPED_TRACE(cp);
    const UnicodeString read = QXCommonNS::QXCStr::fromBytes(ascii.data(), ascii.size(), cp);
    EXPECT_TRUE(read == UnicodeString::fromUTF8(ascii));
    EXPECT_EQ(QXCommonNS::QXCStr::toBytes(read, cp), ascii);
    setDefaultCodePage(cp);
    QXPtr<QXPDFObjectDictionary> d(parse("<< /F~1 1 /a#5Cb 2 /A#20B 3 /#82#A0 4 /Tx 5 >>"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->get(QXName(u"F~1"))->getInteger(), 1);
    EXPECT_EQ(d->get(QXName(u"a\\b"))->getInteger(), 2);
    EXPECT_EQ(d->get(QXName(u"A B"))->getInteger(), 3);
    EXPECT_EQ(d->get(QXName(u"#82#A0"))->getInteger(), 4);  // kept in its escaped form
    QXPtr<QXPDFObjectName> n(parse("/a#5Cb~"));
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->getQXString() == UnicodeString(u"a\\b~"));
    std::string raw;
    EXPECT_TRUE(n->getRawBytes(raw));
    EXPECT_EQ(raw, "a\\b~");
  }
  setDefaultCodePage(saved);
}

// Counts the filters run and their parameters.
class FilterLog : public pdfcore_test::RecordingContext {
public:
  bool applyFilter(QXPDFName filter, QXPDFBuffer& data, QXPDFObjectImpl* params, QXPDFImageInfo*,
                   uint32_t position) override {
    // Any other filter counts as one the dispatcher does not support.
    if (filter != QXPDFN_FlateDecode) {
      reporter.reportError(1096, static_cast<int32_t>(position), filter);
      return false;
    }
    seen.push_back(params ? params->serialize() + "dict" : "none");
    data.copyBuffer(reinterpret_cast<const unsigned char*>("out"), 3);
    return true;
  }
  std::vector<std::string> seen;
};

QXPtr<QXPDFObjectStream> streamOf(const std::string& text) {
  QXPDFLexer lexer(text);
  QXPDFParser parser(nullptr, &lexer);
  QXPtr<QXPDFObjectObj> body = parser.parseIndirectObject();
  return body ? QXPtr<QXPDFObjectStream>(body->getInner()) : nullptr;
}

TEST(QXPDFObjectStream, DecodesOnceWithItsParameters) {
  QXPtr<QXPDFObjectStream> s = streamOf(
      "1 0 obj << /Length 3 /Filter [/FlateDecode /FlateDecode] /DecodeParms [null << /Predictor 12 >>] >>\n"
      "stream\nabc\nendstream endobj");
  ASSERT_TRUE(s);
  FilterLog log;
  int32_t status = 0;
  EXPECT_EQ(s->decode(&log, nullptr, status)->toString(), "out");
  EXPECT_EQ(log.seen, (std::vector<std::string>{"none", "<</Predictor 12>>dict"}));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(s->getRawData().isNull());  // no image: the raw bytes are gone
  s->decode(&log, nullptr, status);
  EXPECT_EQ(log.seen.size(), 2u);

  QXPtr<QXPDFObjectStream> second = streamOf(
      "1 0 obj << /Length 3 /Subtype /Image /Filter [/FlateDecode /JPXDecode] >>\nstream\nabc\nendstream endobj");
  ASSERT_TRUE(second);
  status = 0;
  EXPECT_EQ(second->decode(&log, nullptr, status)->toString(), "out");
  EXPECT_EQ(status, 1096);
  EXPECT_EQ(second->getRawData()->toString(), "abc");
  EXPECT_TRUE(second->isDecodeFailed());
  EXPECT_FALSE(s->isDecodeFailed());
  EXPECT_EQ(log.codes.back(), 1096);

  QXPtr<QXPDFObjectStream> badParms = streamOf(
      "1 0 obj << /Length 3 /Filter /FlateDecode /DecodeParms [5 0 R] >>\nstream\nabc\nendstream endobj");
  log.seen.clear();
  badParms->getDecodedStream(&log);
  EXPECT_EQ(log.codes.back(), 1088);
  EXPECT_EQ(log.seen, (std::vector<std::string>{"none"}));
}

TEST(TextUtilities, Conversions) {
  auto bytes = [](const char* s, size_t n) { return std::string(s, n); };
  EXPECT_EQ(decodeUTF16BE(bytes("\x00\x41\x42", 3)), UnicodeString(u"A"));
  struct Utf8Case { std::string b; bool ok; };
  const Utf8Case kUtf8[] = {{"\xC3\xA9", true}, {"\xC3", false}, {"\xA9", false}, {"\xC3" "A\xA9", false},
                            {"\xE9 ", false}, {"\xFE", false}, {"\xC3\xC3", false}, {"\xE3\x81\x82", true},
                            {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"abc", true}};
  for (const auto& c : kUtf8) {
    EXPECT_EQ(isUTF8(reinterpret_cast<const unsigned char*>(c.b.data()), static_cast<int32_t>(c.b.size())), c.ok)
        << c.b;
  }
  EXPECT_TRUE(isSevenBit(nullptr, 0));
  EXPECT_EQ(escapeStringLiteral("a\\b", ESCAPE_PARENTHESES), "a\\\\b");
  EXPECT_EQ(escapeStringLiteral(bytes("\xFE\xFF\x00\x09", 4), ESCAPE_PARENTHESES), bytes("\xFE\xFF\x00\x09", 4));
  EXPECT_EQ(escapeStringLiteral(bytes("\x00", 1), ESCAPE_OCTAL), "\\000");
  EXPECT_EQ(escapeStringLiteral("(", ESCAPE_OCTAL), "(");
  EXPECT_EQ(escapeStringLiteral("(\n", ESCAPE_PARENTHESES), "\\(\\n");
}

}  // namespace objects_test
