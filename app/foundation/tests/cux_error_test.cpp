/*
 * Checks how CUXError joins a lead, a resource string looked up by code and a detail, and how the
 * result reaches a message box presenter. The fixture installs a small table as the string loader,
 * so these cases do not depend on the real resources; the ResourceStrings test calls the real
 * lookup instead. Loader and presenter are static on CUXError, which is why TearDown sets both
 * back to null.
 */
#include "foundation/resource_strings.h"
#include "foundation/cux_error.h"

#include <gtest/gtest.h>

#include <map>

namespace cux_error_test {

namespace {

icu::UnicodeString TableString(unsigned int id) {
  static const std::map<unsigned int, icu::UnicodeString> kTable = {
      {22003, u"ファイル読み込みエラーです。: "},
      {21901, u"ファイルオープンに失敗しました。\n"},
      {22100, u""},
  };
  auto it = kTable.find(id);
  return it == kTable.end() ? icu::UnicodeString() : it->second;
}

icu::UnicodeString g_shown;
int g_shownCount = 0;
void Present(const icu::UnicodeString& text) {
  g_shown = text;
  ++g_shownCount;
}

class CUXErrorTest : public ::testing::Test {
protected:
  void SetUp() override { CUXError::SetStringLoader(&TableString); }
  void TearDown() override {
    CUXError::SetStringLoader(nullptr);
    CUXError::SetMessageBoxPresenter(nullptr);
  }
};

}  // namespace

TEST_F(CUXErrorTest, MessageIsLeadThenResourceThenDetail) {
  struct Case {
    int32_t code;
    const char16_t* detail;
    const char16_t* leading;
    const char16_t* message;
  };
  // The parts are joined without a separator: the colon and space after 22003's text belong to the
  // resource itself.
  const Case kCases[] = {
      {99999, u"", u"", u"システムエラー"},
      {22100, u"", u"", u"システムエラー"},  // an empty resource string counts as none
      {99999, u"x.prj", u"", u"システムエラーx.prj"},
      {22003, u"", u"", u"ファイル読み込みエラーです。: "},
      {22003, u"C:\\data\\ink.png", u"インク描画データ画像の書き込みに失敗",
       u"インク描画データ画像の書き込みに失敗ファイル読み込みエラーです。: C:\\data\\ink.png"},
      {21901, u"", u"エラー:", u"エラー:ファイルオープンに失敗しました。\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    CUXError e(c.code, c.detail);
    EXPECT_EQ(e.GetMessageText(c.leading), icu::UnicodeString(c.message));
    EXPECT_EQ(e.GetCode(), c.code);
    EXPECT_EQ(e.GetText(), icu::UnicodeString(c.detail));
  }
}

TEST_F(CUXErrorTest, WithoutAStringTableEveryCodeIsASystemError) {
  // Undoes SetUp's loader. 22003 is in kTable, so the system error text here comes from the
  // missing loader and not from an unknown code.
  CUXError::SetStringLoader(nullptr);
  EXPECT_EQ(CUXError(22003, u"a").GetMessageText(u"lead:"), u"lead:システムエラーa");
}

TEST_F(CUXErrorTest, ShowMessageBoxPresentsTheMessage) {
  CUXError::SetMessageBoxPresenter(&Present);
  // The counter is a global, so it starts again from zero to count this one call.
  g_shownCount = 0;
  CUXError(22003, u"f.prj").ShowMessageBox(u"読めません:");
  EXPECT_EQ(g_shownCount, 1);
  EXPECT_EQ(g_shown, u"読めません:ファイル読み込みエラーです。: f.prj");
}

TEST_F(CUXErrorTest, ThrownByValueCaughtByReference) {
  try {
    throw CUXError(22006);
  } catch (const CUXError& e) {
    EXPECT_EQ(e.GetCode(), 22006);
    EXPECT_TRUE(e.GetText().isEmpty());
  }
}


TEST(ResourceStrings, FindsTextsByIdentifier) {
  EXPECT_EQ(FormpenLoadString(21901), icu::UnicodeString::fromUTF8("ファイルオープンに失敗しました。\n"));
  EXPECT_TRUE(FormpenHasString(21900));
  // This id fits an unsigned int but not a signed 32-bit one.
  EXPECT_FALSE(FormpenHasString(4000000000u));
  EXPECT_TRUE(FormpenLoadString(4000000000u).isEmpty());
}

}  // namespace cux_error_test
