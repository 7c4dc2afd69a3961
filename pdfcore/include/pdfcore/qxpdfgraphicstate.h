// The graphic state of a content interpreter, its text state, ExtGState dictionaries
// and soft masks, and the read-only views callers get of them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "corelib/qxgeom.h"
#include "corelib/qxname.h"
#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdffunction.h"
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
  // Null for /Identity or none.
  QXPtr<QXPDFFunction> transfer;
  QXTransMatrix matrix;
};

class QXPDFSoftMask : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFSoftMask, QXRCObject, 0x95C50F7Bu)
public:
  ~QXPDFSoftMask() override;
  QXPDFName getMethod() const { return impl_->method; }
  QXPtr<QXPDFForm> getTransparency() const;
  const std::vector<float>& getBackdrop() const { return impl_->backdrop; }
  QXPtr<QXPDFFunction> getTransfer() const { return impl_->transfer; }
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
    QXPtr<QXPDFFont> font;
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
  const StrokeType<QXPDFColorSpace>& getColorSpace() const;
  const StrokeType<QXPtr<QXPDFColor>>& getColor() const;
  const TextState& getTextState() const;
  QXPDFFont* getFont() const;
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
  StrokeType<QXPDFColorSpace> colorSpace;
  StrokeType<QXPtr<QXPDFColor>> color;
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
  QXPtr<QXPDFFunction> blackGeneration;
  QXPtr<QXPDFFunction> undercolorRemoval;
  std::vector<QXPtr<QXPDFFunction>> transferFunctions;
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
