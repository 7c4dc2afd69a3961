// The error record of the graphic service: a code and an optional added message.
#pragma once
#include <cstdint>
#include <string>

#include "imagesvc/gs_api.h"

namespace QXGraphicService_NS {

// Error codes shared by every class of the library.
enum GS_ErrorCode : int32_t {
  GS_ERR_NONE = 0,
  GS_ERR_MEMORY = 1,            // "Out of memory."
  GS_ERR_NO_STREAM = 2,
  GS_ERR_READ = 3,              // "Broken image file"
  GS_ERR_STREAM_STATE = 4,      // "Broken image file"
  GS_ERR_POSITION = 5,          // "Broken image file"
  GS_ERR_EOF = 7,               // "Unexpected EOF"
  GS_ERR_NO_DATA = 8,
  GS_ERR_CONV_BITS = 100,
  GS_ERR_MUST_DECODE = 101,
  GS_ERR_GIF_UNSUPPORTED = 102,
  GS_ERR_BMP_UNSUPPORTED = 103,
  GS_ERR_JPEG_UNSUPPORTED = 104,
  GS_ERR_PNG_UNSUPPORTED = 105,
  GS_ERR_TIFF_UNSUPPORTED = 106,
  GS_ERR_UNKNOWN_FORMAT = 107,
  GS_ERR_LZW = 109,
  GS_ERR_GIF_PASSTHROUGH = 110,
  GS_ERR_LIBTIFF = 111,
  GS_ERR_UNKNOWN_CSPACE = 113,
  GS_ERR_CSPACE_PAIR = 114,
  GS_ERR_EXCEPTION = 115,
  // The image class does not write the requested output format.
  GS_ERR_UNSUPPORTED_CONVERSION = 116,
  GS_ERR_GIF_INVALID = 122,
  GS_ERR_BMP_INVALID = 123,
  GS_ERR_JPEG_INVALID = 124,
  GS_ERR_PNG_INVALID = 125,
  GS_ERR_TIFF_INVALID = 126,
  GS_ERR_ICC = 301,
  GS_ERR_JPEG2K_INFO = 302,
};

class GS_API GS_Error {
public:
  GS_Error() = default;
  GS_Error(int code, const char* message);
  GS_Error(const GS_Error&) = default;
  GS_Error& operator=(const GS_Error&) = default;
  ~GS_Error() = default;

  int errCode() const { return m_code; }
  void setError(int code, const char* message);
  // The added message, or null when there is none.
  const char* addMessage() const;
  // The code's text, with " (added message)" when both are present.
  std::string errMessage() const;

  // The fixed text of a code; empty for codes without one.
  static const char* codeText(int code);

private:
  int32_t m_code = 0;
  std::string m_message;
};

}  // namespace QXGraphicService_NS
