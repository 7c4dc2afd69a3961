// Every ruled box of an image: groups of thin strokes, their nearly
// horizontal and vertical lines (Hough transform, then least squares), the
// grid of their cross points and a walk round each grid cell.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

#include "box_detect_runs.h"
#include "pdfoutput/box_detect.h"

namespace boxdetect {

namespace {

// Turns an image into the list of its ruled boxes. Detect checks and crops the input, makes it
// grey and hands it to DetectLinesAndBoxes, which binarizes it, splits the thin strokes into
// candidate components and treats each on its own: ExtractLine runs on the points and again with x
// and y swapped, the crossings form a grid, and a walk over the grid yields boxes. m_hLines,
// m_vLines and m_boxes grow across the candidates in working coordinates; Detect then drops outer
// rims and shifts the rest to the full image. AlignBoxEdges is a separate pass over a caller's
// list.
const char kRegionSource[] = "boxdetect/DetectBoxes.cpp";

// Sizes are in pixels, voteThreshold in points per accumulator cell, densityLimit is the share of
// ink in a component's bounding box, and angleRange is in degrees to either side of horizontal.
struct RegionParameters {
  int voteThreshold = 120;
  int minWidth = 50;
  int minHeight = 50;
  double densityLimit = 0.15;
  int thinLines = 1;
  int peakGrowth = 0;
  double angleRange = 0.5;
};
const RegionParameters kRegionSet0;

struct PointXY {
  int x, y;
};
// The four bounds must enclose the points: ExtractLine measures its distances from minX and minY,
// and the row tables size their arrays by minY and maxY.
struct PointSet {
  std::vector<PointXY> points;
  int minX, minY, maxX, maxY;
};

// Swapping the axes lets the search for nearly horizontal lines find the vertical ones too. A
// second call restores the set, point order included.
void TransposeSet(PointSet& s) {
  for (PointXY& p : s.points) std::swap(p.x, p.y);
  std::swap(s.minX, s.minY);
  std::swap(s.maxX, s.maxY);
}

// The components of the thin strokes in labels and each label's candidate
// number in number (-1 for none); answers the candidates' count or a negative
// error code.
int ExtractLineImageCandidate(const std::vector<uint8_t>& bin, std::vector<int32_t>& labels,
                              std::vector<int32_t>& number, int w, int h, const RegionParameters& set) {
  // The strokes: the black of bin that growing the white once takes away.
  std::vector<uint8_t> strokes(bin);
  GrowWhite(strokes.data(), w, h);
  // What is still black after the white has grown is the core of something thick and is wiped;
  // other pixels come back from bin. A thin rule thus survives whole, while a thick bar keeps just
  // its rims.
  for (size_t i = 0; i < strokes.size(); ++i) strokes[i] = strokes[i] == 0 ? 255 : bin[i];
  if (set.thinLines) GrowBlack(strokes.data(), w, h);
  std::vector<BoxComponent> table;
  if (LabelComponents(strokes.data(), labels, table, w, h)) return -kBoxInternal;
  ComponentStatistics(labels, w, h, table);
  number.assign(table.size(), -1);
  int q = 0;
  for (size_t k = 1; k < table.size(); ++k) {
    const BoxComponent& c = table[k];
    // Label 0 is skipped by the loop's start, and a label whose rep is another one has been merged
    // into it, so it gets no number of its own.
    if (c.removed || c.rep != int32_t(k) || c.pixels == 0) continue;
    const int cw = c.maxX - c.minX, ch = c.maxY - c.minY;
    // Being short in one direction is fine: a rule 60 wide and 3 high goes on, a letter 30 by 40
    // does not.
    if (cw < set.minWidth && ch < set.minHeight) continue;
    // A zero extent counts as dense before the division is reached. A 400 by 300 frame with about
    // 2800 ink pixels has a density of 0.023 and passes straight through as not dense.
    const bool dense = cw == 0 || ch == 0 || double(c.pixels) / (double(cw) * ch) > set.densityLimit;
    if (dense) {
      const double ratio = double(std::min(cw, ch)) / std::max(cw, ch);
      // A dense component stays only as a lone rule. One of 400 by 3 has a ratio of 0.0075 and is
      // kept; a 200 by 100 picture has 0.5 and goes; 2000 by 60 has 0.03 but exceeds both minimum
      // sizes and goes too.
      if (ratio > 0.05 || (cw > set.minWidth && ch > set.minHeight)) continue;
    }
    number[k] = q++;
  }
  return q;
}

// The points of a set by row: the indices of row y's points are
// order[start[y - minY] .. start[y - minY + 1]).
struct PointRows {
  explicit PointRows(const PointSet& s) : minY(s.minY), start(size_t(std::max(0, s.maxY - s.minY + 1)) + 1, 0) {
    if (s.points.empty()) return;
    // Counts go one slot late so that the running sum turns them into row starts: rows with 2, 0
    // and 3 points give 0, 2, 2, 5.
    for (const PointXY& p : s.points) ++start[size_t(p.y - minY) + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    order.resize(s.points.size());
    // A copy serves as the write positions, so start itself keeps the row limits. Points of one
    // row keep their order.
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (size_t k = 0; k < s.points.size(); ++k) order[next[size_t(s.points[k].y - minY)]++] = uint32_t(k);
  }
  int minY;
  std::vector<uint32_t> start, order;
};

// Least squares through the points near the line; false: too few of them.
// The sums are of whole numbers far below 2^53, so they are exact in any
// order: only the rows a nearly horizontal line can come within 10 pixels of
// are looked at.
bool RefineLine(DetectBoxes::Line& line, const PointSet& s, const PointRows& rows) {
  const double norm = std::sqrt(line.a * line.a + line.b * line.b);
  if (norm == 0) return false;
  // The fit runs along the axis the line mostly follows, since a slope against the other axis
  // would grow without bound. For a vertical line u is y and v is x.
  const bool vertical = line.b == 0 || std::fabs(line.a / line.b) >= 1;
  double n = 0, su = 0, sv = 0, suv = 0, suu = 0;
  auto take = [&](const PointXY& p) {
    if (std::fabs(line.a * p.x + line.b * p.y + line.c) / norm >= 10.0) return;
    const double u = vertical ? p.y : p.x, v = vertical ? p.x : p.y;
    n += 1;
    su += u;
    sv += v;
    suv += u * v;
    suu += u * u;
  };
  // start has one entry more than there are rows: 10 rows give 11 entries and a last row of 9.
  const int lastRow = int(rows.start.size()) - 2;
  int firstRow = 0, endRow = lastRow;
  if (!vertical && lastRow >= 0) {
    // y = -(a x + c) / b at the set's ends, widened by 10 pixels across the line and a row more.
    const double y0 = -(line.a * s.minX + line.c) / line.b, y1 = -(line.a * s.maxX + line.c) / line.b;
    const double reach = 10.0 * norm / std::fabs(line.b) + 2.0;
    const double lo = std::min(y0, y1) - reach - rows.minY, hi = std::max(y0, y1) + reach - rows.minY;
    // The limits are compared as doubles before the conversion to int, so a far-off line can't
    // overflow it. A line wholly outside the rows gives an empty range.
    firstRow = lo <= 0 ? 0 : lo >= lastRow ? lastRow + 1 : int(lo);
    endRow = hi >= lastRow ? lastRow : hi < 0 ? -1 : int(hi) + 1;
    if (endRow > lastRow) endRow = lastRow;
  }
  for (int r = firstRow; r <= endRow; ++r)
    for (uint32_t k = rows.start[size_t(r)]; k < rows.start[size_t(r) + 1]; ++k) take(s.points[rows.order[k]]);
  // The line is overwritten only when the fit succeeds; the caller drops it on false.
  if (n < 20) return false;
  const double den = n * suu - su * su;
  // Zero when the points share one u, which leaves the slope undefined.
  if (den == 0) return false;
  const double slope = (n * suv - su * sv) / den;
  const double t = (sv - slope * su) / n;
  // Both results put the fit into a*x + b*y + c = 0: x = slope*y + t becomes (-1, slope, t), and y
  // = slope*x + t becomes (-slope, 1, -t).
  if (vertical)
    line = DetectBoxes::Line{-1, slope, t};
  else
    line = DetectBoxes::Line{-slope, 1, -t};
  return true;
}

// The nearly horizontal lines of the points, appended.
void ExtractLine(const PointSet& s, std::vector<DetectBoxes::Line>& out, const RegionParameters& set) {
  const double bw = s.maxX - s.minX, bh = s.maxY - s.minY;
  // The diagonal of the bounds limits how far a line can lie from their top left corner, so it
  // sizes the accumulator. A single point gives 0 and no line.
  const int d = static_cast<int>(std::sqrt(bw * bw + bh * bh));
  if (d <= 0) return;
  // The half turn has 1024 steps, with 512 for a level line. With 0.5 degrees n is int(2.84) = 2,
  // so the four columns stand for steps 510 to 513.
  const int n = static_cast<int>(set.angleRange * 1024 / 180);
  if (n <= 0) return;
  const int first = 512 - n, columns = 2 * n;
  std::vector<double> cosines(columns), sines(columns);
  for (int k = 0; k < columns; ++k) {
    const double theta = (first + k) * M_PI / 1024;
    cosines[k] = std::cos(theta);
    sines[k] = std::sin(theta);
  }
  const int rows = 2 * d;
  std::vector<uint16_t> votes(size_t(rows) * columns, 0);
  for (const PointXY& p : s.points) {
    const double dx = p.x - s.minX, dy = p.y - s.minY;
    for (int k = 0; k < columns; ++k) {
      const int rho = static_cast<int>(dx * cosines[k] + dy * sines[k] + 0.5);
      // Row d holds distance 0, which leaves room for negative distances; the test keeps the index
      // inside the 2 * d rows.
      if (rho < d && rho + d >= 0) {
        uint16_t& v = votes[size_t(rho + d) * columns + k];
        // The count stops at its maximum, because wrapping to 0 would lose the strongest line.
        if (v < 0xffff) ++v;
      }
    }
  }
  std::vector<uint8_t> peaks(votes.size());
  // Strong cells become ink (0) so that the component labelling used for strokes can group
  // neighbouring votes into one peak. With the threshold at 120 a cell needs 121 points.
  for (size_t i = 0; i < votes.size(); ++i) peaks[i] = votes[i] > set.voteThreshold ? 0 : 255;
  if (set.peakGrowth) GrowBlack(peaks.data(), columns, rows);
  std::vector<int32_t> labels;
  std::vector<BoxComponent> table;
  if (LabelComponents(peaks.data(), labels, table, columns, rows)) return;
  ComponentStatistics(labels, columns, rows, table);
  // The angle is in the 1024 steps of the half turn, rho in pixels from the set's top left corner,
  // and cells is the weight used in merging.
  struct Peak {
    double angle, rho;
    int64_t cells;
    bool removed;
  };
  std::vector<Peak> found;
  for (size_t k = 1; k < table.size(); ++k) {
    const BoxComponent& c = table[k];
    if (c.removed || c.rep != int32_t(k) || c.pixels == 0) continue;
    found.push_back(Peak{c.meanX + first, c.meanY - d, c.pixels, false});
  }
  for (size_t j = 0; j < found.size(); ++j)
    for (size_t k = j + 1; k < found.size(); ++k) {
      Peak& pj = found[j];
      Peak& pk = found[k];
      if (pj.removed || pk.removed) continue;
      // Peaks of nearly the same line are merged, weighted by their cells: 12 cells at rho 100 and
      // 4 at 100.8 give 100.2. The merged values are what the following peaks are compared with.
      if (std::fabs(pj.angle - pk.angle) < n && std::fabs(pj.rho - pk.rho) < 1) {
        const double total = double(pj.cells + pk.cells);
        pj.angle = (pj.angle * pj.cells + pk.angle * pk.cells) / total;
        pj.rho = (pj.rho * pj.cells + pk.rho * pk.cells) / total;
        pj.cells += pk.cells;
        pk.removed = true;
      }
    }
  const PointRows pointRows(s);
  for (const Peak& p : found) {
    // Small peaks are ignored: after merging, at least 10 cells are needed.
    if (p.removed || p.cells <= 9) continue;
    const double theta = static_cast<int>(p.angle) * M_PI / 1024;
    // The votes were counted from (minX, minY), so c moves the line back to image coordinates.
    // With minY 200, rho 30 and a level line, c is -230, which means y = 230. The angle is cut to
    // a whole step here; RefineLine finds the exact slope.
    DetectBoxes::Line line{std::cos(theta), std::sin(theta),
                           -p.rho - s.minX * std::cos(theta) - s.minY * std::sin(theta)};
    if (RefineLine(line, s, pointRows)) out.push_back(line);
  }
}

// The points of a set counted over rectangles: the points in row order, x
// ascending within a row, and where each row starts.
class PointCounts {
public:
  explicit PointCounts(const PointSet& s) : m_y0(s.minY), m_points(s.points) {
    const auto before = [](const PointXY& p, const PointXY& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); };
    // The binary searches in Count need this order. Lists gathered row by row already have it, so
    // the sort is usually saved.
    if (!std::is_sorted(m_points.begin(), m_points.end(), before)) std::sort(m_points.begin(), m_points.end(), before);
    m_start.assign(size_t(std::max(0, s.maxY - s.minY + 1)) + 1, 0);
    for (const PointXY& p : m_points) ++m_start[size_t(p.y - m_y0) + 1];
    for (size_t r = 1; r < m_start.size(); ++r) m_start[r] += m_start[r - 1];
  }
  // The points with x0 <= x <= x1 and y0 <= y <= y1.
  int64_t Count(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const {
    const int64_t rows = int64_t(m_start.size()) - 1;
    // Rows are clamped to the set, so a band may reach beyond it; 64 bits keep the callers'
    // margins from overflowing. Limits that cross give 0.
    y0 = std::max<int64_t>(y0 - m_y0, 0);
    y1 = std::min<int64_t>(y1 - m_y0, rows - 1);
    if (x1 < x0 || y1 < y0) return 0;
    int64_t n = 0;
    for (int64_t r = y0; r <= y1; ++r) {
      const auto first = m_points.begin() + m_start[size_t(r)], last = m_points.begin() + m_start[size_t(r) + 1];
      const auto from = std::lower_bound(first, last, x0, [](const PointXY& p, int64_t x) { return p.x < x; });
      const auto to = std::upper_bound(from, last, x1, [](int64_t x, const PointXY& p) { return x < p.x; });
      n += to - from;
    }
    return n;
  }

private:
  int m_y0;
  std::vector<PointXY> m_points;
  std::vector<uint32_t> m_start;
};

// Rules thicker than the stroke extraction keeps (about 5 pixels and more)
// leave two rims each: the cells come from the inner rims, and the outer rim
// round the table closes into one more box. A box whose every side lies
// within kRimGap of the boxes inside it is that outer rim, not a cell.
constexpr int kRimGap = 16;

// The union of the boxes inside each box is compared with it side by side. With an outer box
// (100,100,900,500) and cells reaching from (108,108) to (892,492) every gap is 8, so the outer
// one goes; one gap of 20 would keep it. Marks are collected first and boxes removed afterwards,
// so the result doesn't depend on the list's order.
void DropOuterRims(std::vector<BoxRect>& boxes) {
  std::vector<bool> rim(boxes.size(), false);
  for (size_t k = 0; k < boxes.size(); ++k) {
    const BoxRect& b = boxes[k];
    bool any = false;
    BoxRect u{};
    for (size_t j = 0; j < boxes.size(); ++j) {
      const BoxRect& i = boxes[j];
      if (j == k || i.left < b.left || i.top < b.top || i.right > b.right || i.bottom > b.bottom) continue;
      // Equal boxes don't count as inside one another; otherwise two duplicates would each mark
      // the other and both would vanish.
      if (i.left == b.left && i.top == b.top && i.right == b.right && i.bottom == b.bottom) continue;
      u = any ? BoxRect{std::min(u.left, i.left), std::min(u.top, i.top), std::max(u.right, i.right),
                        std::max(u.bottom, i.bottom)}
              : i;
      any = true;
    }
    rim[k] = any && int64_t(u.left) - b.left <= kRimGap && int64_t(u.top) - b.top <= kRimGap &&
             int64_t(b.right) - u.right <= kRimGap && int64_t(b.bottom) - u.bottom <= kRimGap;
  }
  size_t kept = 0;
  for (size_t k = 0; k < boxes.size(); ++k)
    if (!rim[k]) boxes[kept++] = boxes[k];
  boxes.resize(kept);
}

// Solves the two line equations by determinants and truncates to whole pixels. For y = 50 as
// (0,1,-50) and x = 30 as (1,0,-30), e is -1 and the point is (30,50). Parallel lines give (0,0).
PointXY CrossPoint(const DetectBoxes::Line& p, const DetectBoxes::Line& q) {
  const double e = p.a * q.b - p.b * q.a;
  if (e == 0) return PointXY{0, 0};
  return PointXY{static_cast<int>((p.b * q.c - q.b * p.c) / e), static_cast<int>((q.a * p.c - p.a * q.c) / e)};
}

// Where a horizontal line crosses the middle of the points, for ordering.
double LinePlace(const DetectBoxes::Line& l, double across) {
  // a*x + b*y + c = 0 solved for the coordinate along the other axis.
  if (std::fabs(l.b) >= std::fabs(l.a)) return -(l.a * across + l.c) / l.b;
  return -(l.b * across + l.c) / l.a;
}

}  // namespace

// Makes edges that differ by a pixel or so equal. Left and right values are pooled, as are top and
// bottom, so the right edge of one box can meet the left edge of its neighbour. Sorted values with
// steps of at most 1 form a chain and take its median: 100, 101, 101, 102 and 250 become four
// times 101 and 250. A long chain can therefore move a value by more than one pixel.
void AlignBoxEdges(std::vector<BoxRect>& boxes) {
  auto align = [&boxes](int32_t BoxRect::*first, int32_t BoxRect::*second) {
    std::vector<int32_t> values;
    values.reserve(boxes.size() * 2);
    for (const BoxRect& b : boxes) {
      values.push_back(b.*first);
      values.push_back(b.*second);
    }
    std::sort(values.begin(), values.end());
    // Each value's chain median, by the sorted values' runs.
    std::vector<std::pair<int32_t, int32_t>> to;  // value, median of its chain
    for (size_t start = 0; start < values.size();) {
      size_t end = start + 1;
      while (end < values.size() && int64_t(values[end]) - values[end - 1] <= 1) ++end;
      const int32_t median = values[start + (end - start) / 2];
      for (size_t k = start; k < end; ++k)
        if (to.empty() || to.back().first != values[k]) to.emplace_back(values[k], median);
      start = end;
    }
    auto mapped = [&to](int32_t v) {
      // The list is ascending with one entry per value, and INT32_MIN sorts before any median, so
      // the search lands on the entry of v itself. Each v was collected above, so the entry
      // exists.
      return std::lower_bound(to.begin(), to.end(), std::make_pair(v, INT32_MIN))->second;
    };
    for (BoxRect& b : boxes) {
      b.*first = mapped(b.*first);
      b.*second = mapped(b.*second);
    }
  };
  align(&BoxRect::left, &BoxRect::right);
  align(&BoxRect::top, &BoxRect::bottom);
}

// Index 0 is the one parameter set there is. Selecting it also clears the lines and boxes of an
// earlier run.
int DetectBoxes::SelectParameters(int index) {
  if (index != 0) return m_error.Record(kBoxBadIndex, __LINE__, kRegionSource, "TblIndex Invalid (index=%d)", index);
  m_selected = true;
  m_hLines.clear();
  m_vLines.clear();
  m_boxes.clear();
  return 0;
}

// All results are cleared before the first check, so after a failure m_result is empty and m_valid
// is false. The working size w by h is that of the crop when a sub-rectangle is used.
int DetectBoxes::Detect(const BoxImageInfo& info, const BoxRect* sub, const uint8_t* pixels,
                        const BoxProgress& progress) {
  m_error.Reset();
  m_result.clear();
  m_labels.clear();
  m_image.clear();
  m_valid = false;
  m_useSub = false;
  m_hLines.clear();
  m_vLines.clear();
  m_boxes.clear();
  m_candidates = 0;
  int w = info.width, h = info.height;
  if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxBoxImagePixels || !pixels)
    return m_error.Record(kBoxNoMemory, __LINE__, kRegionSource, "Image Buffer Out of memory (size=%lld)",
                          static_cast<long long>(int64_t(w) * h));
  if (sub && (sub->left != 0 || sub->top != 0 || sub->right != w || sub->bottom != h)) {
    // Right and bottom are exclusive, so they may equal the image's size, and an empty rectangle
    // is refused.
    if (sub->left < 0 || sub->top < 0 || sub->right > w || sub->bottom > h || sub->right <= sub->left ||
        sub->bottom <= sub->top)
      return m_error.Record(10008, __LINE__, kRegionSource, "SubRect Invalid (%d,%d,%d,%d)", sub->left, sub->top,
                            sub->right, sub->bottom);
    m_useSub = true;
    m_sub = *sub;
    w = sub->right - sub->left;
    h = sub->bottom - sub->top;
  }
  if (info.colorMode != 3 && info.colorMode != 2)
    return m_error.Record(kBoxBadColorMode, __LINE__, kRegionSource, "NotSupportedColorMode (mode=%d)",
                          info.colorMode);
  if (info.bitsPerSample != 8)
    return m_error.Record(kBoxNot8Bit, __LINE__, kRegionSource, "This image is not 8 bit image. (bits=%d)",
                          info.bitsPerSample);
  const int samples = info.colorMode == 3 ? 3 : 1;
  if (info.samplesPerPixel != samples)
    return m_error.Record(kBoxBadColorMode, __LINE__, kRegionSource, "NotSupportedColorMode (mode=%d)",
                          info.colorMode);
  const size_t count = size_t(w) * h;
  m_image.assign(count, 0);
  std::vector<uint8_t> cropped;
  const uint8_t* src = pixels;
  if (m_useSub) {
    cropped.resize(count * samples);
    for (int y = 0; y < h; ++y)
      std::copy_n(pixels + (size_t(y + m_sub.top) * info.width + m_sub.left) * samples, size_t(w) * samples,
                  cropped.data() + size_t(y) * w * samples);
    src = cropped.data();
  }
  if (samples == 3) {
    if (SimConvRGB2Grey(m_image.data(), src, 3, w, h, progress.Sub(0, 20)))
      return m_error.Record(kBoxStopped, __LINE__, kRegionSource, "SimConvRGB2Grey stopped");
  } else {
    std::copy_n(src, count, m_image.data());
  }
  if (const int rc = DetectLinesAndBoxes(w, h, progress))
    return m_error.Record(rc, __LINE__, kRegionSource, "ExtractLineAndBox failed (code=%d, lines=%zu/%zu)", rc,
                          m_hLines.size(), m_vLines.size());
  DropOuterRims(m_boxes);
  // The loop works on copies: m_boxes stays in the crop's coordinates, and m_result gets those of
  // the full image.
  for (BoxRect b : m_boxes) {
    if (m_useSub) {
      b.left += m_sub.left;
      b.right += m_sub.left;
      b.top += m_sub.top;
      b.bottom += m_sub.top;
    }
    m_result.push_back(b);
  }
  m_valid = true;
  return 0;
}

// Needs the grey image in m_image and replaces it by the binary one. A stop asked for by the
// callback also answers 0, with the boxes collected up to then; errors are positive codes, which
// is why a negative candidate count is negated.
int DetectBoxes::DetectLinesAndBoxes(int w, int h, const BoxProgress& progress) {
  const RegionParameters& set = kRegionSet0;
  auto report = [&progress](const char* step, int value) {
    return progress.callback ? progress.callback(step, value) : false;
  };
  int threshold = 128;
  HistogramThreshold(m_image.data(), w, h, threshold);
  bool stop = ConvGrey2Bin(m_image.data(), m_image.data(), w, h, threshold, progress.Sub(20, 40)) != 0;
  if (report("Execute ExtractLineImageCandidate", 50) || stop) return 0;
  std::vector<int32_t> number;
  const int q = ExtractLineImageCandidate(m_image, m_labels, number, w, h, set);
  if (q < 0) return -q;
  m_candidates = q;
  // The point lists of all candidates in one pass, row by row.
  std::vector<PointSet> sets(size_t(q), PointSet{{}, w, h, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int32_t* at = m_labels.data() + size_t(y) * w + x;
      // Steps over four empty labels at once; with the loop's own increment, 3 makes 4. The width
      // test keeps the look ahead inside the row.
      if (x + 4 <= w && Empty4(at)) {
        x += 3;
        continue;
      }
      const int32_t l = *at;
      if (l <= 0 || number[size_t(l)] < 0) continue;
      PointSet& s = sets[size_t(number[size_t(l)])];
      s.points.push_back(PointXY{x, y});
      s.minX = std::min(s.minX, x);
      s.minY = std::min(s.minY, y);
      s.maxX = std::max(s.maxX, x);
      s.maxY = std::max(s.maxY, y);
    }
  // Each candidate moves the progress by up to four times v from 60 on: one candidate gives 10 and
  // ends at 100, four give 2 and end at 92. Above ten candidates v is 0.
  const int v = q ? 10 / q : 10;
  int progressValue = 60;
  for (int i = 0; i < q; ++i) {
    PointSet& s = sets[size_t(i)];
    if (report("Execute ExtractPtList", progressValue)) return 0;
    progressValue += v;
    if (report("Execute ExtractLine", progressValue)) return 0;
    // The line lists are shared by all candidates; these marks tell where this one's lines begin,
    // so that sorting and the grid leave earlier lines alone.
    const size_t hFirst = m_hLines.size(), vFirst = m_vLines.size();
    ExtractLine(s, m_hLines, set);
    TransposeSet(s);
    if (report("Execute ExtractLine", progressValue + v / 2)) return 0;
    progressValue += v;
    ExtractLine(s, m_vLines, set);
    // The lines were found with the axes swapped, so a and b trade places to fit the image again.
    // The points must be swapped back as well before the sides are counted on them.
    for (size_t k = vFirst; k < m_vLines.size(); ++k) std::swap(m_vLines[k].a, m_vLines[k].b);
    TransposeSet(s);
    // The limit holds for the lines of all candidates so far, not for one table.
    if (m_hLines.size() > 99 || m_vLines.size() > 99) return kBoxTooManyLines;
    if (report("Execute CalcCrossLinePt", progressValue)) return 0;
    progressValue += v;
    // Top to bottom and left to right, so that cells come in row order.
    const double midX = (s.minX + s.maxX) / 2.0, midY = (s.minY + s.maxY) / 2.0;
    std::sort(m_hLines.begin() + hFirst, m_hLines.end(),
              [&](const Line& p, const Line& r) { return LinePlace(p, midX) < LinePlace(r, midX); });
    std::sort(m_vLines.begin() + vFirst, m_vLines.end(),
              [&](const Line& p, const Line& r) { return LinePlace(p, midY) < LinePlace(r, midY); });
    const int rowsOfLines = int(m_hLines.size() - hFirst), colsOfLines = int(m_vLines.size() - vFirst);
    // A cell needs two lines in each direction; a lone rule ends here.
    if (rowsOfLines < 2 || colsOfLines < 2) continue;
    std::vector<PointXY> grid(size_t(rowsOfLines) * colsOfLines);
    for (int r = 0; r < rowsOfLines; ++r)
      for (int c = 0; c < colsOfLines; ++c)
        grid[size_t(r) * colsOfLines + c] = CrossPoint(m_hLines[hFirst + r], m_vLines[vFirst + c]);
    auto at = [&](int r, int c) { return grid[size_t(r) * colsOfLines + c]; };
    // A side is there when more than 10 of the points lie within 9 pixels
    // across it and strictly inside its ends, 5 pixels in.
    const PointCounts counts(s);
    auto bandCount = [&](bool verticalSide, int pos, int from, int to) {
      // For a side from 100 to 200 the points from 106 to 194 are counted, which keeps the
      // crossing rules at its ends out. A side shorter than 12 leaves no range, and Count answers
      // 0. The ends may come in either order.
      const int64_t lo = int64_t(std::min(from, to)) + 5, hi = int64_t(std::max(from, to)) - 5;
      if (verticalSide) return counts.Count(int64_t(pos) - 9, int64_t(pos) + 9, lo + 1, hi - 1) > 10;
      return counts.Count(lo + 1, hi - 1, int64_t(pos) - 9, int64_t(pos) + 9) > 10;
    };
    const int cellRows = rowsOfLines - 1, cellCols = colsOfLines - 1;
    struct Cell {
      int left, top, right, bottom;
    };
    auto cell = [&](int r, int c) {
      // Just two opposite corners describe the cell, so a slight tilt of the lines is ignored.
      const PointXY a = at(r, c), b = at(r + 1, c + 1);
      return Cell{a.x, a.y, b.x, b.y};
    };
    auto leftSide = [&](int r, int c) {
      const Cell k = cell(r, c);
      return bandCount(true, k.left, k.top, k.bottom);
    };
    auto rightSide = [&](int r, int c) {
      const Cell k = cell(r, c);
      return bandCount(true, k.right, k.top, k.bottom);
    };
    auto topSide = [&](int r, int c) {
      const Cell k = cell(r, c);
      return bandCount(false, k.top, k.left, k.right);
    };
    auto bottomSide = [&](int r, int c) {
      const Cell k = cell(r, c);
      return bandCount(false, k.bottom, k.left, k.right);
    };
    // Two lines found close together leave a sliver of a cell whose short sides are too short for
    // bandCount to confirm. The walk passes over such cells instead of taking them for a gap in
    // the rule.
    auto narrow = [&](int r, int c) { return std::abs(cell(r, c).right - cell(r, c).left) <= 4; };
    auto low = [&](int r, int c) { return std::abs(cell(r, c).bottom - cell(r, c).top) <= 4; };
    const int cellsTotal = cellRows * cellCols;
    int walked = 0, reported = progressValue;
    for (int r = 0; r < cellRows; ++r)
      for (int c = 0; c < cellCols; ++c) {
        const int now = progressValue + (cellsTotal ? ++walked * v / cellsTotal : 0);
        if (now > reported) {
          reported = now;
          if (report("Execute CalcCrossLinePt", now)) return 0;
        }
        // The walk goes clockwise from the cell's top left corner: right along the top, down, back
        // along the bottom and up. In a heading merged over two columns, cell (0,0) has no right
        // side, so the walk goes on to (0,1) and the box spans both. Cell (0,1) has no left side
        // and starts no second box.
        if (!leftSide(r, c)) continue;
        int c2 = -1;
        // Follows the top side to the first cell with a right side; a missing top on a cell of
        // normal width ends the attempt.
        for (int cc = c; cc < cellCols; ++cc) {
          if (!topSide(r, cc)) {
            if (narrow(r, cc)) continue;
            break;
          }
          if (rightSide(r, cc)) {
            c2 = cc;
            break;
          }
        }
        if (c2 < 0) continue;
        int r2 = -1;
        // The same downwards: the first cell with a bottom side gives the last row, so cells
        // merged over rows come out as one box.
        for (int rr = r; rr < cellRows; ++rr) {
          if (!rightSide(rr, c2)) {
            if (low(rr, c2)) continue;
            break;
          }
          if (bottomSide(rr, c2)) {
            r2 = rr;
            break;
          }
        }
        if (r2 < 0) continue;
        int c3 = -1;
        for (int cc = c2; cc >= 0; --cc) {
          if (!bottomSide(r2, cc)) {
            if (narrow(r2, cc)) continue;
            break;
          }
          if (leftSide(r2, cc)) {
            c3 = cc;
            break;
          }
        }
        // The bottom side must lead back to the starting column. A left side met earlier, or none
        // at c, means the outline isn't one rectangle.
        if (c3 != c) continue;
        bool closed = false;
        // Climbs the left side to the starting row; a missing piece on the way discards the box.
        for (int rr = r2; rr >= 0; --rr) {
          if (!leftSide(rr, c3)) {
            if (low(rr, c3)) continue;
            break;
          }
          if (rr == r) {
            closed = true;
            break;
          }
        }
        if (!closed) continue;
        // A full list is an error that fails the whole detection, not a shortened result.
        if (int(m_boxes.size()) >= kMaxBoxes) return kBoxInternal;
        const Cell first = cell(r, c);
        // Left and top come from the first cell, right from the cell where the top side ended and
        // bottom from the lower right one.
        m_boxes.push_back(BoxRect{first.left, first.top, cell(r, c2).right, cell(r2, c2).bottom});
      }
    progressValue += v;
  }
  return 0;
}

}  // namespace boxdetect
