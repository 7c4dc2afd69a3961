#include "hint_file.h"

#include <cstring>

namespace LAYOUTSCAN {

namespace {

bool readInt(std::istream& in, int32_t& v) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

template <size_t N>
bool readInts(std::istream& in, std::array<int32_t, N>& out) {
  out.fill(0);
  for (int32_t& v : out)
    if (!readInt(in, v)) return false;
  return true;
}

}  // namespace

bool readHintHeader(std::istream& in, HintsTD& hints) {
  char header[kHintHeaderSize];
  if (!in.read(header, sizeof header)) return false;
  int32_t h = 0, f = 0;
  std::memcpy(&h, header + 264, 4);
  std::memcpy(&f, header + 268, 4);
  hints.headerFlag = h;
  hints.footerFlag = f;
  return true;
}

void readHintRecords(std::istream& in, HintsTD& hints) {
  while (in) {
    int32_t type = 0, length = 0;
    if (!readInt(in, type) || !readInt(in, length)) return;
    switch (type) {
      case 1: {
        std::array<int32_t, 9> m{};
        const bool whole = readInts(in, m);
        hints.margins.push_back(m);  // a short record keeps its missing words 0
        if (!whole) return;
        break;
      }
      case 2: {
        int32_t key = -1, count = 0;
        if (!readInt(in, key) || !readInt(in, count)) return;
        if (count < 0 || length < 0 || static_cast<int64_t>(count) * 16 > length) return;
        auto& list = hints.lines[key];
        for (int32_t i = 0; i < count; ++i) {
          std::array<int32_t, 4> l{};
          if (!readInts(in, l)) return;
          list.push_back(l);
        }
        break;
      }
      case 3: {
        int32_t key = -1;
        std::array<int32_t, 5> b{};
        if (!readInt(in, key)) return;
        const bool whole = readInts(in, b);
        hints.boxes[key].push_back(b);
        if (!whole) return;
        break;
      }
      case 5: {
        int32_t n = 0;
        if (!readInt(in, n)) return;
        for (int32_t e = 0; e < n; ++e) {
          HintRegionTD r;
          if (!readInt(in, r.firstPage) || !readInt(in, r.lastPage) || !readInt(in, r.count)) return;
          for (int32_t k = 0; k < r.count; ++k) {
            std::array<unsigned char, 48> rec{};
            if (!in.read(reinterpret_cast<char*>(rec.data()), 48)) return;
            r.records.push_back(rec);
          }
          hints.regions.push_back(std::move(r));
        }
        break;
      }
      default:
        if (length < 0) return;  // would read the file in a circle
        in.seekg(length, std::ios::cur);
        break;
    }
  }
}

}  // namespace LAYOUTSCAN
