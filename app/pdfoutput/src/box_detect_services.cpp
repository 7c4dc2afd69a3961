// The image services of the box detection: grey conversion, threshold,
// binarisation, growth steps and connected components.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "box_detect_runs.h"
#include "pdfoutput/box_detect.h"

namespace boxdetect {

// True from the callback means stop, and a missing callback never stops the run. The step's own
// percentage is scaled into the range low to high: with low 20 and high 60, 50 percent is reported
// as 40.
bool BoxProgress::Report(const char* step, int percent) const {
  if (!callback) return false;
  return callback(step, low + percent * (high - low) / 100);
}

void BoxError::Reset() {
  code = 0;
  line = -1;
  file.clear();
  detail.clear();
}

// Hands the code back, so a caller can record and return in one statement. Text beyond 1023 bytes
// is cut off by vsnprintf, and a null source file is kept as an empty name.
int BoxError::Record(int errorCode, int sourceLine, const char* sourceFile, const char* format, ...) {
  code = errorCode;
  line = sourceLine;
  file = sourceFile ? sourceFile : "";
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  detail = text;
  return errorCode;
}

const char* BoxErrorMessage(int code) {
  static const struct {
    int code;
    const char* text;
  } table[] = {
      {-1, "不明なエラーが発生しました。"},
      {9999, "ユーザーキャンセルされました。"},
      {10000, "致命的エラーが発生しました。"},
      {10001, "メモリーの確保に失敗しました。メモリーが不足しています。"},
      {10003, "プログラム内部でエラーが発生しました。"},
      {10004, "ファイルオープンエラー"},
      {10005, "ファイルリードエラー"},
      {10006, "ファイルライトエラー"},
      {10007, "ファイルシークエラー"},
      {10008, "パラメータが不正です。"},
      {10009, "パラメータが無効です。"},
      {10010, "テーブル参照インデックスの値が無効です。"},
      {10011, "RGBもしくはGray画像以外のカラーモードは処理できません。"},
      {10012, "8ビット画像以外は処理できません。"},
      {10013, "キャッシュの1個あたりのサイズが間違っています。処理したい画像に対して最低1ラインも確保できません。"},
      {10014, "キャッシュアクセスエラーが発生しました。指定されたY座標の画像データが存在しません。"},
      {10018, "画像より閉領域の開始検出に失敗しました。"},
      {10019, "画像より閉領域の終点検出に失敗しました。"},
      {10020, "画像より閉領域の抽出に失敗しました。（点、直線など）"},
      {10028, "指定された座標点が無効です"},
      {10029, "検出したライン数がオーバー（100本以上の場合）しました。"},
  };
  for (const auto& row : table)
    if (row.code == code) return row.text;
  // A code without a row gets the text of the first row, so the entry for -1 has to stay at the
  // top of the table.
  return table[0].text;
}

namespace {

// Pixels [from, to) of an image with `samples` bytes a pixel as their grey mean.
void greyRun(uint8_t* __restrict dst, const uint8_t* __restrict src, int samples, int64_t from, int64_t to) {
  if (samples == 3) {
    // Sixteen white pixels at a time are white.
    int64_t i = from;
    for (; i + 16 <= to; i += 16) {
      const uint8_t* s = src + 3 * i;
      // Three checks of 16 bytes cover the 48 bytes of 16 RGB pixels. One darker byte sends the
      // whole group to the loop below.
      if (White16(s) && White16(s + 16) && White16(s + 32)) {
        std::memset(dst + i, 255, 16);
        continue;
      }
      for (int64_t k = i; k < i + 16; ++k)
        dst[k] = static_cast<uint8_t>((int(src[3 * k]) + src[3 * k + 1] + src[3 * k + 2]) / 3);
    }
    for (; i < to; ++i) dst[i] = static_cast<uint8_t>((int(src[3 * i]) + src[3 * i + 1] + src[3 * i + 2]) / 3);
    return;
  }
  // Pixels of another size are stepped over by samples, but only their first three bytes enter the
  // mean, so a fourth byte has no effect.
  for (int64_t i = from; i < to; ++i) {
    const uint8_t* s = src + i * samples;
    dst[i] = static_cast<uint8_t>((int(s[0]) + s[1] + s[2]) / 3);
  }
}

}  // namespace

int SimConvRGB2Grey(uint8_t* dst, const uint8_t* src, int samples, int width, int height, const BoxProgress& p) {
  const int64_t total = int64_t(width) * height;
  // Progress after every width + 1 pixels; the runs between reports are converted whole.
  const int64_t every = int64_t(width) + 1;
  for (int64_t i = 0; i < total; i += every) {
    const int64_t end = std::min(total, i + every);
    greyRun(dst, src, samples, i, end);
    // Only full runs report, so a shorter last run ends silently. For 4 by 3 pixels the runs end
    // at 5, 10 and 12, and the reports are 41 and 83 percent. A stop leaves the pixels converted
    // so far in dst.
    if (end - i == every && p.Report("Convert RGB2Gray", static_cast<int>(end * 100 / total))) return kBoxStopped;
  }
  return 0;
}

// Picks the threshold by Otsu's method: each t splits the histogram into levels below t and levels
// from t up, and the split with the greatest between-class variance wins. An image without pixels
// leaves threshold as the caller set it.
void HistogramThreshold(const uint8_t* grey, int width, int height, int& threshold) {
  const int64_t total = int64_t(width) * height;
  if (total <= 0) return;
  // Four partial counts, so that runs of one grey level do not wait on one counter.
  int64_t parts[4][256] = {};
  int64_t i = 0;
  for (; i + 16 <= total; i += 16) {
    if (White16(grey + i)) {
      parts[0][255] += 16;
      continue;
    }
    for (int64_t k = i; k < i + 16; k += 4) {
      ++parts[0][grey[k]];
      ++parts[1][grey[k + 1]];
      ++parts[2][grey[k + 2]];
      ++parts[3][grey[k + 3]];
    }
  }
  for (; i + 4 <= total; i += 4) {
    ++parts[0][grey[i]];
    ++parts[1][grey[i + 1]];
    ++parts[2][grey[i + 2]];
    ++parts[3][grey[i + 3]];
  }
  for (; i < total; ++i) ++parts[0][grey[i]];
  int64_t hist[256];
  for (int v = 0; v < 256; ++v) hist[v] = parts[0][v] + parts[1][v] + parts[2][v] + parts[3][v];
  double best = 0;
  int chosen = -1;
  for (int t = 1; t < 256; ++t) {
    int64_t n0 = 0, n1 = 0, s0 = 0, s1 = 0;
    for (int v = 0; v < t; ++v) n0 += hist[v], s0 += hist[v] * v;
    for (int v = t; v < 256; ++v) n1 += hist[v], s1 += hist[v] * v;
    if (n0 == 0 || n1 == 0) continue;
    const double w0 = double(n0) / total, w1 = double(n1) / total;
    // The division is done in integers before the conversion, so both means are rounded down: a
    // sum of 21 over 2 pixels counts as 10.
    const double m0 = double(s0 / n0), m1 = double(s1 / n1);
    const double score = w0 * w1 * (m0 - m1) * (m0 - m1);
    // The strict comparison keeps the lowest t among equal scores. With only levels 50 and 200,
    // each t from 51 to 200 scores the same and 51 is chosen.
    if (score > best) {
      best = score;
      chosen = t;
    }
  }
  // One grey level: no split; the middle of the range keeps ink dark.
  if (chosen < 0) chosen = 128;
  // The cap makes levels from 230 up white in ConvGrey2Bin. Levels 240 and 255 alone would choose
  // 241, and the cap turns both white.
  threshold = chosen > 230 ? 230 : chosen;
}

namespace {

using BinPixels16 = uint8_t __attribute__((vector_size(16)));

BinPixels16 binLoad16(const uint8_t* p) {
  BinPixels16 v;
  // Copying lets p have any alignment; reading through a vector pointer would require a 16-byte
  // boundary.
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

int ConvGrey2Bin(const uint8_t* grey, uint8_t* out, int width, int height, int threshold, const BoxProgress& p) {
  const int64_t total = int64_t(width) * height;
  const int64_t every = int64_t(width) + 1;
  const int t = threshold;
  for (int64_t i = 0; i < total; i += every) {
    const int64_t end = std::min(total, i + every);
    int64_t k = i;
    // Outside 1 to 255, t - 1 does not fit the byte comparison. At t = 0 it would wrap to 255,
    // which no pixel exceeds, and turn everything black, while the scalar loop correctly gives
    // white.
    if (t >= 1 && t <= 255) {
      // grey >= t is grey > t - 1, compared without sign.
      const BinPixels16 below = BinPixels16{} + uint8_t(t - 1);
      for (; k + 16 <= end; k += 16) {
        const BinPixels16 v = (BinPixels16)(binLoad16(grey + k) > below);
        std::memcpy(out + k, &v, sizeof v);
      }
    }
    for (; k < end; ++k) out[k] = grey[k] >= t ? 255 : 0;
    if (end - i == every && p.Report("Convert Gray2Bipmap", static_cast<int>(end * 100 / total))) return kBoxStopped;
  }
  return 0;
}

namespace {

// Sixteen pixels at a time; a comparison gives all ones where it holds.
using Pixels16 = uint8_t __attribute__((vector_size(16)));

Pixels16 load16(const uint8_t* p) {
  Pixels16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Writes columns 1 to w - 2 only, since each pixel reads both side neighbours; the caller fills
// the two outer columns. The row must not overlap the inputs, which is why here is a copy.
void growInterior(uint8_t* __restrict row, const uint8_t* __restrict here, const uint8_t* __restrict above,
                  const uint8_t* __restrict below, size_t w, uint8_t grow, uint8_t other) {
  size_t x = 1;
  const Pixels16 g16 = Pixels16{} + grow, o16 = Pixels16{} + other;
  // The right-hand load reaches here[x + 16], so x + 17 <= w keeps it inside the row. With w = 20
  // one vector step writes columns 1 to 16 and the loop below writes 17 and 18.
  for (; x + 17 <= w; x += 16) {
    const Pixels16 m = (Pixels16)((load16(here + x) == g16) | (load16(here + x - 1) == g16) |
                                  (load16(here + x + 1) == g16) | (load16(above + x) == g16) |
                                  (load16(below + x) == g16));
    const Pixels16 v = (m & g16) | (~m & o16);
    std::memcpy(row + x, &v, sizeof v);
  }
  for (; x + 1 < w; ++x) {
    const bool g = (here[x] == grow) | (here[x - 1] == grow) | (here[x + 1] == grow) | (above[x] == grow) |
                   (below[x] == grow);
    row[x] = g ? grow : other;
  }
}

// One growth step of the pixels of value grow; see the neighbour table. In
// place: the rows above and at the one being written are kept as they were.
void GrowPixels(uint8_t* image, int width, int height, uint8_t grow) {
  if (width <= 0 || height <= 0) return;
  const uint8_t other = grow == 255 ? 0 : 255;
  const size_t w = size_t(width);
  std::vector<uint8_t> aboveRow(w), thisRow(w);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image + size_t(y) * w;
    // The copy is taken before the row is overwritten. Reading the changed pixels instead would
    // let growth run along the row and down the image in a single step.
    std::copy_n(row, w, thisRow.data());
    const uint8_t* above = y > 0 ? aboveRow.data() : nullptr;
    const uint8_t* below = y + 1 < height ? row + w : nullptr;
    const uint8_t* here = thisRow.data();
    const bool top = y == 0, bottom = y == height - 1;
    if (!top && !bottom && width > 2) {
      // Inside the image the four neighbours count: a run without branches.
      growInterior(row, here, above, below, w, grow, other);
      // The outer columns look only sideways; the rows above and below do not count for them here.
      for (int x : {0, width - 1}) {
        const bool g = here[x] == grow || (x == 0 ? here[1] == grow : here[x - 1] == grow);
        row[x] = g ? grow : other;
      }
      // The untouched copy of this row becomes the row above for the next y, and the old buffer is
      // reused.
      std::swap(aboveRow, thisRow);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      bool g = here[x] == grow;
      const bool first = x == 0, last = x == width - 1;
      if (!g) {
        if (!top && !bottom && !first && !last) {
          g = here[x - 1] == grow || here[x + 1] == grow || above[x] == grow || below[x] == grow;
        } else if (top || bottom) {
          // In the top and bottom rows a pixel between the corners grows only from the row next to
          // it inside the image; corners also look sideways. An image one row high has no such
          // row, so next is null.
          const uint8_t* next = top ? below : above;
          const bool vertical = next && next[x] == grow;
          if (first)
            g = (x + 1 < width && here[x + 1] == grow) || vertical;
          else if (last)
            g = here[x - 1] == grow || vertical;
          else
            g = vertical;
        } else if (first) {
          g = x + 1 < width && here[x + 1] == grow;
        } else {
          g = here[x - 1] == grow;
        }
      }
      row[x] = g ? grow : other;
    }
    std::swap(aboveRow, thisRow);
  }
}

}  // namespace

// White spreading by one pixel thins the ink, and GrowBlack thickens it. A lone black pixel inside
// the image vanishes under GrowWhite, and a following GrowBlack cannot bring it back.
void GrowWhite(uint8_t* image, int width, int height) { GrowPixels(image, width, height, 255); }
void GrowBlack(uint8_t* image, int width, int height) { GrowPixels(image, width, height, 0); }

// Labels ink in two passes, joining pixels that touch above or to the left, not diagonally. The
// first pass gives provisional labels and records which belong together; the second replaces each
// by its representative. Merged labels keep their table entries, so the table size is not the
// number of components.
int LabelComponents(const uint8_t* image, std::vector<int32_t>& labels, std::vector<BoxComponent>& table, int width,
                    int height) {
  const int64_t total = int64_t(width) * height;
  labels.assign(size_t(total), 0);
  table.assign(1, BoxComponent{});
  const int64_t capacity = total / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // White runs keep their zero labels.
      while (x + 16 <= width && White16(image + size_t(y) * width + x)) x += 16;
      // A jump can land exactly on width, where the index would already belong to the next row or
      // lie past the image.
      if (x >= width) break;
      const size_t i = size_t(y) * width + x;
      if (image[i] == 255) continue;
      const int32_t up = y > 0 ? labels[i - width] : 0;
      const int32_t left = x > 0 ? labels[i - 1] : 0;
      // Roots, so that no equivalence recorded earlier is lost.
      auto root = [&table](int32_t l) {
        // Each step also points the entry at its grandparent, which shortens later searches: in
        // the chain 5 to 3 to 1, entry 5 then points to 1. Label 0 means no neighbour and is
        // returned unchanged.
        while (l && table[l].rep != l) {
          table[l].rep = table[table[l].rep].rep;
          l = table[l].rep;
        }
        return l;
      };
      const int32_t ru = root(up);
      const int32_t rl = root(left);
      if (!ru && !rl) {
        // Entry 0 is reserved for no component and provisional labels count too, so a 10 by 10
        // image can hold 49 labels before this fails.
        if (int64_t(table.size()) >= capacity) return kBoxInternal;
        BoxComponent c;
        c.rep = static_cast<int32_t>(table.size());
        c.pixels = 1;
        table.push_back(c);
        labels[i] = c.rep;
      } else if (!ru || !rl) {
        labels[i] = ru ? ru : rl;
      } else {
        // The smaller root wins, so a representative never exceeds its own label. If up is 4 and
        // left is 2, entry 4 points to 2 and the pixel gets 2.
        const int32_t m = ru < rl ? ru : rl;
        table[ru].rep = m;
        table[rl].rep = m;
        labels[i] = m;
      }
    }
  // Representatives point to smaller labels, so the chains end.
  for (size_t k = 1; k < table.size(); ++k) {
    int32_t r = table[k].rep;
    int64_t guard = 0;
    while (table[r].rep != r && guard++ < total) r = table[r].rep;
    // Entries are flattened in ascending order, so the smaller one that r named was already final.
    table[k].rep = r;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i + 4 <= labels.size() && Empty4(&labels[i])) {
      i += 3;
      continue;
    }
    if (labels[i]) labels[i] = table[labels[i]].rep;
  }
  return 0;
}

// Expects the labels and table as LabelComponents leaves them. Pixels at (2,5), (3,5) and (3,6)
// give a box from (2,5) to (3,6), a count of 3 and a mean of about (2.67, 5.33).
void ComponentStatistics(const std::vector<int32_t>& labels, int width, int height, std::vector<BoxComponent>& table) {
  std::vector<double> sx(table.size(), 0), sy(table.size(), 0);
  for (BoxComponent& c : table) {
    c.pixels = 0;
    // The box starts inside out so that the first pixel sets its bounds. An entry that gets no
    // pixel, such as a merged label, stays that way and is marked removed at the end.
    c.minX = width;
    c.minY = height;
    c.maxX = c.maxY = 0;
    c.removed = false;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int32_t* at = labels.data() + size_t(y) * width + x;
      if (x + 4 <= width && Empty4(at)) {
        // With the loop's own increment this moves on by four pixels.
        x += 3;
        continue;
      }
      const int32_t l = *at;
      if (l <= 0 || size_t(l) >= table.size()) continue;
      BoxComponent& c = table[l];
      ++c.pixels;
      sx[l] += x;
      sy[l] += y;
      if (x < c.minX) c.minX = x;
      if (y < c.minY) c.minY = y;
      if (x > c.maxX) c.maxX = x;
      if (y > c.maxY) c.maxY = y;
    }
  for (size_t k = 0; k < table.size(); ++k) {
    BoxComponent& c = table[k];
    if (c.maxX < c.minX || c.maxY < c.minY) c.removed = true;
    // Only representatives that own pixels get a mean, which also avoids dividing by zero; other
    // entries keep their earlier mean values.
    if (c.rep == int32_t(k) && c.pixels > 0) {
      c.meanX = sx[k] / c.pixels;
      c.meanY = sy[k] / c.pixels;
    }
  }
}

}  // namespace boxdetect
