// The page decoder: reads segment after segment, keeps what later segments refer to, and
// builds the page bitmap.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "arith_decoder.h"
#include "huffman.h"
#include "input.h"
#include "jbig2/jbig2_bitmap.h"
#include "mmr_decoder.h"

namespace memstream {
class QXMemStream;
}

// Bits that number n things (codes of symbol and pattern indices).
inline int ceilLog2(uint64_t n) {
  int bits = 0;
  while ((uint64_t(1) << bits) < n) ++bits;
  return bits;
}

// Limits on what sizes read from a stream may cost.
struct JBIG2Limits {
  size_t maxBitmapBytes = size_t(128) << 20;
  size_t maxLiveBytes = size_t(512) << 20;
  uint32_t maxSymbols = 1u << 22;  // symbols of one dictionary or text region
  // Arithmetic decisions: a base and an allowance per input byte. Very compressible pages take
  // some ten thousand decisions per byte; far more means the sizes were made up.
  uint64_t baseDecisions = uint64_t(1) << 26;
  uint64_t decisionsPerByte = uint64_t(1) << 18;
};

// Rules of a caller that differ from the defaults: the PDF engine's entry fails on a
// damaged segment instead of delivering the page as it stands.
struct JBIG2Policy {
  bool failOnSegmentError = false;  // a segment that cannot be decoded fails the page
  bool endOfPageStops = false;      // an end-of-page segment (or a zero data length) ends the data
  bool highOpsAsOr = false;         // external combination operators 5 to 7 act as OR
  bool firstPageOnly = false;       // a second page information segment ends the data
};

class JBIG2SegmentList {
public:
  void add(std::unique_ptr<JBIG2Segment> s) { items_.push_back(std::move(s)); }
  JBIG2Segment* find(uint32_t segNum) const;
  // Takes the segment out, keeping the order of the rest.
  std::unique_ptr<JBIG2Segment> take(JBIG2Segment* s);
  size_t size() const { return items_.size(); }

private:
  std::vector<std::unique_ptr<JBIG2Segment>> items_;
};

struct JBIG2SegmentHeader {
  uint32_t number = 0;
  uint32_t type = 0;
  uint32_t dataLength = 0;
  std::vector<uint32_t> refs;
};

// Parameters of the text region decoding procedure.
struct JBIG2TextParams {
  bool huff = false, refine = false;
  int32_t w = 0, h = 0;
  uint32_t numInstances = 0;
  int logStrips = 0;
  int refCorner = 0;
  bool transposed = false;
  int combOp = 0;
  int defPixel = 0;
  int32_t dsOffset = 0;
  int rTemplate = 0;
  int32_t rAt[4] = {0, 0, 0, 0};
  int symCodeLen = 0;
  // Huffman tables: FS, DS, DT, RDW, RDH, RDX, RDY, RSIZE, symbol identifiers.
  const JBIG2HuffmanLine *fs = nullptr, *ds = nullptr, *dt = nullptr, *rdw = nullptr, *rdh = nullptr,
                         *rdx = nullptr, *rdy = nullptr, *rsize = nullptr, *symIds = nullptr;
};

class JBIG2PageDecoder {
public:
  explicit JBIG2PageDecoder(const JBIG2Limits& limits = JBIG2Limits(), const JBIG2Policy& policy = JBIG2Policy());
  ~JBIG2PageDecoder();

  // Decodes the globals (when present) and then the page's segments.
  void decode(const uint8_t* data, size_t length, const uint8_t* globals, size_t globalsLength);
  const JBIG2Bitmap* page() const { return page_.get(); }
  // Rows of the page as delivered: 0 for a striped page that never received a region.
  int32_t pageRows() const { return page_ && !pageStartsEmpty_ ? page_->height() : 0; }
  // Under failOnSegmentError: a segment could not be decoded.
  bool failed() const { return failed_; }

  // The decoding procedures, reading the current segment's data.
  std::unique_ptr<JBIG2Bitmap> decodeGeneric(bool mmr, int32_t w, int32_t h, int templ, bool tpgdon,
                                             const JBIG2Bitmap* skip, const int32_t at[8], int64_t mmrLength);
  std::unique_ptr<JBIG2Bitmap> decodeRefinement(int32_t w, int32_t h, int templ, bool tpgron,
                                                const JBIG2Bitmap& ref, int32_t dx, int32_t dy, const int32_t at[4]);
  std::unique_ptr<JBIG2Bitmap> decodeText(const JBIG2TextParams& p, const std::vector<const JBIG2Bitmap*>& syms);

private:
  bool readSegments(memstream::QXMemStream* stream, uint64_t size);
  bool readHeader(JBIG2SegmentHeader& h);
  // False ends the reading of segments.
  bool handleSegment(const JBIG2SegmentHeader& h, bool unknownLength);
  bool readPageInfo();
  bool readSymbolDict(const JBIG2SegmentHeader& h);
  void readTextRegion(const JBIG2SegmentHeader& h);
  void readPatternDict(const JBIG2SegmentHeader& h);
  void readHalftoneRegion(const JBIG2SegmentHeader& h);
  void readGenericRegion(const JBIG2SegmentHeader& h, bool unknownLength);
  void readRefinementRegion(const JBIG2SegmentHeader& h);

  struct RegionInfo {
    int32_t w = 0, h = 0, x = 0, y = 0;
    int op = 0;
  };
  bool readRegionInfo(RegionInfo& r);
  // Immediate regions go onto the page, intermediate ones into the segment list.
  void placeRegion(const JBIG2SegmentHeader& h, const RegionInfo& r, std::unique_ptr<JBIG2Bitmap> bm);
  // Grows a striped page of unknown height to reach `bottom`.
  void growPageTo(int64_t bottom);
  JBIG2Segment* findSegment(uint32_t segNum) const;
  void resetIntContexts();
  bool exhausted();

  JBIG2Limits limits_;
  JBIG2Policy policy_;
  bool failed_ = false;
  bool segmentDone_ = false;  // the current segment delivered its region, dictionary or table
  JBIG2MemoryBudget budget_;
  std::unique_ptr<JBIG2Bitmap> page_;
  uint32_t pageWidth_ = 0, pageHeight_ = 0;
  int defPixel_ = 0;
  bool pageStartsEmpty_ = false;

  JBIG2SegmentList globals_, pageSegs_;
  JBIG2SegmentList* current_ = &pageSegs_;

  JBIG2Input in_;
  JBIG2ArithDecoder arith_;
  JBIG2HuffDecoder huff_;
  JBIG2MmrDecoder mmr_;

  JBIG2ArithContexts genericCx_, refineCx_, idCx_;
  enum { IAAI, IADH, IADS, IADT, IADW, IAEX, IAFS, IAIT, IARDH, IARDW, IARDX, IARDY, IARI, kIntContexts };
  JBIG2ArithContexts intCx_[kIntContexts];
};
