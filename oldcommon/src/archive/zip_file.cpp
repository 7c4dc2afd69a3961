/*
 * Reads zip archives from a seekable stream. Opening an archive lists its entries from the central
 * directory, or by walking the local headers when the directory cannot be used; at this stage an
 * entry holds only its header values and the offset of its data. The compressed bytes are read on
 * the first request and then kept, and the stream objects handed out serve them as stored or
 * inflate them. All entries read through the archive's one stream and move its position, so each
 * read seeks first, and an entry has to load its data while that stream still exists. A failed
 * entry stays in the list but gives no data.
 */
#include <algorithm>
#include <cstring>
#include <fstream>

#include <zlib.h>

#include "oldcommon/qlfilestream.h"
#include "oldcommon/qlinflaterstream.h"
#include "oldcommon/qlzipfile.h"

namespace QelCommon {

namespace {

// Signatures as read32() and le32() deliver them, low byte first: the bytes "PK" 07 08 in the
// stream become 0x08074B50.
constexpr uint32_t kLocalHeader = 0x04034B50u;
constexpr uint32_t kDescriptor = 0x08074B50u;
constexpr uint32_t kCentralHeader = 0x02014B50u;
constexpr uint32_t kEndOfCentral = 0x06054B50u;
// A 4-byte size or offset with this value says that the real one is in the zip64 field. It is also
// the limit from which setSizes() refuses a size.
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;

using Data = std::shared_ptr<const std::string>;

// A stream buffer that the entry can start over, reporting damage on the stream it serves.
class RestartableBuf : public std::streambuf {
 public:
  virtual void restart() = 0;
  void setOwner(std::ios* owner) { m_owner = owner; }

 protected:
  void damaged() {
    if (m_owner) m_owner->setstate(std::ios_base::badbit);
  }
  // Null until the EntryStream sets it; the buffer borrows the stream and never deletes it.
  std::ios* m_owner = nullptr;
};

// The bytes as stored; with a CRC-32 to check, a mismatch turns the stream bad at the end.
class StoredBuf : public RestartableBuf {
 public:
  StoredBuf(Data data, bool check, uint32_t crc) : m_data(std::move(data)), m_check(check), m_crc(crc) { restart(); }
  void restart() override {
    char* begin = const_cast<char*>(m_data->data());
    // The get area spans the whole string, so nothing is copied and underflow() is reached only at
    // the end. The const_cast is there because setg() takes char*; the shared bytes are not
    // written to.
    setg(begin, begin, begin + m_data->size());
    m_checked = false;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The check covers all the stored bytes and runs once per pass. A reader that stops before the
    // end never triggers it, so damage shows only after reading to the end of the stream.
    if (m_check && !m_checked) {
      m_checked = true;
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(m_data->data()), static_cast<uInt>(m_data->size()));
      if (crc != m_crc) damaged();
    }
    return traits_type::eof();
  }

 private:
  Data m_data;
  bool m_check;
  uint32_t m_crc;
  bool m_checked = false;
};

// Deflated bytes inflated, the CRC-32 and the length checked at the end.
class InflatingBuf : public RestartableBuf {
 public:
  // m_inflater is built on the bytes that m_data holds, so m_data has to stay declared before it:
  // members are initialised in the order of declaration, not in that of this list.
  InflatingBuf(Data data, uint32_t crc, uint32_t size)
      : m_data(std::move(data)), m_inflater(m_data->data(), static_cast<uint32_t>(m_data->size()), false),
        m_crc(crc), m_size(size) {
    restart();
  }
  void restart() override {
    m_inflater.reset();
    m_inflater.setOwner(m_owner);
    m_running = crc32(0, nullptr, 0);
    m_total = 0;
    m_checked = false;
    // An empty get area makes the first read call underflow().
    setg(m_buffer, m_buffer, m_buffer);
  }
  // The inner inflater reports on the stream too, so it needs the owner as well. setOwner() is not
  // virtual, which is why EntryStream looks for this class and calls attach() instead.
  void attach(std::ios* owner) {
    setOwner(owner);
    m_inflater.setOwner(owner);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Up to 10 characters already read are moved to the front so that they can still be put back.
    // After a full first block of 4096, the last 10 move to the start, at most 4086 new bytes
    // follow them, and reading goes on at m_buffer[10].
    const std::ptrdiff_t keep = std::min<std::ptrdiff_t>(gptr() - eback(), 10);
    std::memmove(m_buffer, gptr() - keep, static_cast<size_t>(keep));
    const std::streamsize n = m_inflater.sgetn(m_buffer + keep, static_cast<std::streamsize>(sizeof m_buffer) - keep);
    if (n > 0) {
      // Only the new bytes are added to the checksum, since the kept ones were counted in the
      // block before.
      m_running = crc32(m_running, reinterpret_cast<const Bytef*>(m_buffer + keep), static_cast<uInt>(n));
      m_total += static_cast<uint64_t>(n);
      setg(m_buffer, m_buffer + keep, m_buffer + keep + n);
      return traits_type::to_int_type(m_buffer[keep]);
    }
    setg(m_buffer, m_buffer + keep, m_buffer + keep);
    if (!m_checked) {
      m_checked = true;
      // m_total has 64 bits, so a length beyond 4 GiB does not wrap round and match the 32-bit
      // size by chance.
      if (m_running != m_crc || m_total != m_size) damaged();
    }
    return traits_type::eof();
  }

 private:
  Data m_data;
  QLInflaterStreamBuf m_inflater;
  uint32_t m_crc, m_size;
  uLong m_running = 0;
  uint64_t m_total = 0;
  bool m_checked = false;
  char m_buffer[4096];
};

class EntryStream : public std::istream {
 public:
  // The base class is constructed before m_buf, so it starts without a buffer. The rdbuf() call
  // then installs the real one and clears the bad state that a null buffer had set.
  explicit EntryStream(std::unique_ptr<RestartableBuf> buf) : std::istream(nullptr), m_buf(std::move(buf)) {
    std::istream::rdbuf(m_buf.get());
    if (auto* inflating = dynamic_cast<InflatingBuf*>(m_buf.get())) inflating->attach(this);
    else m_buf->setOwner(this);
  }
  // Back to the first byte: a failed state is cleared (an end of file alone stays).
  void restart() {
    if (fail()) clear();
    m_buf->restart();
  }

 private:
  std::unique_ptr<RestartableBuf> m_buf;
};

std::streamoff offsetOf(std::streampos p) { return static_cast<std::streamoff>(p); }

}  // namespace

// Entries

QLZipEntry::QLZipEntry(std::istream& in) : m_in(&in), m_position(in.tellg()) {}
QLZipEntry::~QLZipEntry() = default;

// A short read gives 0, which matches none of the signatures, and leaves the stream failed. The
// top byte is cast before the shift because a value such as 0x80 shifted by 24 does not fit an
// int.
uint32_t QLZipEntry::read32(std::istream& in) {
  unsigned char b[4];
  in.read(reinterpret_cast<char*>(b), 4);
  if (in.gcount() < 4) return 0;
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint16_t QLZipEntry::read16() {
  unsigned char b[2];
  m_in->read(reinterpret_cast<char*>(b), 2);
  if (m_in->gcount() < 2) return 0;
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Peeks at the next four bytes and goes back. At the end of the stream it returns 0 and leaves the
// stream failed, which is what ends walkLocalHeaders().
uint32_t QLZipEntry::getSignature(std::istream& in) {
  if (in.eof() || in.fail()) return 0;
  const std::streampos at = in.tellg();
  const uint32_t sig = read32(in);
  if (!in.fail()) in.seekg(at);
  return sig;
}

namespace {

// The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise set all
// the higher bits. The caller makes sure that enough bytes are there.
uint16_t le16(const char* p) { return static_cast<uint16_t>(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t le32(const char* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
uint64_t le64(const char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// The zip64 field (id 1) of an extra block: the 8-byte values of the sizes and the offset whose
// 4-byte fields are marked, in that order. False without the field.
bool zip64Values(const std::string& extra, bool uncompressed, bool compressed, bool offset, uint64_t& u, uint64_t& c,
                 uint64_t& o) {
  for (size_t p = 0; p + 4 <= extra.size();) {
    const uint16_t id = le16(extra.data() + p), len = le16(extra.data() + p + 2);
    const size_t end = std::min(extra.size(), p + 4 + len);
    if (id == 1) {
      size_t q = p + 4;
      // A value that is not wanted has no slot in the field and does not move q. With only the
      // compressed size and the offset wanted, they are read at p + 4 and p + 12. A value cut off
      // by the end of the field keeps what the caller put in.
      auto take = [&](bool wanted, uint64_t& v) {
        if (!wanted) return;
        if (q + 8 <= end) v = le64(extra.data() + q);
        q += 8;
      };
      take(uncompressed, u);
      take(compressed, c);
      take(offset, o);
      return true;
    }
    p += 4u + len;
  }
  return false;
}

}  // namespace

// Used by the walk, with the stream at the record's signature. Afterwards the stream stands behind
// the entry's data, where the next record is expected, or is set to failed so that the walk stops.
// The reads follow the header's layout and must keep their order.
QLZipFileEntry::QLZipFileEntry(std::istream& in, std::streamoff streamEnd) : QLZipEntry(in) {
  m_signature = read32();
  m_version = read16();
  m_flags = read16();
  m_method = read16();
  m_time = read16();
  m_date = read16();
  m_crc = read32();
  m_compressedSize = read32();
  m_uncompressedSize = read32();
  m_nameLength = read16();
  m_extraLength = read16();
  std::string name(m_nameLength, '\0');
  in.read(name.data(), m_nameLength);
  name.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  // Names are UTF-8, the narrow code page here.
  m_fileName = UnicodeString::fromUTF8(name);
  std::string extra(m_extraLength, '\0');
  in.read(extra.data(), m_extraLength);
  if (in.fail() || m_position == std::streampos(-1)) {
    m_failed = true;
    return;
  }
  // The fixed part of a local header is 30 bytes long, and the name and the extra block follow it.
  m_dataOffset = offsetOf(m_position) + 30 + m_nameLength + m_extraLength;

  const bool marked = m_compressedSize == kZip64Marker || m_uncompressedSize == kZip64Marker;
  uint64_t u = m_uncompressedSize, c = m_compressedSize, unused = 0;
  // A local header with a zip64 field carries both sizes there, and its descriptor 8-byte sizes.
  const bool zip64 = zip64Values(extra, true, true, false, u, c, unused);
  // Bit 3 of the flags announces a descriptor after the data. It is searched for only when the
  // header has no compressed size; otherwise the size is used directly, and walkLocalHeaders()
  // skips the descriptor.
  if ((m_flags & 8) && (m_compressedSize == 0 || (marked && c == 0))) {
    if (!findDescriptorSizes(streamEnd, zip64)) {
      m_failed = true;
      in.setstate(std::ios_base::failbit);
    }
    return;
  }
  if (marked && !zip64) {
    // Sizes beyond the header with nowhere to read them: the walk cannot go on.
    m_failed = true;
    in.setstate(std::ios_base::failbit);
    return;
  }
  // An entry refused only for its size, with data that ends inside the stream, does not stop the
  // walk: it stays failed and the seek below passes over its data.
  if (!setSizes(marked ? c : m_compressedSize, marked ? u : m_uncompressedSize, streamEnd) &&
      (streamEnd < 0 || static_cast<uint64_t>(m_dataOffset) + c > static_cast<uint64_t>(streamEnd))) {
    // The data would run past the stream: nothing is read or allocated for it.
    in.setstate(std::ios_base::failbit);
    return;
  }
  in.seekg(m_dataOffset + static_cast<std::streamoff>(marked ? c : m_compressedSize));
}

// Sizes, checksum and name come from the central directory, and the local header serves only to
// find the data. The caller has already moved the stream to localHeader. With a header at 100, a
// name of 17 bytes and an extra block of 20, the data starts at 167.
QLZipFileEntry::QLZipFileEntry(std::istream& in, const QLZipCentralRecord& record, std::streamoff localHeader,
                               std::streamoff streamEnd)
    : QLZipEntry(in) {
  m_position = localHeader;
  m_version = record.version;
  m_flags = record.flags;
  m_method = record.method;
  m_time = record.time;
  m_date = record.date;
  m_crc = record.crc;
  m_fileName = UnicodeString::fromUTF8(record.name);
  // The local header says where the data starts: its name and extra block may differ in length.
  char header[30];
  in.read(header, sizeof header);
  if (in.gcount() != static_cast<std::streamsize>(sizeof header) || le32(header) != kLocalHeader) {
    // Listed, without data.
    m_signature = in.gcount() >= 4 ? le32(header) : 0;
    // No data offset is known here, so the end of the stream is given as -1, which turns the range
    // check off.
    setSizes(record.compressedSize, record.uncompressedSize, -1);
    m_failed = true;
    return;
  }
  m_signature = kLocalHeader;
  m_nameLength = le16(header + 26);
  m_extraLength = le16(header + 28);
  m_dataOffset = localHeader + 30 + m_nameLength + m_extraLength;
  setSizes(record.compressedSize, record.uncompressedSize, streamEnd);
}

QLZipFileEntry::~QLZipFileEntry() = default;

// Sizes of 4 GiB or more are not read (the entry fails and shows the zip64 marker), nor data that
// would run past the stream's end.
bool QLZipFileEntry::setSizes(uint64_t compressed, uint64_t uncompressed, std::streamoff streamEnd) {
  if (compressed >= kZip64Marker || uncompressed >= kZip64Marker) {
    m_compressedSize = compressed >= kZip64Marker ? kZip64Marker : static_cast<uint32_t>(compressed);
    m_uncompressedSize = uncompressed >= kZip64Marker ? kZip64Marker : static_cast<uint32_t>(uncompressed);
    m_failed = true;
    return false;
  }
  m_compressedSize = static_cast<uint32_t>(compressed);
  m_uncompressedSize = static_cast<uint32_t>(uncompressed);
  if (m_dataOffset < 0 || (streamEnd >= 0 && m_dataOffset + static_cast<std::streamoff>(compressed) > streamEnd))
    m_failed = true;
  return !m_failed;
}

// Sizes written after the data: deflated data is inflated to its end; other data is searched
// for a descriptor whose size field equals its distance from the data's start. Zip64
// descriptors hold 8-byte sizes.
bool QLZipFileEntry::findDescriptorSizes(std::streamoff streamEnd, bool zip64) {
  std::istream& in = *m_in;
  in.seekg(m_dataOffset);
  uint64_t length = 0;
  if (m_method == 8) {
    z_stream zs{};
    // Negative window bits select raw deflate data, without a zlib header. The output is
    // overwritten block by block, as only the number of bytes consumed matters.
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    unsigned char input[16384], output[32768];
    int rc = Z_OK;
    while (rc == Z_OK) {
      if (zs.avail_in == 0) {
        in.read(reinterpret_cast<char*>(input), sizeof input);
        zs.next_in = input;
        zs.avail_in = static_cast<uInt>(in.gcount());
        if (zs.avail_in == 0) break;
      }
      zs.next_out = output;
      zs.avail_out = sizeof output;
      rc = inflate(&zs, Z_NO_FLUSH);
    }
    length = zs.total_in;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return false;
    // The input was read in blocks, so the stream is past the end of the data and perhaps at the
    // end of the file. Its state has to be cleared before the seek back can work.
    in.clear();
    in.seekg(m_dataOffset + static_cast<std::streamoff>(length));
    uint32_t first = read32();
    // The signature of a descriptor is optional. Without it, the word just read is already the
    // checksum, so the stream goes back to read it again. With 100 bytes of data at offset 60, the
    // 4-byte size form ends at 176 with a signature and at 172 without one.
    if (first != kDescriptor) {
      in.seekg(m_dataOffset + static_cast<std::streamoff>(length));
    }
    m_crc = read32();
    uint64_t uncompressed = 0;
    if (zip64) {
      char sizes[16];
      in.read(sizes, sizeof sizes);
      uncompressed = le64(sizes + 8);
    } else {
      read32();
      uncompressed = read32();
    }
    if (in.fail()) return false;
    setSizes(length, uncompressed, streamEnd);
    return true;
  }
  const size_t record = zip64 ? 24 : 16;
  std::string window;
  uint64_t base = 0;  // offset of window[0] from the data's start
  char block[65536];
  for (;;) {
    in.read(block, sizeof block);
    const std::streamsize got = in.gcount();
    if (got <= 0) return false;
    window.append(block, static_cast<size_t>(got));
    for (size_t p = 0; p + record <= window.size(); ++p) {
      if (std::memcmp(window.data() + p, "PK\x07\x08", 4) != 0) continue;
      const char* at = window.data() + p;
      const uint64_t compressed = zip64 ? le64(at + 8) : le32(at + 8);
      // The signature's bytes can also occur within the data, so a match counts only if the size
      // in it equals its distance from the start. For five stored bytes the descriptor is at
      // distance 5 and must hold the size 5.
      if (compressed != base + p) continue;
      m_crc = le32(at + 4);
      setSizes(compressed, zip64 ? le64(at + 16) : le32(at + 12), streamEnd);
      in.clear();
      in.seekg(m_dataOffset + static_cast<std::streamoff>(base + p + record));
      return true;
    }
    // Keep the last bytes but one record: a descriptor may straddle the blocks.
    if (window.size() > record - 1) {
      // Every start with a whole record behind it has been tested, so only the last record - 1
      // bytes remain open. With 16-byte records, a first block of 65536 moves base to 65521 and
      // keeps 15 bytes, so no position is skipped or tested twice.
      base += window.size() - (record - 1);
      window.erase(0, window.size() - (record - 1));
    }
    if (streamEnd >= 0 && static_cast<std::streamoff>(base) > streamEnd) return false;
  }
}

// The answer comes from loading the data, so the first call reads all of the entry's compressed
// bytes.
bool QLZipFileEntry::hasData() { return loadData(); }

bool QLZipFileEntry::loadData() {
  if (m_loaded) return !m_failed;
  // Set before the attempt, so there is only one: a failure is remembered in m_failed and later
  // calls do not read again.
  m_loaded = true;
  if (m_failed || m_dataOffset < 0) {
    m_failed = true;
    return false;
  }
  std::istream& in = *m_in;
  // Other entries use the same stream and may have left it at its end or failed, and a seek on a
  // failed stream does nothing.
  in.clear();
  in.seekg(m_dataOffset);
  auto data = std::make_shared<std::string>();
  // Read in blocks: memory follows the bytes that are there, not the size the header claims.
  char block[65536];
  while (data->size() < m_compressedSize) {
    const size_t want = std::min<size_t>(sizeof block, m_compressedSize - data->size());
    in.read(block, static_cast<std::streamsize>(want));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    data->append(block, static_cast<size_t>(got));
  }
  if (data->size() != m_compressedSize) {
    m_failed = true;
    return false;
  }
  m_data = std::move(data);
  return true;
}

// With newStream the caller gets a stream of its own to delete, over a copy of the bytes, so it
// does not depend on the entry. Otherwise the entry keeps the stream and rewinds it on every call,
// which also moves it for anyone still reading from it.
std::istream* QLZipFileEntry::getCompressedStream(bool newStream) {
  if (!loadData()) return nullptr;
  if (newStream) {
    auto copy = std::make_shared<const std::string>(*m_data);
    return new EntryStream(std::make_unique<StoredBuf>(copy, false, 0));
  }
  if (!m_ownCompressed) m_ownCompressed = std::make_unique<EntryStream>(std::make_unique<StoredBuf>(m_data, false, 0));
  static_cast<EntryStream*>(m_ownCompressed.get())->restart();
  return m_ownCompressed.get();
}

std::istream* QLZipFileEntry::getUncompressedStream(bool newStream) {
  // Encrypted entries and methods other than stored and deflated have no readable bytes here.
  if ((m_flags & 1) || (m_method != 0 && m_method != 8) || !loadData()) return nullptr;
  // Both buffers get the expected checksum, so a reader learns of damage from the stream's bad
  // state after the last byte, not from a null result here.
  auto make = [&](Data data) -> std::unique_ptr<RestartableBuf> {
    if (m_method == 8) return std::make_unique<InflatingBuf>(std::move(data), m_crc, m_uncompressedSize);
    return std::make_unique<StoredBuf>(std::move(data), true, m_crc);
  };
  if (newStream) return new EntryStream(make(std::make_shared<const std::string>(*m_data)));
  if (!m_ownUncompressed) m_ownUncompressed = std::make_unique<EntryStream>(make(m_data));
  static_cast<EntryStream*>(m_ownUncompressed.get())->restart();
  return m_ownUncompressed.get();
}

// Archives

QLZipFile::~QLZipFile() {
  // m_byName points into m_entries, and the entries point to the stream, so they are let go in
  // this order, with the stream last.
  m_byName.clear();
  m_entries.clear();
  dropStream();
}

void QLZipFile::dropStream() {
  if (m_owned) delete m_in;
  m_in = nullptr;
  m_owned = false;
}

void QLZipFile::open(const UnicodeString& path) {
  // getTerminatedBuffer() may change the string, so it is called on a copy.
  UnicodeString p(path);
  open(new QLIFileStream(p.getTerminatedBuffer(), std::ios_base::in | std::ios_base::binary), true);
}

void QLZipFile::open(const char* path) {
  open(new std::ifstream(path ? path : "", std::ios_base::in | std::ios_base::binary), true);
}

void QLZipFile::open(std::istream* in, bool owned) {
  m_byName.clear();
  m_relationships = QLZipRelationships();
  m_entries.clear();
  // The old stream goes only after the entries that refer to it. For the same reason the new
  // stream must not be one the archive already owns, as it would be deleted here.
  dropStream();
  m_in = in;
  m_owned = owned;
  init();
}

// The entries are those the central directory lists, as zip tools read an archive (an archive
// updated by appending keeps superseded records that only the directory leaves out). Where the
// directory is missing or damaged, the local headers are walked from the start.
void QLZipFile::init() {
  m_entries.clear();
  m_byName.clear();
  if (!m_in || m_in->fail()) return;
  std::streamoff end = -1;
  // The archive starts at the stream's current position, which need not be 0. A stream that cannot
  // seek leaves end at -1 and goes straight to the walk.
  const std::streampos start = m_in->tellg();
  if (start != std::streampos(-1) && m_in->seekg(0, std::ios_base::end)) {
    end = offsetOf(m_in->tellg());
    m_in->seekg(start);
  }
  m_in->clear();
  if (end >= 0 && readCentralDirectory(offsetOf(start), end)) {
    // Reading the local headers can leave the stream failed, for instance at its end; the state is
    // cleared for later reads.
    m_in->clear();
    return;
  }
  m_entries.clear();
  m_byName.clear();
  m_in->clear();
  if (start != std::streampos(-1)) m_in->seekg(start);
  walkLocalHeaders(end);
  m_in->clear();
}

void QLZipFile::add(QLPtr<QLZipFileEntry> entry) {
  m_entries.push_back(entry);
  // The map borrows the pointer, while m_entries holds the entry.
  m_byName.emplace(entry->getFileName(), entry.get());
}

void QLZipFile::walkLocalHeaders(std::streamoff end) {
  for (;;) {
    const uint32_t sig = QLZipEntry::getSignature(*m_in);
    if (sig == kLocalHeader) {
      // The constructor moves the stream past the entry. An entry that ends the walk by failing
      // the stream is still added.
      add(QLPtr<QLZipFileEntry>(new QLZipFileEntry(*m_in, end)));
    } else if (sig == kDescriptor) {
      // A descriptor left over from an entry whose header had its sizes: 4 bytes each for
      // signature, checksum and two sizes.
      m_in->ignore(16);
    } else {
      break;
    }
  }
}

// Returns false without adding an entry when something in the directory does not fit, so init()
// can start the walk with an empty list.
bool QLZipFile::readCentralDirectory(std::streamoff start, std::streamoff end) {
  std::istream& in = *m_in;
  auto readAt = [&in](std::streamoff at, size_t n, std::string& out) {
    out.assign(n, '\0');
    in.clear();
    in.seekg(at);
    in.read(out.data(), static_cast<std::streamsize>(n));
    return in.gcount() == static_cast<std::streamsize>(n);
  };
  const std::streamoff size = end - start;
  if (size < 22) return false;
  // The end record: the last one whose comment fits before the end.
  const std::streamoff tailLength = std::min<std::streamoff>(size, 22 + 0xFFFF);
  std::string tail;
  if (!readAt(end - tailLength, static_cast<size_t>(tailLength), tail)) return false;
  std::streamoff p = tailLength - 22;
  // The search runs backwards and checks the comment length, so a chance signature is passed over
  // if its comment would not fit. In a 1000-byte archive with a 5-byte comment, p goes from 978 to
  // 973, where 973 + 22 + 5 is exactly 1000.
  for (; p >= 0; --p)
    if (std::memcmp(tail.data() + p, "PK\x05\x06", 4) == 0 && p + 22 + le16(tail.data() + p + 20) <= tailLength) break;
  if (p < 0) return false;
  const char* eocd = tail.data() + p;
  const std::streamoff eocdAt = end - tailLength + p;
  if (le16(eocd + 4) != 0 || le16(eocd + 6) != 0) return false;  // archives over several disks
  uint64_t cdSize = le32(eocd + 12), cdOffset = le32(eocd + 16);
  std::streamoff recordsEnd = eocdAt;
  // Zip64: a locator right before the end record, and the zip64 end record right before it.
  std::string locator, eocd64;
  if (eocdAt - 20 - 56 >= start && readAt(eocdAt - 20, 20, locator) && le32(locator.data()) == 0x07064B50u) {
    if (!readAt(eocdAt - 20 - 56, 56, eocd64) || le32(eocd64.data()) != 0x06064B50u) return false;
    cdSize = le64(eocd64.data() + 40);
    cdOffset = le64(eocd64.data() + 48);
    recordsEnd = eocdAt - 20 - 56;
  }
  if (cdSize > static_cast<uint64_t>(recordsEnd - start)) return false;
  // The directory is located by counting back from the end records, not by its recorded offset, so
  // it is also found when bytes were put before the archive.
  const std::streamoff cdAt = recordsEnd - static_cast<std::streamoff>(cdSize);
  // Offsets count from the first record; bytes put before the archive shift them all.
  if (cdOffset > static_cast<uint64_t>(cdAt - start)) return false;
  // With the directory found at 1000 but recorded at 900, the shift is 100, and an entry recorded
  // at offset 0 is read at 100.
  const std::streamoff shift = cdAt - start - static_cast<std::streamoff>(cdOffset);
  std::string cd;
  if (!readAt(cdAt, static_cast<size_t>(cdSize), cd)) return false;
  std::vector<std::pair<QLZipCentralRecord, std::streamoff>> records;
  // The records have to fill the directory exactly; one bad signature or length rejects all of it.
  // A directory of size 0 is valid and gives an empty archive.
  for (size_t q = 0; q < cd.size();) {
    if (q + 46 > cd.size() || le32(cd.data() + q) != kCentralHeader) return false;
    const char* h = cd.data() + q;
    const size_t n = le16(h + 28), m = le16(h + 30), k = le16(h + 32);
    if (q + 46 + n + m + k > cd.size()) return false;
    QLZipCentralRecord r;
    r.version = le16(h + 6);
    r.flags = le16(h + 8);
    r.method = le16(h + 10);
    r.time = le16(h + 12);
    r.date = le16(h + 14);
    r.crc = le32(h + 16);
    r.compressedSize = le32(h + 20);
    r.uncompressedSize = le32(h + 24);
    r.localOffset = le32(h + 42);
    r.name.assign(h + 46, n);
    const std::string extra(h + 46 + n, m);
    zip64Values(extra, r.uncompressedSize == kZip64Marker, r.compressedSize == kZip64Marker,
                r.localOffset == kZip64Marker, r.uncompressedSize, r.compressedSize, r.localOffset);
    // An offset outside the archive stays -1. Its entry is then read at the end of the stream,
    // where no header is found, so it is listed without data.
    std::streamoff local = -1;
    if (r.localOffset < static_cast<uint64_t>(end - start))
      local = start + shift + static_cast<std::streamoff>(r.localOffset);
    records.emplace_back(std::move(r), local);
    q += 46 + n + m + k;
  }
  // Entries are created only after the whole directory has been accepted. Each round clears the
  // stream first because the entry before may have run into its end.
  for (const auto& [record, local] : records) {
    in.clear();
    in.seekg(local >= 0 ? local : end);
    add(QLPtr<QLZipFileEntry>(new QLZipFileEntry(in, record, local >= 0 ? local : end, end)));
  }
  return true;
}

QLZipFileEntry* QLZipFile::getFileEntry(uint32_t index) const {
  return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

QLZipFileEntry* QLZipFile::getFileEntry(const UnicodeString& name) const {
  auto it = m_byName.find(name);
  return it == m_byName.end() ? nullptr : it->second;
}

// Looks only at the four bytes at the current position, which are then restored. An empty archive
// begins with its end record, so that signature counts too. An archive with other bytes before it
// is not recognised here, although open() can read it.
bool QLZipFile::isZipFile(std::istream* in) {
  if (!in) return false;
  const uint32_t sig = QLZipEntry::getSignature(*in);
  return sig == kLocalHeader || sig == kCentralHeader || sig == kEndOfCentral;
}

bool QLZipFile::isZipFile(const UnicodeString& path) {
  UnicodeString p(path);
  QLIFileStream in(p.getTerminatedBuffer(), std::ios_base::in | std::ios_base::binary);
  return in.is_open() && isZipFile(&in);
}

bool QLZipFile::isZipFile(const char* path) {
  std::ifstream in(path ? path : "", std::ios_base::in | std::ios_base::binary);
  return in.is_open() && isZipFile(&in);
}

}  // namespace QelCommon
