#include "miscfuncs/messages.h"

#include "miscfuncs/testing.h"
#include "test_support.h"

namespace {

// Shift_JIS texts made readable by iconv, one per line.
std::vector<std::string> msgDecodeAll(const std::vector<std::string>& sjis) {
  mftest::ScratchDir dir;
  std::string joined;
  for (const auto& s : sjis) joined += s + "\n";
  mftest::WriteFile(dir / "in.txt", joined);
  auto r = mftest::RunTool("iconv -f CP932 -t UTF-8 " + mftest::Quote(dir / "in.txt"));
  EXPECT_EQ(r.exitCode, 0);
  return mftest::Lines(r.out);
}

struct MsgBoxCase {
  uint32_t type;
  std::vector<int> buttons;
  int defaultButton;
  miscfuncs::BoxIcon icon;
  int escape;  // what Escape gives
};

TEST(MessageBox, TypesGiveTheirButtonsDefaultIconAndEscapeAnswer) {
  using miscfuncs::BoxIcon;
  const MsgBoxCase cases[] = {
      {0x122, {3, 5, 4}, 5, BoxIcon::question, 3},  // Escape cannot close it: aborted
      {4, {6, 7}, 6, BoxIcon::none, 7},
      {0x104, {6, 7}, 7, BoxIcon::none, 6},
      {6, {10, 11, 2}, 10, BoxIcon::none, 2},
      {0x30, {1}, 1, BoxIcon::exclamation, 1},
      {0x231, {1, 2}, 1, BoxIcon::exclamation, 2},  // a third default on two buttons: the first
      {0x43, {6, 7, 2}, 6, BoxIcon::information, 2},
      {0x15, {4, 2}, 4, BoxIcon::stop, 2},
      {0x57, {10, 2}, 10, BoxIcon::stop, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto layout = miscfuncs::messageBoxLayout(c.type);
    EXPECT_EQ(layout.buttons, c.buttons);
    EXPECT_EQ(layout.defaultButton, c.defaultButton);
    EXPECT_EQ(layout.icon, c.icon);
    EXPECT_EQ(LwMessageBox("x", c.type, nullptr), c.escape);  // no one answers: Escape
    miscfuncs::setMessageBoxAnswer([](const std::string&, int) { return 2; });
    EXPECT_EQ(LwMessageBox("x", c.type, nullptr), c.escape);
    miscfuncs::setMessageBoxAnswer([&](const std::string&, int) { return c.buttons.back(); });
    EXPECT_EQ(LwMessageBox("x", c.type, nullptr), c.buttons.back());
    miscfuncs::setMessageBoxAnswer([](const std::string&, int) { return 11; });  // not on this box
    EXPECT_EQ(LwMessageBox("x", c.type, nullptr), c.type % 16 == 6 ? 11 : c.escape);
    miscfuncs::setMessageBoxAnswer({});
  }
}

TEST(MessageBox, CaptionsCarryTheirMnemonicsAndAMissingSetFails) {
  auto layout = miscfuncs::messageBoxLayout(0x3 | 0x1000);
  EXPECT_TRUE(layout.systemModal);
  auto faces = msgDecodeAll(layout.captions);
  EXPECT_EQ(faces, (std::vector<std::string>{"はい(\x1eY\x1fﾊ)", "いいえ(\x1eN\x1fｲ)", "ｷｬﾝｾﾙ"}));
  std::vector<std::string> shown;
  miscfuncs::setMessageBoxAnswer([&](const std::string& text, int) {
    shown.push_back(text);
    return 1;
  });
  EXPECT_EQ(LwMessageBox("x", 9, nullptr), -1);
  miscfuncs::setMessageBoxAnswer({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(msgDecodeAll(shown), std::vector<std::string>{"ダイアログボックスが作れません"});
}

TEST(ErrorMessages, EveryCodeGivesItsTextInTheBoxAndTheBuffer) {
  const std::pair<int, const char*> table[] = {
      {1, "システムエラーが発生しました"}, {2, "メモリが不足しています"}, {3, "処理が中止されました"},
      {11, "ファイル形式が不正です"}, {12, "ファイルの内容が不正です"}, {13, "ファイルが見つかりません"},
      {14, "ファイル名が変更できません"}, {15, "このファイルは使えません"}, {21, "ファイルがオープンできません"},
      {22, "ファイルが作成できません"}, {23, "ファイルに書き出せません"}, {24, "ファイルから読み込めません"},
      {25, "ファイルが削除できません"}, {26, "変換可能な文字がありません"}, {27, "変換できないファイルです"},
      {28, "複写できないファイルです"}, {31, "ディスク内容が異常です"}, {32, "ディスクがいっぱいです"},
      {33, "ディスクに書き込めません"}, {34, "ディスクから読み出せません"}, {35, "正しくないドライブです"},
      {36, "ドライブの準備ができていません"}, {37, "書き込み禁止ディスクです"},
      {38, "フロッピーディスクがロックされています"}, {41, "フォルダが見つかりません"},
      {42, "フォルダ名が変更できません"}, {43, "フォルダが作成できません"}, {44, "フォルダを削除できません"},
      {50, "圧縮データに異常があります。復元できません"}, {60, "読み込み専用ファイルです"},
      {61, "隠し属性のファイルです"}, {62, "システム属性のファイルです"}, {63, "ボリューム名です"},
      {64, "フォルダです"}, {65, "パスワード属性のファイルです"}, {81, "システムエラーが発生しました"},
      {90, "このファイル名はデバイス名として予約されています。"}, {1000, "メモリブロックアドレスが無効です"},
      {1001, "無効なドライブです"}, {1002, "ディスクが書き込み禁止です"}, {1003, "無効なドライブです"},
      {1004, "ドライブの準備ができていません"}, {1005, "ディスクコマンドが無効です"},
      {1006, "ＣＲＣエラーが発生しました"}, {1007, "コマンドの長さが不正です"}, {1008, "シークエラーが発生しました"},
      {1009, "存在しないメディアタイプです"}, {1010, "セクタが見つかりません"}, {1011, "プリンタが用紙切れです"},
      {1012, "書き込みに失敗しました"}, {1013, "読み込みに失敗しました"}, {1014, "一般的な失敗がおきました"},
      {1015, "ディスクが不正です"}, {9999, "システムエラーが発生しました"}, {-5, "システムエラーが発生しました"},
  };
  std::vector<std::string> boxed, buffered;
  std::vector<int> styles;
  miscfuncs::setMessageBoxAnswer([&](const std::string& text, int style) {
    boxed.push_back(text);
    styles.push_back(style);
    return 1;
  });
  for (const auto& [code, text] : table) {
    EXPECT_EQ(LwErrorMsg(code, -1, "ignored"), 1);
    char buffer[128];
    ASSERT_EQ(LwGetErrorString(code, -1, buffer), buffer);
    buffered.push_back(buffer);
  }
  EXPECT_EQ(LwErrorMsg(0, -1, nullptr), 0);  // nothing shown
  EXPECT_EQ(LwErrorMsg(0, -1, "own text"), 1);
  miscfuncs::setMessageBoxAnswer({});
  ASSERT_EQ(boxed.size(), std::size(table) + 1);
  EXPECT_EQ(boxed.back(), "own text");
  boxed.pop_back();
  for (int style : styles) EXPECT_EQ(style, 0x30);
  auto shown = msgDecodeAll(boxed), kept = msgDecodeAll(buffered);
  ASSERT_EQ(shown.size(), std::size(table));
  for (size_t i = 0; i < std::size(table); ++i) {
    EXPECT_EQ(shown[i], table[i].second) << table[i].first;
    EXPECT_EQ(kept[i], table[i].second) << table[i].first;
  }
  char buffer[128] = "stale";
  EXPECT_EQ(LwGetErrorString(0, -1, buffer), nullptr);
  EXPECT_EQ(buffer[0], 0);
}

TEST(StatusLine, SavedTextComesBackOnceAndNoWindowGivesZero) {
  EXPECT_EQ(LwSetStatusMessage("a", 1), 0);
  EXPECT_EQ(LwRestoreStatusMessage(), 0);
  std::string line = "ready";
  std::vector<std::string> sent;
  miscfuncs::setStatusLineHost({[&](const char* text) {
                                  sent.push_back(text ? text : "<null>");
                                  line = text ? text : "";
                                  return 7;
                                },
                                [&] { return line; }});
  EXPECT_EQ(LwSetStatusMessage("working", 1), 7);
  EXPECT_EQ(LwSetStatusMessage("still", 0), 7);
  EXPECT_EQ(LwRestoreStatusMessage(), 7);
  EXPECT_EQ(LwRestoreStatusMessage(), 7);  // nothing saved any more: cleared
  EXPECT_EQ(sent, (std::vector<std::string>{"working", "still", "ready", "<null>"}));
  miscfuncs::setStatusLineHost({});
}

}  // namespace
