// The working state of one EMF replay: the picture box of the header, the
// object table, the device-context state with its saved copies, and the
// handlers of the records that set state or draw.
#pragma once
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <vector>

#include "drawout/emf_renderer.h"
#include "drawout/render_device.h"

namespace QelRender_EMF {

using QelRender::QXColor;
using QelRender::QXTransMatrix;

// Little-endian fields of a record's data, every read checked against its size.
struct EmfReader {
  const uint8_t* p;
  size_t n;
  explicit EmfReader(const MetaRecord& r) : p(r.data.data()), n(r.data.size()) {}
  bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
  uint32_t u32(size_t off) const {
    return has(off, 4) ? uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 |
                             uint32_t(p[off + 3]) << 24
                       : 0;
  }
  int32_t i32(size_t off) const { return static_cast<int32_t>(u32(off)); }
  uint16_t u16(size_t off) const { return has(off, 2) ? uint16_t(p[off] | p[off + 1] << 8) : 0; }
  int16_t i16(size_t off) const { return static_cast<int16_t>(u16(off)); }
  uint8_t u8(size_t off) const { return has(off, 1) ? p[off] : 0; }
};

// The header's bounds (device units) and frame (0.01 mm), the reference device's resolution,
// and the picture's size in points: the larger of the frame's and the bounds'.
struct EmfHeaderBox {
  float bounds[4] = {0, 0, 0, 0}, frame[4] = {0, 0, 0, 0};
  float dpi[2] = {96, 96};
  float width = 0, height = 0;
  // False for anything but a header record of full size.
  bool read(const MetaRecord& r);
};

// A pen (kind 0), brush (kind 1) or font (kind 2) of the object table.
struct EmfObjectEntry {
  int32_t kind = 0;
  uint32_t style = 0;
  int32_t widthX = 0, widthY = 0;
  uint8_t color[4] = {0, 0, 0, 0};
  uint32_t dashCount = 0;
  uint32_t dashes[16] = {};
  uint32_t hatch = 0;
  // Font.
  int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0, quality = 0,
          pitchAndFamily = 0;
  char16_t faceName[32] = {};
  char16_t fullName[64] = {};
  char16_t styleName[32] = {};
  uint32_t version = 0, styleSize = 0, match = 0, reserved = 0;
  uint8_t vendorId[4] = {};
  uint32_t culture = 0;
  uint8_t panose[10] = {};

  QXColor rgb() const { return QXColor(color[0], color[1], color[2]); }
  static EmfObjectEntry pen(uint32_t style, int32_t width, uint8_t r, uint8_t g, uint8_t b);
  static EmfObjectEntry brush(uint32_t style, uint8_t r, uint8_t g, uint8_t b, uint32_t hatch = 0);
};

struct EmfPoint {
  float x = 0, y = 0;
};

// Path flags.
inline constexpr uint16_t kPathOpen = 0x1000;
inline constexpr uint16_t kPathContent = 0x4000;
inline constexpr uint16_t kPathEnded = 0x2000;
inline constexpr uint16_t kPathAtCurrent = 0x8;

struct EmfDcState {
  EmfPoint windowOrg, windowExt, viewportOrg, viewportExt;
  float clipRect[4] = {0, 0, 0, 0};
  float worldTransform[6] = {1, 0, 0, 1, 0, 0};
  QXTransMatrix deviceMatrix;
  // The device matrix is singular: it was not given to the device, and
  // nothing is drawn until a matrix that can be inverted replaces it.
  bool singular = false;
  EmfPoint currentPosition, moveToPosition, brushOrigin;
  int32_t textAlign = 0;
  bool updateCurrentPosition = false;
  uint8_t textColor[4] = {0, 0, 0, 0};
  EmfObjectEntry backgroundBrush, selectedBrush, selectedPen, selectedFont;
  int32_t mapMode = 0;
  int32_t polyFillMode = 0;
  bool arcClockwise = false;
  int32_t rop2 = 13;
  bool transformSet = false;
  uint16_t pathFlags = 0;
  bool regionClipSet = false;
};

class EmfPlayContext {
public:
  EmfPlayContext(Formatter* formatter, RenderDevice* device) : m_formatter(formatter), m_device(device) {}

  // State and saving.
  void saveState();
  void popState();
  void dropRegionClip();
  void finish();
  int depth() const { return m_depth; }
  EmfDcState& state() { return m_state; }
  const float* pictureBox() const { return m_pictureBox; }
  size_t objectCount() const { return m_objectCount; }

  // Records that set state (the loop's own nesting is the player's).
  bool header(const MetaRecord& r);
  bool mapping(const MetaRecord& r);
  bool simpleState(const MetaRecord& r);
  bool extSelectClipRgn(const MetaRecord& r);
  bool pathRecord(const MetaRecord& r);
  // Object table.
  bool createObject(const MetaRecord& r);
  bool readEntry(int64_t index, EmfObjectEntry& out) const;
  // Selection, path bracket and attributes.
  bool selectObject(const MetaRecord& r);
  bool beginPath(const MetaRecord& r);
  void applyPen(const EmfObjectEntry& pen, bool force);
  void applyBrush(const EmfObjectEntry& brush, bool force);
  void finishStroke();
  void finishFill();
  void finishFillAndStroke();
  void closedFigureEnding();
  void setFillModeFromState();
  // Coordinates, world transform and clipping.
  static float readFloat(const EmfReader& rd, size_t off);
  float mapX(double x) const;
  float mapY(double y) const;
  float toPointX(double x) const;
  float toPointY(double y) const;
  void toPoint(float x, float y, float& ox, float& oy) const;
  float toLengthX(double v) const;
  float toLengthY(double v) const;
  bool setWorldTransform(const MetaRecord& r);
  bool modifyWorldTransform(const MetaRecord& r);
  bool intersectClipRect(const MetaRecord& r);
  bool setBrushOrg(const MetaRecord& r);
  // Lines, polygons, curves, shapes, regions.
  bool drawPoly(const MetaRecord& r, int coordSize);
  bool drawPolyPoly(const MetaRecord& r, int coordSize);
  bool drawPolyDraw(const MetaRecord& r, int coordSize);
  bool lineTo(const MetaRecord& r);
  bool box(const MetaRecord& r);
  bool fillRgn(const MetaRecord& r);
  // Arcs.
  bool arcRecord(const MetaRecord& r);
  bool angleArc(const MetaRecord& r);
  // Block transfers: BITBLT, STRETCHBLT, SETDIBITSTODEVICE, STRETCHDIBITS.
  bool bitmapRecord(const MetaRecord& r);
  // EXTTEXTOUTA (charSize 1) and EXTTEXTOUTW (2).
  bool textOut(const MetaRecord& r, int charSize);

private:
  // Device path calls in logical units (converted here); a value that is not
  // finite, or a singular device matrix, drops the call.
  bool drawable() const { return !m_state.singular; }
  void devMoveTo(float x, float y);
  void devLineTo(float x, float y);
  void devBezierTo(const EmfPoint& c1, const EmfPoint& c2, const EmfPoint& e);
  void moveToCurrent();
  bool projectOnEllipse(const float box[4], float px, float py, EmfPoint& out) const;
  void drawArc(const float box[4], const EmfPoint& s, const EmfPoint& e, bool clockwise);
  // The matrix the device holds from the player.
  QXTransMatrix applied() const { return m_state.singular ? QXTransMatrix() : m_state.deviceMatrix; }
  void sendTransform(const QXTransMatrix& m);
  bool drawBitmapRecord(const MetaRecord& r, float cx, float cy, uint32_t rop);
  void bltRectangle(float x, float y, float cx, float cy);

  Formatter* m_formatter;
  RenderDevice* m_device;
  float m_pictureBox[4] = {0, 0, 0, 0};
  float m_bounds[4] = {0, 0, 0, 0};
  float m_frame[4] = {0, 0, 0, 0};
  float m_dpi[2] = {0, 0};
  std::vector<EmfDcState> m_saved;
  int m_depth = -1;
  // Saves refused past the limit, each matched by a restore that does nothing.
  int m_overflow = 0;
  EmfDcState m_state;
  size_t m_objectCount = 0;
  std::map<uint32_t, EmfObjectEntry> m_objects;
};

// The fill of a brush (null, the six hatches in a 4-point cell at (l, t), pattern
// brushes, solid) on the device; the WMF player shares it.
void applyBrushEntry(RenderDevice* device, uint32_t style, const QXColor& colour, uint32_t hatch, float l, float t);

// Where the radial from the centre (cx, cy) of an ellipse of half-axes rx, ry through (px, py)
// meets the ellipse; false when the point is the centre. The WMF player shares it.
bool radialOnEllipse(double cx, double cy, double rx, double ry, double px, double py, double& x, double& y);

// Reads n bytes of a record's data as they arrive (a lying size allocates no more than
// the stream holds); false on a short read. Both players load through it.
bool readRecordData(std::istream& in, std::vector<uint8_t>& out, uint64_t n);

// The inverse of m; false (m unchanged in out) when it cannot be inverted.
bool invertMatrix(const QXTransMatrix& m, QXTransMatrix& out);

}  // namespace QelRender_EMF
