// Formula tokens of both BIFF versions rewritten into one form.
#include "model.h"
#include "sheet2csv/biff_stream.h"
#include "sheet2csv/biff_strings.h"

#include <cstring>
#include <new>

namespace sheet2csv {
namespace {

// Says from which point a distance is measured; applyJumps has the matching arithmetic.
enum JumpKind : uint8_t { kIf, kSkip, kChoose, kLength };

// A distance stored in the input that must be measured again, because tokens can change size when
// rewritten. token records it with its target as an input position, and applyJumps fills it in
// once the output position of that target is known.
struct JumpFix {
  size_t field;   // output position of the field
  size_t target;  // input position it designates
  JumpKind kind;
  size_t token;   // output position of the token (choose)
  bool applied = false;
};

// Converts one formula. Input offsets count from the first token byte and output offsets are
// indexes into out; the two drift apart as tokens grow or shrink, so they must not be mixed. run
// drives the work: token rewrites each token and notes jumps and extra data, then extra rewrites
// the data that follows the tokens.
struct Converter {
  BookModel* m;
  size_t start, count, end;  // token bytes [start, start + count) of the slot; record end
  FormulaMode mode;
  uint16_t externalIndex;
  std::vector<uint8_t> out;
  std::vector<JumpFix> jumps;
  std::vector<uint8_t> extraTokens;  // 0x20 tArray, 0x26 tMemArea, in order
  bool table = false;
  bool unknown = false;  // stopped at a token this reader does not know

  uint8_t b(size_t at) const { return biff_get_byte(start + at); }
  uint16_t w(size_t at) const { return biff_get_word(start + at); }
  void put8(uint8_t v) { out.push_back(v); }
  void put16(uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  void zeros(size_t n) { out.insert(out.end(), n, 0); }
  // Does no bounds check itself: token tests its size against count, and extra tests against the
  // record end, before copying.
  void copy(size_t at, size_t n) {
    const uint8_t* p = biff_field(start + at);
    out.insert(out.end(), p, p + n);
  }
  // Overwrites two bytes already in out, so the token holding the field must have been written
  // first.
  void set16(size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  // Must run before the token at position is written, when out.size() is exactly where that input
  // position lands. Example: for a field at 12 and a target landing at 40, kIf stores 40 - 12 - 2
  // = 26 and kSkip stores 25. kChoose counts from the start of the jump table, four bytes into its
  // token.
  void applyJumps(size_t position) {
    size_t a = out.size();
    for (JumpFix& j : jumps) {
      if (j.applied || j.target != position) continue;
      size_t v;
      switch (j.kind) {
        case kIf: v = a - j.field - 2; break;
        case kSkip: v = a - j.field - 3; break;
        case kChoose: v = a - (j.token + 4); break;
        default: v = a - j.field - 2; break;
      }
      set16(j.field, static_cast<uint16_t>(v));
      j.applied = true;
    }
  }

  // BIFF5 reference fields: flags in the row's top bits, an 8-bit column.
  void putRef5(uint16_t row, uint8_t column) {
    // Example: row word 0xC005 with column 3 becomes the words 0x0005 and 0xC003, so the flags
    // move from the row to the column as in BIFF8.
    put16(row & 0x3FFF);
    put16(static_cast<uint16_t>((row & 0xC000) | column));
  }

  // Sheet fields of a BIFF8 3-D reference, from the reference table and list.
  void sheetFields8(uint16_t ref, uint16_t& extRef, uint16_t& first, uint16_t& last, bool markUsed) {
    // All three stay 0xFFFF when the reference has no table entry or no matching descriptor.
    extRef = first = last = 0xFFFF;
    if (ref >= m->refTable.size()) return;
    const RefEntry& e = m->refTable[ref];
    int base = -1, k = -1, kl = -1;
    // base is the first descriptor of the same book, k the first whose first sheet matches and kl
    // the first whose last sheet matches. k and kl may be different descriptors.
    for (size_t i = 0; i < m->refDescriptors.size(); ++i) {
      const RefDescriptor& d = m->refDescriptors[i];
      if (d.book != e.book) continue;
      if (base < 0) base = static_cast<int>(i);
      if (k < 0 && d.first == e.first) k = static_cast<int>(i);
      if (kl < 0 && d.last == e.last) kl = static_cast<int>(i);
    }
    if (base < 0 || k < 0) return;
    // One index is used for both lists, so refList and refDescriptors must run in parallel.
    auto kindOf = [&](int at) {
      const ExternalSheet& s = m->refList[at];
      const RefDescriptor& d = m->refDescriptors[at];
      if (!s.text.empty() && s.text[0] == 3) return 1;
      if (!s.text.empty() && s.text[0] == 4 && d.first == 0xFFFF && d.last == 0xFFFF) return 2;
      return 0;
    };
    int kind = kindOf(k);
    // Example with k = 4 and base = 2: kind 0 gives extRef 5 and first 0; kind 1 gives extRef
    // 0xFFFB, the complement of 4, and first 2, the place within the book.
    extRef = kind ? static_cast<uint16_t>(~k) : static_cast<uint16_t>(k + 1);
    first = kind == 1 ? static_cast<uint16_t>(k - base) : kind == 2 ? 0xFFFF : 0;
    if (kl >= 0) {
      int lk = kindOf(kl);
      last = lk == 1 ? static_cast<uint16_t>(kl - base) : lk == 2 ? 0xFFFF : static_cast<uint16_t>(kl + 1);
    }
    if (markUsed) {
      m->refDescriptors[k].used = 1;
      if (kl >= 0) m->refDescriptors[kl].used = 1;
    }
  }

  // Input size of the token at position p, or 0 when it cannot be converted.
  size_t inputSize(size_t p, uint8_t ptg) const {
    // Tokens from 0x20 up exist in three classes; folding them lets one case serve all. 0x44 and
    // 0x64 both become 0x24.
    uint8_t id = ptg < 0x20 ? ptg : static_cast<uint8_t>((ptg & 0x1F) | 0x20);
    bool b8 = m->biff8;
    switch (id) {
      case 0x01: case 0x02: return 5;
      case 0x17:
        if (!b8) return 2 + b(p + 1);
        return 3 + biff8StringSize(b(p + 1), b(p + 2));
      case 0x19:
        // The word is the number of choices c, and the table holds c + 1 words after a 4-byte
        // head: for c = 3 that is 4 + 8 = 12 bytes.
        if (b(p + 1) & 0x04) return 6 + 2u * w(p + 2);
        return 4;
      case 0x1C: case 0x1D: return 2;
      case 0x1E: return 3;
      case 0x1F: return 9;
      case 0x20: return 8;
      case 0x21: return 3;
      case 0x22: return 4;
      case 0x23: return b8 ? 5 : 15;
      case 0x24: case 0x2A: case 0x2C: return b8 ? 5 : 4;
      case 0x25: case 0x2B: case 0x2D: return b8 ? 9 : 7;
      case 0x26: case 0x27: case 0x28: return 7;
      case 0x29: case 0x2E: case 0x2F: return 3;
      case 0x39: return b8 ? 7 : 25;
      case 0x3A: case 0x3C:
        // In an external name these tokens have a shorter layout of their own, the same for both
        // versions.
        if (mode == FormulaMode::ExternalName) return 9;
        return b8 ? 7 : 18;
      case 0x3B: case 0x3D: return b8 ? 11 : 21;
      default:
        if (id >= 0x03 && id <= 0x16) return 1;
        return 0;
    }
  }

  // A relative reference of a shared formula resolved against the formula cell.
  void resolveRelative(size_t p, bool area) {
    // The record must begin with the row and column of the formula cell, since they are read from
    // its first four bytes.
    uint16_t cellRow = biff_get_word(0);
    uint16_t cellCol = biff_get_word(2);
    RecordSlot& slot = biff_slot();
    auto get = [&](size_t at) { return static_cast<uint16_t>(slot.data[start + at] | slot.data[start + at + 1] << 8); };
    auto put = [&](size_t at, uint16_t v) {
      slot.data[start + at] = static_cast<uint8_t>(v & 0xFF);
      slot.data[start + at + 1] = static_cast<uint8_t>(v >> 8);
    };
    // Turns 0x2C into 0x24 and 0x2D into 0x25 while keeping the class, so 0x4C becomes 0x44. The
    // change is made in the record itself, so running this twice on one token would shift it
    // again.
    slot.data[start + p] = static_cast<uint8_t>(slot.data[start + p] - 8);
    size_t refs = area ? 2 : 1;
    for (size_t i = 0; i < refs; ++i) {
      if (m->biff8) {
        size_t rowAt = p + 1 + 2 * i, colAt = p + 1 + 2 * refs + 2 * i;
        uint16_t row = get(rowAt), col = get(colAt);
        // Flagged values are offsets that wrap. Example: column word 0xC0FF in a cell of column 3
        // gives 0xC002, one column to the left; row 0xFFFF in row 5 gives row 4.
        if (col & 0x8000) put(rowAt, static_cast<uint16_t>(row + cellRow));
        if (col & 0x4000) put(colAt, static_cast<uint16_t>((col & 0xFF00) | ((col + cellCol) & 0xFF)));
      } else {
        size_t rowAt = p + 1 + 2 * i, colAt = p + 1 + 2 * refs + i;
        uint16_t row = get(rowAt);
        uint8_t col = slot.data[start + colAt];
        // Here both flags sit in the row word and the row has 14 bits, so the sum is masked to
        // keep a carry out of the flags.
        if (row & 0x8000) put(rowAt, static_cast<uint16_t>((row & 0xC000) | ((row + cellRow) & 0x3FFF)));
        if (row & 0x4000) slot.data[start + colAt] = static_cast<uint8_t>(col + cellCol);
      }
    }
  }

  // Appends a BIFF8 string (count, option, characters) decoded; a length byte first.
  // Texts longer than a length byte can say are cut on a character boundary.
  void putText8(size_t at, size_t n, uint8_t opt) {
    // Allows two bytes for each character and one for the terminator.
    size_t cap = 2 * n + 1;
    std::string buf(cap, '\0');
    size_t avail = end > start + at ? end - (start + at) : 0;
    biff_string_to_mb(buf.data(), cap, opt, static_cast<uint16_t>(n), biff_field(start + at), avail);
    std::string text(buf.c_str());
    size_t keep = 0;
    while (keep < text.size()) {
      size_t wdt = isSjisLead(static_cast<uint8_t>(text[keep])) && keep + 1 < text.size() ? 2 : 1;
      // Example: 128 double-byte characters take 256 bytes, so 127 of them are kept and the length
      // byte says 254.
      if (keep + wdt > 255) break;
      keep += wdt;
    }
    put8(static_cast<uint8_t>(keep));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(keep));
  }

  // Writes one token to out and returns the bytes it took in the input, which may differ from the
  // bytes written. Any failure returns -10; unknown is set only when the token has no known size,
  // which tells it apart from a token cut off by the end.
  int token(size_t p) {
    uint8_t ptg = b(p);
    uint8_t id = ptg < 0x20 ? ptg : static_cast<uint8_t>((ptg & 0x1F) | 0x20);
    size_t n = inputSize(p, ptg);
    if (n == 0) unknown = true;
    if (n == 0 || p + n > count) return -10;
    bool b8 = m->biff8;
    size_t at = out.size();
    switch (id) {
      case 0x17:
        if (!b8) {
          copy(p, n);
        } else {
          put8(ptg);
          putText8(p + 3, b(p + 1), b(p + 2));
        }
        return static_cast<int>(n);
      case 0x19: {
        copy(p, n);
        uint8_t opt = b(p + 1);
        if (opt & 0x04) {
          uint16_t c = w(p + 2);
          // Covers c + 1 entries, as the table has one more word than there are choices. Each
          // distance counts from the start of the table, at p + 4.
          for (size_t i = 0; i <= c; ++i)
            jumps.push_back({at + 4 + 2 * i, p + 4 + w(p + 4 + 2 * i), kChoose, at});
        } else if (opt & 0x02) {
          jumps.push_back({at + 2, p + 4 + w(p + 2), kIf, at});
        } else if ((opt & 0x08) || opt == 0) {
          // The stored distance is one less than the way from the end of this 4-byte token, hence
          // p + 5 here and the 3 in applyJumps.
          jumps.push_back({at + 2, p + 5 + w(p + 2), kSkip, at});
        }
        return static_cast<int>(n);
      }
      case 0x02:
        table = true;
        copy(p, n);
        return static_cast<int>(n);
      case 0x20:
        extraTokens.push_back(0x20);
        copy(p, n);
        return static_cast<int>(n);
      case 0x26: case 0x27: case 0x28:
        if (id == 0x26) extraTokens.push_back(0x26);
        copy(p, n);
        // The length counts the token bytes after this 7-byte token. References inside that
        // stretch may change size, so it is measured again like a jump.
        jumps.push_back({at + 5, p + 7 + w(p + 5), kLength, at});
        return static_cast<int>(n);
      case 0x29: case 0x2E: case 0x2F:
        copy(p, n);
        jumps.push_back({at + 1, p + 3 + w(p + 1), kLength, at});
        return static_cast<int>(n);
      case 0x23:
        put8(ptg);
        put16(w(p + 1));
        // Both versions come out at 15 bytes: the token, the name index and 12 zeros.
        zeros(12);
        return static_cast<int>(n);
      case 0x2C: case 0x2D:
        resolveRelative(p, id == 0x2D);
        // Read again because resolveRelative has just changed the byte in the record; from here
        // the token is an ordinary reference.
        ptg = b(p);
        id = static_cast<uint8_t>(id - 8);
        [[fallthrough]];
      case 0x24: case 0x25:
        put8(ptg);
        if (b8) {
          copy(p + 1, n - 1);
        } else if (id == 0x24) {
          putRef5(w(p + 1), b(p + 3));
        } else {
          uint16_t r1 = w(p + 1), r2 = w(p + 3);
          uint8_t c1 = b(p + 5), c2 = b(p + 6);
          put16(r1 & 0x3FFF);
          put16(r2 & 0x3FFF);
          put16(static_cast<uint16_t>((r1 & 0xC000) | c1));
          put16(static_cast<uint16_t>((r2 & 0xC000) | c2));
        }
        return static_cast<int>(n);
      case 0x2A:
        // Writes 4 bytes for both versions, while the returned size still steps over the 5 that
        // BIFF8 uses. The area form below does the same with 7 and 9.
        copy(p, 4);
        return static_cast<int>(n);
      case 0x2B:
        copy(p, 7);
        return static_cast<int>(n);
      case 0x39: {
        put8(ptg);
        if (b8) {
          uint16_t extRef = 0xFFFF;
          uint16_t ref = w(p + 1);
          if (ref < m->refTable.size()) {
            uint16_t book = m->refTable[ref].book;
            // Takes the first descriptor of the same book whose first sheet is 0xFFFF and stores
            // its index plus one; 0xFFFF stays if there is none.
            for (size_t i = 0; i < m->refDescriptors.size(); ++i) {
              if (m->refDescriptors[i].book == book && m->refDescriptors[i].first == 0xFFFF) {
                extRef = static_cast<uint16_t>(i + 1);
                if (mode == FormulaMode::Name) m->refDescriptors[i].used = 1;
                break;
              }
            }
          }
          put16(extRef);
          zeros(8);
          put16(w(p + 3));
        } else {
          put16(w(p + 1));
          zeros(8);
          put16(w(p + 11));
        }
        zeros(12);
        return static_cast<int>(n);
      }
      case 0x3A: case 0x3C: case 0x3B: case 0x3D: {
        bool area = id == 0x3B || id == 0x3D;
        put8(ptg);
        if (mode == FormulaMode::ExternalName && !area) {
          // The external name's own index, counted from 1, replaces the sheet fields, and the rest
          // is padded to the 19 bytes that other single-cell 3-D references take.
          put16(static_cast<uint16_t>(externalIndex + 1));
          zeros(8);
          put16(0);
          put16(static_cast<uint16_t>(externalIndex + 1));
          put16(w(p + 5));
          put16(w(p + 7));
          return static_cast<int>(n);
        }
        if (b8) {
          uint16_t extRef, first, last;
          sheetFields8(w(p + 1), extRef, first, last, mode == FormulaMode::Name);
          put16(extRef);
          zeros(8);
          put16(first);
          put16(last);
          // What remains of a BIFF8 token is already rows followed by flagged columns, the form
          // the BIFF5 branch below has to build.
          copy(p + 3, n - 3);
        } else {
          put16(w(p + 1));
          zeros(8);
          put16(w(p + 11));
          put16(w(p + 13));
          if (!area) {
            putRef5(w(p + 15), b(p + 17));
          } else {
            uint16_t r1 = w(p + 15), r2 = w(p + 17);
            uint8_t c1 = b(p + 19), c2 = b(p + 20);
            put16(r1 & 0x3FFF);
            put16(r2 & 0x3FFF);
            put16(static_cast<uint16_t>((r1 & 0xC000) | c1));
            put16(static_cast<uint16_t>((r2 & 0xC000) | c2));
          }
        }
        return static_cast<int>(n);
      }
      default:
        copy(p, n);
        return static_cast<int>(n);
    }
  }

  // The extra data after the tokens: constant arrays and rectangle lists.
  int extra(size_t& q, uint8_t which) {
    // q moves past what was read, so the next call starts at the next block. Space is checked
    // against the record end, not count, because this data lies after the tokens.
    auto avail = [&](size_t need) { return start + q + need <= end; };
    auto rb = [&](size_t at) { return biff_get_byte(start + at); };
    auto rw = [&](size_t at) { return biff_get_word(start + at); };
    if (which == 0x26) {
      if (!avail(2)) return -10;
      uint16_t c = rw(q);
      put16(c);
      q += 2;
      size_t step = m->biff8 ? 8 : 6;
      if (!avail(step * c)) return -10;
      for (uint16_t i = 0; i < c; ++i, q += step) {
        put16(rw(q));
        put16(rw(q + 2));
        if (m->biff8) {
          put16(rw(q + 4));
          put16(rw(q + 6));
        } else {
          // Byte columns are widened to words, so both versions give 8 bytes per rectangle.
          put16(rb(q + 4));
          put16(rb(q + 5));
        }
      }
      return 0;
    }
    size_t cols, rows;
    if (m->biff8) {
      if (!avail(3)) return -10;
      // BIFF8 stores both sizes less one: bytes 02 01 00 mean 3 columns and 2 rows. BIFF5 stores
      // them as they are, with 0 standing for 256 columns.
      cols = rb(q) + 1u;
      rows = rw(q + 1) + 1u;
      put16(static_cast<uint16_t>(cols));
      put16(static_cast<uint16_t>(rows));
    } else {
      if (!avail(3)) return -10;
      cols = rb(q) ? rb(q) : 256;
      rows = rw(q + 1);
      put16(static_cast<uint16_t>(cols));
      put16(static_cast<uint16_t>(rows));
    }
    q += 3;
    size_t values = cols * rows;
    for (size_t i = 0; i < values; ++i) {
      // Checked for each value, so sizes larger than the record can hold end in -10 rather than in
      // reading past it.
      if (!avail(1)) return -10;
      uint8_t type = rb(q);
      if (type == 1 || type == 4 || type == 16) {
        if (!avail(9)) return -10;
        copy(q, 9);
        q += 9;
      } else if (type == 2) {
        if (m->biff8) {
          if (!avail(4)) return -10;
          uint16_t len = rw(q + 1);
          uint8_t opt = rb(q + 3);
          size_t bytes = biff8StringSize(len, opt);
          if (!avail(4 + bytes)) return -10;
          // Written as type, length byte and characters, the layout a BIFF5 string already has and
          // is copied with below.
          put8(2);
          putText8(q + 4, len, opt);
          q += 4 + bytes;
        } else {
          if (!avail(2)) return -10;
          size_t len = rb(q + 1);
          if (!avail(2 + len)) return -10;
          copy(q, 2 + len);
          q += 2 + len;
        }
      } else {
        return -10;
      }
    }
    return 0;
  }

  // Fills result only after everything has succeeded, so a failed conversion leaves its bytes
  // empty.
  int run(ConvertedFormula& result) {
    size_t p = 0;
    while (p < count) {
      applyJumps(p);
      int n = token(p);
      if (n < 0) return n;
      p += static_cast<size_t>(n);
    }
    // Jumps may also lead to the end of the tokens, a position the loop does not visit.
    applyJumps(p);
    // A jump into the middle of a token, backwards or past the end is malformed.
    for (const JumpFix& j : jumps)
      if (!j.applied) return -10;
    size_t tokensOut = out.size();
    // Extra data begins right after the tokens and follows the order of the tokens that own it,
    // which is why extraTokens keeps that order.
    size_t q = count;
    for (uint8_t which : extraTokens)
      if (int code = extra(q, which)) return code;
    if (out.size() > 0xFFFF) return -10;
    // total includes the extra data, so the tokens alone take total minus extra. Both fit 16 bits
    // after the check above, and both must be read before out is moved away.
    result.total = static_cast<uint16_t>(out.size());
    result.extra = static_cast<uint16_t>(out.size() - tokensOut);
    result.hasTable = table;
    result.bytes = std::move(out);
    return 0;
  }
};

}  // namespace

// Works on the current record, with start and count as offsets into it. Returns 0, -10 for tokens
// that cannot be converted, or 2 when memory runs out; out is cleared first in every case.
int convert_formula(BookModel* m, size_t start, size_t count, FormulaMode mode, uint16_t externalIndex,
                    ConvertedFormula& out) {
  out = ConvertedFormula();
  size_t len = biff_record_length();
  // Tokens that run past the record cannot be converted.
  if (start > len || count > len - start) return -10;
  try {
    // The values go to the members by position, so the order of the fields in Converter matters;
    // unknown keeps its default.
    Converter c{m, start, count, len, mode, externalIndex, {}, {}, {}, false};
    int code = c.run(out);
    out.unknownToken = code == -10 && c.unknown;
    return code;
  } catch (const std::bad_alloc&) {
    return 2;
  }
}

}  // namespace sheet2csv
