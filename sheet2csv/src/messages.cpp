/*
 * Turns the reader's fixed Japanese messages, kept as UTF-8, into Shift_JIS once and hands them
 * out by number.
 */
#include "model.h"
#include "sheet2csv/biff_strings.h"

#include <unicode/unistr.h>

#include <string>

namespace sheet2csv {
namespace {

const char* const kTexts[] = {
    " ",
    "範囲が広すぎて最大用紙に収まりません",
    "サポートしないBIFFファイル形式です",
    "サポートしないBIFFバージョンです",
    "ファイルが読み取りパスワードで暗号化されていて読み取り不可能です",
    "有効なワークシートが存在しません",
    "範囲指定が有効ではありません",
    "中間作業ファイルの読み書きでエラーが発生しました",
    "文字サイズは標準文字サイズ以下でなければなりません",
    "内部エラーです",
    "変換できない数式が含まれています",
};

std::string toSjis(const char* utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  std::string out;
  for (int32_t i = 0; i < u.length(); ++i) {
    uint16_t code = wc_to_mb_code(u.charAt(i));
    if (code >= 0x100) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  return out;
}

}  // namespace

// The table is built on the first call and never freed, so a returned pointer stays valid until
// the program ends. A k outside 0 to 10 gives an empty text.
const char* reader_message(int k) {
  static const std::string* table = [] {
    auto* t = new std::string[11];
    for (int i = 0; i < 11; ++i) t[i] = toSjis(kTexts[i]);
    return t;
  }();
  return k >= 0 && k <= 10 ? table[k].c_str() : "";
}

}  // namespace sheet2csv
