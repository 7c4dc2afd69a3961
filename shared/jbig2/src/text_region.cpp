// Text region decoding procedure: symbol instances placed strip by strip.
#include <algorithm>

#include "page_decoder.h"

std::unique_ptr<JBIG2Bitmap> JBIG2PageDecoder::decodeText(const JBIG2TextParams& p,
                                                          const std::vector<const JBIG2Bitmap*>& syms) {
  auto bm = JBIG2Bitmap::make(p.w, p.h, &budget_);
  if (!bm) return nullptr;
  bm->fill(p.defPixel);
  const int64_t strips = int64_t(1) << p.logStrips;

  // Integer values from the arithmetic decoder or the given Huffman table; false for OOB.
  auto value = [&](int cxIndex, const JBIG2HuffmanLine* table, int32_t& v) {
    return p.huff ? huff_.decode(table, v) : arith_.decodeInt(intCx_[cxIndex].data(), v);
  };

  int32_t v;
  if (!value(IADT, p.dt, v)) return bm;
  int64_t stripT = -int64_t(v) * strips;
  int64_t firstS = 0;
  uint32_t instances = 0;
  while (instances < p.numInstances) {
    if (exhausted()) return bm;
    if (!value(IADT, p.dt, v)) return bm;
    stripT += int64_t(v) * strips;
    if (!value(IAFS, p.fs, v)) return bm;
    firstS += v;
    int64_t curS = firstS;
    for (bool first = true;; first = false) {
      if (!first) {
        if (!value(IADS, p.ds, v)) break;  // end of the strip
        curS += int64_t(v) + p.dsOffset;
      }
      if (exhausted()) return bm;
      int64_t curT = 0;
      if (strips > 1) {
        if (p.huff) {
          curT = huff_.readBits(p.logStrips);
        } else {
          if (!arith_.decodeInt(intCx_[IAIT].data(), v)) return bm;
          curT = v;
        }
      }
      const int64_t t = stripT + curT;
      uint32_t id;
      if (p.huff) {
        if (p.symIds) {
          if (!huff_.decode(p.symIds, v)) return bm;
          id = static_cast<uint32_t>(v);
        } else {
          id = huff_.readBits(p.symCodeLen);
        }
      } else {
        id = arith_.decodeId(idCx_.data(), p.symCodeLen);
      }
      ++instances;
      if (id < syms.size()) {
        std::unique_ptr<JBIG2Bitmap> refined;
        int ri = 0;
        if (p.refine) {
          if (p.huff)
            ri = huff_.readBit();
          else if (!arith_.decodeInt(intCx_[IARI].data(), v))
            return bm;
          else
            ri = v != 0;
        }
        const JBIG2Bitmap* ib = syms[id];
        if (ri) {
          int32_t rdw, rdh, rdx, rdy;
          if (!value(IARDW, p.rdw, rdw) || !value(IARDH, p.rdh, rdh) || !value(IARDX, p.rdx, rdx) ||
              !value(IARDY, p.rdy, rdy))
            return bm;
          const int64_t gw = int64_t(ib->width()) + rdw, gh = int64_t(ib->height()) + rdh;
          if (!JBIG2Bitmap::sizeOk(gw, gh)) return bm;
          // Offsets past the int range leave the reference out of reach, as at the range's end.
          auto offset = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
          const int32_t dx = offset(int64_t(rdw >> 1) + rdx), dy = offset(int64_t(rdh >> 1) + rdy);
          if (p.huff) {
            int32_t size;
            if (!huff_.decode(p.rsize, size)) return bm;
            huff_.reset();
            // The refinement is arithmetically coded in the next `size` bytes.
            const uint64_t start = in_.pos(), end = in_.end();
            const uint64_t stop = start + static_cast<uint32_t>(size);
            in_.setEnd(std::min(stop, end));
            arith_.start();
            refined = decodeRefinement(static_cast<int32_t>(gw), static_cast<int32_t>(gh), p.rTemplate, false, *ib,
                                       dx, dy, p.rAt);
            in_.setEnd(end);
            if (stop > end) in_.markOverrun();
            in_.seek(std::min(stop, end));
            huff_.reset();
          } else {
            refined = decodeRefinement(static_cast<int32_t>(gw), static_cast<int32_t>(gh), p.rTemplate, false, *ib,
                                       dx, dy, p.rAt);
          }
          if (!refined) return bm;
          ib = refined.get();
        }
        const int64_t wi = ib->width(), hi = ib->height();
        // Reference corners: 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right.
        const bool right = p.refCorner == 2 || p.refCorner == 3;
        const bool bottom = p.refCorner == 0 || p.refCorner == 2;
        if (!p.transposed && right) curS += wi - 1;
        if (p.transposed && bottom) curS += hi - 1;
        const int64_t s = curS;
        int64_t x, y;
        if (!p.transposed) {
          x = right ? s - wi + 1 : s;
          y = bottom ? t - hi + 1 : t;
        } else {
          x = right ? t - wi + 1 : t;
          y = bottom ? s - hi + 1 : s;
        }
        bm->combine(*ib, x, y, p.combOp);
        if (!p.transposed && !right) curS += wi - 1;
        if (p.transposed && !bottom) curS += hi - 1;
      }
      if (instances >= p.numInstances) break;
    }
  }
  return bm;
}
