#include "imagesvc/gs_error.h"

namespace QXGraphicService_NS {

GS_Error::GS_Error(int code, const char* message) : m_code(code), m_message(message ? message : "") {}

void GS_Error::setError(int code, const char* message) {
  m_code = code;
  m_message = message ? message : "";
}

const char* GS_Error::addMessage() const { return m_message.empty() ? nullptr : m_message.c_str(); }

const char* GS_Error::codeText(int code) {
  switch (code) {
    case GS_ERR_MEMORY: return "Out of memory.";
    case GS_ERR_READ:
    case GS_ERR_STREAM_STATE:
    case GS_ERR_POSITION: return "Broken image file";
    case GS_ERR_EOF: return "Unexpected EOF";
    case GS_ERR_GIF_UNSUPPORTED: return "Unsupported GIF format";
    case GS_ERR_BMP_UNSUPPORTED: return "Unsupported BMP format";
    case GS_ERR_JPEG_UNSUPPORTED: return "Unsupported JPEG format";
    case GS_ERR_PNG_UNSUPPORTED: return "Unsupported PNG format";
    case GS_ERR_TIFF_UNSUPPORTED: return "Unsupported TIFF format";
    case GS_ERR_UNKNOWN_FORMAT: return "Unknown file format";
    case GS_ERR_LZW: return "LZW decode error";
    case GS_ERR_GIF_PASSTHROUGH: return "GIF pass through conversion error";
    case GS_ERR_LIBTIFF: return "LibTiff Exception";
    case GS_ERR_UNSUPPORTED_CONVERSION: return "Unsupported image conversion";
    case GS_ERR_GIF_INVALID: return "Invalid GIF image";
    case GS_ERR_BMP_INVALID: return "Invalid BMP image";
    case GS_ERR_JPEG_INVALID: return "Invalid JPEG image";
    case GS_ERR_PNG_INVALID: return "Invalid PNG image";
    case GS_ERR_TIFF_INVALID: return "Invalid TIFF image";
    case GS_ERR_ICC: return "ICC Color profile error";
    case GS_ERR_JPEG2K_INFO: return "JPEG2K file info error";
    default: return "";
  }
}

std::string GS_Error::errMessage() const {
  std::string text = codeText(m_code);
  if (!text.empty() && !m_message.empty()) text += " (" + m_message + ")";
  return text;
}

}  // namespace QXGraphicService_NS
