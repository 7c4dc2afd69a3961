// Property-set streams (the published OLE layout) read and edited in memory; every count
// and offset is checked against the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace miscfuncs::propset {

struct Fmtid {
  uint8_t bytes[16];
};
extern const Fmtid kSummary, kDocSummary, kUserDefined;

// The reading of one property: without out, its size (0 when absent, -1 on bad data);
// with out, 0 and the value's bytes (0 and out untouched when absent). The document
// summary reader also gives 2-byte integers, byte blocks and the dictionary (id 0).
int32_t read(const std::vector<uint8_t>& stream, const Fmtid& fmt, uint32_t id, bool docSummary,
             std::vector<uint8_t>* out);
// Identifier 2 of the document summary streams: the property the dictionary names
// "_PID_LINKBASE"; -1 without one.
int32_t readLinkBase(const std::vector<uint8_t>& stream, const Fmtid& fmt, std::vector<uint8_t>* out);

// The summary-information stream after setting a property (an empty stream is made
// anew); none for a refused identifier or bad data.
std::optional<std::vector<uint8_t>> setSummary(const std::vector<uint8_t>& stream, uint32_t id, const void* value);
// The document summary stream (an image of 4096 bytes) after setting a property of the
// section of that kind; none when refused, on bad data or when it would outgrow 4096.
std::optional<std::vector<uint8_t>> setDocSummary(const std::vector<uint8_t>& stream, int32_t kind, uint32_t id,
                                                  const void* value, int32_t length);

constexpr size_t kDocSummaryImage = 4096;

}  // namespace miscfuncs::propset
