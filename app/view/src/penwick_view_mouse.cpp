// The page view's pointer and keys: hit parts and cursors, selecting,
// moving and resizing, creating objects by dragging or clicking.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "commands/command_ids.h"
#include "document/doc_window.h"
#include "commands/layout_analysis.h"
#include "commands/text_marks.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/undo_object.h"
#include "foundation/resource_strings.h"
#include "gdi/gdi_cairo.h"
#include "ink/ink_draw_tool.h"
#include "gdi/gdi_dc.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"
#include "view/view_text_edit.h"

namespace {

// The pointer has moved once it is more than this many pixels from the press.
constexpr int kDragThreshold = 3;
// A click in a creating mode makes an object of this size (twips).
constexpr LONG kClickSize = 1000;
// A text box made by a click: 400 x 500 twips, centred vertically on it.
constexpr LONG kClickTextWidth = 400;
constexpr LONG kClickTextHeight = 500;
// The frame of a drag frame's temporary object.
constexpr int32_t kFrameObjectId = 0x7FFFFFF0;

// The status bar's position pane (indicator 49152).
constexpr int kPositionPane = 2;

RECT normalised(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

POINT toPoint(const QPointF& p) { return POINT{static_cast<LONG>(std::lround(p.x())), static_cast<LONG>(std::lround(p.y()))}; }

bool isCreateMode(int mode) {
  return (mode >= 4 && mode <= 11) || (mode >= 13 && mode <= 33) || mode == 42 || mode == 43;
}

// The modes that make an object by a drag or a click: the creating tools,
// the connector and the correction tape (page text is not selected by the
// control here).
bool isMakingMode(int mode) { return isCreateMode(mode) || mode == 12 || mode == 13 || mode == 62 || mode == 63; }

// The curve, polyline and connector tools, whose points are clicked one by one.
bool isPointMode(int mode) {
  return mode == 18 || mode == 19 || mode == 42 || mode == 43 || mode == 62 || mode == 63;
}

bool isPointObject(const CPWObject* o) {
  return o && (o->GetType() == PWOBJ_CURVE || o->GetType() == PWOBJ_POLYLINE || o->GetType() == PWOBJ_CONNECTOR);
}

// A point snapped to the nearest multiple of 15 degrees around a fixed one.
POINT snap15(POINT p, POINT fixed) {
  static const double kTan[] = {0, 0.267949, 0.57735, 1, 1.732051, 3.73205};
  auto tanOf = [](int degrees) -> double {
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees % 90 == 0) return 0;
    const int r = degrees % 180;  // tan repeats every 180 degrees
    return r < 90 ? kTan[r / 15] : -kTan[(180 - r) / 15];
  };
  float a = static_cast<float>(std::atan2(-static_cast<double>(p.y - fixed.y), static_cast<double>(p.x - fixed.x)) * 180.0 / M_PI);
  if (a <= 0) a += 360;
  const int ai = static_cast<int>(a);
  const int f = ai + 7;
  int g = (f / 15) * 15;
  if (f / 15 == 24) g = 0;
  if ((f >= 90 && f < 180) || (f >= 270 && f < 360))
    p.x = fixed.x + static_cast<LONG>(tanOf(g - 90) * (p.y - fixed.y));
  else
    p.y = fixed.y - static_cast<LONG>(tanOf(g) * (p.x - fixed.x));
  return p;
}

Qt::CursorShape shapeOf(CPenwickView::CursorRole role) {
  using R = CPenwickView::CursorRole;
  switch (role) {
    case R::kBody: return Qt::SizeAllCursor;
    case R::kMoving: return Qt::ClosedHandCursor;
    case R::kCross: return Qt::CrossCursor;
    case R::kSizeNESW: return Qt::SizeBDiagCursor;
    case R::kSizeNS: return Qt::SizeVerCursor;
    case R::kSizeNWSE: return Qt::SizeFDiagCursor;
    case R::kSizeWE: return Qt::SizeHorCursor;
    case R::kForbidden: return Qt::ForbiddenCursor;
    case R::kText: return Qt::IBeamCursor;
    case R::kTableColumn: return Qt::DragMoveCursor;
    case R::kTableRow: return Qt::DragMoveCursor;
    case R::kTableColumnBorder: return Qt::SplitHCursor;
    case R::kTableRowBorder: return Qt::SplitVCursor;
    case R::kPick: return Qt::PointingHandCursor;
    case R::kDropper: return Qt::CrossCursor;
    case R::kLocked: return Qt::ForbiddenCursor;
    case R::kVertex: return Qt::CrossCursor;
    case R::kVertexCtrl: return Qt::CrossCursor;
    case R::kConnectorAttach: return Qt::DragLinkCursor;
    case R::kTrimBody: return Qt::SizeAllCursor;
    case R::kTrimHandle: return Qt::SizeFDiagCursor;
    case R::kInkTablet:
    case R::kInkTabletMarker:
    case R::kInkMouse:
    case R::kInkMouseMarker: return Qt::CrossCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

// ---- cursors

void CPenwickView::SetViewCursor(CursorRole role) {
  if (m_cursor && role == m_cursorRole) return;
  m_cursorRole = role;
  m_cursor = std::make_unique<QCursor>(shapeOf(role));
  viewport()->setCursor(*m_cursor);
}

int CPenwickView::SetCursorA(int mode, int part) {
  using R = CursorRole;
  auto sizing = [](int p) {
    switch (p) {
      case 0: case 2: return R::kSizeNWSE;
      case 1: case 3: return R::kSizeNESW;
      case 4: case 6: return R::kSizeNS;
      default: return R::kSizeWE;
    }
  };
  if (mode == 0 || mode == 1) {
    if (part >= 0 && part <= 7) SetViewCursor(sizing(part));
    else if (part == 8) SetViewCursor(mode == 1 ? R::kMoving : R::kBody);
    else if (part == 9) SetViewCursor(R::kText);
    else if (part == 10) SetViewCursor(R::kTableColumn);
    else if (part == 11) SetViewCursor(R::kTableRow);
    else if (part == 13) SetViewCursor(R::kTableColumnBorder);
    else if (part == 14) SetViewCursor(R::kTableRowBorder);
    else if (part == 15) SetViewCursor(R::kLocked);
    else if (part >= 16 && part <= 18) SetViewCursor(R::kVertex);
    else SetViewCursor(R::kArrow);
  } else if (isCreateMode(mode)) {
    SetViewCursor(R::kCross);
  } else if (mode == 12) {
    // Over page text the tape selects text.
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    SetViewCursor(HitTestPageText(ClientToLogical(POINT{at.x(), at.y()})) ? R::kText : R::kCross);
  } else if (mode == 34) {
    SetViewCursor(R::kDropper);
  } else if (mode == 36 || mode == 38) {
    SetViewCursor(R::kPick);
  } else if (mode == 40 || mode == 41) {
    if (part >= 0 && part <= 7) SetViewCursor(R::kTrimHandle);
    else if (part == 8 && mode != 41) SetViewCursor(R::kBody);
    else SetViewCursor(R::kTrimBody);
  } else if (mode == 54 || mode == 55) {
    if (part == 8) SetViewCursor(mode == 55 ? R::kMoving : R::kBody);
    else if (part >= 16 && part <= 18)
      SetViewCursor((QApplication::keyboardModifiers() & Qt::ControlModifier) ? R::kVertexCtrl : R::kVertex);
    else SetViewCursor(R::kArrow);
  } else if (mode == 62 || mode == 63) {
    SetViewCursor(part == 8 ? R::kConnectorAttach : R::kCross);
  } else if (mode == 56 || mode == 57) {
    if (IsInkToolActive()) SetViewCursor(InkCursorRole());
  }
  // 2, 3, 35, 37, 39, 44-53, 58-61: the cursor stays.
  return part;
}

int CPenwickView::HoverHitTest(POINT client, CPWObject** hit) {
  if (hit) *hit = nullptr;
  if (!m_doc || !GetCurrentPageNumber() || m_doc->m_currentPage > m_doc->GetPageCount()) return -1;
  std::vector<CPWObject*> page;
  ObjectsAtClient(client, page);
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = page.rbegin(); it != page.rend(); ++it) {
      if ((*it)->IsSelected() != (pass == 0)) continue;
      const int part = (*it)->HitTest(client);
      if (part != -1) {
        if (hit) *hit = *it;
        return part;
      }
    }
  return -1;
}

// ---- frames

bool CPenwickView::Moved(POINT at) const {
  const SIZE t = DeviceToLogicalSize(SIZE{kDragThreshold, kDragThreshold});
  return std::abs(at.x - m_pressPoint.x) > t.cx || std::abs(at.y - m_pressPoint.y) > t.cy;
}

void CPenwickView::DrawFrame(HDC dc, const DragFrame& f) {
  // The connectors that follow first, then the frame itself.
  for (const DragFrame& sub : f.subFrames) DrawFrame(dc, sub);
  const RECT r = f.rect;
  if (!r.left && !r.top && !r.right && !r.bottom) return;
  const int32_t type = f.type ? f.type : PWOBJ_RECT;
  std::unique_ptr<CPWObject> temp(CPenwickDoc::NewPWObject3(false, r, type, kFrameObjectId, 0, f.points, 0));
  if (!temp) return;
  if (f.object) {
    temp->SetLock(f.object->IsLocked());
    auto* from = dynamic_cast<const CPWCurveObject*>(f.object);
    if (auto* to = dynamic_cast<CPWCurveObject*>(temp.get()); from && to) to->SetClosed(from->GetClosed());
  } else if (CPWObject* d = m_doc->m_defaultObjects.Get(type)) {
    temp->CopyStyle(*d);
  }
  temp->DrawFocusFrame(dc);
}

void CPenwickView::DrawFrames() {
  if (m_frames.empty()) return;
  cairo_surface_t* surface = RenderViewForDrawing();
  HDC dc = gdi::createContextForSurface(surface, static_cast<int>(GetDpi()));
  if (!dc) return;
  for (const DragFrame& f : m_frames) DrawFrame(dc, f);
  DeleteDC(dc);
  cairo_surface_mark_dirty(surface);
  viewport()->update();
}

void CPenwickView::ClearDragFrames() {
  // Inverting frames vanish when drawn again.
  DrawFrames();
  m_frames.clear();
}

void CPenwickView::BuildMoveFrames(POINT at, Qt::KeyboardModifiers mods) {
  const int part = m_hitPart;
  // Text areas, locked objects and table parts build no frames; a table
  // follows the pointer itself.
  if (part >= 10 && part <= 14) {
    TrackTablePart(at, false);
    return;
  }
  if (part == 9 || part == 15 || part < 0 || part > 18) return;
  if (part == 8 && m_doc->m_insertMode == 41) return;
  const LONG dx = at.x - m_pressPoint.x, dy = at.y - m_pressPoint.y;
  RECT off{0, 0, 0, 0};
  switch (part) {
    case 0: off = RECT{dx, dy, 0, 0}; break;
    case 1: off = RECT{dx, 0, 0, dy}; break;
    case 2: off = RECT{0, 0, dx, dy}; break;
    case 3: off = RECT{0, dy, dx, 0}; break;
    case 4: off = RECT{0, dy, 0, 0}; break;
    case 5: off = RECT{dx, 0, 0, 0}; break;
    case 6: off = RECT{0, 0, 0, dy}; break;
    case 7: off = RECT{0, 0, dx, 0}; break;
    case 8: off = RECT{dx, dy, dx, dy}; break;
    default: off = RECT{dx, dy, 0, 0}; break;  // a vertex
  }
  if (part == 8) {
    const RECT c = GetClientRect();
    const POINT d = LogicalToDevice(at);
    if (d.x < c.left || d.y < c.top || d.x >= c.right || d.y >= c.bottom) {
      SetViewCursor(CursorRole::kForbidden);
      return;
    }
    SetCursorA(m_doc->m_insertMode, part);
  }
  CPWObject* focus = m_doc->m_pFocusedObject;
  bool lock = focus && focus->IsFixRatio();
  if (mods & Qt::ShiftModifier) lock = true;
  else if (mods & Qt::ControlModifier) lock = false;
  const bool ratioFrames = lock && part <= 3;
  // Frames are made while the pointer may drop them and none are there.
  if (!ratioFrames && (m_cursorRole == CursorRole::kForbidden || !m_frames.empty())) return;
  for (CPWObject* o : m_doc->GetPage(m_doc->m_currentPage)) {
    if (!o->IsSelected()) continue;
    DragFrame f;
    f.object = o;
    f.type = o->GetType();
    RECT r{0, 0, 0, 0};
    if (f.type == PWOBJ_LINE) {
      // The ends as stored: the offsets move the end with the smaller or
      // larger coordinate.
      o->GetRect(r, 0);
      const bool leftFirst = r.left <= r.right, topFirst = r.top <= r.bottom;
      (leftFirst ? r.left : r.right) += off.left;
      (leftFirst ? r.right : r.left) += off.right;
      (topFirst ? r.top : r.bottom) += off.top;
      (topFirst ? r.bottom : r.top) += off.bottom;
      f.rect = r;
      AddDragFrames(std::move(f), part, dx, dy);
      continue;
    }
    o->GetRect(r, 1);
    r = normalised(r);
    auto* curve = isPointObject(o) ? dynamic_cast<CPWCurveObject*>(o) : nullptr;
    if (ratioFrames && r.right > r.left && r.bottom > r.top) {
      const double w = r.right - r.left, h = r.bottom - r.top;
      const double s = (part == 0 || part == 2) ? 1.0 : -1.0;
      LONG ox, oy;
      if (std::abs(dy) >= std::abs(dx)) oy = dy, ox = static_cast<LONG>(std::lround(s * dy * w / h));
      else ox = dx, oy = static_cast<LONG>(std::lround(s * dx * h / w));
      switch (part) {
        case 0: r.left += ox, r.top += oy; break;
        case 1: r.left += ox, r.bottom += oy; break;
        case 2: r.right += ox, r.bottom += oy; break;
        default: r.right += ox, r.top += oy; break;
      }
    } else {
      r.left += off.left, r.top += off.top, r.right += off.right, r.bottom += off.bottom;
    }
    f.rect = r;
    if (curve) {
      if (part == 8) {
        curve->GetMovedPoints(POINT{dx, dy}, f.points, false);
      } else if (part >= 16) {
        // The selected vertices; with the lock the grabbed one keeps to
        // multiples of 15 degrees from where it was.
        POINT offset{dx, dy};
        const int grabbed = curve->GetCurrentVertex();
        if (lock && grabbed >= 0 && grabbed < static_cast<int>(curve->GetPoints().size())) {
          const POINT from = curve->GetPoints()[grabbed];
          const POINT to = snap15(POINT{from.x + dx, from.y + dy}, from);
          offset = POINT{to.x - from.x, to.y - from.y};
        }
        curve->GetMovedPoints(offset, f.points, true);
      } else {
        curve->GetMappedPoints(r, f.points);
      }
    }
    AddDragFrames(std::move(f), part, dx, dy);
  }
}

void CPenwickView::BuildCreateFrame(POINT at, Qt::KeyboardModifiers mods) {
  DragFrame f;
  const int mode = m_doc->m_insertMode;
  f.type = mode == 1 ? 0 : m_doc->GetCreateObjectTypeFromInsertMode();
  POINT end = at;
  if (mods & Qt::ShiftModifier) {
    const LONG x1 = m_pressPoint.x, y1 = m_pressPoint.y;
    const LONG dx = at.x - x1, dy = at.y - y1;
    const LONG e = std::max(dx, dy);
    if (f.type == PWOBJ_LINE) {
      // One of eight directions; t = 0 is straight down, positive towards +x.
      const double t = std::atan2(static_cast<double>(dx), static_cast<double>(dy));
      if (t < -2.73 || t > 2.73) end = POINT{x1, at.y};
      else if (t > 1.91 && t < 2.73) end = POINT{x1 + e, y1 - e};
      else if (t > 1.16 && t < 1.91) end = POINT{at.x, y1};
      else if (t > 0.41 && t < 1.16) end = POINT{x1 + e, y1 + e};
      else if (t > -0.34 && t < 0.41) end = POINT{x1, at.y};
      else if (t > -1.09 && t < -0.34) end = POINT{x1 - e, y1 + e};
      else if (t > -1.91 && t < -1.09) end = POINT{at.x, y1};
      else if (t > -2.73 && t < -1.91) end = POINT{x1 + e, y1 + e};
    } else {
      end = POINT{x1 + e, y1 + e};  // a square
    }
  }
  // A line runs from the press to the pointer (not normalised).
  f.rect = RECT{m_pressPoint.x, m_pressPoint.y, end.x, end.y};
  if (f.type != PWOBJ_LINE) f.rect = normalised(f.rect);
  m_frames.push_back(std::move(f));
}

// ---- press, move, release

int32_t CPenwickView::GetPixelColor(POINT client, int32_t fallback) {
  cairo_surface_t* s = RenderView();
  if (!s) return fallback;
  // The picture holds the window's device pixels: the pixel at the client point's corner.
  const double scale = gdi::surfacePixelScale(s);
  const POINT p{static_cast<LONG>(std::floor((client.x + 1) * scale)), static_cast<LONG>(std::floor((client.y + 1) * scale))};
  if (p.x < 0 || p.y < 0 || p.x >= cairo_image_surface_get_width(s) || p.y >= cairo_image_surface_get_height(s))
    return fallback;
  cairo_surface_flush(s);
  const uint32_t argb =
      reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + p.y * cairo_image_surface_get_stride(s))[p.x];
  // 0x00BBGGRR from ARGB (opaque, so premultiplying changes nothing).
  return static_cast<int32_t>(((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16));
}

void CPenwickView::ShowPrompt(bool inside) {
  if (!m_doc) return;
  const int mode = m_doc->m_insertMode;
  // The tools' prompts: even modes but 58 and 60.
  if ((mode & 1) || mode == 58 || mode == 60 || mode > 62) return;
  GetDocWindow().SetStatusPaneText(0, inside ? FormpenLoadString(43000 + mode) : icu::UnicodeString());
  m_promptMode = inside ? mode : -1;
}

void CPenwickView::enterEvent(QEnterEvent* event) {
  WBKPageViewCtrl::enterEvent(event);
  ShowPrompt(true);
}

void CPenwickView::leaveEvent(QEvent* event) {
  WBKPageViewCtrl::leaveEvent(event);
  ShowPrompt(false);
  GetDocWindow().SetStatusPaneText(kPositionPane, icu::UnicodeString());
}

bool CPenwickView::HitCheck(POINT client, CPWObject*& object, int& part, bool& onSelected) {
  object = nullptr, part = -1, onSelected = false;
  std::vector<CPWObject*> page;
  ObjectsAtClient(client, page);
  for (auto it = page.rbegin(); it != page.rend(); ++it)
    if ((*it)->IsSelected()) {
      const int p = (*it)->HitTest(client);
      if (p != -1) {
        object = *it, part = p, onSelected = true;
        break;
      }
    }
  if (!object) {
    for (auto it = page.rbegin(); it != page.rend(); ++it) {
      const int p = (*it)->HitTest(client);
      if (p != -1) {
        object = *it, part = p;
        break;
      }
    }
  } else if (part != 16 && part != 17) {
    // A selected object under another one is the grab only on its handles.
    for (auto it = page.rbegin(); it != page.rend(); ++it) {
      const int p = (*it)->HitTest(client);
      if (p == -1) continue;
      if (*it != object) object = *it, part = p, onSelected = false;
      break;
    }
  }
  return object != nullptr;
}

void CPenwickView::SelectOnPress(CPWObject* object, int part, bool onSelected, Qt::KeyboardModifiers mods) {
  const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
  if (!object) {
    m_doc->SetEditingObject(nullptr);
    return;
  }
  if (ctrl && onSelected && !object->HasPointList() && (part < 9 || part > 12)) {
    object->SetSelect(false, true);
    m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
    m_doc->SetEditingObject(nullptr);
    m_hitPart = -2;  // no drag
    return;
  }
  if (part != 9) StoreEditBox();
  const int mode = m_doc->m_insertMode;
  if (auto* curve = isPointObject(object) ? dynamic_cast<CPWCurveObject*>(object) : nullptr) {
    if (part == PWHIT_BODY) {
      m_points = curve->GetPoints();
      curve->ClearVertexSelection();
    } else if (part >= 16 && part <= 18) {
      // Shift adds the vertex to those selected; the others start anew.
      const int grabbed = curve->GetCurrentVertex();
      if (!shift) curve->ClearVertexSelection();
      curve->SelectVertex(grabbed, true);
    }
    if (mode == 54) curve->Invalidate();
    if (object->GetType() == PWOBJ_CONNECTOR && mode != 54) {
      // A connector is edited by its vertices, and stays so.
      m_doc->m_bContinuous = true;
      m_doc->SetInsertMode(54);
    }
  } else if (object->GetType() == PWOBJ_TABLE) {
    TablePartPress(object, part, onSelected, ctrl || shift);
  }
  // Vertex editing ends on an object without vertices, and when Ctrl or
  // Shift adds another object to the selection.
  if ((m_doc->m_insertMode == 54 || m_doc->m_insertMode == 55) &&
      (!isPointObject(object) || ((ctrl || shift) && !onSelected)))
    m_doc->SetInsertMode(0);
  m_doc->m_pFocusedObject = object;
  // A press on the parts of a selected table has cleared the selection too.
  if (!object->IsSelected()) {
    {
      // The handles show; the object is as it was.
      CPenwickDoc::HandlesRepaint handles(*m_doc);
      object->SetSelect(true, true);
    }
    m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  }
  // A press in a text box's text area opens the in-place editor on it.
  if (part == 9 && object->GetType() == PWOBJ_TEXT && m_editBox && !m_editBox->IsVisible() && !ctrl && !shift) {
    m_doc->DeselectAllExcept(object->GetId());
    m_editBox->SaveEditBoxWnd2(object, false);
  }
}

void CPenwickView::mousePressEvent(QMouseEvent* event) {
  WBKPageViewCtrl::mousePressEvent(event);
  if (!m_doc || !GetCurrentPageNumber()) return;
  setFocus();
  const POINT client = toPoint(event->position());
  const POINT at = DeviceToLogical(client);
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (event->button() == Qt::RightButton) {
    m_rightPressPoint = at;
    const int mode = m_doc->m_insertMode;
    if (FinishPointsObject(false, false, false)) return;
    if (mode == 56 || mode == 57 || isMakingMode(mode)) return;
    CPWObject* target = nullptr;
    std::vector<CPWObject*> page;
    ObjectsAtClient(client, page);
    for (auto it = page.rbegin(); it != page.rend() && !target; ++it)
      if ((*it)->HitTest(client) != -1) target = *it;
    if (target && target->IsSelected()) return;
    if (!(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
      m_doc->DeselectAllExcept(-1);
      m_doc->SetEditingObject(nullptr);
    }
    if (target) {
      CPenwickDoc::HandlesRepaint handles(*m_doc);
      target->SetSelect(true, true);
      m_doc->m_pFocusedObject = target;
    }
    m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  ForwardInkMouse(*event);
  m_pressPoint = at;
  const int mode = m_doc->m_insertMode;
  if (mode == 2 || mode == 44 || mode == 46 || (mode & 1)) return;
  // A press on page text with the tape selects the text (the control does).
  if (mode == 12 && HitTestPageText(ClientToLogical(client))) return;
  CPWObject* object = nullptr;
  int part = -1;
  bool onSelected = false;
  HitCheck(client, object, part, onSelected);
  // A text box that is not being edited moves when dragged from its inside;
  // a click there still opens it for editing (at the release). Only the open
  // box takes a drag inside it as a text selection.
  m_editOnClick = nullptr;
  if (mode == 0 && part == 9 && object && object->GetType() == PWOBJ_TEXT && !object->IsLocked() && m_editBox &&
      !(m_editBox->IsVisible() && m_doc->m_pEditingObject == object) &&
      !(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
    part = PWHIT_BODY;
    m_editOnClick = object;
  }
  const bool keep = (mode == 0 || mode == 54) && (mods & (Qt::ControlModifier | Qt::ShiftModifier));
  const bool grabKeeps = (mode == 0 && onSelected && (part < 10 || part > 14)) ||
                         (mode == 54 && onSelected && isPointObject(object));
  if (!grabKeeps && mode != 34 && mode != 40 && !keep)
    m_doc->DeselectAllExcept(object && mode == 0 && part >= 16 ? object->GetId() : -1);
  m_hitPart = part;
  if (mode == 0 || mode == 54) {
    SelectOnPress(object, part, onSelected, mods);
    if (m_hitPart == -2) {
      m_hitPart = -1;
      return;
    }
    // The press in the text area starts a text selection in the open box.
    if (part == 9 && m_editBox && m_editBox->IsVisible()) {
      m_hitPart = -1;
      m_editBox->Box().OnButtonDown();
      return;
    }
  } else if (mode == 34 || mode == 36 || mode == 38) {
    PickPress(client, object, part, onSelected);
    return;
  } else if (mode != 40 && !isMakingMode(mode)) {
    return;
  }
  // Trimming drags the handles of the selected image; the others make a new object.
  m_hitPart = isMakingMode(mode) ? -1 : part;
  if (isPointMode(mode)) {
    m_points.assign(1, at);
    m_committed = 0;
    if (mode == 62) m_linkIds[0] = m_linkIds[1] = -1;
  }
  m_doc->SetInsertMode(m_doc->m_insertMode + 1);
  SetCursorA(m_doc->m_insertMode, m_hitPart);
  m_capturing = true;

}

void CPenwickView::mouseMoveEvent(QMouseEvent* event) {
  WBKPageViewCtrl::mouseMoveEvent(event);
  if (!m_doc || !GetCurrentPageNumber()) return;
  const POINT client = toPoint(event->position());
  const POINT at = DeviceToLogical(client);
  GetDocWindow().SetStatusPaneText(kPositionPane, GetPositionText(client));
  ForwardInkMouse(*event);
  const int mode = m_doc->m_insertMode;
  if (mode != m_promptMode) ShowPrompt(true);
  if ((mode == 56 || mode == 57) && IsInkToolActive()) {
    // The pen inside the drawing rectangle, no entry outside it.
    const RECT& r = GetInkTool()->GetDrawRect();
    const bool inside = client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom;
    if (inside) SetCursorA(mode, -1);
    else SetViewCursor(CursorRole::kForbidden);
    return;
  }
  const bool dragging = m_capturing && (mode == 1 || (mode & 1 && isMakingMode(mode)) || mode == 41 || mode == 55);
  auto hover = [&] {
    SetCursorA(mode, (mode == 62 || mode == 63) ? ConnectorHoverHitTest(client, nullptr) : HoverHitTest(client));
  };
  if (!dragging) {
    hover();
    return;
  }
  if ((mode == 1 || mode == 41 || mode == 55) && (m_hitPart == 13 || m_hitPart == 14)) TrackTablePart(at, true);
  ClearDragFrames();
  if (isPointMode(mode)) {
    // The rubber band: the committed points and the pointer.
    m_points.resize(m_committed);
    m_points.push_back(RubberBandPoint(at, event->modifiers()));
    DragFrame f;
    f.type = m_doc->GetCreateObjectTypeFromInsertMode();
    RECT box{m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
    for (const POINT& p : m_points)
      box = RECT{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
    f.rect = box;
    f.points = m_points;
    if (m_points.size() > 1) {
      m_frames.push_back(std::move(f));
      DrawFrames();
    }
    if (mode == 63) hover();
    return;
  }
  if (!Moved(at)) return;
  if (m_hitPart != 9) DragScroll(nullptr, client);
  if ((mode == 1 || mode == 41 || mode == 55) && m_hitPart != -1)
    BuildMoveFrames(at, event->modifiers());
  else
    BuildCreateFrame(at, event->modifiers());
  DrawFrames();
  if (mode == 55 && (m_hitPart == 16 || m_hitPart == 17)) {
    // A connector's end over an object it can be attached to.
    POINT found{0, 0};
    int32_t id = -1, side = 0;
    SetViewCursor(FindConnectionPoint(at, found, id, side) ? CursorRole::kConnectorAttach : CursorRole::kVertex);
  }
}

void CPenwickView::EndOperation() {

  m_capturing = false;
  if (m_doc->m_insertMode & 1) m_doc->SetInsertMode(m_doc->m_previousInsertMode);
  SetCursorA(m_doc->m_insertMode, -1);
  m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
}

void CPenwickView::ReleaseMove(POINT at, Qt::KeyboardModifiers mods) {
  const int mode = m_doc->m_insertMode;
  // A click (no move) inside a selected text box opens it for editing.
  auto editOnClick = [this] {
    CPWObject* text = m_editOnClick;
    m_editOnClick = nullptr;
    CPWObjectArray& page = m_doc->GetPage(m_doc->m_currentPage);
    if (text && m_editBox && std::find(page.begin(), page.end(), text) != page.end()) {
      m_doc->DeselectAllExcept(text->GetId());
      m_editBox->SaveEditBoxWnd2(text, false);
    }
  };
  if (m_hitPart != -1 && !m_frames.empty()) {
    bool same = true;
    for (const DragFrame& f : m_frames) {
      const bool line = f.object->GetType() == PWOBJ_LINE;
      RECT r{0, 0, 0, 0};
      f.object->GetRect(r, line ? 0 : 1);
      const RECT n = line ? f.rect : normalised(f.rect);
      same = same && r.left == n.left && r.top == n.top && r.right == n.right && r.bottom == n.bottom;
    }
    std::vector<DragFrame> frames = m_frames;
    ClearDragFrames();
    if (!same) {
      m_editOnClick = nullptr;
      auto* record = new CUndoObject(CUndoObject::kChanged);
      record->m_page = m_doc->m_currentPage;
      m_doc->PushUndo(record, true);
      for (const DragFrame& f : frames) {
        record->m_objects.push_back(m_doc->NewPWObject(*f.object, f.object->GetId()));
        auto* curve = isPointObject(f.object) ? dynamic_cast<CPWCurveObject*>(f.object) : nullptr;
        if (curve && m_hitPart != PWHIT_BODY && !f.points.empty())
          curve->SetPoints(f.points, true);
        else
          f.object->SetRect(f.object->GetType() == PWOBJ_LINE ? f.rect : normalised(f.rect), true);
      }
      std::vector<int32_t> groupsSaved;
      for (const DragFrame& f : frames) ApplyConnectorFrames(f, *record, groupsSaved);
      for (const DragFrame& f : frames)
        if (f.object->GetType() == PWOBJ_CONNECTOR) SnapConnectorEnds(f.object);
      m_doc->SetModifiedFlag(true);
    }
    EndOperation();
    editOnClick();
    return;
  }
  ClearDragFrames();
  if (m_hitPart == -1 && (mode == 41 || mode == 55)) {
    // A press beside the objects ends trimming and vertex editing.
    m_capturing = false;
    m_doc->m_bContinuous = false;
    m_doc->SetInsertMode(0);
    SetViewCursor(CursorRole::kArrow);
    m_doc->DeselectAllExcept(-1);
    m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
    return;
  }
  if (m_hitPart == -1) {
    // Rubber band: the unselected objects wholly inside.
    const RECT band = normalised(RECT{m_pressPoint.x, m_pressPoint.y, at.x, at.y});
    std::vector<CPWObject*> near;
    GetObjectsNear(band, near);
    for (CPWObject* o : near) {
      if (o->IsSelected()) continue;
      RECT r{0, 0, 0, 0};
      o->GetRect(r, 1);
      r = normalised(r);
      if (r.left >= band.left && r.right <= band.right && r.top >= band.top && r.bottom <= band.bottom) {
        o->SetSelect(true, true);
        m_doc->m_pFocusedObject = o;
      }
    }
  } else if (m_hitPart == 13 || m_hitPart == 14) {
    ReleaseTablePart(at);
  } else if (mods & Qt::ControlModifier) {
    // Ctrl-clicks: on a vertex it goes, on the body in vertex editing one is added.
    if (m_hitPart >= 16 && m_hitPart <= 18) DeleteVertices();
    else if (m_hitPart == PWHIT_BODY && mode == 55) AddVertex(at);
  }
  EndOperation();
  editOnClick();
}

bool CPenwickView::RecogniseFrames(POINT at, bool click) {
  const int mode = m_doc->m_insertMode;
  const int32_t type = m_doc->GetCreateObjectTypeFromInsertMode();
  const bool pointForm = click && (mode == 7 || mode == 11 || mode == 13 || mode == 15 || mode == 21 ||
                                   mode == 25 || mode == 31);
  const bool rangeForm = mode == 9 || mode == 27 || mode == 33;
  if (!pointForm && !rangeForm) return false;
  // One repaint at the end, not one for each object made.
  viewport()->setUpdatesEnabled(false);
  bool handled = true;
  if (rangeForm) {
    const RECT range = normalised(RECT{m_pressPoint.x, m_pressPoint.y, at.x, at.y});
    if (mode == 33) MakeTableObjectByLayoutscan(*m_doc, range);
    else MakeObjectByLayoutscan(*m_doc, type, range);
  } else {
    const int32_t found = MakeObjectByLayoutscan(*m_doc, type, at);
    handled = found != 0;
    CPWObjectArray& page = m_doc->GetPage(m_doc->m_currentPage);
    if (found > 0 && !page.empty()) {
      CPWObject* made = page.back();
      m_doc->m_pFocusedObject = made;
      if (type == PWOBJ_TAPE) {
        RECT r{0, 0, 0, 0};
        made->GetRect(r, 1);
        const int32_t colour = GetPixelColor(LogicalToDevice(POINT{r.left, r.top}), 0xFFFFFF);
        made->SetLineColor(colour);
        made->SetFillColor(colour);
      }
      if (mode == 7 && m_editBox) {
        m_doc->SetEditingObject(made);
        m_editBox->SaveEditBoxWnd2(made, false);
      }
      m_doc->SetModifiedFlag(true);
    }
  }
  viewport()->setUpdatesEnabled(true);
  InvalidateAll();
  return handled;
}

void CPenwickView::ReleaseCreate(POINT at, bool click) {
  const int32_t type = m_doc->GetCreateObjectTypeFromInsertMode();
  RECT rect{0, 0, 0, 0};
  if (!click && !m_frames.empty()) rect = m_frames.front().rect;
  ClearDragFrames();
  // A printed frame around the click, or the frames in a dragged range, give
  // the objects their places.
  if (RecogniseFrames(at, click)) {
    EndOperation();
    return;
  }
  if (click) {
    if (type == PWOBJ_TEXT)
      rect = RECT{at.x, at.y - kClickTextHeight / 2, at.x + kClickTextWidth, at.y + kClickTextHeight - kClickTextHeight / 2};
    else
      rect = RECT{at.x, at.y, at.x + kClickSize, at.y + kClickSize};
  }
  // An object is made on the page or not at all: one wholly beside the page as it is shown
  // (turned or not) would be there with nothing to show it.
  const SIZE page = GetRotationPageSize(GetCurrentPageNumber());
  const RECT n = normalised(rect);
  if (page.cx > 0 && page.cy > 0 && (n.right < 0 || n.bottom < 0 || n.left > page.cx || n.top > page.cy)) {
    EndOperation();
    return;
  }
  if (type != 0) {
    CPWObject* made = m_doc->NewPWObject2(-1, type, rect, {}, 0, -1);
    if (made) {
      if (type == PWOBJ_TAPE) {
        // The tape takes the colour of the paper just inside its top-left
        // corner: white where it cannot be read.
        const RECT r = normalised(rect);
        const int32_t colour = GetPixelColor(LogicalToDevice(POINT{r.left, r.top}), 0xFFFFFF);
        m_doc->AddPWObject(0, made, true, true, true, false);
        made->SetLineColor(colour);
        made->SetFillColor(colour);
        made->Invalidate();
      } else {
        m_doc->AddPWObject(0, made, true, true, true, true);
      }
      made->SetSelect(true, true);
      m_doc->m_pFocusedObject = made;
      if (type == PWOBJ_TEXT) {
        m_doc->SetEditingObject(made);
        if (m_editBox) m_editBox->SaveEditBoxWnd2(made, click);  // a click-made box grows with its text
      }
      m_doc->SetModifiedFlag(true);
    }
  }
  EndOperation();
}

void CPenwickView::mouseReleaseEvent(QMouseEvent* event) {
  WBKPageViewCtrl::mouseReleaseEvent(event);
  if (!m_doc || event->button() != Qt::LeftButton) return;
  ForwardInkMouse(*event);
  const int released = m_doc->m_insertMode;
  if (!m_capturing && (released == 12 || released == 48 || released == 50 || released == 52)) {
    // The marks over the page text the control selected.
    MakeMarksFromTextSelection(*m_doc, released);
    return;
  }
  if (!m_capturing) return;
  if (released == 35 || released == 37 || released == 39) {
    PickRelease();
    return;
  }
  const POINT at = DeviceToLogical(toPoint(event->position()));
  const bool click = !Moved(at);
  const int mode = m_doc->m_insertMode;
  if (mode == 19 || mode == 43 || mode == 63) {
    // Commit a point: the first as it is, the others when they moved. A
    // connector's point goes onto the object under it, which its end is
    // linked to; its end reaching an object finishes it.
    POINT p = at;
    int32_t linked = -1;
    if (mode == 63) p = ConnectorPoint(at, &linked);
    if (m_committed == 0) {
      m_points.assign(1, p);
      m_committed = 1;
      if (mode == 63) m_linkIds[0] = linked;
    } else if (p.x != m_points[m_committed - 1].x || p.y != m_points[m_committed - 1].y) {
      m_points.resize(m_committed);
      m_points.push_back(linked >= 0 ? p : RubberBandPoint(at, event->modifiers()));
      m_committed = m_points.size();
      if (linked >= 0) {
        m_linkIds[1] = linked;
        FinishPointsObject(false, true, false);
      }
    }
    return;
  }
  if (mode == 1 || mode == 41 || mode == 55) ReleaseMove(at, event->modifiers());
  else ReleaseCreate(click ? m_pressPoint : at, click);
}

void CPenwickView::mouseDoubleClickEvent(QMouseEvent* event) {
  WBKPageViewCtrl::mouseDoubleClickEvent(event);
  if (!m_doc) return;
  if (m_doc->m_insertMode != 0) {
    FinishPointsObject(false, true, true);
    return;
  }
  if (!onCommand) return;
  // Properties, then vertex editing, as menu commands (disabled ones do nothing).
  onCommand(cmdid::kObjectProperties);
  onCommand(cmdid::kVertexEdit);
}

POINT CPenwickView::RubberBandPoint(POINT at, Qt::KeyboardModifiers mods) {
  const bool connector = m_doc && m_doc->m_insertMode == 63;
  int32_t linked = -1;
  if (connector) at = ConnectorPoint(at, &linked);
  // Curves and polylines snap to 15 degrees with Shift, connectors without
  // it; a point on an object stays there.
  const bool snap = connector ? !(mods & Qt::ShiftModifier) && linked < 0 : (mods & Qt::ShiftModifier);
  if (m_committed == 0 || !snap) return at;
  const POINT last = m_points[m_committed - 1];
  if (at.x == last.x && at.y == last.y) return at;
  return snap15(at, last);
}

bool CPenwickView::FinishPointsObject(bool dropRubberBand, bool endOperation, bool closed) {
  const int mode = m_doc ? m_doc->m_insertMode : 0;
  if (mode != 19 && mode != 43 && mode != 63) return false;
  ClearDragFrames();
  std::vector<POINT> points = m_points;
  if (points.size() > 1) {
    const SIZE near = DeviceToLogicalSize(SIZE{7, 7});
    const POINT a = points[points.size() - 2], b = points.back();
    if (dropRubberBand && points.size() > 2) points.pop_back();
    else if (std::abs(b.x - a.x) <= near.cx / 2 && std::abs(b.y - a.y) <= near.cy / 2) points.pop_back();
  }
  if (points.size() > 1) {
    RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const POINT& p : points)
      box = RECT{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x), std::max(box.bottom, p.y)};
    const int32_t type = m_doc->GetCreateObjectTypeFromInsertMode();
    if (CPWObject* made = m_doc->NewPWObject2(-1, type, box, points, 0, -1)) {
      m_doc->AddPWObject(0, made, true, true, true, true);
      if (auto* curve = dynamic_cast<CPWCurveObject*>(made); curve && type == PWOBJ_POLYLINE) {
        curve->SetClosed(closed ? 1 : 0);
        made->Invalidate();
      }
      if (type == PWOBJ_CONNECTOR) {
        if (!m_doc->m_connectorLinks.AddLink(made->GetId(), m_linkIds[0], m_linkIds[1]))
          for (int end = 0; end < 2; ++end) m_doc->m_connectorLinks.SetLink(end, m_linkIds[end], made->GetId());
        made->Invalidate();
      }
      // Selected, as every new object is.
      made->SetSelect(true, true);
      m_doc->m_pFocusedObject = made;
      m_doc->SetModifiedFlag(true);
    }
  }
  m_linkIds[0] = m_linkIds[1] = -1;
  m_points.clear();
  m_committed = 0;
  if (endOperation) EndOperation();
  return true;
}

// ---- keys

void CPenwickView::keyPressEvent(QKeyEvent* event) {
  if (!m_doc) {
    WBKPageViewCtrl::keyPressEvent(event);
    return;
  }
  const bool selected = m_doc->GetSelectedPWObjects(nullptr, false, true) > 0;
  const bool editing = editBox && editBox->IsVisible();
  if (event->key() == Qt::Key_Escape) {
    if (!selected) FinishPointsObject(true, true, false);
    if (selected) {
      if (editing) editBox->SaveEditBoxWnd(true);
      else m_doc->DeselectAllExcept(-1);
      m_doc->UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
    }
    if (m_capturing) {
      ClearDragFrames();
      m_capturing = false;
    }
    // An ink drawing ends as an ink object; that returns to select mode.
    if (m_doc->m_insertMode == 56 || m_doc->m_insertMode == 57) CommitInkStrokes(false);
    m_doc->SetInsertMode(0);
    SetViewCursor(CursorRole::kArrow);
    return;
  }
  if (selected) {
    // F2 opens the selected text box for editing, Backspace empties it (the
    // keys of the object menu's items); in the open box Backspace is the box's.
    if ((event->key() == Qt::Key_F2 || event->key() == Qt::Key_Backspace) && !editing && onCommand) {
      onCommand(event->key() == Qt::Key_F2 ? viewcmd::kEditTextBox : viewcmd::kClearAllText);
      return;
    }
    if (event->key() == Qt::Key_Control && m_cursorRole == CursorRole::kVertex) SetViewCursor(CursorRole::kVertexCtrl);
    uint32_t command = 0;
    switch (event->key()) {
      case Qt::Key_Left: command = cmdid::kNudgeLeft; break;
      case Qt::Key_Up: command = cmdid::kNudgeUp; break;
      case Qt::Key_Right: command = cmdid::kNudgeRight; break;
      case Qt::Key_Down: command = cmdid::kNudgeDown; break;
      default: break;
    }
    if (command && !editing && onCommand) onCommand(command);
    // While objects are selected the control does not get the key.
    return;
  }
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: CommitInkForScroll(); break;
    default: break;
  }
  WBKPageViewCtrl::keyPressEvent(event);
}

void CPenwickView::keyReleaseEvent(QKeyEvent* event) {
  // Ctrl let go: the cursor of the mode, over the focus object's part.
  if (m_doc && event->key() == Qt::Key_Control && !m_capturing) {
    const int mode = m_doc->m_insertMode;
    if (mode == 58 || mode == 59) SetCursorA(mode, -1);
    int part = -1;
    if (CPWObject* focus = m_doc->m_pFocusedObject)
      part = focus->HitTest(toPoint(QPointF(viewport()->mapFromGlobal(QCursor::pos()))));
    SetCursorA(mode, part);
  }
  WBKPageViewCtrl::keyReleaseEvent(event);
}

void CPenwickView::focusInEvent(QFocusEvent* event) {
  WBKPageViewCtrl::focusInEvent(event);
  // Whatever had the keys while a text box stayed open (another document,
  // the search window, a pane, a dialog) gives them back to the box.
  if (m_editBox) m_editBox->Resume();
}

void CPenwickView::focusOutEvent(QFocusEvent* event) {
  // A menu opened by its key while the button is held takes the mouse: the
  // release goes to the menu, so the drag under way is dropped here. A pick
  // has done its work at the press. Points clicked one by one wait on.
  const int mode = m_doc ? m_doc->m_insertMode : 0;
  if (event->reason() == Qt::PopupFocusReason && m_capturing && mode != 19 && mode != 43 && mode != 61 && mode != 63) {
    if (mode == 35 || mode == 37 || mode == 39) {
      PickRelease();
    } else {
      ClearDragFrames();
      EndOperation();
    }
  }
  WBKPageViewCtrl::focusOutEvent(event);
}

void CPenwickView::contextMenuEvent(QContextMenuEvent* event) {
  // The right button ends an ink drawing, without a menu.
  if (m_doc && (m_doc->m_insertMode == 56 || m_doc->m_insertMode == 57)) {
    CommitInkStrokes(false);
    event->accept();
    return;
  }
  // The menus come with their commands; a point input in course ends here.
  if (m_doc && m_capturing) {
    ClearDragFrames();
    m_points.clear();
    m_committed = 0;
    EndOperation();
    event->accept();
    return;
  }
  event->accept();
  if (!m_doc || isMakingMode(m_doc->m_insertMode) || !viewport()->rect().contains(event->pos())) return;
  // A paste from this menu goes where it was opened.
  const QPoint screen = event->globalPos();
  m_doc->m_contextPoint = POINT{screen.x(), screen.y()};
  int popup = 0;
  if (editBox && editBox->IsVisible()) popup = 2;
  else if (CanCopy()) popup = 3;
  else if (m_doc->GetSelectedPWObjects(nullptr, false, true) > 0) popup = 1;
  if (onContextMenu) onContextMenu(popup, screen);
}
