// Entry points of images, the image table and the image options.
#include <fstream>
#include <sstream>

#include "doors.h"
#include "image_state.h"

namespace {

std::string nameOf(const char* s) { return s ? std::string(s) : std::string(); }

int32_t nullImage(C_Pdf& p) { return p.fail(kErrEmptyPointer, 52, 24); }

// Opens a file for reading; 3301 with its name when it cannot be opened (and recorded if asked).
std::unique_ptr<std::ifstream> openInput(C_Pdf& p, const char* path, bool record, int32_t* error) {
  *error = 0;
  // A null path becomes an empty one because the stream constructor must not receive null. The
  // test below then reports it like a file that cannot be opened.
  auto f = std::make_unique<std::ifstream>(path ? path : "", std::ios::in | std::ios::binary);
  if (!path || !*path || !f->is_open()) {
    *error = record ? p.fail(kErrFileOpen, 11, 0, 10, UnicodeString::fromUTF8(nameOf(path)))
                    : kErrFileOpen;
    return nullptr;
  }
  return f;
}

// A handle for which no frame was prepared gets frame 0 of image and mask. The maskHandle flag set
// by pl_InitImageMask then decides between stencil and normal placement.
int32_t placeImage(C_Pdf& p, C_Image& h, const float m[6]) {
  if (!h.prepared)
    if (int32_t e = p.prepareImageFrame(h, 0, 0)) return e;
  return h.maskHandle ? p.putImageMask(h, m) : p.putImage(h, m);
}

}  // namespace

extern "C" {

PL_ERROR pl_CheckImage(C_Pdf* pdf, const char* path, uint32_t frame) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    int32_t e = 0;
    // Checking asks openInput not to record, so a file that cannot be opened gives the bare code
    // without an entry through fail.
    auto f = openInput(p, path, false, &e);
    if (e) return e;
    return p.checkImage(*f, frame);
  });
}

PL_ERROR pl_CheckImageMask(C_Pdf* pdf, const char* path, uint32_t frame) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    int32_t e = 0;
    auto f = openInput(p, path, false, &e);
    if (e) return e;
    return p.checkImageMask(*f, frame);
  });
}

// Both results are needed and are zeroed before the file is opened, so a failed open leaves 0 x 0
// rather than old values.
PL_ERROR pl_GetImageWH(C_Pdf* pdf, const char* path, float* width, float* height, uint32_t frame) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!width || !height) return p.fail(kErrEmptyPointer, 52);
    *width = *height = 0;
    int32_t e = 0;
    auto f = openInput(p, path, true, &e);
    if (e) return e;
    return p.getImageSize(*f, frame, nameOf(path), width, height);
  });
}

// Creates an empty handle that belongs to the caller until pl_FinishImage deletes it. The pointer
// is cleared first, so it is null if the allocation fails.
PL_ERROR pl_InitImage(C_Pdf* pdf, C_Image** image, bool reprocess) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return p.fail(kErrEmptyPointer, 52);
    *image = nullptr;
    auto h = std::unique_ptr<C_Image>(new (std::nothrow) C_Image);
    if (!h) return kErrMemory;
    h->reprocess = reprocess;
    // Image and mask handles draw from the same counter, so no two handles created through these
    // calls share a serial until it wraps.
    h->serial = ++p.images().lastSerial;
    *image = h.release();
    return 0;
  });
}

// Like pl_InitImage, but maskHandle sends later opens to the mask's name and file slot, and
// placements to putImageMask.
PL_ERROR pl_InitImageMask(C_Pdf* pdf, C_Image** image, PL_MaskValueE value) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return p.fail(kErrEmptyPointer, 52);
    *image = nullptr;
    auto h = std::unique_ptr<C_Image>(new (std::nothrow) C_Image);
    if (!h) return kErrMemory;
    h->maskValue = value;
    h->kind = kMaskHandle;
    h->maskHandle = true;
    h->serial = ++p.images().lastSerial;
    *image = h.release();
    return 0;
  });
}

bool pl_CanReprocessImage(C_Image* image) { return image && image->reprocess; }

// The file is opened before the handle is touched, so a wrong path leaves the image as it was. The
// handle owns the stream from then on and keeps it open until it is replaced or the handle is
// deleted.
PL_ERROR pl_OpenImage(C_Pdf* pdf, const char* path, C_Image* image) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    int32_t e = 0;
    auto f = openInput(p, path, true, &e);
    if (e) return e;
    (image->maskHandle ? image->maskSourceName : image->sourceName) = nameOf(path);
    // The old graphic has to go before the assignment below destroys the stream that was opened
    // earlier.
    image->graphic.reset();
    std::unique_ptr<std::ifstream>& slot = image->maskHandle ? image->ownedMaskFile : image->ownedFile;
    slot = std::move(f);
    return p.openImage(*slot, *image);
  });
}

// Both files must open before anything in the handle changes; if the mask is missing, the image
// file just opened is closed again and the handle keeps its former state.
PL_ERROR pl_OpenImageWithMask(C_Pdf* pdf, const char* path, const char* maskPath, C_Image* image) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    int32_t e = 0;
    auto f = openInput(p, path, true, &e);
    if (e) return e;
    auto m = openInput(p, maskPath, true, &e);
    if (e) return e;
    image->sourceName = nameOf(path);
    image->maskSourceName = nameOf(maskPath);
    image->graphic.reset();
    image->ownedFile = std::move(f);
    image->ownedMaskFile = std::move(m);
    return p.openImageWithMask(*image->ownedFile, *image->ownedMaskFile, *image);
  });
}

// Either result pointer may be null when the caller wants just one of the counts.
PL_ERROR pl_GetImageFrameNum(C_Pdf* pdf, C_Image* image, uint32_t* frames, uint32_t* maskFrames) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    if (frames) *frames = image->imageFrames;
    if (maskFrames) *maskFrames = image->maskFrames;
    return 0;
  });
}

// Prepares the chosen frames ahead of placement. Without this call placeImage prepares frame 0 of
// both.
PL_ERROR pl_SetImageFrameNo(C_Pdf* pdf, C_Image* image, uint32_t frame, uint32_t maskFrame) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    return p.prepareImageFrame(*image, frame, maskFrame);
  });
}

PL_ERROR pl_ColorizeImage(C_Pdf* pdf, C_Image* image, int32_t colour) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    return p.colorizeImage(*image, colour);
  });
}

// Only stores the range; keySet tells a range of 0 to 0 apart from no range at all.
PL_ERROR pl_SetImageColorKey(C_Pdf* pdf, C_Image* image, uint32_t low, uint32_t high) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    image->keyLow = low, image->keyHigh = high, image->keySet = true;
    return 0;
  });
}

// Returns the profile itself and no error code, so 0 is also the answer for a null image.
uint32_t pl_GetImageColorProfile(C_Pdf* pdf, C_Image* image) {
  uint32_t out = 0;
  pdfw_door(pdf, [&](C_Pdf&) -> PL_ERROR {
    if (image) out = static_cast<uint32_t>(image->profile);
    return 0;
  });
  return out;
}

// Collects the profile in memory first and writes the file only when that succeeded. Each failure
// after opening abandons the AtomicFile, so commit is reached only with complete data.
PL_ERROR pl_GetImageColorProfileF(C_Pdf* pdf, C_Image* image, const char* path) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    if (!path || !*path) return p.fail(kErrFileOpen, 11);
    fpbase::AtomicFile file{std::string(path)};
    if (!file.open()) return p.fail(kErrFileOpen, 11, 0, 10, UnicodeString::fromUTF8(path));
    std::ostringstream bytes;
    if (int32_t e = p.writeImageColorProfile(*image, bytes)) {
      file.abandon();
      return e;
    }
    const std::string s = bytes.str();
    if (!file.write(s) || !file.commit()) {
      file.abandon();
      return p.fail(kErrFileWrite, 13, 0, 10, UnicodeString::fromUTF8(path));
    }
    return 0;
  });
}

// PDF draws an image in the unit square, and this matrix stretches it to the rectangle. With width
// 200, height 100 and a flipped origin of 50, 700, the corner 1, 1 lands on 250, 800.
PL_ERROR pl_PutImage(C_Pdf* pdf, C_Image* image, float x, float y, float width, float height) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    // flipY changes the local copy of y, so it must run before the matrix is built.
    p.flipY(&y);
    const float m[6] = {width, 0, 0, height, x, y};
    return placeImage(p, *image, m);
  });
}

// Takes the full matrix for rotated or skewed images. Only the vertical offset f goes through
// flipY; the other five values are used as passed.
PL_ERROR pl_PutImageCM(C_Pdf* pdf, C_Image* image, float a, float b, float c, float d, float e,
                       float f) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    p.flipY(&f);
    const float m[6] = {a, b, c, d, e, f};
    return placeImage(p, *image, m);
  });
}

// Writes what was put off for the image: the mask first, then the mask image, which is skipped if
// the first step fails. The handle stays valid and still has to be released with pl_FinishImage.
PL_ERROR pl_CloseImage(C_Pdf* pdf, C_Image* image) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    int32_t e = p.writeDeferredMask(*image);
    if (!e) e = p.writeDeferredMaskImage(*image);
    return e;
  });
}

// A handle may outlive its document. The document is therefore touched only while it is live, but
// the image is deleted in both cases.
void pl_FinishImage(C_Pdf* pdf, C_Image** image) {
  if (!image || !*image) return;
  C_Image* h = *image;
  if (pdfw_isLiveHandle(pdf)) {
    pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
      // A mask still owed can no longer be read from the caller's stream.
      if (p.outputStream && p.fileState != 3) p.writeOwedImageMasks(*h);
      // Must come before the delete, so that the document does not go on referring to a freed
      // handle.
      p.forgetImageHandle(h);
      return 0;
    });
  }
  delete h;
}

PL_ERROR pl_RemoveImageByHandle(C_Pdf* pdf, uint32_t number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR { return p.removeImageFromTable(number); });
}

// The calls by number look up a C_Image in the document's table and then work on it like the
// handle versions. An error from findTableImage is returned unchanged and nothing is altered.
PL_ERROR pl_SetImageColorKeyByHandle(C_Pdf* pdf, uint32_t number, uint32_t low, uint32_t high) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    C_Image* h = nullptr;
    if (int32_t e = p.findTableImage(number, 5, &h)) return e;
    h->keyLow = low, h->keyHigh = high, h->keySet = true;
    return 0;
  });
}

// Unlike in the handle version, a wrong number leaves both results untouched, so the return value
// must be checked before they are used.
PL_ERROR pl_GetImageFrameNumByHandle(C_Pdf* pdf, uint32_t number, uint32_t* frames,
                                     uint32_t* maskFrames) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    C_Image* h = nullptr;
    if (int32_t e = p.findTableImage(number, 1, &h)) return e;
    if (frames) *frames = h->imageFrames;
    if (maskFrames) *maskFrames = h->maskFrames;
    return 0;
  });
}

// Works on the table's own C_Image, so the prepared frames belong to that number and not to a
// single placement.
PL_ERROR pl_SetImageFrameNoByHandle(C_Pdf* pdf, uint32_t number, uint32_t frame,
                                    uint32_t maskFrame) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    C_Image* h = nullptr;
    if (int32_t e = p.findTableImage(number, 2, &h)) return e;
    return p.prepareImageFrame(*h, frame, maskFrame);
  });
}

// The result is zeroed before the lookup, so an unknown number gives 0 along with the error. A
// null profile pointer just checks the number.
PL_ERROR pl_GetImageColorProfileByHandle(C_Pdf* pdf, uint32_t number, uint32_t* profile) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (profile) *profile = 0;
    C_Image* h = nullptr;
    if (int32_t e = p.findTableImage(number, 6, &h)) return e;
    if (profile) *profile = static_cast<uint32_t>(h->profile);
    return 0;
  });
}

// Reports the source size in pixels. A reduction planned by planDownsampling changes outWidth and
// outHeight, not these values.
PL_ERROR pl_GetImageWHByHandle(C_Pdf* pdf, uint32_t number, float* width, float* height) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (width) *width = 0;
    if (height) *height = 0;
    C_Image* h = nullptr;
    if (int32_t e = p.findTableImage(number, 8, &h)) return e;
    if (width) *width = static_cast<float>(h->srcColumns);
    if (height) *height = static_cast<float>(h->srcRows);
    return 0;
  });
}

PL_ERROR pl_ColorizeImageByHandle(C_Pdf* pdf, uint32_t number, int32_t colour) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    C_Image* h = nullptr;
    if (int32_t e = p.findTableImage(number, 7, &h)) return e;
    return p.colorizeImage(*h, colour);
  });
}

void pl_PutDownSampling(C_Pdf* pdf, const PL_ImgDownSampleTD& o) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    // The order is fixed by planDownsampling, which reads method, threshold and target from group
    // * 3 on. The gray target, for instance, is entry 1 * 3 + 2 = 5.
    const int32_t v[9] = {o.colorMethod, o.colorThreshold, o.colorTarget,
                          o.grayMethod,  o.grayThreshold,  o.grayTarget,
                          o.monoMethod,  o.monoThreshold,  o.monoTarget};
    std::copy(v, v + 9, p.imageOpts.downsample);
  });
}

void pl_SetImgCompOpt(C_Pdf* pdf, PL_ImageCompModeE mode) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.imageOpts.compareMode = mode; });
}

void pl_SetTransImgProcMode(C_Pdf* pdf, PL_ImgProcModeE mode) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.imageOpts.transProcMode = mode; });
}

// Stores the bits that keepsYccColor tests, 0x08 for JPEG and 0x10 for JPEG 2000. The defaults are
// applied afterwards because they have to see the new value.
void pl_SetNoPassOpt(C_Pdf* pdf, PL_GSTypeE bits) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    p.imageOpts.noPassBits = bits;
    p.applyPassThroughDefaults();
  });
}

void pl_SetNoBitConvOpt(C_Pdf* pdf, bool on) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.imageOpts.noBitConv = on; });
}

void pl_SetCSConvOpt(C_Pdf* pdf, PL_ImgCSSrcE source, PL_ImgCSDstE target) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    // Source 10 switches the conversion off. The old source and target may stay, since
    // setImageConversion ignores them while csConv is false.
    if (source == 10) {
      p.imageOpts.csConv = false;
      return;
    }
    // Translates the option's numbering into the one setImageConversion passes to the raster.
    // Source 5 with target 2 becomes 6 and 3, the same pair as one of its defaults.
    auto src = [](int32_t s) {
      switch (s) {
        case 1: return 1;
        case 2: return 3;
        case 3: return 5;
        case 4: return 11;
        case 5: return 6;
        case 6: return 9;
        // 111 is the source for which setImageConversion adds none of its defaults.
        case 11: return 111;
        default: return s;
      }
    };
    auto dst = [](int32_t d) {
      switch (d) {
        case 1: return 1;
        case 2: return 3;
        case 3: return 5;
        case 5: return 6;
        default: return d;
      }
    };
    p.imageOpts.csConv = true;
    p.imageOpts.csSource = src(source);
    p.imageOpts.csTarget = dst(target);
  });
}

PL_ERROR pl_SetImageColorProfileOpt(C_Pdf* pdf, PL_CPActionE action, uint32_t profile,
                                    PL_InvalidCPActionE invalid) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.imageOpts.profileAction = action;
    // The profile counts only for actions 1 and 3; with any other action the default set earlier
    // stays in force.
    if (action == 1 || action == 3) p.imageOpts.defaultProfile = static_cast<int32_t>(profile);
    p.imageOpts.invalidAction = invalid;
    return 0;
  });
}

}  // extern "C"

// The stream versions lie outside the extern "C" block, as they use C++ types and one name is
// overloaded. They read from the caller's stream and never take ownership of it.
PL_ERROR pl_CheckImage_Stream(C_Pdf* pdf, std::istream& in, uint32_t frame) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR { return p.checkImage(in, frame); });
}

PL_ERROR pl_CheckImageMask_Stream(C_Pdf* pdf, std::istream& in, uint32_t frame) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR { return p.checkImageMask(in, frame); });
}

// The name is optional; null is passed on as an empty string.
PL_ERROR pl_GetImageWH_Stream(C_Pdf* pdf, std::istream& in, float* width, float* height,
                              uint32_t frame, const char* name) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!width || !height) return p.fail(kErrEmptyPointer, 52);
    return p.getImageSize(in, frame, nameOf(name), width, height);
  });
}

// Unlike pl_OpenImage, the handle does not own the stream. The caller has to keep it alive for as
// long as the image may still be read from it.
PL_ERROR pl_OpenImage_Stream(C_Pdf* pdf, std::istream& in, C_Image* image, const char* name) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    (image->maskHandle ? image->maskSourceName : image->sourceName) = nameOf(name);
    return p.openImage(in, *image);
  });
}

// Both streams remain the caller's, so neither ownedFile nor ownedMaskFile is set here.
PL_ERROR pl_OpenImageWithMask_Stream(C_Pdf* pdf, std::istream& in, std::istream& mask,
                                     C_Image* image, const char* name, const char* maskName) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    image->sourceName = nameOf(name);
    image->maskSourceName = nameOf(maskName);
    return p.openImageWithMask(in, mask, *image);
  });
}

// Writes straight to the caller's stream, without the memory buffer that pl_GetImageColorProfileF
// puts in between.
PL_ERROR pl_GetImageColorProfile_Stream(C_Pdf* pdf, C_Image* image, std::ostream& out) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!image) return nullImage(p);
    return p.writeImageColorProfile(*image, out);
  });
}

// Loads into the document's table and returns a number in place of a handle. It is zeroed first,
// so a failed load does not leave an old number behind.
PL_ERROR pl_LoadImage_Stream(C_Pdf* pdf, std::istream& in, uint32_t* number, const char* name) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!number) return p.fail(kErrEmptyPointer, 52);
    *number = 0;
    return p.loadImageToTable(in, nullptr, nameOf(name), std::string(), kMaskNone, number);
  });
}

PL_ERROR pl_LoadImageMask_Stream(C_Pdf* pdf, std::istream& in, uint32_t* number, const char* name) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!number) return p.fail(kErrEmptyPointer, 52);
    *number = 0;
    // The stream goes in as the main input, but its name is passed as the mask name, just as
    // pl_OpenImage_Stream files it for mask handles.
    return p.loadImageToTable(in, nullptr, std::string(), nameOf(name), kMaskHandle, number);
  });
}

PL_ERROR pl_LoadImageWithMask_Stream(C_Pdf* pdf, std::istream& in, std::istream& mask,
                                     uint32_t* number, const char* name, const char* maskName) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!number) return p.fail(kErrEmptyPointer, 52);
    *number = 0;
    // The mask is passed by address because loadImageToTable takes null there for images without
    // one; kMaskImage marks the pair.
    return p.loadImageToTable(in, &mask, nameOf(name), nameOf(maskName), kMaskImage, number);
  });
}

PL_ERROR pl_PutImageByHandle(C_Pdf* pdf, uint32_t number, float x, float y, float width,
                             float height) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // Same layout as in pl_PutImage: width and height scale the unit square, x and y move it.
    const float m[6] = {width, 0, 0, height, x, y};
    return p.putImageByHandle(number, m);
  });
}

// Overload for a full matrix, told apart from the rectangle version by its six floats. C linkage
// would not allow two functions of this name.
PL_ERROR pl_PutImageByHandle(C_Pdf* pdf, uint32_t number, float a, float b, float c, float d,
                             float e, float f) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    const float m[6] = {a, b, c, d, e, f};
    return p.putImageByHandle(number, m);
  });
}

// Finds the image with the same lookup code, 6, as pl_GetImageColorProfileByHandle, but writes the
// profile data instead of returning its value.
PL_ERROR pl_GetImageColorProfileFByHandle_Stream(C_Pdf* pdf, uint32_t number, std::ostream& out) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    C_Image* h = nullptr;
    if (int32_t e = p.findTableImage(number, 6, &h)) return e;
    return p.writeImageColorProfile(*h, out);
  });
}
