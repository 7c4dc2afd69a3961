// Text placed on a turned page as a person does it: page 2 of a two-page
// paper turned by the file's /Rotate or by the view's rotate commands,
// reached by the next-page button, the thumbnail or the keys; text boxes
// dragged and clicked, typed in, opened again with F2 and by a click, a field
// box and a field table fed from merge data. The project is saved, reopened
// and written to PDF; the text is read back from project.xml and, upright
// where it was typed, with pdftotext -bbox. Pictures on a turned page turn with it.
#include <QAbstractButton>
#include <QFileDialog>
#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../../commands/document/tests/format_test_util.h"
#include "commands/command_ids.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "pagectl/pdfctrl_document.h"
#include "pagectl/thumbnail_ctrl.h"
#include "pageview/view_printing.h"
#include "pdfoutput/document_pdf_output.h"
#include "view/penwick_view.h"
#include "view/view_text_edit.h"
#include "window/child_frame.h"
#include "window/frame_dialogs.h"
#include "window/main_frame.h"
#include "window/proplist_pane.h"
#include "window/save_as_dlg.h"
#include "window/thumbnail_view.h"
#include "uicommon/qm_status_bar.h"
#include "window_test_util.h"
#include "xtp/docking_panes.h"

namespace turned_page_text_test {

namespace {

using wintest::utf8;

std::string Paper(const char* name) { return FORMPEN_SOURCE_DIR "/app/window/tests/data/" + std::string(name); }

enum class Reach { kButton, kThumbnail, kKeys };

// A word pdftotext found on a page, in points of the page as shown.
struct Word {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::vector<Word> WordsOf(const std::string& pdf, int page, double& width, double& height) {
  const std::string html = fptest::RunCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                              std::to_string(page) + " '" + pdf + "' -")
                               .text;
  std::smatch m;
  if (std::regex_search(html, m, std::regex("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""))) {
    width = std::stod(m[1]);
    height = std::stod(m[2]);
  }
  std::vector<Word> words;
  const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back(Word{(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return words;
}

// The main window over one paper, driven by the mouse and keys.
struct Window {
  explicit Window(const std::string& path) {
    wintest::Environment();
    GetAppContext().hasMainWindow = true;
    InstallDocumentPdfOutput();
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1280, 1000);
    frame->show();
    Open(path);
  }
  ~Window() {
    frame.reset();
    GetAppContext().hasMainWindow = false;
  }
  void Open(const std::string& path) {
    doc = frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(path));
    ASSERT_TRUE(doc);
    view = frame->GetActiveChild()->GetPenwickView();
    QCoreApplication::processEvents();
  }
  QWidget* Port() const { return view->viewport(); }
  // Client pixel (x, y) from the top-left corner of the page as shown.
  QPoint At(int x, int y) const {
    const POINT o = view->GetPageOrigin();
    return QPoint(o.x + x, o.y + y);
  }
  void Reach2(Reach how) {
    switch (how) {
      case Reach::kButton: {
        QAbstractButton* next = nullptr;
        for (QToolButton* b : frame->findChildren<QToolButton*>())
          if (b->defaultAction() && b->defaultAction()->property("formpenCommandId").toUInt() == 32773 &&
              b->isVisible())
            next = b;
        ASSERT_TRUE(next);
        QTest::mouseClick(next, Qt::LeftButton);
        break;
      }
      case Reach::kThumbnail: {
        frame->GetPaneManager().ShowPane(kPaneThumbnails);
        QCoreApplication::processEvents();
        PWThumbnailCtrl* ctrl = frame->GetThumbnailView()->GetCurrentCtrl();
        ASSERT_TRUE(ctrl);
        ctrl->verticalScrollBar()->setValue(ctrl->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect second = ctrl->GetThumbnailRect(2);
        ASSERT_TRUE(second.isValid());
        QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, {}, second.center());
        break;
      }
      case Reach::kKeys:
        view->setFocus();
        for (int i = 0; i < 40 && view->GetCurrentPageNumber() == 1; ++i) QTest::keyClick(view, Qt::Key_PageDown);
        break;
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(view->GetCurrentPageNumber(), 2);
    ASSERT_EQ(doc->m_currentPage, 2);
    // The zoom box tells the zoom the page is fitted at.
    EXPECT_NEAR(frame->GetZoomList()->currentText().remove('%').toDouble(), view->GetZoomRatio() * 100, 0.1);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(Port(), Qt::LeftButton, {}, from);
    for (QPoint p : {(from + to) / 2, to}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), Port()->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(Port(), &move);
    }
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, to);
  }
  void Click(QPoint at) {
    QTest::mousePress(Port(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, at);
  }
  // Typing goes where the keyboard focus is, as it does for a person.
  void Type(const char* text) {
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    ASSERT_TRUE(Editing()) << "no open text box takes the typing";
    ASSERT_EQ(focus, view->GetEditBox()->Box().GetSafeHwnd());
    QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(focus, text);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(Editing());
  }
  bool Editing() const { return view->GetEditBox()->IsVisible(); }
  CPWObject* Last() { return doc->GetPage(2).back(); }
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
};

std::string TextOf(CPWObject* o) {
  auto* t = dynamic_cast<CPWTextObject*>(o);
  return t ? utf8(t->GetFormatter().getText()) : std::string();
}

struct Case {
  const char* paper;
  uint32_t turn;  // a rotate command on page 1 first, 0 for none
  int rotation;   // page 2's rotation then
  Reach reach;
};

const Case kCases[] = {
    {"two_pages.pdf", 0, 0, Reach::kButton},
    {"two_pages_rot90.pdf", 0, 90, Reach::kButton},
    {"two_pages_rot180.pdf", 0, 180, Reach::kThumbnail},
    {"two_pages_rot270.pdf", 0, 270, Reach::kKeys},
    {"two_pages_rot90.pdf", 0, 90, Reach::kThumbnail},
    {"two_pages_rot270.pdf", 0, 270, Reach::kButton},
    {"two_pages.pdf", 32786, 90, Reach::kKeys},
    {"two_pages.pdf", 32787, 180, Reach::kButton},
    {"two_pages.pdf", 32788, 270, Reach::kThumbnail},
};

}  // namespace

TEST(TurnedPageText, EachWayOfPlacingTextOnATurnedPageComesOutUprightWhereItWasTyped) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.paper) + " turned " + std::to_string(c.turn) + " reached " +
                 std::to_string(static_cast<int>(c.reach)));
    doctest::TempDir dir;
    const std::string csv = dir.file("data.csv");
    // The field takes the first value; the table the rows after it.
    std::ofstream(csv) << "FieldWord\nCellWord\n";
    Window w(Paper(c.paper));
    if (c.turn) {
      w.frame->OnCommand(c.turn);
      // The status bar tells the size of the page as it is shown now, as it
      // does when the page is shown anew.
      const icu::UnicodeString told = w.frame->GetStatusBar()->GetPaneText(3);
      w.frame->OnCommand(32773);
      w.frame->OnCommand(32772);
      EXPECT_EQ(utf8(w.frame->GetStatusBar()->GetPaneText(3)), utf8(told));
    }
    w.Reach2(c.reach);
    ASSERT_EQ(w.doc->GetCurrentPageRotation(), c.rotation);
    ASSERT_EQ(w.doc->m_pPdfDocument->getPageRotation(2), c.rotation);

    // A box dragged near the page's top-left corner as shown, and one made
    // by a click lower down.
    w.frame->OnCommand(cmdid::kTextBoxSplit);
    w.Drag(w.At(40, 40), w.At(260, 90));
    CPWObject* dragged = w.Last();
    w.Type("Dragged");
    w.frame->OnCommand(cmdid::kTextBoxSplit);
    w.Click(w.At(40, 160));
    CPWObject* clicked = w.Last();
    ASSERT_NE(clicked, dragged);
    w.Type("Clicked");
    // F2 on the selected box, and a click into the other's text.
    w.doc->DeselectAllExcept(-1);
    dragged->SetSelect(true, true);
    w.doc->m_pFocusedObject = dragged;
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_F2);
    w.Type("Again");
    RECT r{0, 0, 0, 0};
    dragged->GetRect(r, 0);
    const POINT inside = w.view->LogicalToDevice(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    w.Click(QPoint(inside.x, inside.y));
    w.Type("More");
    EXPECT_EQ(TextOf(dragged), "DraggedAgainMore");
    EXPECT_EQ(TextOf(clicked), "Clicked");
    EXPECT_EQ(dragged->GetRotation(), c.rotation);

    // A field box and a field table over the merge data.
    ASSERT_TRUE(SetDataSourcePath(*w.doc, icu::UnicodeString::fromUTF8(csv)));
    w.frame->OnCommand(cmdid::kFieldBox);
    w.Drag(w.At(40, 240), w.At(260, 280));
    auto* field = dynamic_cast<CPWFieldBoxObject*>(w.Last());
    ASSERT_TRUE(field);
    w.frame->OnCommand(cmdid::kFieldTable);
    w.Drag(w.At(40, 320), w.At(300, 460));
    auto* table = dynamic_cast<CPWTableObject*>(w.Last());
    ASSERT_TRUE(table);
    CPWTableCellObject* cell = table->GetCell(0, 0);
    ASSERT_TRUE(cell);
    w.frame->OnCommand(cmdid::kSelectMode);

    // Where each was placed, in points of the page as shown.
    struct Placed {
      std::vector<std::string> words;  // as pdftotext splits the lines
      RECT frame;
    };
    std::vector<Placed> placed;
    for (auto [o, words] : {std::pair<CPWObject*, std::vector<std::string>>{dragged, {"DraggedAgainMore!"}},
                            {clicked, {"Clicked"}},
                            {field, {"FieldWord"}},
                            {cell, {"CellWord"}}}) {
      RECT f{0, 0, 0, 0};
      o->GetRect(f, 0);
      placed.push_back({words, f});
    }

    // Saved, and read back from the project.
    const std::string saved = dir.file("turned.fpjx");
    std::string name = "turned.fpjx";
    auto dialogs = [&] {
      w.frame->GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
        d.chooser()->setDirectory(QString::fromStdString(dir.path.string()));
        d.SetFileName(QString::fromStdString(name));
        d.accept();
        return d.result();
      };
      w.frame->m_messageBox = [](const QString&, bool) { return true; };
    };
    dialogs();
    w.frame->OnCommand(57604);  // save as
    ASSERT_FALSE(w.doc->IsModified());
    const std::string xml = fptest::RunCommand("unzip -p '" + saved + "' '*project.xml'").text;
    for (const char* word : {"DraggedAgainMore", "Clicked"}) EXPECT_NE(xml.find(word), std::string::npos) << word;

    // Reopened: the boxes are there on their page and open for typing again.
    w.frame->OnCommand(33089);  // close all
    w.Open(saved);
    dialogs();
    w.Reach2(c.reach);
    ASSERT_EQ(w.doc->GetPage(2).size(), 4u);
    CPWObject* reopened = w.doc->GetPage(2).front();
    EXPECT_EQ(TextOf(reopened), "DraggedAgainMore");
    reopened->GetRect(r, 0);
    const POINT again = w.view->LogicalToDevice(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    w.Click(QPoint(again.x, again.y));
    w.Type("!");
    EXPECT_EQ(TextOf(reopened), "DraggedAgainMore!");

    // Written to PDF: each word upright, inside the frame it was typed in.
    const std::string out = dir.file("turned.pdf");
    name = "turned.pdf";
    dialogs();
    w.frame->OnCommand(cmdid::kPdfOutput);
    ASSERT_TRUE(std::filesystem::exists(out));
    double width = 0, height = 0;
    const std::vector<Word> words = WordsOf(out, 2, width, height);
    const SIZE shown = w.doc->m_pPdfDocument->getRotationPageSize(2);
    EXPECT_NEAR(width, shown.cx / 20.0, 1.0);
    EXPECT_NEAR(height, shown.cy / 20.0, 1.0);
    for (const Placed& p : placed)
      for (const std::string& expected : p.words) {
      SCOPED_TRACE(expected);
      const Word* found = nullptr;
      for (const Word& word : words)
        if (word.text == expected) found = &word;
      ASSERT_TRUE(found) << fptest::RunCommand("pdftotext -bbox -f 2 -l 2 '" + out + "' -").text;
      EXPECT_GT(found->x1 - found->x0, found->y1 - found->y0);  // upright: wider than high
      EXPECT_GE(found->x0, p.frame.left / 20.0 - 1);
      EXPECT_LE(found->x1, p.frame.right / 20.0 + 1);
      EXPECT_GE(found->y0, p.frame.top / 20.0 - 1);
      EXPECT_LE(found->y1, p.frame.bottom / 20.0 + 1);
    }

    // Printed: the sheet of page 2 as the printer is given it, with the
    // typed text's ink inside its frame and wider than high (upright).
    CPWMergePrinting job(*w.doc);
    int32_t current = 2;
    const int32_t sheets = job.CountSheets(current);
    job.Begin();
    int32_t sheet = 1;
    while (sheet <= sheets && job.PageOfSheet(sheet) != 2) ++sheet;
    ASSERT_LE(sheet, sheets);
    constexpr double kDpi = 96;
    cairo_surface_t* printed = RenderPreviewSheet(*w.doc, job, sheet, kDpi);
    job.End(false);
    ASSERT_TRUE(printed);
    const RECT f = placed[0].frame;
    const int x0 = int(f.left * kDpi / 1440), y0 = int(f.top * kDpi / 1440);
    const int x1 = int(f.right * kDpi / 1440), y1 = int(f.bottom * kDpi / 1440);
    cairo_surface_flush(printed);
    const unsigned char* data = cairo_image_surface_get_data(printed);
    const int stride = cairo_image_surface_get_stride(printed);
    int left = x1, right = x0, top = y1, bottom = y0;
    for (int y = y0; y < y1 && y < cairo_image_surface_get_height(printed); ++y)
      for (int x = x0; x < x1 && x < cairo_image_surface_get_width(printed); ++x) {
        const uint32_t px = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
        if (((px >> 16) & 0xFF) < 128 && ((px >> 8) & 0xFF) < 128 && (px & 0xFF) < 128)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    cairo_surface_destroy(printed);
    ASSERT_LT(left, right) << "no ink in the printed frame";
    EXPECT_GT(right - left, 3 * (bottom - top));
  }
}

}  // namespace turned_page_text_test

namespace turned_page_text_test {

// A box still open when a thumbnail turns the view to another page is
// stored as a step of its own page: undone, its typing goes away there.
TEST(TurnedPageText, ABoxOpenWhileAThumbnailTurnsThePageIsOneStepOfItsPage) {
  Window w(Paper("two_pages_rot90.pdf"));
  w.frame->OnCommand(cmdid::kTextBoxSplit);
  w.Drag(w.At(40, 40), w.At(260, 90));
  CPWObject* box = w.doc->GetPage(1).back();
  ASSERT_TRUE(w.Editing());
  QTest::keyClicks(QApplication::focusWidget(), "Kept");
  box->SetSelectedFlag(false);
  const size_t steps = w.doc->m_undoList.size();
  w.Reach2(Reach::kThumbnail);
  EXPECT_FALSE(w.Editing());
  EXPECT_EQ(TextOf(box), "Kept");
  ASSERT_EQ(w.doc->m_undoList.size(), steps + 1);
  EXPECT_EQ(w.doc->m_undoList.back()->m_page, 1);
  ASSERT_TRUE(w.doc->OnEditUndo());
  EXPECT_EQ(TextOf(box), "");
}

}  // namespace turned_page_text_test

namespace turned_page_text_test {

// Pictures and boxes on a page turned with 表示 > 右90度: the picture turns with its page and
// keeps its shape on screen, on paper and in the PDF (judged against the picture turned by
// ImageMagick), the property pane follows each turn, and a box dragged beside the turned page
// is not made.
namespace {

// A picture whose turns all differ: red, green and blue thirds across, a black band along
// the top, 240 x 120 pixels.
void WritePicture(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 120);
  cairo_t* cr = cairo_create(s);
  const double colours[3][3] = {{1, 0, 0}, {0, 0.8, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
    cairo_rectangle(cr, 80 * i, 0, 80, 120);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 0, 0, 240, 30);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

std::string Shell(const std::string& command) { return fptest::RunCommand(command).text; }

// ImageMagick's peak signal to noise of two pictures, in dB.
double Psnr(const std::string& a, const std::string& b) {
  const std::string out = Shell("compare -metric PSNR '" + a + "' '" + b + "' null: 2>&1");
  if (out.rfind("inf", 0) == 0) return 99;
  return std::atof(out.c_str());
}

// The picture turned clockwise and fitted to w x h pixels, less a margin of m all round: what
// a turned frame should show.
std::string Reference(const std::string& picture, int degrees, int w, int h, int m, const std::string& out) {
  Shell("convert '" + picture + "' -rotate " + std::to_string(degrees) + " -resize " + std::to_string(w) + "x" +
        std::to_string(h) + "! -crop " + std::to_string(w - 2 * m) + "x" + std::to_string(h - 2 * m) + "+" +
        std::to_string(m) + "+" + std::to_string(m) + " +repage '" + out + "'");
  return out;
}

RECT FrameOf(const CPWObject* o) {
  RECT r{0, 0, 0, 0};
  o->GetRect(r, 1);
  return r;
}

// The whole page in sight at 50 %, wherever a turn put what is looked at.
void ShowWholePage(Window& w) {
  w.view->SetZoomPercent(50);
  w.view->verticalScrollBar()->setValue(0);
  w.view->horizontalScrollBar()->setValue(0);
  QCoreApplication::processEvents();
}

// The document written to PDF through 出力 > PDF出力, as a person saves it.
void WritePdfAs(Window& w, const std::string& folder, const std::string& name) {
  w.frame->GetFrameDialogs().m_runSaveDialog = [&](CPWPdfOutSaveAsFileDlg& d) {
    // A name of its own each time: the one proposed is the last output.
    d.chooser()->selectFile(QString::fromStdString(folder + "/" + name));
    d.SetFileName(QString::fromStdString(name));
    d.accept();
    return d.result();
  };
  w.frame->m_messageBox = [](const QString&, bool) { return true; };
  w.frame->OnCommand(cmdid::kPdfOutput);
}

}  // namespace

// A picture placed upright, then the page turned to 90, 180, 270 and back to 0: each time the
// picture fills its turned frame turned, not squeezed, in the view, on the printed sheet and in
// the PDF; the saved project keeps the turn.
TEST(TurnedPagePicture, APictureTurnsWithItsPageOnScreenAndInThePdf) {
  doctest::TempDir dir;
  const std::string picture = dir.file("picture.png");
  WritePicture(picture);
  Window w(Paper("two_pages.pdf"));
  ASSERT_TRUE(w.doc && w.view);
  auto* image = dynamic_cast<CPWImageObject*>(
      w.doc->NewPWObject2(-1, PWOBJ_IMAGE, RECT{1440, 2880, 1440 + 3600, 2880 + 1800}, {}, 0, -1));
  ASSERT_TRUE(image);
  image->SetImageId(w.doc->m_imageList.AddImage(w.doc, icu::UnicodeString::fromUTF8(picture)));
  w.doc->AddPWObject(0, image, true, true, true, true);
  image->SetRect(RECT{1440, 2880, 1440 + 3600, 2880 + 1800}, false);
  const float widthRatio = image->GetWidthRatio(), heightRatio = image->GetHeightRatio();
  w.doc->DeselectAllExcept(-1);

  int n = 0;
  for (int turned : {90, 180, 270, 0}) {
    SCOPED_TRACE(turned);
    w.frame->OnCommand(32786);
    ASSERT_EQ(w.doc->GetCurrentPageRotation(), turned);
    EXPECT_EQ(image->GetPictureTurn(), turned);
    const RECT f = FrameOf(image);
    EXPECT_EQ(f.right - f.left, turned % 180 ? 1800 : 3600);
    // The scale of the picture is its own, whichever way it lies.
    EXPECT_FLOAT_EQ(image->GetWidthRatio(), widthRatio);
    EXPECT_FLOAT_EQ(image->GetHeightRatio(), heightRatio);
    ShowWholePage(w);

    // On screen: the frame's pixels against the picture turned.
    cairo_surface_t* shown = w.view->RenderView();
    cairo_surface_flush(shown);
    const POINT a = w.view->LogicalToDevice(POINT{f.left, f.top}), b = w.view->LogicalToDevice(POINT{f.right, f.bottom});
    const int px = std::min(a.x, b.x), py = std::min(a.y, b.y), pw = std::abs(b.x - a.x), ph = std::abs(b.y - a.y);
    ASSERT_GT(pw, 20);
    const int m = 3;
    cairo_surface_t* crop = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw - 2 * m, ph - 2 * m);
    cairo_t* cr = cairo_create(crop);
    cairo_set_source_surface(cr, shown, -(px + m), -(py + m));
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::string screen = dir.file("screen" + std::to_string(++n) + ".png");
    cairo_surface_write_to_png(crop, screen.c_str());
    cairo_surface_destroy(crop);
    const std::string right = Reference(picture, turned, pw, ph, m, dir.file("right" + std::to_string(n) + ".png"));
    const std::string squeezed = Reference(picture, 0, pw, ph, m, dir.file("squeezed" + std::to_string(n) + ".png"));
    const double onScreen = Psnr(screen, right);
    EXPECT_GT(onScreen, 20.0) << "screen";
    if (turned != 0) { EXPECT_LT(Psnr(screen, squeezed), onScreen - 10) << "screen"; }
    wintest::Screenshot(*w.frame, ("turned_picture_" + std::to_string(turned)).c_str());

    // Printed: the sheet the printer is given, at 144 dpi.
    CPWMergePrinting job(*w.doc);
    int32_t current = 1;
    job.CountSheets(current);
    job.Begin();
    cairo_surface_t* sheet = RenderPreviewSheet(*w.doc, job, 1, 144);
    job.End(false);
    ASSERT_TRUE(sheet);
    const int qx = f.left / 10, qy = f.top / 10, qw = (f.right - f.left) / 10, qh = (f.bottom - f.top) / 10;
    cairo_surface_t* paper = cairo_image_surface_create(CAIRO_FORMAT_RGB24, qw - 2 * m, qh - 2 * m);
    cairo_t* pc = cairo_create(paper);
    cairo_set_source_surface(pc, sheet, -(qx + m), -(qy + m));
    cairo_paint(pc);
    cairo_destroy(pc);
    cairo_surface_destroy(sheet);
    const std::string print = dir.file("print" + std::to_string(n) + ".png");
    cairo_surface_write_to_png(paper, print.c_str());
    cairo_surface_destroy(paper);
    const std::string rightPdf = Reference(picture, turned, qw, qh, m, dir.file("rightpdf" + std::to_string(n) + ".png"));
    const double inPrint = Psnr(print, rightPdf);
    EXPECT_GT(inPrint, 20.0) << "print";

    // In the PDF, drawn by poppler at 144 dpi: ten twips a pixel.
    const std::string name = "turned" + std::to_string(n) + ".pdf";
    WritePdfAs(w, dir.path.string(), name);
    const std::string pdf = dir.file(name);
    ASSERT_TRUE(std::filesystem::exists(pdf)) << Shell("ls -la '" + dir.path.string() + "'");
    const std::string stem = dir.file("page" + std::to_string(n));
    Shell("pdftocairo -png -singlefile -r 144 -f 1 -l 1 '" + pdf + "' '" + stem + "'");
    const std::string printed = dir.file("printed" + std::to_string(n) + ".png");
    Shell("convert '" + stem + ".png' -crop " + std::to_string(qw - 2 * m) + "x" + std::to_string(qh - 2 * m) + "+" +
          std::to_string(qx + m) + "+" + std::to_string(qy + m) + " +repage -alpha off '" + printed + "'");
    const double inPdf = Psnr(printed, rightPdf);
    EXPECT_GT(inPdf, 20.0) << "pdf";
    std::printf("turned %d: PSNR %.1f dB on screen, %.1f dB printed, %.1f dB in the PDF\n", turned, onScreen, inPrint,
                inPdf);
  }

  // The turn is saved with the project and read back with it.
  const std::string saved = dir.file("turned.fpjx");
  w.frame->OnCommand(32786);
  ASSERT_TRUE(w.doc->SaveToXml(icu::UnicodeString::fromUTF8(saved)));
  const std::string xml = Shell("unzip -p '" + saved + "' '*project.xml'");
  EXPECT_NE(xml.find("image-turn=\"90\""), std::string::npos);
  w.doc->SetModifiedFlag(false);
  CPenwickDoc* again = w.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(saved));
  ASSERT_TRUE(again && again != w.doc);
  auto* reopened = dynamic_cast<CPWImageObject*>(again->GetPage(1).back());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->GetPictureTurn(), 90);
  EXPECT_EQ(FrameOf(reopened).bottom - FrameOf(reopened).top, 3600);
  again->SetModifiedFlag(false);
}


// The property pane follows each turn of the page: x, y, width and height are the selected
// box's frame as the project saves it, through a whole turn and back.
TEST(TurnedPagePicture, ThePaneShowsTheFrameAfterEachTurn) {
  Window w(Paper("two_pages.pdf"));
  ASSERT_TRUE(w.doc && w.view);
  CPWProplistPane* pane = w.frame->GetPropertyPane();
  ASSERT_TRUE(pane);
  ShowWholePage(w);
  w.frame->OnCommand(cmdid::kTextBoxSplit);
  w.Drag(w.At(40, 60), w.At(200, 90));
  w.frame->OnCommand(cmdid::kSelectMode);
  CPWObject* box = w.doc->GetPage(1).back();
  ASSERT_EQ(box->GetType(), PWOBJ_TEXT);
  // Typed in, closed with Escape: the box stays selected and the pane shows it.
  QTest::keyClicks(QApplication::focusWidget(), "Box");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(box->IsSelected());
  // What the pane shows of a length item, in page twips.
  auto shown = [&](int metric, int inch) {
    QCoreApplication::processEvents();
    if (QTreeWidgetItem* row = pane->RowOf(metric)) return row->text(1).toDouble() * 1440 / 25.4;
    if (QTreeWidgetItem* row = pane->RowOf(inch)) return row->text(1).toDouble() * 1440;
    return -1.0;
  };
  ASSERT_GT(shown(40057, 40061), 0) << "the pane shows no position";
  for (uint32_t command : {32786u, 32786u, 32786u, 32786u, 32788u, 32787u}) {
    w.frame->OnCommand(command);
    SCOPED_TRACE(std::to_string(command) + " to " + std::to_string(w.doc->GetCurrentPageRotation()));
    const RECT f = FrameOf(box);
    // Within the pane's last decimal (0.1 mm or 0.01 in).
    EXPECT_NEAR(shown(40057, 40061), f.left, 15);
    EXPECT_NEAR(shown(40058, 40062), f.top, 15);
    EXPECT_NEAR(shown(40059, 40063), f.right - f.left, 15);
    EXPECT_NEAR(shown(40060, 40064), f.bottom - f.top, 15);
  }
}

// A box dragged in the grey beside a turned page is not made, as beside an upright one; one
// dragged on the page is.
TEST(TurnedPagePicture, ABoxDraggedBesideATurnedPageIsNotMade) {
  for (int turns : {0, 1, 2, 3}) {
    SCOPED_TRACE(turns * 90);
    Window w(Paper("two_pages.pdf"));
    ASSERT_TRUE(w.doc && w.view);
    for (int i = 0; i < turns; ++i) w.frame->OnCommand(32786);
    ShowWholePage(w);
    const SIZE page = w.doc->m_pPdfDocument->getRotationPageSize(1);
    const POINT corner = w.view->LogicalToDevice(POINT{page.cx, page.cy});
    const size_t before = w.doc->GetPage(1).size();
    // Below the page and right of it, where the view shows grey.
    int tried = 0;
    for (QPoint from : {QPoint(60, corner.y + 20), QPoint(corner.x + 20, 60)}) {
      if (from.x() + 150 >= w.Port()->width() || from.y() + 40 >= w.Port()->height()) continue;
      ++tried;
      w.frame->OnCommand(cmdid::kTextBoxSplit);
      w.Drag(from, from + QPoint(150, 40));
      w.frame->OnCommand(cmdid::kSelectMode);
      EXPECT_EQ(w.doc->GetPage(1).size(), before) << "from " << from.x() << "," << from.y();
    }
    EXPECT_GT(tried, 0);
    w.frame->OnCommand(cmdid::kTextBoxSplit);
    w.Drag(w.At(40, 60), w.At(200, 90));
    w.frame->OnCommand(cmdid::kSelectMode);
    ASSERT_EQ(w.doc->GetPage(1).size(), before + 1);
    const RECT f = FrameOf(w.doc->GetPage(1).back());
    EXPECT_LE(f.bottom, page.cy);
    EXPECT_LE(f.right, page.cx);
  }
}

}  // namespace turned_page_text_test
