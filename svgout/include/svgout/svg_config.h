// Options of one SVG output run, with the run's registries: fonts to embed,
// image names, open output streams, created files and the stack of
// non-fatal errors.
#pragma once
#include <deque>
#include <map>
#include <ostream>
#include <set>

#include <unicode/unistr.h>

#include "corelib/qxerror.h"
#include "corelib/qxname.h"
#include "corelib/qxuri.h"
#include "corelib/qxvalue.h"

namespace QelGraphic {
class QLGraphicImage;
}

namespace SVGCreatorNS {

using icu::UnicodeString;
using QXCommonNS::QXError;
using QXCommonNS::QXName;
using QXCommonNS::QXUri;
using QXCommonNS::QXValue;

class SVGConfig {
public:
  enum SVGTYPE : int { SVG_FULL = 0, SVG_BASIC = 1, SVG_TINY = 2, SVG_MOBILE = 4 };
  enum IMG_PROC_TYPE : int { IMG_EMBED_ALL = 0, IMG_LINK = 1, IMG_COPY_ALL = 2, IMG_COPY = 3 };
  enum IMG_CONV_MODE : int { CONV_AUTO = 0, CONV_JPEG = 1, CONV_PNG = 2, CONV_JPEG_ALL = 3, CONV_PNG_ALL = 4 };
  enum DownsamplingMethod : int { DOWNSAMPLE_1 = 1, DOWNSAMPLE_2 = 2, DOWNSAMPLE_3 = 3 };

  SVGConfig();
  // The options own a URI and register streams: a copy would free them twice.
  SVGConfig(const SVGConfig&) = delete;
  SVGConfig& operator=(const SVGConfig&) = delete;
  virtual ~SVGConfig();

  void setCreatorInfo(const UnicodeString& v) { creatorInfo_ = v; }
  const UnicodeString& getCreatorInfo() const { return creatorInfo_; }
  void setSVGType(SVGTYPE v) { svgType_ = v; }
  SVGTYPE getSVGType() const { return svgType_; }
  void setSVGVersion(const UnicodeString& v) { svgVersion_ = v; }
  const UnicodeString& getSVGVersion() const { return svgVersion_; }
  void setGzipCompression(bool v) { gzip_ = v; }
  bool isGzipCompression() const { return gzip_; }
  void setImageProcessingType(const QXName& name);
  const QXName& getImageProcessingType() const { return imageProcName_; }
  IMG_PROC_TYPE getImageProcType() const { return imageProc_; }
  // An empty token is stored as "1".
  void setFormat(const UnicodeString& v) { format_ = v.isEmpty() ? UnicodeString(u"1") : v; }
  const UnicodeString& getFormat() const { return format_; }
  void setEmbedAllFonts(bool v) { embedAllFonts_ = v; }
  bool isEmbedAllFonts() const { return embedAllFonts_; }
  // A comma-separated list of family names.
  void setEmbedFonts(const UnicodeString& list);
  bool isEmbedFont(const UnicodeString& family) const;
  bool isEmbedFontRequired() const { return embedAllFonts_ || !embedFonts_.empty(); }
  void setErrorOnEmbedFault(bool v) { errorOnEmbedFault_ = v; }
  bool isErrorOnEmbedFault() const { return errorOnEmbedFault_; }
  void setImageConversion(const QXName& name);
  const QXName& getImageConversion() const { return imageConvName_; }
  IMG_CONV_MODE getImageConvMode() const { return imageConv_; }
  // 1 to 100.
  void setJPEGQuality(int v) { jpegQuality_ = v <= 0 ? 1 : (v > 100 ? 100 : v); }
  int getJPEGQuality() const { return jpegQuality_; }
  void setComment(const UnicodeString& v) { comment_ = v; }
  const UnicodeString& getComment() const { return comment_; }
  void setBaseUriInput(const UnicodeString& v) { baseUriInput_ = v; }
  const UnicodeString& getBaseUriInput() const { return baseUriInput_; }
  void setImageCopyPath(const UnicodeString& v) { imageCopyPath_ = v; }
  const UnicodeString& getImageCopyPath() const { return imageCopyPath_; }
  void setStreamOut(bool v) { streamOut_ = v; }
  bool isStreamOut() const { return streamOut_; }
  void setLocalOut(bool v) { localOut_ = v; }
  bool isLocalOut() const { return localOut_; }
  void setSvgFile(const UnicodeString& v) { svgFile_ = v; }
  const UnicodeString& getSvgFile() const { return svgFile_; }
  void setMultiplePage(bool v) { multiplePage_ = v; }
  bool isMultiplePage() const { return multiplePage_; }
  // 70 to 500.
  void setRasterizeResolution(int v) { rasterizeResolution_ = v < 70 ? 70 : (v > 500 ? 500 : v); }
  int getRasterizeResolution() const { return rasterizeResolution_; }
  void setEncoding(const UnicodeString& v) { encoding_ = v; }
  const UnicodeString& getEncoding() const { return encoding_; }
  void setDmX(bool on, const UnicodeString& parameters) {
    dmx_ = on;
    dmxParameters_ = parameters;
  }
  bool getDmX() const { return dmx_; }
  const UnicodeString& getDmXParameters() const { return dmxParameters_; }
  void setImageDownsamplingDPI(int v) { downsamplingDpi_ = v < 0 ? 0 : v; }
  int getImageDownsamplingDPI() const { return downsamplingDpi_; }
  bool hasImageDownsamplingDPI() const { return downsamplingDpi_ > 0; }
  void setImageDownsamplingMaxPixel(int v) { downsamplingMaxPixel_ = v < 0 ? 0 : v; }
  int getImageDownsamplingMaxPixel() const { return downsamplingMaxPixel_; }
  bool hasImageDownsamplingMaxPixel() const { return downsamplingMaxPixel_ > 0; }
  // Keeps 2 and 3; stores 1 for any other value.
  void setImageDownsamplingMethod(int v) {
    downsamplingMethod_ = (v == 2 || v == 3) ? static_cast<DownsamplingMethod>(v) : DOWNSAMPLE_1;
  }
  DownsamplingMethod getImageDownsamplingMethod() const { return downsamplingMethod_; }
  // The graphic service's method: 2 gives 3, 3 gives 2, others 1.
  int getGsDownsamplingMethod() const;
  void setImageRename(bool v) { imageRename_ = v; }
  bool isImageRename() const { return imageRename_; }
  void setImagePrefix(const UnicodeString& v) { imagePrefix_ = v; }
  const UnicodeString& getImagePrefix() const { return imagePrefix_; }
  void setSinglePageNumber(bool v) { singlePageNumber_ = v; }
  bool isSinglePageNumber() const { return singlePageNumber_; }
  void setImageNumber(int v) { imageNumber_ = v; }
  int getImageNumber() const { return imageNumber_; }
  // The text form makes a URI the options own; the pointer form borrows.
  void setSvgUri(QXUri* uri);
  void setSvgUri(const UnicodeString& text);
  QXUri* getSvgUri() const { return svgUri_; }
  bool isLocalUri() const { return ownsSvgUri_; }
  // An empty value stores 0; otherwise the value in points.
  void setSinglefileMaxHeight(const QXValue& v);
  float getSinglefileMaxHeight() const { return singleFileMaxHeight_; }
  // 0 and below store 5000.
  void setSingleFileMaxPages(int v) { singleFileMaxPages_ = v <= 0 ? 5000 : v; }
  int getSingleFileMaxPages() const { return singleFileMaxPages_; }

  // Settles the options that depend on others.
  void adjustConfig();

  // The DmX size limit in kilobytes (0: none) and its replacement file.
  int getMaxFileSize() const;
  UnicodeString getMaxFileSizeErrorSvg() const;
  // Replaces an output file larger than the limit by the replacement file.
  void checkMaxFileSize(const UnicodeString& path, int page);

  bool isEmbedImage(QelGraphic::QLGraphicImage* image) const;
  bool isCopyImage(QelGraphic::QLGraphicImage* image) const;

  void initImageName();
  void enterImageName(const UnicodeString& stem, const UnicodeString& sourceName,
                      const UnicodeString& generatedName);
  bool isEnteredImagename(const UnicodeString& name) const { return enteredImageNames_.count(name) != 0; }
  UnicodeString getEnteredImageName(const UnicodeString& sourceName) const;

  // A new output stream on a file, registered under its name; null on failure. The file is
  // written beside its name and put in place whole when the stream is committed or released
  // in good state; a stream that failed or was abandoned leaves what was there before.
  std::ostream* createOStream(const UnicodeString& fileName);
  bool isCreatedOStream(const UnicodeString& fileName) const { return streamsByName_.count(fileName) != 0; }
  // Puts a registered stream's file in place now; false when any of it was lost.
  bool commitOStream(std::ostream* stream);
  // Drops what a registered stream wrote; its file stays as it was.
  void abandonOStream(std::ostream* stream);
  // Closes and deletes every registered stream.
  void releaseOStream();
  void releaseOStream(std::ostream* stream);
  std::ostream* renameOStream(std::ostream* stream, const UnicodeString& newName);

  void entryCreatedFile(const UnicodeString& fileName);
  void deleteEntryeFiles();
  void clearEntryFiles() { createdFiles_.clear(); }
  const std::set<UnicodeString>& getCreatedFiles() const { return createdFiles_; }

  void pushError(const QXError& error) { errors_.push_back(error); }
  // The most recently pushed error, removed; an empty error when none.
  QXError popError();
  bool hasError() const { return !errors_.empty(); }
  void clearError() { errors_.clear(); }

private:
  void init();
  static UnicodeString findValue(const UnicodeString& parameters, const UnicodeString& key);
  static bool isConvertImageType(int graphicType);

  UnicodeString creatorInfo_;
  SVGTYPE svgType_ = SVG_FULL;
  UnicodeString svgVersion_;
  bool gzip_ = false;
  QXName imageProcName_;
  IMG_PROC_TYPE imageProc_ = IMG_EMBED_ALL;
  UnicodeString format_;
  bool embedAllFonts_ = false;
  std::set<UnicodeString> embedFonts_;
  bool errorOnEmbedFault_ = true;
  QXName imageConvName_;
  IMG_CONV_MODE imageConv_ = CONV_AUTO;
  int jpegQuality_ = 80;
  UnicodeString comment_;
  UnicodeString baseUriInput_;
  UnicodeString imageCopyPath_;
  bool streamOut_ = true;
  bool localOut_ = false;
  UnicodeString svgFile_;
  bool multiplePage_ = false;
  int rasterizeResolution_ = 108;
  UnicodeString encoding_;
  bool dmx_ = false;
  UnicodeString dmxParameters_;
  int downsamplingDpi_ = 0;
  int downsamplingMaxPixel_ = 1;
  DownsamplingMethod downsamplingMethod_ = DOWNSAMPLE_1;
  bool imageRename_ = false;
  UnicodeString imagePrefix_;
  bool singlePageNumber_ = false;
  std::set<UnicodeString> enteredImageNames_;
  std::map<UnicodeString, UnicodeString> imageNameMap_;
  int imageNumber_ = 0;
  QXUri* svgUri_ = nullptr;
  bool ownsSvgUri_ = false;
  std::map<UnicodeString, std::ostream*> streamsByName_;
  std::map<std::ostream*, UnicodeString> namesByStream_;
  std::deque<QXError> errors_;
  std::set<UnicodeString> createdFiles_;
  float singleFileMaxHeight_ = 0;
  int singleFileMaxPages_ = 5000;
};

}  // namespace SVGCreatorNS
