/*
 * Turns images into SVG output in three ways: as Base64 data defined in defs and placed by use
 * elements, as image elements linking to a reference, or as files written into a copy folder.
 * Embedding and conversion first read all bytes and decode them, and the raster type and the
 * configured conversion then decide between keeping the bytes and converting to JPEG or PNG. The
 * embedded path remembers one definition per source name, and the file path remembers the targets
 * it has completed, so repeated images are not written again. initImageOutput has to run before
 * anything else, since the other methods rely on the tree, id and configuration pointers it
 * stores. Failures are mostly reported by pushing an error and leaving the image out.
 */
#include "graphic_manager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "base64.h"
#include "corelib/qxmemstream.h"
#include "corelib/qxutil.h"
#include "dom_util.h"
#include "imagesvc/gs_graphic.h"
#include "layengine/ql_graphic_image.h"
#include "messages.h"
#include "svgout/svg_config.h"
#include "svgout/svg_page_uri.h"

namespace SVGCreatorNS {

using namespace QelCommon;
using QelGraphic::QLGraphicImage;
using QXCommonNS::QXUri;
using QXCommonNS::QXUtil;
using QXGraphicService_NS::GS_Graphic;
using QXGraphicService_NS::GS_RasterImage;

namespace {

// These values are compared with what Gtype() returns, so they must keep the numbers of the image
// library.
enum : int { GT_PNG = 0, GT_JPEG = 1, GT_GIF = 2, GT_TIFF = 3, GT_BMP = 4, GT_JPEG2000 = 5 };

// Sizes that are not finite plan nothing; huge ones are bounded.
int roundToInteger(double v) {
  // Casting NaN or infinity to int is undefined, so both give 0. The clamp to 2^30 in either
  // direction keeps the cast in range too. Halves round upwards: 2.5 gives 3 and -2.5 gives -2.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::floor(v + 0.5), -1073741824.0, 1073741824.0));
}

// The image's bytes, read through its local stream.
bool readImageBytes(QLGraphicImage* image, std::string& bytes) {
  // The local stream and its read position are shared state, so the lock is taken before the
  // stream is fetched and covers the release as well.
  QXCommonNS::QXMutex guard(image->getLocalStreamLock());
  std::istream* in = image->getLocalStream();
  bool ok = false;
  if (in) {
    // An earlier read may have left the stream in a failed state, in which seekg would not move
    // it.
    in->clear();
    in->seekg(0, std::ios::beg);
    std::ostringstream all;
    all << in->rdbuf();
    bytes = all.str();
    // An empty stream also counts as read and gives empty bytes; only a null stream returns false.
    ok = true;
  }
  image->releaseLocalStream();
  return ok;
}

// ICU strings are UTF-16, while the file calls here take narrow paths, so the path is passed on as
// UTF-8.
std::string narrowPath(const UnicodeString& path) {
  std::string s;
  path.toUTF8String(s);
  return s;
}

// A file that is missing or empty is no image to link.
bool completeFile(const UnicodeString& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(narrowPath(path), ec)) return false;
  const auto size = std::filesystem::file_size(narrowPath(path), ec);
  // When file_size fails it returns the largest value of its type, which is above 0, so ec has to
  // be tested as well.
  return !ec && size > 0;
}

// What a failed write left (never a folder that stood in its way).
void removeFile(const UnicodeString& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(narrowPath(path), ec)) std::filesystem::remove(narrowPath(path), ec);
}

// The decoded graphic of some bytes; pushes 16929 or 16932 when it is not a raster image.
struct Decoded {
  // The graphic is built on this stream. Members are destroyed in reverse order, so declaring the
  // stream first makes it outlive the graphic.
  std::istringstream stream;
  std::unique_ptr<GS_Graphic> graphic;
  // Points into the graphic and is valid only as long as this object lives. It stays null after a
  // failure, whose error is then already pushed, so callers test this pointer and simply return.
  GS_RasterImage* raster = nullptr;

  Decoded(const std::string& bytes, SVGConfig* options) : stream(bytes) {
    graphic = std::make_unique<GS_Graphic>(stream, 72.0f);
    if (!graphic->Loaded()) {
      options->pushError(makePushedError(16929, MSG_IMAGE_LOAD));
    } else if (!graphic->isRaster() || !graphic->image) {
      options->pushError(makePushedError(16932, MSG_NOT_RASTER));
    } else {
      raster = graphic->image;
    }
  }
};

// An image is not painted by fill-opacity, and no enclosing element carries the fill opacity as
// opacity: the image's own opacity says it whenever it is not 1.
void writeImageOpacity(SVGGraphicContext* context, QXElement* e) {
  const float opacity = context->requested().fillOpacity;
  if (opacity != 1.0f) setAttr(e, SVG_opacity, svgNumber(opacity));
}

}  // namespace

void SVGGraphicManager::initImageOutput(SVGTreeManager* tree, SVGRefIDManager* ids, SVGConfig* options) {
  tree_ = tree;
  ids_ = ids;
  options_ = options;
  // The remembered references name ids in the previous tree and would point nowhere in a new one.
  // copiedFiles_ is kept, as it describes files on disk.
  embeddedImages_.clear();
}

// The order of the tests sets the priority. jpg-all beats everything, then PNG and JPEG sources
// keep their own format, and only the other types follow the jpg or png setting. A PNG under the
// setting jpg therefore stays PNG.
bool SVGGraphicManager::isJPEGOutput(GS_RasterImage* raster) const {
  const QXName& conversion = options_->getImageConversion();
  if (conversion.toString() == u"jpg-all") return true;
  const int type = raster->Gtype();
  if (type == GT_PNG) return false;
  if (type == GT_JPEG) return true;
  if (conversion.toString() == u"jpg") return true;
  if (conversion.toString() == u"png") return false;
  // With any other setting the raster's colour type decides.
  return raster->gl_GetColorType() == 3;
}

// Returns whether a conversion has to run and sets code in either case, so the result must be
// checked before code is used. A PNG that stays PNG gets code 25 but returns true only when
// downsampling is wanted. GIF, TIFF, BMP and JPEG 2000 are converted every time, because the
// output is either JPEG or PNG.
bool SVGGraphicManager::getConvertType(GS_RasterImage* raster, int& code, bool downsample) const {
  const bool jpeg = isJPEGOutput(raster);
  switch (raster->Gtype()) {
    case GT_PNG: code = jpeg ? 24 : 25; return jpeg || downsample;
    case GT_JPEG: code = 29; return downsample;
    case GT_GIF: code = jpeg ? 7 : 8; return true;
    case GT_TIFF: code = jpeg ? 13 : 14; return true;
    case GT_BMP: code = jpeg ? 0 : 1; return true;
    case GT_JPEG2000: code = jpeg ? 20 : 21; return true;
    default:
      code = 0;
      options_->pushError(makePushedError(16933, MSG_NOT_SUPPORTED));
      return false;
  }
}

// Plans a smaller pixel size from the placed size and sets it on the raster, so the next
// conversion uses it. It returns false, leaving the raster unchanged, when the resolution setting
// is not positive or the planned size equals the source size.
bool SVGGraphicManager::setDownsampling(SVGGroupManager* groups, GS_RasterImage* raster, QXLength width,
                                        QXLength height) const {
  const int dpi = options_->getImageDownsamplingDPI();
  if (dpi <= 0) return false;
  const double scale = groups ? groups->getScaleValue() : 1.0;
  auto pixels = [&](QXLength l) {
    // A width of 2 inches at 150 dpi and scale 1 gives 300 pixels. The result is at least 1, which
    // also keeps the divisions below away from zero.
    const int v = roundToInteger(l.getRealValue(QXCommonNS::QXUnitIn) * dpi * scale);
    return v < 1 ? 1 : v;
  };
  int c = pixels(width), r = pixels(height);
  const int m = options_->getImageDownsamplingMaxPixel();
  auto atLeastOne = [](int v) { return v < 1 ? 1 : v; };
  // Limits the longer side to m and shortens the other in proportion: 3000 by 1500 with m = 1000
  // becomes 1000 by 500. The shorter side is computed first because it needs the old value of the
  // longer one, and the double keeps the product from overflowing.
  if (m > 0) {
    if (r < c && m < c) {
      r = atLeastOne(roundToInteger(static_cast<double>(m) * r / c));
      c = m;
    } else if (r >= c && m < r) {
      c = atLeastOne(roundToInteger(static_cast<double>(m) * c / r));
      r = m;
    }
  }
  const int columns = raster->Columns(), rows = raster->Rows();
  // The plan never exceeds the source. For a source of 200 by 100 and a plan of 300 by 150, r
  // becomes 200 * 150 / 300 = 100 and c becomes 200; this equals the source, so nothing is
  // downsampled.
  if (columns < c) {
    r = atLeastOne(roundToInteger(static_cast<double>(columns) * r / c));
    c = columns;
  }
  if (rows < r) {
    c = atLeastOne(roundToInteger(static_cast<double>(rows) * c / r));
    r = rows;
  }
  if (c == columns && r == rows) return false;
  const int method = options_->getImageDownsamplingMethod();
  const auto gs = method == 2 ? QXGraphicService_NS::GSMP_BICUBIC
                              : method == 3 ? QXGraphicService_NS::GSMP_NEAREST : QXGraphicService_NS::GSMP_AVERAGE;
  raster->gl_setDownsample(c, r, gs);
  return true;
}

// Sizes the buffer from the stream's end position, encodes into it and trims the result. Empty
// input returns false, and a buffer size that is not positive throws.
bool SVGGraphicManager::encodeImageStream(std::istream& in, std::string& text) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  // tellg returns -1 on failure, which is counted as an empty stream here.
  const int64_t size = base64EncodedSize(n < 0 ? 0 : n);
  if (size <= 0) throwCreatorError(MSG_ENCODE_BUFFER);
  text.assign(static_cast<size_t>(size), '\0');
  if (base64EncodeStream(in, text.data(), text.size()) != 0) return false;
  // The buffer was filled with zeros, so the text ends at the first one. If the encoding fills it
  // completely, the string's own terminator stops the search.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return n > 0 && !text.empty();
}

// Stores the picture once, without a position. The size of 100% lets each use take its size from
// the svg element around it, and the none in preserveAspectRatio stretches the picture to that
// box.
UnicodeString SVGGraphicManager::writeEmbeddedImageDef(const std::string& encoded, bool jpeg) {
  const UnicodeString id = ids_->nextId(SVGRefIDManager::ID_MASK);
  QXPtr<QXElement> image = tree_->createElement(SVG_image);
  setAttr(image, SVG_id, id);
  setAttr(image, SVG_width, u"100%");
  setAttr(image, SVG_height, u"100%");
  setAttr(image, SVG_preserveAspectRatio, u"none meet");
  UnicodeString href(jpeg ? u"data:image/jpeg;base64,\n" : u"data:image/png;base64,\n");
  href.append(fromAscii(encoded));
  setAttr(image, hrefName(), href);
  // The current element is remembered and restored around the work in defs, so that later drawing
  // goes on where it was.
  QXPtr<QXElement> before(tree_->getCurrentElement());
  tree_->getDefs(tree_->getRoot());
  tree_->appendElement(image, false);
  tree_->setCurrentElement(before);
  return UnicodeString(u"#").append(id);
}

// Builds g, svg and use nested in that order: g carries the transform, svg the position and size,
// use the opacity and reference. The caller must have set imageParent_.
void SVGGraphicManager::writeImageUse(SVGGroupManager* groups, const UnicodeString& reference, QXLength width,
                                      QXLength height, QXLength x, QXLength y) {
  QXPtr<QXElement> use = tree_->createElement(SVG_use);
  QXPtr<QXElement> g = tree_->createElement(SVG_g);
  QXPtr<QXElement> svg = tree_->createElement(SVG_svg);
  setAttr(use, hrefName(), reference);
  setAttr(svg, SVG_width, svgLength(width));
  setAttr(svg, SVG_height, svgLength(height));
  setAttr(svg, SVG_x, svgLength(x));
  setAttr(svg, SVG_y, svgLength(y));
  SVGGraphicContext* context = groups->getGraphicContext();
  writeImageOpacity(context, use);
  // Directly under an svg element the styles are committed to the page and g also gets the clip
  // path. Under any other parent the normal commit applies and no clip path is written here. Both
  // branches commit before they write the transform.
  if (isNamed(imageParent_, SVG_svg)) {
    context->commitStylesToPage();
    context->writeTransform(g, 1);
    context->writeClipPath(g);
  } else {
    context->commitStyles(false);
    context->writeTransform(g, 2);
  }
  imageParent_->appendChild(g);
  g->appendChild(svg);
  svg->appendChild(use);
}

// Decodes the image, reuses an existing definition if there is one, and otherwise converts or
// keeps the bytes, defines them and places a use. Decoding comes before the lookup, so a repeated
// image that cannot be loaded pushes its error each time.
void SVGGraphicManager::drawEmbeddedImage(SVGGroupManager* groups, QLGraphicImage* image, QXLength width,
                                          QXLength height, QXLength x, QXLength y) {
  if (!image || !tree_) return;
  std::string bytes;
  if (!readImageBytes(image, bytes)) {
    options_->pushError(makePushedError(16929, MSG_IMAGE_LOAD));
    return;
  }
  Decoded decoded(bytes, options_);
  if (!decoded.raster) return;
  // Elements collected before the image are placed before it.
  groups->closeGroup();
  // Read only after closeGroup, so it is the element that is current once the open group is
  // finished.
  imageParent_ = tree_->getCurrentElement();
  if (!imageParent_) return;
  const UnicodeString& source = image->getOrgFileName();
  if (!source.isEmpty()) {
    auto it = embeddedImages_.find(source);
    if (it != embeddedImages_.end()) {
      writeImageUse(groups, it->second, width, height, x, y);
      return;
    }
  }
  // Must run before getConvertType, because a downsampled PNG or JPEG needs a conversion even when
  // its format stays the same.
  const bool downsample = setDownsampling(groups, decoded.raster, width, height);
  int code = 0;
  std::string encoded;
  bool encodedOk;
  if (getConvertType(decoded.raster, code, downsample)) {
    QXCommonNS::QXMemStream converted(nullptr, 8192);
    const int failed = decoded.raster->gl_ImageConvert(
        converted, static_cast<QXGraphicService_NS::IMAGE_CONVERT_TYPE>(code), options_->getJPEGQuality());
    encodedOk = failed == 0 && converted.length() > 0 && encodeImageStream(converted, encoded);
  } else {
    // Needs no conversion, so the original bytes are encoded through a fresh stream; the decoder
    // has already used its own.
    std::istringstream own(bytes);
    encodedOk = encodeImageStream(own, encoded);
  }
  // A failed conversion or encoding writes no element.
  if (!encodedOk) {
    options_->pushError(makePushedError(16929, MSG_IMAGE_LOAD));
    return;
  }
  const UnicodeString reference = writeEmbeddedImageDef(encoded, isJPEGOutput(decoded.raster));
  writeImageUse(groups, reference, width, height, x, y);
  // Recorded only after success, so a failed image is tried again next time. An image without a
  // source name gets a new definition at each placement.
  if (!source.isEmpty()) embeddedImages_[source] = reference;
}

// Writes the reference as given, without reading or decoding the image. Unlike an embedded image,
// the element goes through the group manager instead of being appended to the parent directly.
void SVGGraphicManager::drawLinkedImage(SVGGroupManager* groups, const UnicodeString& reference, QXLength width,
                                        QXLength height, QXLength x, QXLength y) {
  if (!tree_) return;
  imageParent_ = tree_->getCurrentElement();
  QXPtr<QXElement> image = tree_->createElement(SVG_image);
  setAttr(image, SVG_preserveAspectRatio, u"none meet");
  setAttr(image, SVG_x, svgLength(x));
  setAttr(image, SVG_y, svgLength(y));
  setAttr(image, SVG_width, svgLength(width));
  setAttr(image, SVG_height, svgLength(height));
  writeImageOpacity(groups->getGraphicContext(), image);
  setAttr(image, hrefName(), reference);
  groups->beginDrawing(0, DRAW_IMAGE);
  groups->addElement(image);
}

// PNG, JPEG and SVG files are copied byte for byte; every other type goes through a conversion.
UnicodeString SVGGraphicManager::copyImageFile(SVGGroupManager*, QLGraphicImage* image, const QXUri& folder) {
  if (!image) return UnicodeString();
  const int32_t type = image->getType();
  if (type == QelGraphic::GRAPHIC_PNG || type == QelGraphic::GRAPHIC_JPEG || type == QelGraphic::GRAPHIC_SVG)
    return copyBytes(image, folder, UnicodeString());
  return writeConvertedImage(image, folder);
}

UnicodeString SVGGraphicManager::copyBytes(QLGraphicImage* image, const QXUri& folder,
                                           const UnicodeString& extension) {
  const UnicodeString source = QXUri(image->getOrgFileName(), QXUri::AUTO_STRING).getLocalPath();
  const UnicodeString target = makeImageFileName(image, folder, extension);
  // Copied before under the name it keeps, or already in place.
  if (options_->isCreatedOStream(target) || source == target || copiedFiles_.count(target)) return target;
  std::string bytes;
  // The image is read first, so an unreadable one never opens an output stream. Both failures end
  // in the same error.
  std::ostream* out = readImageBytes(image, bytes) ? options_->createOStream(target) : nullptr;
  if (!out) {
    options_->pushError(makePushedError(16931, MSG_COPY_CREATE, target));
    return UnicodeString();
  }
  out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const bool written = options_->commitOStream(out);
  // The stream is released whether or not the commit succeeded, and before the file on disk is
  // checked.
  options_->releaseOStream(out);
  // A copy that failed left the older file in place; only an empty copy of our own goes.
  if (!written || !completeFile(target)) {
    if (written) removeFile(target);
    options_->pushError(makePushedError(16931, MSG_COPY_CREATE, target));
    return UnicodeString();
  }
  // Entered only once the file is complete, so a failed copy can be attempted again.
  copiedFiles_.insert(target);
  return target;
}

UnicodeString SVGGraphicManager::writeConvertedImage(QLGraphicImage* image, const QXUri& folder) {
  std::string bytes;
  if (!readImageBytes(image, bytes)) {
    options_->pushError(makePushedError(16929, MSG_IMAGE_LOAD));
    return UnicodeString();
  }
  Decoded decoded(bytes, options_);
  if (!decoded.raster) return UnicodeString();
  int code = 0;
  const int decodedType = decoded.raster->Gtype();
  // Downsampling is off for files, so a PNG or JPEG that keeps its format lands in this branch.
  if (!getConvertType(decoded.raster, code, false)) {
    // No conversion applies: a PNG or JPEG that its graphic type called something else, or a raster
    // kind of no conversion (16933 pushed). The bytes are copied once as they are.
    if (decodedType == GT_PNG || decodedType == GT_JPEG)
      options_->pushError(makePushedError(16933, MSG_NOT_SUPPORTED));
    return copyBytes(image, folder, decodedType == GT_PNG ? UnicodeString(u".png") : UnicodeString(u".jpg"));
  }
  // The extension comes from the same decision that chose the conversion code, so name and content
  // agree.
  const UnicodeString target = makeImageFileName(image, folder, isJPEGOutput(decoded.raster) ? u".jpg" : u".png");
  if (copiedFiles_.count(target)) return target;
  const int failed = decoded.raster->gl_ImageConvert(
      narrowPath(target).c_str(), static_cast<QXGraphicService_NS::IMAGE_CONVERT_TYPE>(code),
      options_->getJPEGQuality());
  if (failed != 0 || !completeFile(target)) {
    if (failed == 0) removeFile(target);  // an empty file of our own; a failed one left the older file
    options_->pushError(makePushedError(16931, MSG_COPY_CREATE, target));
    return UnicodeString();
  }
  copiedFiles_.insert(target);
  return target;
}

// Chooses the target path and reserves its file name in the configuration. A source that already
// has a name gets it back, which lets the callers recognise a finished copy through copiedFiles_.
UnicodeString SVGGraphicManager::makeImageFileName(QLGraphicImage* image, const QXUri& folder,
                                                   const UnicodeString& extension) {
  UnicodeString dir = folder.getLocalPath();
  if (!dir.isEmpty() && !dir.endsWith(u"/")) dir.append(u"/");
  const UnicodeString& src = image->getOrgFileName();
  const UnicodeString known = options_->getEnteredImageName(src);
  if (!known.isEmpty()) return UnicodeString(dir).append(known);
  UnicodeString stem;
  if (!src.isEmpty()) {
    QXUri uri(src, QXUri::AUTO_STRING);
    if (uri.isFile()) {
      uri.setExtension();
      stem = uri.getFileName();
    }
  }
  // Numbered names are used when the source gives no usable stem or when the IMG_COPY_ALL mode
  // asks for them.
  const bool renumber = stem.isEmpty() || options_->getImageProcType() == SVGConfig::IMG_COPY_ALL;
  UnicodeString prefix;
  int n;
  UnicodeString candidate;
  if (renumber) {
    prefix = options_->getImagePrefix();
    // With prefix img and a stored number of 4 the first candidate is img5. If img5.png is taken,
    // the loop below tries img6.png and 6 is stored afterwards.
    n = options_->getImageNumber() + 1;
    candidate = UnicodeString(prefix).append(QXUtil::toString(static_cast<int32_t>(n)));
  } else {
    // A stem is tried without a number first: photo.png, then photo1.png, photo2.png and so on.
    prefix = stem;
    n = 0;
    candidate = stem;
  }
  UnicodeString ext = extension;
  if (ext.isEmpty()) {
    const int32_t type = image->getType();
    ext = type == QelGraphic::GRAPHIC_PNG ? u".png" : type == QelGraphic::GRAPHIC_SVG ? u".svg" : u".jpg";
  }
  UnicodeString name = UnicodeString(candidate).append(ext);
  while (options_->isEnteredImagename(name)) {
    ++n;
    name = UnicodeString(prefix).append(QXUtil::toString(static_cast<int32_t>(n))).append(ext);
  }
  // The name is entered before any file is written, so the next image cannot choose it too.
  options_->enterImageName(stem, src, name);
  // Suffixes added to a stem leave the shared counter untouched.
  if (renumber) options_->setImageNumber(n);
  return dir.append(name);
}

}  // namespace SVGCreatorNS
