// The LZW decoding exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagesvc/gs_decode.h"

namespace {

// Codes packed most significant bit first (PDF) or least significant bit first (GIF).
std::string Pack(const std::vector<std::pair<int, int>>& codes, bool lsbFirst) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    if (lsbFirst) {
      acc |= uint32_t(code) << bits;
      bits += width;
      while (bits >= 8) {
        out += static_cast<char>(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    } else {
      acc = (acc << width) | uint32_t(code);
      bits += width;
      while (bits >= 8) {
        bits -= 8;
        out += static_cast<char>((acc >> bits) & 0xFF);
      }
    }
  }
  if (bits > 0) out += static_cast<char>(lsbFirst ? acc & 0xFF : (acc << (8 - bits)) & 0xFF);
  return out;
}

// GIF image data: the minimum code size byte and the codes in sub-blocks.
std::string GifData(int minCodeSize, const std::string& codes) {
  std::string out(1, static_cast<char>(minCodeSize));
  for (size_t at = 0; at < codes.size(); at += 255) {
    const std::string block = codes.substr(at, 255);
    out += static_cast<char>(block.size());
    out += block;
  }
  return out + std::string(1, '\0');
}

}  // namespace

TEST(LzwDecode, PdfExample) {
  const std::string data("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
  char* buffer = nullptr;
  int length = -1;
  EXPECT_EQ(DecodePdfData2(data.data(), static_cast<int>(data.size()), &buffer, &length, 1), 9);
  ASSERT_EQ(length, 10);
  EXPECT_EQ(std::string(buffer, 10), std::string("\x2D\x2D\x2D\x2D\x2D\x41\x2D\x2D\x2D\x42", 10));
  freeMem(&buffer);
  EXPECT_EQ(buffer, nullptr);
  freeMem(&buffer);  // a null pointer is left alone
  freeMem(nullptr);
}

TEST(LzwDecode, PdfEdgeCases) {
  char* buffer = nullptr;
  int length = -1;
  // A Clear and the End code: the bytes read, nothing decoded, no buffer.
  const std::string empty = Pack({{256, 9}, {257, 9}}, false);
  EXPECT_EQ(DecodePdfData2(empty.data(), static_cast<int>(empty.size()), &buffer, &length, 1),
            static_cast<int>(empty.size()));
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer, nullptr);

  // A code equal to the next free code: the previous string and its first byte.
  const std::string kwk = Pack({{256, 9}, {'a', 9}, {258, 9}, {257, 9}}, false);
  ASSERT_GT(DecodePdfData2(kwk.data(), static_cast<int>(kwk.size()), &buffer, &length, 1), 0);
  EXPECT_EQ(std::string(buffer, length), "aaa");
  freeMem(&buffer);

  // The End code in the first 1024 bytes of a 3000-byte input.
  std::string long_input = Pack({{256, 9}, {'x', 9}, {257, 9}}, false);
  long_input.resize(3000, 'z');
  EXPECT_EQ(DecodePdfData2(long_input.data(), 3000, &buffer, &length, 1), 1024);
  EXPECT_EQ(std::string(buffer, length), "x");
  freeMem(&buffer);

  // A code beyond the next free code is an error.
  const std::string invalid = Pack({{256, 9}, {'a', 9}, {300, 9}, {257, 9}}, false);
  EXPECT_EQ(DecodePdfData2(invalid.data(), static_cast<int>(invalid.size()), &buffer, &length, 1), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);

  // Empty or null input.
  EXPECT_EQ(DecodePdfData2(nullptr, 5, &buffer, &length, 1), -1);
  EXPECT_EQ(DecodePdfData2(invalid.data(), 0, &buffer, &length, 1), -1);
}

TEST(LzwDecode, PdfFullTableAcceptsOnlyClearAndEnd) {
  // 'a' repeated: every code adds an entry; code widths follow early change.
  std::vector<std::pair<int, int>> codes = {{256, 9}, {'a', 9}};
  int next = 258, width = 9, prev = 'a';
  (void)prev;
  for (int i = 0; next < 4096; ++i) {
    codes.push_back({next, width});  // always the KwKwK case
    ++next;
    if (next == (1 << width) - 1 && width < 12) ++width;
  }
  std::vector<std::pair<int, int>> full = codes;
  full.push_back({'b', 12});  // neither Clear nor End
  const std::string data = Pack(full, false);
  char* buffer = nullptr;
  int length = 0;
  EXPECT_EQ(DecodePdfData2(data.data(), static_cast<int>(data.size()), &buffer, &length, 1), -1);
  freeMem(&buffer);
  codes.push_back({256, 12});
  codes.push_back({'b', 9});
  codes.push_back({257, 9});
  const std::string ok = Pack(codes, false);
  ASSERT_GT(DecodePdfData2(ok.data(), static_cast<int>(ok.size()), &buffer, &length, 1), 0);
  EXPECT_EQ(buffer[length - 1], 'b');
  freeMem(&buffer);
}

TEST(LzwDecode, GifImages) {
  // 2 x 2 pixels, minimum code size 2: Clear 4, End 5; codes widen to 4 bits once entry 7 is made.
  const std::string codes = Pack({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}, true);
  const std::string data = GifData(2, codes);
  char* buffer = nullptr;
  int length = 0;
  EXPECT_EQ(DecodeGifDataBuf(data.data(), static_cast<int>(data.size()), 2, 2, 0, &buffer, &length),
            static_cast<int>(data.size()));
  ASSERT_EQ(length, 4);
  EXPECT_EQ(std::string(buffer, 4), std::string("\x01\x02\x03\x00", 4));
  freeMem(&buffer);

  // More data than pixels: only width x height bytes.
  EXPECT_GT(DecodeGifDataBuf(data.data(), static_cast<int>(data.size()), 3, 1, 0, &buffer, &length), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(buffer, 3), std::string("\x01\x02\x03", 3));
  freeMem(&buffer);

  // Interlaced: rows in pass order; too little data is an error (the buffer still handed out).
  const std::string rows = Pack({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}, true);
  const std::string inter = GifData(2, rows);
  EXPECT_GT(DecodeGifDataBuf(inter.data(), static_cast<int>(inter.size()), 1, 4, 1, &buffer, &length), 0);
  // Rows 0, 2, 1, 3 in the data: passes (0, 8), (4, 8), (2, 4), (1, 2).
  EXPECT_EQ(std::string(buffer, 4), std::string("\x01\x03\x02\x00", 4));
  freeMem(&buffer);
  EXPECT_EQ(DecodeGifDataBuf(inter.data(), static_cast<int>(inter.size()), 2, 4, 1, &buffer, &length), -1);
  EXPECT_NE(buffer, nullptr);
  freeMem(&buffer);

  // Invalid codes and empty input.
  const std::string bad = GifData(2, Pack({{4, 3}, {1, 3}, {7, 3}, {5, 3}}, true));
  EXPECT_EQ(DecodeGifDataBuf(bad.data(), static_cast<int>(bad.size()), 2, 2, 0, &buffer, &length), -1);
  freeMem(&buffer);
  buffer = nullptr;
  length = 99;
  EXPECT_EQ(DecodeGifDataBuf(nullptr, 10, 2, 2, 0, &buffer, &length), -1);
  EXPECT_EQ(length, 99);
  EXPECT_EQ(DecodeGifDataBuf(data.data(), 0, 2, 2, 0, &buffer, &length), -1);
  EXPECT_EQ(DecodeGifDataBuf(data.data(), static_cast<int>(data.size()), 100000, 100000, 0, &buffer, &length), -1);
  EXPECT_EQ(buffer, nullptr);
}
