// Image elements: images embedded as Base64 data (defined once per source file
// in defs and placed with use), linked by a reference, or copied and converted
// into the image copy folder.
#pragma once
#include <map>
#include <set>
#include <memory>

#include <unicode/unistr.h>

#include "corelib/qxuri.h"
#include "managers.h"

namespace QelGraphic {
class QLGraphicImage;
}
namespace QXGraphicService_NS {
class GS_RasterImage;
}

namespace SVGCreatorNS {

class SVGRefIDManager;

class SVGGraphicManager {
public:
  SVGGraphicManager() = default;
  SVGGraphicManager(const SVGGraphicManager&) = delete;
  SVGGraphicManager& operator=(const SVGGraphicManager&) = delete;
  virtual ~SVGGraphicManager() = default;

  void initImageOutput(SVGTreeManager* tree, SVGRefIDManager* ids, SVGConfig* options);
  // The group manager is the profile's current one (a path swaps it).
  void drawEmbeddedImage(SVGGroupManager* groups, QelGraphic::QLGraphicImage* image, QXLength width,
                         QXLength height, QXLength x, QXLength y);
  void drawLinkedImage(SVGGroupManager* groups, const UnicodeString& reference, QXLength width, QXLength height,
                       QXLength x, QXLength y);
  // The path of the file in the copy folder; empty when no complete file could be written there
  // (the error is pushed).
  UnicodeString copyImageFile(SVGGroupManager* groups, QelGraphic::QLGraphicImage* image,
                              const QXCommonNS::QXUri& folder);

  // Exposed for the tests of the plan.
  bool isJPEGOutput(QXGraphicService_NS::GS_RasterImage* raster) const;
  bool getConvertType(QXGraphicService_NS::GS_RasterImage* raster, int& code, bool downsample) const;
  bool setDownsampling(SVGGroupManager* groups, QXGraphicService_NS::GS_RasterImage* raster, QXLength width,
                       QXLength height) const;

private:
  bool encodeImageStream(std::istream& in, std::string& text);
  UnicodeString writeEmbeddedImageDef(const std::string& encoded, bool jpeg);
  void writeImageUse(SVGGroupManager* groups, const UnicodeString& reference, QXLength width, QXLength height,
                     QXLength x, QXLength y);
  UnicodeString writeConvertedImage(QelGraphic::QLGraphicImage* image, const QXCommonNS::QXUri& folder);
  UnicodeString copyBytes(QelGraphic::QLGraphicImage* image, const QXCommonNS::QXUri& folder,
                          const UnicodeString& extension);
  UnicodeString makeImageFileName(QelGraphic::QLGraphicImage* image, const QXCommonNS::QXUri& folder,
                                  const UnicodeString& extension);

  SVGTreeManager* tree_ = nullptr;
  SVGRefIDManager* ids_ = nullptr;
  SVGConfig* options_ = nullptr;
  std::map<UnicodeString, UnicodeString> embeddedImages_;
  // Files written into the copy folder in this run.
  std::set<UnicodeString> copiedFiles_;
  QXPtr<QXElement> imageParent_;
};

}  // namespace SVGCreatorNS
