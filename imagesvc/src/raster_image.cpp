#include "imagesvc/gs_raster_image.h"


#include <cstring>
#include <new>
#include <sstream>

#include "fpbase/atomic_file.h"
#include "fpbase/checked.h"

namespace QXGraphicService_NS {

GS_GraphicData::~GS_GraphicData() = default;
GS_VectorImage::~GS_VectorImage() = default;

void GS_GrafData::clear() {
  imageData.clear();
  imageData.shrink_to_fit();
  paletteEntryCount = 0;
  colorMap.clear();
  alphaData.clear();
  alphaData.shrink_to_fit();
  bitsPerComponent = 0;
  colorSpace = GS_CS_UNKNOWN;
  compression = GS_COMP_NONE;
  maskData.clear();
}

namespace {
const int32_t kDefaultTable[10][2] = {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {6, 6},
                                      {8, 8}, {9, 3}, {11, 11}, {4, 3}, {2, 1}};
}

GS_RasterImage::GS_RasterImage(std::istream& stream, float dpi)
    : m_reader(new GS_SourceReader), m_stream(&stream) {
  std::memcpy(m_csTable, kDefaultTable, sizeof m_csTable);
  if (dpi <= 0) dpi = 72;
  m_hdpi = m_wdpi = dpi;
  m_convert.reset(new CSConvertNS::CSCMYConvert(CMY_PROC_FORMULA));
  if (!m_reader->attach(&stream)) m_error.setError(GS_ERR_NO_STREAM, nullptr);
}

GS_RasterImage::~GS_RasterImage() {
  if (m_reader) m_reader->detach();
}

bool GS_RasterImage::SetDirectory(unsigned) { return false; }

int GS_RasterImage::gl_ImageConvert(std::iostream&, IMAGE_CONVERT_TYPE, int) {
  return MakeErrCode(GS_ERR_UNSUPPORTED_CONVERSION, nullptr);
}

int GS_RasterImage::gl_ImageConvert(const char* path, IMAGE_CONVERT_TYPE type, int quality) {
  if (!path || !*path) return MakeErrCode(GS_ERR_EXCEPTION, "no output path");
  // The file is written beside its path and renamed into place only when complete.
  std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
  int rc = gl_ImageConvert(buffer, type, quality);
  if (rc != 0) return rc;
  return guarded([&] {
    std::string bytes = buffer.str();
    fpbase::AtomicFile file(path);
    if (!file.open() || !file.write(bytes) || !file.commit())
      return MakeErrCode(GS_ERR_EXCEPTION, "cannot write the output file");
    return 0;
  });
}

int GS_RasterImage::gl_GetColorProfileData(CPBlockTD& block) {
  block.data = nullptr;
  block.size = 0;
  return 0;
}

int GS_RasterImage::gl_ReleaseColorProfileData(CPBlockTD& block) {
  if (block.size > 0) delete[] block.data;
  block.data = nullptr;
  block.size = 0;
  return 0;
}

int GS_RasterImage::MakeErrCode(int code, const char* msg) {
  m_error.setError(code, msg);
  return code;
}

int GS_RasterImage::guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const GS_Error& e) {
    return MakeErrCode(e.errCode(), e.addMessage());
  } catch (const std::bad_alloc&) {
    return MakeErrCode(GS_ERR_MEMORY, nullptr);
  } catch (...) {
    return MakeErrCode(GS_ERR_EXCEPTION, nullptr);
  }
}

size_t GS_RasterImage::checkedPlaneBytes(int64_t columns, int64_t rows, int64_t bitsPerPixel,
                                         int errorCode) {
  if (columns <= 0 || rows <= 0 || bitsPerPixel <= 0) throw GS_Error(errorCode, "bad image size");
  uint64_t bits, total;
  if (!fpbase::checkedMul<uint64_t>(static_cast<uint64_t>(columns), static_cast<uint64_t>(bitsPerPixel), bits) ||
      !fpbase::checkedMul<uint64_t>((bits + 7) / 8, static_cast<uint64_t>(rows), total))
    throw GS_Error(errorCode, "image too large");
  if (total > kGS_MaxImageBytes) throw GS_Error(errorCode, "image too large");
  return static_cast<size_t>(total);
}

void GS_RasterImage::requireDataPresent(int64_t offset, uint64_t bytes, int errorCode) {
  int64_t length = m_reader->length();
  if (offset < 0 || offset > length || static_cast<uint64_t>(length - offset) < bytes)
    throw GS_Error(errorCode, "image data missing");
}

void GS_RasterImage::updateContentSize() {
  m_contentWidth = m_hdpi > 0 ? m_columns / m_hdpi : 0;
  m_contentHeight = m_wdpi > 0 ? m_rows / m_wdpi : 0;
}

int GS_RasterImage::finishLoad(bool convert) {
  if (m_dsArmed) {
    getSrcImgData();
    setDstImgData();
    if (m_dsArmed) sampleImage(m_dsSrc, m_dsDst, m_dsMethod);
    if (m_dsArmed && !m_data.alphaData.empty()) sampleImage(m_dsAlphaSrc, m_dsAlphaDst, m_dsMethod);
    getSampledImgData();
  }
  if (m_zeroIsWhite) {
    for (unsigned char& b : m_data.imageData) b = static_cast<unsigned char>(~b);
    m_zeroIsWhite = false;
  }
  int result = 0;
  if (m_csConvertSwitch == GS_CSCONV_ALWAYS || convert) {
    for (const auto& pair : m_csTable) {
      if (pair[0] != m_colorSpace) continue;
      if (pair[1] != m_colorSpace) result = ConvertColorSpace(pair[0], pair[1]);
      break;
    }
  }
  return result;
}

void GS_RasterImage::setCSConvOpt(GS_SrcCSType source, GS_DstCSType target) {
  for (auto& pair : m_csTable) {
    if (source == GS_CS_ALL) {
      pair[1] = target;
    } else if (pair[0] == source) {
      pair[1] = target;
      return;
    }
  }
}

void GS_RasterImage::gl_setResolution(int x, int y, GS_ResolutionUnit unit) {
  if (unit == GS_RES_NONE) return;
  m_outResUnit = unit;
  m_outResX = x;
  m_outResY = y;
}

void GS_RasterImage::setTiffCompressionType(GS_CompressionType type) {
  m_compression = type;
  m_tiffCompression = type;
  m_noTiffCompressionChosen = false;
}

bool GS_RasterImage::setPngCompressLevel(int level) {
  if (level < 0 || level > 9) return false;
  m_pngCompressLevel = level;
  return true;
}

bool GS_RasterImage::setPngFilterType(GS_PNGFilterType type) {
  if (type >= 0 && type <= 4) {
    m_pngFilter = type;
    return true;
  }
  if (type == GS_PNG_FILTER_ALL) {
    m_pngFilter = 248;
    return true;
  }
  return false;
}

void GS_RasterImage::gl_createMask(unsigned char percent) {
  int kind = m_transTypeSrc;
  bool allowed = (kind == GS_TRANS_ALPHA) ? (m_maskKinds & GS_MASK4_ALPHA) != 0
                 : (kind == GS_TRANS_NONE || kind == GS_TRANS_COLOR) ? (m_maskKinds & GS_MASK4_OPAQUE) != 0
                                                                     : false;
  if (!allowed) return;
  m_forcedTransType = GS_TRANS_MASK;
  m_maskStrength = percent;
}

uint32_t GS_RasterImage::gl_getMaskDataSize() {
  if (m_data.maskData.empty()) createMask();
  return static_cast<uint32_t>(m_data.maskData.size());
}

const unsigned char* GS_RasterImage::gl_getMaskData() {
  if (m_data.maskData.empty()) createMask();
  return ptrOrNull(m_data.maskData);
}

bool GS_RasterImage::setColorProfile(void* profile, bool input) {
  if (!m_convert || !m_convert->isColorManaged() || !m_convert->littleCms() || !profile) return false;
  return m_convert->littleCms()->installProfile(profile, input);
}

void GS_RasterImage::creatCMYConvert(CMY_ProcModeE mode) {
  m_convert.reset();
  m_convert.reset(new CSConvertNS::CSCMYConvert(mode));
}

bool GS_RasterImage::IsValidProfile(const unsigned char*) const { return m_colorSpace != GS_CS_UNKNOWN; }

void GS_RasterImage::proofImageData() {
  if (m_rows <= 0 || m_columns <= 0) return;
  int bits = m_data.bitsPerComponent;
  size_t rowBytes = (static_cast<size_t>(bits) * static_cast<size_t>(m_columns) + 7) / 8;
  if (rowBytes == 0) return;
  size_t present = m_data.imageData.size() / rowBytes;
  if (present < static_cast<size_t>(m_rows)) m_rows = static_cast<int32_t>(present);
}

namespace {
int roundHalf(double v) { return static_cast<int>(v + 0.5); }

int toDpi(int value, GS_ResolutionUnit unit, float own) {
  if (value > 0) {
    switch (unit) {
      case GS_RES_INCH: return value;
      case GS_RES_CENTIMETRE: return roundHalf(value * 254.0 / 100.0);
      case GS_RES_METRE: return roundHalf(value * 254.0 / 10000.0);
      default: break;
    }
  }
  return roundHalf(own);
}

int toDpm(int value, GS_ResolutionUnit unit, float own) {
  if (value > 0) {
    switch (unit) {
      case GS_RES_INCH: return roundHalf(value * 10000.0 / 254.0);
      case GS_RES_CENTIMETRE: return value * 100;
      case GS_RES_METRE: return value;
      default: break;
    }
  }
  return roundHalf(own * 10000.0 / 254.0);
}
}  // namespace

int GS_RasterImage::getConvertResolutionDPIX() const { return toDpi(m_outResX, m_outResUnit, m_hdpi); }
int GS_RasterImage::getConvertResolutionDPIY() const { return toDpi(m_outResY, m_outResUnit, m_wdpi); }
int GS_RasterImage::getConvertResolutionDPMX() const { return toDpm(m_outResX, m_outResUnit, m_hdpi); }
int GS_RasterImage::getConvertResolutionDPMY() const { return toDpm(m_outResY, m_outResUnit, m_wdpi); }

}  // namespace QXGraphicService_NS
