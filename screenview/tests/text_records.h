// The text records of a metafile a window device drew into, for tests that check what
// the device handed to the context: one call per record, with its reference point,
// alignment, options, text and advances.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "screenview/render_win.h"
#include "win32/system_info.h"

namespace text_records {

// The device as another system or a printer would drive it.
class Device : public QelGdiCtl::RenderWIN {
public:
  using RenderWIN::RenderWIN;
  void useWindows9x() {
    m_osVersion.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    m_osVersion.dwMajorVersion = 4;
    m_osVersion.dwMinorVersion = 10;
  }
  void useWindows95() {
    useWindows9x();
    m_osVersion.dwMinorVersion = 0;
  }
  void setPrinting(bool on) { m_printing = on; }
  bool isPrinting() const override { return m_printing; }
  using RenderWIN::getGlyphIndices;
  using RenderWIN::getTextExtentPoint;

private:
  bool m_printing = false;
};

struct TextRecord {
  int x = 0, y = 0;
  UINT align = 0, options = 0;
  std::u16string text;
  std::vector<int> dx;
};

inline uint32_t u32At(const std::vector<BYTE>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                  uint32_t(b[at + 3]) << 24
                            : 0;
}

inline std::vector<TextRecord> recordedText(QelRender::Formatter* formatter, const std::function<void(Device&)>& draw) {
  const RECT frame{0, 0, 10000, 3000};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  {
    Device dev(formatter, dc, 1, QXCommonNS::QXColor::getTransparent());
    dev.startPage(static_cast<const QelRender::Area*>(nullptr));
    draw(dev);
    dev.endPage(static_cast<const QelRender::Area*>(nullptr));
  }
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  DeleteEnhMetaFile(emf);
  std::vector<TextRecord> out;
  UINT align = 0;
  for (size_t at = 0; at + 8 <= bits.size();) {
    const uint32_t type = u32At(bits, at), size = u32At(bits, at + 4);
    if (size < 8 || at + size > bits.size()) break;
    if (type == 22) align = u32At(bits, at + 8);  // EMR_SETTEXTALIGN
    if (type == 84) {                              // EMR_EXTTEXTOUTW
      TextRecord r;
      r.x = static_cast<int32_t>(u32At(bits, at + 36));
      r.y = static_cast<int32_t>(u32At(bits, at + 40));
      r.align = align;
      r.options = u32At(bits, at + 52);
      const uint32_t n = u32At(bits, at + 44), text = u32At(bits, at + 48), dx = u32At(bits, at + 72);
      for (uint32_t i = 0; i < n && at + text + 2 * i + 1 < bits.size(); ++i) {
        r.text.push_back(static_cast<char16_t>(bits[at + text + 2 * i] | bits[at + text + 2 * i + 1] << 8));
        r.dx.push_back(static_cast<int32_t>(u32At(bits, at + dx + 4 * i)));
      }
      out.push_back(r);
    }
    at += size;
  }
  return out;
}

}  // namespace text_records
