// The ink eraser as a person uses it: two strokes written, 消しペン chosen in
// the property pane, one stroke of it across both; what it crossed is gone
// from the window, from the ink object's picture and ink data once saved
// and reopened, and from the PDF.
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../commands/document/tests/format_test_util.h"
#include "../../document/tests/doc_test_util.h"
#include "commands/command_ids.h"
#include "document/ink_data_list.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "fptest/run_command.h"
#include "ink/ink_draw_tool.h"
#include "pageobjects/pw_inktool_object.h"
#include "pdfoutput/document_pdf_output.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window/proplist_pane.h"
#include "window_test_util.h"

namespace {

// The main window's settings and panes as the application has them.
struct WindowApp {
  CPWSettings settings;
  // Member initialisers run before the constructor body, so this holds the context's pointer from
  // before it is replaced. The destructor puts it back, since the context would otherwise keep
  // pointing at a settings object that is gone.
  CPWSettings* previous = GetAppContext().settings;
  WindowApp() {
    wintest::Environment();
    GetAppContext().settings = &settings;
    GetAppContext().hasMainWindow = true;
  }
  ~WindowApp() {
    GetAppContext().settings = previous;
    GetAppContext().hasMainWindow = false;
  }
};

// Our ink kit, loaded afresh (its strokes are process-wide).
struct FreshInkKit {
  FreshInkKit() {
    CInkDrawTool::Term();
    // The kit folder is set while the kit is down, between Term and Init, so that Init loads from
    // this folder.
    EXPECT_TRUE(CInkDrawTool::SetKitFolder(FORMPEN_KIT_DIR));
    EXPECT_TRUE(CInkDrawTool::Init());
  }
  ~FreshInkKit() {
    CInkDrawTool::Term();
    CInkDrawTool::SetKitFolder("");
  }
};

// Takes 0xRRGGBB and allows for blended edges. Pure 0xFF0000 passes, white fails on its green and
// blue, and a half-covered 0xFF7F7F fails too because 127 is not below 120.
bool Red(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 180 && ((rgb >> 8) & 0xFF) < 120 && (rgb & 0xFF) < 120; }

// The stroke count and the pen types of our kit's ink data.
std::vector<int> StrokeTypes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int> types;
  // A short file or one without the magic gives {-1}, which differs both from a list of pen types
  // and from the empty list of a file with no strokes.
  if (d.size() < 10 || d.compare(0, 5, "FPINK") != 0) return {-1};
  // Reads four bytes, lowest first. Each char passes through uint8_t so that bytes from 0x80 up
  // are not sign-extended. There is no bounds check here: the caller must know that at + 4 bytes
  // exist.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
  };
  size_t at = 10;
  // The stroke count sits at byte 6 and the records start at byte 10. The size test ends the walk
  // when a record header no longer fits, so a cut-off file gives fewer types than its count says.
  for (uint32_t n = u32(6); n > 0 && at + 16 <= d.size(); --n) {
    types.push_back(uint8_t(d[at + 5]));
    // A record is a 16-byte header followed by as many 12-byte entries as the number at its offset
    // 12. With two entries it takes 16 + 24 = 40 bytes, so the record after the first starts at
    // byte 50.
    at += 16 + 12 * size_t(u32(at + 12));
  }
  return types;
}

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

TEST(InkEraser, WhatItCrossesIsGoneOnScreenInTheSavedInkAndInThePdf) {
  WindowApp app;
  FreshInkKit kit;
  doctest::TempDir dir;
  const std::string blank = dir.file("blank.pdf");
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the frame opens it. 612 x 792 points is 816 x 1056 pixels at 96 to the inch.
  std::ofstream(blank, std::ios::binary) << fmttest::MakePdf({{612, 792}});
  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.resize(1280, 1000);
  frame.show();
  CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(blank));
  ASSERT_TRUE(doc);
  CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
  view->SetZoomPercent(100);
  view->verticalScrollBar()->setValue(0);
  view->horizontalScrollBar()->setValue(0);
  QCoreApplication::processEvents();
  // Client pixel of a page pixel (96 to the inch at 100 %).
  auto at = [&](int x, int y) {
    // The origin is asked for at each call, so the points stay right if the page moves within the
    // viewport between steps.
    const POINT o = view->GetPageOrigin();
    return QPoint(o.x + x, o.y + y);
  };
  QWidget* port = view->viewport();
  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i) {
      // Multiplying before dividing makes step 8 land exactly on the end point. From x 100 to 300
      // the steps are 125, 150 and so on up to 300.
      const QPoint p = from + (to - from) * i / 8;
      // The event names no button as its cause but the left one as held, which is how a move
      // during a drag looks.
      QMouseEvent move(QEvent::MouseMove, QPointF(p), port->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
  };
  auto shown = [&](QPoint p) {
    cairo_surface_t* s = view->RenderView();
    // Cairo may hold back drawing, so the surface is flushed before its memory is read. The stride
    // counts bytes, so the row is found on the byte pointer before the cast. The mask drops the
    // top byte and leaves the 0xRRGGBB that Red takes. The point must lie inside the surface.
    cairo_surface_flush(s);
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        p.y() * cairo_image_surface_get_stride(s));
    return row[p.x()] & 0xFFFFFF;
  };

  auto* pen = dynamic_cast<CPWInkToolObject*>(doc->m_defaultObjects.Get(PWOBJ_INKTOOL));
  ASSERT_TRUE(pen);
  // The colour is set before the ink command starts the tool. Every later check depends on the
  // strokes being red enough for Red.
  pen->SetPenColor(RGB(255, 0, 0));
  pen->SetPenWidth(3);
  frame.OnCommand(cmdid::kInkTool);
  ASSERT_TRUE(view->IsInkDrawing());
  drag(at(100, 200), at(300, 200));
  drag(at(100, 260), at(300, 260));
  // Shows that a stroke can be seen at this point before erasing. Without it, the later checks for
  // missing red would also pass if nothing had been drawn.
  ASSERT_TRUE(Red(shown(at(200, 200))));

  // 消しペン from the pane's list, as a click on its value offers it.
  CPWProplistPane* pane = frame.GetPropertyPane();
  ASSERT_TRUE(pane);
  QTreeWidgetItem* kind = pane->RowOf(40102);
  ASSERT_TRUE(kind) << "the pane shows the pen";
  QTreeWidget* tree = pane->GetTree();
  tree->scrollToItem(kind);
  // Editing column 1 creates the combo box as a child of the tree's viewport, so it can be found
  // only after this call.
  tree->editItem(kind, 1);
  auto* list = tree->viewport()->findChild<QComboBox*>();
  ASSERT_TRUE(list);
  // The entry is looked up by its stored value, the pen type, and not by its row, so the list's
  // order does not matter.
  const int eraser = list->findData(2);
  ASSERT_GE(eraser, 0);
  EXPECT_EQ(list->itemText(eraser), QString::fromUtf8("消しペン"));
  list->setCurrentIndex(eraser);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // sends it itself.
  emit list->activated(eraser);
  EXPECT_EQ(pen->GetPenType(), 2);
  // The choice must reach both the default ink object and the tool already running in the view, as
  // the next drag uses the latter.
  ASSERT_EQ(view->GetInkTool()->GetPenType(), 2);

  // Across both strokes, and beyond them.
  drag(at(200, 150), at(200, 320));
  // Each of the two strokes is cut into a left and a right piece, 2 x 2 = 4. The eraser's own
  // stroke is not counted among them.
  EXPECT_EQ(view->GetInkTool()->GetStrokeCount(), 4);
  // 200 and 260 are the crossings. 160, 230 and 310 were never inked, so red there would be the
  // eraser's own path drawn as a pen stroke.
  for (int y : {160, 200, 230, 260, 310}) EXPECT_FALSE(Red(shown(at(200, y)))) << "window, the eraser's path at " << y;
  // Both columns lie 80 pixels from the cut at 200 and 20 pixels inside the strokes' ends, so they
  // sample what must remain on either side.
  for (int x : {120, 280}) {
    EXPECT_TRUE(Red(shown(at(x, 200)))) << "window, the rest at " << x;
    EXPECT_TRUE(Red(shown(at(x, 260)))) << "window, the rest at " << x;
  }

  frame.OnCommand(cmdid::kSelectMode);
  ASSERT_FALSE(view->IsInkDrawing());
  CPWInkToolObject* ink = nullptr;
  // Pages count from 1. The page started blank, so an ink object found here comes from the strokes
  // drawn above.
  for (CPWObject* o : doc->GetPage(1))
    if (auto* i = dynamic_cast<CPWInkToolObject*>(o)) ink = i;
  ASSERT_TRUE(ink);
  view->InvalidateMiddleground();
  EXPECT_FALSE(Red(shown(at(200, 200)))) << "the ink object";
  EXPECT_TRUE(Red(shown(at(120, 200)))) << "the ink object";

  // Saved and reopened: the ink data holds the four pieces, and no eraser.
  const std::string project = dir.file("erased.fpjx");
  ASSERT_TRUE(doc->SaveToXml(icu::UnicodeString::fromUTF8(project)));
  CPenwickDoc* reopened = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(project));
  ASSERT_TRUE(reopened);
  CPWInkToolObject* back = nullptr;
  for (CPWObject* o : reopened->GetPage(1))
    if (auto* i = dynamic_cast<CPWInkToolObject*>(o)) back = i;
  ASSERT_TRUE(back);
  CPWInkToolDataHolder* data = reopened->m_inkDataList.GetInkToolDataHolder(back->GetInkToolDataId());
  ASSERT_TRUE(data);
  // One type for each stored piece. An eraser stroke saved along with them would show as a fifth
  // entry.
  EXPECT_EQ(StrokeTypes(Utf8(data->GetFileName())), (std::vector<int>{0, 0, 0, 0}));

  // The PDF, as pdftoppm draws it at 96 dpi: page pixels are the view's.
  const std::string out = dir.file("erased.pdf");
  PWOutputInfo info;
  info.m_nPageMode = 1;
  info.m_nMaxPage = reopened->GetPageCount();
  PWPdfOutputRequest request;
  request.m_pszPath = icu::UnicodeString::fromUTF8(out);
  request.m_pOutputInfo = &info;
  InstallDocumentPdfOutput();
  // Answers any message with true and opens no box, so the output cannot stop to wait for a
  // person.
  frame.m_messageBox = [](const QString&, bool) { return true; };
  ASSERT_TRUE(reopened->OutputPDF({}, request));
  const std::string page = dir.file("page");
  // With -singlefile pdftoppm adds no page number to the name, so the picture is at page + ".ppm".
  ASSERT_EQ(fptest::RunCommand("pdftoppm -r 96 -f 1 -l 1 -singlefile '" + out + "' '" + page + "'").status, 0);
  std::ifstream in(page + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Reading the maximum stops right before the single whitespace that ends the PPM header. Exactly
  // that one character is dropped; otherwise all colour bytes after it would be shifted.
  in.get();
  const std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto pdf = [&](int x, int y) {
    // Three bytes a pixel, rows without padding. At width 816 the point (200, 230) starts at (230
    // * 816 + 200) * 3 = 563640. A point outside the picture gives 0, black, which fails the white
    // check and the red one alike.
    const size_t i = (size_t(y) * w + x) * 3;
    return i + 2 < pixels.size()
               ? uint32_t(uint8_t(pixels[i])) << 16 | uint32_t(uint8_t(pixels[i + 1])) << 8 | uint8_t(pixels[i + 2])
               : 0u;
  };
  for (int y : {200, 230, 260}) EXPECT_EQ(pdf(200, y), 0xFFFFFFu) << "PDF, the eraser's path at " << y;
  for (int x : {120, 280}) {
    EXPECT_TRUE(Red(pdf(x, 200))) << "PDF, the rest at " << x;
    EXPECT_TRUE(Red(pdf(x, 260))) << "PDF, the rest at " << x;
  }
}
