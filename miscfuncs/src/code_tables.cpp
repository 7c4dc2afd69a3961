// Code page 932 conversions of single codes and strings, and the four built-in
// Shift_JIS <-> UCS-2 tables in nine slots.
#include <cstring>
#include <memory>
#include <vector>

#include "cp932.h"
#include "miscfuncs/jcode.h"

using miscfuncs::isLeadByte;

namespace {

// Converts between Shift_JIS, JIS and UCS-2 in two ways. Single codes and strings are worked out
// on each call, and width changes and character tests on Unicode text go through Shift_JIS. The
// numbered tables are built once: initucstable2 turns a list of pairs into two directly indexed
// arrays in a free slot and returns a handle, which the lookups need until termucstable2 releases
// it. A later pair overwrites an earlier one, so the order of a list decides which code or
// character wins.
struct Pair {
  uint16_t sjis;
  uint16_t ucs;
};

// Maps a run of codes to consecutive characters. In the run from 0x857C, 0x857E gives 0x2778 and
// 0x8580 gives 0x2779, because 0x857F uses up no character.
struct VendorRange {
  uint16_t first;
  uint16_t last;
  uint16_t ucs;  // of the first code; the trail byte 0x7F is skipped
};

// Vendor codes of rows 0x85 to 0x88 that the type 3 list adds after JIS X 0208.
const VendorRange kType3Vendor[] = {
    {0x8540, 0x8553, 0x2460}, {0x855E, 0x8571, 0x2474}, {0x857C, 0x8585, 0x2776}, {0x8592, 0x859A, 0x2488}, {0x859F, 0x85AA, 0x2160},
    {0x85B4, 0x85BF, 0x2170}, {0x85DC, 0x85F5, 0x249C}, {0x8640, 0x8640, 0x339C}, {0x8641, 0x8641, 0x339F}, {0x8642, 0x8642, 0x339D},
    {0x8643, 0x8643, 0x33A0}, {0x8644, 0x8644, 0x33A4}, {0x8645, 0x8645, 0xFF4D}, {0x8646, 0x8646, 0x33A1}, {0x8647, 0x8647, 0x33A5},
    {0x8648, 0x8648, 0x339E}, {0x8649, 0x8649, 0x33A2}, {0x864A, 0x864A, 0x338E}, {0x864B, 0x864B, 0xFF47}, {0x864C, 0x864C, 0x338F},
    {0x864D, 0x864D, 0x33C4}, {0x864E, 0x864F, 0x3396}, {0x8650, 0x8650, 0x2113}, {0x8651, 0x8651, 0x3398}, {0x8652, 0x8652, 0x33B3},
    {0x8653, 0x8653, 0x33B2}, {0x8654, 0x8654, 0x33B1}, {0x8655, 0x8655, 0x33B0}, {0x8656, 0x8656, 0x2109}, {0x8657, 0x8657, 0x33D4},
    {0x8658, 0x8658, 0x33CB}, {0x8659, 0x8659, 0x3390}, {0x865A, 0x865C, 0x3385}, {0x869B, 0x869B, 0x2116}, {0x869C, 0x869C, 0x33CD},
    {0x869D, 0x869D, 0x2121}, {0x869F, 0x869F, 0x2664}, {0x86A0, 0x86A0, 0x2667}, {0x86A1, 0x86A2, 0x2661}, {0x86A3, 0x86A3, 0x2660},
    {0x86A4, 0x86A4, 0x2663}, {0x86A5, 0x86A6, 0x2665}, {0x86B3, 0x86B3, 0x3020}, {0x86B4, 0x86B4, 0x260E}, {0x86B5, 0x86B5, 0x3004},
    {0x86C7, 0x86C7, 0x261E}, {0x86C8, 0x86C9, 0x261C}, {0x86CA, 0x86CA, 0x261F}, {0x86CB, 0x86CB, 0x21C6}, {0x86CC, 0x86CD, 0x21C4},
    {0x86CF, 0x86CF, 0x21E8}, {0x86D0, 0x86D1, 0x21E6}, {0x86D2, 0x86D2, 0x21E9}, {0x86D3, 0x86D3, 0x2192}, {0x86D4, 0x86D5, 0x2190},
    {0x86D6, 0x86D6, 0x2193}, {0x8740, 0x8740, 0x3230}, {0x8741, 0x8746, 0x322A}, {0x8747, 0x8747, 0x3240}, {0x8748, 0x8748, 0x3237},
    {0x8749, 0x874A, 0x3242}, {0x874B, 0x874C, 0x3239}, {0x874D, 0x874D, 0x3231}, {0x874E, 0x874E, 0x323E}, {0x874F, 0x874F, 0x3234},
    {0x8750, 0x8750, 0x3232}, {0x8751, 0x8751, 0x323B}, {0x8752, 0x8752, 0x3236}, {0x8753, 0x8753, 0x3233}, {0x8754, 0x8754, 0x3235},
    {0x8755, 0x8756, 0x323C}, {0x8757, 0x8757, 0x323F}, {0x8758, 0x8758, 0x3238}, {0x8793, 0x8798, 0x32A4}, {0x8799, 0x8799, 0x3296},
    {0x879A, 0x879A, 0x329D}, {0x879B, 0x879B, 0x3298}, {0x879C, 0x879C, 0x329E}, {0x879D, 0x879D, 0x63A7}, {0x879E, 0x879E, 0x3299},
    {0x879F, 0x879F, 0x3349}, {0x87A0, 0x87A0, 0x3322}, {0x87A1, 0x87A1, 0x334D}, {0x87A2, 0x87A2, 0x3314}, {0x87A3, 0x87A3, 0x3316},
    {0x87A4, 0x87A4, 0x3305}, {0x87A5, 0x87A5, 0x3333}, {0x87A6, 0x87A6, 0x334E}, {0x87A7, 0x87A7, 0x3303}, {0x87A8, 0x87A8, 0x3336},
    {0x87A9, 0x87A9, 0x3318}, {0x87AA, 0x87AA, 0x3315}, {0x87AB, 0x87AB, 0x3327}, {0x87AC, 0x87AC, 0x3351}, {0x87AD, 0x87AD, 0x334A},
    {0x87AE, 0x87AE, 0x3339}, {0x87AF, 0x87AF, 0x3357}, {0x87B0, 0x87B0, 0x330D}, {0x87B1, 0x87B1, 0x3342}, {0x87B2, 0x87B2, 0x3323},
    {0x87B3, 0x87B3, 0x3326}, {0x87B4, 0x87B4, 0x333B}, {0x87B5, 0x87B5, 0x332B}, {0x87BD, 0x87BD, 0x3300}, {0x87BE, 0x87BE, 0x331E},
    {0x87BF, 0x87BF, 0x332A}, {0x87C0, 0x87C0, 0x3331}, {0x87C1, 0x87C1, 0x3347}, {0x87E5, 0x87E5, 0x337E}, {0x87E6, 0x87E6, 0x337D},
    {0x87E7, 0x87E7, 0x337C}, {0x87E8, 0x87E8, 0x337B}, {0x87FA, 0x87FA, 0x337F}, {0x8840, 0x8840, 0x222E}, {0x8841, 0x8841, 0x221F},
    {0x8842, 0x8842, 0x22BF}, {0x8854, 0x8854, 0x301D}, {0x8855, 0x8855, 0x301F}, {0x8868, 0x8868, 0x3094}, {0x886A, 0x886D, 0x30F7},
};

// Type 3 codes whose character differs from code page 932's.
const Pair kType3Changed[] = {
    {0x8150, 0x203E}, {0x815C, 0x2014}, {0x8160, 0x301C}, {0x8161, 0x2016}, {0x8163, 0x22EF},
    {0x817C, 0x2212}, {0x8191, 0x00A2}, {0x8192, 0x00A3}, {0x81CA, 0x00AC},
};

// Codes of the NEC and IBM rows whose character also has another code.
bool isDuplicateExtension(uint16_t c) {
  // Type 4 leaves these codes out in both directions: 0x8790 converts to 0, and its character goes
  // back to the other code.
  return (c >= 0x8790 && c <= 0x8792) || (c >= 0x8795 && c <= 0x8797) || (c >= 0x879A && c <= 0x879C) ||
         (c >= 0xFA4A && c <= 0xFA54) || (c >= 0xFA58 && c <= 0xFA5B);
}

std::optional<char16_t> decode(uint16_t code) {
  // The one-byte case starts at b + 1, past the zero high byte.
  char b[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  return code > 0xFF ? miscfuncs::cp932ToUcs(b, 2) : miscfuncs::cp932ToUcs(b + 1, 1);
}

// The reverse-only pairs stand before the pair of their code, so the code's own
// character wins in the Shift_JIS direction.
void addWithReverse(std::vector<Pair>& list, uint16_t code, char16_t ucs, int type) {
  // Both 0x00AD and 0x2D convert back to 0x2D, while 0x2D itself gives 0x2D because that pair
  // comes last. Type 3 needs no extra pair for 0x8150, whose own character there is already
  // 0x203E.
  if (code == 0x2D) list.push_back({0x2D, 0x00AD});
  if (code == 0x8145) list.push_back({0x8145, 0x00B7});
  if (code == 0x8150 && type != 3) list.push_back({0x8150, 0x203E});
  list.push_back({code, ucs});
}

bool inLeadRange(unsigned lead, int type) {
  // Leads 0x85 and 0x86 are accepted for no type; type 3 gets its codes under them from the vendor
  // list.
  if ((lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA)) return true;
  if (type == 4) return lead == 0x87 || (lead >= 0xFA && lead <= 0xFC);
  if (type == 3) return lead == 0x87;  // only 0x879D, below
  return false;
}

std::vector<Pair> buildList(int type) {
  std::vector<Pair> list;
  // Type 2 is valid but empty, so its slot answers 0 to each lookup.
  if (type == 2) return list;
  for (unsigned c = 0x20; c <= 0x7E; ++c) addWithReverse(list, static_cast<uint16_t>(c), static_cast<char16_t>(c), type);
  // Half-width katakana lie in the same order in both sets: 0xB1 gives 0xFF61 + 0x10 = 0xFF71.
  for (unsigned c = 0xA1; c <= 0xDF; ++c) addWithReverse(list, static_cast<uint16_t>(c), static_cast<char16_t>(0xFF61 + c - 0xA1), type);
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!inLeadRange(lead, type)) continue;
    // The loop also passes trail values that carry no character, such as 0x7F; decode finds
    // nothing for them and they are skipped.
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
      if (type == 3 && lead == 0x87) {
        // Added in code order, so that an ordinary code with a higher lead byte for the same
        // character wins the way back. The vendor pass skips 0x879D for the same reason.
        if (code == 0x879D) list.push_back({code, 0x63A7});
        continue;
      }
      if (type == 4 && (lead == 0x87 || lead >= 0xFA) && isDuplicateExtension(code)) continue;
      auto u = decode(code);
      if (!u) continue;
      char16_t ucs = *u;
      // Replaces the decoder's character, so that 0x8160 gives 0x301C in type 3.
      if (type == 3)
        for (const Pair& p : kType3Changed)
          if (p.sjis == code) ucs = p.ucs;
      if (type == 4 && code == 0x8780) ucs = 0x301E;
      addWithReverse(list, code, ucs, type);
    }
  }
  // Appended last, so a vendor code wins the way back when its character has two codes: 0x2192
  // also belongs to 0x81A8 but converts to 0x86D3.
  if (type == 3) {
    for (const VendorRange& r : kType3Vendor) {
      uint16_t ucs = r.ucs;
      for (unsigned c = r.first; c <= r.last; ++c) {
        // Skipping a code also skips ucs++, which keeps the characters in step across the gap.
        if ((c & 0xFF) == 0x7F || c == 0x879D) continue;
        list.push_back({static_cast<uint16_t>(c), ucs++});
      }
    }
  }
  return list;
}

// A type of -1 marks a free slot. A used one holds two arrays of 65536 units, indexed by the code
// itself.
struct Slot {
  int type = -1;
  std::unique_ptr<uint16_t[]> toUcs;
  std::unique_ptr<uint16_t[]> toSjis;
};

Slot g_slots[9];

// Null stands for a handle out of range or a free slot; the lookups turn it into 0.
const Slot* slotOf(int handle) {
  if (handle < 0 || handle > 8) return nullptr;
  const Slot& s = g_slots[handle];
  return s.type < 0 || !s.toUcs || !s.toSjis ? nullptr : &s;
}

// Shift_JIS code -> the bytes a string holds for it.
int putCode(char* out, unsigned code) {
  if (code > 0xFF) {
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
  }
  out[0] = static_cast<char>(code);
  return 1;
}

// One buffer serves all calls, so the text from TextCodeConv lasts only until the next call.
char g_substitute[4];

}  // namespace

extern "C" {

const char* setjp(void) { return "Japanese_Japan.932"; }

// If the high byte is no lead byte, the low byte is ignored: 0x4142 gives 0x41. The answer 0 means
// that there is no mapping, but code 0 gives it too.
uint16_t sjistounicode(uint32_t code) {
  code &= 0xFFFF;
  unsigned hi = code >> 8;
  char b[2];
  size_t n;
  if (hi != 0 && isLeadByte(static_cast<unsigned char>(hi))) {
    b[0] = static_cast<char>(hi);
    b[1] = static_cast<char>(code & 0xFF);
    n = 2;
  } else {
    // The first character of the bytes, as a multibyte-to-wide conversion takes it.
    b[0] = static_cast<char>(hi != 0 ? hi : code);
    n = 1;
  }
  if (n == 1 && static_cast<unsigned char>(b[0]) < 0x80) return static_cast<uint16_t>(static_cast<unsigned char>(b[0]));
  auto u = miscfuncs::cp932ToUcs(b, n);
  return u ? static_cast<uint16_t>(*u) : 0;
}

uint16_t sjistoucs(uint32_t code) { return sjistounicode(code); }

uint16_t unicodetosjis(uint32_t code) {
  code &= 0xFFFF;
  if (code < 0x80) return static_cast<uint16_t>(code);
  auto b = miscfuncs::ucsToCp932(static_cast<char16_t>(code));
  // A character without a code of one or two bytes is reported as 0.
  if (!b || b->empty() || b->size() > 2) return 0;
  if (b->size() == 1) return static_cast<unsigned char>((*b)[0]);
  return static_cast<uint16_t>(static_cast<unsigned char>((*b)[0]) << 8 | static_cast<unsigned char>((*b)[1]));
}

uint16_t ucstosjis(uint32_t code) { return unicodetosjis(code); }

// A low half of zero means a single character in the high half; otherwise the low half is the kana
// and the high half its sound mark. For 0xFF9EFF76 the codes are 0xB6 and 0xDE, passed to sjishtoz
// as 0xB6DE with the kana first.
uint16_t ucshtoz(uint32_t pair) {
  uint16_t high = static_cast<uint16_t>(pair >> 16);
  uint16_t low = static_cast<uint16_t>(pair & 0xFFFF);
  uint16_t sjis;
  if (low != 0) {
    uint16_t kana = unicodetosjis(low);
    uint16_t mark = unicodetosjis(high);
    if (kana == 0 || mark == 0 || kana > 0xFF || mark > 0xFF) return high;
    sjis = sjishtoz(static_cast<uint32_t>(kana) << 8 | mark);
  } else {
    uint16_t s = unicodetosjis(high);
    if (s == 0) return high;
    sjis = sjishtoz(s);
  }
  uint16_t u = sjistounicode(sjis);
  return u ? u : high;
}

// The result sits in the high half. Only a split kana fills the low half too, with the kana low
// and the mark high as in ucshtoz, so a half-width 0xB6DE becomes 0xFF9EFF76. A character without
// a Shift_JIS code comes back unchanged in the high half.
uint32_t ucsztoh(uint32_t code) {
  code &= 0xFFFF;
  uint16_t s = unicodetosjis(code);
  if (s == 0) return code << 16;
  uint16_t h = sjisztoh(s);
  unsigned first = h >> 8, second = h & 0xFF;
  // No lead byte lies in 0xA6 to 0xDD, so this test tells two half-width bytes from one
  // double-byte code.
  if (first >= 0xA6 && first <= 0xDD && (second == 0xDE || second == 0xDF)) {
    uint16_t kana = sjistounicode(first);
    uint16_t mark = sjistounicode(second);
    return static_cast<uint32_t>(mark) << 16 | kana;
  }
  uint16_t u = sjistounicode(h);
  return static_cast<uint32_t>(u ? u : code) << 16;
}

uint16_t istjis(uint32_t code) { return isjis(unicodetosjis(code)); }
uint16_t istank(uint32_t code) {
  uint16_t s = unicodetosjis(code);
  // The 0 of a failed conversion is answered here and not passed on to isank.
  return s ? isank(s) : 0;
}
uint16_t istzenhira(uint32_t code) { return iszenhira(unicodetosjis(code)); }
uint16_t istzenkata(uint32_t code) { return iszenkata(unicodetosjis(code)); }

// Answers with the code itself, not 1, and with 0 outside the ranges. Both ends are inclusive, so
// 0x81AC passes and 0x81AD does not.
uint16_t istextsjis(uint32_t code) {
  static const uint16_t kRanges[][2] = {
      {0x8140, 0x81AC}, {0x81B8, 0x81BF}, {0x81C8, 0x81CE}, {0x81DA, 0x81E8}, {0x81F0, 0x81F7},
      {0x81FC, 0x81FC}, {0x824F, 0x8258}, {0x8260, 0x8279}, {0x8281, 0x829A}, {0x829F, 0x82F1},
      {0x8340, 0x8396}, {0x839F, 0x83B6}, {0x83BF, 0x83D6}, {0x8440, 0x8460}, {0x8470, 0x8491},
      {0x849F, 0x84BE}, {0x8740, 0x8775}, {0x877E, 0x877E}, {0x8780, 0x879C}, {0x889F, 0x9872},
      {0x989F, 0x9FFC}, {0xE040, 0xEAA4}, {0xED40, 0xEEEC}, {0xEEEF, 0xEEFC}, {0xFA40, 0xFC4B},
  };
  code &= 0xFFFF;
  for (const auto& r : kRanges)
    if (code >= r[0] && code <= r[1]) return static_cast<uint16_t>(code);
  return 0;
}

uint16_t is98onlycode(uint32_t code) {
  code &= 0xFFFF;
  // The gaps between these inclusive ranges, such as 0x8640, give 0.
  if ((code >= 0x8540 && code <= 0x85FC) || (code >= 0x8641 && code <= 0x869E) || (code >= 0x86A2 && code <= 0x86ED))
    return static_cast<uint16_t>(code);
  return 0;
}

const char* TextCodeConv(uint32_t code) {
  // The whole 32-bit value is compared, without the cut to 16 bits that the conversions above
  // make.
  if (code >= 0x2000) {
    g_substitute[0] = static_cast<char>(0x81);
    g_substitute[1] = static_cast<char>(0xAC);
    g_substitute[2] = 0;
  } else {
    g_substitute[0] = '=';
    g_substitute[1] = 0;
  }
  return g_substitute;
}

// Fills exactly n units and adds no terminator. For an A followed by 0x82 0xA0 and an n of 3, the
// one-byte A is dropped, 0x82A0 gives 0x2422 and two units of 0x2121 fill the rest.
uint16_t* strsjistojis(uint16_t* out, const char* sjis, int n) {
  if (!out || n <= 0) return out;
  int written = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis ? sjis : "");
  while (*p && written < n) {
    if (isLeadByte(*p) && p[1]) {
      uint16_t j = sjistojis(static_cast<uint32_t>(p[0]) << 8 | p[1]);
      unsigned r = j >> 8, c = j & 0xFF;
      // Both halves must lie within the 94 by 94 grid of JIS; anything else is not stored.
      if (r >= 0x21 && r <= 0x7E && c >= 0x21 && c <= 0x7E) {
        out[written++] = j;
        p += 2;
      } else {
        // Only the lead byte is skipped, so the byte after it is examined again as a possible
        // start.
        p += 1;
      }
    } else {
      p += 1;
    }
  }
  while (written < n) out[written++] = 0x2121;
  return out;
}

// Removes the padding that strsjistojis adds; real ideographic spaces at the end are lost with it,
// while those inside stay. The output needs up to 2 * count + 1 bytes.
char* strjistosjis(char* out, const uint16_t* jis, int count) {
  if (!out) return out;
  char* o = out;
  if (jis) {
    while (count > 0 && jis[count - 1] == 0x2121) --count;
    for (int i = 0; i < count; ++i) {
      uint16_t s = jistosjis(jis[i]);
      // Units without a double-byte code are dropped, leaving no gap in the output.
      if (s > 0xFF) o += putCode(o, s);
    }
  }
  *o = 0;
  return out;
}

// One input byte can become two, so out needs up to twice the input length plus one and must not
// overlap sjis.
char* strsjishtoz(char* out, const char* sjis) {
  if (!out) return out;
  char* o = out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis ? sjis : "");
  while (*p) {
    if (isLeadByte(*p) && p[1]) {
      *o++ = static_cast<char>(*p++);
      *o++ = static_cast<char>(*p++);
      continue;
    }
    if (p[1]) {
      uint32_t pair = static_cast<uint32_t>(p[0]) << 8 | p[1];
      uint16_t z = sjishtoz(pair);
      // A changed value means that the two bytes were joined, so both are consumed. Otherwise the
      // first is converted alone and the second gets its own turn.
      if (z != pair) {
        o += putCode(o, z);
        p += 2;
        continue;
      }
    }
    o += putCode(o, sjishtoz(*p++));
  }
  *o = 0;
  return out;
}

// Each step writes no more bytes than it reads, so the result never outgrows the input.
char* strsjisztoh(char* out, const char* sjis) {
  if (!out) return out;
  char* o = out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(sjis ? sjis : "");
  while (*p) {
    if (isLeadByte(*p) && p[1]) {
      o += putCode(o, sjisztoh(static_cast<uint32_t>(p[0]) << 8 | p[1]));
      p += 2;
    } else {
      *o++ = static_cast<char>(*p++);
    }
  }
  *o = 0;
  return out;
}

// The capacity counts units, terminator included: with 3, two units are stored, while three leave
// an empty string.
uint16_t* strsjistoucs(uint16_t* out, const char* sjis, int capacity) {
  if (!out || capacity <= 0) return out;
  out[0] = 0;
  std::string_view in(sjis ? sjis : "");
  std::u16string u;
  // Bytes without a mapping become U+30FB, the code page's default character.
  for (size_t i = 0; i < in.size();) {
    // A lead byte at the very end is taken alone. Converting one character at a time keeps a bad
    // one from spoiling its neighbours.
    size_t len = isLeadByte(static_cast<unsigned char>(in[i])) && i + 1 < in.size() ? 2 : 1;
    auto c = miscfuncs::cp932ToUtf16(in.substr(i, len));
    u += c && !c->empty() ? *c : std::u16string(1, u'\u30FB');
    i += len;
  }
  // A string that does not fit with its terminator is not converted at all.
  if (u.size() + 1 > static_cast<size_t>(capacity)) return out;
  // The size is in UTF-16 units, while memcpy counts bytes.
  std::memcpy(out, u.data(), u.size() * 2);
  out[u.size()] = 0;
  return out;
}

char* strucstosjis(char* out, const uint16_t* ucs, int capacity) {
  if (!out || capacity <= 0) return out;
  out[0] = 0;
  std::u16string_view in;
  if (ucs) {
    size_t n = 0;
    while (ucs[n]) ++n;
    in = std::u16string_view(reinterpret_cast<const char16_t*>(ucs), n);
  }
  std::string s = miscfuncs::utf16ToCp932Lossy(in);
  // Here the capacity is in bytes, so two double-byte characters need 5. A longer result leaves
  // only the empty string set above.
  if (s.size() + 1 > static_cast<size_t>(capacity)) return out;
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = 0;
  return out;
}

// Each step writes one unit for the one or two it reads, so the output never outgrows the input.
uint16_t* strucshtoz(uint16_t* out, const uint16_t* ucs) {
  if (!out) return out;
  uint16_t* o = out;
  const uint16_t* p = ucs;
  while (p && *p) {
    // Reading p[1] is within bounds because *p is not the terminator. The pair is then packed with
    // the mark in the high half, as ucshtoz expects.
    if (*p >= 0xFF00 && (p[1] == 0xFF9E || p[1] == 0xFF9F)) {
      *o++ = ucshtoz(static_cast<uint32_t>(p[1]) << 16 | p[0]);
      p += 2;
    } else {
      *o++ = ucshtoz(static_cast<uint32_t>(*p) << 16);
      p += 1;
    }
  }
  *o = 0;
  return out;
}

uint16_t* strucsztoh(uint16_t* out, const uint16_t* ucs) {
  if (!out) return out;
  uint16_t* o = out;
  for (const uint16_t* p = ucs; p && *p; ++p) {
    uint32_t r = ucsztoh(*p);
    // The kana must stand before its mark, so the low half is written first. One unit can thus
    // become two, and out needs up to twice the input length plus the terminator.
    if (r & 0xFFFF) *o++ = static_cast<uint16_t>(r & 0xFFFF);
    *o++ = static_cast<uint16_t>(r >> 16);
  }
  *o = 0;
  return out;
}

// Returns a handle from 0 to 8, or -1 for an unknown type, when all slots are taken or when memory
// runs out. The same type may occupy several slots.
int initucstable2(int type) {
  if (type < 1 || type > 4) return -1;
  for (int i = 0; i < 9; ++i) {
    Slot& s = g_slots[i];
    if (s.type >= 0) continue;
    // Both arrays are built in locals, so a failed allocation leaves the slot free. The trailing
    // () zeroes them, which is why unmapped codes answer 0.
    std::unique_ptr<uint16_t[]> toUcs(new (std::nothrow) uint16_t[65536]());
    std::unique_ptr<uint16_t[]> toSjis(new (std::nothrow) uint16_t[65536]());
    if (!toUcs || !toSjis) return -1;
    for (const Pair& p : buildList(type)) {
      toUcs[p.sjis] = p.ucs;
      toSjis[p.ucs] = p.sjis;
    }
    s.toUcs = std::move(toUcs);
    s.toSjis = std::move(toSjis);
    // A type of zero or more marks the slot as taken, so it is set once both arrays are in place.
    s.type = type;
    return i;
  }
  return -1;
}

// Handles out of range are ignored, and releasing a slot twice has no further effect. A released
// slot can be filled again, so an old handle may then reach a different table.
void termucstable2(int handle) {
  if (handle < 0 || handle > 8) return;
  g_slots[handle].toUcs.reset();
  g_slots[handle].toSjis.reset();
  g_slots[handle].type = -1;
}

// An answer of 0 covers a bad or released handle as well as an unmapped code.
uint16_t sjistounicode2(int handle, uint32_t code) {
  const Slot* s = slotOf(handle);
  return s ? s->toUcs[code & 0xFFFF] : 0;
}
uint16_t sjistoucs2(int handle, uint32_t code) { return sjistounicode2(handle, code); }

uint16_t unicodetosjis2(int handle, uint32_t code) {
  const Slot* s = slotOf(handle);
  // The mask keeps the index within the 65536 entries; higher bits of the code are ignored.
  return s ? s->toSjis[code & 0xFFFF] : 0;
}
uint16_t ucstosjis2(int handle, uint32_t code) { return unicodetosjis2(handle, code); }

}  // extern "C"
