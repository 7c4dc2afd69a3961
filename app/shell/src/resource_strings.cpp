/*
 * Turns numeric identifiers into user-visible texts and format patterns held in one built-in
 * table. Both public functions go through the same lookup, a binary search over a sorted copy of
 * that table which is built on the first call and shared by later ones. A hit is converted from
 * UTF-8 to an ICU string, and an unknown identifier gives an empty string instead of an error.
 * Patterns come back exactly as written, so placeholders such as %s and the doubled %% are left
 * for the caller to process.
 */
#include "shell/resource_strings.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Holds a pointer and not the text, so copying an entry into the sorted table is cheap and both
// copies refer to the same string literal.
struct StringEntry {
  // Search key. Gaps are fine, for example 23065 is followed directly by 23069.
  unsigned int id;
  // The compiler must encode narrow literals as UTF-8 too, because the bytes are later decoded as
  // such; another execution character set would garble the Japanese texts.
  const char* text;  // UTF-8
};

// Entries may stand in any order, grouped by the part of the program that uses
// them; the table is sorted once on first use. An identifier must appear once.
const StringEntry kStrings[] = {
    // Project document and page objects: titles, type names, diagonal lines,
    // header and footer font, colour profiles
    {22501, "無題"},
    {23051, "テキストボックス"},
    {23052, "四角形"},
    {23053, "修正テープ"},
    {23054, "楕円"},
    {23055, "直線"},
    {23056, "自由曲線"},
    {23057, "画像"},
    {23058, "チェックマーク"},
    {23059, "印鑑"},
    {23060, "差込フィールド"},
    {23061, "差込フィールド(表)"},
    {23062, "差込フィールド(セル)"},
    {23063, "グループ"},
    {23064, "折れ線/多角形"},
    {23065, "インクツール"},
    {23069, "折れ線コネクタ"},
    {23090, "なし"},
    {23091, "左上から右下"},
    {23092, "右上から左下"},
    {23093, "クロス"},
    {23442, "ＭＳ Ｐ明朝"},
    {41700, "sRGB Color Space Profile.icm"},
    {41701, "JapanColor2001Coated.icc"},
    // Application messages
    {21900, "エラー:"},
    {21901, "ファイルオープンに失敗しました。\n"},
    // PDF settings: the display texts of the code tables
    {23112, "許可しない"},
    {23113, "フォームフィールドの入力と署名を許可"},
    {23114, "注釈の作成、フォームフィールドの入力と署名を許可"},
    {23115, "ページの抽出を除くすべての操作を許可"},
    {23116, "ページの挿入、削除、回転を許可"},
    {23117, "すべての操作を許可"},
    {23120, "PDF1.3 (Acrobat 4.x以上に対応)"},
    {23121, "PDF1.4 (Acrobat 5.x以上に対応)"},
    {23122, "PDF1.5 (Acrobat 6.x以上に対応)"},
    {23123, "PDF1.6 (Acrobat 7.x以上に対応)"},
    {23124, "PDF1.7 (Acrobat 8.x以上に対応)"},
    {23130, "許可しない"},
    {23131, "低解像度の印刷を許可"},
    {23132, "高解像度の印刷を許可"},
    {23135, "左から右へ"},
    {23136, "右から左へ"},
    {23137, "デフォルト"},
    {23138, "全体表示"},
    {23139, "幅に合わせる"},
    {23140, "高さに合わせる"},
    {23144, "デフォルト"},
    {23145, "ページのみ"},
    {23146, "しおりパネルとページ"},
    {23147, "ページパネルとページ"},
    // Display formats: format kinds, date input and entry formats, pattern
    // families with their examples, the sample values, ready-made patterns
    {23520, "文字列"},
    {23521, "数値"},
    {23522, "通貨"},
    {23523, "パーセント"},
    {23524, "日付/時刻"},
    {23525, "電話番号"},
    {23526, "郵便番号"},
    {23527, "カスタム"},
    {23550, "yy/MM/dd HH:mm:ss"},
    {23551, "yy/MM/dd HH:mm"},
    {23552, "yy/MM/dd"},
    {23553, "MM/dd HH:mm:ss"},
    {23554, "MM/dd HH:mm"},
    {23555, "MM/dd"},
    {23556, "HH:mm:ss"},
    {23557, "HH:mm"},
    {23558, "'M'yy.MM.dd"},
    {23559, "'T'yy.MM.dd"},
    {23560, "'S'yy.MM.dd"},
    {23561, "'H'yy.MM.dd"},
    {23562, "yy'年'MM'月'dd'日'"},
    {23563, "MM'月'dd'日'"},
    {23564, " "},
    {23565, "'R'yy.MM.dd"},
    {23566, " "},
    {23567, " "},
    {23568, " "},
    {23569, " "},
    {23580, "yyyy/MM/dd HH:mm:ss"},
    {23581, "yyyy/MM/dd"},
    {23582, "HH:mm:ss"},
    {23590, "yyyy/MM/dd"},
    {23591, "yyyy'年'M'月'd'日'"},
    {23592, "yyyy'年'M'月'd'日('E')'"},
    {23593, "ggge'年'M'月'd'日'"},
    {23594, "ggge'年'M'月'd'日 'E'曜日'"},
    {23595, "ge.MM.dd"},
    {23596, "M/d"},
    {23597, "M'月'd'日'"},
    {23598, "H:mm"},
    {23599, "H'時'mm'分'"},
    {23600, "aK'時'mm'分'"},
    {23601, "yyyy/MM/dd H:mm"},
    {23602, "yyyy'年'M'月'd'日' H'時'mm'分'"},
    {23603, "yyyy'年'M'月'd'日' aK'時'mm'分'"},
    {23604, "ggge'年'M'月'd'日' H'時'mm'分'"},
    {23605, "ggge'年'M'月'd'日' aK'時'mm'分'"},
    {23606, " "},
    {23620, "2007/01/31"},
    {23621, "2007年1月31日"},
    {23622, "2007年1月31日(水)"},
    {23623, "平成19年1月31日"},
    {23624, "平成19年1月31日 水曜日"},
    {23625, "H19.01.31"},
    {23626, "1/31"},
    {23627, "1月31日"},
    {23628, "15:30"},
    {23629, "15時30分"},
    {23630, "午後3時30分"},
    {23631, "2007/01/31 15:30"},
    {23632, "2007年1月31日 15時30分"},
    {23633, "2007年1月31日 午後3時30分"},
    {23634, "平成19年1月31日 15時30分"},
    {23635, "平成19年1月31日 午後3時30分"},
    {23636, " "},
    {23639, "39113.645833333336"},
    {23650, "%s#%s##0%s%s;-%s#%s##0%s%s%s"},
    {23651, "%s#%s##0%s%s;(%s#%s##0%s%s)%s"},
    {23652, "%s#%s##0%s%s;△%s#%s##0%s%s%s"},
    {23653, "%s#%s##0%s%s;▲%s#%s##0%s%s%s"},
    {23654, " "},
    {23660, "-1234"},
    {23661, "(1234)"},
    {23662, "△1234"},
    {23663, "▲1234"},
    {23664, " "},
    {23670, "0%s%%"},
    {23671, " "},
    {23675, "%"},
    {23676, " "},
    {23680, "##-####-####"},
    {23681, "(##)####-####"},
    {23682, "##(####)####"},
    {23683, "###-###-####"},
    {23684, "###-##-####"},
    {23685, "###-####-####"},
    {23686, "####-###-####"},
    {23687, " "},
    {23690, "03-8888-8888  10桁(2-4-4)"},
    {23691, "(03)8888-8888 10桁(2-4-4)"},
    {23692, "03(8888)8888  10桁(2-4-4)"},
    {23693, "011-888-8888  10桁(3-3-4)"},
    {23694, "099-88-8888    9桁(3-2-4)"},
    {23695, "090-8888-8888 11桁(3-4-4)"},
    {23696, "0120-888-8888 11桁(4-3-4)"},
    {23697, " "},
    {23699, " "},
    {23700, "###-####"},
    {23701, " "},
    {23702, " "},
    {23703, " "},
    {23704, " "},
    {23710, "100-0123 7桁"},
    {23711, " "},
    {23712, " "},
    {23713, " "},
    {23714, " "},
    {23715, " "},
    {23850, "0"},
    {23851, "0.00"},
    {23852, "#,##0"},
    {23853, "#,##0.00"},
    {23854, "#,##0;-#,##0"},
    {23855, "#,##0.00;-#,##0.00"},
    {23856, "0.00%"},
    {23857, "0.###E0"},
    {23858, "##0.##E0"},
    {23859, "MM/dd HH:mm"},
    {23860, "HH:mm:ss"},
    {23861, "HH:mm:ss.S"},
    {23862, "yyMMddHHmmssZ"},
    {23863, "EEE, MMM d, ''yy"},
    {23864, "hh 'o''clock' a, zzzz"},
    {23865, "K:mm a, z"},
    {23866, "EEE, d MMM yyyy HH:mm:ss Z"},
    {23867, "yyyyy.MMMM.dd GGG hh:mm aaa"},
    {23868, "yyyy.MM.dd G 'at' HH:mm:ss z"},
    {23869, " "},
};

// Returns a reference to the one sorted copy. It is const and never changes after it is built, so
// pointers to its elements stay valid until static destruction at program exit.
const std::vector<StringEntry>& sortedTable() {
  // A function-local static is initialised exactly once, even if several threads make the first
  // call together, and later calls skip the sort.
  static const std::vector<StringEntry> table = [] {
    std::vector<StringEntry> t(std::begin(kStrings), std::end(kStrings));
    // The binary search depends on this order: as written, the table starts at 22501 while 21900
    // comes after 41701. Should an identifier be entered twice, the stable sort keeps the written
    // order, so the lookup returns the earlier entry.
    std::stable_sort(t.begin(), t.end(),
                     [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    return t;
  }();
  return table;
}

// Returns the entry for the identifier, or nullptr if there is none. The pointer refers into the
// shared table, so callers must not free it.
const StringEntry* find(unsigned int id) {
  const auto& t = sortedTable();
  // Finds the first entry whose id is not less than the one wanted. The comparison must follow the
  // same ascending order as the sort.
  auto it = std::lower_bound(t.begin(), t.end(), id,
                             [](const StringEntry& e, unsigned int v) { return e.id < v; });
  // The search yields a position even for a missing identifier, hence both tests. Looking up 23066
  // stops at 23069, which does not match, and anything above 41701 reaches the end, which must be
  // ruled out before the iterator is dereferenced.
  return it != t.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

// Returns a new string that the caller owns. An empty result means the identifier is unknown,
// whereas entries holding a single space return that space.
icu::UnicodeString FormpenLoadString(unsigned int id) {
  const StringEntry* e = find(id);
  return e ? icu::UnicodeString::fromUTF8(e->text) : icu::UnicodeString();
}

// Tests for presence without converting the text. Entries that contain only a space count as
// present.
bool FormpenHasString(unsigned int id) { return find(id) != nullptr; }
