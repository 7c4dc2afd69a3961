// The framework's message box over the answer seam, the error-code table and the
// status line.
#include "miscfuncs/messages.h"

#include "miscfuncs/ci.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "cp932.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

struct NumberedText {
  int number;
  const char* utf8;
};

const NumberedText kFrameworkStrings[] = {
    {2, "メモリブロックアドレスが無効です"}, {3, "無効なドライブです"}, {4, "フォルダを削除できません"},
    {5, "無効なドライブです"}, {6, "ドライブの準備ができていません"}, {7, "ディスクコマンドが無効です"},
    {8, "ＣＲＣエラーが発生しました"}, {9, "コマンドの長さが不正です"}, {10, "シークエラーが発生しました"},
    {11, "存在しないメディアタイプです"}, {12, "セクタが見つかりません"}, {13, "プリンタが用紙切れです"},
    {14, "書き込みに失敗しました"}, {15, "読み込みに失敗しました"}, {16, "一般的な失敗がおきました"},
    {17, "ディスクが不正です"}, {22, "このファイルは使えません"}, {24, "正しくないドライブです"},
    {25, "ドライブの準備ができていません"}, {26, "書き込み禁止ディスクです"}, {33, "システムエラーが発生しました"},
    {34, "メモリが不足しています"}, {35, "ファイル形式が不正です"}, {36, "ファイルの内容が不正です"},
    {37, "ファイルが見つかりません"}, {38, "ファイル名が変更できません"}, {39, "ファイルがオープンできません"},
    {40, "ファイルが作成できません"}, {41, "ファイルに書き出せません"}, {42, "ファイルから読み込めません"},
    {43, "ファイルが削除できません"}, {44, "変換可能な文字がありません"}, {45, "ディスク内容が異常です"},
    {46, "ディスクがいっぱいです"}, {47, "ディスクに書き込めません"}, {48, "ディスクから読み出せません"},
    {49, "フォルダが見つかりません"}, {50, "外字変換テーブルファイル %s をオープンできません\n変換作業を継続しますか？"},
    {54, "変換テーブルの読み込み中です"}, {58, "フォルダが作成できません"}, {59, "フォルダ名が変更できません"},
    {61, "ダイアログボックスが作れません"}, {63, "圧縮データに異常があります。復元できません"},
    {68, "ディスクが書き込み禁止です"}, {75, "変換できないファイルです"},
    {120, "このファイル名はデバイス名として予約されています。"}, {121, "読み込み専用ファイルです"},
    {122, "隠し属性のファイルです"}, {123, "システム属性のファイルです"}, {124, "ボリューム名です"},
    {125, "フォルダです"}, {126, "パスワード属性のファイルです"}, {127, "フロッピーディスクがロックされています"},
    {133, "処理が中止されました"}, {134, "複写できないファイルです"},
    // Dialog texts.
    {18, "複写継続の確認"}, {19, "このファイルを複写しますか？"},
    {27, "ディスクが不正です。\n変換先ディスクに交換してください。"}, {28, "交換完了"}, {30, "変換先%sの指定"},
    {31, "ディスクまたは%sがいっぱいです。\nどうしますか？"}, {32, "継続"}, {51, "変換(\x1EY\x1Fﾍ)"},
    {52, "自動(\x1E" "A\x1Fｵ)"}, {53, "このファイルを変換しますか？"}, {64, "複写(\x1EY\x1Fﾌ)"},
    {65, "複写先に仮想ディスクファイルが作成されます。\nこのファイルを複写しますか？"}, {66, "実行(\x1E" "E\x1Fｼ)"},
    {67, "複写先%sの指定"}, {71, "数値の範囲は 0 から 32,767 です"}, {72, "桁数の範囲は 1 から 5 桁です"},
    {73, "変換継続の確認"}, {74, "複写継続の確認"}, {76, "パスワードが設定されています"},
};

// Error code -> string number, searched in order up to the code 0.
const int kErrorStrings[][2] = {
    {1, 33},    {2, 34},    {3, 133},   {11, 35},   {12, 36},   {13, 37},   {14, 38},   {15, 22},   {21, 39},
    {22, 40},   {23, 41},   {24, 42},   {25, 43},   {26, 44},   {27, 75},   {28, 134},  {31, 45},   {32, 46},
    {33, 47},   {34, 48},   {35, 24},   {36, 25},   {37, 26},   {38, 127},  {41, 49},   {42, 59},   {43, 58},
    {44, 4},    {50, 63},   {60, 121},  {61, 122},  {62, 123},  {63, 124},  {64, 125},  {65, 126},  {81, 33},
    {90, 120},  {1000, 2},  {1001, 3},  {1002, 68}, {1003, 5},  {1004, 6},  {1005, 7},  {1006, 8},  {1007, 9},
    {1008, 10}, {1009, 11}, {1010, 12}, {1011, 13}, {1012, 14}, {1013, 15}, {1014, 16}, {1015, 17}, {0, 0},
};

struct ButtonFace {
  int id;
  const char* utf8;
};
const ButtonFace kButtonFaces[] = {
    {1, "OK"},
    {2, "ｷｬﾝｾﾙ"},
    {3, "中止"},
    {5, "無視"},
    {4, "再試行(\x1eR\x1fｻ)"},
    {6, "はい(\x1eY\x1fﾊ)"},
    {7, "いいえ(\x1eN\x1fｲ)"},
    {10, "上書き(\x1eO\x1fｳ)"},
    {11, "追加(\x1e" "A\x1fﾂ)"},
};

const std::vector<int> kButtonSets[8] = {{1}, {1, 2}, {3, 5, 4}, {6, 7, 2}, {6, 7}, {4, 2}, {10, 11, 2}, {10, 2}};

std::string sjisOf(const char* utf8) { return utf8ToCp932(utf8).value_or(std::string()); }

std::function<int(const std::string&, int)> g_messageBox;
StatusLineHost g_statusLine;
std::optional<std::string> g_savedStatus;
bool g_showingDialogFailure = false;

std::string errorText(int32_t code, int32_t engine) {
  for (const auto& row : kErrorStrings) {
    if (row[0] == 0) break;
    if (row[0] == code) return frameworkString(row[1] < 0 ? 33 : row[1]);
  }
  if (engine >= 0) {  // the engine's own text of the code
    char own[512] = {};
    Ci_MakeErrMsg(engine, code, own);
    own[sizeof own - 1] = 0;
    if (own[0]) return own;
  }
  return frameworkString(33);
}

}  // namespace

std::string frameworkString(int number) {
  for (const auto& s : kFrameworkStrings)
    if (s.number == number) return sjisOf(s.utf8);
  return {};
}

MessageBoxLayout messageBoxLayout(uint32_t type) {
  MessageBoxLayout layout;
  unsigned set = type & 0x0F;
  if (set > 7) return layout;  // no such set: no buttons, the box cannot be made
  layout.buttons = kButtonSets[set];
  for (int id : layout.buttons)
    for (const auto& face : kButtonFaces)
      if (face.id == id) layout.captions.push_back(sjisOf(face.utf8));
  size_t index = (type & 0x0F00) == 0x100 ? 1 : (type & 0x0F00) == 0x200 ? 2 : 0;
  if (index >= layout.buttons.size()) index = 0;
  layout.defaultButton = layout.buttons[index];
  switch (type & 0xF0) {
    case 0x00: layout.icon = BoxIcon::none; break;
    case 0x20: layout.icon = BoxIcon::question; break;
    case 0x30: layout.icon = BoxIcon::exclamation; break;
    case 0x40: layout.icon = BoxIcon::information; break;
    default: layout.icon = BoxIcon::stop; break;
  }
  layout.systemModal = (type & 0x1000) != 0;
  return layout;
}

int escapeAnswer(const MessageBoxLayout& layout) {
  const auto& b = layout.buttons;
  if (std::find(b.begin(), b.end(), 2) != b.end()) return 2;
  if (b.size() == 1) return b[0];
  if (b.size() == 2) return b[0] == layout.defaultButton ? b[1] : b[0];
  return 0;
}

void setMessageBoxAnswer(std::function<int(const std::string& text, int style)> answer) { g_messageBox = std::move(answer); }

int askMessageBox(const std::string& text, int style) { return LwMessageBox(text.c_str(), static_cast<uint32_t>(style), nullptr); }

void setStatusLineHost(StatusLineHost host) {
  g_statusLine = std::move(host);
  g_savedStatus.reset();
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

int32_t LwMessageBox(const char* text, uint32_t type, const char* /*caption*/) {
  MessageBoxLayout layout = messageBoxLayout(type);
  if (layout.buttons.empty()) {
    if (!g_showingDialogFailure) {
      g_showingDialogFailure = true;
      LwMessageBox(frameworkString(61).c_str(), 0x30, nullptr);
      g_showingDialogFailure = false;
    }
    return -1;
  }
  const std::string shown = text ? text : "";
  int pressed = g_messageBox ? g_messageBox(shown, static_cast<int>(type)) : 2;
  const auto& b = layout.buttons;
  if (pressed != 2 && std::find(b.begin(), b.end(), pressed) != b.end()) return pressed;
  // Escape; a box it cannot close is left by no one here, so it ends as aborted.
  int answer = escapeAnswer(layout);
  return answer ? answer : 3;
}

int32_t LwErrorMsg(int32_t code, int32_t engine, const char* text) {
  if (code == 0 && !text) return 0;
  std::string message = code == 0 ? std::string(text) : errorText(code, engine);
  return LwMessageBox(message.c_str(), 0x30, nullptr);
}

char* LwGetErrorString(int32_t code, int32_t engine, char* buffer) {
  if (!buffer) return nullptr;
  buffer[0] = 0;
  if (code == 0) return nullptr;
  std::string message = errorText(code, engine);
  if (message.empty()) return nullptr;
  size_t n = 0;  // whole characters within 127 bytes
  while (n < message.size()) {
    size_t len = isLeadByte(static_cast<unsigned char>(message[n])) ? 2 : 1;
    if (n + len > 127 || n + len > message.size()) break;
    n += len;
  }
  std::memcpy(buffer, message.data(), n);
  buffer[n] = 0;
  return buffer;
}

int32_t LwSetStatusMessage(const char* text, int32_t save) {
  if (!g_statusLine.send) return 0;
  if (save) g_savedStatus = g_statusLine.current ? g_statusLine.current() : std::string();
  return g_statusLine.send(text);
}

int32_t LwRestoreStatusMessage(void) {
  if (!g_statusLine.send) return 0;
  std::optional<std::string> saved = std::move(g_savedStatus);
  g_savedStatus.reset();
  return g_statusLine.send(saved ? saved->c_str() : nullptr);
}

}  // extern "C"
