// Ruled boxes in page images: the box around a pixel (DetectPt2Boxes) and
// every box of an image (DetectBoxes), with the image services both share.
// Pixels: rows from the top, x to the right; no document or window involved.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace boxdetect {

struct BoxImageInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerSample = 8;
  int32_t samplesPerPixel = 3;
  int32_t colorMode = 3;  // 3 RGB, 2 grey
  double xScale = 1.0;
  double yScale = 1.0;
};

struct BoxRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The step text and the value; true asks the detection to stop.
using ProgressCallback = std::function<bool(const char* step, int value)>;

struct BoxProgress {
  ProgressCallback callback;
  int low = 0;
  int high = 100;
  // Reports percent of the caller's own part of the range; true: stop.
  bool Report(const char* step, int percent) const;
  BoxProgress Sub(int lowValue, int highValue) const { return BoxProgress{callback, lowValue, highValue}; }
};

struct BoxError {
  int code = 0;
  int line = -1;
  std::string file;
  std::string detail;
  void Reset();
  // Stores the record and answers the code.
  int Record(int errorCode, int sourceLine, const char* sourceFile, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
};

// The text of an error code; unknown codes read as the first row's text.
const char* BoxErrorMessage(int code);

enum : int {
  kBoxStopped = 9999,
  kBoxNoMemory = 10001,
  kBoxInternal = 10003,
  kBoxBadIndex = 10010,
  kBoxBadColorMode = 10011,
  kBoxNot8Bit = 10012,
  kBoxNoStart = 10018,
  kBoxNoEnd = 10019,
  kBoxNoOutline = 10020,
  kBoxOutlineStore = 10023,
  kBoxBadPoint = 10028,
  kBoxTooManyLines = 10029,
};

// The most pixels an image of the detection may have; larger ones (and
// sizes whose products overflow) fail with 10001 before anything is taken.
inline constexpr int64_t kMaxBoxImagePixels = int64_t(40) << 20;

// Image services.
int SimConvRGB2Grey(uint8_t* dst, const uint8_t* src, int samples, int width, int height, const BoxProgress& p);
// Otsu's split of the grey levels, at most 230; threshold stays when the image is empty.
void HistogramThreshold(const uint8_t* grey, int width, int height, int& threshold);
int ConvGrey2Bin(const uint8_t* grey, uint8_t* out, int width, int height, int threshold, const BoxProgress& p);
// One step of 4-neighbour growth of the white (or the black) pixels, in place.
void GrowWhite(uint8_t* image, int width, int height);
void GrowBlack(uint8_t* image, int width, int height);

struct BoxComponent {
  int32_t rep = 0;
  int64_t pixels = 0;
  double meanX = 0, meanY = 0;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool removed = false;
};
// Two-pass labelling of the pixels that are not 255 (4-connected); table[0]
// is unused, labels from 1. The table holds at most width * height / 2
// entries: a full one answers 10003 and leaves the labels unusable.
int LabelComponents(const uint8_t* image, std::vector<int32_t>& labels, std::vector<BoxComponent>& table, int width,
                    int height);
void ComponentStatistics(const std::vector<int32_t>& labels, int width, int height, std::vector<BoxComponent>& table);

// The box around a pixel: the bounding box of the inner outline of the
// lines around it.
class DetectPt2Boxes {
public:
  int SelectParameters(int index);
  int Prepare(const BoxImageInfo& info, const BoxRect* sub, const uint8_t* pixels, const BoxProgress& progress);
  // Null when no box: the error record says why.
  const BoxRect* FindBox(int x, int y, const BoxProgress& progress);
  const BoxError& Error() const { return m_error; }

private:
  BoxError m_error;
  bool m_selected = false;
  bool m_valid = false;
  BoxRect m_result;
  int m_width = 0, m_height = 0;
  bool m_useSub = false;
  BoxRect m_sub;
  std::vector<uint8_t> m_image;
};

// Every ruled box of an image, in the order the tables' cells are found.
class DetectBoxes {
public:
  static constexpr int kMaxBoxes = 1000;
  static constexpr int kMaxLines = 1000;
  struct Line {
    double a = 0, b = 0, c = 0;
  };
  int SelectParameters(int index);
  int Detect(const BoxImageInfo& info, const BoxRect* sub, const uint8_t* pixels, const BoxProgress& progress);
  bool Valid() const { return m_valid; }
  const std::vector<BoxRect>& Boxes() const { return m_result; }
  const std::vector<Line>& HorizontalLines() const { return m_hLines; }
  const std::vector<Line>& VerticalLines() const { return m_vLines; }
  int CandidateCount() const { return m_candidates; }
  const BoxError& Error() const { return m_error; }

private:
  int DetectLinesAndBoxes(int width, int height, const BoxProgress& progress);

  BoxError m_error;
  bool m_selected = false;
  bool m_valid = false;
  std::vector<BoxRect> m_result;
  std::vector<Line> m_hLines, m_vLines;
  std::vector<BoxRect> m_boxes;
  int m_candidates = 0;
  bool m_useSub = false;
  BoxRect m_sub;
  std::vector<uint8_t> m_image;
  std::vector<int32_t> m_labels;
};

// Edges of boxes that lie a pixel or less apart, chained, take the median of
// their chain, on each axis (lefts with rights, tops with bottoms): the cells
// of one ruled grid then share their edges exactly, where a rule's crossing
// points straddle a pixel boundary or the scan is slightly skewed. Rules two
// pixels or more apart stay apart.
void AlignBoxEdges(std::vector<BoxRect>& boxes);

}  // namespace boxdetect
