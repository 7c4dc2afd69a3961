/*
 * Converts text between a named code set and UTF-16 while it is streamed, with the charconv
 * library doing the conversion. The input side reads encoded bytes and yields UTF-16 bytes; the
 * output side collects UTF-16 bytes and writes encoded ones. Each buffer has its own converter
 * record, opened by init, worked in chunks of kChunk bytes and closed by term. A non-null m_source
 * marks the record as open, so it is reset wherever term runs before the destructor. The output
 * side also counts what it produces and holds it to an optional limit.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "charconv/oldcharconv.h"
#include "oldcommon/qlmemstream.h"
#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"
#include "oldcommon/qluri.h"
#include "oldcommon/qlvkrstream.h"

namespace QelCommon {

using charconv::OldcharconvRecord;

namespace {

constexpr uint32_t kChunk = 4096;
constexpr uint32_t kPutBack = 16;

UnicodeString& tableFolder() {
  // Allocated once and not deleted, so it stays usable while other static objects are being
  // destroyed.
  static UnicodeString* folder = new UnicodeString;
  return *folder;
}

void passTableFolder() {
  if (tableFolder().isEmpty()) return;
  QLCStr folder(tableFolder());
  charconv::Oldcharconv_SetTablePath(folder.narrow().c_str());
}

// The input side's names: the library's aliases of the code sets, by shared name.
std::string converterName(const char* name) {
  // "GBK", for example, becomes "ChineseGBK", while a name that is not in the table goes through
  // unchanged.
  const UnicodeString text = name ? UnicodeString::fromUTF8(name) : UnicodeString();
  const QLName n(text);
  static const struct {
    // Unused places are null and are skipped in the search.
    const char16_t* names[4];
    const char16_t* converter;  // null: the shared name's own text
    const char16_t* own;
  } kAliases[] = {
      {{u"BIG5", u"CHINESEBIG5"}, u"ChineseBIG5", nullptr},
      {{u"CHINESEGBK", u"GB2312", u"GBK"}, u"ChineseGBK", nullptr},
      {{u"ISO-IR-149", u"KOREAN", u"KOREANKSC", u"KS_C_5601-1987"}, u"KoreanKSC", nullptr},
      {{u"EUC-JP"}, nullptr, u"EUC-JP"},
      {{u"ISO-2022-JP"}, nullptr, u"ISO-2022-JP"},
      {{u"SHIFT-JIS", u"SHIFT_JIS", u"WINDOWS31J", u"WINDOWS-31J"}, nullptr, u"WINDOWS31J"},
  };
  for (const auto& a : kAliases)
    for (const char16_t* alias : a.names)
      if (alias && n == QLName(alias)) {
        const UnicodeString& to = a.converter ? UnicodeString(a.converter) : QLName(a.own).toString();
        std::string out;
        return to.toUTF8String(out);
      }
  std::string out;
  return text.toUTF8String(out);
}

}  // namespace

// Input

QLVKRStreamBuf::QLVKRStreamBuf(std::istream* source, const char* codeSet)
    : m_record(std::make_unique<OldcharconvRecord>()), m_in(source) {
  passTableFolder();
  std::string name = codeSet ? codeSet : "";
  bool given = codeSet != nullptr;
  // Without a given code set the name comes from detection, which rewinds the source to its very
  // start, not to where it stood.
  if (!codeSet && source) {
    UnicodeString detected;
    bool flag = false;
    if (QLVKRStream::detectEncoding(source, detected, flag)) {
      detected.toUTF8String(name);
      given = flag;
    }
  }
  if (!init(name.c_str(), given)) return;
  m_destination.reset(new uint8_t[kChunk + kPutBack]);
  m_source.reset(new uint8_t[kChunk]);
  m_record->source = m_source.get();
  m_record->destination = m_destination.get();
  m_record->destinationCapacity = kChunk;
  m_record->sourcePosition = 0;
  m_record->sourceLength = 0;
  if (m_in && !m_in->eof()) {
    m_in->read(reinterpret_cast<char*>(m_source.get()), kChunk);
    m_record->sourceLength = static_cast<uint32_t>(std::max<std::streamsize>(m_in->gcount(), 0));
  }
  // The first chunk is converted right away. If that fails, both buffers go, and underflow reports
  // the end because m_destination is null.
  if (!convert()) {
    term();
    m_source.reset();
    m_destination.reset();
    return;
  }
  char* d = reinterpret_cast<char*>(m_destination.get());
  setg(d, d, d + m_record->destinationLength);
}

QLVKRStreamBuf::~QLVKRStreamBuf() {
  if (m_source) term();
}

bool QLVKRStreamBuf::init(const char* codeSet, bool given) {
  *m_record = OldcharconvRecord{};
  int32_t target[72] = {};
  target[2] = 1;
  if (charconv::Oldcharconv_Open(m_record.get(), target, "UTF-16") != 0) return false;
  const int32_t source[3] = {given ? 1 : 0, 1, 1};
  if (charconv::Oldcharconv_SetSource(m_record.get(), source, converterName(codeSet).c_str()) != 0) {
    // After a failed init m_source stays null, so the destructor won't close the record; it has to
    // happen here.
    charconv::Oldcharconv_Close(m_record.get());
    return false;
  }
  return true;
}

bool QLVKRStreamBuf::convert() {
  charconv::Oldcharconv_Convert(m_record.get());
  if (m_record->status == 1) return false;
  m_unreported += m_record->conversion.substituted;
  return true;
}

void QLVKRStreamBuf::term() { charconv::Oldcharconv_Close(m_record.get()); }

QLVKRStreamBuf::int_type QLVKRStreamBuf::underflow() {
  if (!m_destination) return traits_type::eof();
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!m_source) return traits_type::eof();
  // Up to kPutBack bytes already read move to the front, and destinationLength starts behind them.
  // A length still equal to keep after converting therefore means there was no new output.
  const uint32_t keep = static_cast<uint32_t>(std::min<std::ptrdiff_t>(gptr() - eback(), kPutBack));
  std::memmove(m_destination.get(), gptr() - keep, keep);
  m_record->destinationLength = keep;
  // Bytes the converter has not used, such as the start of a character split between two chunks,
  // move to the front and are joined by the next read: with 1 left over, 4095 more are requested.
  const uint32_t rest = m_record->sourceLength - m_record->sourcePosition;
  std::memmove(m_source.get(), m_source.get() + m_record->sourcePosition, rest);
  m_record->sourceLength = rest;
  m_record->sourcePosition = 0;
  if (m_in && !m_in->eof()) {
    m_in->read(reinterpret_cast<char*>(m_source.get()) + rest, kChunk - rest);
    m_record->sourceLength += static_cast<uint32_t>(std::max<std::streamsize>(m_in->gcount(), 0));
  }
  const bool converted = convert();
  if (converted && m_record->destinationLength == keep && m_record->sourcePosition < m_record->sourceLength &&
      (!m_in || m_in->eof())) {
    // The input ends inside a sequence: it reads as one replacement character.
    m_record->sourcePosition = m_record->sourceLength;
    // U+FFFD with its low byte first, the order of the UTF-16 bytes on this side.
    m_destination[keep] = 0xFD;
    m_destination[keep + 1] = 0xFF;
    m_record->destinationLength = keep + 2;
    ++m_unreported;
  }
  // No new output ends the stream for good: with m_source gone, later calls stop at the check near
  // the top. The putback bytes stay available.
  if (!converted || m_record->destinationLength == keep) {
    term();
    m_source.reset();
    char* d = reinterpret_cast<char*>(m_destination.get());
    setg(d, d + keep, d + keep);
    return traits_type::eof();
  }
  char* d = reinterpret_cast<char*>(m_destination.get());
  setg(d, d + keep, d + m_record->destinationLength);
  return traits_type::to_int_type(*gptr());
}

QLVKRStream::QLVKRStream(std::istream* source, const char* codeSet)
    : std::istream(nullptr), m_buf(source, codeSet) {
  std::istream::rdbuf(&m_buf);
}

bool QLVKRStream::detectEncoding(std::istream* in, UnicodeString& name, bool& flag) {
  if (!in) return false;
  passTableFolder();
  std::unique_ptr<uint8_t[]> sample(new (std::nothrow) uint8_t[2048]);
  if (!sample) return false;
  uint32_t count = 0;
  if (!in->eof()) {
    in->read(reinterpret_cast<char*>(sample.get()), 2048);
    count = static_cast<uint32_t>(std::max<std::streamsize>(in->gcount(), 0));
  }
  // A source shorter than the sample has eofbit and failbit set by now, and seekg would fail
  // without the clear.
  in->clear();
  in->seekg(0);
  if (count == 0) return false;
  charconv::OldcharconvDetection d;
  d.sample = sample.get();
  d.count = count;
  if (charconv::Oldcharconv_Detect(&d) != 1) return false;
  name = UnicodeString::fromUTF8(d.name);
  flag = d.flag != 0;
  // A longer sample must also pass detection on its first 128 bytes alone. By then name and flag
  // are set from the full sample, and they keep those values even if this returns false.
  if (count > 128) {
    charconv::OldcharconvDetection again;
    again.sample = sample.get();
    again.count = 128;
    return charconv::Oldcharconv_Detect(&again) != 0;
  }
  return true;
}

bool QLVKRStream::detectEncoding(const char* location, UnicodeString& name, bool& flag) {
  const QLUri uri(location ? UnicodeString::fromUTF8(location) : UnicodeString(), QLUri::URISTR_AUTO);
  std::unique_ptr<std::istream> in(uri.getStream());
  return in && detectEncoding(in.get(), name, flag);
}

void QLVKRStream::setVKRTablePath(const UnicodeString& folder) {
  tableFolder() = folder;
  passTableFolder();
}

// Output

QLVKROStreamBuf::QLVKROStreamBuf(std::ostream* out, const char* codeSet, bool firstFlag, LF_CONVERT lf,
                                 bool secondFlag)
    : m_record(std::make_unique<OldcharconvRecord>()), m_out(out) {
  passTableFolder();
  // Without a put area both sync and overflow fail on the null pbase(), so nothing is converted
  // with a record that did not open.
  if (!init(codeSet, firstFlag, lf, secondFlag)) return;
  m_destination.reset(new uint8_t[kChunk]);
  m_source.reset(new char[kChunk]);
  // One byte stays free for overflow, which completes the chunk to 4096 bytes, or 2048 units.
  setp(m_source.get(), m_source.get() + kChunk - 1);
}

QLVKROStreamBuf::~QLVKROStreamBuf() {
  // Must come before term, as it still converts what is pending. The output stream has to be alive
  // at this point too.
  sync();
  if (m_source) term();
}

bool QLVKROStreamBuf::init(const char* codeSet, bool firstFlag, LF_CONVERT lf, bool secondFlag) {
  *m_record = OldcharconvRecord{};
  int32_t target[72] = {};
  target[0] = firstFlag ? 1 : 0;
  target[1] = secondFlag ? 1 : 0;
  target[2] = 1;
  target[3] = 0x003F | (0x3013 << 16);
  target[69] = 1;
  target[70] = lf;
  if (charconv::Oldcharconv_Open(m_record.get(), target, codeSet ? codeSet : "") != 0) return false;
  const int32_t source[3] = {0, 0, 1};
  if (charconv::Oldcharconv_SetSource(m_record.get(), source, "UTF-16") != 0) {
    charconv::Oldcharconv_Close(m_record.get());
    return false;
  }
  return true;
}

void QLVKROStreamBuf::term() { charconv::Oldcharconv_Close(m_record.get()); }

// Returns the number of units used and gives the bytes written in produced; both are 0 if the
// conversion fails. Fewer than n units may be used, so the caller continues from there.
uint32_t QLVKROStreamBuf::convertUnits(const char16_t* units, uint32_t n, uint32_t capacity, uint32_t& produced) {
  m_record->source = reinterpret_cast<const uint8_t*>(units);
  m_record->sourcePosition = 0;
  m_record->sourceLength = n * 2;
  m_record->destination = m_destination.get();
  m_record->destinationLength = 0;
  m_record->destinationCapacity = capacity;
  charconv::Oldcharconv_Convert(m_record.get());
  produced = m_record->status == 1 ? 0 : m_record->destinationLength;
  return m_record->status == 1 ? 0 : m_record->sourcePosition / 2;
}

// A piece that would pass the limit is dropped whole but still counted: with a limit of 100, 90
// bytes out and 20 produced, nothing is written and the count becomes 110, which isLimitOver
// reports.
void QLVKROStreamBuf::emit(uint32_t produced) {
  if (produced && m_out && (m_limit == 0 || static_cast<uint64_t>(m_outputLength) + produced <= m_limit))
    m_out->write(reinterpret_cast<const char*>(m_destination.get()), produced);
  m_outputLength += produced;
}

int QLVKROStreamBuf::sync() {
  if (!pbase()) return -1;
  const uint32_t bytes = static_cast<uint32_t>(pptr() - pbase()) & ~1u;
  if (bytes == 0) return 0;
  char16_t units[kChunk / 2];
  std::memcpy(units, pbase(), bytes);
  uint32_t count = bytes / 2;
  bool held = false;
  const char16_t last = units[count - 1];
  // A final NUL may turn out to precede a line feed, and a high surrogate needs its other half, so
  // such a unit waits for the next pass.
  if (last == 0 || (last >= 0xD800 && last <= 0xDBFF)) {
    --count;
    held = true;
  }
  uint32_t pos = 0;
  while (pos < count) {
    uint32_t capacity = kChunk;
    if (m_limit) {
      if (m_outputLength > m_limit) break;
      // Near the limit the capacity shrinks to what is left: with a limit of 5000 and 4096 bytes
      // out, it is 904. Exactly at the limit it stays whole, so that further output is produced,
      // counted and seen as too much.
      if (m_outputLength < m_limit && m_limit < static_cast<uint64_t>(m_outputLength) + kChunk)
        capacity = m_limit - m_outputLength;
    }
    // Finds the next NUL that stands before a line feed. For "a", NUL, LF, "b" the passes are "a",
    // then a space for the NUL, then LF and "b" together.
    uint32_t k = pos;
    while (k + 1 < count && !(units[k] == 0 && units[k + 1] == 0x0A)) ++k;
    const bool found = k + 1 < count;
    uint32_t produced = 0, used = 0;
    if (found && k == pos) {
      // A NUL before a line feed is written as a space.
      const char16_t space = 0x20;
      convertUnits(&space, 1, capacity, produced);
      used = 1;
    } else {
      used = convertUnits(units + pos, (found ? k : count) - pos, capacity, produced);
    }
    emit(produced);
    // A pass without output puts the count over the limit, which ends the loop at its next check.
    if (m_limit && produced == 0) m_outputLength = m_limit + 1;
    if (used == 0) break;  // nothing more can be converted in this pass
    pos += used;
  }
  setp(m_source.get(), m_source.get() + kChunk - 1);
  if (held) {
    // count was lowered by one above, so it is the index of the unit held back, which now opens
    // the emptied buffer.
    std::memcpy(m_source.get(), &units[count], 2);
    pbump(2);
  }
  return 0;
}

QLVKROStreamBuf::int_type QLVKROStreamBuf::overflow(int_type c) {
  if (!pbase() || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  setp(pbase(), pptr() + 1);
  pbump(static_cast<int>(epptr() - pbase()));
  sync();
  return c;
}

bool QLVKROStreamBuf::isLimitOver() {
  // Pending units have to be converted first, or the answer would leave them out.
  sync();
  return m_limit && m_outputLength > m_limit;
}

std::ostream* QLVKROStreamBuf::getOutputStream() {
  // What the caller writes to the stream directly must follow the text already buffered here.
  sync();
  return m_out;
}

// Writes bytes unconverted, behind the pending text. Unlike converted pieces they are cut at the
// limit: with a limit of 100 and 90 bytes out, 10 of 20 are written, yet all 20 are counted.
void QLVKROStreamBuf::writeRawBuffer(const char* bytes, uint32_t count) {
  sync();
  if (m_out && bytes) {
    if (m_limit && static_cast<uint64_t>(m_outputLength) + count > m_limit) {
      if (m_outputLength < m_limit) m_out->write(bytes, m_limit - m_outputLength);
    } else {
      m_out->write(bytes, count);
    }
  }
  m_outputLength += count;
}

void QLVKROStreamBuf::writeRawStream(std::istream& in) {
  sync();
  if (!m_out) return;
  if (!m_limit) {
    char block[8192];
    // The last read usually falls short and fails, but gcount still tells how many bytes it
    // brought.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
      m_out->write(block, in.gcount());
      m_outputLength += static_cast<uint32_t>(in.gcount());
    }
    return;
  }
  if (m_outputLength > m_limit) return;
  // The false leaves ownership of in with the caller.
  QLMemStream memory(&in, 8192, false);
  const char* p = nullptr;
  uint32_t n;
  // At exactly the limit one more block is fetched: nothing of it is written, but counting it
  // shows that there was too much.
  while (m_outputLength <= m_limit && (n = memory.getBuffer(p)) > 0) {
    const uint32_t room = m_limit > m_outputLength ? m_limit - m_outputLength : 0;
    m_out->write(p, std::min(n, room));
    m_outputLength += n;
  }
}

QLVKROStream::QLVKROStream(std::ostream* out, const char* codeSet, bool firstFlag, QLVKROStreamBuf::LF_CONVERT lf,
                           bool secondFlag)
    : std::ostream(nullptr), m_buf(out, codeSet, firstFlag, lf, secondFlag) {
  std::ostream::rdbuf(&m_buf);
}

// The buffer expects two bytes per unit, low byte first. Narrow text written directly to this
// stream would be paired up into wrong units.
QLVKROStream& QLVKROStream::writeString(const UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t u = text[i];
    put(static_cast<char>(u & 0xFF));
    put(static_cast<char>(u >> 8));
  }
  return *this;
}

}  // namespace QelCommon
