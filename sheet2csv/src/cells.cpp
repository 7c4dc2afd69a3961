// Cell records and the items they give.
#include "model.h"
#include "sheet2csv/biff_stream.h"
#include "sheet2csv/biff_strings.h"

#include <cmath>
#include <cstring>
#include <new>

namespace sheet2csv {
namespace {

// Turns the cell records of a sheet, taken from the record slot, into typed items for the caller.
// handle_cell_record branches on the record type, fills a CellValue kept in the reader state and
// points the current item at it, so the data lasts until a later item reuses that block. kDone
// means an item is ready and 0 that the record gave none. A formula whose shared formula has not
// been read yet is parked in a store; it comes out when a matching SHRFMLA arrives or through
// deliver_deferred.
constexpr uint16_t kBlankRec = 0x0201, kNumberRec = 0x0203, kLabelRec = 0x0204, kBoolErrRec = 0x0205,
                   kStringRec = 0x0207, kRkRec = 0x027E, kMulRkRec = 0x00BD, kMulBlankRec = 0x00BE,
                   kLabelSstRec = 0x00FD, kRStringRec = 0x00D6, kFormulaRec = 0x0006, kArrayRec = 0x0221,
                   kShrFmlaRec = 0x04BC;

// Kinds with a case get a block of their own, so formulaItem can start a number item while the
// formula's block is still intact. Kinds without a case, such as kRichLabel, use block 9.
int valueSlot(uint16_t kind) {
  switch (kind) {
    case kBlank: return 0;
    case kNumber: return 1;
    case kLabel: return 2;
    case kBoolErr: return 3;
    case kFormula: return 4;
    case kStringResult: return 5;
    case kArrayFormula: return 6;
    case kInteger: return 7;
    case kBlankRun: return 8;
    default: return 9;
  }
}

// Starts an item of a kind on its value block.
CellValue& begin(BookModel* m, uint16_t kind) {
  ReaderState& r = reader();
  CellValue& v = r.values[valueSlot(kind)];
  // Clearing the block keeps text, runs or tokens of an earlier item of this kind out of the new
  // one.
  v = CellValue();
  r.item->kind = kind;
  r.item->value = &v;
  r.item->tables = kind == kStringResult || kind == kArrayFormula ? TableRefs() : tablesOf(m);
  return v;
}

// Row, column and format index come from the first six bytes of the slot, so the cell's record
// must still be there at the call.
CellValue& beginCell(BookModel* m, uint16_t kind) {
  CellValue& v = begin(m, kind);
  v.row = biff_get_word(0);
  v.column = biff_get_word(2);
  v.xf = biff_get_word(4);
  return v;
}

// A date in a 1904 workbook gains the 1462 days between the two date systems.
bool shifts(const BookModel* m, uint16_t xf, double value) {
  // The value needs a whole day: 0.75 is a bare time and stays as it is, while 1.5 becomes 1463.5
  // in the callers.
  return m->date1904 && is_date_format(m, xf) && std::trunc(value) != 0;
}

// Bit 1 says that the upper 30 bits are a signed integer; without it they are the top bits of a
// double. Bit 0 asks for a division by 100. 0xC0E7 has both set: the shift gives 12345 and the
// result is 123.45.
double rkDouble(uint32_t v) {
  double d;
  if (v & 2) {
    d = static_cast<double>(static_cast<int32_t>(v) >> 2);
  } else {
    // The low 34 bits of the double are not stored and become zero; 0x3FF00000 gives 1.0.
    uint64_t bits = static_cast<uint64_t>(v & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, sizeof d);
  }
  if (v & 1) d *= 0.01;
  return d;
}

void rkItem(BookModel* m, uint16_t row, uint16_t column, uint16_t xf, uint32_t rk) {
  // An unscaled integer stays an exact integer item, 0x2A giving 10. An integer with the division
  // by 100 has low bits 3 and goes out as a double, since it may have a fraction.
  if ((rk & 3) == 2) {
    CellValue& v = begin(m, kInteger);
    v.row = row;
    v.column = column;
    v.xf = xf;
    v.integer = static_cast<int32_t>(rk) >> 2;
    if (shifts(m, xf, v.integer)) v.integer += 1462;
    return;
  }
  CellValue& v = begin(m, kNumber);
  v.row = row;
  v.column = column;
  v.xf = xf;
  v.number = rkDouble(rk);
  if (shifts(m, xf, v.number)) v.number += 1462;
}

// Character positions of runs turned into byte offsets of the Shift_JIS text.
void runsToOffsets(const std::string& text, const uint8_t* runs, size_t count, size_t step, bool wide,
                   std::vector<RichRun>& out) {
  out.clear();
  for (size_t i = 0; i < count; ++i) {
    uint16_t charPos = wide ? static_cast<uint16_t>(runs[step * i] | runs[step * i + 1] << 8) : runs[step * i];
    uint16_t font = wide ? static_cast<uint16_t>(runs[step * i + 2] | runs[step * i + 3] << 8) : runs[step * i + 1];
    // Counting restarts at the beginning of the text for each run, so the runs need not be in
    // ascending order.
    size_t byte = 0, chars = 0;
    while (byte < text.size() && chars < charPos) {
      // A lead byte and its trail byte are one character: after one single-byte and one
      // double-byte character, position 2 becomes offset 3. A lead byte that ends the text counts
      // as one byte, so the offset stays within the text.
      byte += isSjisLead(static_cast<uint8_t>(text[byte])) && byte + 1 < text.size() ? 2 : 1;
      ++chars;
    }
    if (chars < charPos) byte = text.size();
    out.push_back({static_cast<uint16_t>(byte), font});
  }
}

bool chartSheet() {
  SheetInfo* s = reader().sheet;
  return s && s->entry.options == 0x0200;
}

// Builds a formula item from the FORMULA record in the slot, tokens converted with
// the given shared-formula state. 0 with an item, kDone-free codes otherwise.
int formulaItem(BookModel* m, bool sharedResolved) {
  ReaderState& r = reader();
  CellValue& v = beginCell(m, kFormula);
  // Kept as raw bytes, because the field holds either a double or a tagged value of another type.
  std::memcpy(v.result, biff_field(6), 8);
  v.options = biff_get_word(14);
  // Bit 3 is the flag by which handleFormula recognises a shared formula; without it the item
  // reads as a formula of its own.
  if (sharedResolved) v.options &= static_cast<uint16_t>(~8u);
  size_t tokenLength = biff_get_word(20);
  ConvertedFormula f;
  int code = convert_formula(m, 22, tokenLength, FormulaMode::Cell, 0, f);
  // An unknown token is let through to the cached value below. After other failures the item is
  // emptied, so that the caller does not see a half-filled formula.
  if (code && !f.unknownToken) {
    r.item->kind = 0;
    r.item->value = nullptr;
    return code;
  }
  // Despite its name this is true for booleans and errors as well as text: 0xFF in both top bytes
  // marks a result that is not a number, and byte 0 then tells its type.
  bool stringResult = v.result[6] == 0xFF && v.result[7] == 0xFF;
  if (f.hasTable || f.unknownToken) {
    // A data-table cell, or one whose formula holds a token this reader does not
    // know (the natural-language tokens of Excel 97 and the like), becomes a value
    // cell from its cached result; the rest of the workbook converts.
    uint8_t res[8];
    std::memcpy(res, v.result, 8);
    uint16_t row = v.row, column = v.column, xf = v.xf;
    if (!stringResult) {
      CellValue& n = begin(m, kNumber);
      n.row = row, n.column = column, n.xf = xf;
      std::memcpy(&n.number, res, 8);
      if (shifts(m, xf, n.number)) n.number += 1462;
      return kDone;
    }
    // Type 0 is text, which these eight bytes do not contain, so the cell goes out as a blank that
    // keeps its position and format.
    if (res[0] == 0) {
      CellValue& b = begin(m, kBlank);
      b.row = row, b.column = column, b.xf = xf;
      return kDone;
    }
    // Type 1 is a boolean and type 2 an error, with the value in byte 2. Bytes 02 00 07 at the
    // start give an error item with value 7.
    if (res[0] == 1 || res[0] == 2) {
      CellValue& b = begin(m, kBoolErr);
      b.row = row, b.column = column, b.xf = xf;
      b.boolValue = res[2];
      b.isError = res[0] == 2 ? 1 : 0;
      return kDone;
    }
    // Other result types give no item, and 0 lets reading go on.
    r.item->kind = 0;
    r.item->value = nullptr;
    return 0;
  }
  v.tokens = std::move(f.bytes);
  // The total includes the extra data behind the tokens: a total of 20 with 6 extra bytes gives a
  // token length of 14.
  v.tokenLength = static_cast<uint16_t>(f.total - f.extra);
  v.extraLength = f.extra;
  if (!stringResult) {
    double d;
    std::memcpy(&d, v.result, 8);
    if (shifts(m, v.xf, d)) {
      d += 1462;
      std::memcpy(v.result, &d, 8);
    }
  } else if (v.result[0] == 0) {
    // A text result needs a font with Japanese glyphs.
    v.xf = substitute_xf(m, v.xf);
    refreshTables(m);
  }
  return kDone;
}

// Finds the shared formula whose range holds the cell; -1 when none.
int findShared(const BookModel* m, uint16_t row, uint16_t column) {
  for (size_t i = 0; i < m->sharedRanges.size(); ++i) {
    const SharedRange& s = m->sharedRanges[i];
    if (row >= s.firstRow && row <= s.lastRow && column >= s.firstColumn && column <= s.lastColumn)
      return static_cast<int>(i);
  }
  return -1;
}

// Reads the record stored at an offset of a store: its type, length and data.
int readStored(RecordStore* s, uint32_t at, uint16_t& type, std::vector<uint8_t>& data) {
  // Each stored record starts with its type and length words, in the order storeRecord writes
  // them. Code 12 stands in when the store reports no status of its own.
  if (store_seek(s, at) != 0) return store_status() ? store_status() : 12;
  int32_t t = store_get_word(s);
  int32_t len = store_get_word(s);
  // The length is checked before it sizes the buffer, and the same limit lets loadRecord copy the
  // data into the slot.
  if (t < 0 || len < 0 || static_cast<size_t>(len) > kRecordMax) return 12;
  data.resize(static_cast<size_t>(len));
  if (len && store_read(s, data.data(), data.size()) != 0) return 12;
  type = static_cast<uint16_t>(t);
  return 0;
}

// Replaces the FORMULA's tokens in the slot by those of shared formula k.
int loadShared(BookModel* m, int k) {
  uint16_t type = 0;
  std::vector<uint8_t> data;
  if (int code = readStored(m->sharedStore, m->sharedOffsets.at(static_cast<size_t>(k)), type, data)) return code;
  // From the SHRFMLA's token length on, into the FORMULA at its token length field.
  const size_t from = 8;
  // The first 20 bytes of the slot stay the cell's own: position, format, cached result and
  // options. A 30-byte SHRFMLA supplies 22 bytes, which makes the record 42 bytes long.
  size_t n = data.size() > from ? data.size() - from : 0;
  if (20 + n > kRecordMax) n = kRecordMax - 20;
  biff_set_bytes(20, data.data() + from, n);
  biff_set_record_length(static_cast<uint16_t>(20 + n));
  return 0;
}

// Appends the record in the slot to a store, at its end; where it starts goes to offsets.
int storeRecord(RecordStore* s, std::vector<uint32_t>& offsets) {
  // The start is noted before writing, and the seek is needed because reads move the position in
  // the same store.
  uint32_t at = store_size(s);
  if (store_seek(s, at) || store_put_word(s, biff_record_type()) || store_put_word(s, biff_record_length()) ||
      store_write(s, biff_field(0), biff_record_length()))
    return store_status() ? store_status() : 23;
  // Added only after all writes succeeded, so a listed offset points at a complete record.
  offsets.push_back(at);
  return 0;
}

// Puts deferred record k back into the slot.
int loadRecord(BookModel* m, size_t k) {
  uint16_t type = 0;
  std::vector<uint8_t> data;
  if (int code = readStored(m->deferredStore, m->deferredOffsets.at(k), type, data)) return code;
  // This overwrites whatever record is in the slot; a caller that still needs that one must have
  // used or stored it before.
  RecordSlot& slot = biff_slot();
  slot.type = type;
  slot.length = static_cast<uint16_t>(data.size());
  std::memcpy(slot.data, data.data(), data.size());
  return 0;
}

// The cell's FORMULA record must be in the slot, as loadShared replaces only its tail and
// formulaItem reads the rest.
int sharedFormulaItem(BookModel* m, int k) {
  if (int code = loadShared(m, k)) return code;
  return formulaItem(m, true);
}

int handleFormula(BookModel* m) {
  uint16_t options = biff_get_word(14);
  if (options & 8) {
    int k = findShared(m, biff_get_word(0), biff_get_word(2));
    if (k >= 0) return sharedFormulaItem(m, k);
    // Its shared formula comes later in the stream.
    if (int code = storeRecord(m->deferredStore, m->deferredOffsets)) return code;
    // The position is pushed after the record is stored, which keeps deferred and deferredOffsets
    // parallel; loadRecord relies on the shared index.
    m->deferred.push_back({biff_get_word(0), biff_get_word(2)});
    return 0;
  }
  return formulaItem(m, false);
}

int handleShrFmla(BookModel* m) {
  // Stored first, because loading a waiting cell below replaces the SHRFMLA in the slot. At most
  // one waiting cell goes out per call; any others stay in the list.
  if (int code = storeRecord(m->sharedStore, m->sharedOffsets)) return code;
  m->sharedRanges.push_back({biff_get_word(0), biff_get_word(2), biff_get_byte(4), biff_get_byte(5)});
  for (size_t i = 0; i < m->deferred.size(); ++i) {
    DeferredCell& d = m->deferred[i];
    if (d.done()) continue;
    int k = findShared(m, d.row, d.column);
    if (k < 0) continue;
    if (int code = loadRecord(m, i)) return code;
    // Marked as done before the conversion, so a cell whose conversion fails is not tried again.
    d = {0xFFFF, 0x00FF};
    if (chartSheet()) return kDone;
    return sharedFormulaItem(m, k);
  }
  return 0;
}

int handleArray(BookModel* m) {
  CellValue& v = begin(m, kArrayFormula);
  v.row = biff_get_word(0);
  v.lastRow = biff_get_word(2);
  v.column = biff_get_byte(4);
  v.lastColumn = biff_get_byte(5);
  v.options = biff_get_word(6) & 3;
  ConvertedFormula f;
  if (int code = convert_formula(m, 14, biff_get_word(12), FormulaMode::Cell, 0, f)) {
    reader().item->kind = 0;
    reader().item->value = nullptr;
    // Tokens this reader does not know: no array item; its cells bring their values.
    return f.unknownToken ? 0 : code;
  }
  v.tokens = std::move(f.bytes);
  v.tokenLength = static_cast<uint16_t>(f.total - f.extra);
  v.extraLength = f.extra;
  return kDone;
}

}  // namespace

bool is_cell_record(uint16_t type) {
  switch (type) {
    case kBlankRec: case kNumberRec: case kLabelRec: case kBoolErrRec: case kStringRec: case kRkRec:
    case kMulRkRec: case kMulBlankRec: case kLabelSstRec: case kRStringRec: case kFormulaRec:
    case kArrayRec: case kShrFmlaRec:
      return true;
    default:
      return false;
  }
}

int handle_cell_record(BookModel* m, uint16_t type, int pass) {
  if (!is_cell_record(type)) return -1;
  ReaderState& r = reader();
  if (pass == 1) {
    // The first pass only recognises the record; pending leaves it in the slot to be handled
    // again.
    r.pending = true;
    return kDone;
  }
  if (pass == 2) return 0;
  if (!r.item) return -9;
  // STRING records are let through on chart sheets too, while the other cell records give nothing
  // there.
  if (type != kStringRec && chartSheet()) return 0;
  try {
    switch (type) {
      case kBlankRec:
        beginCell(m, kBlank);
        return kDone;
      case kNumberRec: {
        CellValue& v = beginCell(m, kNumber);
        v.number = biff_get_double(6);
        if (shifts(m, v.xf, v.number)) v.number += 1462;
        return kDone;
      }
      case kRkRec:
        rkItem(m, biff_get_word(0), biff_get_word(2), biff_get_word(4), biff_get_long(6));
        return kDone;
      case kMulRkRec: {
        size_t len = biff_record_length();
        // The smallest record has row and first column (4 bytes), one cell (6) and the last column
        // (2).
        if (len < 12) return 12;
        // One record yields one item per call, and the cursor remembers the next cell in between.
        // Zero means a new record, since cells start at offset 4.
        if (r.mulrkCursor == 0) {
          r.mulrkCursor = 4;
          r.mulrkIndex = 0;
        }
        size_t at = r.mulrkCursor;
        rkItem(m, biff_get_word(0), static_cast<uint16_t>(biff_get_word(2) + r.mulrkIndex), biff_get_word(at),
               biff_get_long(at + 2));
        // True while another whole cell fits before the last column. With 18 bytes, offset 4 gives
        // 16 <= 16, so the record stays pending; offset 10 gives 22, and the cursor is reset for
        // the next record.
        if (at + 6 + 6 <= len - 2) {
          r.mulrkCursor += 6;
          ++r.mulrkIndex;
          r.pending = true;
        } else {
          r.mulrkCursor = 0;
          r.mulrkIndex = 0;
        }
        return kDone;
      }
      case kMulBlankRec: {
        size_t len = biff_record_length();
        if (len < 8) return 12;
        CellValue& v = begin(m, kBlankRun);
        v.row = biff_get_word(0);
        v.column = biff_get_word(2);
        // One format index per column, stopping before the last-column word: 12 bytes give the
        // indexes at 4, 6 and 8.
        for (size_t at = 4; at + 2 <= len - 2; at += 2) v.xfList.push_back(biff_get_word(at));
        v.lastColumn = biff_get_word(len - 2);
        return kDone;
      }
      case kLabelRec: {
        uint16_t n = biff_get_word(6);
        if (n == 0) return 0;
        CellValue& v = beginCell(m, kLabel);
        v.text = m->biff8 ? decode_biff8(n, 8) : record_bytes(8, n);
        // This is the byte length after decoding, which can differ from the record's character
        // count.
        v.length = static_cast<uint16_t>(v.text.size());
        return kDone;
      }
      case kLabelSstRec: {
        uint32_t index = biff_get_long(6);
        uint16_t runs = sst_run_count(index);
        CellValue& v = beginCell(m, runs ? kRichLabel : kLabel);
        // The first call asks for the size alone and the second fills the text.
        size_t n = sst_text(index, nullptr, 0);
        v.text.assign(n, '\0');
        if (n) sst_text(index, v.text.data(), n);
        v.length = static_cast<uint16_t>(n);
        if (runs) runsToOffsets(v.text, sst_runs(index), runs, 4, true, v.runs);
        return kDone;
      }
      case kRStringRec: {
        uint16_t n = biff_get_word(6);
        if (n == 0) return 0;
        CellValue& v = beginCell(m, kRichLabel);
        size_t len = biff_record_length();
        if (m->biff8) {
          uint8_t opt = biff_get_byte(8);
          v.text = decode_biff8(n, 8);
          // The run count follows the characters, which take two bytes each when option bit 0 is
          // set. Five wide characters put it at 19 and the runs at 21.
          size_t at = 9 + (opt & 1 ? 2u * n : n);
          uint16_t count = biff_get_word(at);
          // The count is cut to the whole runs present in the record: 30 bytes with the count at
          // 19 leave room for two.
          size_t present = len > at + 2 ? (len - at - 2) / 4 : 0;
          if (count > present) count = static_cast<uint16_t>(present);
          runsToOffsets(v.text, biff_field(at + 2), count, 4, true, v.runs);
        } else {
          v.text = record_bytes(8, n);
          size_t at = 8 + n;
          // Before BIFF8 the count is one byte and each run is two, position then font. Positions
          // are taken as read, without runsToOffsets.
          uint8_t count = biff_get_byte(at);
          size_t present = len > at + 1 ? (len - at - 1) / 2 : 0;
          if (count > present) count = static_cast<uint8_t>(present);
          for (uint8_t i = 0; i < count; ++i)
            v.runs.push_back({biff_get_byte(at + 1 + 2 * i), biff_get_byte(at + 2 + 2 * i)});
        }
        v.length = static_cast<uint16_t>(v.text.size());
        return kDone;
      }
      case kBoolErrRec: {
        CellValue& v = beginCell(m, kBoolErr);
        v.boolValue = biff_get_byte(6);
        v.isError = biff_get_byte(7);
        return kDone;
      }
      case kStringRec: {
        // A STRING record has no position or format of its own, hence begin and not beginCell; it
        // holds the text result of a formula.
        CellValue& v = begin(m, kStringResult);
        uint16_t n = biff_get_word(0);
        v.text = m->biff8 ? decode_biff8(n, 2) : record_bytes(2, n);
        v.length = static_cast<uint16_t>(v.text.size());
        return kDone;
      }
      case kFormulaRec: return handleFormula(m);
      case kShrFmlaRec: return handleShrFmla(m);
      case kArrayRec: return handleArray(m);
      default: return -1;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while text, tokens or runs are built comes back as code 2 instead of
    // an exception.
    return 2;
  }
}

// Hands out one waiting cell per call, in the order they were parked, and gives kEndOfCells when
// none is left. The cells are converted from their own stored records, without a shared formula
// being loaded.
int deliver_deferred(BookModel* m) {
  ReaderState& r = reader();
  for (size_t i = 0; i < m->deferred.size(); ++i) {
    DeferredCell& d = m->deferred[i];
    if (d.done()) continue;
    if (!r.item) return -9;
    if (int code = loadRecord(m, i)) return code;
    d = {0xFFFF, 0x00FF};
    int code = chartSheet() ? 0 : formulaItem(m, true);
    if (code != kDone) {
      // Skipped; a failed conversion stays in the error word.
      if (code != 0) r.error = static_cast<int16_t>(code);
      continue;
    }
    // Back to the sheet's EOF for the next call.
    biff_set_record_type(0x000A);
    biff_set_record_length(0);
    r.pending = true;
    return kDone;
  }
  return kEndOfCells;
}

}  // namespace sheet2csv
