// Geometry, page-view coordinates, number and text helpers shared by the
// page objects, the page view, the dialogs and the settings. Conversions
// from double to integer truncate toward zero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CPenwickDoc;
class CPWObject;

constexpr double kPWEpsilon = 1e-10;

// Whether a path lies in the run's own folder of temporary files (the
// program's working copies, gone when the run ends); false without one.
bool PWIsInTempFolder(const icu::UnicodeString& path);
// Where a file dialog for the document starts: the document's own folder,
// else the folder last chosen in such a dialog, never the temporary folder;
// empty when there is neither.
icu::UnicodeString PWDialogFolder(const CPenwickDoc& doc);
// The folder of a file chosen in such a dialog, for the next one.
void PWRememberDialogFolder(const icu::UnicodeString& chosen);
// That folder alone, while it is one and not the temporary folder; else empty.
icu::UnicodeString PWLastDialogFolder();

class CPWVector2D {
public:
  CPWVector2D() = default;
  CPWVector2D(double x_, double y_) : x(x_), y(y_) {}
  CPWVector2D(const CPWVector2D&) = default;
  virtual ~CPWVector2D() = default;

  virtual CPWVector2D& operator=(const CPWVector2D& o) {
    x = o.x, y = o.y;
    return *this;
  }
  virtual bool operator==(const CPWVector2D& o) const;
  virtual bool operator!=(const CPWVector2D& o) const { return !(*this == o); }
  virtual CPWVector2D operator+(const CPWVector2D& o) const { return CPWVector2D(x + o.x, y + o.y); }
  virtual CPWVector2D operator-(const CPWVector2D& o) const { return CPWVector2D(x - o.x, y - o.y); }
  virtual CPWVector2D operator*(double k) const { return CPWVector2D(x * k, y * k); }
  virtual CPWVector2D operator/(double k) const { return CPWVector2D(x / k, y / k); }
  // Dot product and 2-D cross product (x1*y2 - y1*x2).
  virtual double Dot(const CPWVector2D& o) const { return x * o.x + y * o.y; }
  virtual double Cross(const CPWVector2D& o) const { return x * o.y - y * o.x; }
  virtual double Length() const;

  double x = 0;
  double y = 0;
};

// Vectors.
double DistanceToSegment(CPWVector2D a, CPWVector2D b, CPWVector2D c);
// The projection beyond B gives C itself.
CPWVector2D NearestPointOnSegment(CPWVector2D a, CPWVector2D b, CPWVector2D c);
CPWVector2D DividePoint(CPWVector2D a, CPWVector2D b, double w1, double w2);
void MapPointBetweenSegments(POINT p0, POINT p1, POINT q0, POINT& out, POINT r, POINT q1);

// Integer points.
float GetLineAngle(int ax, int ay, int bx, int by);
float GetTan15(int angle);
POINT SnapTo15Degrees(POINT start, POINT end);
// Segments as rectangles (left, top = first point; right, bottom = second).
int IntersectSegments(const RECT& seg1, const RECT& seg2, POINT& out);
bool IntersectLines(POINT p1, POINT p2, POINT p3, POINT p4, POINT& out);
void OffsetLineEnds(double distance, POINT& p1, POINT& p2);
// count segments of the chain; std::out_of_range when a segment's end point
// is not in the list (an open chain asked for as many segments as points).
int FindNearestSegment(POINT q, const std::vector<POINT>& points, int count, bool closed, POINT& out);
int FindNearestSegmentIndex(const std::vector<POINT>& points, POINT q, int count, bool closed, POINT& out);
// The ends of segment number (1-based) of a closed chain.
void GetSegmentEnds(const std::vector<POINT>& points, POINT& out1, int number, POINT& out2);
void AddRectCorners(std::vector<POINT>& points, const RECT& rect);
int GetEllipsePoint(const RECT& rect, POINT q, POINT& out);
void CalcAnchoredSpanX(int code, RECT& rect, int x, int width);
void CalcAnchoredSpanY(int code, RECT& rect, int y, int height);

// Page-view coordinates of the active page view (unchanged without one).
RECT DeviceToLogicalRect(const RECT& r);
RECT LogicalToDeviceRect(const RECT& r, bool normalise);
POINT DeviceToLogicalPoint(POINT p);
POINT LogicalToDevicePoint(POINT p);
SIZE DeviceToLogicalSize(SIZE s);
int DeviceToLogicalLength(int n);
float PixelsToInchesX(int n);
float PixelsToInchesY(int n);

// Numbers and text.
float GetRoundedValue(int digits, float value);
double ConvertLengthUnit(int unit, double twips);
bool IsUnitMillimetre();
void TrimTrailingZeros(std::string& text);
void TrimTrailingZeros(icu::UnicodeString& text);
icu::UnicodeString FormatDateTimeText(int64_t time);
// The document's path name (or its source path when it has none or is
// untitled) with the extension replaced; any length.
icu::UnicodeString GetDefaultFileName(const icu::UnicodeString& extension, CPenwickDoc* doc = nullptr);
icu::UnicodeString GetDefaultIniFileName();
// Copies the bytes of the regular file source to target (through
// fpbase::AtomicFile). The source is read under the rule of the writes: not
// through another user's link in a folder others may write (refusedLink, when
// given, then names that link). With keepMode the copy gets the source's
// permissions (its access-control list where it has one; without set-id bits;
// only mode bits, narrowed as a new file's there, when the source is not the user's) in
// place of the usual ones.
bool CopyFileContents(const icu::UnicodeString& source, const icu::UnicodeString& target, bool keepMode = false,
                      std::string* refusedLink = nullptr);

class CPWCommon {
public:
  // A packed device-independent bitmap (its information header of any size,
  // colour masks, colour table and bits) written as a BMP file; false, with
  // nothing written, when the block does not hold what its header says.
  static bool ConverDibToFile2(const void* dib, size_t size, std::ostream& out);
  // The bitmap to a BMP file at the path, or with bPDF to a one-page PDF of
  // the bitmap's size. False when the wait dialog's event is missing or
  // signalled, the block is no bitmap, or the file cannot be written.
  static bool ConverDibToFile(bool bPDF, const void* dib, size_t size, const icu::UnicodeString& path);
};

// Records that the page view fills while objects are moved or created.
struct CPWDragObjectFrame {
  explicit CPWDragObjectFrame(CPWObject* object) : m_pObject(object) {}
  ~CPWDragObjectFrame();
  CPWDragObjectFrame(const CPWDragObjectFrame&) = delete;
  CPWDragObjectFrame& operator=(const CPWDragObjectFrame&) = delete;
  CPWObject* m_pObject;
  int m_state = 0;
  std::vector<POINT> m_points;
  int m_value1 = 0;
  int m_value2 = 0;
  std::vector<RECT*> m_rects;
};

struct CPWDragRectFrame {
  CPWDragRectFrame(int value, const RECT& rect) : m_value(value), m_rect(rect) {}
  ~CPWDragRectFrame();
  CPWDragRectFrame(const CPWDragRectFrame&) = delete;
  CPWDragRectFrame& operator=(const CPWDragRectFrame&) = delete;
  int m_state = 0;
  int m_value;
  RECT m_rect;
  std::vector<POINT> m_points;
  std::vector<RECT*> m_rects;
};
