// Errors, base objects, locks, messages and the string with a narrow copy.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "unicode_print.h"
#include "oldcommon/namespacemap.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"

namespace errors_test {

using namespace QelCommon;

// A code of 0 marks a record that holds no error, so throwFatalError returns quietly. A line or
// column of -1 means the position is unknown, which also keeps the position text empty.
TEST(QLError, DefaultRecordThrowsNothing) {
  QLError e;
  EXPECT_EQ(e.getErrorCode(), 0);
  EXPECT_TRUE(e.getMessage().isEmpty());
  EXPECT_TRUE(e.getPositionDescription().isEmpty());
  EXPECT_EQ(e.getLineNumber(), -1);
  EXPECT_EQ(e.getColumnNumber(), -1);
  EXPECT_NO_THROW(e.throwFatalError());
}

// Whether throwFatalError throws depends on the code: 0x0C01 passes as a warning, 0x0801 is
// thrown. Each field has its own value here, so two swapped constructor arguments would show up.
TEST(QLError, WarningsAreNotThrownFatalErrorsAreCopies) {
  QLError warning(0x0C01, u"w", u"s", 1, 2, u"u");
  EXPECT_NO_THROW(warning.throwFatalError());
  QLError fatal(0x0801, u"m", u"src", 4, 5, u"file:///x");
  try {
    fatal.throwFatalError();
    FAIL() << "not thrown";
  } catch (const QLError& e) {
    EXPECT_EQ(e.getErrorCode(), 0x0801);
    EXPECT_EQ(e.getRawMessage(), u"m");
    EXPECT_EQ(e.getSource(), u"src");
    EXPECT_EQ(e.getLineNumber(), 4);
    EXPECT_EQ(e.getColumnNumber(), 5);
    EXPECT_EQ(e.getUri(), u"file:///x");
  }
  // The low byte drops out of the category: 4109 is 0x100D and gives 0x1000, 2051 is 0x0803 and
  // gives 0x0800.
  EXPECT_EQ(QLError(4109, u"", u"", -1, -1, u"").getErrorCategory(), 0x1000);
  EXPECT_EQ(QLError(2051, u"", u"", -1, -1, u"").getErrorCategory(), 0x0800);
}

// getMessage joins the raw text and the position with a newline, and setMessage takes that same
// position off again, so a message can be read and written back without growing.
TEST(QLError, PositionTextAndMessageRoundTrip) {
  struct Case {
    int32_t line, column;
    const char16_t* uri;
    const char16_t* position;
  };
  // An unknown part is left out along with its label, while line and column keep their trailing
  // comma and space even when no URI follows.
  const Case cases[] = {
      {3, -1, u"", u"Line 3, "},
      {-1, 7, u"", u"Col 7, "},
      {12, 40, u"file:///a.xml", u"Line 12, Col 40, file:///a.xml"},
      {-1, -1, u"file:///b.xml", u"file:///b.xml"},
  };
  for (const Case& c : cases) {
    QLError e(1, u"broken", u"", c.line, c.column, c.uri);
    EXPECT_EQ(e.getPositionDescription(), c.position);
    EXPECT_EQ(e.getMessage(), UnicodeString(u"broken\n") + c.position);
    e.setMessage(e.getMessage());
    EXPECT_EQ(e.getRawMessage(), u"broken");
    e.setMessage(u"other\nLine 9, ");
    EXPECT_EQ(e.getRawMessage(), c.line == 9 ? u"other" : u"other\nLine 9, ");
  }
  QLError e;
  // The newline goes only between two texts: appending to an empty message adds none in front.
  e.appendMessage(u"");
  EXPECT_TRUE(e.getRawMessage().isEmpty());
  e.appendMessage(u"first");
  EXPECT_EQ(e.getRawMessage(), u"first");
  e.appendMessage(u"second");
  EXPECT_EQ(e.getRawMessage(), u"first\nsecond");
}

TEST(QLError, FromRunTimeExceptions) {
  QLError oom(std::bad_alloc(), u"QelCommon::QLNode::appendChild");
  EXPECT_EQ(oom.getErrorCode(), 2049);
  EXPECT_EQ(oom.getRawMessage(), u"Out of memory.");
  EXPECT_EQ(oom.getSource(), u"QelCommon::QLNode::appendChild");
  // The three escaped bytes are UTF-8 for one character, so what() is decoded and not widened byte
  // by byte. The space after the last escape also ends it; an f there would be read as another hex
  // digit.
  QLError rt(std::runtime_error("disk \xE6\x97\xA5 full"), u"here");
  EXPECT_EQ(rt.getErrorCode(), 2048);
  EXPECT_EQ(rt.getRawMessage(), u"disk 日 full");
  EXPECT_EQ(rt.getLineNumber(), -1);
  EXPECT_TRUE(rt.getUri().isEmpty());
  // A what() that returns null must give an empty message under the general code 2048.
  struct NullWhat : std::exception {
    const char* what() const noexcept override { return nullptr; }
  };
  QLError empty(NullWhat(), u"");
  EXPECT_EQ(empty.getErrorCode(), 2048);
  EXPECT_TRUE(empty.getRawMessage().isEmpty());
}

// Returns a copy, since the thrown object ends with the handler. ADD_FAILURE is used because FAIL
// returns without a value and so works only in void functions.
QLError caught(void (*raise)()) {
  try {
    raise();
  } catch (const QLError& e) {
    return e;
  }
  ADD_FAILURE() << "nothing thrown";
  return QLError();
}

TEST(QLError, LibraryAndIoMessages) {
  struct Case {
    void (*raise)();
    uint16_t code;
    const char16_t* message;
    const char16_t* source;
  };
  // The second argument selects the source name; 25, 28 and -1 give an empty one although 26 and
  // 27 have names. An empty text argument changes the wording: 2054 falls back to "arg", and 2059
  // drops the colon and the node name.
  const Case cases[] = {
      {[] { throwLibraryError(2051, 6, u"newChild", u""); }, 2051, u"SYSTEM ERROR: newChild is null.",
       u"QelCommon::QLNode::insertBefore"},
      {[] { throwLibraryError(2054, 6, u"newChild", u""); }, 2054,
       u"SYSTEM ERROR: newChild is created from a different document.", u"QelCommon::QLNode::insertBefore"},
      {[] { throwLibraryError(2054, 9, u"", u""); }, 2054, u"SYSTEM ERROR: arg is created from a different document.",
       u"QelCommon::QLNode::appendChild"},
      {[] { throwLibraryError(2059, 5, u"", u""); }, 2059, u"SYSTEM ERROR: Cannot set a value on node type.",
       u"QelCommon::QLNode::setNodeValue"},
      {[] { throwLibraryError(2059, 5, u"#text", u""); }, 2059,
       u"SYSTEM ERROR: Cannot set a value on node type: #text", u"QelCommon::QLNode::setNodeValue"},
      {[] { throwLibraryError(2063, 22, u"a", u"b"); }, 2063,
       u"SYSTEM ERROR: End tag 'a' does not match the start tag 'b'.", u"QelCommon::XmlSerializerImpl::endTagt"},
      {[] { throwLibraryError(2052, 25, u"x", u""); }, 2052, u"SYSTEM ERROR: QLErrorCodeQELLIB", u""},
      {[] { throwLibraryError(2066, 28, u"", u""); }, 2066, u"SYSTEM ERROR: Unsupported node type.", u""},
      {[] { throwIOError(4105, 27, u""); }, 4105, u"QLErrorCodeIO", u"QelCommon::QLTempFile"},
      {[] { throwIOError(4099, 26, u"/tmp/a"); }, 4099, u"Cannot open file: /tmp/a", u"QelCommon::QLMemStream"},
      {[] { throwIOError(4110, -1, u"t"); }, 4110, u"Cannot create temporary file: t", u""},
  };
  for (const Case& c : cases) {
    const QLError e = caught(c.raise);
    // The cases share the same assertions, so the code is added to the output to tell which one
    // failed.
    SCOPED_TRACE(e.getErrorCode());
    EXPECT_EQ(e.getErrorCode(), c.code);
    EXPECT_EQ(e.getMessage(), c.message);
    EXPECT_EQ(e.getSource(), c.source);
    EXPECT_EQ(e.getLineNumber(), -1);
    EXPECT_TRUE(e.getUri().isEmpty());
  }
  EXPECT_EQ(getErrorSourceName(0), u"QelCommon::QLDocument::loadNextNode");
  EXPECT_EQ(getErrorSourceName(20), u"QelCommon::XmlSerializerImpl::startDocumen");
  EXPECT_TRUE(getErrorSourceName(23).isEmpty());
}

// A counted object that reports its end.
class Probe : public QLRCObject {
 public:
  explicit Probe(bool* gone) : m_gone(gone) {}
  ~Probe() override { *m_gone = true; }
  uint32_t getTypeID() const override { return 0x1234; }
  const char* getTypeName() const override { return "Probe"; }

 private:
  // Not owned: the flag must outlive the probe, because the destructor writes through this
  // pointer.
  bool* m_gone;
};

TEST(QLRCObject, CountsAndPointers) {
  bool gone = false;
  // The object starts with a count of 0 and must come from new, because release destroys it.
  auto* p = new Probe(&gone);
  EXPECT_EQ(p->getRefCount(), 0);
  EXPECT_EQ(p->addRef(), 1);
  // removeRef only lowers the count. Reaching 0 this way leaves the object alive, so the next
  // addRef can take it up again.
  EXPECT_EQ(p->removeRef(), 0);
  EXPECT_FALSE(gone);
  EXPECT_EQ(p->addRef(), 1);
  {
    // The reference taken above plus a and b makes 3. Leaving the block drops the count to 1,
    // which keeps p usable for the release below.
    QLPtr<Probe> a(p);
    QLPtr<Probe> b(a);
    EXPECT_EQ(p->getRefCount(), 3);
    const QLPtr<Probe>& same = a;  // a self-assignment, as a caller makes one through a reference
    // Assigning the object a pointer already holds, through a reference or as a raw pointer, must
    // leave the count at 3.
    a = same;
    a = b.get();
    EXPECT_EQ(p->getRefCount(), 3);
  }
  EXPECT_EQ(p->release(), 0);
  EXPECT_TRUE(gone);
}

// isA accepts an object's own identifier and two that both classes share, but rejects the
// identifier of the other class.
TEST(QLRCObject, TypeIdentifiers) {
  NamespaceMap map;
  EXPECT_TRUE(map.isA(0xFD41C124u));
  EXPECT_TRUE(map.isA(0x90AF0240u));
  EXPECT_TRUE(map.isA(0xA4EBD8C4u));
  EXPECT_FALSE(map.isA(0x31FB5B85u));
  QLNameTable* table = QLNameTable::getSharedNameTable();
  EXPECT_TRUE(table->isA(0x31FB5B85u));
  EXPECT_TRUE(table->isA(0x90AF0240u));
  EXPECT_TRUE(table->isA(0xA4EBD8C4u));
  EXPECT_FALSE(table->isA(0xFD41C124u));
  EXPECT_STREQ(table->getTypeName(), "QLNameTable");
  EXPECT_EQ(table->getTypeID(), 0x31FB5B85u);
  EXPECT_STREQ(map.getTypeName(), "NamespaceMap");
}

// The counter is a plain integer, so 4 threads of 10000 steps reach 40000 only if the lock
// excludes other threads. The inner guard takes a lock its own thread already holds and would hang
// if the lock were not reentrant.
TEST(QLMutex, LocksAreReentrantAndExclusive) {
  QLLock lock;
  int32_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        QLMutex outer(lock);
        QLMutex inner(&lock);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  // A null lock pointer is accepted. The two default guards then overlap on one thread, which must
  // not block.
  QLMutex none(static_cast<QLLock*>(nullptr));
  QLMutex library;
  QLMutex again;
  int32_t n = 5;
  EXPECT_EQ(QLMutex::interlockedIncrement(n), 6);
  EXPECT_EQ(QLMutex::interlockedDecrement(n), 5);
}

// Arguments count from zero and may go unused. Single quotes make a placeholder literal, and a
// malformed pattern gives an empty string instead of an error.
TEST(QLMessage, FormatsWithIcuPatterns) {
  EXPECT_EQ(QLMessage(u"{1} and {3}", u"zero", u"one", u"two", u"three").toString(), u"one and three");
  EXPECT_EQ(QLMessage(u"'{0}' is {0}", u"x").toString(), u"{0} is x");
  EXPECT_TRUE(QLMessage(u"{0", u"x").toString().isEmpty());
}

// Both constants have length 0, so only isBogus tells them apart.
TEST(QLString, EmptyAndBogusConstants) {
  EXPECT_EQ(QLEmptyString::EMPTY_VALUE.length(), 0);
  EXPECT_FALSE(QLEmptyString::EMPTY_VALUE.isBogus());
  EXPECT_EQ(QLBogusString::BOGUS_VALUE.length(), 0);
  EXPECT_TRUE(QLBogusString::BOGUS_VALUE.isBogus());
}

TEST(QLCStr, NarrowFormFollowsTheText) {
  QLCStr s(UnicodeString(u"日本"));
  EXPECT_EQ(s.narrow(), "\xE6\x97\xA5\xE6\x9C\xAC");
  // Equal pointers show that the narrow copy is kept between calls. After the append the pointer
  // must not be used, since the copy is made afresh.
  const char* first = s.narrow().c_str();
  EXPECT_EQ(s.narrow().c_str(), first);  // reused, not made again
  s.append(u"x");
  EXPECT_EQ(s.narrow(), "\xE6\x97\xA5\xE6\x9C\xAC" "x");
  EXPECT_EQ(s.convertNarrow("Shift_JIS"), "\x93\xFA\x96\x7Bx");
  EXPECT_EQ(s.narrow(), "\xE6\x97\xA5\xE6\x9C\xAC" "x");  // back to the default code page
  // An unknown code page gives an empty result and does not throw.
  EXPECT_TRUE(s.convertNarrow("no-such-code-page").empty());

  QLCStr fromNarrow("caf\xC3\xA9");
  EXPECT_EQ(fromNarrow, UnicodeString(u"café"));
  QLCStr copy(fromNarrow);
  // Leaves Latin-1 bytes as the last conversion in copy. The assigned string must still give UTF-8
  // from narrow, so it may not pass those bytes on.
  copy.convertNarrow("ISO-8859-1");
  QLCStr assigned;
  assigned = copy;
  EXPECT_EQ(assigned, UnicodeString(u"café"));
  EXPECT_EQ(assigned.narrow(), "caf\xC3\xA9");
  // The cast selects the narrow constructor, for which null means empty text.
  EXPECT_TRUE(QLCStr(static_cast<const char*>(nullptr)).isEmpty());
}

}  // namespace errors_test
