// A reader of the analyser's document record stream, written from the record form (a
// little-endian 32-bit code and value, the value being the payload's length for the
// codes that carry one) and the fixed payload layouts; and a stream buffer that fails
// after a given number of bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <string>
#include <vector>

namespace records {

struct Record {
  int32_t code = 0;
  int32_t value = 0;
  std::string payload;
  int32_t i32(size_t off) const {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(payload.at(off + i))) << (8 * i);
    return static_cast<int32_t>(v);
  }
  int32_t i16(size_t off) const {
    const uint16_t v = static_cast<uint16_t>(static_cast<unsigned char>(payload.at(off)) |
                                             (static_cast<unsigned char>(payload.at(off + 1)) << 8));
    return static_cast<int16_t>(v);
  }
  int32_t u8(size_t off) const { return static_cast<unsigned char>(payload.at(off)); }
  // A text record's UTF-16LE units as a byte-per-unit string (units above 0x7f as '?').
  std::string ascii() const {
    std::string s;
    for (size_t i = 0; i + 1 < payload.size(); i += 2) {
      const unsigned u = static_cast<unsigned char>(payload[i]) | (static_cast<unsigned char>(payload[i + 1]) << 8);
      s.push_back(u < 0x80 ? static_cast<char>(u) : '?');
    }
    return s;
  }
};

// The payload lengths the codes must carry (-1: any length, as for text).
inline int32_t expectedLength(int32_t code) {
  switch (code) {
    case 1: return 356;
    case 2: return 64;
    case 3: return 80;
    case 4: return 1408;
    case 5: return 120;
    case 6: return -1;
    case 7: case 20: return 8;
    default: return 0;
  }
}

// Every record of the bytes; ok turns false at a cut record or a length the code does
// not carry.
inline std::vector<Record> readAll(const std::string& bytes, bool* ok = nullptr) {
  std::vector<Record> out;
  size_t at = 0;
  bool good = true;
  auto word = [&](size_t off) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[off + i])) << (8 * i);
    return static_cast<int32_t>(v);
  };
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) { good = false; break; }
    Record r;
    r.code = word(at);
    r.value = word(at + 4);
    at += 8;
    const int32_t want = expectedLength(r.code);
    const int32_t len = want == 0 ? 0 : r.value;
    if ((want >= 0 && r.value != want) || len < 0 || bytes.size() - at < static_cast<size_t>(len)) { good = false; break; }
    r.payload = bytes.substr(at, static_cast<size_t>(len));
    at += static_cast<size_t>(len);
    out.push_back(std::move(r));
  }
  if (ok) *ok = good;
  return out;
}

// One table row as written: its header, the cell definitions, each column's content
// records (up to and without the cell end), then the row end.
struct RowRecords {
  Record header;
  std::vector<Record> definitions;
  std::vector<std::vector<Record>> contents;
  int32_t left() const { return header.i32(4); }
  int32_t height() const { return header.i32(8); }
  int32_t columns() const { return header.i32(16); }
  // Right edges of the columns in twips (the field holds the edge less 20).
  std::vector<int32_t> rightEdges() const {
    std::vector<int32_t> v;
    for (const Record& d : definitions) v.push_back(d.i32(4) + 20);
    return v;
  }
  std::string text(size_t column) const {
    std::string s;
    for (const Record& r : contents.at(column))
      if (r.code == 6) s += r.ascii();
    return s;
  }
};

// The rows from position at on; ok turns false when a row is not closed as the layout
// says (definitions, as many contents each closed by code 8, then code 9).
inline std::vector<RowRecords> readRows(const std::vector<Record>& recs, bool* ok = nullptr, size_t at = 0) {
  std::vector<RowRecords> rows;
  bool good = true;
  while (at < recs.size() && recs[at].code == 2) {
    RowRecords row;
    row.header = recs[at++];
    while (at < recs.size() && recs[at].code == 3) row.definitions.push_back(recs[at++]);
    for (size_t c = 0; c < row.definitions.size() && good; ++c) {
      std::vector<Record> content;
      while (at < recs.size() && recs[at].code != 8 && recs[at].code != 9) content.push_back(recs[at++]);
      if (at >= recs.size() || recs[at].code != 8) good = false;
      else ++at;
      row.contents.push_back(std::move(content));
    }
    if (!good || at >= recs.size() || recs[at].code != 9) { good = false; rows.push_back(std::move(row)); break; }
    ++at;
    rows.push_back(std::move(row));
  }
  if (ok) *ok = good;
  return rows;
}

// A stream buffer that takes limit bytes and then fails every write.
class FailingBuffer : public std::streambuf {
public:
  explicit FailingBuffer(size_t limit) : limit_(limit) {}
  std::string taken;

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (taken.size() >= limit_) return traits_type::eof();
    taken.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const size_t room = limit_ > taken.size() ? limit_ - taken.size() : 0;
    const size_t k = std::min(room, static_cast<size_t>(n));
    taken.append(s, k);
    return static_cast<std::streamsize>(k);
  }

private:
  size_t limit_;
};

}  // namespace records
