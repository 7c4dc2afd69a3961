// Region segments and the pattern dictionary.
#include <algorithm>

#include "filters/ccitt_codec.h"
#include "page_decoder.h"

namespace {

bool intermediate(uint32_t type) { return type == 4 || type == 20 || type == 36 || type == 40; }

// Bytes held against the budget for as long as the holder lives.
class Reservation {
public:
  Reservation(JBIG2MemoryBudget& b, size_t n) : b_(b), n_(n), ok_(b.reserve(n)) {}
  ~Reservation() {
    if (ok_) b_.release(n_);
  }
  bool ok() const { return ok_; }

private:
  JBIG2MemoryBudget& b_;
  size_t n_;
  bool ok_;
};

}  // namespace

bool JBIG2PageDecoder::readRegionInfo(RegionInfo& r) {
  uint32_t w, h, x, y, flags;
  if (!in_.u32(w) || !in_.u32(h) || !in_.u32(x) || !in_.u32(y) || !in_.u8(flags)) return false;
  if (w > static_cast<uint32_t>(INT32_MAX) || h > static_cast<uint32_t>(INT32_MAX)) return false;
  r.w = static_cast<int32_t>(w);
  r.h = static_cast<int32_t>(h);
  r.x = static_cast<int32_t>(x);
  r.y = static_cast<int32_t>(y);
  r.op = static_cast<int>(flags & 7);
  return true;
}

void JBIG2PageDecoder::placeRegion(const JBIG2SegmentHeader& h, const RegionInfo& r, std::unique_ptr<JBIG2Bitmap> bm) {
  if (!bm) return;
  segmentDone_ = true;
  if (intermediate(h.type)) {
    bm->setSegNum(h.number);
    current_->add(std::move(bm));
    return;
  }
  growPageTo(int64_t(r.y) + bm->height());
  const int op = policy_.highOpsAsOr && r.op > 4 ? 0 : r.op;
  if (!pageStartsEmpty_) page_->combine(*bm, r.x, r.y, op);
}

void JBIG2PageDecoder::readGenericRegion(const JBIG2SegmentHeader& h, bool unknownLength) {
  RegionInfo r;
  uint32_t flags;
  if (!readRegionInfo(r) || !in_.u8(flags)) return;
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const bool tpgdon = (flags >> 3) & 1;
  int32_t at[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (!mmr)
    for (int i = 0; i < (templ == 0 ? 8 : 2); ++i)
      if (!in_.s8(at[i])) return;
  // Data of unknown length end with a marker and a row count, which are not region data.
  if (unknownLength && in_.end() >= in_.pos() + 4) in_.setEnd(in_.end() - 4);
  const int64_t mmrLength = static_cast<int64_t>(in_.remaining());
  if (!mmr) {
    genericCx_.reset(templ == 0 ? 65536 : templ == 1 ? 8192 : 1024);
    arith_.start();
  }
  auto bm = decodeGeneric(mmr, r.w, r.h, templ, tpgdon, nullptr, at, mmrLength);
  placeRegion(h, r, std::move(bm));
}

void JBIG2PageDecoder::readRefinementRegion(const JBIG2SegmentHeader& h) {
  RegionInfo r;
  uint32_t flags;
  if (!readRegionInfo(r) || !in_.u8(flags)) return;
  const int templ = static_cast<int>(flags & 1);
  const bool tpgron = (flags >> 1) & 1;
  int32_t at[4] = {0, 0, 0, 0};
  if (templ == 0)
    for (int i = 0; i < 4; ++i)
      if (!in_.s8(at[i])) return;
  if (h.refs.size() > 1) return;
  std::unique_ptr<JBIG2Bitmap> ownRef;
  const JBIG2Bitmap* ref = nullptr;
  JBIG2Segment* referred = nullptr;
  if (h.refs.size() == 1) {
    referred = findSegment(h.refs[0]);
    if (!referred || referred->type() != JBIG2Segment::kBitmap) return;
    ref = static_cast<const JBIG2Bitmap*>(referred);
  } else {
    // Refines what the page holds under the region.
    growPageTo(int64_t(r.y) + r.h);
    if (pageStartsEmpty_) return;
    ownRef = page_->extractRect(r.x, r.y, r.w, r.h, &budget_);
    if (!ownRef) return;
    ref = ownRef.get();
  }
  refineCx_.reset(templ ? 1024 : 8192);
  arith_.start();
  auto bm = decodeRefinement(r.w, r.h, templ, tpgron, *ref, 0, 0, at);
  if (referred) {
    // The referred region is used up.
    if (!globals_.take(referred)) pageSegs_.take(referred);
  }
  placeRegion(h, r, std::move(bm));
}

void JBIG2PageDecoder::readPatternDict(const JBIG2SegmentHeader& h) {
  uint32_t flags, pw, ph, grayMax;
  if (!in_.u8(flags) || !in_.u8(pw) || !in_.u8(ph) || !in_.u32(grayMax)) return;
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  if (pw == 0 || ph == 0) return;
  const uint64_t count = uint64_t(grayMax) + 1;
  const uint64_t width = count * pw;
  if (!JBIG2Bitmap::sizeOk(static_cast<int64_t>(std::min<uint64_t>(width, INT64_MAX)), ph)) return;
  // Each pixel of the patterns is a decision of its own (an MMR row at most the codec's widest):
  // more than the data allows would only be cut into millions of blank patterns.
  if (count > limits_.maxSymbols || (mmr ? width > uint64_t(ccitt::kMaxColumns) : width * ph > arith_.decisionsLeft()))
    return;
  // The patterns together hold no more pixels than the page they can fill: the page as
  // declared, or, before a page or on a striped one, the largest page a bitmap may be.
  const uint64_t largestPage = uint64_t(limits_.maxBitmapBytes) * 8;
  const uint64_t pageArea = page_ && pageHeight_ != 0xFFFFFFFFu ? uint64_t(pageWidth_) * pageHeight_ : largestPage;
  if (width * ph > std::min(pageArea, largestPage)) return;
  const int32_t at[8] = {-static_cast<int32_t>(pw), 0, -3, -1, 2, -2, -2, -2};
  if (!mmr) {
    genericCx_.reset(templ == 0 ? 65536 : templ == 1 ? 8192 : 1024);
    arith_.start();
  }
  auto all = decodeGeneric(mmr, static_cast<int32_t>(width), static_cast<int32_t>(ph), templ, false, nullptr, at,
                           static_cast<int64_t>(in_.remaining()));
  if (!all) return;
  auto dict = std::make_unique<JBIG2PatternDict>(h.number);
  dict->patterns.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    auto p = all->extractRect(static_cast<int32_t>(i * pw), 0, static_cast<int32_t>(pw), static_cast<int32_t>(ph),
                              &budget_);
    if (!p) return;
    dict->patterns.push_back(std::move(p));
  }
  current_->add(std::move(dict));
  segmentDone_ = true;
}

void JBIG2PageDecoder::readHalftoneRegion(const JBIG2SegmentHeader& h) {
  RegionInfo r;
  uint32_t flags, gw, gh, rx, ry;
  int32_t gx, gy;
  if (!readRegionInfo(r) || !in_.u8(flags) || !in_.u32(gw) || !in_.u32(gh) || !in_.s32(gx) || !in_.s32(gy) ||
      !in_.u16(rx) || !in_.u16(ry))
    return;
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const bool enableSkip = (flags >> 3) & 1;
  const int combOp = static_cast<int>((flags >> 4) & 7);
  const int defPixel = static_cast<int>((flags >> 7) & 1);
  if (r.w == 0 || r.h == 0 || gh == 0 || r.w >= INT32_MAX / r.h || gw >= INT32_MAX / gh) return;
  if (h.refs.size() != 1) return;
  JBIG2Segment* s = findSegment(h.refs[0]);
  if (!s || s->type() != JBIG2Segment::kPatternDict) return;
  const auto& patterns = static_cast<JBIG2PatternDict*>(s)->patterns;
  if (patterns.empty()) return;
  const int64_t pw = patterns[0]->width(), ph = patterns[0]->height();

  auto bm = JBIG2Bitmap::make(r.w, r.h, &budget_);
  if (!bm) return;
  bm->fill(defPixel);
  const uint64_t cells = uint64_t(gw) * gh;
  // A grid without columns draws no pattern, however many rows it claims.
  if (cells == 0) {
    placeRegion(h, r, std::move(bm));
    return;
  }
  Reservation grayBytes(budget_, static_cast<size_t>(cells) * sizeof(uint32_t));
  if (!grayBytes.ok()) return;
  std::vector<uint32_t> gray(static_cast<size_t>(cells), 0);

  auto cellX = [&](int64_t m, int64_t n) { return (int64_t(gx) + m * int64_t(ry) + n * int64_t(rx)) >> 8; };
  auto cellY = [&](int64_t m, int64_t n) { return (int64_t(gy) + m * int64_t(rx) - n * int64_t(ry)) >> 8; };

  std::unique_ptr<JBIG2Bitmap> skip;
  if (enableSkip) {
    skip = JBIG2Bitmap::make(static_cast<int32_t>(gw), static_cast<int32_t>(gh), &budget_);
    if (!skip) return;
    for (uint32_t m = 0; m < gh; ++m)
      for (uint32_t n = 0; n < gw; ++n) {
        const int64_t x = cellX(m, n), y = cellY(m, n);
        if (x + pw <= 0 || x >= r.w || y + ph <= 0 || y >= r.h) skip->setPixel(static_cast<int32_t>(n), static_cast<int32_t>(m));
      }
  }

  const int bpp = ceilLog2(patterns.size());
  if (bpp > 0) {
    if (!mmr) {
      genericCx_.reset(templ == 0 ? 65536 : templ == 1 ? 8192 : 1024);
      arith_.start();
    }
    const int32_t at[8] = {templ <= 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
    std::unique_ptr<JBIG2Bitmap> above;
    for (int j = bpp - 1; j >= 0; --j) {
      auto plane = decodeGeneric(mmr, static_cast<int32_t>(gw), static_cast<int32_t>(gh), templ, false, skip.get(), at, -1);
      if (!plane) return;
      // Gray coding: each plane is stored as the difference to the one above.
      if (above) plane->combine(*above, 0, 0, 2);
      for (uint32_t m = 0; m < gh; ++m)
        for (uint32_t n = 0; n < gw; ++n)
          gray[size_t(m) * gw + n] |= static_cast<uint32_t>(plane->pixel(n, m)) << j;
      above = std::move(plane);
    }
  }

  const uint32_t last = static_cast<uint32_t>(patterns.size() - 1);
  for (uint32_t m = 0; m < gh; ++m)
    for (uint32_t n = 0; n < gw; ++n) {
      if (skip && skip->pixel(n, m)) continue;
      // A gray value beyond the dictionary draws its last pattern.
      const uint32_t g = std::min(gray[size_t(m) * gw + n], last);
      bm->combine(*patterns[g], cellX(m, n), cellY(m, n), combOp);
    }
  placeRegion(h, r, std::move(bm));
}

void JBIG2PageDecoder::readTextRegion(const JBIG2SegmentHeader& h) {
  RegionInfo r;
  uint32_t flags;
  if (!readRegionInfo(r) || !in_.u16(flags)) return;
  JBIG2TextParams p;
  p.w = r.w;
  p.h = r.h;
  p.huff = flags & 1;
  p.refine = (flags >> 1) & 1;
  p.logStrips = static_cast<int>((flags >> 2) & 3);
  p.refCorner = static_cast<int>((flags >> 4) & 3);
  p.transposed = (flags >> 6) & 1;
  p.combOp = static_cast<int>((flags >> 7) & 3);
  p.defPixel = static_cast<int>((flags >> 9) & 1);
  p.dsOffset = static_cast<int32_t>((flags >> 10) & 0x1F);
  if (p.dsOffset > 15) p.dsOffset -= 32;
  p.rTemplate = static_cast<int>((flags >> 15) & 1);
  uint32_t hflags = 0;
  if (p.huff && !in_.u16(hflags)) return;
  if (p.refine && p.rTemplate == 0)
    for (int i = 0; i < 4; ++i)
      if (!in_.s8(p.rAt[i])) return;
  if (!in_.u32(p.numInstances)) return;

  std::vector<const JBIG2Bitmap*> syms;
  std::vector<const JBIG2CodeTable*> tables;
  for (uint32_t ref : h.refs) {
    JBIG2Segment* s = findSegment(ref);
    if (!s) return;
    if (s->type() == JBIG2Segment::kSymbolDict) {
      for (const auto& b : static_cast<JBIG2SymbolDict*>(s)->symbols) syms.push_back(b.get());
      if (syms.size() > limits_.maxSymbols) return;
    } else if (s->type() == JBIG2Segment::kCodeTable) {
      tables.push_back(static_cast<JBIG2CodeTable*>(s));
    }
  }
  const uint64_t numSyms = syms.size();
  p.symCodeLen = numSyms > 1 ? ceilLog2(numSyms) : (p.huff ? 1 : 0);

  std::vector<JBIG2HuffmanLine> symIdTable;
  if (p.huff) {
    size_t nextTable = 0;
    auto custom = [&]() -> const JBIG2HuffmanLine* {
      return nextTable < tables.size() ? tables[nextTable++]->lines.data() : nullptr;
    };
    auto pick = [&](uint32_t sel, std::initializer_list<int> standard) -> const JBIG2HuffmanLine* {
      if (sel == 3) return custom();
      return sel < standard.size() ? JBIG2StandardTable(standard.begin()[sel]) : nullptr;
    };
    p.fs = pick(hflags & 3, {6, 7});
    p.ds = pick((hflags >> 2) & 3, {8, 9, 10});
    p.dt = pick((hflags >> 4) & 3, {11, 12, 13});
    p.rdw = pick((hflags >> 6) & 3, {14, 15});
    p.rdh = pick((hflags >> 8) & 3, {14, 15});
    p.rdx = pick((hflags >> 10) & 3, {14, 15});
    p.rdy = pick((hflags >> 12) & 3, {14, 15});
    p.rsize = (hflags >> 14) & 1 ? custom() : JBIG2StandardTable(1);
    if (!p.fs || !p.ds || !p.dt || !p.rdw || !p.rdh || !p.rdx || !p.rdy || !p.rsize) return;

    // The symbol identifier codes: run-length coded code lengths.
    std::vector<JBIG2HuffmanLine> runCodes;
    for (int32_t i = 0; i < 35; ++i) runCodes.push_back({i, static_cast<int32_t>(huff_.readBits(4)), 0, 0});
    if (!JBIG2BuildHuffmanTable(runCodes)) return;
    std::vector<int32_t> lengths;
    lengths.reserve(static_cast<size_t>(numSyms));
    while (lengths.size() < numSyms) {
      int32_t rc;
      if (in_.overrun() || !huff_.decode(runCodes.data(), rc)) return;
      if (rc < 32) {
        lengths.push_back(rc);
        continue;
      }
      uint32_t n;
      int32_t len = 0;
      if (rc == 32) {
        // Repeating the previous length needs one.
        if (lengths.empty()) return;
        len = lengths.back();
        n = huff_.readBits(2) + 3;
      } else if (rc == 33) {
        n = huff_.readBits(3) + 3;
      } else {
        n = huff_.readBits(7) + 11;
      }
      if (lengths.size() + n > numSyms) return;
      lengths.insert(lengths.end(), n, len);
    }
    huff_.reset();
    for (size_t i = 0; i < lengths.size(); ++i) symIdTable.push_back({static_cast<int32_t>(i), lengths[i], 0, 0});
    if (!JBIG2BuildHuffmanTable(symIdTable)) return;
    p.symIds = symIdTable.data();
  } else {
    resetIntContexts();
    idCx_.reset(size_t(1) << (p.symCodeLen + 1));
    arith_.start();
  }
  if (p.refine) refineCx_.reset(p.rTemplate ? 1024 : 8192);
  auto bm = decodeText(p, syms);
  placeRegion(h, r, std::move(bm));
}
