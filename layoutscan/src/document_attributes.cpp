// The document attribute record handed to document converters: paper, margins and text
// grid of the page last begun, the document's information, the default fonts and the
// characters that may not begin or end a line.
#include <cstring>
#include <string>

#include "analyser.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// An information text of the engine's working code set (UTF-16, little-endian unless it
// begins with a big-endian mark), up to its terminator.
std::u16string infoText(const char* field, size_t size) {
  std::u16string out;
  bool big = false;
  size_t i = 0;
  if (size >= 2 && static_cast<unsigned char>(field[0]) == 0xFE && static_cast<unsigned char>(field[1]) == 0xFF) {
    big = true;
    i = 2;
  } else if (size >= 2 && static_cast<unsigned char>(field[0]) == 0xFF && static_cast<unsigned char>(field[1]) == 0xFE) {
    i = 2;
  }
  // Stops at a zero unit or at the end of the field, so a missing terminator is harmless and an
  // odd last byte is ignored. Without a mark the bytes 41 00 give "A"; after FE FF the bytes 00 41
  // do.
  for (; i + 1 < size; i += 2) {
    const unsigned a = static_cast<unsigned char>(field[i]), b = static_cast<unsigned char>(field[i + 1]);
    const char16_t u = static_cast<char16_t>(big ? (a << 8 | b) : (b << 8 | a));
    if (u == 0) break;
    out.push_back(u);
  }
  return out;
}

// The text into a field of width bytes, cut to leave its terminator (not inside a pair).
void putText(RecordBlock<4544>& r, size_t at, size_t width, const std::u16string& text) {
  // A width of 212 bytes holds 105 units and the terminator. The width must be at least 2, or the
  // subtraction wraps around.
  size_t n = std::min(text.size(), width / 2 - 1);
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  // The record is reused between calls, so the whole field is cleared to remove the tail of a
  // longer earlier text.
  std::memset(r.bytes + at, 0, width);
  for (size_t i = 0; i < n; ++i) {
    r.bytes[at + 2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    r.bytes[at + 2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
  }
}

void put(RecordBlock<4544>& r, size_t at, int32_t v) { std::memcpy(r.bytes + at, &v, 4); }

// Year, month, day, hour, minute, second of a date as the engine gives it
// ("YYYY/MM/DD HH:MM:SS") or as a PDF keeps it ("D:YYYYMMDDHHmmSS"); missing or broken
// fields give 0.
void putDate(RecordBlock<4544>& r, size_t at, const char* field, size_t size) {
  const std::string s(field, strnlen(field, size));
  int32_t v[6] = {};
  if (s.rfind("D:", 0) == 0) {
    const size_t widths[6] = {4, 2, 2, 2, 2, 2};
    size_t pos = 2;
    // A date that ends early, or has a non-digit in a field, keeps the fields read before that
    // point and leaves the rest 0.
    for (int k = 0; k < 6 && pos + widths[k] <= s.size(); ++k) {
      int32_t n = 0;
      bool ok = true;
      for (size_t j = 0; j < widths[k]; ++j) {
        const char c = s[pos + j];
        ok = ok && c >= '0' && c <= '9';
        n = n * 10 + (c - '0');
      }
      if (!ok) break;
      v[k] = n;
      pos += widths[k];
    }
  } else {
    size_t pos = 0;
    for (int k = 0; k < 6; ++k) {
      while (pos < s.size() && (s[pos] < '0' || s[pos] > '9')) ++pos;
      if (pos >= s.size()) break;
      int32_t n = 0;
      // Nine digits at most keep the number within 32 bits; further digits fall into the next
      // field.
      for (int digits = 0; pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 9; ++pos, ++digits)
        n = n * 10 + (s[pos] - '0');
      v[k] = n;
    }
  }
  for (int k = 0; k < 6; ++k) put(r, at + 4 * static_cast<size_t>(k), v[k]);
}

const char16_t kNoLineStart[] = u"!%),.:;?]}\u00A2\u00B0\u2019\u201D\u2030\u2032\u2033\u2103\u3001\u3002\u3005\u3009\u300B"
                                u"\u300D\u300F\u3011\u3015\u309B\u309C\u309D\u309E\u30FB\u30FD\u30FE\uFF01\uFF05\uFF09"
                                u"\uFF0C\uFF01\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF61\uFF63\uFF64\uFF65\uFF9E\uFF9F\uFFE0";
const char16_t kNoLineEnd[] = u"$([\\{\u00A3\u00A5\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\uFF04\uFF08\uFF3B"
                              u"\uFF5B\uFF62\uFFE1\uFFE5";
// These counts are repeated as byte lengths where the tables are copied into the record, so a
// change to either table must be made there too.
static_assert(sizeof kNoLineStart / sizeof(char16_t) - 1 == 51 && sizeof kNoLineEnd / sizeof(char16_t) - 1 == 22);

}  // namespace

// Refills the one record kept in the object and returns a pointer into it, so the next call
// overwrites what the caller sees. Without a document or its information the record is returned as
// it stands.
const unsigned char* CLayoutscan::documentAttributes() {
  PdfInfoTD info{};
  if (!doc_ || !engine_.getInfo || engine_.getInfo(doc_, &info) != 0) return dattr_.bytes;
  RecordBlock<4544>& r = dattr_;
  int32_t w = lastWidth_, h = lastHeight_;
  // The bits for orientation, header and footer are cleared and worked out again; all other flags
  // survive from before.
  uint32_t flags = static_cast<uint32_t>(r.get32(0)) & ~(0x40u | 0x80u | 0x20000u | 0x200000u);
  if (documentVertical_) {
    std::swap(w, h);
    flags |= 0x80;
    if (!documentLandscape_) flags |= 0x40;
  } else if (documentLandscape_) {
    flags |= 0x40;
  }
  bool tables = false;
  for (const auto& [n, o] : page_.objectMap) tables = tables || dynamic_cast<const CPDFTable*>(o);
  put(r, 8, tables ? 0x20400690 : 0x20400280);
  put(r, 12, 0);
  put(r, 16, w);
  put(r, 20, h);
  int32_t left = truncToInt(page_.marginLeft), right = truncToInt(page_.marginRight);
  int32_t top = truncToInt(page_.marginTop), bottom = truncToInt(page_.marginBottom);
  // Compares the sizes after the swap above: on a tall page with mostly vertical text the margins
  // trade places in pairs.
  if (h > w && page_.directionBalance < 0) {
    std::swap(left, top);
    std::swap(right, bottom);
  }
  put(r, 24, left);
  put(r, 28, right);
  put(r, 32, top);
  put(r, 36, bottom);
  // Units of 210 across the text width, two characters each: a width of 11900 with margins of 1700
  // leaves 8500, which gives 40 units and 80 characters. A result of zero or less falls back to
  // 80.
  int32_t perLine = ((w - right - left) / 210) * 2;
  if (perLine <= 0) perLine = 80;
  put(r, 44, perLine);
  put(r, 48, (h - bottom - top) / 210);
  put(r, 60, 210);
  put(r, 64, 720);
  put(r, 72, pageCount_ > 0 ? pageCount_ : -1);
  // Without a first page number the field keeps its earlier value.
  if (bands.firstPageNumber >= 1) put(r, 88, bands.firstPageNumber);
  put(r, 92, 1);
  put(r, 96, 1);
  putDate(r, 148, info.creationDate, sizeof info.creationDate);
  putDate(r, 172, info.modDate, sizeof info.modDate);
  // The text fields lie end to end: 244 plus 514 is 758, and so on up to 2780. A wider field would
  // overwrite the start of the next.
  putText(r, 244, 514, infoText(info.title, sizeof info.title));
  putText(r, 758, 514, infoText(info.subject, sizeof info.subject));
  putText(r, 1272, 212, infoText(info.author, sizeof info.author));
  putText(r, 1484, 1034, infoText(info.keywords, sizeof info.keywords));
  putText(r, 2518, 130, u"PDF->midf2[ver2.0]");
  putText(r, 2648, 132, u"PDF");
  put(r, 2780, nextColourIndex);
  put(r, 2788, 0);
  int32_t mincho = -1, times = -1;
  for (const auto& [index, font] : fontMap) {
    if (!font) continue;
    if (mincho < 0 && font->name == u"\uFF2D\uFF33 \u660E\u671D") mincho = index;
    if (times < 0 && font->name == u"Times New Roman") times = index;
    if (mincho >= 0 && times >= 0) break;
  }
  const int32_t n = static_cast<int32_t>(fontMap.size());
  // Must come before mincho gets its own fallback, because it tests whether mincho was found. With
  // five fonts and neither present, mincho becomes 5 and times 6; if only one is missing, it
  // becomes 5.
  if (times < 0) times = mincho < 0 ? n + 1 : n;
  if (mincho < 0) mincho = n;
  put(r, 2792, mincho);
  put(r, 2796, times);
  std::memset(r.bytes + 2800, 0, 514);
  std::memcpy(r.bytes + 2800, kNoLineStart, 51 * 2);
  std::memset(r.bytes + 3314, 0, 514);
  std::memcpy(r.bytes + 3314, kNoLineEnd, 22 * 2);
  put(r, 3960, -210);
  put(r, 4500, 130);
  put(r, 4504, bottom);
  put(r, 4508, right);
  put(r, 4512, left);
  // If the flag stays clear, the 40 layout bytes may still be those of an earlier page, so a
  // reader has to check the flag first.
  if (page_.hasFooter && !(options & kOptHeaderFooter)) {
    flags |= 0x200000;
    std::memcpy(r.bytes + 3868, page_.footerLayout, 40);
  }
  if (page_.hasHeader && !(options & kOptHeaderFooter)) {
    flags |= 0x20000;
    std::memcpy(r.bytes + 3828, page_.headerLayout, 40);
  }
  // Written last, since the header and footer steps still add bits.
  put(r, 0, static_cast<int32_t>(flags));
  return r.bytes;
}

}  // namespace LAYOUTSCAN
