// The state behind PDFCtrlDocument, shared by the kit's own source files.
#pragma once
#include <poppler.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "pagectl/pdfctrl_document.h"

namespace Viewkit {

// The UTF-8 bytes of a text: file paths for poppler and the standard streams.
inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

struct PageInfo {
  FloatRect boxes[5];
  int32_t fileRotation = 0;  // the file's /Rotate, 0/90/180/270
  int32_t rotation = 0;      // the current one
};

struct PDFCtrlDocument::Impl {
  ~Impl() { close(); }
  void close();
  // The page object (1-based), loaded on first use; null outside the range.
  // Only the kKeptPages used last are kept (the renderer keeps the text of
  // each page it drew with its page object, half a megabyte on a page of
  // dense text): a page object is valid until that many others were asked for.
  PopplerPage* page(int32_t number) const;
  static constexpr size_t kKeptPages = 16;
  const PageInfo* info(int32_t number) const;
  PageInfo* info(int32_t number);

  // PDFCtrlDocument::paperStamp; newStamp moves it on.
  uint64_t stamp = 0;
  void newStamp();
  PopplerDocument* doc = nullptr;
  mutable std::vector<PopplerPage*> pages;
  // The pages loaded, the one used last at the back.
  mutable std::vector<int32_t> loaded;
  std::vector<PageInfo> infos;
  bool image = false;
  // The one-page PDF made from a picture, removed on close.
  std::string picturePdf;
  icu::UnicodeString documentPath;
  icu::UnicodeString rgbProfile, cmykProfile, grayProfile;
  icu::UnicodeString errorMessage;
  uint32_t flags = 0;
  icu::UnicodeString appName, appKey, options;
};

// The page boxes and rotations of every page of the file, read with the page
// re-use tool; false when it cannot read the file or counts other pages.
bool readPageInfos(const std::string& path, const std::string& password, int32_t pageCount,
                   std::vector<PageInfo>& out);
// Whether the bytes start like a PDF (the header within the first 1024 bytes).
bool looksLikePdf(const std::string& path);
// Converts a picture into a one-page PDF at pdfPath. recognised: the bytes
// are a picture format at all.
bool pictureToPdf(const std::string& path, const std::string& pdfPath, bool& recognised, std::string& message);

}  // namespace Viewkit
