// The raster image model: header facts, image data, options and the operations
// that every format class implements.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "imagesvc/cs_cmy_convert.h"
#include "imagesvc/gs_api.h"
#include "imagesvc/gs_error.h"
#include "imagesvc/gs_source_reader.h"
#include "imagesvc/gs_types.h"

namespace QXGraphicService_NS {

struct GS_OutMultiTiffOpt;
struct OutMulTifInfo;

// Largest decoded plane the library allocates from sizes read in a file.
constexpr size_t kGS_MaxImageBytes = size_t(1) << 30;

// Root of the image classes.
class GS_API GS_GraphicData {
public:
  GS_GraphicData() = default;
  virtual ~GS_GraphicData();
  virtual int errCode() const { return 0; }
  virtual const char* addMessage() const { return nullptr; }
};

class GS_API GS_VectorImage : public GS_GraphicData {
public:
  ~GS_VectorImage() override;
};

// The image data handed to callers. Rows top to bottom, samples of a pixel
// adjacent, rows padded to the next byte only.
struct GS_API GS_GrafData {
  std::vector<unsigned char> imageData;  // or the stored compressed bytes after pass-through
  uint32_t paletteEntryCount = 0;
  std::vector<unsigned char> colorMap;   // R, G, B per entry for indexed data
  std::vector<unsigned char> alphaData;  // one byte per pixel
  uint16_t bitsPerComponent = 0;
  GS_ColorSpace colorSpace = GS_CS_UNKNOWN;
  GS_CompressionType compression = GS_COMP_NONE;
  std::vector<unsigned char> maskData;   // 1 bit per pixel, rows on bytes, 1 = masked out

  void clear();
};

class GS_API GS_RasterImage : public GS_GraphicData {
public:
  // Reads nothing; a subclass reads the header. dpi <= 0 means 72.
  GS_RasterImage(std::istream& stream, float dpi);
  ~GS_RasterImage() override;
  GS_RasterImage(const GS_RasterImage&) = delete;
  GS_RasterImage& operator=(const GS_RasterImage&) = delete;

  int errCode() const override { return m_error.errCode(); }
  const char* addMessage() const override { return m_error.addMessage(); }

  // 0: the stored data may be embedded as it is; 101: decode instead.
  virtual int gl_LoadPassThroughData() = 0;
  // Writes the image in the target format of `type`. The base answers
  // GS_ERR_UNSUPPORTED_CONVERSION: a type the class does not write.
  virtual int gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality);
  virtual int gl_ImageConvert(const char* path, IMAGE_CONVERT_TYPE type, int quality);
  virtual int gl_GetColorProfileData(CPBlockTD& block);
  virtual int gl_GetQuality() { return 0; }
  virtual int gl_GetColorType() { return GS_CT_UNKNOWN; }
  // Whether the image is 8-bit indices into a palette of the 256 greys in order (then
  // reduced as grey samples, with no matching to the palette): read ahead of the data.
  virtual bool gl_IndicesAreGreys() { return false; }
  // count palette entries of step bytes, entry i grey i: the 256 greys in order.
  static bool IsGreyRamp(const unsigned char* entries, int count, int step);
  virtual int gl_WriteJPEG(std::iostream& out, int quality) = 0;
  virtual int gl_WriteJPEG2K(std::iostream& out, int quality) = 0;
  virtual int gl_WriteTIFF(std::iostream& out, int option) = 0;
  virtual int gl_WritePNG(std::iostream& out) = 0;
  virtual int gl_WriteBMP(std::iostream& out) = 0;
  virtual int gl_LoadImageData(bool convert) = 0;
  virtual bool gl_CanPassThrough() = 0;
  virtual bool SetDirectory(unsigned index);
  virtual unsigned GetNumberOfDirectories() { return 1; }

  // Header facts.
  GS_GraphicType Gtype() const { return m_gtype; }
  int32_t Rows() const { return m_rows; }
  int32_t Columns() const { return m_columns; }
  float ContentWidth() const { return m_contentWidth; }
  float ContentHeight() const { return m_contentHeight; }
  float Hdpi() const { return m_hdpi; }
  float Wdpi() const { return m_wdpi; }
  int16_t BitsPerComponent() const { return m_bitsPerComponent; }
  uint16_t BitsPerPixel() const { return m_bitsPerPixel; }
  GS_CompressionType Ctype() const { return m_compression; }
  GS_ColorSpace ClSpace() const { return m_colorSpace; }
  bool Interlace() const { return m_interlace; }
  GS_Predictor Predictor() const { return m_predictor; }
  int16_t MaskIndex() const { return m_maskIndex; }
  uint8_t MaskGrayscale() const { return m_maskGray; }
  const unsigned char* MaskColor() const { return m_maskColor; }
  bool IsIndexed() const { return m_colorSpace == GS_CS_INDEXED; }
  bool ZeroIsWhite() const { return m_zeroIsWhite; }
  GS_CCITTEncodingScheme CCITTEScheme() const { return m_ccittScheme; }
  GS_ScanLineByteAlign SLByteAlign() const { return m_scanLineAlign; }
  GS_RGBOrder RgbOrder() const { return m_rgbOrder; }
  GS_TransColor getTransColor() const { return m_transColor; }
  bool hasTransparency_Src() const { return m_hasTransparencySrc; }
  GS_TransType getTransType_Src() const { return m_transTypeSrc; }

  // Image data.
  int32_t getImageDataSize() const { return static_cast<int32_t>(m_data.imageData.size()); }
  const unsigned char* getImageData() const { return ptrOrNull(m_data.imageData); }
  uint32_t getPaletteEntryCount() const { return m_data.paletteEntryCount; }
  uint32_t getColorMapSize() const { return static_cast<uint32_t>(m_data.colorMap.size()); }
  const unsigned char* getColorMap() const { return ptrOrNull(m_data.colorMap); }
  uint16_t getBitsPerComponent() const { return m_data.bitsPerComponent; }
  GS_ColorSpace getClSpace() const { return m_data.colorSpace; }
  GS_CompressionType getCtype() const { return m_data.compression; }
  int32_t getAlphaDataSize() const { return static_cast<int32_t>(m_data.alphaData.size()); }
  const unsigned char* getAlphaData() const { return ptrOrNull(m_data.alphaData); }
  // These two build the forced mask first when it does not exist yet.
  uint32_t gl_getMaskDataSize();
  const unsigned char* gl_getMaskData();
  const GS_GrafData& grafData() const { return m_data; }

  // Transparency.
  bool hasTransparency() const { return m_forcedTransType > 0 ? true : m_hasTransparencySrc; }
  GS_TransType getTransType() const {
    return m_forcedTransType > 0 ? static_cast<GS_TransType>(m_forcedTransType) : m_transTypeSrc;
  }
  const float* getBlackPoint() const { return m_hasBlackPoint ? m_blackPoint : nullptr; }
  const float* getWhitePoint() const { return m_hasWhitePoint ? m_whitePoint : nullptr; }
  const float* getRangeValue() const { return m_hasRange ? m_range : nullptr; }
  // White in the data's colour space; stores and throws GS_Error 113 for an unknown space.
  void getWhitePixel(float* values, unsigned char& count);

  // Options, set before loading.
  void setBPC16Opt(bool on) { m_bpc16Opt = on; }
  void setAlphaOpt(bool on) { m_alphaOpt = on; }
  void setMaskOpt(bool on) { m_maskOpt = on; }
  // Decoded three-sample pixels are held with room for a fourth sample each (a caller that widens
  // them in place to 32-bit pixels then needs no second copy); a hint that decoders may ignore.
  void setWideningRoomOpt(bool on) { m_wideningRoomOpt = on; }
  bool wideningRoomOpt() const { return m_wideningRoomOpt; }
  // The decoded samples, taken from the image, which keeps none.
  std::vector<unsigned char> gl_takeImageData() { return std::move(m_data.imageData); }
  void setLZWDisable(bool on) { m_lzwDisable = on; }
  bool isLZWDisable() const { return m_lzwDisable; }
  void setNoPassThroughOpt(int bits) { m_noPassThrough = bits; }
  void setOutputCMYKTiffFlag(bool on) { m_outputCMYKTiff = on; }
  GS_CSpaceConvertType setCSpaceConvert(GS_CSpaceConvertType type) { return m_csConvertSwitch = type; }
  void setCSConvOpt(GS_SrcCSType source, GS_DstCSType target);
  void gl_setResolution(int x, int y, GS_ResolutionUnit unit);
  void setTiffCompressionType(GS_CompressionType type);
  bool setPngCompressLevel(int level);
  bool setPngFilterType(GS_PNGFilterType type);
  void setPngInterlace(bool on) { m_interlace = on; }
  void setJpegProgression(int progression) { m_jpegProgressive = progression > 0; }
  int gl_setDownsample(int width, int height, GSMP_SAMPLINGTYPE method);
  int gl_setDownsample(float ratio, GSMP_SAMPLINGTYPE method);
  // Loads after this deliver the image at its own size again.
  void gl_clearDownsample();
  void gl_setMaskOpt(GS_TransType4Mask kinds) { m_maskKinds = kinds; }
  void gl_createMask(unsigned char percent);

  // Colour profiles, forwarded to the converter.
  bool setInRGBProfile(const char* path) { return m_convert->setInRGBProfile(path); }
  bool setInGRAYProfile(const char* path) { return m_convert->setInGRAYProfile(path); }
  bool setInCMYKProfile(const char* path) { return m_convert->setInCMYKProfile(path); }
  bool setOutRGBProfile(const char* path) { return m_convert->setOutRGBProfile(path); }
  bool setOutCMYKProfile(const char* path) { return m_convert->setOutCMYKProfile(path); }
  bool setInRGBProfileS(std::istream* s) { return m_convert->setInRGBProfileS(s); }
  bool setInGRAYProfileS(std::istream* s) { return m_convert->setInGRAYProfileS(s); }
  bool setInCMYKProfileS(std::istream* s) { return m_convert->setInCMYKProfileS(s); }
  bool setOutRGBProfileS(std::istream* s) { return m_convert->setOutRGBProfileS(s); }
  bool setOutCMYKProfileS(std::istream* s) { return m_convert->setOutCMYKProfileS(s); }
  const char* getInRGBProfile() const { return m_convert->getInRGBProfile(); }
  const char* getInGRAYProfile() const { return m_convert->getInGRAYProfile(); }
  const char* getInCMYKProfile() const { return m_convert->getInCMYKProfile(); }
  const char* getOutRGBProfile() const { return m_convert->getOutRGBProfile(); }
  const char* getOutCMYKProfile() const { return m_convert->getOutCMYKProfile(); }
  std::istream* getInRGBProfileS() const { return m_convert->getInRGBProfileS(); }
  std::istream* getInGRAYProfileS() const { return m_convert->getInGRAYProfileS(); }
  std::istream* getInCMYKProfileS() const { return m_convert->getInCMYKProfileS(); }
  std::istream* getOutRGBProfileS() const { return m_convert->getOutRGBProfileS(); }
  std::istream* getOutCMYKProfileS() const { return m_convert->getOutCMYKProfileS(); }
  // Installs an opened Little CMS profile (it stays the caller's).
  bool setColorProfile(void* profile, bool input);
  void creatCMYConvert(CMY_ProcModeE mode);
  CSConvertNS::CSCMYConvert* getCMYConvert() const { return m_convert.get(); }

  // Loading.
  int gl_ConvertImage() { return gl_LoadImageData(true); }
  std::string errMessage() const { return m_error.errMessage(); }
  int MakeErrCode(int code, const char* msg);
  int gl_ReleaseColorProfileData(CPBlockTD& block);

  // Multi-page TIFF output (records in imagesvc/gs_multi_tiff.h).
  static int gl_MultiImageConvert(const char* outPath, const char* const* inPaths, int count, int quality,
                                  GS_OutMultiTiffOpt* options);
  static int gl_MultiImageConvert(std::iostream& out, std::istream* const* inputs, int count, int quality,
                                  GS_OutMultiTiffOpt* options);
  static int gl_MultiImageConvert(const char* outPath, std::istream* const* inputs, int count, int quality,
                                  GS_OutMultiTiffOpt* options);
  static int gl_MultiImageConvertAddImage(OutMulTifInfo& info, std::istream& in);
  static int gl_MultiImageConvertEnd(OutMulTifInfo& info);

  int32_t getDstImgWidth() const { return m_dsDst.width; }
  int32_t getDstImgHeight() const { return m_dsDst.height; }

  static int getImgPadBits(int width, int bitsPerPixel, int alignment);
  static int getImgPadBits(float ratio, int width, int bitsPerPixel, int alignment);
  static int getImgDataBytes(int width, int height, int bitsPerPixel, int padBits);
  static int getImgDataBytes(float ratio, int width, int height, int bitsPerPixel, int padBits);

protected:
  // Runs `body` and turns what it throws into a stored error code: GS_Error its
  // code, allocation failure 1, anything else 115.
  int guarded(const std::function<int()>& body);
  // Steps of the loading frame after the pixels are decoded: down-sampling,
  // zero-is-white inversion and the conversion table. Returns the conversion result.
  int finishLoad(bool convert);
  // Byte count of a plane rows x ceil(columns x bitsPerPixel / 8), checked against
  // overflow and kGS_MaxImageBytes; throws GS_Error(errorCode) when it does not fit.
  static size_t checkedPlaneBytes(int64_t columns, int64_t rows, int64_t bitsPerPixel, int errorCode);
  // Throws GS_Error(errorCode) unless the stream holds `bytes` more bytes from `offset`;
  // for uncompressed data, whose size follows from the header.
  void requireDataPresent(int64_t offset, uint64_t bytes, int errorCode);

  // Colour conversion and bit expansion.
  int ConvertColorSpace(GS_SrcCSType source, GS_DstCSType target);
  int ConvertColorSpaceToGray(GS_SrcCSType source);
  void ConvPaletteBits(short bits);
  void ConvGrayBits(short bits);
  void MakeRGBFromIndex();
  void InvertImageData();
  bool convertAnyBitTo1Bit();
  bool createMask();
  bool Alpha2Mask(const unsigned char* levels);
  uint16_t getPixelCompont(int index, int component, bool direct);
  static bool IsGrayScale(const unsigned char* entries, int count, int step);
  void proofImageData();
  bool IsValidProfile(const unsigned char* profile) const;
  // Palette pixels as R, G, B bytes into `out` (rows x columns x 3).
  bool expandPaletteTo(unsigned char* out) const;
  // 1, 2 or 4-bit grey pixels as scaled bytes into `out` (rows x columns).
  bool expandGrayTo(unsigned char* out) const;

  // Down-sampling steps of the loading frame.
  int getSrcImgData();
  int setDstImgData();
  int sampleImage(const GSMP_SRC_IMGDATA& src, GSMP_DST_IMGDATA& dst, GSMP_SAMPLINGTYPE method);
  int getSampledImgData();

  // The loaded data as one TIFF page appended to `out` (CMYK when so flagged).
  int gl_Bmp2Tiff(std::iostream& out, int quality);
  int gl_convertCMYKTiff(std::iostream* out, int quality);

  // Output resolution for the writers.
  int getConvertResolutionDPIX() const;
  int getConvertResolutionDPIY() const;
  int getConvertResolutionDPMX() const;
  int getConvertResolutionDPMY() const;

  void updateContentSize();

  static const unsigned char* ptrOrNull(const std::vector<unsigned char>& v) {
    return v.empty() ? nullptr : v.data();
  }

  // Members, in the order of the model.
  std::unique_ptr<GS_SourceReader> m_reader;
  std::istream* m_stream = nullptr;
  GS_GrafData m_data;
  GS_GraphicType m_gtype = GS_UNKNOWN_TYPE;
  int32_t m_rows = 0;
  int32_t m_columns = 0;
  float m_contentWidth = 0;
  float m_contentHeight = 0;
  float m_hdpi = 72;  // horizontal (X)
  float m_wdpi = 72;  // vertical (Y)
  int16_t m_bitsPerComponent = 0;
  uint16_t m_bitsPerPixel = 0;
  GS_CompressionType m_compression = GS_COMP_LZW;
  GS_CompressionType m_tiffCompression = GS_COMP_LZW;
  GS_ColorSpace m_colorSpace = GS_CS_UNKNOWN;
  bool m_interlace = false;
  GS_Predictor m_predictor = GS_PRED_NONE;
  int16_t m_maskIndex = 0;
  uint8_t m_maskGray = 0;
  unsigned char m_maskColor[3] = {};
  bool m_zeroIsWhite = false;
  bool m_wideningRoomOpt = false;
  GS_CCITTEncodingScheme m_ccittScheme = GS_CCITT_NONE;
  GS_ScanLineByteAlign m_scanLineAlign = GS_SLALIGN_BYTE;
  GS_RGBOrder m_rgbOrder = GS_ORDER_RGB;
  GS_ResolutionUnit m_outResUnit = GS_RES_NONE;
  int32_t m_outResX = 0;
  int32_t m_outResY = 0;
  bool m_hasTransparencySrc = false;
  GS_TransType m_transTypeSrc = GS_TRANS_NONE;
  GS_TransColor m_transColor;
  GS_TransType4Mask m_maskKinds = 0;
  uint8_t m_maskStrength = 0;
  int32_t m_forcedTransType = 0;
  bool m_bpc16Opt = false;
  bool m_alphaOpt = false;
  bool m_maskOpt = false;
  int32_t m_pageNumber = 0;
  int32_t m_pageCount = 1;
  bool m_noTiffCompressionChosen = true;
  int32_t m_pngCompressLevel = 6;
  int32_t m_pngFilter = 0;
  bool m_jpegProgressive = false;
  GS_Error m_error;
  bool m_dsArmed = false;
  GSMP_SRC_IMGDATA m_dsSrc;
  GSMP_DST_IMGDATA m_dsDst;
  GSMP_SRC_IMGDATA m_dsAlphaSrc;
  GSMP_DST_IMGDATA m_dsAlphaDst;
  std::vector<unsigned char> m_dsOut;       // storage of m_dsDst.data
  std::vector<unsigned char> m_dsAlphaOut;  // storage of m_dsAlphaDst.data
  GSMP_SAMPLINGTYPE m_dsMethod = GSMP_BICUBIC;
  // The size before the last reduction, and the reduced size it left, so a later load of the
  // same frame decodes at the source's size again.
  int32_t m_dsFullColumns = 0, m_dsFullRows = 0, m_dsReducedColumns = 0, m_dsReducedRows = 0;
  void restoreFullSize();
  float m_whitePoint[3] = {};
  float m_blackPoint[3] = {};
  float m_range[4] = {};
  bool m_hasWhitePoint = false;
  bool m_hasBlackPoint = false;
  bool m_hasRange = false;
  GS_CSpaceConvertType m_csConvertSwitch = GS_CSCONV_ALWAYS;
  int32_t m_csTable[10][2];
  int32_t m_noPassThrough = 0;
  bool m_lzwDisable = false;
  std::unique_ptr<CSConvertNS::CSCMYConvert> m_convert;
  bool m_outputCMYKTiff = false;

private:
  // Multi-page output: the page's number, count and options, then the pages
  // written one after another and linked.
  static void applyPageOptions(GS_RasterImage& image, int32_t number, int32_t count, const GS_OutMultiTiffOpt* opt,
                               bool resolutionOnlyWithUnit);
  static int writeTiffPages(std::iostream& out, const std::vector<GS_RasterImage*>& pages, int quality,
                            const GS_OutMultiTiffOpt* options, const bool* noCompressionChosen);
  void armDownsample(const GSMP_DST_IMGDATA& request, GSMP_SAMPLINGTYPE method);
  int convertByFormula(int source, int target);
  int convertManaged(int source, int target, bool& done);
};

}  // namespace QXGraphicService_NS
