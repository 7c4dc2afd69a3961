// Error messages and the reporter's treatment of errors and warnings.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pdfcore/qxpdfreporter.h"

namespace messages_test {

using namespace QXPDFNS;

// Checks the text an error builds from its code, position and up to three arguments, then what a
// reporter does with such errors: return the code, call the listener or throw. The message test
// works on QXPDFError alone, through a table. The reporter tests register a callback with a user
// pointer, and the assertions read what the callback left there. Steps inside a reporter test
// depend on their order, because the flag, the listener's answer and the recorded lists carry over
// from one report to the next.
std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
UnicodeString u(const char* s) { return UnicodeString::fromUTF8(s); }

TEST(QXPDFError, MessagesFollowTheirTemplates) {
  struct Case { int32_t code; int32_t position; const char* a1; const char* a2; const char* a3; const char* message; };
  // The "@N: " prefix belongs to the code's template, not to the position alone. Code 227 drops it
  // at position 0 and shows it at 77, 1102 keeps "@0: ", code 5 ignores its position 3, and 901
  // puts the position in brackets. Codes with no text of their own, such as 5000 and -1, give the
  // unknown-error line. An empty argument leaves its separator behind, as the trailing space of
  // 219 shows.
  const Case kCases[] = {
      {0, 5, "", "", "", ""},
      {1, 0, "", "", "", "Interrupt process"},
      {4, 0, "", "", "", "SYSTEM ERROR: Unknown error 4"},
      {5, 3, "", "", "", "SYSTEM ERROR: Unknown error 5"},
      {5000, 0, "", "", "", "SYSTEM ERROR: Unknown error 5000"},
      {6, 0, "", "", "", "QXPDF::begin() already called"},
      {102, 0, "file:///x.pdf", "No such file", "", "Cannot create input stream: file:///x.pdf: No such file"},
      {205, 0, "", "", "", "Missing startxref"},
      {1030, 0, "", "", "", "Missing %%EOF"},
      {208, 1234, "", "", "", "@1234: Expected xref"},
      {209, 10, "abc", "", "", "@10: Invalid xref entry: 'abc'"},
      {1033, 7, "0000000000 00000 n", "", "", "@7: First xref entry should be 'XXXXXXXXXX 65535 f': '0000000000 00000 n'"},
      {1036, 9, "120", "", "", "@9: Expected xref : found @120"},
      {1059, 4, "", "", "", "@4: Missing endobj"},
      {2083, 4, "", "", "", "@4: Missing endobj"},
      {1084, 8, "", "", "", "@8: Missing endstream"},
      {1057, 2, "", "", "", "@2: Too many obj contents"},
      {227, 0, "Adobe.PubSec", "", "", "Unsupported security handler: Adobe.PubSec"},
      {227, 77, "Adobe.PubSec", "", "", "@77: Unsupported security handler: Adobe.PubSec"},
      {228, 0, "7", "", "", "Unsupported crypt algorithm: 7"},
      {219, 3, "", "", "", "@3: Missing dictionary entry: "},
      {1097, 12, "10", "12", "", "@12: Invalid stream length: 10 actually 12"},
      {1121, 5, "RC", "Opening and ending tag mismatch", "", "@5: Invalid RichText XML: /RC\nOpening and ending tag mismatch"},
      {1102, 0, "40", "ET", "BT", "@0: BT is not called: ET at 40"},
      {2999, 0, "/RF", "", "", "Not Implement yet: /RF"},
      {901, 3, "UniJIS-UCS2-H", "", "", "Invalid predefined CMap(3): UniJIS-UCS2-H"},
      {-1, 0, "", "", "", "SYSTEM ERROR: Unknown error -1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    QXPDFError e(c.code, c.position, u(c.a1), u(c.a2), u(c.a3));
    EXPECT_EQ(utf8(e.getMessage()), c.message);
    EXPECT_EQ(e.getCode(), c.code);
    EXPECT_EQ(e.getPosition(), c.position);
  }
}

// Both vectors grow together, so one index describes one report in each. The answer is what the
// listener returns: false lets the work go on, true interrupts it.
struct Heard {
  std::vector<int32_t> codes;
  std::vector<std::string> messages;
  bool answer = false;
};

// The cast is unchecked, so the user pointer registered with the reporter must be a Heard that
// outlives the reports.
bool listen(const QXPDFError& e, void* user) {
  auto* h = static_cast<Heard*>(user);
  h->codes.push_back(e.code);
  h->messages.push_back(utf8(e.message));
  return h->answer;
}

TEST(QXPDFReporter, ErrorsThrowWarningsReachTheListener) {
  Heard heard;
  QXPDFReporter r(listen, &heard);
  // Code 0 means no error: it comes back unchanged and the listener is not called, which the list
  // compared below confirms by starting at 1024.
  EXPECT_EQ(r.reportError(0, 5), 0);
  try {
    // 1023 and 1024 sit on either side of the line between errors and warnings. The thrown one
    // does not reach the listener either.
    r.reportError(1023, 5);
    FAIL() << "1023 not thrown";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 1023);
  }
  EXPECT_EQ(r.reportError(1024, 5), 1024);
  EXPECT_EQ(r.reportError(1071, 9, QXPDFName(QXPDFN_Length)), 1071);
  // An ASSERT, because the next line indexes the second message and must not run on a shorter
  // list.
  ASSERT_EQ(heard.codes, (std::vector<int32_t>{1024, 1071}));
  EXPECT_EQ(heard.messages[1], "@9: Missing dictionary value: /Length");

  r.setStateFlag(QXPDFReporter::WARNINGS_OFF, true);
  // The answer is already true here, yet the report below returns normally: with warnings off the
  // listener is not asked, so it cannot interrupt.
  heard.answer = true;
  EXPECT_EQ(r.reportError(1048, 1), 1048);
  EXPECT_EQ(heard.codes.size(), 2u);
  r.setStateFlag(QXPDFReporter::WARNINGS_OFF, false);
  try {
    // The listener hears 1048 first and then its answer makes the reporter throw code 1 at
    // position 0, not the warning itself.
    r.reportError(1048, 1, std::string("\x01(x"));
    FAIL() << "a listener answering true must stop the work";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.position, 0);
    EXPECT_EQ(utf8(e.message), "Interrupt process");
  }
  // The control byte 0x01 is written as the octal escape \001, while the printable "(x" stays as
  // it is.
  EXPECT_EQ(heard.messages.back(), "@1: Invalid token: \\001(x");
}

TEST(QXPDFReporter, ReportAsWarningTurnsStructureErrorsIntoTwins) {
  Heard heard;
  QXPDFReporter r(listen, &heard);
  QXPDFError e218(218, 40);
  r.reportAsWarning(e218);
  // The error 218 is heard as warning 1044, with its position 40 kept.
  ASSERT_EQ(heard.codes, (std::vector<int32_t>{1044}));
  EXPECT_EQ(heard.messages[0], "@40: Expected dictionary object");
  // Neither 232 nor the interrupt code 1 is turned into a warning; both are thrown to the caller.
  EXPECT_THROW(r.reportAsWarning(QXPDFError(232, 3)), QXPDFError);
  EXPECT_THROW(r.reportAsWarning(QXPDFError(1, 0)), QXPDFError);
  EXPECT_EQ(r.reportNotImplemented(nullptr), 2999);
  EXPECT_EQ(heard.messages.back(), "Not Implement yet: ");
  QXPDFReporter silent;
  EXPECT_EQ(silent.reportError(1024, 0), 1024);
}

// A listener runs without the process-wide lock: one that waits for a warning of
// another document on another thread does not deadlock.
TEST(QXPDFReporter, ListenersOfTwoDocumentsRunAtOnce) {
  std::atomic<int> inside{0};
  // The unary plus turns the captureless lambda into a plain function pointer, so the counter has
  // to come in through the user pointer.
  auto waitForOther = +[](const QXPDFError&, void* user) {
    auto* n = static_cast<std::atomic<int>*>(user);
    ++*n;
    // The wait is bounded at 2000 rounds of at least 1 ms, so a listener left alone gives up
    // instead of hanging the test.
    for (int i = 0; i < 2000 && n->load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returning true would make reportError throw, and an exception leaving the thread's function
    // would end the process.
    return false;
  };
  QXPDFReporter a(waitForOther, &inside), b(waitForOther, &inside);
  std::thread t([&] { a.reportError(1024, 0); });
  b.reportError(1024, 0);
  t.join();
  EXPECT_EQ(inside.load(), 2);
  b.setErrorListener(nullptr, nullptr);
  EXPECT_EQ(b.reportError(1024, 0), 1024);
}

}  // namespace messages_test
