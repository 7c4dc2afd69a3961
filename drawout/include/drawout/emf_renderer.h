// The EMF player: replays an enhanced metafile (plain or gzip'd) embedded in a
// document on any render device, in points, as true paths.
#pragma once
#include <cstdint>
#include <vector>

#include "drawout/graphic_renderer.h"

namespace QelRender_EMF {

using QelRender::Formatter;
using QelRender::QLGraphicImage;
using QelRender::QXLength;
using QelRender::QXName;
using QelRender::QXSizeT;
using QelRender::RenderDevice;
using QelRender::UnicodeString;

// One loaded record: its type and the bytes behind its 8-byte head.
struct MetaRecord {
  uint32_t type = 0;
  uint32_t size = 0;
  std::vector<uint8_t> data;
};

class DRAWOUT_API EmfRenderer : public QelRender::GraphicRenderer {
public:
  static constexpr unsigned int kTypeID = 0x4B83C8C0u;

  EmfRenderer(QLGraphicImage* graphic, Formatter* formatter, const UnicodeString& family, QXLength size, int weight,
              const QXName& style);
  ~EmfRenderer() override;
  static unsigned int getStaticTypeID() { return kTypeID; }
  unsigned int getTypeID() const override { return kTypeID; }
  bool isA(unsigned int id) const override { return id == kTypeID || GraphicRenderer::isA(id); }
  UnicodeString getTypeName() const override { return UnicodeString(u"EmfRenderer"); }

  // Reads the graphic's records (again: the list is cleared first).
  void loaddata();
  void render(RenderDevice* target, const QXSizeT& size, QelCommon::QLLang lang) override;

  const std::vector<MetaRecord>& getRecords() const { return m_records; }
  // The picture's size in points, as the replay draws it from (0, 0); false without a header.
  bool getPictureSize(float& width, float& height) const;

protected:
  void clear();

private:
  std::vector<MetaRecord> m_records;
};

}  // namespace QelRender_EMF
