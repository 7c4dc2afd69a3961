// EMF pictures of the page: a group of graphics, texts and images drawn in order
// into one picture, and an image with its clipping paths drawn on its own. Each
// picture becomes a picture node of the shape list and an external file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include <unicode/ustring.h>

#include "analyser.h"
#include "emfmaker/emf_create.h"
#include "graphic.h"
#include "imagesvc/gs_graphic.h"
#include "shape_fields.h"
#include "text.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {


[[noreturn]] void fail(int32_t line) { throw LAYOUTSCAN_Error{1003, "lyscn_pagescan", line}; }

// The file name as UTF-16: UTF-8 bytes (the names the system gives) as they are,
// other bytes read as Windows-31J.
std::u16string wideName(const std::string& name) {
  std::u16string out(name.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, name.data(),
                static_cast<int32_t>(name.size()), &status);
  if (U_SUCCESS(status) && length <= static_cast<int32_t>(name.size())) {
    out.resize(static_cast<size_t>(length));
    return out;
  }
  std::u16string converted;
  ToUtf16(converted, name);
  return converted;
}

// The clipping paths of an image: its references are clip ids of the page.
ClipList imageClips(const AnalyserTables& t, int32_t page, const PdfImageTD& image,
                    std::vector<ClippingPathTD>& store) {
  store.clear();
  if (!image.clipRefs || image.clipCount <= 0 || t.clipIndexMap.empty()) return {};
  const int32_t base = t.clipIndexMap.begin()->second;
  std::vector<size_t> picked;
  for (int32_t i = 0; i < image.clipCount; ++i) {
    auto it = t.clipIndexMap.find({page, image.clipRefs[i]});
    if (it == t.clipIndexMap.end()) continue;
    const int32_t k = it->second - base;
    if (k >= 0 && k < static_cast<int32_t>(t.clips.size())) picked.push_back(static_cast<size_t>(k));
  }
  store.reserve(picked.size());
  ClipList out;
  for (size_t k : picked) {
    const ClipEntryTD& e = t.clips[k];
    const int32_t n = static_cast<int32_t>(e.segments.size());
    store.push_back(ClippingPathTD{e.fillRule, n, n, e.segments.empty() ? nullptr : e.segments.data()});
  }
  for (const ClippingPathTD& c : store) out.push_back(&c);
  return out;
}

// The clipping paths of a graphic: its references are positions in the clip table.
ClipList graphicClips(const AnalyserTables& t, const PdfGraphicTD& g, std::vector<ClippingPathTD>& store) {
  store.clear();
  ClipList out;
  if (!g.clipRefs || g.clipCount <= 0) return out;
  store.reserve(static_cast<size_t>(g.clipCount));
  for (int32_t i = 0; i < g.clipCount; ++i) {
    const int32_t r = g.clipRefs[i];
    if (r < 0 || r >= static_cast<int32_t>(t.clips.size())) continue;
    const ClipEntryTD& e = t.clips[static_cast<size_t>(r)];
    const int32_t n = static_cast<int32_t>(e.segments.size());
    store.push_back(ClippingPathTD{e.fillRule, n, n, e.segments.empty() ? nullptr : e.segments.data()});
  }
  for (const ClippingPathTD& c : store) out.push_back(&c);
  return out;
}

bool readFile(const std::string& name, std::string& out) {
  if (name.empty()) return false;
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// Image bytes of kind 3 or more as BMP (kind 1) through the graphic service, or as
// they are with their true kind when they are a JPEG or a BMP; false when the
// service cannot read them as a raster.
bool toBitmap(std::string& bytes, int32_t& kind) {
  using namespace QXGraphicService_NS;
  std::istringstream in(bytes);
  GS_Graphic graphic(in, 72);
  if (!graphic.Loaded() || !graphic.isRaster() || !graphic.image) return false;
  IMAGE_CONVERT_TYPE type;
  switch (graphic.image->Gtype()) {
    case GS_PNG_TYPE: type = PNG2BMP; break;
    case GS_GIF_TYPE: type = GIF2BMP; break;
    case GS_TIFF_TYPE: type = TIFF2BMP; break;
    case GS_JPEG2K_TYPE: type = JPEG2K2BMP; break;
    case GS_JPEG_TYPE: kind = 2; return true;
    case GS_BMP_TYPE: kind = 1; return true;
    default: return false;
  }
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  graphic.image->gl_ImageConvert(out, type, 80);
  std::string converted = out.str();
  if (converted.empty()) return false;
  bytes = std::move(converted);
  kind = 1;
  return true;
}

}  // namespace

bool CLayoutscan::fillPictureNode(ShapeNodeTD& n, RectTD box, int32_t order) {
  put32(n, 0, nextObjectId);
  put32(n, 4, 0x3001);
  put32(n, 8, 1);
  put32(n, 12, extFileCounter);
  put32(n, 28, 1);
  put32(n, 32, 1);
  put32(n, 36, twips(box.x1));
  put32(n, 40, twips(box.x2));
  put32(n, 44, twips(box.y1));
  put32(n, 48, twips(box.y2));
  put32(n, 52, order);
  putDouble(n, 56, 1);
  putDouble(n, 80, 1);
  put32(n, 104, 1);
  put32(n, 132, 1);
  put32(n, 136, twips(std::fabs(box.x2 - box.x1)));
  put32(n, 140, twips(std::fabs(box.y2 - box.y1)));
  return true;
}

bool CLayoutscan::registerPicture(const std::string& name, const RectTD& box, int32_t order) {
  ExtFileEntryTD entry;
  if (!entry.set(name, nextObjectId)) return false;
  if (!newListNode()) return false;
  fillPictureNode(*lastNode(), box, order);
  externalFileMap[extFileCounter++] = entry;
  ++nextObjectId;
  return true;
}

bool CLayoutscan::writeGroupEmf(const std::vector<KeyedListTD>& entries) {
  if (entries.empty()) return true;
  std::vector<const KeyedListTD*> order;
  order.reserve(entries.size());
  for (const KeyedListTD& e : entries) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const KeyedListTD* a, const KeyedListTD* b) { return a->number < b->number; });

  const std::string name = page_.imagePrefix + std::to_string(page_.imageCounter) + ".emf";
  // A name the external-file table cannot hold whole: no picture rather than a cut name.
  if (name.size() >= sizeof(ExtFileEntryTD::fileName)) return false;
  const int32_t key = -page_.imageCounter;
  page_.imageNames[key] = name;
  ++page_.imageCounter;

  RectTD bounds{0, 0, page_.pageWidth / 20.0f, page_.pageHeight / 20.0f};
  CEMFCreate emf;
  if (!emf.emfmakerFile(wideName(name), bounds, u"sss")) {
    page_.imageNames.erase(key);
    std::remove(name.c_str());
    return false;
  }
  int32_t frameOrder = -1;
  std::vector<ClippingPathTD> clipStore;
  try {
    for (const KeyedListTD* e : order) {
      if (e->kind == 21) {
        auto it = page_.graphicMap.find(e->value);
        if (it == page_.graphicMap.end() || !it->second) continue;
        auto* graphic = static_cast<CPDFGraphic*>(it->second);
        PdfGraphicTD& G = graphic->path;
        int32_t marked = 0;
        for (int32_t i = 0; G.segments && i < G.segmentCount; ++i) {
          PdfPathSegmentTD& s = G.segments[i];
          if (s.flags < 256) continue;
          s.flags %= 256;
          if (!(graphic->flags & 0x4000)) ++marked;
        }
        // A group without segments draws nothing; one mostly used as table rules is left out.
        if (!G.segments || G.segmentCount <= 0) continue;
        if (marked * 100 / G.segmentCount > 50) continue;
        if (frameOrder < 0) frameOrder = G.itemNumber;
        emf.outPutGraphics(&G, graphicClips(*this, G, clipStore));
      } else if (e->kind == 1) {
        auto it = page_.runMap.find(e->value);
        if (it == page_.runMap.end() || !it->second) continue;
        PdfTextRunTD run;
        it->second->toTextRun(run);
        if (run.text.data && run.text.length > 0) emf.outPutText(&run);
        GrowBuffer b{run.text.length, run.text.capacity, run.text.position, run.text.data};
        BufferRelease(&b);
      } else if (e->kind == 11) {
        auto it = page_.imageRecords.find(e->value);
        if (it == page_.imageRecords.end()) continue;
        PdfImageTD copy = it->second;
        if (!(copy.width > 1.0f && copy.height > 1.0f)) continue;
        const ClipList clips = imageClips(*this, page_.pageNumber(), copy, clipStore);
        for (KeyedListTD& out : page_.outputItems) {
          if (out.number != e->value) continue;
          std::string bytes;
          if (!readFile(out.text, bytes)) continue;
          frameOrder = copy.itemNumber;
          int32_t kind = copy.kind;
          if (kind >= 3 && !toBitmap(bytes, kind)) continue;
          copy.kind = kind;
          copy.data = PdfBufferTD{static_cast<int32_t>(bytes.size()), static_cast<int32_t>(bytes.size()), 0,
                                  reinterpret_cast<unsigned char*>(bytes.data())};
          emf.outPutImages(&copy, clips, page_.rotation);
          out.text.clear();  // each image work file is drawn once
          break;
        }
      }
    }
  } catch (const LAYOUTSCAN_Error&) {
    throw;
  } catch (...) {
    fail(__LINE__);
  }
  if (!emf.closeEMFFile()) {
    page_.imageNames.erase(key);
    std::remove(name.c_str());
    return false;
  }
  emf.getEmfRect(bounds);
  return registerPicture(name, bounds, frameOrder);
}

bool CLayoutscan::writeImageEmf(PdfImageTD* image, std::string& path) {
  if (!image) return false;
  std::vector<ClippingPathTD> clipStore;
  const ClipList clips = imageClips(*this, page_.pageNumber(), *image, clipStore);
  std::string name;
  try {
    // The extension of the last component goes; the EMF takes a fresh name beside it.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    std::string pattern = path + "_XXXXXX.emf";
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return false;
    ::close(fd);
    path = pattern;
    name = pattern;

    RectTD bounds{0, 0, static_cast<float>(page_.pageWidth / 20), static_cast<float>(page_.pageHeight / 20)};
    bool ok;
    {
      CEMFCreate emf;
      ok = emf.emfmakerFile(wideName(name), bounds, u"sss");
      if (ok) ok = emf.outPutImages(image, clips, page_.rotation);
      if (!emf.closeEMFFile()) ok = false;
      emf.getEmfRect(bounds);
    }
    const float w = std::fabs(bounds.x2 - bounds.x1), h = std::fabs(bounds.y2 - bounds.y1);
    // A name the external-file table cannot hold whole is refused with the picture.
    if (w < 0.5f || h < 0.5f || w >= 65535 || h >= 65535 || !ok || name.size() >= sizeof(ExtFileEntryTD::fileName)) {
      std::remove(name.c_str());
      path.clear();
      return false;
    }
    return registerPicture(name, bounds, image->itemNumber);
  } catch (const LAYOUTSCAN_Error&) {
    throw;
  } catch (...) {
    fail(__LINE__);
  }
}

}  // namespace LAYOUTSCAN
