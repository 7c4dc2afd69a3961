// The graphic state of a content interpreter, its text state, ExtGState dictionaries
// and soft masks, and the read-only views callers get of them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "corelib/qxgeom.h"
#include "corelib/qxname.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

using QXCommonNS::QXTransMatrix;

class QXPDFForm;
class QXPDFPageImpl;

class QXPDFSoftMaskImpl {
public:
  QXPDFName method;
  QXPtr<QXPDFForm> transparencyGroup;
  std::vector<float> backdrop;
  // The /TR function object as read (null for /Identity or none).
  QXPDFObjectPtr transfer;
  QXTransMatrix matrix;
};

class QXPDFSoftMask : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFSoftMask, QXRCObject, 0x95C50F7Bu)
public:
  ~QXPDFSoftMask() override;
  QXPDFName getMethod() const { return impl_->method; }
  QXPtr<QXPDFForm> getTransparency() const;
  const std::vector<float>& getBackdrop() const { return impl_->backdrop; }
  QXPDFObjectPtr getTransferObject() const { return impl_->transfer; }
  const QXTransMatrix& getCTM() const { return impl_->matrix; }
  QXPDFSoftMaskImpl* getImpl() const { return impl_.get(); }

  // A soft-mask dictionary read into a soft mask; null (with warnings) when it lacks a
  // valid /S or /G, or names another /Type than /Mask.
  static QXPtr<QXPDFSoftMask> read(QXPDFPageImpl* context, const QXPDFObjectDictionary* dict);

protected:
  QXPDFSoftMask();

private:
  std::unique_ptr<QXPDFSoftMaskImpl> impl_;
};

class QXPDFGraphicStateImpl;

class QXPDFGraphicState : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFGraphicState, QXRCObject, 0xE6C6453Cu)
public:
  // A pair of values: for stroking first, for everything else second.
  template <class T>
  struct StrokeType {
    T stroke{};
    T nonstroke{};
  };
  struct TextState {
    float charSpacing = 0;
    float wordSpacing = 0;
    float horizontalScaling = 1.0f;
    float leading = 0;
    QXName fontName;
    float fontSize = 0;
    int32_t renderMode = 0;
    float rise = 0;
    // The font the font reader gave (its dictionary until the font classes read it).
    QXPtr<QXRCObject> font;
  };
  using LineCapStyle = int32_t;
  using LineJoinStyle = int32_t;

  QXPDFGraphicState(const QXPDFGraphicState& o) : QXRCObject(), s_(o.s_) {}
  QXPDFGraphicState& operator=(const QXPDFGraphicState& o) {
    s_ = o.s_;
    return *this;
  }
  ~QXPDFGraphicState() override = default;

  const QXTransMatrix& getCTM() const;
  const StrokeType<QXPDFName>& getColorSpaceFamily() const;
  // The colour operands in force (components; the pattern name of a pattern colour).
  const StrokeType<std::vector<float>>& getColorComponents() const;
  const TextState& getTextState() const;
  QXRCObject* getFont() const;
  float getLineWidth() const;
  LineCapStyle getLineCap() const;
  LineJoinStyle getLineJoin() const;
  float getMiterLimit() const;
  const QXPDFDashPattern& getDashPattern() const;
  QXName getRenderingIntent() const;
  const StrokeType<bool>& getOverPrint() const;
  float getOverPrintMode() const;
  bool getStrokeAdjustment() const;
  const std::vector<QXPDFName>& getBlendMode() const;
  QXPtr<QXPDFSoftMask> getSoftMask();
  const StrokeType<float>& getAlphaConstant() const;
  bool isAlphaSource() const;
  bool getAlphaSource() const { return isAlphaSource(); }
  bool getKnockout() const;
  const QXPDFGraphicStateImpl* getImpl() const { return s_; }

private:
  friend class QXPDFContentImpl;
  friend class QXPDFContent;
  explicit QXPDFGraphicState(const QXPDFGraphicStateImpl* s) : s_(s) {}
  const QXPDFGraphicStateImpl* s_;
};

class QXPDFGraphicStateImpl {
public:
  template <class T>
  using StrokeType = QXPDFGraphicState::StrokeType<T>;

  QXPDFGraphicStateImpl();
  // The defaults again (the font name stays).
  void reset();
  // Applies an ExtGState dictionary.
  void updateGraphicState(QXPDFPageImpl* context, const QXPDFObjectDictionary* extGState);
  // Both colours become the colour "no RGB value" (0xFF000000).
  void setInitialColors();

  QXTransMatrix ctm;
  StrokeType<QXPDFName> colorSpaceFamily;
  // The colour-space operand in force (a name or an array) on each side.
  StrokeType<QXPDFObjectPtr> colorSpaceObject;
  StrokeType<std::vector<float>> colorComponents;
  StrokeType<QXName> colorPattern;
  // Set when both colours stand for "no RGB value".
  bool initialColorsUnset = false;
  QXPDFGraphicState::TextState textState;
  float lineWidth = 1.0f;
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  float miterLimit = 10.0f;
  QXPDFDashPattern dashPattern;
  QXName renderingIntent;
  StrokeType<bool> overprint;
  float overprintMode = 0;
  bool strokeAdjustment = false;
  std::vector<QXPDFName> blendMode;
  QXPtr<QXPDFSoftMask> softMask;
  StrokeType<float> alphaConstant{1.0f, 1.0f};
  bool alphaSource = false;
  bool textKnockout = true;
  // Function objects as read (the function reader turns them into functions).
  QXPDFObjectPtr blackGeneration;
  QXPDFObjectPtr undercolorRemoval;
  std::vector<QXPDFObjectPtr> transferFunctions;
  QXPDFObjectPtr halftone;
  float flatness = 1.0f;
  float smoothness = 0.0f;
};

class QXPDFTextStateImpl {
public:
  QXTransMatrix textMatrix;
  QXTransMatrix textLineMatrix;
};

class QXPDFTextState {
public:
  QXPDFTextState(const QXPDFTextState&) = default;
  QXPDFTextState& operator=(const QXPDFTextState&) = default;
  const QXTransMatrix& getTextMatrix() const { return s_->textMatrix; }
  const QXTransMatrix& getTextLineMatrix() const { return s_->textLineMatrix; }

private:
  friend class QXPDFContent;
  explicit QXPDFTextState(const QXPDFTextStateImpl* s) : s_(s) {}
  const QXPDFTextStateImpl* s_;
};

}  // namespace QXPDFNS
