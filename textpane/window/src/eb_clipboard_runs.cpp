// The attributed clipboard data of the edit box: runs of equal attributes.
// Any program can put data under the format's name, so the reader takes only
// data that describes exactly the text beside it.
#include <cstring>

#include "textpane/edit_box_wnd.h"

namespace QxEditbox {

namespace {

// Far more than any record writes (a face name has at most 31 units).
constexpr size_t kMaxDescriptor = 65536;

void putRunLength(std::string& out, int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

int32_t getRunLength(const std::string& in, size_t at) {
  uint32_t u = 0;
  for (int k = 0; k < 4; ++k) u |= uint32_t(static_cast<unsigned char>(in[at + size_t(k)])) << (8 * k);
  return static_cast<int32_t>(u);
}

}  // namespace

std::string EncodeClipboardRuns(const std::vector<EbAttr>& attrs) {
  std::string out;
  size_t start = 0;
  for (size_t i = 1; i <= attrs.size(); ++i) {
    if (i < attrs.size() && attrs[i] == attrs[start]) continue;
    if (i > start) {
      putRunLength(out, int32_t(i - start));
      std::string d;
      attrs[start].toString().toUTF8String(d);
      out += d;
      out.push_back('\0');
    }
    start = i;
  }
  putRunLength(out, 0);
  return out;
}

bool DecodeClipboardRuns(const std::string& data, int32_t textLength, std::vector<EbClipboardRun>& runs) {
  runs.clear();
  std::vector<EbClipboardRun> found;
  size_t at = 0;
  int64_t covered = 0;
  for (;;) {
    if (data.size() - at < 4) return false;  // no terminator
    const int32_t n = getRunLength(data, at);
    at += 4;
    if (n == 0) break;
    if (n < 0 || covered + n > textLength) return false;
    const size_t limit = std::min(data.size(), at + kMaxDescriptor + 1);
    const void* zero = std::memchr(data.data() + at, 0, limit - at);
    if (!zero) return false;  // no 0 byte, or a descriptor longer than any record writes
    const size_t end = static_cast<const char*>(zero) - data.data();
    const UnicodeString descriptor =
        UnicodeString::fromUTF8(icu::StringPiece(data.data() + at, int32_t(end - at)));
    found.push_back(EbClipboardRun{n, EbAttr(descriptor)});
    covered += n;
    at = end + 1;
  }
  // Global memory may come rounded up with zeros; anything else is foreign.
  for (size_t k = at; k < data.size(); ++k)
    if (data[k] != '\0') return false;
  if (covered != textLength) return false;
  runs = std::move(found);
  return true;
}

}  // namespace QxEditbox
