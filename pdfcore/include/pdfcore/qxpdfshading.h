// Shadings (types 1 to 7) and patterns, read from the dictionaries and streams of a
// document. The library hands out geometry and colour values; it does not rasterise.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "corelib/qxgeom.h"
#include "pdfcore/qxpdfgraphicstate.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

using QXCommonNS::QXPointT;
class QXPDFPageImpl;

// A colour of the shading: the values of its colour space (after the shading's function,
// when it has one) and the colour they make (null when they make none).
struct QXPDFShadingColor {
  std::vector<float> components;
  QXPtr<QXPDFColor> color;
};

struct QXPDFShadingBoundaryColor {
  float position = 0;
  QXPDFShadingColor color;
};

class QXPDFShadingImpl {
public:
  virtual ~QXPDFShadingImpl() = default;
  QXPDFColorSpace colorSpace;
  bool hasBackground = false;
  QXPDFShadingColor background;
  QXPDFRect bbox;
  bool hasBBox = false;
  bool antiAlias = false;
  QXPtr<QXPDFBuffer> data;
};

class QXPDFShadingFunctionBasedImpl : public QXPDFShadingImpl {};

class QXPDFShadingColorBlendImpl : public QXPDFShadingImpl {
public:
  float t0 = 0, t1 = 1;
  std::vector<QXPtr<QXPDFFunction>> functions;
  bool extendStart = false, extendEnd = false;
  // Null when no stop could be made.
  std::unique_ptr<std::vector<QXPDFShadingBoundaryColor>> boundaryColors;
  // The colour of the functions at a parameter value (no colour when they make none).
  QXPDFShadingColor colourAt(QXPDFPageImpl* context, float t) const;
};

class QXPDFShadingAxialImpl : public QXPDFShadingColorBlendImpl {
public:
  QXPointT<float> start, end;
};

class QXPDFShadingRadialImpl : public QXPDFShadingColorBlendImpl {
public:
  QXPDFRadial start, end;
};

class QXPDFShadingMeshImpl : public QXPDFShadingImpl {
public:
  int32_t bitsPerCoordinate = 0;
  int32_t bitsPerComponent = 0;
  int32_t bitsPerFlagOrVerticesPerRow = 0;
  std::vector<std::pair<float, float>> decode;
  QXPtr<QXPDFFunction> function;
};

class QXPDFShading : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFShading, QXRCObject, 0x18F21060u)
public:
  enum ShadingType {
    FunctionBased = 1,
    Axial = 2,
    Radial = 3,
    FreeForm = 4,
    LatticeForm = 5,
    Coons = 6,
    TensorProduct = 7,
  };
  using BoundaryColor = QXPDFShadingBoundaryColor;

  ~QXPDFShading() override;
  virtual ShadingType getShadingType() const = 0;
  QXPDFRect getBoundingBox() const { return impl_->bbox; }
  bool hasBoundingBox() const { return impl_->hasBBox; }
  // The /Background colour values; null when there is none.
  const QXPDFShadingColor* getBackGround() const { return impl_->hasBackground ? &impl_->background : nullptr; }
  const QXPDFColorSpace& getColorSpace() const { return impl_->colorSpace; }
  QXPDFShadingImpl* getImpl() const { return impl_.get(); }

  // A shading dictionary or stream read (cached per document); null when none can be made.
  static QXPtr<QXPDFShading> read(QXPDFPageImpl* context, const QXPDFObjectPtr& object);

protected:
  // cache is cleared for the refusals that leave nothing cached.
  static QXPtr<QXPDFShading> readUncached(QXPDFPageImpl* context, const QXPDFObjectPtr& object, bool* cache);
  explicit QXPDFShading(QXPDFShadingImpl* impl) : impl_(impl) {}

private:
  std::unique_ptr<QXPDFShadingImpl> impl_;
};

class QXPDFShadingFunctionBased : public QXPDFShading {
  QX_DECLARE_TYPE_INFO(QXPDFShadingFunctionBased, QXPDFShading, 0x1F4AB445u)
  QXPDFShadingFunctionBased() : QXPDFShading(new QXPDFShadingFunctionBasedImpl) {}
  ShadingType getShadingType() const override { return FunctionBased; }
};

class QXPDFShadingAxial : public QXPDFShading {
  QX_DECLARE_TYPE_INFO(QXPDFShadingAxial, QXPDFShading, 0xA1042FE0u)
  QXPDFShadingAxial() : QXPDFShading(new QXPDFShadingAxialImpl) {}
  ShadingType getShadingType() const override { return Axial; }
  const QXPointT<float>& getStart() const { return impl()->start; }
  const QXPointT<float>& getEnd() const { return impl()->end; }
  bool isExtendStart() const { return impl()->extendStart; }
  bool isExtendEnd() const { return impl()->extendEnd; }
  const std::vector<BoundaryColor>* getBoundaryColors() const { return impl()->boundaryColors.get(); }
  QXPDFShadingAxialImpl* impl() const { return static_cast<QXPDFShadingAxialImpl*>(getImpl()); }
};

class QXPDFShadingRadial : public QXPDFShading {
  QX_DECLARE_TYPE_INFO(QXPDFShadingRadial, QXPDFShading, 0x2F5954BBu)
  QXPDFShadingRadial() : QXPDFShading(new QXPDFShadingRadialImpl) {}
  ShadingType getShadingType() const override { return Radial; }
  const QXPDFRadial& getStart() const { return impl()->start; }
  const QXPDFRadial& getEnd() const { return impl()->end; }
  bool isExtendStart() const { return impl()->extendStart; }
  bool isExtendEnd() const { return impl()->extendEnd; }
  const std::vector<BoundaryColor>* getBoundaryColors() const { return impl()->boundaryColors.get(); }
  QXPDFShadingRadialImpl* impl() const { return static_cast<QXPDFShadingRadialImpl*>(getImpl()); }
};

class QXPDFShadingFreeFormImpl : public QXPDFShadingMeshImpl {
public:
  struct Mesh {
    uint32_t flag = 0;
    float x = 0, y = 0;
    QXPDFShadingColor color;
  };
  std::vector<Mesh> meshes;
};

class QXPDFShadingLatticeFormImpl : public QXPDFShadingMeshImpl {
public:
  struct Mesh {
    float x = 0, y = 0;
    QXPDFShadingColor color;
  };
  std::vector<Mesh> meshes;
};

class QXPDFShadingCoonsImpl : public QXPDFShadingMeshImpl {
public:
  struct Patch {
    uint32_t flag = 0;
    std::vector<QXPointT<float>> points;
    std::vector<QXPDFShadingColor> colors;
  };
  std::vector<Patch> patches;
};

class QXPDFShadingTensorProductImpl : public QXPDFShadingCoonsImpl {};

class QXPDFShadingFreeForm : public QXPDFShading {
  QX_DECLARE_TYPE_INFO(QXPDFShadingFreeForm, QXPDFShading, 0x8FA00213u)
  using Mesh = QXPDFShadingFreeFormImpl::Mesh;
  QXPDFShadingFreeForm() : QXPDFShading(new QXPDFShadingFreeFormImpl) {}
  ShadingType getShadingType() const override { return FreeForm; }
  const std::vector<Mesh>& getMeshes() const { return impl()->meshes; }
  QXPDFShadingFreeFormImpl* impl() const { return static_cast<QXPDFShadingFreeFormImpl*>(getImpl()); }
};

class QXPDFShadingLatticeForm : public QXPDFShading {
  QX_DECLARE_TYPE_INFO(QXPDFShadingLatticeForm, QXPDFShading, 0x0D33AD70u)
  using Mesh = QXPDFShadingLatticeFormImpl::Mesh;
  QXPDFShadingLatticeForm() : QXPDFShading(new QXPDFShadingLatticeFormImpl) {}
  ShadingType getShadingType() const override { return LatticeForm; }
  const std::vector<Mesh>& getMeshes() const { return impl()->meshes; }
  int getVerticesPerRow() const { return impl()->bitsPerFlagOrVerticesPerRow; }
  QXPDFShadingLatticeFormImpl* impl() const { return static_cast<QXPDFShadingLatticeFormImpl*>(getImpl()); }
};

class QXPDFShadingCoons : public QXPDFShading {
  QX_DECLARE_TYPE_INFO(QXPDFShadingCoons, QXPDFShading, 0x5D6C7626u)
  QXPDFShadingCoons() : QXPDFShading(new QXPDFShadingCoonsImpl) {}
  ShadingType getShadingType() const override { return Coons; }
  QXPDFShadingCoonsImpl* impl() const { return static_cast<QXPDFShadingCoonsImpl*>(getImpl()); }

protected:
  explicit QXPDFShadingCoons(QXPDFShadingImpl* impl) : QXPDFShading(impl) {}
};

class QXPDFShadingTensorProduct : public QXPDFShadingCoons {
  QX_DECLARE_TYPE_INFO(QXPDFShadingTensorProduct, QXPDFShadingCoons, 0x1977093Bu)
  QXPDFShadingTensorProduct() : QXPDFShadingCoons(new QXPDFShadingTensorProductImpl) {}
  ShadingType getShadingType() const override { return TensorProduct; }
};

// Patterns.
class QXPDFPatternImpl {
public:
  virtual ~QXPDFPatternImpl() = default;
  uint32_t id = 0;
  QXPtr<QXPDFBuffer> content;
  QXPtr<QXPDFObjectDictionary> resources;
  uint32_t position = 0;
};

class QXPDFPatternTilingImpl : public QXPDFPatternImpl {
public:
  int32_t paintType = 0;
  int32_t tilingType = 0;
  QXPDFRect bbox;
  float xStep = 0, yStep = 0;
  QXTransMatrix matrix;
};

class QXPDFPatternShadingImpl : public QXPDFPatternImpl {
public:
  QXPtr<QXPDFShading> shading;
  QXTransMatrix matrix;
  QXPDFGraphicStateImpl graphicState;
};

class QXPDFPattern : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFPattern, QXRCObject, 0x22B796A3u)
public:
  enum PatternType { Tiling = 1, Shading = 2 };
  ~QXPDFPattern() override = default;
  virtual PatternType getPatternType() const = 0;
  unsigned int getId() const { return impl_->id; }
  QXPDFPatternImpl* getImpl() const { return impl_.get(); }

  // A pattern dictionary or stream read (cached per document); null when invalid.
  static QXPtr<QXPDFPattern> read(QXPDFPageImpl* context, const QXPDFObjectPtr& object);

protected:
  static QXPtr<QXPDFPattern> readUncached(QXPDFPageImpl* context, const QXPDFObjectPtr& object);
  explicit QXPDFPattern(QXPDFPatternImpl* impl) : impl_(impl) {}

private:
  std::unique_ptr<QXPDFPatternImpl> impl_;
};

class QXPDFPatternTiling : public QXPDFPattern {
  QX_DECLARE_TYPE_INFO(QXPDFPatternTiling, QXPDFPattern, 0xAF07EE15u)
  using PaintType = int32_t;
  using TilingType = int32_t;
  QXPDFPatternTiling() : QXPDFPattern(new QXPDFPatternTilingImpl) {}
  PatternType getPatternType() const override { return Tiling; }
  PaintType getPaintType() const { return impl()->paintType; }
  TilingType getTilingType() const { return impl()->tilingType; }
  const QXPDFRect& getBBox() const { return impl()->bbox; }
  const QXPDFRect& getBoundingBox() const { return impl()->bbox; }
  float getXStep() const { return impl()->xStep; }
  float getYStep() const { return impl()->yStep; }
  const QXTransMatrix& getMatrix() const { return impl()->matrix; }
  QXPDFPatternTilingImpl* impl() const { return static_cast<QXPDFPatternTilingImpl*>(getImpl()); }
};

class QXPDFPatternShading : public QXPDFPattern {
  QX_DECLARE_TYPE_INFO(QXPDFPatternShading, QXPDFPattern, 0x2EB8EE3Du)
  QXPDFPatternShading() : QXPDFPattern(new QXPDFPatternShadingImpl) {}
  PatternType getPatternType() const override { return Shading; }
  QXPDFShading* getShading() const { return impl()->shading.get(); }
  const QXTransMatrix& getMatrix() const { return impl()->matrix; }
  const QXPDFGraphicState::StrokeType<float>& getAlphaConstant() const { return impl()->graphicState.alphaConstant; }
  bool isAlphaSource() const { return impl()->graphicState.alphaSource; }
  QXPDFPatternShadingImpl* impl() const { return static_cast<QXPDFPatternShadingImpl*>(getImpl()); }
};

}  // namespace QXPDFNS
