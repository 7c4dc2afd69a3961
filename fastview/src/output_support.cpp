/*
 * Formats the fixed-layout pieces of a linearized file as bytes or text: header, parameter
 * dictionary, cross-reference entries and hint tables. The routines keep no state between calls,
 * so a caller passes in measured values and places the result itself. Widths are settled before
 * data is packed: the page offset header derives the column widths that bit packing then needs.
 * Space is reserved the same way, by formatting the dictionary with its largest values and
 * measuring the text. Sizes and offsets given here must match what is written, since readers seek
 * by them.
 */
#include "output_support.h"

#include <filesystem>
#include <system_error>

namespace PDF_Linearizer {

// Fills from the last byte back, so 0x0102 at width 3 becomes 00 01 02. Higher bytes that don't
// fit the width are dropped silently. Width 0 succeeds with nothing stored, and on failure written
// keeps its old value.
bool PutBigEndian(uint8_t* dest, int64_t avail, int64_t& written, uint64_t value, int width) {
  if (!dest || avail <= 0 || width < 0 || width > avail) return false;
  written = width;
  for (int i = width - 1; i >= 0; --i) {
    dest[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return true;
}

// A row takes width + 2 bytes. When the room runs out the result is false, but the type byte and
// perhaps the value are already in dest, so a failed row must not be used.
bool PackXrefStreamEntry(uint8_t* dest, int64_t avail, const XrefStreamEntry& entry, int width,
                         uint32_t offsetShift) {
  if (!dest || avail <= 0 || entry.type > 2) return false;
  dest[0] = entry.type;
  uint64_t value = entry.value;
  // Offsets are relative to the body and become file offsets here. The sum is made in 64 bits, so
  // it can't wrap; the width must be chosen for the shifted value.
  if (entry.type == 1) value += offsetShift;
  int64_t n = 0;
  if (!PutBigEndian(dest + 1, avail - 1, n, value, width)) return false;
  int64_t m = 0;
  return PutBigEndian(dest + 1 + n, avail - 1 - n, m, entry.index, 1);
}

// 0xFFFF needs 2 bytes and 0x10000 needs 3. The bound of 8 also keeps the shift below 64 bits,
// where it would be undefined.
int XrefValueWidth(uint64_t largest) {
  int n = 1;
  while (n < 8 && (largest >> (8 * n)) != 0) ++n;
  return n;
}

// Accepts 7, 8 and 11 besides the six white-space characters of PDF itself.
bool IsWhiteSpace(uint8_t c) {
  switch (c) {
    case 0: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 32:
      return true;
    default:
      return false;
  }
}

// Width 0 means that the column takes no room at all, as when all pages have the same count.
int BitWidth(uint32_t value) {
  if (value == 0) return 0;
  if (value <= 0xFF) return 8;
  if (value <= 0xFFFF) return 16;
  return 32;
}

// Bits are only ever set, never cleared, so the buffer must be zeroed beforehand and large enough
// for count * width bits after the start. With width 3, the value 5 (binary 101) put at bit 6
// fills bits 6 and 7 with 1 and 0, and its last 1 opens the next byte. A refused width, 0
// included, leaves the values and the position as they were.
void PackBits(int width, size_t count, uint32_t* values, uint8_t* buffer, size_t& bytePos, int& bitPos) {
  if (width <= 0 || width > 32 || !values || !buffer) return;
  size_t byte = bytePos;
  int bit = bitPos;
  for (size_t i = 0; i < count; ++i) {
    uint64_t v = values[i];
    if (width < 32) v &= (uint64_t{1} << width) - 1;
    for (int b = width - 1; b >= 0; --b) {
      if ((v >> b) & 1) buffer[byte] |= static_cast<uint8_t>(0x80 >> bit);
      if (++bit == 8) {
        bit = 0;
        ++byte;
      }
    }
    values[i] = 0;
  }
  bytePos = byte;
  bitPos = bit;
}

namespace {
void Put(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    s[at + i] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
}
}  // namespace

// The object and length columns hold each page's difference from the least value, so counts from 3
// to 10 need room for 7 and get 8 bits. Each greatest value must be no smaller than its least, or
// the unsigned difference wraps. Bytes 16 to 25 stay zero. Without shared references the last
// three widths are 0.
std::string BuildPageOffsetHeader(const PageOffsetMeasures& m, PageOffsetWidths& w) {
  w = PageOffsetWidths{};
  w.objects = BitWidth(m.greatestObjects - m.leastObjects);
  w.length = BitWidth(m.greatestLength - m.leastLength);
  w.contentLength = w.length;
  w.sharedRefs = BitWidth(m.greatestSharedRefs);
  // The identifier column must hold the largest identifier, not only the
  // largest count of references.
  w.sharedId = m.greatestSharedRefs ? BitWidth(m.largestSharedId) : 0;
  w.numerator = w.sharedRefs ? 8 : 0;
  std::string s(36, '\0');
  Put(s, 0, m.leastObjects, 4);
  Put(s, 4, m.firstPageLocation, 4);
  Put(s, 8, w.objects, 2);
  Put(s, 10, m.leastLength, 4);
  Put(s, 14, w.length, 2);
  Put(s, 26, w.contentLength, 2);
  Put(s, 28, w.sharedRefs, 2);
  Put(s, 30, w.sharedId, 2);
  Put(s, 32, w.numerator, 2);
  Put(s, 34, 1, 2);
  return s;
}

namespace {
// First object, its location, the count and the group's length.
bool GroupSpan(uint32_t first, uint32_t count, const OffsetMap& offsets, const OffsetMap& lengths,
               std::string& out) {
  if (count == 0) return false;
  auto loc = offsets.find(first);
  // Computed in 64 bits so that a group running past the largest object number is refused and does
  // not wrap to a low one.
  uint64_t lastNum = uint64_t{first} + count - 1;
  if (loc == offsets.end() || lastNum > UINT32_MAX) return false;
  auto lastOff = offsets.find(static_cast<uint32_t>(lastNum));
  auto lastLen = lengths.find(static_cast<uint32_t>(lastNum));
  if (lastOff == offsets.end() || lastLen == lengths.end()) return false;
  // The span runs from the start of the first object to the end of the last: a first object at
  // 1000 and a last at 1500 of 80 bytes give 580. Objects between them are not looked up, so the
  // group must be numbered and written in one run.
  uint64_t end = uint64_t{lastOff->second} + lastLen->second;
  if (end < loc->second || end - loc->second > UINT32_MAX) return false;
  out.assign(16, '\0');
  Put(out, 0, first, 4);
  Put(out, 4, loc->second, 4);
  Put(out, 8, count, 4);
  Put(out, 12, static_cast<uint32_t>(end - loc->second), 4);
  return true;
}
}  // namespace

std::string BuildGenericHintTable(uint32_t first, uint32_t count, const OffsetMap& offsets,
                                  const OffsetMap& lengths) {
  std::string s;
  if (!GroupSpan(first, count, offsets, lengths, s)) s.clear();
  return s;
}

std::string BuildExtendedGenericHintTable(uint32_t first, uint32_t count, const OffsetMap& offsets,
                                          const OffsetMap& lengths) {
  std::string s;
  if (!GroupSpan(first, count, offsets, lengths, s)) return std::string();
  // No shared-object references, so no bits for their identifiers.
  s.append(6, '\0');
  return s;
}

// FirstPageXrefOffset measures this same text, so whatever is added here is reserved there too.
std::string BuildLinearizationDictionary(const LinearizationValues& v) {
  std::string s = FormatUnsigned(v.number) + " 0 obj\r\n<</Linearized 1/L " + FormatUnsigned(v.L) + "/H [ " +
                  FormatUnsigned(v.H1) + " " + FormatUnsigned(v.H2) + "]/O " + FormatUnsigned(v.O) + "/E " +
                  FormatUnsigned(v.E) + "/N " + FormatUnsigned(v.N) + "/T " + FormatUnsigned(v.T);
  if (v.P != 0) s += "/P " + FormatUnsigned(v.P);
  s += ">>\r\nendobj\r\n";
  return s;
}

// Offset 1234 becomes "0000001234 00000 n" and the line end. A 32-bit value has at most 10 digits,
// so the entry keeps its 20 bytes, which readers use to compute an entry's place.
std::string FormatXrefTableEntry(uint32_t offset) {
  std::string digits = FormatUnsigned(offset);
  return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits + " 00000 n\r\n";
}

bool IsHexText(const std::string& text) {
  for (unsigned char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

void HexEncode(std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  // Taken as unsigned, since a negative char would index before the digits: byte 0xE2 gives "E2".
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  text = std::move(out);
}

bool BuildHeader(std::string versionHeader, const std::string& headerComment, bool keepHeaderComment,
                 std::string& out) {
  // Comparing as text orders versions correctly because they differ only in the digits at the end;
  // an empty text is raised as well.
  if (versionHeader < "%PDF-1.3") versionHeader = "%PDF-1.3";
  if (versionHeader.size() > 16) return false;
  // The four bytes above 127 mark the file as binary for programs that inspect its start.
  out = versionHeader + "\r%\xE2\xE3\xCF\xD3\r\n";
  if (keepHeaderComment) out += headerComment;
  return true;
}

uint32_t FirstPageXrefOffset(const std::string& headerText) {
  const uint32_t kWidest = 0xFFFFFFFFu;
  // The nonzero P brings in the optional /P entry, so the longest form is measured.
  LinearizationValues widest{kWidest, kWidest, kWidest, kWidest, kWidest, kWidest, kWidest, kWidest, kWidest};
  // "\r\n" goes before "xref".
  return static_cast<uint32_t>(headerText.size() + BuildLinearizationDictionary(widest).size() + 2);
}

int VersionCode(const std::string& header, int otherwise) {
  // Exactly one minor digit fits: "%PDF-1.7" gives 107, while "%PDF-1.10" is too long and gives
  // otherwise.
  if (header.size() != 8) return otherwise;
  if (header.compare(0, 7, "%PDF-1.") == 0 && header[7] >= '0' && header[7] <= '9') return 100 + (header[7] - '0');
  if (header == "%PDF-2.0") return 200;
  return otherwise;
}

uint64_t FirstPageReservation(uint32_t xrefOffset, uint64_t entries, uint64_t trailerRoom) {
  // For example, an offset of 200 with 10 entries and 300 bytes for the trailer gives 200 + 200 +
  // 20 + 300 = 720.
  return uint64_t{xrefOffset} + 20 * entries + 20 + trailerRoom;
}

bool RenewSecondFileId(std::string& text, fpbase::Random& random) {
  std::string bytes(16, '\0');
  if (!random.fill(bytes.data(), bytes.size())) return false;
  HexEncode(bytes);
  text = std::move(bytes);
  return true;
}

bool NamesSameFile(const std::string& source, const std::string& output) {
  std::error_code ec;
  // Compares the files themselves, not the path texts. An error, such as a missing output, is
  // taken as a different file.
  bool same = std::filesystem::equivalent(source, output, ec);
  return !ec && same;
}

std::string FormatUnsigned(uint32_t value) { return std::to_string(value); }

std::string BuildHintStreamHeader(uint32_t objectNumber, uint32_t dataLength, uint32_t totalLength,
                                  const HintTablePositions& p, int versionCode) {
  std::string s = FormatUnsigned(objectNumber) + " 0 obj\r\n<</Length " + FormatUnsigned(dataLength) +
                  "/Filter/FlateDecode";
  auto put = [&s](const char* key, bool when, uint32_t pos) {
    // Position 0 stands for an absent table, so a feature flag alone does not produce a key.
    // CHintStream::ReadBody reads these one-letter keys back.
    if (when && pos != 0) s += std::string(key) + " " + FormatUnsigned(pos);
  };
  put("/S", true, p.S);
  put("/T", p.hasThumbnails, p.T);
  // A position at or past the end of the hint data means that nothing was written for this table.
  put("/O", p.O < totalLength, p.O);
  put("/A", p.hasThreads, p.A);
  put("/E", p.hasNames, p.E);
  put("/V", p.hasAcroForm, p.V);
  put("/I", p.hasInfo, p.I);
  put("/C", p.hasStructTree, p.C);
  put("/L", p.hasPageLabels && versionCode >= 104, p.L);
  put("/R", p.hasKind8 && versionCode >= 105, p.R);
  s += ">>\r\nstream\r\n";
  return s;
}

}  // namespace PDF_Linearizer
