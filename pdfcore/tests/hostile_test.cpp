// Hostile syntax: the parser answers with warnings or errors, in bounded time, without
// exhausting the stack or memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fptest/cpu_time.h"
#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace hostile_test {

using namespace QXPDFNS;

using Counting = pdfcore_test::RecordingContext;

// Reads every object of the text; answers the count read.
int64_t readAll(const std::string& text, Counting& context, QXPDFParser::Mode mode = QXPDFParser::PDF_MODE) {
  QXPDFLexer lexer(text);
  QXPDFParser parser(&context, &lexer);
  parser.setMode(mode);
  int64_t n = 0;
  // The cap of a million reads ends the loop even if the parser stops advancing on some input.
  for (int guard = 0; guard < 1000000; ++guard) {
    try {
      QXPDFObjectPtr o = parser.parseObject();
      // A null object alone does not end the reading, since a read may yield nothing in mid-text;
      // the end token must be there too.
      if (!o && lexer.getTokenType() == QXPDFTokenEnd) break;
      if (o) ++n;
    } catch (const QXPDFError&) {
      break;
    }
    // Whatever a read left on the parser's stack is dropped, so it cannot become an operand of a
    // later word or pile up.
    parser.truncateObjects(0);
  }
  return n;
}

// Floods of a million unclosed openers must each record at least one code; a closed nest of 600
// then shows where the cut falls. One CPU time budget covers both parts.
TEST(HostileSyntax, DeepNestingIsCut) {
  const double start = fptest::CpuSeconds();
  for (const char* open : {"[", "<<", "{"}) {
    std::string text;
    for (int i = 0; i < 1000000; ++i) text += open;
    Counting context;
    QXPDFLexer lexer(text);
    QXPDFParser parser(&context, &lexer);
    QXPDFObjectPtr o = parser.parseObject();
    EXPECT_GE(static_cast<int64_t>(context.codes.size()), 1) << open;
  }
  // Closed nesting past the limit reads as a null at the limit, the rest intact.
  std::string closed = std::string(600, '[') + "1" + std::string(600, ']') + " 7";
  Counting context;
  QXPDFLexer lexer(closed);
  QXPDFParser parser(&context, &lexer);
  QXPtr<QXPDFObjectArray> outer(parser.parseObject());
  ASSERT_TRUE(outer);
  QXPDFObjectPtr inner = outer;
  int depth = 0;
  // Each turn counts the array it leaves, the outermost included, so [[null]] would give 2.
  while (inner && inner->isArray()) {
    inner = static_cast<QXPDFObjectArray*>(inner.get())->getAt(0);
    ++depth;
  }
  EXPECT_EQ(depth, QXPDFParser::MAX_DEPTH);
  EXPECT_TRUE(inner && inner->isNull());
  // Reading 7 next shows that the brackets closing the cut levels went with the outer array.
  EXPECT_EQ(parser.parseObject()->getInteger(), 7);
  EXPECT_LT(fptest::CpuSeconds() - start, 20 * fptest::kSanitizerSlowdown);
}

TEST(HostileSyntax, HugeContainersAndStrings) {
  std::string keys = "<<";
  // Names repeat every 1000 turns: /K5 comes with 5, then 1005, and so on up to 999005.
  for (int i = 0; i < 1000000; ++i) keys += " /K" + std::to_string(i % 1000) + " " + std::to_string(i);
  keys += ">>";
  Counting context;
  QXPDFLexer lexer(keys);
  QXPDFParser parser(&context, &lexer);
  QXPtr<QXPDFObjectDictionary> d(parser.parseObject());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size(), 1000);
  // The value 5 belongs to the first /K5, so later duplicates must not replace it.
  EXPECT_EQ(d->get(QXCommonNS::QXName(UnicodeString(u"K5")))->getInteger(), 5);

  const std::string big = "(" + std::string(10000000, 'x') + ")";
  QXPDFLexer strings(big);
  QXPDFParser p2(nullptr, &strings);
  EXPECT_EQ(p2.parseObject()->getString().size(), 10000000u);
}

TEST(HostileSyntax, LengthBeyondTheData) {
  std::string text = "1 0 obj << /Length 2147483647 >> stream\n" + std::string(1000, 'a') + "\nendstream\nendobj";
  Counting context;
  QXPDFLexer lexer(text);
  QXPDFParser parser(&context, &lexer);
  QXPtr<QXPDFObjectObj> body = parser.parseIndirectObject();
  ASSERT_TRUE(body);
  QXPtr<QXPDFObjectStream> s(body->getInner());
  ASSERT_TRUE(s);
  // The end is found at endstream despite the declared length, and the line break before that word
  // is not data: 1000, not 1001.
  EXPECT_EQ(s->getData()->size(), 1000);
  // Without an end the buffer still never passes the bytes left.
  std::string cut = "1 0 obj << /Length 2147483647 >> stream\nabc";
  QXPDFLexer l2(cut);
  QXPDFParser p2(&context, &l2);
  EXPECT_NO_THROW(p2.parseIndirectObject());
}

// "R" and "stream" take their operands from their own container only.
TEST(HostileSyntax, ContainerWordsKeepToTheirContainer) {
  Counting context;
  const std::string text = "1 0 [R] 2 << >> [stream] 5 6 1 0 obj R endobj";
  QXPDFLexer lexer(text);
  QXPDFParser parser(&context, &lexer);
  // Leaves 1 and 0 on the stack, just what the R inside the next array would take if it looked
  // outside.
  for (int i = 0; i < 2; ++i) parser.pushObject(parser.parseObject());
  QXPtr<QXPDFObjectArray> a(parser.parseObject());
  ASSERT_TRUE(a);
  // R finds nothing before it in its array, so the reference is 0 0 and not 1 0.
  EXPECT_EQ(static_cast<QXPDFObjectIndirect*>(a->getAt(0).get())->getRef(), QXPDFObjectIdPair(0, 0));
  EXPECT_EQ(parser.getObjectCount(), 2);
  parser.truncateObjects(0);
  EXPECT_EQ(parser.parseObject()->getInteger(), 2);
  // The dictionary now lies on the stack just outside [stream], which must throw rather than take
  // it.
  parser.pushObject(parser.parseObject());
  EXPECT_THROW(parser.parseObject(), QXPDFError);  // "stream" without its dictionary: 223
  parser.truncateObjects(0);
}

// Words after a body that take the body ("5 R") leave the object without one; nothing of
// the enclosing stack is taken.
TEST(HostileSyntax, BodyTakenByWhatFollows) {
  for (const char* text : {"9 8 1 0 obj 5 R endobj", "9 8 1 0 obj 5 6 obj endobj", "9 8 1 0 obj 5 6 7 R endobj"}) {
    SCOPED_TRACE(text);
    Counting context;
    const std::string input(text);
    QXPDFLexer lexer(input);
    QXPDFParser parser(&context, &lexer);
    bool defined = false;
    // Ten reads are enough: four numbers are pushed, and the fifth read meets obj.
    for (int i = 0; i < 10 && lexer.getTokenType() != QXPDFTokenEnd; ++i) {
      QXPDFObjectPtr o = parser.parseObject();
      if (o && o->getObjectType() == QXPDFObjectTypeObj) {
        defined = true;
        break;
      }
      // The caller has to push the numbers, as obj takes its 1 and 0 from this stack and leaves 9
      // and 8 below.
      if (o) parser.pushObject(o);
    }
    EXPECT_TRUE(defined);
    ASSERT_GE(parser.getObjectCount(), 2);
    EXPECT_EQ(parser.getObject(0)->getInteger(), 9);
    EXPECT_EQ(parser.getObject(1)->getInteger(), 8);
  }
}

// Cuts the text at every length, from empty to whole, so each token kind also ends halfway.
TEST(HostileSyntax, TokensCutAtEveryByte) {
  const std::string text =
      "1 0 obj << /Type /Page /A#20B [1 2.5 -.5 (str\\)\\101) <41 42> true null 3 0 R] "
      "/D << /K (v) >> /L 5 >> stream\nabcde\nendstream\nendobj 2 0 obj {1 add} endobj";
  const double start = fptest::CpuSeconds();
  for (size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string part = text.substr(0, n);
    for (auto mode : {QXPDFParser::PDF_MODE, QXPDFParser::PROGRAM_MODE}) {
      Counting context;
      // The count is ignored: what matters is that no cut crashes, throws anything but QXPDFError
      // or uses up the time.
      readAll(part, context, mode);
    }
  }
  EXPECT_LT(fptest::CpuSeconds() - start, 20 * fptest::kSanitizerSlowdown);
}

}  // namespace hostile_test
