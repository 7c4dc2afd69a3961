/*
 * Checks interned names, the error and message classes, and the string class that keeps its text
 * converted to a code page. A QXName turns text into a number and back, and the tests go round
 * that circle for built-in names, for names added while running and for names added by several
 * threads at once. Added names go into one table shared by the process, so a text added by one
 * test is still there for the next. The error tests follow code, line and message from
 * construction, through a copy and a throw, to what().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "corelib/qxerror.h"
#include "corelib/qxname.h"
#include "corelib/qxstring.h"
#include "corelib/qxvalue.h"

namespace name_test {

using namespace QXCommonNS;

namespace {
UnicodeString U(const char* s) { return UnicodeString::fromUTF8(s); }
}

// Pins number and text as a pair in both directions: "id" must give 782, and 782 must give "id". A
// renumbered entry would break callers that hold the number.
TEST(QXName, CodesCallersRelyOn) {
  const struct {
    int32_t number;
    const char* text;
  } kCodes[] = {{782, "id"},         {839, "internal-destination"}, {583, "external-destination"},
                {1353, "show-destination"}, {1167, "page"},      {1069, "nameddest"},
                {1073, "new"},       {1459, "tb-rl"},             {1456, "bt-lr"}};
  for (const auto& c : kCodes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QXName(U(c.text)).getNameEnum(), c.number);
    EXPECT_EQ(QXName(static_cast<QXNameEnum>(c.number)).toString(), U(c.text));
  }
}

// The list comes from including the table with a QXNAME macro that keeps number and text and drops
// the identifier. A set's insert reports false in second for a value it already holds, so a
// repeated number or text is named in the failure. Numbers must stay below FIRST_ADDED_NAME, or
// they would collide with those given to added names.
TEST(QXName, BuiltinTableHasNoDuplicates) {
  std::set<int32_t> numbers;
  std::set<std::string> texts;
  const struct {
    int32_t n;
    const char* t;
  } all[] = {
#define QXNAME(ident, text, number) {number, text},
#include "corelib/qxnames.inc"
#undef QXNAME
  };
  for (const auto& e : all) {
    EXPECT_TRUE(numbers.insert(e.n).second) << e.n;
    EXPECT_TRUE(texts.insert(e.t).second) << e.t;
    EXPECT_GT(e.n, 0);
    EXPECT_LT(e.n, QXNameTable::FIRST_ADDED_NAME);
  }
}

TEST(QXName, InterningAndOrder) {
  QXName empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_TRUE(empty.toString().isEmpty());
  EXPECT_TRUE(QXName(UnicodeString()).isEmpty());
  QXName a(U("name-test-alpha")), b(U("name-test-beta"));
  EXPECT_EQ(a, QXName(U("name-test-alpha")));
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.isBuiltin());
  EXPECT_GE(a.getNameEnum(), QXNameTable::FIRST_ADDED_NAME);
  // Alpha is first both as text and in order of adding, so this does not tell which of the two the
  // order follows.
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a < a);
  EXPECT_NE(QXName(U("Arial")), QXName(U("arial")));
  // Looking up a text that is not in the table answers QXN_empty instead of giving it a number.
  EXPECT_EQ(QXNameTable::lookupName(U("name-test-never-added")), QXN_empty);
  EXPECT_TRUE(QXNameTable::getSharedNameString(999999).isEmpty());
  EXPECT_TRUE(QXNameTable::getSharedNameString(-1).isEmpty());
  // A value that holds a name gives that name back. A value that holds the integer 12 is named by
  // its digits, not taken as name number 12.
  EXPECT_EQ(QXName(QXValue(QXName(QXN_id))), QXName(QXN_id));
  EXPECT_EQ(QXName(QXValue(12)).toString(), U("12"));
}

// If answers were remembered by address alone, the third lookup would still return the first name.
TEST(QXName, Utf8TextReusedInPlace) {
  // A buffer asked for again after its text changed (a parser's reused memory) names the new text.
  char buf[40] = "name-test-first";
  EXPECT_EQ(QXName(buf), QXName(U("name-test-first")));
  EXPECT_EQ(QXName(buf), QXName(U("name-test-first")));
  std::snprintf(buf, sizeof buf, "%s", "name-test-second");
  EXPECT_EQ(QXName(buf).toString(), U("name-test-second"));
  // This spelling has 36 characters, so it still fits buf with its ending zero.
  std::snprintf(buf, sizeof buf, "%s", "name-test-a-spelling-of-more-than-32");
  EXPECT_EQ(QXName(buf).toString(), U("name-test-a-spelling-of-more-than-32"));
  buf[0] = 0;
  EXPECT_TRUE(QXName(buf).isEmpty());
  // The cast makes this a char pointer like buf; null and "" both give the empty name.
  EXPECT_TRUE(QXName(static_cast<const char*>(nullptr)).isEmpty());
  EXPECT_EQ(QXName("名前テスト").toString(), U("名前テスト"));
}

TEST(QXName, SameIdentityAcrossThreads) {
  constexpr int kThreads = 8, kNames = 500;
  // Sized in full before the threads start. Each thread writes to its own row, so the writes need
  // no lock.
  std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < kNames; ++i) {
        // 7 and 500 share no factor, so every thread meets all 500 values of k once; thread 1
        // starts with 13, 20, 27.
        int k = (i * 7 + t * 13) % kNames;  // each thread in its own order
        UnicodeString s = U("thread-name-") + UnicodeString::fromUTF8(std::to_string(k));
        seen[t][k] = QXName(s).getNameEnum();
        // Read back at once, while other threads still add names.
        EXPECT_EQ(QXName(static_cast<QXNameEnum>(seen[t][k])).toString(), s);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<int32_t> distinct;
  for (int i = 0; i < kNames; ++i) {
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][i], seen[0][i]);
    distinct.insert(seen[0][i]);
    EXPECT_EQ(QXName(static_cast<QXNameEnum>(seen[0][i])).toString(),
              U("thread-name-") + UnicodeString::fromUTF8(std::to_string(i)));
  }
  // 500 texts must give 500 numbers; fewer would mean that two texts share one.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
  // Numbers no name was given read as the empty text.
  for (int32_t n : {*distinct.rbegin() + 100000, QXNameTable::FIRST_ADDED_NAME + QXNameTable::MAX_ADDED_NAMES - 1,
                    QXNameTable::FIRST_ADDED_NAME + QXNameTable::MAX_ADDED_NAMES, INT32_MAX})
    EXPECT_TRUE(QXName(static_cast<QXNameEnum>(n)).toString().isEmpty()) << n;
}

// Starting from 0, the count goes to 1, back to 0, and stays there on the extra release. Names
// already handed out keep both text and number.
TEST(QXNameTable, ReleaseKeepsNames) {
  QXName n(U("kept-after-release"));
  QXNameTable::addRefSharedNameTable();
  QXNameTable::releaseSharedNameTable();
  QXNameTable::releaseSharedNameTable();  // an extra release does no harm
  EXPECT_EQ(n.toString(), U("kept-after-release"));
  EXPECT_EQ(QXName(U("kept-after-release")), n);
  EXPECT_EQ(QXNameTable::getSharedNameTableRefCount(), 0);
}

TEST(QXError, FieldsMessagesAndThrow) {
  QXError e;
  EXPECT_EQ(e.getErrorCode(), 0);
  EXPECT_EQ(e.getLineNumber(), -1);
  EXPECT_TRUE(e.getMessage().isEmpty());
  QXError p(179, U("parse failed"), U("src"), 3, -1, UnicodeString());
  // A known line number adds a second line to getMessage(), while getRawMessage() keeps the bare
  // text.
  EXPECT_EQ(p.getMessage(), U("parse failed\nLine 3, "));
  p.setMessage(p.getMessage());
  EXPECT_EQ(p.getRawMessage(), U("parse failed"));
  QXError q = p;
  EXPECT_EQ(q.getErrorCode(), 179);
  EXPECT_EQ(q.getSource(), U("src"));
  try {
    q.throwFatalError();
    FAIL();
  } catch (const std::exception& ex) {
    // Caught by its base class, then cast back: the throw must carry the whole QXError, with its
    // code.
    const QXError* thrown = dynamic_cast<const QXError*>(&ex);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->getErrorCode(), 179);
    EXPECT_STREQ(ex.what(), "parse failed\nLine 3, ");
  }
  QXError f(1931, U("Cannot open font"));
  f.appendMessage(U("/x.ttf"));
  EXPECT_EQ(f.getMessage(), U("Cannot open font\n/x.ttf"));
}

TEST(QXMessage, Placeholders) {
  EXPECT_EQ(QXMessage::format(U("Invalid value: <{0} {1}=\"{2}\"> in {3}"), U("font"), U("size"), U("x"),
                              U("/a.xml")),
            U("Invalid value: <font size=\"x\"> in /a.xml"));
  // Successive arg() calls fill {0}, then {1}; a placeholder may come out of order or more than
  // once.
  EXPECT_EQ(QXMessage(U("{1}-{0}-{1}")).arg(U("a")).arg(U("b")).toString(), U("b-a-b"));
  EXPECT_EQ(QXMessage::format(U("{0} is not specified.")), U(" is not specified."));
  // Unlike {0} above, which goes empty, {4} stays as written, as do {x} and the lone last brace. A
  // doubled brace stands for one literal brace, so {{0} gives {0}.
  EXPECT_EQ(QXMessage::format(U("{4} {x} {{0} {")), U("{4} {x} {0} {"));
}

TEST(QXCStr, JapaneseRoundTripsInCodePages) {
  UnicodeString ja = U("日本語のファイル名①ｱ.txt");
  const unsigned char kSjis[] = {0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea};  // 日本語 in cp932
  QXCStr s(ja);
  const std::string& b932 = s.getStdString("cp932");
  // Checked first so that memcmp does not read past a short result.
  ASSERT_GE(b932.size(), 6u);
  EXPECT_EQ(0, memcmp(b932.data(), kSjis, 6));
  EXPECT_EQ(QXCStr(b932, "cp932"), ja);
  const std::string& utf8 = s.getStdString("UTF-8");
  EXPECT_EQ(utf8, "日本語のファイル名①ｱ.txt");
  EXPECT_EQ(QXCStr(utf8.c_str()), ja);  // the default code page is UTF-8
  EXPECT_EQ(std::string(s.c_str()), utf8);
  const struct {
    const char* cp;
    const char* text;
  } kPages[] = {{"cp936", "中文简体 abc"}, {"cp950", "中文繁體 abc"}, {"cp949", "한국어 abc"},
                {"UTF-7", "日本語 한국어 a+b"}, {"cp932", "ﾊﾝｶｸ・～①"}};
  // Each text must survive the way out and back. In UTF-7 a plus sign opens an encoded run, so the
  // one in "a+b" has to be escaped.
  for (const auto& p : kPages) {
    SCOPED_TRACE(p.cp);
    UnicodeString text = U(p.text);
    std::string bytes = QXCStr(text).getStdString(p.cp);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(QXCStr(bytes, p.cp), text);
  }
  EXPECT_EQ(QXCStr(U("é")).getStdString("cp1252"), "\xe9");
  EXPECT_EQ(QXUtfStr(U("é")).getStdString(), "\xc3\xa9");
}

// The converted text is kept between calls, so it must be made again when the text changes and
// when another code page is asked for.
TEST(QXCStr, CacheFollowsTextAndCodePage) {
  QXCStr s(U("abc"));
  const std::string* first = &s.getStdString("UTF-8");
  EXPECT_EQ(*first, "abc");
  s.append(u'é');
  EXPECT_EQ(s.getStdString("UTF-8"), "abc\xc3\xa9");
  EXPECT_EQ(s.getStdString("cp1252"), "abc\xe9");
  EXPECT_EQ(s.getStdString("UTF-8"), "abc\xc3\xa9");
  EXPECT_FALSE(QXCStr::isKnownCodePage("no-such-code-page"));
  // An unknown code page gives an empty result and no exception.
  EXPECT_TRUE(QXCStr(U("x")).getStdString("no-such-code-page").empty());
  EXPECT_TRUE(QXBogusString::BOGUS_VALUE.isBogus());
  EXPECT_FALSE(QXEmptyString::EMPTY_VALUE.isBogus());
  EXPECT_TRUE(QXEmptyString::EMPTY_VALUE.isEmpty());
}

}  // namespace name_test
