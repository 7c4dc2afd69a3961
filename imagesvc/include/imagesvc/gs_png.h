// A PNG file written row by row over libpng, into the output side of a
// standard stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include <png.h>

#include "imagesvc/gs_api.h"

namespace QXGraphicService_NS {

class GS_API GS_PNG {
public:
  // true: a write structure; false: a read structure.
  explicit GS_PNG(bool write);
  ~GS_PNG();
  GS_PNG(const GS_PNG&) = delete;
  GS_PNG& operator=(const GS_PNG&) = delete;

  bool isSuccess() const { return m_info != nullptr; }
  png_structp getPng() const { return m_png; }
  png_infop getInfo() const { return m_info; }
  png_infop getInfoPtr() const { return m_info; }

  // Sets the stream libpng reads or writes and starts a fresh info record.
  void init(std::iostream* stream);

  // The header fields of the info record (libpng keeps them private).
  // colorType is a PNG colour type (0, 2, 3, 4, 6); interlace 0 none, 1 Adam7.
  bool setHeader(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace = 0);
  // pHYs: pixels per unit in X and Y, unit 1 the metre, 0 unknown.
  bool setPhys(uint32_t xPerUnit, uint32_t yPerUnit, int unit);

  bool setFilter(int method, int filters);
  bool setCompressionLevel(int level);
  bool setCompressionMemLevel(int level);
  bool setCompressionStrategy(int strategy);

  // Each answers false once libpng has reported an error; the file is then
  // incomplete and the object good for nothing but destruction.
  bool writeBegin();
  bool writeRow(const unsigned char* row);
  bool writeEnd();

  // The image data deflated by this writer's own stream instead of libpng's, so that the
  // compression can change from row to row: run-length matching for flat rows (as small on
  // them as any matching, and far faster), ordinary matching at the level given for the
  // rest. libpng writes the signature and the chunks before the data; the data goes out in
  // IDAT chunks, then IEND. Each row comes with its filter type byte first.
  bool writeBeginDeflated(int level);
  bool writeDeflatedRow(const unsigned char* filteredRow, size_t size, bool flat);
  bool writeEndDeflated();

  bool failed() const { return m_failed; }

private:
  struct Deflater;
  // Deflates what is given (none: the end) into the buffer, writing full IDAT chunks out.
  bool deflateInto(int flush);
  bool writeIdat(const unsigned char* data, size_t size);

  bool m_write;
  bool m_failed = false;
  png_structp m_png = nullptr;
  png_infop m_info = nullptr;
  std::unique_ptr<Deflater> m_deflater;
};

}  // namespace QXGraphicService_NS
