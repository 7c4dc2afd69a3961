// The box around a pixel: from the pixel straight up to the first ink, then
// along the inner side of the lines back to that start.
#include <algorithm>

#include "pdfoutput/box_detect.h"

namespace boxdetect {

namespace {

// Makes a black and white copy of an image, or of a sub-rectangle of it, and then finds the ruled
// box around a pixel the caller names. Prepare must succeed first: it leaves m_image with ink as
// 0, keeps the working size in m_width and m_height, and sets m_valid last, which FindBox checks.
// FindBox takes and answers coordinates of the full image and shifts by m_sub inside. One prepared
// image serves many points, but the object holds one answer at a time.
const char kPointSource[] = "boxdetect/DetectPt2Boxes.cpp";

// Counter-clockwise on the screen from the right.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Where the search goes on after a neighbour outside the image.
int DirectionFromOutside(int x, int y, int w, int h) {
  // The answer is the first counter-clockwise direction past those that leave by the same side. At
  // x = 0 the neighbours 3, 4 and 5 are off the left edge, so the search goes on at 6, straight
  // down; in the bottom left corner that is outside too, and 0 follows.
  if (x < 0) return y >= h ? 0 : 6;
  if (x >= w) return y < 0 ? 4 : 2;
  return y < 0 ? 4 : 0;
}

// The product is taken in 64 bits so that two long sides can't wrap to a small size; a zero or
// negative side is refused here too.
bool SizeTooLarge(int w, int h) { return w <= 0 || h <= 0 || int64_t(w) * h > kMaxBoxImagePixels; }

}  // namespace

int DetectPt2Boxes::SelectParameters(int index) {
  if (index != 0) return m_error.Record(kBoxBadIndex, __LINE__, kPointSource, "TblIndex Invalid (index=%d)", index);
  m_selected = true;
  return 0;
}

int DetectPt2Boxes::Prepare(const BoxImageInfo& info, const BoxRect* sub, const uint8_t* pixels,
                            const BoxProgress& progress) {
  m_error.Reset();
  m_image.clear();
  m_valid = false;
  m_useSub = false;
  m_width = info.width;
  m_height = info.height;
  if (SizeTooLarge(info.width, info.height) || !pixels)
    return m_error.Record(kBoxNoMemory, __LINE__, kPointSource, "Image Buffer Out of memory (size=%lld)",
                          static_cast<long long>(int64_t(info.width) * info.height));
  // A sub-rectangle equal to the whole image counts as none, which saves the crop. Right and
  // bottom are exclusive: in an image 100 wide, right may be 100.
  if (sub && (sub->left != 0 || sub->top != 0 || sub->right != info.width || sub->bottom != info.height)) {
    if (sub->left < 0 || sub->top < 0 || sub->right > info.width || sub->bottom > info.height ||
        sub->right <= sub->left || sub->bottom <= sub->top)
      return m_error.Record(10008, __LINE__, kPointSource, "SubRect Invalid (%d,%d,%d,%d)", sub->left, sub->top,
                            sub->right, sub->bottom);
    m_useSub = true;
    m_sub = *sub;
    m_width = sub->right - sub->left;
    m_height = sub->bottom - sub->top;
  }
  const size_t count = size_t(m_width) * m_height;
  m_image.assign(count, 0);
  if (info.colorMode == 3 || info.colorMode == 2) {
    if (info.bitsPerSample != 8)
      return m_error.Record(kBoxNot8Bit, __LINE__, kPointSource, "This image is not 8 bit image. (bits=%d)",
                            info.bitsPerSample);
    const int samples = info.colorMode == 3 ? 3 : 1;
    if (info.samplesPerPixel != samples)
      return m_error.Record(kBoxBadColorMode, __LINE__, kPointSource, "NotSupportedColorMode (mode=%d)",
                            info.colorMode);
    std::vector<uint8_t> cropped;
    const uint8_t* src = pixels;
    if (m_useSub) {
      cropped.resize(count * samples);
      for (int y = 0; y < m_height; ++y)
        std::copy_n(pixels + (size_t(y + m_sub.top) * info.width + m_sub.left) * samples, size_t(m_width) * samples,
                    cropped.data() + size_t(y) * m_width * samples);
      src = cropped.data();
    }
    if (samples == 3) {
      if (SimConvRGB2Grey(m_image.data(), src, 3, m_width, m_height, progress.Sub(0, 30)))
        return m_error.Record(kBoxStopped, __LINE__, kPointSource, "SimConvRGB2Grey stopped");
    } else {
      std::copy_n(src, count, m_image.data());
    }
  } else {
    return m_error.Record(kBoxBadColorMode, __LINE__, kPointSource, "NotSupportedColorMode (mode=%d)",
                          info.colorMode);
  }
  int threshold = 128;
  HistogramThreshold(m_image.data(), m_width, m_height, threshold);
  // Source and target are the same buffer: the grey values are gone afterwards, and FindBox relies
  // on ink being exactly 0.
  if (ConvGrey2Bin(m_image.data(), m_image.data(), m_width, m_height, threshold, progress.Sub(30, 70)))
    return m_error.Record(kBoxStopped, __LINE__, kPointSource, "ConvGrey2Bin stopped");
  m_valid = true;
  return 0;
}

const BoxRect* DetectPt2Boxes::FindBox(int x, int y, const BoxProgress& progress) {
  if (!m_valid || m_image.empty()) {
    m_error.Record(kBoxInternal, __LINE__, kPointSource, "no prepared image");
    return nullptr;
  }
  if (m_useSub) {
    x -= m_sub.left;
    y -= m_sub.top;
  }
  const int w = m_width, h = m_height;
  if (x < 0 || x >= w || y < 0 || y >= h) {
    m_error.Record(kBoxBadPoint, __LINE__, kPointSource, "SelPoint is Invalid(x=%d,y=%d)", x, y);
    return nullptr;
  }
  auto black = [&](int px, int py) { return m_image[size_t(py) * w + px] == 0; };
  // The climb includes the pixel itself and stops at the first ink, so a letter between the point
  // and the rule becomes the start.
  int sy = y;
  while (sy >= 0 && !black(x, sy)) --sy;
  if (sy < 0) {
    m_error.Record(kBoxNoStart, __LINE__, kPointSource, "mDbl_FindSelectPoint2StartPointOutline fatal err");
    return nullptr;
  }
  const int startX = x, startY = sy;
  int minX = startX, minY = startY, maxX = 0, maxY = 0;
  int cx = startX, cy = startY;
  // Directions index kStepX and kStepY: 0 right, 2 up, 4 left, 6 down. Looking down first and
  // turning counter-clockwise sends the walk to the right along the underside of a plain rule. No
  // direction equals -1, so the first step has nothing to skip.
  int search = 6, skip = -1;
  // Ends a walk that never meets its start pixel again: a 100 by 50 image allows 1500 steps.
  const int64_t limit = 10 * (int64_t(w) + h);
  int64_t steps = 0;
  // Only the outline's extent is used; the count of its pixels is the step count.
  for (;;) {
    if (steps % 11 == 10 &&
        progress.Sub(80, 100).Report("Extract Box", limit ? static_cast<int>(steps * 100 / limit) : 100))
      break;
    if (steps > limit) {
      m_error.Record(kBoxNoEnd, __LINE__, kPointSource, "mDbl_ExtractOutlineBlock fatal err");
      return nullptr;
    }
    int found = -1;
    for (int tries = 0; tries < 8; ++tries) {
      // The pixel just left is passed over but uses up a try, so the dead end of a one pixel wide
      // stroke fails with kBoxNoOutline instead of turning back.
      if (search == skip) {
        search = (search + 1) % 8;
        continue;
      }
      const int nx = cx + kStepX[search], ny = cy + kStepY[search];
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
        search = DirectionFromOutside(nx, ny, w, h);
        continue;
      }
      if (black(nx, ny)) {
        found = search;
        break;
      }
      search = (search + 1) % 8;
    }
    if (found < 0) {
      m_error.Record(kBoxNoOutline, __LINE__, kPointSource, "mDbl_ExtractOutlineBlock fatal err");
      return nullptr;
    }
    // After a step right (0) the way back is 4 and the next search begins at 7, down and right.
    // Beginning one turn clockwise of the last step keeps the walk on the inner side, so it turns
    // down at the right-hand rule instead of running on along the top one.
    skip = (found + 4) % 8;
    search = found == 0 ? 7 : found - 1;
    cx += kStepX[found];
    cy += kStepY[found];
    if (cx == startX && cy == startY) {
      progress.Sub(80, 100).Report("Extract Box", 100);
      break;
    }
    if (cx < minX) minX = cx;
    if (cy < minY) minY = cy;
    if (cx > maxX) maxX = cx;
    if (cy > maxY) maxY = cy;
    ++steps;
  }
  // Right and bottom are the last ink pixels touched, not one past them as in the sub-rectangle.
  m_result = BoxRect{minX, minY, maxX, maxY};
  if (m_useSub) {
    m_result.left += m_sub.left;
    m_result.right += m_sub.left;
    m_result.top += m_sub.top;
    m_result.bottom += m_sub.top;
  }
  m_error.Reset();
  // Points into this object: the next successful call overwrites it.
  return &m_result;
}

}  // namespace boxdetect
