#include <algorithm>
#include <cstring>
#include <fstream>

#include <zlib.h>

#include "oldcommon/qlfilestream.h"
#include "oldcommon/qlinflaterstream.h"
#include "oldcommon/qlzipfile.h"

namespace QelCommon {

namespace {

constexpr uint32_t kLocalHeader = 0x04034B50u;
constexpr uint32_t kDescriptor = 0x08074B50u;
constexpr uint32_t kCentralHeader = 0x02014B50u;
constexpr uint32_t kEndOfCentral = 0x06054B50u;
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
  std::ios* m_owner = nullptr;
};

// The bytes as stored; with a CRC-32 to check, a mismatch turns the stream bad at the end.
class StoredBuf : public RestartableBuf {
 public:
  StoredBuf(Data data, bool check, uint32_t crc) : m_data(std::move(data)), m_check(check), m_crc(crc) { restart(); }
  void restart() override {
    char* begin = const_cast<char*>(m_data->data());
    setg(begin, begin, begin + m_data->size());
    m_checked = false;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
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
    setg(m_buffer, m_buffer, m_buffer);
  }
  void attach(std::ios* owner) {
    setOwner(owner);
    m_inflater.setOwner(owner);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::ptrdiff_t keep = std::min<std::ptrdiff_t>(gptr() - eback(), 10);
    std::memmove(m_buffer, gptr() - keep, static_cast<size_t>(keep));
    const std::streamsize n = m_inflater.sgetn(m_buffer + keep, static_cast<std::streamsize>(sizeof m_buffer) - keep);
    if (n > 0) {
      m_running = crc32(m_running, reinterpret_cast<const Bytef*>(m_buffer + keep), static_cast<uInt>(n));
      m_total += static_cast<uint64_t>(n);
      setg(m_buffer, m_buffer + keep, m_buffer + keep + n);
      return traits_type::to_int_type(m_buffer[keep]);
    }
    setg(m_buffer, m_buffer + keep, m_buffer + keep);
    if (!m_checked) {
      m_checked = true;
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

uint32_t QLZipEntry::getSignature(std::istream& in) {
  if (in.eof() || in.fail()) return 0;
  const std::streampos at = in.tellg();
  const uint32_t sig = read32(in);
  if (!in.fail()) in.seekg(at);
  return sig;
}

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
  m_dataOffset = offsetOf(m_position) + 30 + m_nameLength + m_extraLength;

  if (m_compressedSize == kZip64Marker || m_uncompressedSize == kZip64Marker) {
    // Sizes beyond 4 GiB are not read; the entry fails, and the walk goes on past it when the
    // zip64 field says where its data ends.
    m_failed = true;
    uint64_t skip = 0;
    bool found = false;
    for (size_t p = 0; p + 4 <= extra.size();) {
      const auto u16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(extra[at]) | uint8_t(extra[at + 1]) << 8); };
      const uint16_t id = u16(p), len = u16(p + 2);
      if (id == 1) {
        size_t q = p + 4;
        uint64_t values[2] = {};
        int count = 0;
        for (; count < 2 && q + 8 <= p + 4 + len && q + 8 <= extra.size(); ++count, q += 8)
          for (int i = 7; i >= 0; --i) values[count] = values[count] << 8 | uint8_t(extra[q + i]);
        const int index = m_uncompressedSize == kZip64Marker ? 1 : 0;
        if (m_compressedSize == kZip64Marker && count > index) {
          skip = values[index];
          found = true;
        }
        break;
      }
      p += 4u + len;
    }
    if (m_compressedSize != kZip64Marker) {
      skip = m_compressedSize;
      found = true;
    }
    if (found && (streamEnd < 0 || static_cast<uint64_t>(m_dataOffset) + skip <= static_cast<uint64_t>(streamEnd)))
      in.seekg(m_dataOffset + static_cast<std::streamoff>(skip));
    else
      in.setstate(std::ios_base::failbit);
    return;
  }
  if ((m_flags & 8) && m_compressedSize == 0) {
    if (!findDescriptorSizes(streamEnd)) {
      m_failed = true;
      in.setstate(std::ios_base::failbit);
    }
    return;
  }
  if (streamEnd >= 0 && m_dataOffset + static_cast<std::streamoff>(m_compressedSize) > streamEnd) {
    m_failed = true;  // the data would run past the stream: nothing is read or allocated for it
    in.setstate(std::ios_base::failbit);
    return;
  }
  in.seekg(m_dataOffset + static_cast<std::streamoff>(m_compressedSize));
}

QLZipFileEntry::~QLZipFileEntry() = default;

// Sizes written after the data: deflated data is inflated to its end; other data is searched
// for a descriptor whose size field equals its distance from the data's start.
bool QLZipFileEntry::findDescriptorSizes(std::streamoff streamEnd) {
  std::istream& in = *m_in;
  in.seekg(m_dataOffset);
  uint64_t length = 0;
  if (m_method == 8) {
    z_stream zs{};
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
    in.clear();
    in.seekg(m_dataOffset + static_cast<std::streamoff>(length));
    uint32_t first = read32();
    if (first != kDescriptor) {
      in.seekg(m_dataOffset + static_cast<std::streamoff>(length));
    }
    m_crc = read32();
    read32();
    m_uncompressedSize = read32();
    if (in.fail()) return false;
    m_compressedSize = static_cast<uint32_t>(length);
    return length <= 0xFFFFFFFEu;
  }
  std::string window;
  uint64_t base = 0;  // offset of window[0] from the data's start
  char block[65536];
  for (;;) {
    in.read(block, sizeof block);
    const std::streamsize got = in.gcount();
    if (got <= 0) return false;
    window.append(block, static_cast<size_t>(got));
    for (size_t p = 0; p + 16 <= window.size(); ++p) {
      if (std::memcmp(window.data() + p, "PK\x07\x08", 4) != 0) continue;
      const auto u32 = [&](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(window.data() + at);
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
      };
      if (u32(p + 8) != base + p) continue;
      m_crc = u32(p + 4);
      m_compressedSize = u32(p + 8);
      m_uncompressedSize = u32(p + 12);
      in.clear();
      in.seekg(m_dataOffset + static_cast<std::streamoff>(base + p + 16));
      return true;
    }
    // Keep the last 15 bytes: a descriptor may straddle the blocks.
    if (window.size() > 15) {
      base += window.size() - 15;
      window.erase(0, window.size() - 15);
    }
    if (streamEnd >= 0 && static_cast<std::streamoff>(base) > streamEnd) return false;
  }
}

bool QLZipFileEntry::hasData() { return loadData(); }

bool QLZipFileEntry::loadData() {
  if (m_loaded) return !m_failed;
  m_loaded = true;
  if (m_failed || m_dataOffset < 0) {
    m_failed = true;
    return false;
  }
  std::istream& in = *m_in;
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
  dropStream();
  m_in = in;
  m_owned = owned;
  init();
}

void QLZipFile::init() {
  m_entries.clear();
  m_byName.clear();
  if (!m_in || m_in->fail()) return;
  std::streamoff end = -1;
  const std::streampos start = m_in->tellg();
  if (start != std::streampos(-1) && m_in->seekg(0, std::ios_base::end)) {
    end = offsetOf(m_in->tellg());
    m_in->seekg(start);
  }
  m_in->clear();
  for (;;) {
    const uint32_t sig = QLZipEntry::getSignature(*m_in);
    if (sig == kLocalHeader) {
      QLPtr<QLZipFileEntry> entry(new QLZipFileEntry(*m_in, end));
      m_entries.push_back(entry);
      m_byName.emplace(entry->getFileName(), entry.get());
    } else if (sig == kDescriptor) {
      m_in->ignore(16);
    } else {
      break;
    }
  }
  m_in->clear();
}

QLZipFileEntry* QLZipFile::getFileEntry(uint32_t index) const {
  return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

QLZipFileEntry* QLZipFile::getFileEntry(const UnicodeString& name) const {
  auto it = m_byName.find(name);
  return it == m_byName.end() ? nullptr : it->second;
}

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
