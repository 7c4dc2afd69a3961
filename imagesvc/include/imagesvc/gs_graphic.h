// Entry of the graphic service: recognises an image stream and builds its image object.
#pragma once
#include <cstddef>
#include <fstream>
#include <istream>
#include <memory>
#include <string>

#include "imagesvc/gs_api.h"
#include "imagesvc/gs_error.h"
#include "imagesvc/gs_raster_image.h"
#include "imagesvc/gs_source_reader.h"
#include "imagesvc/gs_types.h"

namespace QXGraphicService_NS {

class GS_API GS_Graphic {
public:
  // The stream stays the caller's and must outlive the graphic; it is read from
  // offset 0. dpi <= 0 means 72.
  GS_Graphic(std::istream& stream, float dpi);
  // Opens the file for binary reading and owns that stream.
  GS_Graphic(const char* path, float dpi);
  ~GS_Graphic();

  bool Loaded() const { return m_loaded; }
  bool isRaster() const { return m_raster; }
  bool isVector() const { return m_vector; }
  int errCode() const { return m_error.errCode(); }
  std::string errMessage() const { return m_error.errMessage(); }

  // The format of the first bytes of a file; GS_UNKNOWN_TYPE when none matches.
  // Bytes beyond `size` count as zero.
  static GS_GraphicType ImageTypeChech(const unsigned char* head, size_t size);

  GS_RasterImage* image = nullptr;  // owned; null when no format was recognised

private:
  GS_Graphic(const GS_Graphic&);
  GS_Graphic& operator=(const GS_Graphic&);
  void init(std::istream& stream, float dpi);

  bool m_loaded = false;
  bool m_raster = false;
  bool m_vector = false;
  GS_Error m_error;
  std::unique_ptr<GS_SourceReader> m_reader;
  std::unique_ptr<std::ifstream> m_file;
};

}  // namespace QXGraphicService_NS
