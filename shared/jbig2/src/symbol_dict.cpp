// Symbol dictionary segments.
#include <algorithm>
#include <cstring>

#include "page_decoder.h"

bool JBIG2PageDecoder::readSymbolDict(const JBIG2SegmentHeader& h) {
  uint32_t flags;
  if (!in_.u16(flags)) return false;
  const bool huff = flags & 1;
  const bool refAgg = (flags >> 1) & 1;
  const uint32_t selDh = (flags >> 2) & 3, selDw = (flags >> 4) & 3;
  const uint32_t selBmSize = (flags >> 6) & 1, selAggInst = (flags >> 7) & 1;
  const bool ctxUsed = (flags >> 8) & 1, ctxRetained = (flags >> 9) & 1;
  const int templ = static_cast<int>((flags >> 10) & 3);
  const int rTempl = static_cast<int>((flags >> 12) & 1);
  int32_t at[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (!huff)
    for (int i = 0; i < (templ == 0 ? 8 : 2); ++i)
      if (!in_.s8(at[i])) return false;
  int32_t rAt[4] = {0, 0, 0, 0};
  if (refAgg && rTempl == 0)
    for (int i = 0; i < 4; ++i)
      if (!in_.s8(rAt[i])) return false;
  uint32_t numEx, numNew;
  if (!in_.u32(numEx) || !in_.u32(numNew)) return false;

  std::vector<const JBIG2Bitmap*> inputs;
  std::vector<const JBIG2CodeTable*> tables;
  const JBIG2SymbolDict* lastDict = nullptr;
  for (uint32_t ref : h.refs) {
    JBIG2Segment* s = findSegment(ref);
    if (!s) return false;
    if (s->type() == JBIG2Segment::kSymbolDict) {
      lastDict = static_cast<JBIG2SymbolDict*>(s);
      for (const auto& b : lastDict->symbols) inputs.push_back(b.get());
      if (inputs.size() > limits_.maxSymbols) return false;
    } else if (s->type() == JBIG2Segment::kCodeTable) {
      tables.push_back(static_cast<JBIG2CodeTable*>(s));
    }
  }
  const uint64_t numIn = inputs.size();
  const uint64_t total = numIn + numNew;
  if (total > 0xFFFFFFFFu || total > limits_.maxSymbols) return false;
  // Every new symbol takes at least one bit of Huffman coded data.
  if (huff && numNew > in_.remaining() * 8) return false;
  const int codeLen = total > 1 ? ceilLog2(total) : (huff ? 1 : 0);

  const JBIG2HuffmanLine *tDh = nullptr, *tDw = nullptr, *tBmSize = nullptr, *tAggInst = nullptr;
  if (huff) {
    size_t next = 0;
    auto custom = [&]() -> const JBIG2HuffmanLine* { return next < tables.size() ? tables[next++]->lines.data() : nullptr; };
    tDh = selDh == 0 ? JBIG2StandardTable(4) : selDh == 1 ? JBIG2StandardTable(5) : selDh == 3 ? custom() : nullptr;
    tDw = selDw == 0 ? JBIG2StandardTable(2) : selDw == 1 ? JBIG2StandardTable(3) : selDw == 3 ? custom() : nullptr;
    tBmSize = selBmSize ? custom() : JBIG2StandardTable(1);
    tAggInst = selAggInst ? custom() : JBIG2StandardTable(1);
    if (!tDh || !tDw || !tBmSize || !tAggInst) return false;
  } else {
    const size_t gSize = templ == 0 ? 65536 : templ == 1 ? 8192 : 1024;
    if (ctxUsed && lastDict && lastDict->retained && lastDict->genericContexts.size() == gSize)
      genericCx_.bytes() = lastDict->genericContexts;
    else
      genericCx_.reset(gSize);
    if (refAgg) {
      const size_t rSize = rTempl ? 1024 : 8192;
      if (ctxUsed && lastDict && lastDict->retained && lastDict->refinementContexts.size() == rSize)
        refineCx_.bytes() = lastDict->refinementContexts;
      else
        refineCx_.reset(rSize);
    }
    resetIntContexts();
    idCx_.reset(size_t(1) << (codeLen + 1));
    arith_.start();
  }
  if (huff && refAgg) refineCx_.reset(rTempl ? 1024 : 8192);

  auto value = [&](int cxIndex, const JBIG2HuffmanLine* table, int32_t& v) {
    return huff ? huff_.decode(table, v) : arith_.decodeInt(intCx_[cxIndex].data(), v);
  };

  std::vector<std::unique_ptr<JBIG2Bitmap>> newSyms;
  std::vector<const JBIG2Bitmap*> all(inputs);  // input symbols, then the new ones so far
  int64_t hcHeight = 0;

  // One symbol of a height class, with refinement and aggregation.
  auto refinedSymbol = [&](int32_t symWidth) -> std::unique_ptr<JBIG2Bitmap> {
    int32_t nInst;
    if (!value(IAAI, tAggInst, nInst)) return nullptr;
    if (nInst == 1) {
      uint32_t id;
      int32_t rdx, rdy;
      if (huff) {
        id = huff_.readBits(codeLen);
        if (!huff_.decode(JBIG2StandardTable(15), rdx) || !huff_.decode(JBIG2StandardTable(15), rdy)) return nullptr;
      } else {
        id = arith_.decodeId(idCx_.data(), codeLen);
        if (!arith_.decodeInt(intCx_[IARDX].data(), rdx) || !arith_.decodeInt(intCx_[IARDY].data(), rdy)) return nullptr;
      }
      if (id >= all.size()) return nullptr;
      if (!huff)
        return decodeRefinement(symWidth, static_cast<int32_t>(hcHeight), rTempl, false, *all[id], rdx, rdy, rAt);
      int32_t size;
      if (!huff_.decode(JBIG2StandardTable(1), size)) return nullptr;
      huff_.reset();
      const uint64_t start = in_.pos(), end = in_.end(), stop = start + static_cast<uint32_t>(size);
      in_.setEnd(std::min(stop, end));
      arith_.start();
      auto bm = decodeRefinement(symWidth, static_cast<int32_t>(hcHeight), rTempl, false, *all[id], rdx, rdy, rAt);
      in_.setEnd(end);
      if (stop > end) in_.markOverrun();
      in_.seek(std::min(stop, end));
      huff_.reset();
      return bm;
    }
    JBIG2TextParams p;
    p.huff = huff;
    p.refine = true;
    p.w = symWidth;
    p.h = static_cast<int32_t>(hcHeight);
    p.numInstances = static_cast<uint32_t>(nInst);
    p.refCorner = 1;
    p.rTemplate = rTempl;
    std::copy(rAt, rAt + 4, p.rAt);
    p.symCodeLen = codeLen;
    if (huff) {
      p.fs = JBIG2StandardTable(6);
      p.ds = JBIG2StandardTable(8);
      p.dt = JBIG2StandardTable(11);
      p.rdw = p.rdh = p.rdx = p.rdy = JBIG2StandardTable(15);
      p.rsize = JBIG2StandardTable(1);
    }
    return decodeText(p, all);
  };

  while (newSyms.size() < numNew) {
    if (exhausted()) return false;
    int32_t dh;
    if (!value(IADH, tDh, dh)) return false;
    if (dh < 0 && -int64_t(dh) >= hcHeight) return false;
    hcHeight += dh;
    if (hcHeight > INT32_MAX) return false;
    int64_t symWidth = 0, totWidth = 0;
    const size_t firstInClass = newSyms.size();
    std::vector<int32_t> widths;
    for (;;) {
      int32_t dw;
      if (!value(IADW, tDw, dw)) break;
      if (newSyms.size() >= numNew || exhausted()) return false;
      if (dw < 0 && -int64_t(dw) >= symWidth) return false;
      symWidth += dw;
      totWidth += symWidth;
      if (symWidth > INT32_MAX || totWidth > INT32_MAX) return false;
      if (!huff || refAgg) {
        std::unique_ptr<JBIG2Bitmap> bm =
            refAgg ? refinedSymbol(static_cast<int32_t>(symWidth))
                   : decodeGeneric(false, static_cast<int32_t>(symWidth), static_cast<int32_t>(hcHeight), templ, false,
                                   nullptr, at, 0);
        if (!bm) return false;
        all.push_back(bm.get());
        newSyms.push_back(std::move(bm));
      } else {
        widths.push_back(static_cast<int32_t>(symWidth));
        newSyms.push_back(nullptr);
      }
    }
    if (huff && !refAgg && !widths.empty()) {
      // The class's symbols side by side in one bitmap, stored or MMR coded.
      int32_t bmSize;
      if (!huff_.decode(tBmSize, bmSize)) return false;
      huff_.reset();
      auto collective = JBIG2Bitmap::make(static_cast<int32_t>(totWidth), static_cast<int32_t>(hcHeight), &budget_);
      if (!collective) return false;
      if (bmSize == 0) {
        const uint64_t line = static_cast<uint64_t>(collective->rowLength());
        if (line * static_cast<uint64_t>(hcHeight) > in_.remaining()) return false;
        for (int32_t y = 0; y < collective->height(); ++y) in_.read(collective->row(y), static_cast<size_t>(line));
      } else {
        mmr_.decode(*collective, static_cast<uint32_t>(bmSize));
      }
      int32_t x = 0;
      for (size_t i = 0; i < widths.size(); ++i) {
        auto bm = collective->extractRect(x, 0, widths[i], static_cast<int32_t>(hcHeight), &budget_);
        if (!bm) return false;
        x += widths[i];
        all.push_back(bm.get());
        newSyms[firstInClass + i] = std::move(bm);
      }
    }
  }

  // Export flags: runs of not exported and exported symbols, in turn.
  std::vector<uint8_t> exported(static_cast<size_t>(total), 0);
  uint64_t index = 0, exCount = 0;
  bool on = false;
  for (uint64_t rounds = 0; index < total; ++rounds, on = !on) {
    if (rounds > 2 * total + 2 || exhausted()) return false;
    int32_t run;
    if (!(huff ? huff_.decode(JBIG2StandardTable(1), run) : arith_.decodeInt(intCx_[IAEX].data(), run))) return false;
    if (run < 0 || index + static_cast<uint64_t>(run) > total) return false;
    if (on) {
      std::fill(exported.begin() + static_cast<ptrdiff_t>(index), exported.begin() + static_cast<ptrdiff_t>(index + run), 1);
      exCount += static_cast<uint64_t>(run);
    }
    index += static_cast<uint64_t>(run);
  }
  if (exCount != numEx) return false;

  auto dict = std::make_unique<JBIG2SymbolDict>(h.number);
  dict->symbols.reserve(static_cast<size_t>(exCount));
  for (uint64_t i = 0; i < total; ++i) {
    if (!exported[i]) continue;
    if (i < numIn) {
      auto c = inputs[i]->copy(&budget_);
      if (!c) return false;
      dict->symbols.push_back(std::move(c));
    } else {
      if (!newSyms[i - numIn]) return false;
      dict->symbols.push_back(std::move(newSyms[i - numIn]));
    }
  }
  if (!huff && ctxRetained) {
    dict->retained = true;
    dict->genericContexts = genericCx_.bytes();
    if (refAgg) dict->refinementContexts = refineCx_.bytes();
  }
  current_->add(std::move(dict));
  segmentDone_ = true;
  return true;
}
