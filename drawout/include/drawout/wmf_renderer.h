// The WMF player: replays a Windows metafile (with or without the placeable
// header, plain or gzip'd) embedded in a document on any render device.
#pragma once
#include <vector>

#include "drawout/emf_renderer.h"

namespace QelRender_WMF {

using QelRender_EMF::MetaRecord;

class DRAWOUT_API WmfRenderer : public QelRender::GraphicRenderer {
public:
  static constexpr unsigned int kTypeID = 0x4B93C9C0u;

  WmfRenderer(QelRender::QLGraphicImage* graphic, QelRender::Formatter* formatter,
              const QelRender::UnicodeString& family, QelRender::QXLength size, int weight,
              const QelRender::QXName& style);
  ~WmfRenderer() override;
  static unsigned int getStaticTypeID() { return kTypeID; }
  unsigned int getTypeID() const override { return kTypeID; }
  bool isA(unsigned int id) const override { return id == kTypeID || GraphicRenderer::isA(id); }
  QelRender::UnicodeString getTypeName() const override { return QelRender::UnicodeString(u"WmfRenderer"); }

  void loaddata();
  void render(QelRender::RenderDevice* target, const QelRender::QXSizeT& size, QelCommon::QLLang lang) override;

  // Records hold the record function in `type`; the first is the header pseudo-record.
  const std::vector<MetaRecord>& getRecords() const { return m_records; }
  // The picture's size in points, as the replay onto a target of `size` draws it from (0, 0):
  // the placeable header's, or the target's without one; false without a header.
  bool getPictureSize(const QelRender::QXSizeT& size, float& width, float& height) const;

private:
  std::vector<MetaRecord> m_records;
};

}  // namespace QelRender_WMF
