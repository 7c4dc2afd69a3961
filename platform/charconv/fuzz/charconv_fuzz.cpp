// Every converter over outside bytes. Byte 0 picks the source code set, byte 1 the
// target, byte 2 the options: bit 0 a replacement character (else strict), bit 1
// big-endian UTF-16 output, bit 2 a big-endian UTF-16 source, bits 3-7 the capacity of
// a bounded conversion and the chunk size of the text path. The rest is the text: it
// is converted whole and into the bounded destination, the result back again, then
// through the text path's chunked conversion and its detection.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "charconv/charconv.h"
#include "charconv/commconv.h"

namespace {

const char* const kCodeSets[] = {
    "UTF-16", "WINDOWS31J", "Shift_JIS", "90MS-RKSJ-H", "90MSP-RKSJ-V", "83PV-RKSJ-H", "ADD-RKSJ-H", "EXT-RKSJ-V",
    "ISO-8859-1", "WinAnsiEncoding", "EUC-H", "EUC-V", "GB-EUC-H", "GBpc-EUC-V", "GBK-EUC-H", "GBKp-EUC-V", "B5pc-H",
    "ETen-B5-V", "ETenms-B5-H", "CNS-EUC-H", "KSC-EUC-H", "KSCpc-EUC-H", "KSCms-UHC-H", "KSCms-UHC-HW-V",
    "ISO-10646-UCS-2", "UNIJIS-UCS2-H", "UNIJIS-UTF16-V", "UNIGB-UCS2-H", "UNICNS-UCS2-V", "UNIKS-UCS2-H", "H", "V",
    "ADOBE-JAPAN-1", "ADOBE-GB1", "ADOBE-CNS-1", "ADOBE-KS-1", "NO-SUCH-SET",
};
const char* const kTextPathSets[] = {
    "WINDOWS31J", "Shift_JIS", "EUC-JP", "EUC-JP-FIX", "ISO-2022-JP", "Big5", "GBK", "KS_C_5601-1987",
    "ISO_8859-1", "UTF-8", "UTF-16", "ISO-10646-UCS-2", "ISO-10646-UCS-4", "KOI8-R",
};
template <size_t N>
const char* pick(const char* const (&names)[N], uint8_t b) {
  return names[b % N];
}

void viaCharconv(const char* from, const char* to, uint8_t options, const std::string& text) {
  charconv::Params p;
  p.replacement = options & 1 ? u'?' : 0;
  p.byteOrder = options & 2 ? 1 : 0;
  charconv::Converter* c = charconv::Charconv_Open(to, p);
  if (!c) return;
  std::string out;
  if (charconv::Charconv_Prepare(c, from, options & 4 ? 1 : 0)) {
    charconv::Charconv_Convert(c, text, out);
    std::string bounded(static_cast<size_t>(options >> 3), '\0');
    size_t written = 0;
    charconv::Charconv_ConvertInto(c, text, bounded.data(), bounded.size(), written);
    if (written > bounded.size()) std::abort();
  }
  charconv::Charconv_Close(c);
  // And back.
  charconv::Converter* back = charconv::Charconv_Open(from, p);
  if (!back) return;
  std::string again;
  if (charconv::Charconv_Prepare(back, to, p.byteOrder)) charconv::Charconv_Convert(back, out, again);
  charconv::Charconv_Close(back);
}

void viaTextPath(const char* from, const char* to, uint8_t options, const std::string& text) {
  const size_t chunk = static_cast<size_t>(options >> 3) + 1;
  std::string carried;
  uint32_t state = 0;
  for (size_t at = 0; at < text.size();) {
    std::string input = carried + text.substr(at, chunk);
    at += chunk;
    std::string output(4 * input.size() + 4, '\0');
    charconv::CommconvRecord r;
    r.input = reinterpret_cast<const uint8_t*>(input.data());
    r.inputCount = static_cast<uint32_t>(input.size());
    r.output = reinterpret_cast<uint8_t*>(output.data());
    r.outputCapacity = static_cast<uint32_t>(output.size());
    r.source.option = options & 4 ? 1 : 0;
    r.source.startFlag = at == chunk ? (options & 2) >> 1 : 0;
    if (charconv::Commconv_SetTarget(&r, &r.target, to) != 0) return;
    r.state = state;
    int32_t code = charconv::Commconv_SetSource(&r, &r.source, from);
    if (code == 0) code = charconv::Commconv_Convert(&r);
    charconv::Commconv_Release(&r);
    if (code != 0 && code != 12) return;
    if (r.consumed > input.size() || r.produced > output.size()) std::abort();
    state = r.state;
    carried = input.substr(r.consumed);
    if (carried.size() > 64) return;  // nothing taken from a long stretch: not this code set
  }
}

// The detection reads a file: one of this process, rewritten for each input.
void detect(const std::string& text) {
  static std::string path;
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/charconv-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    close(fd);
    path = pattern;
    std::atexit([] { unlink(path.c_str()); });
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  charconv::Commconv_Detect(path.c_str());
  charconv::DetectUnmarkedUtf16(text, true);
  charconv::DetectUnmarkedUtf16(text, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (64u << 10)) return 0;
  static const bool ready = charconv::Commconv_Initialize() && charconv::Commconv_Start();
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  viaCharconv(pick(kCodeSets, data[0]), pick(kCodeSets, data[1]), data[2], text);
  if (ready) {
    viaTextPath(pick(kTextPathSets, data[0]), pick(kTextPathSets, data[1]), data[2], text);
    detect(text);
  }
  return 0;
}
