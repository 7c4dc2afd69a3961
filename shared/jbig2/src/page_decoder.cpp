#include "page_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "filters/filters.h"
#include "jbig2/jbig2.h"
#include "memstream/memstream.h"

JBIG2Segment* JBIG2SegmentList::find(uint32_t segNum) const {
  for (const auto& s : items_)
    if (s->segNum() == segNum) return s.get();
  return nullptr;
}

std::unique_ptr<JBIG2Segment> JBIG2SegmentList::take(JBIG2Segment* s) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (it->get() == s) {
      std::unique_ptr<JBIG2Segment> out = std::move(*it);
      items_.erase(it);
      return out;
    }
  return nullptr;
}

JBIG2PageDecoder::JBIG2PageDecoder(const JBIG2Limits& limits, const JBIG2Policy& policy)
    : limits_(limits), policy_(policy) {
  budget_.maxBitmapBytes = limits.maxBitmapBytes;
  budget_.maxLiveBytes = limits.maxLiveBytes;
  arith_.setInput(&in_);
  huff_.setInput(&in_);
  mmr_.setInput(&in_);
}

// Segments hold bitmaps charged to the budget: they go before it.
JBIG2PageDecoder::~JBIG2PageDecoder() = default;

JBIG2Segment* JBIG2PageDecoder::findSegment(uint32_t segNum) const {
  if (JBIG2Segment* s = globals_.find(segNum)) return s;
  return pageSegs_.find(segNum);
}

void JBIG2PageDecoder::resetIntContexts() {
  for (auto& cx : intCx_) cx.reset(512);
}

bool JBIG2PageDecoder::exhausted() { return arith_.exhausted() || in_.overrun(); }

void JBIG2PageDecoder::decode(const uint8_t* data, size_t length, const uint8_t* globals, size_t globalsLength) {
  auto run = [&](const uint8_t* bytes, size_t n) {
    std::unique_ptr<memstream::QXMemStream> s(QXMemStream_Create(0));
    if (!s) return;
    if (n) s->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    if (!*s) return;
    // Memory running out ends the reading like damaged data; the page stays as it is.
    try {
      readSegments(s.get(), n);
    } catch (const std::exception&) {
    }
  };
  arith_.setDecisionLimit(limits_.baseDecisions + limits_.decisionsPerByte * (uint64_t(length) + globalsLength));
  if (globals && globalsLength) {
    current_ = &globals_;
    run(globals, globalsLength);
  }
  current_ = &pageSegs_;
  if (data && length) run(data, length);
}

bool JBIG2PageDecoder::readHeader(JBIG2SegmentHeader& h) {
  uint32_t flags, b;
  if (!in_.u32(h.number) || !in_.u8(flags) || !in_.u8(b)) return false;
  h.type = flags & 0x3F;
  uint64_t count = b >> 5;
  if (count == 7) {
    uint32_t rest;
    if (!in_.u8(rest)) return false;
    uint32_t lo;
    if (!in_.u16(lo)) return false;
    count = (uint64_t(b & 0x1F) << 24) | (uint64_t(rest) << 16) | lo;
    // One retention bit for this segment and one for each referred segment.
    const uint64_t retention = (count + 8) / 8;
    if (retention > in_.remaining()) return false;
    in_.seek(in_.pos() + retention);
  } else if (count > 4) {
    return false;
  }
  const unsigned refSize = h.number <= 256 ? 1 : h.number <= 65536 ? 2 : 4;
  if (count * refSize > in_.remaining()) return false;
  h.refs.clear();
  h.refs.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t r;
    if (!(refSize == 1 ? in_.u8(r) : refSize == 2 ? in_.u16(r) : in_.u32(r))) return false;
    h.refs.push_back(r);
  }
  uint32_t page;
  if (!((flags & 0x40) ? in_.u32(page) : in_.u8(page))) return false;
  return in_.u32(h.dataLength);
}

namespace {

bool isRegion(uint32_t type) { return (type >= 4 && type <= 7) || (type >= 20 && type <= 43); }

bool isImmediateRegion(uint32_t type) {
  switch (type) {
    case 6: case 7: case 22: case 23: case 38: case 39: case 42: case 43: return true;
    default: return false;
  }
}

// Segments whose decoding delivers a region, a dictionary or a table.
bool delivers(uint32_t type) {
  switch (type) {
    case 0: case 4: case 6: case 7: case 16: case 20: case 22: case 23: case 36: case 38: case 39:
    case 40: case 42: case 43: case 53:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool JBIG2PageDecoder::readSegments(memstream::QXMemStream* stream, uint64_t size) {
  in_.open(stream->rdbuf(), size);
  huff_.setInput(&in_);
  while (in_.pos() < size) {
    in_.setEnd(size);
    in_.clearOverrun();
    JBIG2SegmentHeader h;
    if (!readHeader(h)) return false;
    if (isRegion(h.type) && !page_) {
      if (policy_.failOnSegmentError && isImmediateRegion(h.type)) failed_ = true;
      return false;
    }
    if (policy_.endOfPageStops && (h.type == 49 || h.dataLength == 0)) return true;
    if (policy_.firstPageOnly && h.type == 48 && page_) return true;
    const uint64_t start = in_.pos();
    uint64_t length = h.dataLength;
    const bool unknownLength = h.dataLength == 0xFFFFFFFFu;
    if (unknownLength) {
      // Only an immediate generic region may leave its length open; its data end with a
      // marker and the row count.
      if (h.type != 38) return false;
      uint32_t flags = 0;
      if (!in_.seek(start + 17) || !in_.u8(flags)) return false;
      const bool mmr = flags & 1;
      const uint64_t from = start + 18 + (mmr ? 0 : ((flags >> 1) & 3) == 0 ? 8 : 2);
      if (!in_.seek(std::min(from, size))) return false;
      const int m0 = mmr ? 0x00 : 0xFF, m1 = mmr ? 0x00 : 0xAC;
      int prev = -1;
      length = 0;
      for (int c; (c = in_.get()) >= 0; prev = c)
        if (prev == m0 && c == m1) {
          length = in_.pos() + 4 - start;
          break;
        }
      if (length == 0 || !in_.seek(start)) return false;
    }
    in_.setEnd(start + length);
    huff_.reset();
    segmentDone_ = false;
    const bool go = handleSegment(h, unknownLength);
    if (policy_.failOnSegmentError && ((!go && h.type != 48) || (delivers(h.type) && !segmentDone_) ||
                                       (h.type == 48 && !page_))) {
      failed_ = true;
      return false;
    }
    const uint64_t consumed = in_.pos() - start;
    if (!go || in_.overrun() || consumed > length || length - consumed > 65536) return false;
    in_.setEnd(size);
    if (start + length > size) return false;
    in_.seek(start + length);
  }
  return true;
}

bool JBIG2PageDecoder::handleSegment(const JBIG2SegmentHeader& h, bool unknownLength) {
  switch (h.type) {
    case 0:
      return readSymbolDict(h);
    case 4: case 6: case 7:
      readTextRegion(h);
      return true;
    case 16:
      readPatternDict(h);
      return true;
    case 20: case 22: case 23:
      readHalftoneRegion(h);
      return true;
    case 36: case 38: case 39:
      readGenericRegion(h, unknownLength);
      return true;
    case 40: case 42: case 43:
      readRefinementRegion(h);
      return true;
    case 48:
      return readPageInfo();
    case 53: {
      auto table = JBIG2ReadCodeTable(in_, huff_, h.number);
      if (table) {
        current_->add(std::move(table));
        segmentDone_ = true;
      }
      return true;
    }
    default:
      // End of stripe, end of page, end of file, profiles, extensions and reserved types.
      in_.seek(std::min(in_.end(), in_.pos() + h.dataLength));
      return true;
  }
}

bool JBIG2PageDecoder::readPageInfo() {
  uint32_t w, h, xres, yres, flags, striping;
  if (!in_.u32(w) || !in_.u32(h) || !in_.u32(xres) || !in_.u32(yres) || !in_.u8(flags) || !in_.u16(striping))
    return false;
  pageWidth_ = w;
  pageHeight_ = h;
  defPixel_ = (flags >> 2) & 1;
  pageStartsEmpty_ = false;
  const uint32_t created = h == 0xFFFFFFFFu ? (striping & 0x7FFF) : h;
  page_.reset();
  if (w > static_cast<uint32_t>(INT32_MAX) || created > static_cast<uint32_t>(INT32_MAX)) return false;
  page_ = JBIG2Bitmap::make(static_cast<int32_t>(w), static_cast<int32_t>(created), &budget_);
  if (!page_ && h == 0xFFFFFFFFu && created == 0 && w > 0) {
    // A striped page may start with no rows; it grows as regions arrive.
    page_ = JBIG2Bitmap::make(static_cast<int32_t>(w), 1, &budget_);
    if (page_) pageStartsEmpty_ = true;
  }
  if (!page_) return false;
  page_->fill(defPixel_);
  return true;
}

void JBIG2PageDecoder::growPageTo(int64_t bottom) {
  if (!page_ || pageHeight_ != 0xFFFFFFFFu) return;
  if (pageStartsEmpty_ && bottom > 0) {
    pageStartsEmpty_ = false;
    auto fresh = JBIG2Bitmap::make(page_->width(), static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX)), &budget_);
    if (fresh) {
      fresh->fill(defPixel_);
      page_ = std::move(fresh);
    }
    return;
  }
  if (bottom > page_->height() && bottom <= INT32_MAX) page_->growHeight(static_cast<int32_t>(bottom), defPixel_ != 0);
}

namespace {

// The decoded rows of the page in a buffer from malloc (n bytes), the bits after the last
// pixel of each row 0; none when it is too large for the callers' lengths or memory runs out.
unsigned char* copyPage(const JBIG2PageDecoder& d, const JBIG2Bitmap& page, size_t& n) {
  n = static_cast<size_t>(d.pageRows()) * static_cast<size_t>(page.rowLength());
  if (n > static_cast<size_t>(INT32_MAX)) return nullptr;
  unsigned char* buf = static_cast<unsigned char*>(std::malloc(n ? n : 1));
  if (!buf) return nullptr;
  if (n) std::memcpy(buf, page.data(), n);
  if (page.width() & 7) {
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - (page.width() & 7)));
    for (size_t i = static_cast<size_t>(page.rowLength()) - 1; i < n; i += static_cast<size_t>(page.rowLength()))
      buf[i] &= mask;
  }
  return buf;
}

}  // namespace

extern "C" int Jbig2DecodeData(const unsigned char* data, int32_t size, unsigned char** out, int32_t* outSize) {
  if (!out || !outSize) return 1;
  try {
    JBIG2Policy policy;
    policy.failOnSegmentError = policy.endOfPageStops = policy.highOpsAsOr = policy.firstPageOnly = true;
    // The page goes out through the stream filters, which refuse more than their decoded-size
    // limit: no bitmap of the decoding may be larger (a page of just that size still fits).
    JBIG2Limits limits;
    const size_t decodedLimit = static_cast<size_t>(std::max(Ft_MaxDecodedLength(), 0));
    limits.maxBitmapBytes = std::min(limits.maxBitmapBytes, decodedLimit + 1 + JBIG2Bitmap::kOverhead);
    JBIG2PageDecoder d(limits, policy);
    d.decode(data, size > 0 ? static_cast<size_t>(size) : 0, nullptr, 0);
    const JBIG2Bitmap* page = d.page();
    if (d.failed() || !page) return 1;
    size_t n = 0;
    unsigned char* buf = copyPage(d, *page, n);
    if (!buf) return 1;
    *out = buf;
    *outSize = static_cast<int32_t>(n);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

extern "C" int JBIG2_Decode(const unsigned char* data, int32_t length, const unsigned char* globals,
                            int32_t globalsLength, unsigned char** out, int32_t* outLength) {
  if (out) *out = nullptr;
  if (outLength) *outLength = 0;
  if (!out || !outLength) return 0;
  try {
    JBIG2PageDecoder d;
    d.decode(data, length > 0 ? static_cast<size_t>(length) : 0, globals,
             globalsLength > 0 ? static_cast<size_t>(globalsLength) : 0);
    const JBIG2Bitmap* page = d.page();
    if (!page || d.pageRows() == 0) return 0;
    size_t n = 0;
    unsigned char* buf = copyPage(d, *page, n);
    if (!buf) return 1;
    *out = buf;
    *outLength = static_cast<int32_t>(n);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
