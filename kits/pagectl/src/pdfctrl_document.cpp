/*
 * Opens a PDF, or a picture first turned into a temporary PDF, tells the sizes, boxes, rotations
 * and permissions of its pages and renders them with poppler and cairo. openDocument fills the one
 * Impl with the document, an empty slot for each page and the page infos; the other methods work
 * from that state, and page() loads poppler's pages on demand. Page numbers start at 1. Poppler
 * applies the file's own rotation, so drawing adds only the difference to the wanted one. close()
 * clears the state; openDocument starts with it and returns to it on failure.
 */
#include "pagectl/pdfctrl_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "pdfctrl_impl.h"

namespace Viewkit {

namespace {

// Brings an angle into 0 to 359: -90 becomes 270 and 450 becomes 90. The remainder of a negative
// number is negative in C++, hence the correction.
int32_t normaliseRotation(int32_t degrees) {
  int32_t r = degrees % 360;
  if (r < 0) r += 360;
  return r;
}

// The renderer takes file URIs, which hold whole paths only: a relative name
// (or a relative TMPDIR) is taken against the current folder.
std::string wholePath(const std::string& name) {
  if (name.empty() || name.front() == '/') return name;
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(name, error);
  return error ? name : whole.lexically_normal().string();
}

// A point is 20 twips, so 595.28 points round to 11906.
LONG toTwips(double points) { return static_cast<LONG>(std::lround(points * 20.0)); }

// The longest side in pixels that pixelSize accepts for a rendered page.
constexpr int kMaxSide = 30000;

}  // namespace

// The counter is shared by all documents, so two of them never carry the same stamp, and the first
// one given is 1. Relaxed order is enough because only the number's uniqueness matters.
void PDFCtrlDocument::Impl::newStamp() {
  static std::atomic<uint64_t> last{0};
  stamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// May be called again on a closed document. It drops the pages before the document and deletes the
// temporary PDF of a picture; the colour profiles, the document path and the last error message
// stay.
void PDFCtrlDocument::Impl::close() {
  newStamp();
  for (PopplerPage* p : pages)
    if (p) g_object_unref(p);
  pages.clear();
  loaded.clear();
  infos.clear();
  if (doc) g_object_unref(doc);
  doc = nullptr;
  image = false;
  if (!picturePdf.empty()) ::unlink(picturePdf.c_str());
  picturePdf.clear();
}

// Returns a page that the cache keeps owning: callers must not unref it, and it may be released
// once other pages are fetched. The list loaded runs from the least to the most recently used
// page.
PopplerPage* PDFCtrlDocument::Impl::page(int32_t number) const {
  if (!doc || number < 1 || number > static_cast<int32_t>(pages.size())) return nullptr;
  PopplerPage*& p = pages[static_cast<size_t>(number - 1)];
  if (p) {
    if (loaded.back() != number) {
      // Moves the page to the end of the list: with 1, 2, 3 loaded, asking for 1 gives 2, 3, 1,
      // and 2 is the next to go.
      loaded.erase(std::find(loaded.begin(), loaded.end(), number));
      loaded.push_back(number);
    }
    return p;
  }
  // Poppler counts pages from 0.
  p = poppler_document_get_page(doc, number - 1);
  if (!p) return nullptr;
  loaded.push_back(number);
  // The new page is already at the end of the list, so the one dropped from the front is the page
  // unused for longest. Its slot becomes null and is filled again when asked for.
  if (loaded.size() > kKeptPages) {
    PopplerPage*& oldest = pages[static_cast<size_t>(loaded.front() - 1)];
    g_object_unref(oldest);
    oldest = nullptr;
    loaded.erase(loaded.begin());
  }
  return p;
}

const PageInfo* PDFCtrlDocument::Impl::info(int32_t number) const {
  if (number < 1 || number > static_cast<int32_t>(infos.size())) return nullptr;
  return &infos[static_cast<size_t>(number - 1)];
}

PageInfo* PDFCtrlDocument::Impl::info(int32_t number) {
  if (number < 1 || number > static_cast<int32_t>(infos.size())) return nullptr;
  return &infos[static_cast<size_t>(number - 1)];
}

PDFCtrlDocument::PDFCtrlDocument() : m_impl(std::make_unique<Impl>()) { m_impl->newStamp(); }

PDFCtrlDocument::~PDFCtrlDocument() = default;

// The profiles are only stored here; opening or closing a document leaves them as they are.
void PDFCtrlDocument::setRGBColorProfile(const icu::UnicodeString& path) { m_impl->rgbProfile = path; }
void PDFCtrlDocument::setCMYKColorProfile(const icu::UnicodeString& path) { m_impl->cmykProfile = path; }
void PDFCtrlDocument::setGrayscaleColorProfile(const icu::UnicodeString& path) { m_impl->grayProfile = path; }
icu::UnicodeString PDFCtrlDocument::getRGBColorProfile() const { return m_impl->rgbProfile; }
icu::UnicodeString PDFCtrlDocument::getCMYKColorProfile() const { return m_impl->cmykProfile; }
icu::UnicodeString PDFCtrlDocument::getGrayscaleColorProfile() const { return m_impl->grayProfile; }

// Closes the previous document before anything is checked, so a failed call leaves nothing open.
// The reason is then found in m_errorCode and the error message.
bool PDFCtrlDocument::openDocument(const icu::UnicodeString& path, const icu::UnicodeString& password,
                                   uint32_t flags, const icu::UnicodeString& appName,
                                   const icu::UnicodeString& appKey, const icu::UnicodeString& options) {
  Impl& d = *m_impl;
  d.close();
  d.errorMessage.remove();
  d.flags = flags, d.appName = appName, d.appKey = appKey, d.options = options;
  m_errorCode = kErrorNone;
  auto fail = [&](int32_t code, const std::string& message) {
    // Closing comes first because it also removes a temporary PDF and releases a document that was
    // already loaded.
    d.close();
    m_errorCode = code;
    d.errorMessage = icu::UnicodeString::fromUTF8(message);
    return false;
  };

  const std::string file = wholePath(utf8(path));
  // Only regular files: a pipe or device would block the reader.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(file.c_str(), R_OK) != 0)
    return fail(kErrorOpenFile, "ファイルを読み込めません。");
  std::string pdfPath = file;
  if (!looksLikePdf(file)) {
    char tmpl[] = "/tmp/pgcXXXXXX.pdf";
    if (const char* dir = std::getenv("TMPDIR"); dir && *dir) {
      std::string t = std::string(dir) + "/pgcXXXXXX.pdf";
      pdfPath = t;
    } else {
      pdfPath = tmpl;
    }
    // mkstemps writes the chosen name into its argument, so it needs a writable, zero-terminated
    // copy; the 4 is the length of the ending .pdf.
    std::vector<char> name(pdfPath.begin(), pdfPath.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return fail(kErrorOpenFile, "画像を用紙にするための一時ファイルを作れません。");
    ::close(fd);
    // Recorded before the conversion, so that a failure from here on deletes the file through
    // close().
    d.picturePdf = wholePath(name.data());
    pdfPath = d.picturePdf;
    // Tells a known picture format that cannot be converted from a file of no known format; the
    // error code depends on it.
    bool recognised = false;
    std::string message;
    if (!pictureToPdf(file, pdfPath, recognised, message))
      return fail(recognised ? kErrorPictureUnsupported : kErrorUnsupported,
                  message.empty() ? "対応していないファイル形式です。" : message);
    d.image = true;
  }

  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(pdfPath.c_str(), nullptr, &error);
  if (!uri) {
    if (error) g_error_free(error);
    return fail(kErrorOpenFile, "ファイル名が正しくありません。");
  }
  const std::string pw = utf8(password);
  PopplerDocument* doc = poppler_document_new_from_file(uri, pw.empty() ? nullptr : pw.c_str(), &error);
  g_free(uri);
  if (!doc) {
    // The kit's own texts: the renderer's messages are in English.
    int32_t code = kErrorDamaged;
    const char* m = "PDF ファイルが壊れているため読み込めません。";
    if (error) {
      if (error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED) {
        code = kErrorPassword;
        m = "パスワードが必要か、正しくありません。";
      }
      if (error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_OPEN_FILE) {
        code = kErrorOpenFile;
        m = "ファイルを読み込めません。";
      }
      g_error_free(error);
    }
    return fail(code, m);
  }
  // From here on the Impl owns the document, and fail releases it.
  d.doc = doc;
  const int count = poppler_document_get_n_pages(doc);
  if (count < 1) return fail(kErrorNoPages, "PDF ファイルにページがありません。");
  // Only empty slots: page() loads each page when it is first needed.
  d.pages.assign(static_cast<size_t>(count), nullptr);

  if (!readPageInfos(pdfPath, pw, count, d.infos)) {
    // The re-use tool could not follow the file (the renderer repaired it):
    // the crop box stands for every box, and the rotation is what the page
    // size tells of it.
    d.infos.assign(static_cast<size_t>(count), PageInfo{});
    for (int i = 1; i <= count; ++i) {
      PopplerPage* p = d.page(i);
      if (!p) return fail(kErrorDamaged, "読み込めないページがあります。");
      PopplerRectangle crop{};
      poppler_page_get_crop_box(p, &crop);
      double w = 0, h = 0;
      poppler_page_get_size(p, &w, &h);
      PageInfo& pi = d.infos[static_cast<size_t>(i - 1)];
      FloatRect r{static_cast<float>(std::min(crop.x1, crop.x2)), static_cast<float>(std::min(crop.y1, crop.y2)),
                  static_cast<float>(std::max(crop.x1, crop.x2)), static_cast<float>(std::max(crop.y1, crop.y2))};
      for (FloatRect& b : pi.boxes) b = r;
      const double cw = r.right - r.left, ch = r.bottom - r.top;
      // A crop box of 595 by 842 drawn as 842 by 595 means a quarter turn. When the sides are
      // equal or the sizes agree, the rotation is taken as 0.
      pi.fileRotation = (std::fabs(cw - ch) > 0.01 && std::fabs(w - ch) < 0.01 && std::fabs(h - cw) < 0.01) ? 90 : 0;
    }
  }
  for (PageInfo& pi : d.infos) {
    // A page without an area (a page tree that leads nowhere) is no page.
    const FloatRect& c = pi.boxes[kCropBox];
    // Written as negated comparisons so that a box with NaN in it is refused as well.
    if (!(c.right - c.left > 0) || !(c.bottom - c.top > 0)) return fail(kErrorDamaged, "大きさのないページがあります。");
    pi.rotation = pi.fileRotation;
  }
  // The path as the caller gave it, also for a picture, not that of the temporary PDF.
  d.documentPath = path;
  d.newStamp();
  return true;
}

icu::UnicodeString PDFCtrlDocument::getErrorMessage() const { return m_impl->errorMessage; }

void PDFCtrlDocument::closeDocument() { m_impl->close(); }

bool PDFCtrlDocument::isOpen() const { return m_impl->doc != nullptr; }

uint64_t PDFCtrlDocument::paperStamp() const { return m_impl->stamp; }

bool PDFCtrlDocument::isImage() const { return m_impl->doc && m_impl->image; }

uint32_t PDFCtrlDocument::getPermissionFlags() const {
  if (!m_impl->doc) return 0;
  // A picture has no permission word, so everything is granted; only the two lowest bits stay
  // clear, as they do below.
  if (m_impl->image) return 0xFFFFFFFCu;
  const PopplerPermissions granted = poppler_document_get_permissions(m_impl->doc);
  // The renderer's own bits in the order of the file's permission word.
  struct Bit {
    PopplerPermissions own;
    uint32_t pdf;
  };
  static constexpr Bit kBits[] = {
      {POPPLER_PERMISSIONS_OK_TO_PRINT, 4},         {POPPLER_PERMISSIONS_OK_TO_MODIFY, 8},
      {POPPLER_PERMISSIONS_OK_TO_COPY, 16},         {POPPLER_PERMISSIONS_OK_TO_ADD_NOTES, 32},
      {POPPLER_PERMISSIONS_OK_TO_FILL_FORM, 256},   {POPPLER_PERMISSIONS_OK_TO_EXTRACT_CONTENTS, 512},
      {POPPLER_PERMISSIONS_OK_TO_ASSEMBLE, 1024},   {POPPLER_PERMISSIONS_OK_TO_PRINT_HIGH_RESOLUTION, 2048},
  };
  // Starts with everything granted and clears what poppler denies: without the right to print, bit
  // 4 goes and 0xFFFFFFFC becomes 0xFFFFFFF8.
  uint32_t flags = 0xFFFFFFFCu;
  for (const Bit& b : kBits)
    if (!(granted & b.own)) flags &= ~b.pdf;
  return flags;
}

// Counted from the page infos, so it is 0 while nothing is open.
int32_t PDFCtrlDocument::getPageCount() const { return static_cast<int32_t>(m_impl->infos.size()); }

int32_t PDFCtrlDocument::getPageRotation(int32_t page) const {
  const PageInfo* pi = m_impl->info(page);
  return pi ? pi->rotation : 0;
}

// Changes the rotation only in memory. Angles that are not quarter turns and unknown pages are
// ignored, and the stamp moves only when the rotation really changes, so setting 450 on a page at
// 90 keeps it.
void PDFCtrlDocument::setPageRotation(int32_t page, int32_t degrees) {
  PageInfo* pi = m_impl->info(page);
  if (!pi || degrees % 90 != 0) return;
  const int32_t turned = normaliseRotation(degrees);
  if (turned != pi->rotation) m_impl->newStamp();
  pi->rotation = turned;
}

int32_t PDFCtrlDocument::getOriginalPageRotation(int32_t page) const {
  const PageInfo* pi = m_impl->info(page);
  return pi ? pi->fileRotation : 0;
}

// The size of the crop box before any rotation; getRotationPageSize swaps the sides for 90 and
// 270.
SIZE PDFCtrlDocument::getPageSize(int32_t page) const {
  const PageInfo* pi = m_impl->info(page);
  if (!pi) return SIZE{0, 0};
  const FloatRect& c = pi->boxes[kCropBox];
  return SIZE{toTwips(c.right - c.left), toTwips(c.bottom - c.top)};
}

SIZE PDFCtrlDocument::getRotationPageSize(int32_t page) const {
  SIZE s = getPageSize(page);
  if (getPageRotation(page) % 180 != 0) std::swap(s.cx, s.cy);
  return s;
}

FloatRect PDFCtrlDocument::getPageBox(int32_t page, int32_t type) const {
  const PageInfo* pi = m_impl->info(page);
  if (!pi || type < kMediaBox || type > kArtBox) return FloatRect{};
  return pi->boxes[type];
}

// Replaces only the path that is reported; nothing is opened or read again.
void PDFCtrlDocument::setDocumentPath(const icu::UnicodeString& path) { m_impl->documentPath = path; }

icu::UnicodeString PDFCtrlDocument::getDocumentPath() const { return m_impl->documentPath; }

PageMapping PDFCtrlDocument::getPageMapping(int32_t page, double zoom, double dpiX, double dpiY,
                                            POINT origin) const {
  PageMapping m;
  m.zoom = zoom, m.dpiX = dpiX, m.dpiY = dpiY, m.origin = origin;
  // Rotation and size are passed separately: the width and height are those of the unturned page.
  // For an unknown page they are 0.
  m.rotation = getPageRotation(page);
  SIZE s = getPageSize(page);
  m.pageWidth = s.cx, m.pageHeight = s.cy;
  return m;
}

bool PDFCtrlDocument::drawPage(int32_t page, cairo_t* cr, POINT origin, double zoom, double dpi, bool background,
                               int32_t rotation, bool annotations) const {
  PopplerPage* p = m_impl->page(page);
  const PageInfo* pi = m_impl->info(page);
  if (!p || !pi || !cr || !(zoom > 0) || !(dpi > 0)) return false;
  // A negative rotation stands for the page's current one; others are cut down to a quarter turn,
  // so 100 draws as 90.
  const int32_t target = rotation < 0 ? pi->rotation : normaliseRotation(rotation - rotation % 90);
  // The renderer applies the file's rotation itself; the rest is turned here.
  const int32_t extra = normaliseRotation(target - pi->fileRotation);
  double pw = 0, ph = 0;  // the page as the renderer draws it
  poppler_page_get_size(p, &pw, &ph);
  // Context units for one point: a zoom of 1 at 144 dpi gives 2.
  const double s = zoom * dpi / 72.0;
  double w = pw, h = ph;
  if (extra % 180 != 0) std::swap(w, h);

  cairo_save(cr);
  // The origin is applied before the scale and is thus in the context's own units, whatever the
  // zoom.
  cairo_translate(cr, origin.x, origin.y);
  cairo_scale(cr, s, s);
  if (background) {
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
  }
  // Each turn swings the page out of its rectangle, and the shift puts it back. For 90 a point (x,
  // y) lands on (ph - y, x), which stays within ph by pw.
  switch (extra) {
    case 90: cairo_translate(cr, ph, 0); cairo_rotate(cr, M_PI / 2); break;
    case 180: cairo_translate(cr, pw, ph); cairo_rotate(cr, M_PI); break;
    case 270: cairo_translate(cr, 0, pw); cairo_rotate(cr, 3 * M_PI / 2); break;
    default: break;
  }
  // Rendering for printing with this option draws the page's content without its annotations.
  if (annotations)
    poppler_page_render(p, cr);
  else
    poppler_page_render_for_printing_with_options(p, cr, POPPLER_PRINT_DOCUMENT);
  cairo_restore(cr);
  // Cairo keeps the first error of a context, so one check at the end covers the steps before it.
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

namespace {

// Works out the pixel size of a rendered page, sides swapped for a quarter turn, and refuses sizes
// below 1 or above kMaxSide.
bool pixelSize(const PDFCtrlDocument& doc, int32_t page, double zoom, double dpi, int32_t rotation, int& w, int& h) {
  SIZE s = doc.getPageSize(page);
  if (s.cx <= 0 || s.cy <= 0 || !(zoom > 0) || !(dpi > 0)) return false;
  const int32_t r = rotation < 0 ? doc.getPageRotation(page) : normaliseRotation(rotation);
  const double k = zoom * dpi / 1440.0;
  // Rounds up so that a partly covered pixel is kept: 11906 twips at 96 dpi are 793.73 and give
  // 794. The small deduction keeps rounding noise from adding a pixel to an exact size.
  double fw = std::ceil(s.cx * k - 1e-6), fh = std::ceil(s.cy * k - 1e-6);
  if (r % 180 != 0) std::swap(fw, fh);
  // Tested while still floating point, because casting a value too large for int is undefined.
  if (fw < 1 || fh < 1 || fw > kMaxSide || fh > kMaxSide) return false;
  w = static_cast<int>(fw), h = static_cast<int>(fh);
  return true;
}

}  // namespace

// The caller owns the returned surface and has to destroy it; null means that the page, the size
// or the drawing failed.
cairo_surface_t* PDFCtrlDocument::renderPage(int32_t page, double zoom, double dpi, int32_t rotation) const {
  int w = 0, h = 0;
  if (!m_impl->page(page) || !pixelSize(*this, page, zoom, dpi, rotation, w, h)) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo reports failure through the surface's status, not by returning null, and such a surface
  // is destroyed as well.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  bool ok = drawPage(page, cr, POINT{0, 0}, zoom, dpi, true, rotation);
  cairo_destroy(cr);
  if (!ok) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  return surface;
}

// Does the same as renderPage on a GDI bitmap, which the caller has to free with DeleteObject.
HBITMAP PDFCtrlDocument::renderPageBitmap(int32_t page, double zoom, double dpi, int32_t rotation) const {
  int w = 0, h = 0;
  if (!m_impl->page(page) || !pixelSize(*this, page, zoom, dpi, rotation, w, h)) return nullptr;
  HBITMAP bitmap = CreateCompatibleBitmap(nullptr, w, h);
  if (!bitmap) return nullptr;
  // The surface is not destroyed here, only the context made on it.
  cairo_surface_t* surface = gdi::bitmapSurface(bitmap);
  bool ok = false;
  if (surface) {
    cairo_t* cr = cairo_create(surface);
    ok = drawPage(page, cr, POINT{0, 0}, zoom, dpi, true, rotation);
    cairo_destroy(cr);
    // Pending drawing must reach the pixels before the bitmap is used by other means than cairo.
    cairo_surface_flush(surface);
  }
  if (!ok) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    return nullptr;
  }
  return bitmap;
}

}  // namespace Viewkit
