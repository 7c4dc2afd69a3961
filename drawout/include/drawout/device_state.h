// The graphic state a device keeps while it draws, with a stack of saved
// copies, and the small font description inside it.
#pragma once
#include <vector>

#include <unicode/unistr.h>

#include "drawout/render_device.h"

namespace QelRender {

class DRAWOUT_API RenderFont {
public:
  RenderFont() = default;
  void init() { *this = RenderFont(); }
  void setFaceName(const UnicodeString& name) { m_faceName = name; }
  const UnicodeString& getFaceName() const { return m_faceName; }
  void setFontSize(QXLength size) { m_fontSize = size; }
  QXLength getFontSize() const { return m_fontSize; }
  void setWeight(int weight) { m_weight = weight; }
  int getWeight() const { return m_weight; }
  void setItalic(bool italic) { m_italic = italic; }
  bool isItalic() const { return m_italic; }
  bool operator==(const RenderFont& o) const {
    return m_faceName == o.m_faceName && m_fontSize == o.m_fontSize && m_italic == o.m_italic &&
           m_weight == o.m_weight;
  }
  bool operator!=(const RenderFont& o) const { return !(*this == o); }

private:
  UnicodeString m_faceName;
  int m_weight = 400;
  QXLength m_fontSize{0.0f};
  bool m_italic = false;
};

class DRAWOUT_API DeviceState {
public:
  DeviceState() = default;
  // Every value back to its reset value, the coordinate unit to 1 pt; no saved states.
  void init();
  // Every value but the coordinate unit back to its reset value; the saved states stay.
  void clearState();
  void save() { m_saved.push_back(m_values); }
  // Nothing on an empty stack.
  void restore();
  size_t getSaveDepth() const { return m_saved.size(); }

  const QXTransMatrix& getMatrix() const { return m_values.matrix; }
  // The argument is applied first, then the current matrix (as PDF's cm).
  const QXTransMatrix& concat(const QXTransMatrix& m);
  QXCommonNS::QXPointT<float> translate(const QXCommonNS::QXPointT<float>& p) const;
  // Both corners mapped, not re-ordered.
  QXCommonNS::QXRectT<float> translate(const QXCommonNS::QXRectT<float>& r) const;

  const RenderFont& getFont() const { return m_values.font; }
  void setFont(const RenderFont& font) { m_values.font = font; }
  int getTextDirection() const { return m_values.textDirection; }
  void setTextDirection(int d) { m_values.textDirection = d; }
  QXLength getTextSpace() const { return m_values.textSpace; }
  void setTextSpace(QXLength v) { m_values.textSpace = v; }
  QXLength getWordSpace() const { return m_values.wordSpace; }
  void setWordSpace(QXLength v) { m_values.wordSpace = v; }
  unsigned getTextMode() const { return m_values.textMode; }
  void setTextMode(unsigned m) { m_values.textMode = m; }
  RenderDevice::FILLMODE getFillMode() const { return m_values.fillMode; }
  void setFillMode(RenderDevice::FILLMODE m) { m_values.fillMode = m; }
  const QXColor& getFillColor() const { return m_values.fillColor; }
  void setFillColor(const QXColor& c) { m_values.fillColor = c, m_values.fillName.remove(); }
  float getFillOpacity() const { return m_values.fillOpacity; }
  void setFillOpacity(float o) { m_values.fillOpacity = o; }
  const UnicodeString& getFillName() const { return m_values.fillName; }
  void setFillName(const UnicodeString& n) { m_values.fillName = n, m_values.fillColor = QXColor(); }
  const QXColor& getStrokeColor() const { return m_values.strokeColor; }
  void setStrokeColor(const QXColor& c) { m_values.strokeColor = c, m_values.strokeName.remove(); }
  float getStrokeOpacity() const { return m_values.strokeOpacity; }
  void setStrokeOpacity(float o) { m_values.strokeOpacity = o; }
  const UnicodeString& getStrokeName() const { return m_values.strokeName; }
  void setStrokeName(const UnicodeString& n) { m_values.strokeName = n, m_values.strokeColor = QXColor(); }
  RenderDevice::LINECAP getLineCap() const { return m_values.lineCap; }
  void setLineCap(RenderDevice::LINECAP c) { m_values.lineCap = c; }
  RenderDevice::LINEJOIN getLineJoin() const { return m_values.lineJoin; }
  void setLineJoin(RenderDevice::LINEJOIN j) { m_values.lineJoin = j; }
  float getMiterLimit() const { return m_values.miterLimit; }
  void setMiterLimit(float m) { m_values.miterLimit = m; }
  QXLength getLineWidth() const { return m_values.lineWidth; }
  void setLineWidth(QXLength w) { m_values.lineWidth = w; }
  unsigned getLinePatternCount() const { return m_values.linePatternCount; }
  void setLinePatternCount(unsigned n) { m_values.linePatternCount = n; }
  bool isYCoordinate() const { return m_values.yCoordinate; }
  void setYCoordinate(bool y) { m_values.yCoordinate = y; }
  QXLength getCoordsUnit() const { return m_values.coordsUnit; }
  void setCoordsUnit(QXLength u) { m_values.coordsUnit = u; }
  const std::vector<QXLength>& getLineDash() const { return m_values.lineDash; }
  QXLength getLineDashOffset() const { return m_values.lineDashOffset; }
  // count 0: a solid line.
  void setLineDash(const QXLength* dashes, int count, QXLength offset);
  float getImageOpacity() const { return m_values.imageOpacity; }
  void setImageOpacity(float o) { m_values.imageOpacity = o; }
  bool getOverprintStroke() const { return m_values.overprintStroke; }
  void setOverprintStroke(bool b) { m_values.overprintStroke = b; }
  bool getOverprintPaint() const { return m_values.overprintPaint; }
  void setOverprintPaint(bool b) { m_values.overprintPaint = b; }
  bool getOverprintMode() const { return m_values.overprintMode; }
  void setOverprintMode(bool b) { m_values.overprintMode = b; }

private:
  struct Values {
    QXTransMatrix matrix;
    RenderFont font;
    int textDirection = 0;
    QXLength textSpace{0.0f};
    QXLength wordSpace{0.0f};
    unsigned textMode = 1;
    RenderDevice::FILLMODE fillMode = RenderDevice::FILL_EVENODD;
    QXColor fillColor;
    float fillOpacity = 1;
    UnicodeString fillName;
    QXColor strokeColor;
    float strokeOpacity = 1;
    UnicodeString strokeName;
    RenderDevice::LINECAP lineCap = RenderDevice::CAP_NONE;
    RenderDevice::LINEJOIN lineJoin = RenderDevice::JOIN_NONE;
    float miterLimit = 10;
    QXLength lineWidth{1.0f};
    unsigned linePatternCount = 0;
    bool yCoordinate = false;
    QXLength coordsUnit{1.0f};
    std::vector<QXLength> lineDash;
    QXLength lineDashOffset{0.0f};
    float imageOpacity = 1;
    bool overprintStroke = false;
    bool overprintPaint = false;
    bool overprintMode = false;
  };
  Values m_values;
  std::vector<Values> m_saved;
};

}  // namespace QelRender
