// What a device that keeps nothing on its graphics (every device but a window) made of a
// raster graphic on the current page: its alpha, mask and masked bitmaps, its conversions and
// its anti-aliasing image, by size. A page player drawn in tiles draws its images once a tile,
// and each draw would decode the raster again.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/gdi_types.h"
#include "layengine/ql_graphic_image.h"
#include "layengine/ql_graphic_wingdi.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

struct RenderWIN::PagePictures {
  enum Kind { Alpha, Mask, Masked, Converted, GdiPlus };
  // A graphic by its id, not its address: an address may come again for a later graphic, and
  // an image decoded again for each draw keeps its id.
  struct Key {
    uint32_t id;
    Kind kind;
    int width, height;
    COLORREF background;      // of a conversion
    UnicodeString smoothing;  // of a conversion
    Key(const QLGraphicImage* g, Kind k, int w, int h, COLORREF b = 0, const UnicodeString& s = UnicodeString())
        : id(g ? g->getId() : 0), kind(k), width(w), height(h), background(b), smoothing(s) {}
    bool operator==(const Key& o) const {
      return id == o.id && kind == o.kind && width == o.width && height == o.height &&
             background == o.background && smoothing == o.smoothing;
    }
  };
  // At most half as many pixels as one decoded raster may have, over all that is kept (128 MB).
  static constexpr int64_t kMaxPixels = QLGraphicImage::kMaxDecodedPixels / 2;

  // The draw under way: what it made or found is not let go while it runs.
  void startDraw() { ++m_draw; }
  // What is kept under the key, or null; it becomes the most recently used.
  HBITMAP bitmap(const Key& key) { Entry* e = find(key); return e ? e->bitmap : nullptr; }
  QXCommonNS::QXPtr<QelGraphic::QLGraphicWinGDI> converted(const Key& key) {
    Entry* e = find(key);
    return e ? e->converted : nullptr;
  }
  QXCommonNS::QXPtr<GDIPImage> gdiPlus(const Key& key) {
    Entry* e = find(key);
    return e ? e->gdiPlus : nullptr;
  }
  // Kept for the page, the oldest let go to make room; false (and nothing taken over) when it
  // alone is beyond the budget. A kept bitmap belongs to this. The graphic itself is not held:
  // its bytes go when its owner lets it go, and what is kept of it ages out unasked.
  bool keep(const Key& key, HBITMAP bitmap, int64_t pixels) {
    return keep(key, pixels, [&](Entry& e) { e.bitmap = bitmap; });
  }
  bool keep(const Key& key, QelGraphic::QLGraphicWinGDI* converted, int64_t pixels) {
    return keep(key, pixels, [&](Entry& e) { e.converted = converted; });
  }
  bool keep(const Key& key, GDIPImage* image, int64_t pixels) {
    return keep(key, pixels, [&](Entry& e) { e.gdiPlus = image; });
  }
  // Everything of one graphic, or of all (null).
  void drop(const QLGraphicImage* graphic) {
    for (size_t i = m_entries.size(); i-- > 0;)
      if (!graphic || m_entries[i]->key.id == graphic->getId()) {
        m_pixels -= m_entries[i]->pixels;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  int64_t pixels() const { return m_pixels; }
  size_t size() const { return m_entries.size(); }

private:
  struct Entry {
    Key key;
    HBITMAP bitmap = nullptr;
    QXCommonNS::QXPtr<QelGraphic::QLGraphicWinGDI> converted;
    QXCommonNS::QXPtr<GDIPImage> gdiPlus;
    int64_t pixels = 0;
    uint64_t draw = 0;
    Entry(const Key& k) : key(k) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() {
      if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
    }
  };
  Entry* find(const Key& key) {
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i]->key == key) {
        std::unique_ptr<Entry> e = std::move(m_entries[i]);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        e->draw = m_draw;
        m_entries.push_back(std::move(e));
        return m_entries.back().get();
      }
    return nullptr;
  }
  template <class Fill>
  bool keep(const Key& key, int64_t pixels, Fill fill) {
    if (pixels < 0 || pixels > kMaxPixels) return false;
    // The oldest first, but none that the draw under way holds.
    for (size_t i = 0; m_pixels + pixels > kMaxPixels && i < m_entries.size();) {
      if (m_entries[i]->draw == m_draw) {
        ++i;
        continue;
      }
      m_pixels -= m_entries[i]->pixels;
      m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (m_pixels + pixels > kMaxPixels) return false;
    auto e = std::make_unique<Entry>(key);
    e->pixels = pixels;
    e->draw = m_draw;
    fill(*e);
    m_pixels += pixels;
    m_entries.push_back(std::move(e));
    return true;
  }
  std::vector<std::unique_ptr<Entry>> m_entries;  // least recently used first
  int64_t m_pixels = 0;
  uint64_t m_draw = 0;
};

}  // namespace QelGdiCtl
