// Ink in the page view with our kit (and the recording kit for the order of
// the start): strokes by mouse and tablet become one ink object when the
// drawing ends, at every commit point; cursors, the frame and undo.
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../../window/tests/window_test_util.h"
#include "view_edit_fixture.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/ink_data_list.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "gdi/gdi_cairo.h"
#include "ink/ink_draw_tool.h"
#include "inkkit/ink_kit_api.h"
#include "pageobjects/pw_inktool_object.h"
#include "fptest/run_command.h"

using viewtest::EditFixture;

namespace {

constexpr uint32_t kCmdZoomIn = 32778;
constexpr uint32_t kCmdFind = 33656;

std::string RunCommand(const std::string& command) { return fptest::RunCommand(command).text; }

// Wraps a path for the shell in single quotes; a quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. The temporary folder and the saved project
// both have spaces in their names, so unquoted they would fall apart into several arguments.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A temporary folder of the test's own as $TMPDIR, so that the files the
// commit makes can be listed.
struct InkTempDir {
  std::filesystem::path path;
  std::string previous;
  // Tells a TMPDIR that was unset from one that was set but empty, so that the destructor can put
  // back exactly what it found.
  bool hadPrevious = false;
  // The base folder is read while the old TMPDIR still holds, and mkdtemp then writes the unique
  // ending into the string in place. The old value is copied into a string before setenv, because
  // the pointer from getenv may not outlive the change.
  InkTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "fp view ink-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
    if (const char* old = std::getenv("TMPDIR")) previous = old, hadPrevious = true;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  // TMPDIR is put back before the folder goes, so that it does not name a deleted folder. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  ~InkTempDir() {
    if (hadPrevious) ::setenv("TMPDIR", previous.c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // Names of the top level only, without the contents of subfolders. As a set, two listings
  // compare equal whatever order the directory is read in.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.insert(e.path().filename().string());
    return names;
  }
};

// Our kit, loaded afresh for each test (its strokes and tablet state are
// process-wide).
struct InkViewTest : ::testing::Test {
  // Term comes first, so that the folder is set while no kit is in use and Init then loads from
  // it. A failed ASSERT here skips the test's body, but TearDown still runs.
  void SetUp() override {
    wintest::Environment();
    CInkDrawTool::Term();
    ASSERT_TRUE(CInkDrawTool::SetKitFolder(FORMPEN_KIT_DIR));
    ASSERT_TRUE(CInkDrawTool::Init());
  }
  void TearDown() override {
    CInkDrawTool::Term();
    CInkDrawTool::SetKitFolder("");
  }
};

// Looks at the document's current page only, and at the objects directly on it, in page order. A
// test that opens a document must therefore set m_currentPage before it calls this.
std::vector<CPWInkToolObject*> InkObjects(CPenwickDoc* doc) {
  std::vector<CPWInkToolObject*> out;
  for (CPWObject* o : doc->GetPage(doc->m_currentPage))
    if (auto* ink = dynamic_cast<CPWInkToolObject*>(o)) out.push_back(ink);
  return out;
}

// The points are page pixels at 100 % zoom, not client points; At converts them for the view's
// present scroll position.
void Stroke(EditFixture& f, QPoint from, QPoint to) { f.Drag(f.At(from.x(), from.y()), f.At(to.x(), to.y())); }

// The view's picture: the pixel at a client point as 0xRRGGBB.
uint32_t PixelAt(CPenwickView* view, int x, int y) {
  // The flush completes pending cairo drawing, so that the memory read below is up to date. The
  // point must lie inside the picture, since nothing here clips it.
  cairo_surface_t* s = view->RenderView();
  cairo_surface_flush(s);
  // The stride is in bytes, so it is added to the byte pointer before the cast to 32-bit pixels; a
  // row may be longer than its visible width.
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
  return row[x] & 0xFFFFFF;
}

// How many pixels of a client column between two rows are blue (the pen's).
int DarkRun(CPenwickView* view, int x, int y1, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; ++y) {
    const uint32_t p = PixelAt(view, x, y);
    // Blue must be strong and both red and green weak, so white paper (all three at 255) is not
    // counted, nor is an edge pixel that is blended mostly with the paper. Both end rows are
    // included: y - 30 to y + 30 looks at 61 pixels.
    if (((p >> 16) & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) > 160) ++n;
  }
  return n;
}

}  // namespace

TEST_F(InkViewTest, ThreeStrokesBecomeOneInkObjectThatSavesReopensAndUndoes) {
  // Declared before the fixture, so that TMPDIR already points here when the document is opened,
  // and the folder is removed only after the fixture has been destroyed.
  InkTempDir temp;
  EditFixture f;
  ASSERT_TRUE(f.doc);
  const std::set<std::string> before = temp.Listing();
  const size_t steps = f.doc->m_undoList.size();
  EXPECT_TRUE(doccmd::GetDocCommands().Update(*f.doc, cmdid::kInkTool).m_bEnabled);
  f.frame->OnCommand(cmdid::kInkTool);
  // 56 is the insert mode that the ink command sets; the tests use it to tell whether the tool is
  // still chosen.
  ASSERT_EQ(f.doc->m_insertMode, 56);
  EXPECT_EQ(doccmd::GetDocCommands().Update(*f.doc, cmdid::kInkTool).m_nCheck, 1);
  ASSERT_TRUE(f.view->IsInkDrawing());
  Stroke(f, {100, 100}, {200, 100});
  Stroke(f, {100, 120}, {200, 160});
  Stroke(f, {150, 90}, {150, 200});
  // Until the commit the strokes live in the kit alone, which is why the count comes from the tool
  // and the page is still empty.
  EXPECT_EQ(f.view->GetInkTool()->GetStrokeCount(), 3);
  EXPECT_TRUE(InkObjects(f.doc).empty()) << "nothing is made while writing";

  f.frame->OnCommand(cmdid::kSelectMode);
  EXPECT_FALSE(f.view->IsInkDrawing());
  EXPECT_EQ(f.doc->m_insertMode, 0);
  const std::vector<CPWInkToolObject*> made = InkObjects(f.doc);
  ASSERT_EQ(made.size(), 1u);
  CPWInkToolObject* ink = made[0];
  EXPECT_EQ(ink->GetType(), PWOBJ_INKTOOL);
  // Three strokes cost a single undo step, since the step belongs to the object and not to the
  // strokes.
  EXPECT_EQ(f.doc->m_undoList.size(), steps + 1);
  // The commit's two files are gone (the document keeps copies of its own).
  for (const std::string& name : temp.Listing()) {
    // The length test must come first: for a shorter name the start position would wrap round and
    // compare would throw.
    EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) << name;
    // A prefix test. It has to run before the project is saved, because the saved file's own name
    // also begins with "ink".
    EXPECT_FALSE(name.rfind("ink", 0) == 0) << name;
  }
  // The frame: the strokes' bounds in twips moved by the client area's corner.
  const POINT corner = f.view->DeviceToLogical(POINT{0, 0});
  RECT frame{0, 0, 0, 0};
  ink->GetRect(frame, 1);
  const RECT& bounds = ink->GetImageRect();
  // The image bounds count from the client area's corner and the frame from the page's, so each
  // side differs by the corner's logical position.
  EXPECT_EQ(frame.left, bounds.left + corner.x);
  EXPECT_EQ(frame.top, bounds.top + corner.y);
  EXPECT_EQ(frame.right, bounds.right + corner.x);
  EXPECT_EQ(frame.bottom, bounds.bottom + corner.y);
  // Page pixels 100..200 by 90..200, widened by the pen on each side.
  EXPECT_LE(frame.left, 1500);
  // At 100 % a pixel is 15 twips: x 100 gives 1500, x 200 gives 3000 and y 90 gives 1350. The 150
  // twips of slack allow the pen ten pixels beyond the points on either side.
  EXPECT_GE(frame.left, 1500 - 150);
  EXPECT_GE(frame.right, 3000);
  EXPECT_LE(frame.right, 3000 + 150);
  EXPECT_LE(frame.top, 1350);
  EXPECT_GE(frame.bottom, 3000);
  // The object holds only ids; the picture and the ink data sit in two lists of the document, and
  // both entries must exist for the object to be complete.
  ASSERT_TRUE(f.doc->m_imageList.GetImageHolder(ink->GetImageId()));
  ASSERT_TRUE(f.doc->m_inkDataList.GetInkToolDataHolder(ink->GetInkToolDataId()));

  // Saved: the package holds the picture and the ink data; the picture is a PNG.
  const std::filesystem::path saved = temp.path / "inked project.fpjx";
  ASSERT_TRUE(f.doc->SaveToXml(icu::UnicodeString::fromUTF8(saved.string())));
  const std::string listing = RunCommand("unzip -Z1 " + Quoted(saved.string()));
  std::vector<std::string> entries;
  // One entry per line: nl is set in the condition itself, and the loop ends when no newline is
  // left, so text after the last newline would be dropped.
  for (size_t at = 0, nl; (nl = listing.find('\n', at)) != std::string::npos; at = nl + 1)
    entries.push_back(listing.substr(at, nl - at));
  bool inkData = false;
  int pngs = 0;
  const std::filesystem::path unpacked = temp.path / "unpacked";
  for (const std::string& e : entries) {
    inkData = inkData || e.find("inktooldata") != std::string::npos || e.find("Files/ink") != std::string::npos;
    // The first eight bytes as hex. A picture is recognised by the PNG signature and not by its
    // name, so the test does not depend on how the package names its entries.
    const std::string bytes = RunCommand("unzip -p " + Quoted(saved.string()) + " " + Quoted(e) + " | head -c 8 | od -An -tx1");
    if (bytes.find("89 50 4e 47") != std::string::npos) {
      ++pngs;
      std::filesystem::create_directories(unpacked);
      // Numbered names keep the unpacked files in one flat folder, whatever folders the entry
      // names contain.
      const std::string file = (unpacked / ("p" + std::to_string(pngs) + ".png")).string();
      RunCommand("unzip -p " + Quoted(saved.string()) + " " + Quoted(e) + " > " + Quoted(file));
      // pngcheck reports a damaged file through its exit status, so this also catches a picture
      // with a good signature but broken contents.
      EXPECT_EQ(std::system(("pngcheck -q " + Quoted(file) + " > /dev/null").c_str()), 0) << e;
    }
  }
  EXPECT_TRUE(inkData) << listing;
  EXPECT_GE(pngs, 1) << listing;

  // Reopened, the object shows its picture and keeps its ink data.
  CPenwickDoc* reopened = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(saved.string()));
  ASSERT_TRUE(reopened);
  ASSERT_NE(reopened, f.doc);
  // InkObjects reads the current page, so the page with the ink is chosen explicitly in the
  // reopened document.
  reopened->m_currentPage = 1;
  const std::vector<CPWInkToolObject*> back = InkObjects(reopened);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(reopened->m_imageList.GetImageHolder(back[0]->GetImageId()));
  EXPECT_TRUE(reopened->m_inkDataList.GetInkToolDataHolder(back[0]->GetInkToolDataId()));
  RECT again{0, 0, 0, 0};
  back[0]->GetRect(again, 1);
  EXPECT_EQ(again.left, frame.left);
  EXPECT_EQ(again.bottom, frame.bottom);

  // Undo in the first document removes the object.
  f.frame->GetActiveChild();
  // Run on f.doc directly, because a command sent through the frame would go to the active
  // document, and another one has been opened since.
  doccmd::GetDocCommands().Execute(*f.doc, cmdid::kUndo);
  EXPECT_TRUE(InkObjects(f.doc).empty());
}

TEST_F(InkViewTest, LeavingWithoutAStrokeMakesNothingAndLeavesNoFile) {
  InkTempDir temp;
  EditFixture f;
  // Taken after the fixture is built, so that files made by opening the document do not count as
  // left behind by the ink tool.
  const std::set<std::string> before = temp.Listing();
  const size_t count = f.Count(), steps = f.doc->m_undoList.size();
  f.frame->OnCommand(cmdid::kInkTool);
  ASSERT_TRUE(f.view->IsInkDrawing());
  f.frame->OnCommand(cmdid::kSelectMode);
  EXPECT_FALSE(f.view->IsInkDrawing());
  EXPECT_EQ(f.Count(), count);
  EXPECT_EQ(f.doc->m_undoList.size(), steps);
  EXPECT_EQ(temp.Listing(), before);
}

// Each case writes one stroke and then does one thing that must turn it into an object. With
// goesOn the view commits and starts a fresh drawing at once; otherwise the tool ends.
TEST_F(InkViewTest, CommitPointsEndTheDrawingOrRestartIt) {
  EditFixture f;
  struct Case {
    const char* what;
    std::function<void()> act;
    bool continuous;  // the continuous flag while writing
    bool goesOn;      // the drawing restarts
  };
  CPenwickView* view = f.view;
  const Case cases[] = {
      {"mode change", [&] { f.frame->OnCommand(cmdid::kRectangle); }, false, false},
      {"right button",
       [&] {
         QContextMenuEvent e(QContextMenuEvent::Mouse, f.At(300, 300), f.Port()->mapToGlobal(f.At(300, 300)));
         QApplication::sendEvent(f.Port(), &e);
       },
       false, false},
      {"escape", [&] { QTest::keyClick(view, Qt::Key_Escape); }, false, false},
      {"view resize", [&] { view->resize(view->width() - 40, view->height() - 30); QCoreApplication::processEvents(); }, false, false},
      {"zoom", [&] { f.frame->OnCommand(kCmdZoomIn); }, false, false},
      {"search pane", [&] { view->OnCmdMsg(kCmdFind); }, false, false},
      {"frame maximised or restored",
       [&] {
         CChildFrame* child = f.frame->GetActiveChild();
         // Goes to whichever state the window is not in, so that there is a real change of state
         // whatever the earlier cases left.
         if (child->isMaximized()) child->showNormal();
         else child->showMaximized();
         QCoreApplication::processEvents();
       },
       false, false},
      {"page down, not continuous", [&] { QTest::keyClick(view, Qt::Key_PageDown); }, false, false},
      {"scroll, continuous", [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 40); }, true, true},
      {"wheel, continuous",
       [&] {
         QWheelEvent e(QPointF(f.At(300, 300)), f.Port()->mapToGlobal(QPointF(f.At(300, 300))), QPoint(0, 0),
                       QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(f.Port(), &e);
       },
       true, true},
      {"arrow key, continuous", [&] { QTest::keyClick(view, Qt::Key_Down); }, true, true},
      // Last: the preview stays open for the checks, so that it shows the strokes.
      {"print preview", [&] { ASSERT_TRUE(view->OnFilePrintPreview()); }, false, false},
  };
  // Zoom, scroll position, selection and mode are reset for every case, as the previous one may
  // have changed them and the stroke's points must be in view again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->SetZoomPercent(100);
    view->verticalScrollBar()->setValue(0);
    f.doc->DeselectAllExcept(-1);
    f.doc->SetInsertMode(0);
    f.frame->OnCommand(cmdid::kInkTool);
    ASSERT_TRUE(view->IsInkDrawing());
    f.doc->m_bContinuous = c.continuous;
    // Counted anew in each case, because the objects of earlier cases stay in the document.
    const size_t inks = InkObjects(f.doc).size();
    Stroke(f, {120, 300}, {220, 320});
    // An ASSERT inside act leaves only the lambda, so the checks below still run for that case.
    c.act();
    EXPECT_EQ(InkObjects(f.doc).size(), inks + 1);
    EXPECT_EQ(view->IsInkDrawing(), c.goesOn);
    if (c.goesOn) {
      EXPECT_EQ(f.doc->m_insertMode, 56);
      // Writing goes on: a second stroke and a second scroll make a second object.
      Stroke(f, {120, 300}, {220, 320});
      c.act();
      EXPECT_EQ(InkObjects(f.doc).size(), inks + 2);
      EXPECT_TRUE(view->IsInkDrawing());
      f.frame->OnCommand(cmdid::kSelectMode);
    } else {
      // Only "no longer ink" is tested, as the mode afterwards depends on the case: the rectangle
      // command chooses a tool of its own.
      EXPECT_NE(f.doc->m_insertMode, 56);
    }
    EXPECT_FALSE(view->IsInkDrawing());
  }
  ASSERT_TRUE(view->GetPreview());
  // The events are processed here so that the closing is dealt with while the fixture still
  // exists.
  view->GetPreview()->close();
  QCoreApplication::processEvents();
}

TEST_F(InkViewTest, ActivatingAnotherWindowCommitsAndCtrlZUndoesAStrokeInTheKit) {
  EditFixture f;
  f.frame->OnCommand(cmdid::kInkTool);
  ASSERT_TRUE(f.view->IsInkDrawing());
  Stroke(f, {100, 100}, {200, 100});
  Stroke(f, {100, 140}, {200, 140});
  const size_t steps = f.doc->m_undoList.size();
  // While writing, Ctrl+Z goes to the kit: the count falls from two to one, the document's undo
  // list keeps its length and the drawing stays open.
  QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.view->GetInkTool()->GetStrokeCount(), 1);
  EXPECT_EQ(f.doc->m_undoList.size(), steps);
  EXPECT_TRUE(f.view->IsInkDrawing());

  const size_t inks = InkObjects(f.doc).size();
  InkTempDir other;
  // A copy under another path gives the frame a second document to activate.
  std::filesystem::copy_file(wintest::utf8(viewtest::kEditExample), other.path / "second.fpjx");
  CPenwickDoc* second = f.frame->OpenDocumentFile(icu::UnicodeString::fromUTF8((other.path / "second.fpjx").string()));
  ASSERT_TRUE(second);
  QCoreApplication::processEvents();
  ASSERT_EQ(f.frame->GetActiveDoc(), second);
  EXPECT_FALSE(f.view->IsInkDrawing());
  // The one stroke left after the undo is committed to the document it was written in, although
  // another one is active by now.
  EXPECT_EQ(InkObjects(f.doc).size(), inks + 1);
}

TEST_F(InkViewTest, PressureWidensTabletStrokesAndTheMouseDrawsEven) {
  EditFixture f;
  QPointingDevice pen("pen", 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  // Sends one tablet packet to the viewport and returns whether it was accepted, that is, whether
  // the view took it as ink. A release carries no button, as with a real pen.
  auto tablet = [&](QEvent::Type type, QPoint at, double pressure) {
    QTabletEvent e(type, &pen, QPointF(at), f.Port()->mapToGlobal(QPointF(at)), pressure, 0, 0, 0, 0, 0,
                   Qt::NoModifier, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(f.Port(), &e);
    return e.isAccepted();
  };
  // Packets before any drawing are not the view's.
  EXPECT_FALSE(tablet(QEvent::TabletPress, f.At(100, 400), 0.5));

  // The kit hears of the tablet; a thick pen with pressure.
  auto* pen0 = dynamic_cast<CPWInkToolObject*>(f.doc->m_defaultObjects.Get(PWOBJ_INKTOOL));
  ASSERT_TRUE(pen0);
  pen0->SetPenWidth(5);
  pen0->SetPenColor(0xFF0000);  // blue (0x00BBGGRR)
  pen0->SetUsePressure(true);
  pen0->SetPenOpacity(0);
  // Sent before the tool starts, because the start decides between tablet and mouse; GetUseMouse
  // is checked right after it.
  f.view->GetInkTool()->GetPacket(kInkPacketDevice, 0);
  f.frame->OnCommand(cmdid::kInkTool);
  ASSERT_TRUE(f.view->IsInkDrawing());
  ASSERT_FALSE(f.view->GetInkTool()->GetUseMouse());
  const int y = 400;
  EXPECT_TRUE(tablet(QEvent::TabletPress, f.At(100, y), 0.2));
  // Twenty steps of 15 pixels, from x 115 to 400, while the pressure climbs from 0.24 to 1.0.
  for (int i = 1; i <= 20; ++i) EXPECT_TRUE(tablet(QEvent::TabletMove, f.At(100 + 15 * i, y), 0.2 + 0.04 * i));
  EXPECT_TRUE(tablet(QEvent::TabletRelease, f.At(400, y), 1.0));
  EXPECT_EQ(f.view->GetInkTool()->GetStrokeCount(), 1);
  // Both probes lie 30 pixels inside the ends, away from the caps: x 130 was written at pressure
  // 0.28 and x 370 at 0.92.
  const QPoint thin = f.At(130, y), thick = f.At(370, y);
  const int thinRun = DarkRun(f.view, thin.x(), thin.y() - 30, thin.y() + 30);
  const int thickRun = DarkRun(f.view, thick.x(), thick.y() - 30, thick.y() + 30);
  EXPECT_GT(thinRun, 0);
  // More than one row of difference is asked for, so that rounding at the line's edge cannot pass
  // as widening.
  EXPECT_GT(thickRun, thinRun + 1) << thinRun << " / " << thickRun;
  f.frame->OnCommand(cmdid::kSelectMode);

  // With the mouse the same line is even.
  CInkDrawTool::Term();
  // Reloading the kit makes it forget the tablet packet; otherwise the state kept for the whole
  // process would carry over into the mouse half.
  ASSERT_TRUE(CInkDrawTool::Init());
  f.frame->OnCommand(cmdid::kInkTool);
  ASSERT_TRUE(f.view->IsInkDrawing());
  ASSERT_TRUE(f.view->GetInkTool()->GetUseMouse());
  // 100 pixels below the first line, so the 30 pixels probed on each side cannot meet the ink
  // already on the page.
  const int y2 = 500;
  QTest::mousePress(f.Port(), Qt::LeftButton, Qt::NoModifier, f.At(100, y2));
  for (int i = 1; i <= 20; ++i) f.Move(f.At(100 + 15 * i, y2), Qt::NoModifier);
  QTest::mouseRelease(f.Port(), Qt::LeftButton, Qt::NoModifier, f.At(400, y2));
  const QPoint a = f.At(130, y2), b = f.At(370, y2);
  const int runA = DarkRun(f.view, a.x(), a.y() - 30, a.y() + 30);
  const int runB = DarkRun(f.view, b.x(), b.y() - 30, b.y() + 30);
  EXPECT_GT(runA, 0);
  EXPECT_LE(std::abs(runA - runB), 1) << runA << " / " << runB;
  f.frame->OnCommand(cmdid::kSelectMode);
}

TEST_F(InkViewTest, CursorsAndTheRedFrameWhileWriting) {
  EditFixture f;
  using R = CPenwickView::CursorRole;
  auto* pen = dynamic_cast<CPWInkToolObject*>(f.doc->m_defaultObjects.Get(PWOBJ_INKTOOL));
  ASSERT_TRUE(pen);
  pen->SetPenOpacity(0);
  struct Case {
    bool tablet;
    int penType;
    R role;
  };
  // The role depends on two things: tablet or mouse, and pen type 2 (marker) or not.
  const Case cases[] = {{false, 0, R::kInkMouse}, {false, 2, R::kInkMouseMarker}, {true, 0, R::kInkTablet},
                        {true, 2, R::kInkTabletMarker}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tablet) + "/" + std::to_string(c.penType));
    // Clears the tablet state of the case before, so that each case begins as a mouse until it
    // sends its own device packet.
    CInkDrawTool::Term();
    ASSERT_TRUE(CInkDrawTool::Init());
    if (c.tablet) f.view->GetInkTool()->GetPacket(kInkPacketDevice, 0);
    pen->SetPenType(c.penType);
    f.frame->OnCommand(cmdid::kInkTool);
    ASSERT_TRUE(f.view->IsInkDrawing());
    // SetPenAlphaPercent of an opaque pen resets the kit's pen type; the pen's own type comes back.
    f.view->GetInkTool()->SetPenType(c.penType);
    f.Move(f.At(300, 300), Qt::NoModifier);
    EXPECT_EQ(f.view->GetCursorRole(), c.role);
    // A point outside the client area: there the forbidden cursor replaces the pen's, although the
    // drawing goes on.
    f.Move(QPoint(-5, -5), Qt::NoModifier);
    EXPECT_EQ(f.view->GetCursorRole(), R::kForbidden);
    f.frame->OnCommand(cmdid::kSelectMode);
  }

  // The dashed red frame along the client area's inside, gone afterwards.
  f.frame->OnCommand(cmdid::kInkTool);
  ASSERT_TRUE(f.view->IsInkDrawing());
  // Asks for the layer to be drawn again, so that the picture read below shows the present state
  // of the frame; the same is done after the tool ends.
  f.view->InvalidateMiddleground();
  const RECT c = f.view->GetClientRect();
  // Counts pure red in the top two rows over the whole width, so two solid rows would give exactly
  // 2 * c.right.
  auto redOnTop = [&] {
    int red = 0;
    for (int x = 0; x < c.right; ++x)
      for (int y : {0, 1})
        if (PixelAt(f.view, x, y) == 0xFF0000) ++red;
    return red;
  };
  const int red = redOnTop();
  // For a width of 800 the count must lie between 200 and 1600: enough for a frame, too few for an
  // unbroken one.
  EXPECT_GT(red, c.right / 4);
  EXPECT_LT(red, 2 * c.right) << "dashed, not solid";
  int leftRed = 0;
  for (int y = 0; y < c.bottom; ++y) leftRed += PixelAt(f.view, 1, y) == 0xFF0000;
  EXPECT_GT(leftRed, c.bottom / 8);
  f.frame->OnCommand(cmdid::kSelectMode);
  f.view->InvalidateMiddleground();
  EXPECT_EQ(redOnTop(), 0);
}

// A plain TEST, because the InkViewTest fixture would load the kit that has to be absent here.
TEST(InkViewStart, WithoutTheKitTheToolIsOffAndAPressSelects) {
  wintest::Environment();
  CInkDrawTool::Term();
  // A writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/fp no kit XXXXXX";
  const std::string empty = ::mkdtemp(tmpl);
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(empty));
  {
    // The inner block destroys the document and its view before the kit folder is changed and the
    // empty one deleted.
    EditFixture f;
    f.doc->DeselectAllExcept(-1);
    CPWObject* r = f.Put(PWOBJ_RECT, 300, 300, 360, 340);
    EXPECT_FALSE(CInkDrawTool::Init());
    f.frame->OnCommand(cmdid::kInkTool);
    EXPECT_EQ(f.doc->m_insertMode, 0);
    EXPECT_FALSE(f.view->IsInkDrawing());
    EXPECT_FALSE(f.view->StartInkDrawing());
    EXPECT_FALSE(doccmd::GetDocCommands().Update(*f.doc, cmdid::kInkTool).m_bEnabled);
    // The middle of the rectangle's left edge (x 300, y between 300 and 340). As the mode stayed
    // 0, the press is an ordinary selecting click.
    f.Click(f.At(300, 320));
    EXPECT_TRUE(r->IsSelected());
  }
  CInkDrawTool::SetKitFolder("");
  std::filesystem::remove_all(empty);
}

TEST(InkViewStart, TheRecordingKitHearsTheStartInOrder) {
  wintest::Environment();
  CInkDrawTool::Term();
  ASSERT_TRUE(CInkDrawTool::SetKitFolder(FORMPEN_TEST_KITS "/recording"));
  ASSERT_TRUE(CInkDrawTool::Init());
  // RTLD_NOLOAD returns a handle only if the library is already loaded. The functions found
  // through it thus belong to the very copy that Init loaded and share its log.
  void* lib = dlopen(FORMPEN_TEST_KITS "/recording/InkDrawTool.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(lib);
  auto log = reinterpret_cast<const char* (*)()>(dlsym(lib, "StubLog"));
  auto clear = reinterpret_cast<void (*)()>(dlsym(lib, "StubClear"));
  auto set = reinterpret_cast<void (*)(int32_t, int32_t, int32_t, int32_t)>(dlsym(lib, "StubSet"));
  {
    EditFixture f;
    auto* pen = dynamic_cast<CPWInkToolObject*>(f.doc->m_defaultObjects.Get(PWOBJ_INKTOOL));
    ASSERT_TRUE(pen);
    pen->SetPenType(2);
    pen->SetPenWidth(4);
    pen->SetPenColor(0x0000FF);
    pen->SetPenOpacity(50);
    pen->SetUsePressure(true);
    struct Case {
      int tablet;      // what TabletOpen answers
      bool byMouse;    // the settings' bit 0x1000
      const char* useMouse, *pressure;
    };
    // The mouse is used when the settings ask for it or the tablet does not open. Pressure goes on
    // only with the tablet, though the pen asks for it in all three cases.
    const Case cases[] = {{1, false, "SetUseMouse(0)", "SetUsePressure(1)"},
                          {1, true, "SetUseMouse(1)", "SetUsePressure(0)"},
                          {0, false, "SetUseMouse(1)", "SetUsePressure(0)"}};
    CPWSettings own;
    CPWSettings* installed = GetAppContext().settings;
    // Uses the application's settings if there are any, else a local object. The old pointer and
    // flags are put back at the end, as the local object does not outlive this block.
    CPWSettings* settings = installed ? installed : &own;
    GetAppContext().settings = settings;
    const int32_t flags = settings->m_optionFlags;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.useMouse);
      set(c.tablet, 0, 16, 8);
      settings->m_optionFlags = c.byMouse ? (flags | 0x1000) : (flags & ~0x1000);
      // The eraser chosen before a drawing starts goes back to the pen.
      pen->SetPenType(2);
      // Cleared only after the settings and the pen are prepared, so that the log begins with the
      // first call of the start itself.
      clear();
      ASSERT_TRUE(f.view->StartInkDrawing());
      EXPECT_EQ(pen->GetPenType(), 0);
      const RECT r = f.view->GetClientRect();
      // The order of the calls is part of the check. The opacity of 50 arrives as alpha 127 (half
      // of 255, cut down), and the pen type goes to 0 first and to 1 just before the alpha is set.
      const std::string expected = "TabletOpen(w,0,0," + std::to_string(r.right) + "," + std::to_string(r.bottom) +
                                   ");SetScale(1.00);" + c.useMouse + ";SetPenType(0);SetPenColor(0000ff);" +
                                   "SetPenType(1);SetPenColorAlpha(127);" + c.pressure + ";SetPenWidth(4);SetMemHDC(dc);";
      // Only the beginning of the log is compared, so calls made after SetMemHDC do not matter.
      EXPECT_EQ(std::string(log()).substr(0, expected.size()), expected) << log();
      // Activated while writing: the tablet comes to the top.
      clear();
      f.view->OnActivateView();
      EXPECT_NE(std::string(log()).find("TabletOverlap(1)"), std::string::npos) << log();
      // Ends the drawing, so that the next case goes through a complete start again.
      f.view->CommitInkStrokes(false);
    }
    settings->m_optionFlags = flags;
    GetAppContext().settings = installed;
  }
  // Gives back the reference taken by dlopen above, which would otherwise keep the library loaded
  // after Term.
  dlclose(lib);
  CInkDrawTool::Term();
  CInkDrawTool::SetKitFolder("");
}
