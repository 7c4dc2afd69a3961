// The base of the players that replay an embedded graphic on a device, with the
// default font for text inside the graphic.
#pragma once
#include "drawout/render_device.h"

namespace QelRender {

class DRAWOUT_API GraphicRenderer : public QXCommonNS::QXRCObject {
public:
  static constexpr unsigned int kTypeID = 0xB10F240Du;
  // The identities the maker's common library gives its two object bases.
  static constexpr unsigned int kObjectBaseID = 0xD18D040Au;
  static constexpr unsigned int kRCObjectID = 0xDF537371u;

  GraphicRenderer(QLGraphicImage* graphic, Formatter* formatter, const UnicodeString& family, QXLength size,
                  int weight, const QXName& style);
  ~GraphicRenderer() override;
  static unsigned int getStaticTypeID() { return kTypeID; }
  unsigned int getTypeID() const override { return kTypeID; }
  bool isA(unsigned int id) const override {
    return id == kTypeID || id == kObjectBaseID || id == kRCObjectID || QXRCObject::isA(id);
  }
  UnicodeString getTypeName() const override { return UnicodeString(u"GraphicRenderer"); }
  virtual void render(RenderDevice* target, const QXSizeT& size, QelCommon::QLLang lang) = 0;
  virtual bool hasBlending() { return false; }
  virtual int getRasterizeDPI() { return 0; }
  virtual bool isCompressedPDF() { return false; }

  QLGraphicImage* getImage() const { return m_graphic; }
  Formatter* getFormatter() const { return m_formatter; }
  QLSettings* getSettings() const { return m_formatter ? m_formatter->getSettings() : nullptr; }
  QelFont::QLFontManager* getFontManager() const;
  QLGraphicLoader* getLoader() const;
  // The stored values, or the settings' defaults (400 for weight 0).
  UnicodeString getFontFamily() const;
  QXLength getFontSize() const;
  int getFontWeight() const { return m_weight != 0 ? m_weight : 400; }
  const QXName& getFontStyle() const { return m_style; }

private:
  QLGraphicImage* m_graphic;
  Formatter* m_formatter;
  UnicodeString m_family;
  QXLength m_size;
  int m_weight;
  QXName m_style;
};

}  // namespace QelRender
