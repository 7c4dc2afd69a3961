// The colour item and its popup, the colour picker, the close button and
// the lower tool bar fields.
#include <QTest>

#include <cairo.h>

#include "document/penwick_doc.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "window/main_frame.h"
#include "window/toolkit_controls.h"
#include "window_test_util.h"

using namespace wintest;

namespace {

// Checks custom-drawn controls without a person at the mouse: a colour item is drawn into an image
// and its pixels read back, popup choices are made by direct calls, and the notifications they
// raise are collected in a vector. Most tests build their control alone; the last two also create
// a main frame, to close its document and to look at its tool bar fields. The constant below means
// "no colour" throughout: its top byte is FF, while RGB() leaves that byte 0, so white (00FFFFFF)
// is never taken for it.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);

// The item's value drawn on white, black text, the value rectangle 10..150.
QImage DrawValue(CUXPropertyGridItemColor& item) {
  // The premultiplied format has the same pixel layout as CAIRO_FORMAT_ARGB32, so cairo can draw
  // straight into the image's own memory without a conversion.
  QImage image(160, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, 160, 20,
                                                                 static_cast<int>(image.bytesPerLine()));
  HDC dc = gdi::createContextForSurface(surface, 96);
  SetTextColor(dc, RGB(0, 0, 0));
  EXPECT_TRUE(item.OnDrawItemValue(dc, RECT{10, 0, 150, 20}));
  // The context goes before the surface it draws on, and the flush comes before the image is read,
  // since cairo may still hold back drawing until then.
  DeleteDC(dc);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return image;
}

// Looks at columns x0 up to but not including x1, over the full height. A pixel counts as ink
// below grey 160; pure red has grey 87 and so counts too, which is why text is searched for from
// column 35, right of the swatch.
bool AnyInk(const QImage& image, int x0, int x1) {
  for (int x = x0; x < x1; ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qGray(image.pixel(x, y)) < 160) return true;
  return false;
}

}  // namespace

TEST(ToolkitColorItem, ColourTextBothWays) {
  CUXPropertyGridItemColor item(40070, RGB(0x40, 0x80, 0xFF), 0x1021);
  EXPECT_EQ(item.GetValue(), "4080FF");
  EXPECT_EQ(item.GetDefaultValue(), "4080FF");
  EXPECT_EQ(item.GetFlags(), 5u);
  struct Case {
    const char* text;
    COLORREF color;
  };
  // The text is hex in the order red, green, blue, whereas a COLORREF keeps red in its low byte.
  // Reading stops at the first character that is no hex digit: "12G" gives 0x12, which is blue
  // 0x12, and "G12" or full-width digits give black. Only the empty text and 色なし give no colour;
  // ten F's give white.
  const Case cases[] = {
      {"4080FF", RGB(0x40, 0x80, 0xFF)}, {"色なし", kNone},          {"", kNone},
      {"12G", RGB(0, 0, 0x12)},          {"ff0000", RGB(255, 0, 0)}, {"FFFFFFFFFF", RGB(255, 255, 255)},
      {"G12", RGB(0, 0, 0)},             {"１２", RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(item.TextToColor(QString::fromUtf8(c.text)), c.color);
    item.SetValue(QString::fromUtf8(c.text));
    EXPECT_EQ(item.GetColor(), c.color);
    // The stored text is the colour written anew, not what was typed: "12G" reads back as
    // "000012".
    EXPECT_EQ(item.GetValue(), CUXPropertyGridItemColor::ColorToText(c.color));
  }
  EXPECT_EQ(CUXPropertyGridItemColor::ColorToText(kNone), "色なし");
}

TEST(ToolkitColorItem, TheValueShowsASwatchUnlessThereIsNoColour) {
  CUXPropertyGridItemColor red(40018, RGB(255, 0, 0), 0x21);
  const QImage withColor = DrawValue(red);
  // The swatch from left - 2 to left + 18, filled with the colour.
  EXPECT_EQ(QColor(withColor.pixel(15, 10)), QColor(255, 0, 0));
  EXPECT_TRUE(AnyInk(withColor, 35, 150));
  CUXPropertyGridItemColor none(40018, kNone, 0x21);
  const QImage without = DrawValue(none);
  EXPECT_FALSE(AnyInk(without, 0, 34));
  EXPECT_EQ(QColor(without.pixel(15, 10)), QColor(Qt::white));
  // "色なし" still drawn from left + 25.
  EXPECT_TRUE(AnyInk(without, 35, 150));
}

TEST(ToolkitColorItem, ThePopupOpensAtTheRightEdgeAndAnswersTheItem) {
  QWidget grid;
  grid.resize(320, 200);
  grid.show();
  CUXPropertyGridItemColor item(40070, RGB(1, 2, 3), 0x1021);
  item.m_pGrid = &grid;
  // The item's rectangle is in the grid's coordinates; the popup's expected place is worked out
  // from its right edge 300 and bottom 60.
  item.m_rcItem = RECT{0, 40, 300, 60};
  std::vector<int> codes;
  item.m_notify = [&](xtp::PropertyGridItem&, int code) { codes.push_back(code); };
  item.OnInplaceButtonDown();
  CCustomItemColorPopup* popup = item.GetPopup();
  ASSERT_TRUE(popup);
  // 0x1021 | 0x26 is 0x1027: the popup keeps the item's own bits and adds two more.
  EXPECT_EQ(popup->GetStyle(), 0x1021u | 0x26u);
  EXPECT_EQ(popup->GetCurrentColor(), RGB(1, 2, 3));
  EXPECT_EQ(popup->GetDefaultColor(), RGB(1, 2, 3));
  // (within the frame the offscreen platform gives every window)
  EXPECT_NEAR(popup->x(), grid.mapToGlobal(QPoint(300 - 158, 0)).x(), 2);
  EXPECT_GE(popup->y(), grid.mapToGlobal(QPoint(0, 60)).y());
  EXPECT_TRUE(popup->findChild<QWidget*>("dropper"));
  popup->ChooseColor(RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(item.GetColor(), RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(item.GetValue(), "102030");
  item.OnInplaceButtonDown();
  item.GetPopup()->ChooseNoColor();
  EXPECT_EQ(item.GetColor(), kNone);
  item.OnInplaceButtonDown();
  item.GetPopup()->ChooseDropper();
  // Choosing no colour counts as a change of value like any colour, while the dropper reports its
  // own code.
  EXPECT_EQ(codes, (std::vector<int>{xtp::PropertyGridItem::kValueChanged, xtp::PropertyGridItem::kValueChanged,
                                     xtp::PropertyGridItem::kDropperSelected}));
  // A used popup goes away only once the event loop has run.
  QTest::qWait(0);
  EXPECT_FALSE(item.GetPopup());

  // Without the dropper bit there is no dropper; the popup dies with its item.
  auto other = std::make_unique<CUXPropertyGridItemColor>(40099, RGB(0, 0, 0), 0x21);
  other->m_pGrid = &grid;
  other->OnInplaceButtonDown();
  QPointer<CCustomItemColorPopup> open = other->GetPopup();
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->findChild<QWidget*>("dropper"));
  // The grid is still alive here and no events are processed, so it is the item's destructor
  // itself that must delete the open popup.
  other.reset();
  EXPECT_TRUE(open.isNull());
}

TEST(ToolkitColorPicker, UnsetHoldsWhiteAndOffersNoColour) {
  CPWColorPicker picker;
  std::vector<int> codes;
  picker.m_notify = [&](int code) { codes.push_back(code); };
  EXPECT_EQ(picker.GetColor(), 0xFFFFFFu);
  EXPECT_TRUE(picker.IsShowingText());
  xtp::ColorPopup* popup = picker.OpenPopup();
  // GetColor() alone can't tell an unset picker from one set to white; the popup's current colour
  // and IsShowingText() can.
  EXPECT_EQ(popup->GetCurrentColor(), kNone);
  popup->ChooseColor(RGB(9, 8, 7));
  EXPECT_EQ(picker.GetColor(), RGB(9, 8, 7));
  EXPECT_FALSE(picker.IsShowingText());
  EXPECT_EQ(codes, (std::vector<int>{10027, 10028}));
  EXPECT_EQ(picker.OpenPopup()->GetCurrentColor(), RGB(9, 8, 7));
  picker.OnNoColor();
  EXPECT_EQ(picker.GetColor(), 0xFFFFFFu);
  EXPECT_TRUE(picker.IsShowingText());
  // Only the last code is compared, as the popup was opened once more in between.
  EXPECT_EQ(codes.back(), 10030);
}

TEST(ToolkitCloseButton, SixteenPixelsAtAnyResolutionAndClosesTheDocument) {
  CUXControlCloseButton button;
  EXPECT_EQ(button.sizeHint(), QSize(16, 16));
  EXPECT_EQ(CUXControlCloseButton::GlyphPointSizeTenths(96), 80);
  EXPECT_EQ(CUXControlCloseButton::GlyphPointSizeTenths(120), 64);
  // The point size shrinks as the resolution grows, keeping the glyph's pixels constant: 80 * 96 /
  // 144 = 53.3, cut to 53.
  EXPECT_EQ(CUXControlCloseButton::GlyphPointSizeTenths(144), 53);
  const QImage at96 = button.PaintCross(96);
  EXPECT_EQ(at96.size(), QSize(16, 16));
  EXPECT_EQ(button.PaintCross(120), at96);
  // The cross crosses the middle and leaves the corners.
  EXPECT_GT(qAlpha(at96.pixel(8, 8)), 0);
  EXPECT_EQ(qAlpha(at96.pixel(0, 0)), 0);

  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.show();
  ASSERT_TRUE(frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")));
  // The button was never handed the frame, yet it closes the document open there.
  button.OnExecute();
  QTest::qWait(0);
  EXPECT_EQ(frame.GetDocumentCount(), 0u);
}

TEST(ToolkitVistaControls, ThreePixelsLowerThanTheirBase) {
  QLineEdit edit;
  CUXVistaControlEdit lower;
  EXPECT_EQ(lower.sizeHint().height(), edit.sizeHint().height() - 3);
  QComboBox combo;
  CUXVistaControlSizeComboBox lowerCombo;
  EXPECT_EQ(lowerCombo.sizeHint().height(), combo.sizeHint().height() - 3);
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  // The casts give null for a plain Qt field, so these lines prove the frame builds its fields
  // from the lower classes.
  EXPECT_TRUE(dynamic_cast<CUXVistaControlEdit*>(frame.GetPageEdit()));
  EXPECT_TRUE(dynamic_cast<CUXVistaControlComboBox*>(frame.GetZoomList()));
  EXPECT_TRUE(dynamic_cast<CUXVistaControlFontComboBox*>(frame.GetFontList()));
  EXPECT_TRUE(dynamic_cast<CUXVistaControlSizeComboBox*>(frame.GetSizeList()));
}
