/*
 * Decides from the image mode, the image type and the original file name whether an image is
 * embedded or copied; an image for which both answers are false is linked.
 */
#include "layengine/ql_graphic_image.h"
#include "svgout/svg_config.h"

namespace SVGCreatorNS {

using QelGraphic::QLGraphicImage;

bool SVGConfig::isEmbedImage(QLGraphicImage* image) const {
  const bool named = image && !image->getOrgFileName().isEmpty();
  // Embedding is the fallback: without an original file name, linking and IMG_COPY have nothing to
  // point at.
  switch (imageProc_) {
    case IMG_EMBED_ALL: return true;
    case IMG_LINK: {
      const int32_t type = image ? image->getType() : 0;
      const bool linkable = type == QelGraphic::GRAPHIC_PNG || type == QelGraphic::GRAPHIC_JPEG ||
                            type == QelGraphic::GRAPHIC_SVG;
      return linkable ? !named : true;
    }
    case IMG_COPY_ALL: return false;
    case IMG_COPY: return !named;
    default: return true;
  }
}

bool SVGConfig::isCopyImage(QLGraphicImage* image) const {
  const bool named = image && !image->getOrgFileName().isEmpty();
  // IMG_COPY_ALL needs no name, and accepts a null image.
  switch (imageProc_) {
    case IMG_COPY_ALL: return true;
    case IMG_COPY: return named;
    default: return false;
  }
}

bool SVGConfig::isConvertImageType(int graphicType) {
  return graphicType == 1 || graphicType == 3 || graphicType == 4 || graphicType == 13;
}

}  // namespace SVGCreatorNS
