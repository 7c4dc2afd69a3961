// A page of many text boxes in the page view: a click's selection, a drag of
// one box, a key typed into a box and a wheel step draw only the objects that
// meet the area they change (never the whole page again), and the picture so
// made is the one a whole new drawing makes, pixel for pixel, in the page view
// and in its thumbnail.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <tuple>
#include <thread>
#include <vector>

#include "document/page_index.h"
#include "gdi/gdi_draw.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_text_object.h"
#include "view/view_text_edit.h"
#include "view_edit_fixture.h"
#include "window/thumbnail_view.h"

namespace {

using viewtest::EditFixture;

// The ids of the boxes drawn since the last Reset, and the clip box (page twips) each was drawn in.
std::vector<int32_t> g_drawn;
std::vector<RECT> g_clips;
// Draws that each outlast a turn of the page view and of the thumbnail: a turn that draws
// between events stops after its first box, however fast or loaded the machine. As many as a
// few turns take (a drawing that does not yield ends after them, and its test fails).
int g_slowDraws = 0;
constexpr int kSlowDraws = 1000;
constexpr auto kLongerThanATurn = std::chrono::milliseconds(30);

class CountedBox : public CPWTextObject {
public:
  CountedBox(int32_t id, const RECT& r) : CPWTextObject(false, id, r) {}
  void Draw(CPWCanvas& canvas) override {
    g_drawn.push_back(GetId());
    RECT clip{0, 0, 0, 0};
    if (auto* screen = dynamic_cast<CPWGdiCanvas*>(&canvas)) GetClipBox(screen->m_hDC, &clip);
    g_clips.push_back(clip);
    if (g_slowDraws > 0 && g_slowDraws--) std::this_thread::sleep_for(kLongerThanATurn);
    CPWTextObject::Draw(canvas);
  }
};

// The grid of make_project.py: 40 x 60 cells of 280 x 220 twips, as many
// layers as it takes.
constexpr int kColumns = 40, kRows = 60, kLayers = 10;
constexpr int32_t kFirstId = 100000;

RECT Cell(int column, int row) {
  const LONG x = 400 + column * 280, y = 600 + row * 220;
  return RECT{x, y, x + 260, y + 200};
}

// The views and panes hear of the document's changes, as in the program.
struct MainWindowOn {
  MainWindowOn() { GetAppContext().hasMainWindow = true; }
  ~MainWindowOn() { GetAppContext().hasMainWindow = false; }
};

struct BoxPage : MainWindowOn, EditFixture {
  BoxPage() {
    CPWObjectArray& page = doc->GetPage(1);
    int32_t id = kFirstId;
    for (int layer = 0; layer < kLayers; ++layer)
      for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
          auto* box = new CountedBox(id, Cell(column, row));
          box->SetText(icu::UnicodeString::fromUTF8("T" + std::to_string(id)), false);
          page.push_back(box);
          ++id;
        }
    doc->DeselectAllExcept(-1);
    doc->UpdateAllViews(UpdateHint::kRedraw, nullptr);
    g_drawn.clear();
    Paint();
    EXPECT_GT(g_drawn.size(), static_cast<size_t>(kColumns * kRows * kLayers / 2));
  }
  // What the window shows now, painted.
  cairo_surface_t* Paint() {
    QCoreApplication::processEvents();
    return view->RenderView();
  }
  // The thumbnail's pictures drawn as far as the paints asked: it draws them
  // a band at a time between events, which a slow machine would still be
  // doing when the next step counts the boxes drawn.
  void Settle() {
    QCoreApplication::processEvents();
    PWThumbnailCtrl* ctrl = frame->GetThumbnailView()->GetCurrentCtrl();
    if (ctrl) { EXPECT_TRUE(QTest::qWaitFor([ctrl] { return !ctrl->HasPicturesQueued(); }, 600000)); }
  }
  CPWObject* Box(int column, int row, int layer) { return doc->FindObjectById(kFirstId + (layer * kRows + row) * kColumns + column); }
  QPoint Centre(const RECT& r) {
    const POINT p = view->LogicalToDevice(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return QPoint(p.x, p.y);
  }
  RECT Device(const RECT& twips) {
    const POINT a = view->LogicalToDevice(POINT{twips.left, twips.top});
    const POINT b = view->LogicalToDevice(POINT{twips.right, twips.bottom});
    return RECT{a.x, a.y, b.x, b.y};
  }
  // Every box drawn since the reset lies within `reach` pixels of one of the
  // client rectangles, and at least one was drawn.
  void ExpectDrawnNear(const std::vector<RECT>& areas, int reach, const char* what) {
    EXPECT_FALSE(g_drawn.empty()) << what;
    // Far fewer than the page holds: no whole drawing.
    EXPECT_LT(g_drawn.size(), static_cast<size_t>(kColumns * kRows * kLayers / 4)) << what;
    for (int32_t id : g_drawn) {
      CPWObject* o = doc->FindObjectById(id);
      ASSERT_TRUE(o);
      RECT r{0, 0, 0, 0};
      o->GetRect(r, 1);
      const RECT d = Device(r);
      bool near = false;
      for (const RECT& a : areas)
        near = near || (d.left <= a.right + reach && a.left - reach <= d.right && d.top <= a.bottom + reach &&
                        a.top - reach <= d.bottom);
      ASSERT_TRUE(near) << what << ": box " << id << " drawn at " << d.left << "," << d.top;
    }
  }
  // The picture as it is against the whole middle ground drawn again over
  // the kept paper, and against a whole new drawing, paper too, on the page's
  // pixels. At a ratio such as 1.5 the page's edge falls inside a device
  // pixel, which the kept paper and a new one cover alike only to within a
  // level: those rows and columns are left out.
  void ExpectLikeANewDrawing(const char* what) {
    cairo_surface_t* s = Paint();
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<unsigned char> kept(cairo_image_surface_get_data(s), cairo_image_surface_get_data(s) + size_t(h) * stride);
    const double ratio = view->viewport()->devicePixelRatioF();
    const POINT o = view->GetPageOrigin();
    const SIZE size = view->GetRotationPageSize(1);
    const double k = view->GetZoomRatio() * 96 / 1440;
    const double edges[4] = {o.x * ratio, o.y * ratio, (o.x + std::ceil(size.cx * k - 1e-9)) * ratio,
                             (o.y + std::ceil(size.cy * k - 1e-9)) * ratio};
    auto onEdge = [](double edge, int v) { return edge != std::floor(edge) && v == static_cast<int>(std::floor(edge)); };
    auto differ = [&](cairo_surface_t* other, bool pageOnly) {
      cairo_surface_flush(other);
      EXPECT_EQ(cairo_image_surface_get_height(other), h);
      size_t n = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (onEdge(edges[0], x) || onEdge(edges[2], x) || onEdge(edges[1], y) || onEdge(edges[3], y)) continue;
          if (pageOnly && (x < edges[0] || y < edges[1] || x >= edges[2] || y >= edges[3])) continue;
          n += std::memcmp(&kept[size_t(y) * stride + size_t(x) * 4],
                           cairo_image_surface_get_data(other) + size_t(y) * stride + size_t(x) * 4, 4) != 0;
        }
      return n;
    };
    view->InvalidateMiddleground();
    EXPECT_EQ(differ(view->RenderView(), false), 0u) << what << ": against the middle ground drawn again";
    view->ResetView(true, false);
    EXPECT_EQ(differ(view->RenderView(), true), 0u) << what << ": against a new drawing";
  }
};

TEST(PageViewAreas, ClickDragKeyAndWheelDrawOnlyWhatMeetsTheirArea) {
  BoxPage f;
  // A click selects the topmost box under it (the last layer's).
  CPWObject* top = f.Box(6, 8, kLayers - 1);
  const RECT at = f.Device(f.Rect(top));
  f.Settle();
  g_drawn.clear();
  QTest::mousePress(f.Port(), Qt::LeftButton, Qt::NoModifier, f.Centre(f.Rect(top)));
  f.Paint();
  EXPECT_TRUE(top->IsSelected());
  f.ExpectDrawnNear({at}, 24, "click");
  QTest::mouseRelease(f.Port(), Qt::LeftButton, Qt::NoModifier, f.Centre(f.Rect(top)));
  f.Paint();
  f.ExpectLikeANewDrawing("after the click");

  // A key typed into the box the click opened.
  ASSERT_TRUE(f.view->GetEditBox() && f.view->GetEditBox()->IsVisible());
  f.Settle();
  g_drawn.clear();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_TRUE(editor);
  QTest::keyClick(editor, Qt::Key_X);
  QTest::keyClick(editor, Qt::Key_Escape);
  f.Paint();
  const icu::UnicodeString typed = dynamic_cast<CPWTextObject*>(top)->GetValueText();
  EXPECT_TRUE(typed.indexOf(u'x') >= 0 || typed.indexOf(u'X') >= 0);
  f.ExpectDrawnNear({at}, 24, "key");
  QTest::keyClick(f.Port(), Qt::Key_Escape);
  f.Paint();

  // A drag of another box three cells right and a row down.
  CPWObject* moved = f.Box(12, 14, kLayers - 1);
  const RECT before = f.Rect(moved);
  const RECT from = f.Device(before);
  const QPoint grab = f.Centre(before);
  const QPoint drop = grab + QPoint(f.Centre(Cell(15, 15)).x() - f.Centre(Cell(12, 14)).x(),
                                    f.Centre(Cell(15, 15)).y() - f.Centre(Cell(12, 14)).y());
  QTest::mousePress(f.Port(), Qt::LeftButton, Qt::NoModifier, grab);
  f.Paint();
  f.Move((grab + drop) / 2, Qt::NoModifier);
  f.Move(drop, Qt::NoModifier);
  f.Paint();
  f.Settle();
  g_drawn.clear();
  QTest::mouseRelease(f.Port(), Qt::LeftButton, Qt::NoModifier, drop);
  f.Paint();
  const RECT after = f.Rect(moved);
  EXPECT_NE(after.left, before.left);
  EXPECT_NE(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  f.ExpectDrawnNear({from, f.Device(after)}, 24, "drag");
  f.ExpectLikeANewDrawing("after the drag");

  // A wheel step down: only what comes into view at the bottom is drawn.
  QScrollBar* bar = f.view->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100);
  const int scrolled = bar->value();
  f.Settle();
  g_drawn.clear();
  const QPoint over = f.Centre(Cell(20, 20));
  QWheelEvent wheel(QPointF(over), f.Port()->mapToGlobal(QPointF(over)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.Port(), &wheel);
  f.Paint();
  const int step = bar->value() - scrolled;
  ASSERT_GT(step, 0);
  const int h = f.Port()->height(), w = f.Port()->width();
  // The uncovered strip, and the selected box's hatched band drawn again.
  f.ExpectDrawnNear({RECT{0, h - step, w, h}, f.Device(f.Rect(moved))}, 24, "wheel");
  f.ExpectLikeANewDrawing("after the wheel step");

  // Another with a row of selected boxes, whose bands are drawn again as one area.
  for (int column = 0; column < 30; ++column) f.Box(column, 22, kLayers - 1)->SetSelect(true, false);
  f.Paint();
  QApplication::sendEvent(f.Port(), &wheel);
  f.Paint();
  ASSERT_GT(bar->value() - scrolled, step);
  f.ExpectLikeANewDrawing("after a wheel step with many selected");
}

// Hears the repaints the document asks of its panes.
struct RepaintCounter : DocumentObserver {
  RepaintCounter() { GetAppContext().panes.push_back(this); }
  ~RepaintCounter() override { std::erase(GetAppContext().panes, static_cast<DocumentObserver*>(this)); }
  void OnUpdate(CPenwickDoc*, UpdateHint, void*) override {}
  void OnInvalidatePage(CPenwickDoc*, const PageArea&) override { ++count; }
  int count = 0;
};

// Select all, Delete, undo and redo on the page of many boxes: one repaint
// each (not one for each object), each box drawn at most once, the page as it
// was after the undo with the very objects it held (the records move them, no
// copies are kept), and the redo taking them off again.
TEST(PageViewAreas, SelectAllDeleteUndoRedoRepaintOnceAndKeepTheObjectsOnce) {
  BoxPage f;
  f.Settle();
  const CPWObjectArray before = f.doc->GetPage(1);
  ASSERT_GE(before.size(), static_cast<size_t>(kColumns * kRows * kLayers));
  // Locked objects stay.
  const size_t locked = std::count_if(before.begin(), before.end(), [](CPWObject* o) { return o->IsLocked(); });
  auto state = [&] {
    std::vector<std::pair<int32_t, LONG>> s;
    for (CPWObject* o : f.doc->GetPage(1)) s.push_back({o->GetId(), f.Rect(o).left * 100000 + f.Rect(o).top});
    return s;
  };
  const auto original = state();
  RepaintCounter repaints;
  // The boxes the page view draws alone are counted: the thumbnail is kept
  // from painting (what it is asked to repaint is counted above).
  PWThumbnailCtrl* thumbnail = f.frame->GetThumbnailView()->GetCurrentCtrl();
  ASSERT_TRUE(thumbnail);
  thumbnail->viewport()->setUpdatesEnabled(false);
  f.view->setFocus();
  f.frame->activateWindow();
  // The thumbnails show no selection: select all leaves them as they are.
  struct Step {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    size_t objects;
    int paneRepaints;
  };
  const Step steps[] = {{"select all", Qt::Key_A, Qt::ControlModifier, before.size(), 0},
                        {"delete", Qt::Key_Delete, Qt::NoModifier, locked, 1},
                        {"undo", Qt::Key_Z, Qt::ControlModifier, before.size(), 1},
                        {"redo", Qt::Key_Y, Qt::ControlModifier, locked, 1},
                        {"undo again", Qt::Key_Z, Qt::ControlModifier, before.size(), 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    repaints.count = 0;
    g_drawn.clear();
    g_clips.clear();
    QTest::keyClick(f.view, step.key, step.mods);
    f.Paint();
    EXPECT_EQ(f.doc->GetPage(1).size(), step.objects);
    EXPECT_EQ(repaints.count, step.paneRepaints);
    // A paint draws the page in bands between events, each clipped to its band: a box is drawn
    // once in each band it meets itself (its handles reaching one beside it draw there alone),
    // never again for a repaint.
    ASSERT_EQ(g_clips.size(), g_drawn.size());
    const SIZE reach = f.view->DeviceToLogicalSize(SIZE{4, 4});
    std::vector<std::tuple<int32_t, LONG, LONG, LONG, LONG>> drawn;
    for (size_t i = 0; i < g_drawn.size(); ++i) {
      // The box's frame and its line's reach, no handles.
      const RECT r = PageObjectIndex::IndexedFrame(*f.doc->FindObjectById(g_drawn[i]), {}), c = g_clips[i];
      ASSERT_TRUE(r.left - reach.cx <= c.right && c.left <= r.right + reach.cx && r.top - reach.cy <= c.bottom &&
                  c.top <= r.bottom + reach.cy)
          << "box " << g_drawn[i] << " drawn in a band it does not meet, from " << c.top << " to " << c.bottom;
      drawn.emplace_back(g_drawn[i], c.left, c.top, c.right, c.bottom);
    }
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end()) << "a box drawn twice in one band";
    // Every box's handles over the boxes drawn after it: the picture the bands made is the one
    // a whole drawing makes.
    if (step.key == Qt::Key_A) f.ExpectLikeANewDrawing("after select all");
    if (step.key == Qt::Key_Z) f.ExpectLikeANewDrawing("after the undo");
  }
  EXPECT_EQ(state(), original);
  EXPECT_EQ(f.doc->GetPage(1), before);
  for (CPWObject* o : f.doc->GetPage(1)) ASSERT_TRUE(o->IsSelected());
  ASSERT_EQ(f.doc->m_redoList.size(), 1u);
  EXPECT_TRUE(f.doc->m_redoList.back()->m_objects.empty()) << "the redo step keeps copies";
  // Deselected (a click beside the page) without a repaint of the panes.
  repaints.count = 0;
  f.doc->DeselectAllExcept(-1);
  EXPECT_EQ(repaints.count, 0);
  for (CPWObject* o : f.doc->GetPage(1)) ASSERT_FALSE(o->IsSelected());
  thumbnail->viewport()->setUpdatesEnabled(true);
  f.Settle();
}

// The index answers as a look at every object would, through moves, adds,
// removals and a new order.
TEST(PageViewAreas, IndexFollowsThePageThroughChanges) {
  BoxPage f;
  CPWObjectArray& page = f.doc->GetPage(1);
  PageObjectIndex index;
  const PageObjectIndex::Reach reach;
  auto expectLikeAScan = [&](const RECT& area) {
    index.Sync(page, reach);
    std::vector<CPWObject*> found, scanned;
    index.Query(area, found);
    for (CPWObject* o : page) {
      const RECT r = PageObjectIndex::IndexedFrame(*o, reach);
      if (r.left <= area.right && area.left <= r.right && r.top <= area.bottom && area.top <= r.bottom)
        scanned.push_back(o);
    }
    EXPECT_EQ(found, scanned) << area.left << "," << area.top;
  };
  const RECT probes[] = {{0, 0, 2000, 2000}, {5000, 7000, 5100, 7100}, {-9000, -9000, -8000, -8000},
                         {0, 0, 20000, 20000}, {11000, 13000, 60000, 60000}};
  for (const RECT& r : probes) expectLikeAScan(r);
  // Moved far and off the page, resized over many cells, then the index told.
  page[7]->SetRect(RECT{-30000, -30000, -29000, -29000}, false);
  page[70]->SetRect(RECT{100, 100, 11000, 16000}, false);
  page[700]->SetRect(RECT{90000, 90000, 90100, 90100}, false);
  index.MarkChanged();
  for (const RECT& r : probes) expectLikeAScan(r);
  expectLikeAScan(RECT{-31000, -31000, -29500, -29500});
  expectLikeAScan(RECT{89000, 89000, 95000, 95000});
  // Added, removed and put in another order: found without being told.
  auto* added = new CountedBox(kFirstId - 1, RECT{5000, 7000, 5050, 7050});
  page.insert(page.begin() + 3, added);
  expectLikeAScan(RECT{5000, 7000, 5100, 7100});
  std::swap(page[10], page[2000]);
  delete page[5];
  page.erase(page.begin() + 5);
  for (const RECT& r : probes) expectLikeAScan(r);
}

// The pixels of a picture.
std::vector<unsigned char> Bytes(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return std::vector<unsigned char>(data, data + size_t(cairo_image_surface_get_height(s)) * cairo_image_surface_get_stride(s));
}

// A new picture of the page is drawn over many turns of the event loop: the
// first turn draws a band of it, and a click posted meanwhile is answered
// while the rest is still to draw.
TEST(PageViewAreas, ThumbnailPictureYieldsToInput) {
  BoxPage f;
  f.Settle();
  PWThumbnailCtrl* ctrl = f.frame->GetThumbnailView()->GetCurrentCtrl();
  ASSERT_TRUE(ctrl);
  ctrl->InvalidatePage(1);
  g_drawn.clear();
  g_slowDraws = kSlowDraws;
  ASSERT_TRUE(QTest::qWaitFor([] { return !g_drawn.empty(); }, 600000));
  EXPECT_LT(g_drawn.size(), static_cast<size_t>(kColumns * kRows * kLayers / 2));
  EXPECT_TRUE(ctrl->HasPicturesQueued());
  CPWObject* top = f.Box(6, 8, kLayers - 1);
  const QPoint at = f.Centre(f.Rect(top));
  QCoreApplication::postEvent(f.Port(), new QMouseEvent(QEvent::MouseButtonPress, QPointF(at), f.Port()->mapToGlobal(QPointF(at)),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::processEvents();
  EXPECT_TRUE(top->IsSelected());
  EXPECT_TRUE(ctrl->HasPicturesQueued()) << "the click waited for the whole picture";
  g_slowDraws = 0;
  QTest::mouseRelease(f.Port(), Qt::LeftButton, Qt::NoModifier, at);
  f.Settle();
  EXPECT_FALSE(ctrl->HasPicturesQueued());
}

// Select all repaints the whole page in the page view over many turns of the event loop, each
// band shown once whole: a key posted while the first bands are drawn is answered before the
// picture is whole, a click's part is drawn before the bands left, and the picture the turns
// finish is the one a whole new drawing makes.
TEST(PageViewAreas, PagePaintYieldsToInput) {
  BoxPage f;
  f.Settle();
  PWThumbnailCtrl* thumbnail = f.frame->GetThumbnailView()->GetCurrentCtrl();
  ASSERT_TRUE(thumbnail);
  thumbnail->viewport()->setUpdatesEnabled(false);
  f.view->setFocus();
  f.frame->activateWindow();
  const size_t boxes = f.doc->GetPage(1).size();
  g_drawn.clear();
  g_slowDraws = kSlowDraws;
  QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
  for (CPWObject* o : f.doc->GetPage(1)) ASSERT_TRUE(o->IsSelected());
  ASSERT_TRUE(QTest::qWaitFor([] { return !g_drawn.empty(); }, 600000));
  EXPECT_TRUE(f.view->HasPaintQueued());
  // A key that deselects every box, posted while the page paints.
  QCoreApplication::postEvent(f.view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  QCoreApplication::processEvents();
  for (CPWObject* o : f.doc->GetPage(1)) ASSERT_FALSE(o->IsSelected()) << "the key waited";
  EXPECT_LT(g_drawn.size(), boxes / 2) << "the key waited for the whole picture";
  EXPECT_TRUE(f.view->HasPaintQueued());
  // A box in the window's lower half selected by a click (Control held) while the page paints
  // again from its top: the box's part is drawn before the bands left reach its row (after half
  // the page's boxes).
  const int height = f.Port()->height();
  int row = 0;
  while (row < kRows && f.Device(Cell(0, row)).top < height / 2) ++row;
  ASSERT_LT(row, kRows);
  CPWObject* clicked = f.Box(3, row, kLayers - 1);
  ASSERT_LT(f.Device(f.Rect(clicked)).bottom, height);
  // Once the bands of the deselected page have begun.
  g_drawn.clear();
  ASSERT_TRUE(QTest::qWaitFor([] { return !g_drawn.empty(); }, 600000));
  g_drawn.clear();
  const QPoint at = f.Centre(f.Rect(clicked));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(f.Port(), new QMouseEvent(type, QPointF(at), f.Port()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                                                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                          Qt::ControlModifier));
  QCoreApplication::processEvents();
  EXPECT_TRUE(clicked->IsSelected());
  g_slowDraws = 0;
  ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.view->HasPaintQueued(); }, 600000));
  const size_t clickedAt = std::find(g_drawn.begin(), g_drawn.end(), clicked->GetId()) - g_drawn.begin();
  EXPECT_LT(clickedAt, boxes / 4) << "the click's part waited for the page's bands";
  EXPECT_GT(g_drawn.size(), boxes / 2);
  // The page selected again, its picture finished by the turns alone.
  QTest::keyClick(f.view, Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.view->HasPaintQueued(); }, 600000));
  f.ExpectLikeANewDrawing("select all, painted in turns");
  thumbnail->viewport()->setUpdatesEnabled(true);
  f.Settle();
}

// The thumbnail makes a page's picture in bands between events, and draws
// again the part a drag changed; either shows what a whole new picture of
// the page shows.
TEST(PageViewAreas, ThumbnailPartDrawnAgainEqualsAWholeNewPicture) {
  BoxPage f;
  PWThumbnailCtrl* ctrl = f.frame->GetThumbnailView()->GetCurrentCtrl();
  ASSERT_TRUE(ctrl);
  ctrl->InvalidatePage(1);
  g_drawn.clear();
  f.Settle();
  EXPECT_FALSE(g_drawn.empty());
  g_drawn.clear();
  const std::vector<unsigned char> banded = Bytes(ctrl->GetThumbnail(1));
  EXPECT_TRUE(g_drawn.empty()) << "the bands left " << g_drawn.size() << " boxes to draw";
  ctrl->InvalidatePage(1);
  EXPECT_EQ(Bytes(ctrl->GetThumbnail(1)), banded);
  CPWObject* moved = f.Box(3, 3, kLayers - 1);
  const QPoint grab = f.Centre(f.Rect(moved));
  f.Drag(grab, grab + QPoint(90, 70));
  f.Paint();
  g_drawn.clear();
  cairo_surface_t* part = ctrl->GetThumbnail(1);
  ASSERT_TRUE(part);
  EXPECT_LT(g_drawn.size(), static_cast<size_t>(kColumns * kRows * kLayers / 20));
  EXPECT_FALSE(g_drawn.empty());
  const std::vector<unsigned char> kept = Bytes(part);
  ctrl->InvalidatePage(1);
  cairo_surface_t* whole = ctrl->GetThumbnail(1);
  ASSERT_TRUE(whole);
  EXPECT_EQ(Bytes(whole), kept);
}


// A selection leaves the thumbnail as it is; deleting boxes and taking it
// back draw again only the boxes of the picture's rows that the boxes meet,
// whether a few boxes go (their areas one by one) or many (one repaint of
// the pane that carries them); the picture then is what a whole new one shows.
TEST(PageViewAreas, ThumbnailDrawsAgainOnlyTheRowsADeletionMeets) {
  BoxPage f;
  PWThumbnailCtrl* ctrl = f.frame->GetThumbnailView()->GetCurrentCtrl();
  ASSERT_TRUE(ctrl);
  f.Settle();
  f.view->setFocus();
  f.frame->activateWindow();
  // A row of the picture in twips.
  const SIZE size = f.view->GetRotationPageSize(1);
  const double row = std::max(size.cx, size.cy) / (PWThumbnailCtrl::kThumbnailSize * ctrl->viewport()->devicePixelRatioF());
  // A click with Control selects a box (a plain one opens its text for
  // typing): its handles show in the page view alone.
  CPWObject* clicked = f.Box(6, 8, kLayers - 1);
  QTest::mouseClick(f.Port(), Qt::LeftButton, Qt::ControlModifier, f.Centre(f.Rect(clicked)));
  ASSERT_TRUE(clicked->IsSelected());
  g_drawn.clear();
  ASSERT_TRUE(ctrl->GetThumbnail(1));
  EXPECT_TRUE(g_drawn.empty()) << "a selection drew " << g_drawn.size() << " boxes in the thumbnail";
  f.Paint();
  struct Case {
    const char* what;
    int firstColumn, lastColumn, row;
  };
  const Case cases[] = {{"one box", 17, 17, 30}, {"a row of boxes", 0, kColumns - 1, 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.doc->DeselectAllExcept(-1);
    RECT band{0, 0, 0, 0};
    size_t selected = 0;
    for (int layer = 0; layer < kLayers; ++layer)
      for (int column = c.firstColumn; column <= c.lastColumn; ++column) {
        CPWObject* o = f.Box(column, c.row, layer);
        // One box: the topmost alone; a row: every layer of it.
        if (c.firstColumn == c.lastColumn && layer != kLayers - 1) continue;
        o->SetSelect(true, false);
        ++selected;
        const RECT r = f.Rect(o);
        band = selected == 1 ? r : RECT{std::min(band.left, r.left), std::min(band.top, r.top), std::max(band.right, r.right),
                                        std::max(band.bottom, r.bottom)};
      }
    ASSERT_TRUE(ctrl->GetThumbnail(1));
    const size_t count = f.doc->GetPage(1).size();
    for (const auto& [step, mods, objects] :
         {std::tuple{Qt::Key_Delete, Qt::KeyboardModifiers(Qt::NoModifier), count - selected},
          std::tuple{Qt::Key_Z, Qt::KeyboardModifiers(Qt::ControlModifier), count}}) {
      SCOPED_TRACE(step == Qt::Key_Delete ? "delete" : "undo");
      QTest::keyClick(f.view, step, mods);
      ASSERT_EQ(f.doc->GetPage(1).size(), objects);
      // The picture asked for before any turn of the event loop draws it.
      g_drawn.clear();
      cairo_surface_t* part = ctrl->GetThumbnail(1);
      ASSERT_TRUE(part);
      EXPECT_FALSE(g_drawn.empty());
      EXPECT_LT(g_drawn.size(), count / 4) << "no whole picture";
      // The rows a little widened (lines' smoothing), and what the page's
      // index hands out near them.
      const LONG reach = static_cast<LONG>(std::ceil(8 * row));
      for (int32_t id : g_drawn) {
        CPWObject* o = f.doc->FindObjectById(id);
        ASSERT_TRUE(o);
        const RECT r = f.Rect(o);
        ASSERT_TRUE(r.top <= band.bottom + reach && band.top - reach <= r.bottom && r.left <= band.right + reach &&
                    band.left - reach <= r.right)
            << "box " << id << " drawn at " << r.left << "," << r.top;
      }
      const std::vector<unsigned char> kept = Bytes(part);
      ctrl->InvalidatePage(1);
      EXPECT_EQ(Bytes(ctrl->GetThumbnail(1)), kept) << "against a whole new picture";
      f.Paint();
    }
  }
}

}  // namespace
