// Small routines of the linearized writer: cross-reference stream rows, the
// copier's white-space test, hint table bit widths and packing, and the hint
// stream object's dictionary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "fpbase/environment.h"

namespace PDF_Linearizer {

// One entry of a cross-reference stream: type 0 free, 1 at a body offset,
// 2 inside an object stream (value is then the stream's number).
struct XrefStreamEntry {
  uint8_t type = 0;
  uint32_t value = 0;
  uint16_t index = 0;
};

// Stores the low `width` bytes of value, most significant first.
bool PutBigEndian(uint8_t* dest, int64_t avail, int64_t& written, uint64_t value, int width);

// One binary row: type (1 byte), value (width bytes; type 1 shifted by
// offsetShift), index (1 byte).
bool PackXrefStreamEntry(uint8_t* dest, int64_t avail, const XrefStreamEntry& entry, int width,
                         uint32_t offsetShift);

// Bytes of the value field: enough for the largest value, at least one.
int XrefValueWidth(uint64_t largest);

bool IsWhiteSpace(uint8_t c);

// 0, 8, 16 or 32 bits, so packed hint values always start on a byte.
int BitWidth(uint32_t value);

// Packs count values of width bits from (bytePos, bitPos), MSB first; bits
// already in a partly filled byte stay. Written values are set to 0.
void PackBits(int width, size_t count, uint32_t* values, uint8_t* buffer, size_t& bytePos, int& bitPos);

// What the page offset hint table's header is made of.
struct PageOffsetMeasures {
  uint32_t leastObjects = 0, greatestObjects = 0;
  uint32_t firstPageLocation = 0;  // body offset of the first page's page object
  uint32_t leastLength = 0, greatestLength = 0;
  uint32_t greatestSharedRefs = 0;  // most shared-object references of one page
  uint32_t largestSharedId = 0;     // largest shared-object identifier referenced
};

// Bit widths of the per-page columns that follow the header.
struct PageOffsetWidths {
  int objects = 0, length = 0, contentLength = 0, sharedRefs = 0, sharedId = 0, numerator = 0;
};

// The 36-byte header of the page offset hint table.
std::string BuildPageOffsetHeader(const PageOffsetMeasures& m, PageOffsetWidths& w);

// Body offsets and written lengths of output objects, by output number.
using OffsetMap = std::map<uint32_t, uint32_t>;

// The 16-byte generic hint table of a group of count objects numbered from
// first: empty when the group is empty or an offset or length is missing.
std::string BuildGenericHintTable(uint32_t first, uint32_t count, const OffsetMap& offsets,
                                  const OffsetMap& lengths);

// The 22-byte extended generic hint table; count already includes the
// group's shared references where the group has them.
std::string BuildExtendedGenericHintTable(uint32_t first, uint32_t count, const OffsetMap& offsets,
                                          const OffsetMap& lengths);

// The values of the linearization parameter dictionary.
struct LinearizationValues {
  uint32_t number = 0;  // its object number
  uint32_t L = 0, H1 = 0, H2 = 0, O = 0, E = 0, N = 0, T = 0, P = 0;
};

// The whole dictionary object; /P only for a first page other than page 0.
std::string BuildLinearizationDictionary(const LinearizationValues& v);

// One 20-byte entry of a cross-reference table for an object in use.
std::string FormatXrefTableEntry(uint32_t offset);

// True for an empty text or one of hexadecimal digits only.
bool IsHexText(const std::string& text);
// Two upper-case hexadecimal digits for every byte.
void HexEncode(std::string& text);

// The file header: the version line (raised to 1.3 at least), the binary
// comment and, when kept, the source's header comment. False for a version
// line longer than 16 characters.
bool BuildHeader(std::string versionHeader, const std::string& headerComment, bool keepHeaderComment,
                 std::string& out);

// Where the first-page cross-reference section starts: after the header and
// the widest linearization dictionary, so a long header comment never runs
// into it.
uint32_t FirstPageXrefOffset(const std::string& headerText);

// Bytes held at the start of the body for the first-page section: its
// entries of 20 bytes, the subsection line and the trailer's room.
uint64_t FirstPageReservation(uint32_t xrefOffset, uint64_t entries, uint64_t trailerRoom);

// Replaces the second file identifier by 16 fresh random bytes as 32
// upper-case hexadecimal digits; false, with the text kept, when the source
// of randomness fails.
bool RenewSecondFileId(std::string& text, fpbase::Random& random);

// True when the output path names the source file, by any spelling or link.
// An output that does not exist yet is never the source.
bool NamesSameFile(const std::string& source, const std::string& output);

// Decimal text of a 32-bit value.
std::string FormatUnsigned(uint32_t value);

// Table positions inside the uncompressed hint data and the features present.
struct HintTablePositions {
  uint32_t S = 0, T = 0, O = 0, A = 0, E = 0, V = 0, I = 0, C = 0, L = 0, R = 0;
  bool hasThumbnails = false, hasThreads = false, hasNames = false, hasAcroForm = false, hasInfo = false,
       hasStructTree = false, hasPageLabels = false, hasKind8 = false;
};

// 100 + minor of a "%PDF-1.x" header, 200 for "%PDF-2.0", otherwise.
int VersionCode(const std::string& header, int otherwise);

// The hint stream object up to and including "stream\r\n". versionCode is
// 104 for "%PDF-1.4", 105 for "%PDF-1.5" and so on.
std::string BuildHintStreamHeader(uint32_t objectNumber, uint32_t dataLength, uint32_t totalLength,
                                  const HintTablePositions& p, int versionCode);

}  // namespace PDF_Linearizer
