// External references and defined names.
#include "model.h"
#include "sheet2csv/biff_stream.h"
#include "sheet2csv/biff_strings.h"

#include <cstring>
#include <new>

namespace sheet2csv {
namespace {

// BIFF8 cached values or DDE values from data offset p: numbers, booleans and errors
// as 9 bytes, strings as type 2, a length byte and Shift_JIS text.
std::vector<uint8_t> rebuildValues(size_t p, size_t limit = SIZE_MAX) {
  // Stops at the first unknown type or at a value cut off by the record's end, and keeps what was
  // read before it.
  std::vector<uint8_t> out;
  size_t len = biff_record_length();
  for (size_t k = 0; k < limit && p < len; ++k) {
    uint8_t type = biff_get_byte(p);
    if (type == 1 || type == 4 || type == 16) {
      if (p + 9 > len) break;
      const uint8_t* f = biff_field(p);
      out.insert(out.end(), f, f + 9);
      p += 9;
    } else if (type == 2) {
      if (p + 4 > len) break;
      uint16_t n = biff_get_word(p + 1);
      std::string text = decode_biff8(n, p + 3);
      // The length is stored in one byte, so longer text is cut to 255 bytes.
      if (text.size() > 255) text.resize(255);
      out.push_back(2);
      out.push_back(static_cast<uint8_t>(text.size()));
      out.insert(out.end(), text.begin(), text.end());
      // Moves on by the size in the record, not that of the converted text. The bytes 02 02 00 00
      // 41 42 take 6 and come out as 02 02 41 42.
      p += 4 + (biff_get_byte(p + 3) & 1 ? 2u * n : n);
    } else {
      break;
    }
  }
  return out;
}

// Pass 0 means the workbook's list, any other pass the current sheet's. Neither pointer is checked
// here, so callers must do that first.
std::vector<ExternalSheet>& levelList(int pass) {
  ReaderState& r = reader();
  return pass == 0 ? r.book->externals : r.sheet->externals;
}

// Adds to refList and refDescriptors together, because one index is used for both. A first sheet
// of 0xFFFF marks the entry for the whole supporting workbook rather than one of its sheets.
void appendRef(BookModel* m, std::string text, uint16_t book, uint16_t first, uint16_t last) {
  ExternalSheet e;
  // The length has to be read before the text is moved away.
  e.textLength = static_cast<uint8_t>(text.size());
  e.recordLength = e.textLength;
  e.text = std::move(text);
  m->refList.push_back(std::move(e));
  m->refDescriptors.push_back({book, first, last, static_cast<uint16_t>(m->refList.size() - 1), 0});
}

// The file part of an encoded reference: control byte 1 and its pieces kept, the file
// name put between square brackets.
std::string filePart(const std::string& ref) {
  // A reference without a leading 1 is no encoded file path and is returned as it is. Otherwise
  // the last plain run is taken for the file name: 01 01 "C" "dir" 03 "Book1.xls" becomes 01 01
  // "C" "dir" 03 "[Book1.xls]", ready for a sheet name to follow.
  if (ref.empty() || ref[0] != 1) return ref;
  std::string out(1, '\x01');
  size_t i = 1, lastPlain = std::string::npos, lastPlainEnd = 0;
  while (i < ref.size()) {
    uint8_t c = static_cast<uint8_t>(ref[i]);
    // Control 1 takes the next character with it, so that a drive letter is not counted as a plain
    // run.
    if (c == 1 && i + 1 < ref.size()) {
      out.append(ref, i, 2);
      i += 2;
    } else if (c == 5 && i + 1 < ref.size()) {
      size_t n = static_cast<uint8_t>(ref[i + 1]);
      size_t take = std::min(n + 2, ref.size() - i);
      out.append(ref, i, take);
      i += take;
    } else if (c >= 1 && c <= 9) {  // a control byte; 1 or 5 at the end stands alone
      out += static_cast<char>(c);
      ++i;
    } else {
      size_t j = i;
      while (j < ref.size() && !(static_cast<uint8_t>(ref[j]) >= 1 && static_cast<uint8_t>(ref[j]) <= 9)) ++j;
      lastPlain = out.size();
      out.append(ref, i, j - i);
      lastPlainEnd = out.size();
      i = j;
    }
  }
  if (lastPlain != std::string::npos) {
    // The closing bracket goes in first: inserting the opening one earlier would shift
    // lastPlainEnd.
    out.insert(lastPlainEnd, "]");
    out.insert(lastPlain, "[");
  }
  return out;
}

// Handles three forms: a record longer than 4 bytes names another workbook and its sheets, 0x3A in
// byte 3 marks add-in functions, and anything else is this workbook itself. The last form takes
// its names from m->sheets, so the sheet records must have been read before. The list gets the
// sheet entries first, then one whole-workbook entry.
int supbook(BookModel* m) {
  size_t len = biff_record_length();
  uint16_t k = m->supbookCount;
  if (len > 4) {
    uint16_t sheets = biff_get_word(0);
    uint16_t n = biff_get_word(2);
    uint8_t opt = biff_get_byte(4);
    std::string ref = decode_biff8(n, 4);
    // The sheet names start after the 5 header bytes and the reference, whose characters take two
    // bytes each when option bit 0 is set.
    size_t p = 5 + (opt & 1 ? 2u * n : n);
    std::string file = filePart(ref);
    for (uint16_t j = 0; j < sheets && p + 3 <= len; ++j) {
      uint16_t sn = biff_get_word(p);
      uint8_t so = biff_get_byte(p + 2);
      std::string name = decode_biff8(sn, p + 2);
      p += 3 + (so & 1 ? 2u * sn : sn);
      appendRef(m, file + name, k, j, j);
    }
    appendRef(m, ref, k, 0xFFFF, 0xFFFF);
  } else if (biff_get_byte(3) == 0x3A) {
    appendRef(m, std::string(1, '\x3A'), k, 0xFFFF, 0xFFFF);
  } else {
    uint16_t j = 0;
    for (const SheetEntry& s : m->sheets) {
      appendRef(m, std::string(1, '\x03') + s.name, k, j, j);
      ++j;
    }
    appendRef(m, std::string(1, '\x04'), k, 0xFFFF, 0xFFFF);
  }
  // Raised only after the entries are made, so that externName and xct find the latest SUPBOOK
  // under supbookCount - 1.
  ++m->supbookCount;
  return 0;
}

// Attaches a name to the reference read last: in BIFF8 workbook data the whole-workbook entry of
// the latest SUPBOOK, otherwise the last EXTERNSHEET of the level. Returns 12 when no fitting
// reference came before, and -9 when there is no sheet to add to.
int externName(BookModel* m, int pass) {
  ExternalSheet* target = nullptr;
  if (m->biff8 && pass == 0) {
    if (!m->supbookCount) return 0;
    for (size_t i = m->refDescriptors.size(); i-- > 0;)
      if (m->refDescriptors[i].book == m->supbookCount - 1 && m->refDescriptors[i].first == 0xFFFF) {
        target = &m->refList[i];
        break;
      }
    if (!target) return 0;
  } else {
    if (pass != 0 && !reader().sheet) return -9;
    auto& list = levelList(pass);
    if (list.empty()) return 12;
    target = &list.back();
    // The subKind is the type of the records below the reference: 35 is 0x23 for names, 90 is 0x5A
    // for cached values. A reference holding cached values takes no names here.
    if (target->subKind != 0 && target->subKind != 35) return 12;
  }
  target->subKind = 35;
  ExternalName e;
  e.options = biff_get_word(0);
  e.extra = biff_get_long(2);
  uint8_t n = biff_get_byte(6);
  size_t p;
  if (m->biff8) {
    uint8_t opt = biff_get_byte(7);
    e.name = decode_biff8(n, 7);
    p = 8 + biff8StringSize(n, opt);
  } else {
    e.name = record_bytes(7, n);
    p = 7 + n;
  }
  e.nameLength = static_cast<uint8_t>(e.name.size());
  bool dde = e.options & 0x08, ole = e.options & 0x10;
  size_t len = biff_record_length();
  if (!dde && !ole) {
    uint16_t fl = biff_get_word(p);
    // BIFF8 tokens are stored unconverted, because copyEntry converts them later with the index
    // each receiver needs. Older formats are converted at once.
    if (m->biff8) {
      std::string raw = record_bytes(p + 2, fl);
      e.formula.assign(raw.begin(), raw.end());
      e.formulaLength = static_cast<uint16_t>(raw.size());
    } else {
      ConvertedFormula f;
      if (int code = convert_formula(m, p + 2, fl, FormulaMode::Cell, 0, f)) return code;
      e.formulaLength = static_cast<uint16_t>(f.total - f.extra);
      e.extraLength = f.extra;
      e.formula = std::move(f.bytes);
    }
  } else if (dde) {
    if (m->biff8) {
      e.formula = rebuildValues(p);
    } else {
      std::string raw = record_bytes(p, len > p ? len - p : 0);
      e.formula.assign(raw.begin(), raw.end());
    }
    e.formulaLength = static_cast<uint16_t>(e.formula.size());
  }
  target->names.push_back(std::move(e));
  target->subCapacity = static_cast<uint16_t>(std::min<size_t>(target->names.capacity(), 0xFFFF));
  return 0;
}

// Chooses the reference that the following CRN records fill. In BIFF8 workbook data this is the
// sheet entry of the latest SUPBOOK, remembered in lastXct; for a sheet it is the last
// EXTERNSHEET.
int xct(BookModel* m, int pass) {
  ExternalSheet* target = nullptr;
  if (pass == 0) {
    if (!m->biff8) return 0;
    uint16_t sheet = biff_get_word(2);
    // Cleared before the search, so that without a match the CRN records are refused instead of
    // landing in the previous sheet's values.
    m->lastXct = -1;
    for (size_t i = 0; i < m->refDescriptors.size(); ++i)
      if (m->refDescriptors[i].book == m->supbookCount - 1 && m->refDescriptors[i].first == sheet) {
        m->lastXct = static_cast<int>(i);
        target = &m->refList[i];
        break;
      }
    if (!target) return 0;
  } else {
    if (!reader().sheet || reader().sheet->externals.empty()) return -9;
    target = &reader().sheet->externals.back();
  }
  target->subKind = 90;
  target->subCapacity = biff_get_word(0);
  target->values.clear();
  // The capacity is what the record says; entries are only made as CRN records come.
  return 0;
}

// Adds one row of cached values to the reference chosen by xct. Returns 12 if no XCT prepared it
// or if the announced number of entries is already reached.
int crn(BookModel* m, int pass) {
  ExternalSheet* target = nullptr;
  if (pass == 0) {
    if (m->lastXct < 0 || static_cast<size_t>(m->lastXct) >= m->refList.size()) return 12;
    target = &m->refList[m->lastXct];
  } else {
    if (!reader().sheet || reader().sheet->externals.empty()) return 12;
    target = &reader().sheet->externals.back();
  }
  if (target->subKind != 90 || target->values.size() >= target->subCapacity) return 12;
  CachedValue v;
  // The record gives the last column before the first.
  v.lastColumn = biff_get_byte(0);
  v.firstColumn = biff_get_byte(1);
  v.row = biff_get_word(2);
  if (m->biff8) {
    v.values = rebuildValues(4);
  } else {
    std::string raw = record_bytes(4, biff_record_length());
    v.values.assign(raw.begin(), raw.end());
  }
  target->values.push_back(std::move(v));
  return 0;
}

// Reads a defined name into the workbook's list, also when a sheet is being read. If the formula
// cannot be converted, its error code is returned and no name is added.
int name(BookModel* m) {
  ReaderState& r = reader();
  if (!r.book) return -9;
  DefinedName d;
  d.options = biff_get_word(0);
  uint8_t nameLen = biff_get_byte(3);
  uint16_t tokens = biff_get_word(4);
  d.sheet = m->biff8 ? biff_get_word(8) : biff_get_word(6);
  uint8_t menuLen = biff_get_byte(10);
  d.descriptionLength = biff_get_byte(11);
  size_t p;
  if (m->biff8) {
    uint8_t opt = biff_get_byte(14);
    d.name = decode_biff8(nameLen, 14);
    // BIFF8 has an option byte at 14, so its tokens start one byte later than in older files, and
    // wide characters count double.
    p = 15 + (opt & 1 ? 2u * nameLen : nameLen);
  } else {
    d.name = record_bytes(14, nameLen);
    p = 14u + nameLen;
  }
  d.nameLength = static_cast<uint8_t>(d.name.size());
  if (tokens) {
    ConvertedFormula f;
    if (int code = convert_formula(m, p, tokens, FormulaMode::Name, 0, f)) return code;
    // The total includes the extra bytes, which are counted apart: a total of 20 with 8 extra
    // gives a formula length of 12.
    d.formulaLength = static_cast<uint16_t>(f.total - f.extra);
    d.extraLength = f.extra;
    d.formula = std::move(f.bytes);
  }
  if (d.descriptionLength) {
    // Counted as plain bytes from the name: name, formula, custom menu text.
    size_t at = 14u + nameLen + tokens + menuLen;
    if (m->biff8) {
      d.description = decode_biff8(d.descriptionLength, at);
    } else {
      d.description = record_bytes(at, d.descriptionLength);
    }
  }
  r.book->names.push_back(std::move(d));
  r.book->nameCount = static_cast<uint16_t>(std::min<size_t>(r.book->names.size(), 0xFFFF));
  return 0;
}

// A copy of a reference-list entry for the caller, external names' formulas converted.
int copyEntry(BookModel* m, size_t i, uint16_t index, std::vector<ExternalSheet>& into) {
  // Works on a copy, so refList keeps the raw tokens and can be converted again for another sheet
  // with another index.
  ExternalSheet copy = m->refList[i];
  for (ExternalName& n : copy.names) {
    // Names with the DDE or OLE bit hold no tokens, so there is nothing to convert.
    if (n.options & 0x18) continue;
    // The stored tokens go through the scratch record, from data offset 7.
    biff_select_cursor(1);
    size_t len = std::min<size_t>(n.formula.size(), kRecordMax - 7);
    biff_set_record_type(0x0023);
    biff_set_record_length(static_cast<uint16_t>(7 + len));
    biff_set_bytes(7, n.formula.data(), len);
    ConvertedFormula f;
    int code = convert_formula(m, 7, len, FormulaMode::ExternalName, index, f);
    // Goes back to the main record before the error check; otherwise a failed conversion would
    // leave the reader on the scratch record.
    biff_select_cursor(0);
    if (code) return code;
    n.formulaLength = static_cast<uint16_t>(f.total - f.extra);
    n.extraLength = f.extra;
    n.formula = std::move(f.bytes);
  }
  into.push_back(std::move(copy));
  return 0;
}

}  // namespace

// Pass 0 reads workbook data, other passes a sheet. Returns -1 for other record types, 2 when
// memory runs out, -9 when the book or sheet to fill is absent, and 12 for records out of order.
int handle_name_record(BookModel* m, uint16_t type, int pass) {
  ReaderState& r = reader();
  try {
    switch (type) {
      case 0x0016:
        if (pass == 0) {
          if (!r.book) return -9;
          r.book->externalCount = 0;
          r.book->externals.clear();
        } else {
          if (!r.sheet) return -9;
          r.sheet->externalCount = 0;
          r.sheet->externals.clear();
        }
        return 0;
      case 0x0017: {
        if (pass == 0 && m->biff8) {
          uint16_t n = biff_get_word(0);
          size_t len = biff_record_length();
          // Entries take 6 bytes after the 2-byte count, so a record of 14 bytes holds 2; a larger
          // count is cut to that.
          size_t present = len > 2 ? (len - 2) / 6 : 0;
          if (n > present) n = static_cast<uint16_t>(present);
          for (uint16_t i = 0; i < n; ++i) {
            RefEntry e{biff_get_word(2 + 6 * i), biff_get_word(4 + 6 * i), biff_get_word(6 + 6 * i)};
            // Sheet numbers with the high bit set, such as 0xFFFE, name no real sheet and are all
            // stored as 0xFFFF.
            if (e.first & 0x8000) e.first = 0xFFFF;
            if (e.last & 0x8000) e.last = 0xFFFF;
            m->refTable.push_back(e);
          }
          return 0;
        }
        if (m->biff8) return 0;
        if (pass == 0 ? !r.book : !r.sheet) return -9;
        ExternalSheet e;
        e.recordLength = biff_get_byte(0);
        size_t len = biff_record_length();
        e.textLength = static_cast<uint8_t>(len ? len - 1 : 0);
        e.text = record_bytes(1, len);
        auto& list = levelList(pass);
        list.push_back(std::move(e));
        (pass == 0 ? r.book->externalCount : r.sheet->externalCount) = static_cast<uint16_t>(list.size());
        return 0;
      }
      case 0x01AE:
        if (!m->biff8) return 0;
        return supbook(m);
      case 0x0023:
        if (pass == 0 && !r.book) return -9;
        return externName(m, pass);
      case 0x0059:
        return xct(m, pass);
      case 0x005A:
        return crn(m, pass);
      case 0x0018:
        return name(m);
      default:
        return -1;
    }
  } catch (const std::bad_alloc&) {
    return 2;
  }
}

// Gives the workbook only the references to its own sheets, marked by a leading 3, and those
// flagged as used. Positions in the result can therefore differ from refList. The list is built
// aside, so on failure b keeps what it had.
int hand_over_book(BookModel* m, BookInfo* b) {
  std::vector<ExternalSheet> list;
  try {
    for (size_t i = 0; i < m->refList.size(); ++i) {
      const std::string& t = m->refList[i].text;
      if ((!t.empty() && t[0] == 3) || m->refDescriptors[i].used == 1)
        if (copyEntry(m, i, 1, list)) return 2;
    }
  } catch (const std::bad_alloc&) {
    return 2;
  }
  b->externals = std::move(list);
  b->externalCount = static_cast<uint16_t>(std::min<size_t>(b->externals.size(), 0xFFFF));
  return 0;
}

// Copies the whole list in order, so that an entry's place equals its refList position, which is
// also the index passed to the conversion.
int hand_over_sheet(BookModel* m, SheetInfo* s) {
  std::vector<ExternalSheet> list;
  bool any = false;
  try {
    for (size_t i = 0; i < m->refList.size(); ++i) {
      const ExternalSheet& e = m->refList[i];
      if (e.subKind || (!e.text.empty() && e.text[0] == 3)) any = true;
      if (copyEntry(m, i, static_cast<uint16_t>(i), list)) return 2;
    }
  } catch (const std::bad_alloc&) {
    return 2;
  }
  // Without a reference to an own sheet or one with names or values attached, the sheet gets an
  // empty list.
  if (!any) list.clear();
  s->externals = std::move(list);
  s->externalCount = static_cast<uint16_t>(std::min<size_t>(s->externals.size(), 0xFFFF));
  return 0;
}

}  // namespace sheet2csv
