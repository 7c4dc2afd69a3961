// Test helpers: memory blocks that free themselves, and one-call filter runs.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "filters/filters.h"

using Bytes = std::vector<uint8_t>;

struct Block {
  FtCMemBlockTD b;
  Block() { MemInit(&b); }
  explicit Block(const Bytes& v) {
    MemInit(&b);
    MemWriteData(&b, v.data(), static_cast<int32_t>(v.size()));
  }
  explicit Block(const std::string& s) : Block(Bytes(s.begin(), s.end())) {}
  ~Block() { MemClear(&b); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  FtCMemBlockTD* operator&() { return &b; }
  Bytes bytes() const { return b.data ? Bytes(b.data, b.data + b.length) : Bytes(); }
  std::string text() const { return b.data ? std::string(b.data, b.data + b.length) : std::string(); }
};

inline FilterPropTD Prop(int32_t kind) {
  FilterPropTD p{};
  p.kind = kind;
  return p;
}

// Decodes with one filter: the result code and the output.
struct Decoded {
  int rc;
  Bytes out;
};
// The input is lent in a buffer of its exact size, so that the sanitizer build
// catches any read past its end.
inline Decoded Decode(const Bytes& in, FilterPropTD prop) {
  unsigned char* exact = static_cast<unsigned char*>(std::malloc(in.empty() ? 1 : in.size()));
  if (!in.empty()) std::memcpy(exact, in.data(), in.size());
  FtCMemBlockTD src{static_cast<int32_t>(in.size()), 0, static_cast<int32_t>(in.size()), exact};
  Block dst;
  int rc = InflateStream(&src, &dst, prop);
  std::free(exact);
  return {rc, dst.bytes()};
}
inline Decoded Decode(const std::string& in, FilterPropTD prop) { return Decode(Bytes(in.begin(), in.end()), prop); }
inline Decoded Encode(const Bytes& in, FilterPropTD prop, Ft_BufType type = FT_BUF_LAST) {
  Block src(in), dst;
  int rc = DeflateStream(&src, &dst, prop, type);
  return {rc, dst.bytes()};
}

inline Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (uint8_t& c : v) c = static_cast<uint8_t>(rng());
  return v;
}

// Bytes with long runs, repeats and text, as real streams have.
inline Bytes StructuredBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v;
  const std::string words[] = {"BT ", "/F1 12 Tf ", "(Hello) Tj ", "ET\n", "0 0 m ", "100 200 l S\n"};
  while (v.size() < n) {
    switch (rng() % 3) {
      case 0: v.insert(v.end(), rng() % 300 + 1, static_cast<uint8_t>(rng())); break;
      case 1: {
        const std::string& w = words[rng() % 6];
        v.insert(v.end(), w.begin(), w.end());
        break;
      }
      default: v.push_back(static_cast<uint8_t>(rng())); break;
    }
  }
  v.resize(n);
  return v;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
