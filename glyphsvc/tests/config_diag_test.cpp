/*
 * Checks how a configuration error code and up to four text arguments become a QXError. One table
 * drives makeConfigDiagnostic through its message templates, and a second test checks that
 * throwConfigDiagnostic raises such an error as an exception.
 */
#include "config_diag.h"

#include <string>

#include <gtest/gtest.h>

namespace QXFontService_NS {
namespace config_diag_test {
namespace {

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

struct Case {
  int code;
  // Differs from code where no template exists: 999 and 1038 are both stored as 1024, while the
  // message still shows the number asked for.
  int expectedCode;
  const char* message;
};

// Every template with the arguments "E", "A", "V", "P" (unused ones dropped).
const Case kTemplates[] = {
    {1025, 1025, "E is not specified."},
    {1026, 1026, "FontConfig file is not found: E"},
    {1027, 1027, "No <font-folder> in E"},
    {1028, 1028, "Unexpected start tag: <E> in A"},
    {1029, 1029, "Unexpected end tag: </E> in A"},
    {1030, 1030, "Invalid value: <E A=\"V\"> in P"},
    {1031, 1031, "Empty value: <E A> in V"},
    {1032, 1032, "No-file path is not allowed: <E A=\"V\"> in P"},
    {1033, 1033, "Relative path is not allowed: <E A=\"V\"> in P"},
    {1034, 1034, "Already registered value: <E A=\"V\"> in P"},
    {1035, 1035, "Invalid font file extension: <E A=\"V\"> in P"},
    {1036, 1036, "Font file must be base file name: <E A=\"V\"> in P"},
    {1037, 1037, "Not an integer value: <E A=\"V\"> in P"},
    {1024, 1024, "FontServiceModule error: 1024"},
    {999, 1024, "FontServiceModule error: 999"},
    {1038, 1024, "FontServiceModule error: 1038"},
};

TEST(ConfigDiagnostic, FillsEachTemplate) {
  for (const Case& c : kTemplates) {
    SCOPED_TRACE(c.code);
    QXCommonNS::QXError e = makeConfigDiagnostic(c.code, u"E", u"A", u"V", u"P");
    EXPECT_EQ(e.getErrorCode(), c.expectedCode);
    EXPECT_EQ(utf8(e.getRawMessage()), c.message);
    // The error carries no position of its own, so the place is named only in the message text, as
    // P is in the templates.
    EXPECT_TRUE(e.getSource().isEmpty());
    EXPECT_TRUE(e.getUri().isEmpty());
    EXPECT_EQ(e.getLineNumber(), -1);
    EXPECT_EQ(e.getColumnNumber(), -1);
  }
}

TEST(ConfigDiagnostic, IsThrown) {
  try {
    throwConfigDiagnostic(1026);
    // Reached only if the call returns without throwing.
    FAIL();
  } catch (const QXCommonNS::QXError& e) {
    EXPECT_EQ(e.getErrorCode(), 1026);
    // Arguments left out count as empty text, so the message ends right after the colon and space.
    EXPECT_EQ(utf8(e.getRawMessage()), "FontConfig file is not found: ");
  }
}

}  // namespace
}  // namespace config_diag_test
}  // namespace QXFontService_NS
