// The CSV writer: sheets as a name line and one line per row, sheets apart by a
// form-feed line, cell values as the text their number format shows.
#include "sheet2csv/convert.h"
#include "sheet2csv/interfile.h"
#include "sheet2csv/numfmt.h"
#include "sheet2csv/stores.h"

#include <miscfuncs/jcode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace sheet2csv {

namespace {

// Everything the writer keeps between calls. row and column hold the position already reached in
// the current sheet, counted from 0; csv_process writes just the line ends and commas needed to
// get from there to the next cell.
struct CsvState {
  ByteFile* out = nullptr;
  uint32_t row = 0, column = 0;
  uint32_t sheets = 0;
  // True while the current sheet has horizontal breaks. lineEnd then ends rows with a bare LF, so
  // CR LF is left for the break marks and for the end of the sheet.
  bool breaks = false;
  std::vector<uint16_t> breakRows;
  // Counts the private codes written as the substitute mark. csv_close leaves it alone, so
  // csv_substituted can still be asked afterwards; the next csv_open sets it back to 0.
  uint32_t substituted = 0;
};

// One shared state, created on first use and not destroyed at exit, so references to it stay
// valid. It also means one output file at a time.
CsvState& S() {
  static CsvState* s = new CsvState;
  return *s;
}

bool put(const char* bytes, size_t n) { return bf_write(S().out, bytes, n) == 0; }
bool lineEnd(bool full = false) { return !full && S().breaks ? put("\n", 1) : put("\r\n", 2); }
bool listed(uint32_t row) {
  const auto& b = S().breakRows;
  return std::find(b.begin(), b.end(), row) != b.end();
}

// A field: quoted when the loader would otherwise split it (comma, quote, LF, CR,
// tab or form feed), each quote doubled inside.
bool field(const std::string& text) {
  // An empty cell writes nothing, not even quotes; its place in the row comes from the commas
  // csv_process puts out.
  if (text.empty()) return true;
  // No trail byte of a double-byte character is one of these, so a text without
  // them goes out as it stands.
  if (text.find_first_of(std::string_view(",\"\n\r\t\f", 6)) == std::string::npos) return put(text.data(), text.size());
  // Example: the text a"b is rebuilt as a""b, and since a quote was seen it is wrapped and goes
  // out as "a""b".
  std::string body;
  body.reserve(text.size() + 2);
  bool quote = false;
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (i + 1 < text.size() && isjis(b << 8 | static_cast<uint8_t>(text[i + 1]))) {
      body += text.substr(i++, 2);
      continue;
    }
    if (b == '"') body += '"';
    if (b == ',' || b == '"' || b == '\n' || b == '\r' || b == '\t' || b == '\f') quote = true;
    body += static_cast<char>(b);
  }
  if (quote) body = '"' + body + '"';
  return put(body.data(), body.size());
}

std::string upToNul(const std::string& s) { return s.substr(0, std::strlen(s.c_str())); }

// Private codes (0xF0.. lead bytes) through the file's table; 〓 without an entry.
std::string mapPrivate(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (b >= 0xF0 && i + 1 < s.size()) {
      uint16_t code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(s[i + 1]));
      // Codes from 0xFA5C up are not looked up; with a lead byte up to 0xFC they are copied
      // unchanged as a pair further down.
      if (code < 0xFA5C) {
        uint16_t r = if_map_private(code);
        if (r == 0x81AC) {
          out += "\x81\xAC";
          ++S().substituted;
        } else if (isank(r)) {
          out += static_cast<char>(r);
        } else {
          uint16_t sj = jistosjis(r);
          out += static_cast<char>(sj >> 8);
          out += static_cast<char>(sj & 0xFF);
        }
        ++i;
        continue;
      }
    }
    if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < s.size()) {
      out += s.substr(i++, 2);
      continue;
    }
    out += static_cast<char>(b);
  }
  return upToNul(out);
}

std::string numberText(const CellItem* item, uint16_t xf, double value) {
  // A stored infinity or NaN (no spreadsheet writes one) is shown as the #NUM!
  // error cell would be: its error code.
  if (!std::isfinite(value)) return "36";
  const TableRefs& t = item->tables;
  if (!t.formats) return std::string();
  std::string code;
  // Both indexes are checked before use. If either is out of range, code stays empty and
  // render_number gets the empty code.
  if (t.xf && xf < t.xfCount && t.xf[xf].format < t.formatCount) code = t.formats[t.xf[xf].format].text;
  std::string text = render_number(code, value);
  return text.empty() ? plain_number(value) : text;
}

std::string cellText(CellItem* item) {
  CellValue* v = item->value;
  switch (item->kind) {
    case kNumber:
      return numberText(item, v->xf, v->number);
    case kLabel:
      v->text = upToNul(v->text);
      v->length = static_cast<uint16_t>(v->text.size());
      return v->text;
    case kBoolErr:
      return std::to_string(v->boolValue);
    case kFormula: {
      // 0xFF in the last two bytes marks a result that is not a number. Byte 0 then gives its
      // type, and for types 1 and 2 the value is in byte 2.
      if (v->result[6] == 0xFF && v->result[7] == 0xFF) {
        if (v->result[0] == 1 || v->result[0] == 2) return std::to_string(v->result[2]);
        // Other types give no text here; a kStringResult item that follows can still write its
        // text in the same field, because it does not move the position.
        return std::string();
      }
      double d;
      std::memcpy(&d, v->result, 8);
      return numberText(item, v->xf, d);
    }
    case kStringResult:
    case kRichLabel:
      return mapPrivate(v->text);
    case kInteger:
      return numberText(item, v->xf, static_cast<double>(v->integer));
    default:
      return std::string();
  }
}

}  // namespace

uint32_t csv_substituted() { return S().substituted; }

int csv_open(const char* path) {
  CsvState& s = S();
  if (s.out) bf_close(s.out);
  s = CsvState();
  s.out = bf_open(path, 'w');
  if (!s.out) {
    int e = bf_last_open_error();
    if (e == 22) e = 13;
    // The result is nonzero on every failed open, even when no error code was recorded.
    return e ? e : 21;
  }
  return 0;
}

int csv_process(int kind, SheetInfo* sheet, CellItem* item) {
  CsvState& s = S();
  // While an error is recorded, calls stop here, so nothing more is written after a failure that
  // was set below.
  if (int e = if_last_error()) return e;
  if (kind == 3) return 3;
  if (!s.out) return 21;
  if (kind == 2) {
    // The form-feed line goes before each sheet except the first, hence the test of the count
    // before it is raised.
    if (s.sheets && !put("\f\r\n", 3)) {
      if_set_last_error(22);
      return 22;
    }
    ++s.sheets;
    s.breakRows = sheet->horizontalBreaks;
    s.breaks = !s.breakRows.empty();
    std::string name = sheet->entry.name;
    if (!name.empty()) name = mapPrivate(name);
    if (!field(name) || !lineEnd()) {
      if_set_last_error(22);
      return 22;
    }
    s.row = s.column = 0;
    return 0;
  }
  if (kind == 4) {
    if (!item || !item->value) return 0;
    CellValue* v = item->value;
    // Continuations and string results belong to the cell before them, so they are written where
    // the file already stands.
    if (item->kind != kStringResult && item->kind != kContinue) {
      if (v->row > s.row) {
        lineEnd();
        // Example: from row 0 to a cell at row 3, column 2, one line end closes row 0, the loop
        // writes empty rows 1 and 2, and two commas follow. A row listed as a break gets an extra
        // CR LF before it. The position only moves forward, so cells must come in row and column
        // order.
        for (uint32_t r = s.row + 1; r < v->row; ++r) {
          if (listed(r)) put("\r\n", 2);
          lineEnd();
        }
        s.row = v->row;
        if (listed(s.row)) put("\r\n", 2);
        s.column = 0;
      }
      if (v->column > s.column) {
        std::string commas(v->column - s.column, ',');
        put(commas.data(), commas.size());
        s.column = v->column;
      }
    }
    if (!field(cellText(item))) {
      if_set_last_error(-1);
      return -1;
    }
    return 0;
  }
  if (kind == 1) {
    if_release(48, nullptr, nullptr, item);
    // Read before the sheet is released, so the test does not depend on what the release leaves
    // behind. A sheet without rows gets no closing line end.
    bool rows = sheet && !sheet->rows.empty();
    if_release(32, nullptr, sheet, nullptr);
    if (rows && !lineEnd(true)) {
      if_set_last_error(22);
      return 22;
    }
    return 0;
  }
  return 0;
}

// Closes the file first and then releases item, sheet and book, from the innermost outwards. The
// releases run whatever the close returned, and the close's code is the result.
int csv_close(BookInfo* book, SheetInfo* sheet, CellItem* item) {
  CsvState& s = S();
  int code = s.out ? bf_close(s.out) : 0;
  s.out = nullptr;
  if_release(48, nullptr, nullptr, item);
  if_release(32, nullptr, sheet, nullptr);
  if_release(16, book, nullptr, nullptr);
  return code;
}

}  // namespace sheet2csv
