// Reads and edits a property-set stream held in memory; a property that was set must
// read back as written, and the document summary image stays 4096 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../src/propset.h"

using namespace miscfuncs::propset;

namespace {

// Length and bytes must both match; abort() makes the fuzzer report the input.
void mustRead(const std::vector<uint8_t>& s, const Fmtid& fmt, uint32_t id, bool doc, const void* want, size_t n) {
  std::vector<uint8_t> out;
  if (read(s, fmt, id, doc, &out) != 0 || out.size() != n || std::memcmp(out.data(), want, n) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> s(data, data + size);
  std::vector<uint8_t> out;
  for (uint32_t id : {0u, 1u, 2u, 4u, 14u, 0xFFFFFFFFu}) {
    for (const Fmtid* f : {&kSummary, &kDocSummary, &kUserDefined}) {
      // Arbitrary input may be refused, so results are ignored; each property is read without and
      // with an output buffer.
      read(s, *f, id, f != &kSummary, nullptr);
      read(s, *f, id, f != &kSummary, &out);
    }
  }
  readLinkBase(s, kUserDefined, &out);
  // Each edit starts again from s and is skipped when it yields nothing. Strings read back with
  // their NUL: "title" is 5 + 1 = 6 bytes.
  if (auto e = setSummary(s, 2, "title")) mustRead(*e, kSummary, 2, false, "title", 6);
  const int32_t number = 0x01020304;
  if (auto e = setSummary(s, 14, &number)) mustRead(*e, kSummary, 14, false, &number, 4);
  if (size <= kDocSummaryImage) {
    if (auto e = setDocSummary(s, 1, 14, "company", 0)) {
      if (e->size() != kDocSummaryImage) abort();
      mustRead(*e, kDocSummary, 14, true, "company", 8);
    }
    // Section 2 reads back through kUserDefined. The binary value is passed with its length and
    // returns as exactly 3 bytes, with no NUL added.
    if (auto e = setDocSummary(s, 2, 2, "\x01\x02\x03", 3)) mustRead(*e, kUserDefined, 2, true, "\x01\x02\x03", 3);
    if (auto e = setDocSummary(s, 2, 16, &number, 0)) mustRead(*e, kUserDefined, 16, true, &number, 4);
  }
  return 0;
}
