// Trimming an image by its handles, objects fitted to printed frames on a
// click or over a range, and files dropped into the view.
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../window/tests/window_test_util.h"
#include "view_edit_fixture.h"
#include "commands/command_ids.h"
#include "commands/layout_analysis.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_image_object.h"
#include "pdfoutput/pw_layoutscan.h"

using viewtest::EditFixture;

namespace {

struct TrimDropFolder {
  std::filesystem::path path;
  TrimDropFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fp view drop-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TrimDropFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // A picture of w x h pixels at 96 dots per inch (15 twips a pixel).
  std::string Png(const std::string& name, int w, int h) const {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    const std::string file = (path / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
    return file;
  }
};

RECT RectOf(CPWObject* o) {
  RECT r{0, 0, 0, 0};
  o->GetRect(r, 1);
  return r;
}

bool NearRect(const RECT& a, const RECT& b, LONG tolerance) {
  return std::abs(a.left - b.left) <= tolerance && std::abs(a.top - b.top) <= tolerance &&
         std::abs(a.right - b.right) <= tolerance && std::abs(a.bottom - b.bottom) <= tolerance;
}

std::string ShowRect(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace

TEST(PageViewTrimming, HandlesTrimThePictureInOneStepAndAPressBesideEndsIt) {
  EditFixture f;
  TrimDropFolder folder;
  const std::string png = folder.Png("green.png", 200, 100);
  const POINT at{1440, 1440};
  ASSERT_TRUE(f.doc->AddObjPdfOrImage(icu::UnicodeString::fromUTF8(png), &at));
  auto* image = dynamic_cast<CPWImageObject*>(f.Last());
  ASSERT_TRUE(image);
  const RECT placed = RectOf(image);
  ASSERT_EQ(ShowRect(placed), "1440,1440,4440,2940");
  f.doc->DeselectAllExcept(-1);
  image->SetSelect(true, true);
  f.doc->m_pFocusedObject = image;
  const size_t steps = f.doc->m_undoList.size();

  f.frame->OnCommand(cmdid::kImageTrimming);
  ASSERT_EQ(f.doc->m_insertMode, 40);
  // The right edge's handle 40 pixels to the left: 600 twips of the picture go.
  f.Drag(f.At(296, 146), f.At(256, 146));
  EXPECT_EQ(ShowRect(RectOf(image)), "1440,1440,3840,2940");
  EXPECT_EQ(ShowRect(image->GetTrimRect()), "0,0,2400,1500");
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 1);
  EXPECT_EQ(f.doc->m_insertMode, 40) << "trimming goes on";
  EXPECT_TRUE(image->IsSelected());

  // The top-left handle down and right by 20 pixels trims from that corner
  // too (Ctrl: the corner does not keep the ratio).
  f.Drag(f.At(96, 96), f.At(116, 116), Qt::ControlModifier);
  EXPECT_EQ(ShowRect(RectOf(image)), "1740,1740,3840,2940");
  EXPECT_EQ(ShowRect(image->GetTrimRect()), "300,300,2400,1500");
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 2);

  // Dragging the body moves nothing while trimming.
  EXPECT_EQ(f.doc->m_insertMode, 40);
  EXPECT_TRUE(image->IsSelected());
  f.Drag(f.At(180, 160), f.At(230, 190));
  EXPECT_EQ(ShowRect(RectOf(image)), "1740,1740,3840,2940");
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 2);
  EXPECT_EQ(f.doc->m_insertMode, 40);

  f.frame->OnCommand(cmdid::kUndo);
  EXPECT_EQ(ShowRect(RectOf(image)), "1440,1440,3840,2940");
  f.frame->OnCommand(cmdid::kUndo);
  image = dynamic_cast<CPWImageObject*>(f.Last());
  ASSERT_TRUE(image);
  EXPECT_EQ(ShowRect(RectOf(image)), ShowRect(placed));

  // A press beside every object ends trimming and deselects.
  image->SetSelect(true, true);
  f.Click(f.At(700, 700));
  EXPECT_EQ(f.doc->m_insertMode, 0);
  EXPECT_FALSE(image->IsSelected());
}

namespace {

// The ruled table of the analysers' own tests (12 cells of 120/100/180 x
// 30 pt at x 72..472, y 120..240) opened as the paper, at 100 %.
struct GridFixture {
  GridFixture() {
    InstallPaperSegmentAnalyzers();
    frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->Create());
    frame->resize(1280, 1000);
    frame->show();
    frame->m_messageBox = [this](const QString& text, bool) {
      messages.push_back(text.toStdString());
      return true;
    };
    doc = frame->OpenDocumentFile(
        icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/layoutscan/tests/data/layout_grids.pdf"));
    EXPECT_TRUE(doc);
    if (!doc) return;
    view = frame->GetActiveChild()->GetPenwickView();
    view->SetZoomPercent(100);
    view->verticalScrollBar()->setValue(0);
    view->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
  }
  ~GridFixture() { SetSegmentAnalyzerFactory(nullptr); }
  // Client pixel of a point of the page given in points.
  QPoint Pt(double x, double y) const {
    const POINT o = view->GetPageOrigin();
    return QPoint(o.x + int(x * 96 / 72), o.y + int(y * 96 / 72));
  }
  void Click(QPoint at) {
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    for (QPoint p : {(from + to) / 2, to}) {
      QMouseEvent move(QEvent::MouseMove, QPointF(p), view->viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
  }
  std::vector<CPWObject*> OfType(int32_t type) {
    std::vector<CPWObject*> out;
    for (CPWObject* o : doc->GetPage(1))
      if (o->GetType() == type) out.push_back(o);
    return out;
  }
  std::unique_ptr<CMainFrame> frame;
  CPenwickDoc* doc = nullptr;
  CPenwickView* view = nullptr;
  std::vector<std::string> messages;
};

// The cell of the table at a row and a column, in twips.
RECT GridCell(int row, int col) {
  const int xs[] = {72, 192, 292, 472};
  return RECT{xs[col] * 20, (120 + 30 * row) * 20, xs[col + 1] * 20, (150 + 30 * row) * 20};
}

}  // namespace

TEST(PageViewFrames, ClicksAndRangesFitPrintedFrames) {
  GridFixture f;
  ASSERT_TRUE(f.doc);
  ASSERT_EQ(f.doc->m_currentPage, 1);

  // A rectangle click inside the second cell of the first row takes the cell.
  f.frame->OnCommand(cmdid::kRectangle);
  f.Click(f.Pt(240, 135));
  ASSERT_EQ(f.OfType(PWOBJ_RECT).size(), 1u);
  EXPECT_TRUE(NearRect(RectOf(f.OfType(PWOBJ_RECT)[0]), GridCell(0, 1), 30)) << ShowRect(RectOf(f.OfType(PWOBJ_RECT)[0]));
  EXPECT_EQ(f.doc->m_pFocusedObject, f.OfType(PWOBJ_RECT)[0]);
  EXPECT_TRUE(f.messages.empty());

  // The same click again makes nothing and says why.
  const size_t steps = f.doc->m_undoList.size();
  f.frame->OnCommand(cmdid::kRectangle);
  f.Click(f.Pt(240, 135));
  EXPECT_EQ(f.OfType(PWOBJ_RECT).size(), 1u);
  EXPECT_EQ(f.doc->m_undoList.size(), steps);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0], wintest::utf8(FormpenLoadString(22354)));

  // The text box by a click inside a frame opens the editor on the fitted box.
  f.frame->OnCommand(cmdid::kTextBoxByClick);
  ASSERT_EQ(f.doc->m_insertMode, 6);
  f.Click(f.Pt(400, 225));
  ASSERT_EQ(f.OfType(PWOBJ_TEXT).size(), 1u);
  CPWObject* box = f.OfType(PWOBJ_TEXT)[0];
  EXPECT_TRUE(NearRect(RectOf(box), GridCell(3, 2), 30)) << ShowRect(RectOf(box));
  EXPECT_EQ(f.doc->m_pEditingObject, box);
  f.doc->SetEditingObject(nullptr);

  // Field boxes over a range: one for each of the twelve cells, one step.
  const size_t before = f.doc->m_undoList.size();
  f.frame->OnCommand(cmdid::kFieldBoxRange);
  ASSERT_EQ(f.doc->m_insertMode, 26);
  f.Drag(f.Pt(60, 110), f.Pt(490, 250));
  const std::vector<CPWObject*> fields = f.OfType(PWOBJ_FIELDBOX);
  ASSERT_EQ(fields.size(), 12u);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      bool found = false;
      for (CPWObject* o : fields) found = found || NearRect(RectOf(o), GridCell(row, col), 30);
      EXPECT_TRUE(found) << row << "," << col;
    }
  EXPECT_EQ(f.doc->m_undoList.size(), before + 1);
  EXPECT_EQ(f.doc->m_insertMode % 2, 0);
  EXPECT_TRUE(f.view->GetDragFrames().empty());
}

namespace {

void DropOn(CPenwickView* view, QPoint at, const std::vector<std::string>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
  data.setUrls(urls);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The drop is handled once the drag has ended.
  QCoreApplication::processEvents();
}

}  // namespace

TEST(PageViewDrop, APictureIsPlacedAtTheDropOrOpenedAndOthersGoToTheFrame) {
  EditFixture f;
  TrimDropFolder folder;
  const std::string png = folder.Png("dropped picture.png", 64, 32);
  std::vector<std::string> asked;
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  f.view->askQuestion = [&](const QString& text) {
    asked.push_back(text.toStdString());
    return answer;
  };
  std::vector<std::string> opened;
  auto openedByFrame = f.view->onOpenDropped;
  f.view->onOpenDropped = [&](const std::vector<icu::UnicodeString>& paths) {
    for (const icu::UnicodeString& p : paths) opened.push_back(wintest::utf8(p));
  };

  // Yes: the picture at the drop point, one undo step.
  const size_t n = f.Count(), steps = f.doc->m_undoList.size();
  DropOn(f.view, f.At(192, 288), {png});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], wintest::utf8(FormpenLoadString(22506)));
  ASSERT_EQ(f.Count(), n + 1);
  EXPECT_EQ(f.Last()->GetType(), PWOBJ_IMAGE);
  EXPECT_EQ(ShowRect(RectOf(f.Last())), "2880,4320,3840,4800");
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 1);
  EXPECT_TRUE(opened.empty());

  // Cancel: nothing; No: the frame opens it.
  answer = QMessageBox::Cancel;
  DropOn(f.view, f.At(192, 288), {png});
  EXPECT_EQ(f.Count(), n + 1);
  EXPECT_TRUE(opened.empty());
  answer = QMessageBox::No;
  DropOn(f.view, f.At(192, 288), {png});
  EXPECT_EQ(f.Count(), n + 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], png);

  // A PDF, a file that is no picture and a file gone are not asked about:
  // the frame gets them whole.
  asked.clear();
  opened.clear();
  const std::string pdf = FORMPEN_SOURCE_DIR "/layoutscan/tests/data/layout_grids.pdf";
  const std::string text = (folder.path / "notes.txt").string();
  { std::ofstream(text) << "not a picture"; }
  const std::string gone = (folder.path / (std::string(300, 'x') + ".png")).string();
  for (const std::string& file : {pdf, text, gone}) DropOn(f.view, f.At(100, 100), {file});
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(opened, (std::vector<std::string>{pdf, text, gone}));
  EXPECT_EQ(f.Count(), n + 1);

  // No with the real frame: the picture opens as a document of its own.
  f.view->onOpenDropped = openedByFrame;
  answer = QMessageBox::No;
  CPenwickDoc* before = f.frame->GetActiveChild()->GetPenwickView()->GetDocument();
  DropOn(f.view, f.At(192, 288), {png});
  QCoreApplication::processEvents();
  ASSERT_TRUE(f.frame->GetActiveChild());
  EXPECT_NE(f.frame->GetActiveChild()->GetPenwickView()->GetDocument(), before);
  EXPECT_EQ(f.Count(), n + 1);
}
