// Workbook and sheet settings records.
#include "model.h"
#include "sheet2csv/biff_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sheet2csv {
namespace {

// Paper codes of the setup record become this program's own numbers, 2 to 9. An unlisted code, 0
// included, gives 2, the same as code 9, so the caller always gets a number from that range.
uint16_t mapPaper(uint16_t v) {
  switch (v) {
    case 9: return 2;
    case 12: return 3;
    case 13: return 4;
    case 8: return 5;
    case 11: return 6;
    case 43: return 7;
    case 1: return 8;
    case 35: return 9;
    default: return 2;
  }
}

// Cuts the name to room - 1 bytes and zeroes the whole field first, so the text always ends in a
// zero and no old bytes stay behind it. room must be at least 1, or room - 1 wraps.
void putName(char* out, size_t room, const std::string& name) {
  size_t n = std::min(name.size(), room - 1);
  std::memset(out, 0, room);
  std::memcpy(out, name.data(), n);
}

// Entries are 6 bytes in BIFF8 and 2 before it, but only the first word of each is kept. A BIFF8
// record of 20 bytes that claims 9 breaks gives (20 - 2) / 6 = 3 entries. The list is replaced,
// not extended, so a second record of the type overrides the first.
int pageBreaks(BookModel* m, uint16_t& count, std::vector<uint16_t>& breaks) {
  uint16_t n = biff_get_word(0);
  size_t len = biff_record_length();
  size_t step = m->biff8 ? 6 : 2;
  // Only the entries the record holds are read.
  size_t present = len > 2 ? (len - 2) / step : 0;
  if (n > present) n = static_cast<uint16_t>(present);
  breaks.clear();
  for (uint16_t i = 0; i < n; ++i) breaks.push_back(biff_get_word(2 + step * i));
  count = n;
  return 0;
}

// BIFF8 has a count word, an option byte at offset 2 and then the characters; the earlier layout
// has one length byte and then plain bytes. An empty record, or one whose first byte is 0, leaves
// length and text as they were.
int headerFooter(BookModel* m, uint8_t& length, std::string& text) {
  if (biff_record_length() == 0 || biff_get_byte(0) == 0) return 0;
  if (m->biff8) {
    text = decode_biff8(biff_get_word(0), 2);
  } else {
    text = record_bytes(1, biff_get_byte(0));
  }
  length = static_cast<uint8_t>(text.size());
  return 0;
}

}  // namespace

// pump calls this before it reads a sheet's first record, so a margin record found later replaces
// the value set here.
void default_margins(SheetInfo* s) {
  if (!s) return;
  s->leftMargin = s->rightMargin = 0.787402;
  s->topMargin = s->bottomMargin = 0.984252;
}

// Returns 0 when the record was used, -1 when its type is not handled here (dispatch then asks the
// next handler), -9 when the book or sheet it belongs to is not set, and 2 when memory runs out. A
// row record in pass 1 gives kDone instead of 0.
int handle_settings_record(BookModel* m, uint16_t type, int pass) {
  ReaderState& r = reader();
  BookInfo* b = r.book;
  SheetInfo* s = r.sheet;
  try {
    // Workbook settings.
    switch (type) {
      // Only the exact value 1 selects the 1904 date system; any other word leaves it off.
      case 0x0022: m->date1904 = biff_get_word(0) == 1; return 0;
      case 0x000E: m->precision = biff_get_word(0); return 0;
      case 0x0042:
        if (!b) return -9;
        b->codePage = biff_get_word(0);
        return 0;
      case 0x008C:
        if (!b) return -9;
        b->defaultCountry = biff_get_word(0);
        b->systemCountry = biff_get_word(2);
        return 0;
      case 0x0092: {
        if (!b) return -9;
        uint16_t n = biff_get_word(0);
        size_t len = biff_record_length();
        size_t present = len > 2 ? (len - 2) / 4 : 0;
        // The count is held to the 4-byte entries really present, so the copy below stays inside
        // the record: with 102 bytes, (102 - 2) / 4 = 25 entries at most.
        if (n > present) n = static_cast<uint16_t>(present);
        b->paletteCount = n;
        b->palette.assign(biff_field(2), biff_field(2) + 4u * n);
        return 0;
      }
      case 0x005C: {
        if (!b) return -9;
        std::string name;
        if (m->biff8) {
          name = decode_biff8(biff_get_word(0), 2);
        } else {
          name = record_bytes(1, biff_get_byte(0));
        }
        // Both fields get the same name, each cut to its own size.
        putName(b->userName32, sizeof b->userName32, name);
        putName(b->userName20, sizeof b->userName20, name);
        return 0;
      }
      default:
        break;
    }
    // Simple sheet fields: a word, or a double, at offset 0.
    uint16_t SheetInfo::*word = nullptr;
    double SheetInfo::*real = nullptr;
    // Each case only picks the member to fill, and the shared code after the switch reads and
    // stores the value. A type not listed leaves both pointers null and goes on to the checks
    // below.
    switch (type) {
      case 0x000C: word = &SheetInfo::calcCount; break;
      case 0x000D: word = &SheetInfo::calcMode; break;
      case 0x000F: word = &SheetInfo::refMode; break;
      case 0x0010: real = &SheetInfo::delta; break;
      case 0x0011: word = &SheetInfo::iteration; break;
      case 0x005F: word = &SheetInfo::saveRecalc; break;
      case 0x0026: real = &SheetInfo::leftMargin; break;
      case 0x0027: real = &SheetInfo::rightMargin; break;
      case 0x0028: real = &SheetInfo::topMargin; break;
      case 0x0029: real = &SheetInfo::bottomMargin; break;
      case 0x002A: word = &SheetInfo::printHeaders; break;
      case 0x002B: word = &SheetInfo::printGridlines; break;
      case 0x0083: word = &SheetInfo::hCenter; break;
      case 0x0084: word = &SheetInfo::vCenter; break;
      case 0x0081: word = &SheetInfo::wsBool; break;
      default: break;
    }
    if (word || real) {
      if (!s) return -9;
      if (word) s->*word = biff_get_word(0);
      if (real) s->*real = biff_get_double(0);
      return 0;
    }
    // The type is checked before the sheet on purpose: in the globals pass no sheet is set, and a
    // foreign record must still answer -1 so that the later handlers get it. A new case in the
    // switch below has to be added to this list too, or it is never reached.
    if (type != 0x0055 && type != 0x0099 && type != 0x0225 && type != 0x0014 && type != 0x0015 &&
        type != 0x001A && type != 0x001B && type != 0x00A1 && type != 0x0200 && type != 0x0208 &&
        type != 0x007D && type != 0x00E5)
      return -1;
    if (!s) return -9;
    switch (type) {
      // Whole characters are scaled to 1/256 of a character, the unit the 0x0099 record already
      // uses: 8 becomes 0x0800. Both records write the same field, so the later one wins.
      case 0x0055: s->defaultColumnWidth = static_cast<uint16_t>(biff_get_word(0) << 8); return 0;
      case 0x0099: s->defaultColumnWidth = biff_get_word(0); return 0;
      case 0x0225:
        // Only the low four option bits are kept.
        s->defaultRowOptions = biff_get_word(0) & 0x000F;
        s->defaultRowHeight = biff_get_word(2);
        return 0;
      case 0x0014: return headerFooter(m, s->headerLength, s->header);
      case 0x0015: return headerFooter(m, s->footerLength, s->footer);
      case 0x001A: return pageBreaks(m, s->verticalBreakCount, s->verticalBreaks);
      case 0x001B: return pageBreaks(m, s->horizontalBreakCount, s->horizontalBreaks);
      case 0x00A1:
        // The paper code is the one field translated here; the others are stored as read.
        s->paperSize = mapPaper(biff_get_word(0));
        s->scale = biff_get_word(2);
        s->firstPage = biff_get_word(4);
        s->fitWidth = biff_get_word(6);
        s->fitHeight = biff_get_word(8);
        s->setupOptions = biff_get_word(10);
        s->resolution = biff_get_word(12);
        s->verticalResolution = biff_get_word(14);
        s->headerMargin = biff_get_double(16);
        s->footerMargin = biff_get_double(24);
        s->copies = biff_get_word(32);
        return 0;
      case 0x0200:
        // BIFF8 has 32-bit row numbers, which moves the column words from offset 4 to offset 8. In
        // both layouts the last row and column are one past the end.
        if (m->biff8) {
          s->firstRow = biff_get_long(0);
          s->lastRowPlus1 = biff_get_long(4);
          s->firstColumn = biff_get_word(8);
          s->lastColumnPlus1 = biff_get_word(10);
        } else {
          s->firstRow = biff_get_word(0);
          s->lastRowPlus1 = biff_get_word(2);
          s->firstColumn = biff_get_word(4);
          s->lastColumnPlus1 = biff_get_word(6);
        }
        return 0;
      case 0x0208: {
        RowEntry e;
        e.row = biff_get_word(0);
        e.firstColumn = biff_get_word(2);
        e.lastColumnPlus1 = biff_get_word(4);
        e.height = biff_get_word(6);
        e.options = biff_get_word(12);
        // Bit 0x80 tells that the row has a format of its own, whose index is the low 12 bits of
        // the word at 14: 0xF00F gives 15. Without the bit that word is ignored and 0 is stored.
        e.defaultXf = e.options & 0x80 ? biff_get_word(14) & 0x0FFF : 0;
        // These are bare addresses into the model's tables; refreshTables renews them in the
        // stored rows when the tables move.
        e.tables = tablesOf(m);
        try {
          s->rows.push_back(e);
        } catch (const std::bad_alloc&) {
          // The rows are dropped together with their count, so the two still agree when error 2 is
          // reported.
          s->rows.clear();
          s->rowCount = 0;
          return 2;
        }
        s->rowCount = static_cast<uint32_t>(s->rows.size());
        // The first row ends pass 1, and with it wb_begin_sheet. Rows met in later passes are
        // stored here too, but there the record loop carries on.
        return pass == 1 ? kDone : 0;
      }
      case 0x007D: {
        ColumnEntry e;
        e.firstColumn = biff_get_word(0);
        e.lastColumn = biff_get_word(2);
        e.width = biff_get_word(4);
        e.xf = biff_get_word(6);
        e.options = biff_get_word(8);
        e.tables = tablesOf(m);
        s->columns.push_back(e);
        // The count stops at 65535 instead of wrapping to 0 when the list grows longer.
        s->columnCount = static_cast<uint16_t>(std::min<size_t>(s->columns.size(), 0xFFFF));
        return 0;
      }
      case 0x00E5: {
        uint16_t n = biff_get_word(0);
        size_t len = biff_record_length();
        size_t present = len > 2 ? (len - 2) / 8 : 0;
        if (n > present) n = static_cast<uint16_t>(present);
        if (!n) return 0;
        // A sheet may have several of these records, and their ranges add up to at most 65535.
        // With 65530 stored and 10 more in this record, total is 65535 and only the first 5 are
        // taken.
        uint32_t total = std::min<uint32_t>(static_cast<uint32_t>(s->mergedStored) + n, 65535);
        for (uint32_t k = 0; s->mergedStored + k < total; ++k) {
          size_t at = 2 + 8 * k;
          MergedRange mr{biff_get_word(at), biff_get_word(at + 2), biff_get_word(at + 4), biff_get_word(at + 6)};
          s->merged.push_back(mr);
        }
        // mergedStored is the base of the loop condition above, so it may change only after the
        // loop.
        s->mergedStored = static_cast<uint16_t>(total);
        s->mergedCount = static_cast<uint16_t>(total);
        return 0;
      }
      default:
        return -1;
    }
  } catch (const std::bad_alloc&) {
    // An allocation that fails in a string or list above ends as code 2 and does not leave this
    // function as an exception.
    return 2;
  }
}

}  // namespace sheet2csv
