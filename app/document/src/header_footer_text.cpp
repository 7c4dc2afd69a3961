/*
 * Supplies the providers header_footer.cpp calls: a maker that turns a part into a text object and
 * measures it, and a page size lookup in the open PDF, both active once InstallHeaderFooterText
 * has run.
 */
#include "document/header_footer_text.h"

#include <memory>
#include <utility>

#include "document/header_footer.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"

namespace {

class TextBoxMaker : public CPWHeaderFooterTextMaker {
public:
  CPWObject* MakeText(CPenwickDoc& doc, const CPWHeaderFooterPart& part, SIZE& extent) override {
    (void)doc;
    std::unique_ptr<CPWObject> made(
        CPenwickDoc::NewPWObject3(false, RECT{0, 0, 0, 0}, PWOBJ_TEXT, 0, 0, {}, part.rotation));
    auto* text = dynamic_cast<CPWTextObject*>(made.get());
    if (!text) return nullptr;
    QxEditbox::EbFormatter& f = text->GetFormatter();
    f.setText(part.text);
    // The attributes are applied to the selection, so the text must be set and selected first.
    f.selectAll();
    QxEditbox::EbAttr a;
    if (!part.fontName.isEmpty()) a.setFaceName(part.fontName);
    if (part.fontSize > 0) a.setFontSize(part.fontSize);
    // COLORREF (0x00BBGGRR) to the engine's 0x00RRGGBB.
    const int32_t c = part.color;
    a.m_textColor = QXCommonNS::QXColor((c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF));
    // Names the attributes to change; a missing font name or size leaves the default.
    int32_t kinds = QxEditbox::ATTR_COLOR;
    if (!part.fontName.isEmpty()) kinds |= QxEditbox::ATTR_FACE;
    if (part.fontSize > 0) kinds |= QxEditbox::ATTR_SIZE;
    f.setAttr(a, kinds);
    f.clearSelect();
    text->SetHorizontalAlign(part.align);
    text->SetVerticalAlign(1);
    text->SetVerticalText(false);
    text->SetLineStyle(5);
    // Must precede getExpandSize, whose result the caller uses to place the object.
    f.setAreaExpandable(true);
    const auto size = f.getExpandSize();
    extent = SIZE{size.width, size.height};
    // Ownership passes to the caller.
    return made.release();
  }
};

}  // namespace

void InstallHeaderFooterText() {
  SetHeaderFooterTextMaker(std::make_shared<TextBoxMaker>());
  SetPageSizeProvider([](CPenwickDoc& doc, int32_t page) {
    if (!doc.m_pPdfDocument) return SIZE{0, 0};
    // Pages count from 0 here and from 1 in the PDF.
    return doc.m_pPdfDocument->getRotationPageSize(page + 1);
  });
}
