// Image handles, the image XObjects already written and the image table of a document.
#pragma once
#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "imagesvc/gs_graphic.h"
#include "pdf_context.h"
#include "pdfmaker/pl_image.h"

// Error codes of images.
enum : int32_t {
  kErrImageConversion = 2001,
  kErrImagePassThrough = 2002,
  kErrImageLoading = 2003,
  kErrImageType = 2004,
  kErrImageWhitePoint = 2006,
  kErrImageHandle = 2007,
  kErrImageFrame = 2008,
  kErrColorize = 3350,
  kErrInvalidProfile = 3358,
};

// Colour kinds of image data.
enum : int32_t {
  kImgGray = 0,
  kImgRGB = 1,
  kImgCMYK = 2,
  kImgCalGray = 3,
  kImgCalRGB = 4,
  kImgLab = 5,
  kImgIndexed = 7,
};

// Masking kinds of a handle.
enum : int32_t {
  kMaskNone = 0,
  kMaskHandle = 1,      // the handle is a stencil mask
  kMaskStencilKey = 4,  // transparent colour as a stencil /Mask
  kMaskColorKey = 5,    // /Mask array
  kMaskImage = 6,       // separate mask image
  kMaskSoft = 7,        // /SMask from the alpha channel
};

// Identity of an image source: equal keys are the same image.
struct ImageIdentityKey {
  int32_t format = 10000;
  int64_t size = 0;
  int32_t width = 0, height = 0;
  uint32_t frame = 0;
  std::string key;  // SHA-256 of the whole source, or the name, frame and table handle
  auto tie() const { return std::tie(format, size, width, height, frame, key); }
  bool operator<(const ImageIdentityKey& o) const { return tie() < o.tie(); }
  bool operator==(const ImageIdentityKey& o) const { return tie() == o.tie(); }
};

class C_Image {
public:
  std::string sourceName, maskSourceName;  // UTF-8
  std::istream* stream = nullptr;
  std::unique_ptr<std::ifstream> ownedFile;
  std::istream* maskStream = nullptr;
  std::unique_ptr<std::ifstream> ownedMaskFile;
  int32_t colourKind = kImgGray;
  int32_t serviceSpace = 1;
  ObjRef ref;
  int32_t sequence = 0;  // XObject sequence number, named I<sequence>
  int32_t quality = 80;
  int32_t maskValue = 0;
  bool zeroIsWhite = false, initialZeroIsWhite = false;
  int32_t format = 10000;
  int32_t sourceCompression = 0;
  std::vector<int> filters;  // filter codes in the order applied
  uint16_t bits = 0;
  int32_t predictor = 1;
  float white[3] = {}, black[3] = {};
  bool hasWhite = false, hasBlack = false;
  int32_t range[4] = {};
  bool hasRange = false;
  std::string data;
  int32_t paletteEntries = 0;
  std::string palette;
  int32_t loadStatus = 0;
  bool needsWriting = false;
  int32_t kind = kMaskNone;
  uint8_t key[8] = {};
  int32_t keyBytes = 0;
  ObjRef softMaskRef, stencilRef, maskRef;
  bool softMaskWritten = false, stencilWritten = false, maskWritten = false;
  bool keySet = false;
  uint32_t keyLow = 0, keyHigh = 0;
  bool maskHandle = false;
  int32_t colorize = 0;
  int32_t profile = 0;  // registered embedded profile
  std::unique_ptr<QXGraphicService_NS::GS_Graphic> graphic;
  uint32_t tableHandle = 0;
  uint64_t serial = 0;  // tells handles apart when images are not compared by content
  int32_t columns = 0, rows = 0;        // of the data as loaded
  int32_t srcColumns = 0, srcRows = 0;  // of the selected frame
  int32_t colourClass = 0;  // 0 colour, 1 grey, 2 bilevel
  ImageIdentityKey imageKey, maskKey;
  bool downsampled = false;
  uint32_t imageFrames = 0, maskFrames = 0;
  bool prepared = false;
  uint32_t imageFrame = 0, maskFrame = 0;
  bool reprocess = false;
  int32_t outWidth = 0, outHeight = 0;  // planned pixel size of the placement being made

  QXGraphicService_NS::GS_RasterImage* raster() const { return graphic ? graphic->image : nullptr; }
  // Copies every field but the graphic and the owned files (whose streams it borrows).
  void copyFrom(const C_Image& o);
};

struct WrittenImageEntry {
  ImageIdentityKey imageKey, maskKey;
  ObjRef ref;
  int32_t sequence = 0;
  int32_t kind = 0;
  bool softMaskWritten = false, stencilWritten = false;
  int32_t width = 0;
  int32_t colorize = 0;
  int32_t maskValue = 0;
  ObjRef softMaskRef, stencilRef;
};

struct ImageTableKey {
  int32_t kind = 0;
  ImageIdentityKey key, maskKey;
  int32_t colorize = 0;
  int32_t width = 0;
  uint32_t handle = 0;  // 0 when images are compared by content
  bool operator<(const ImageTableKey& o) const {
    return std::tie(kind, key, maskKey, colorize, width, handle) <
           std::tie(o.kind, o.key, o.maskKey, o.colorize, o.width, o.handle);
  }
};

struct ImageState {
  std::vector<WrittenImageEntry> written;
  std::map<uint32_t, std::unique_ptr<C_Image>> table;  // by handle number
  std::map<ImageTableKey, uint32_t> byKey;
  uint32_t lastHandle = 0;  // handle numbers only grow
  uint64_t lastSerial = 0;
  // Handles whose XObject refers to a mask not written yet.
  std::set<C_Image*> owing;
};

// Selects frame i; single-frame images have only frame 0.
inline bool pdfw_selectFrame(QXGraphicService_NS::GS_RasterImage* r, unsigned i) {
  if (!r) return false;
  if (r->GetNumberOfDirectories() > 1) return r->SetDirectory(i);
  return i == 0;
}

// Colour kind of the graphic service's colour space.
int32_t pdfw_imageColorKind(int32_t serviceSpace);
