// An edit in the property pane applied to every target object as one undo
// step, with the value held to its range and the dependent items kept in step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/change_step.h"
#include "commands/command_dialogs.h"
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "proplist_internal.h"
#include "shell/formula_document.h"
#include "uicommon/qxm_text.h"

namespace fpprop {

using namespace detail;

// Turns a notification from the pane's grid into a command or a document edit. Some buttons go out
// through sendCommand, the dropper sets an insert mode, and a changed value goes to ApplyEdit.
// That collects the target objects, opens one undo step and runs a switch on the item id for the
// targets in turn. Cases that move or size an object work on a rectangle that is written back
// after the switch. Values that were clamped or refused go back into the item, and the pane is
// then refilled, rebuilt or reported as changed.
int CPWProplistView::OnGridNotify(int code, int itemId, int button) {
  if (code != kNotifyValueChanged && code != kNotifyButton && code != kNotifyDropper) return 0;
  // The visible in-place box is told to save before the document is touched, so this comes ahead
  // of the target list and the snapshots in ApplyEdit. The box can still be open afterwards, which
  // is why ApplyEdit asks for it again.
  if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) box->SaveEditBoxWnd(true);
  CPenwickDoc* doc = GetAppContext().activeDoc;
  if (code == kNotifyButton) {
    if (button != kEllipsisButton || !sendCommand) return 0;
    if (itemId == 40025) sendCommand(32973);
    if (itemId == 40026) sendCommand(32974);
    if (itemId == 40045) sendCommand(32990);
    if (itemId == 40048) sendCommand(33087);
    return 0;
  }
  if (!doc) return 0;
  if (code == kNotifyDropper) {
    if (itemId != 40018 && itemId != 40070) return 0;
    // The target tells which colour the dropper is for: 0 for the line colour item 40018, 1 for
    // the fill colour item 40070. It is stored before the insert mode is switched.
    doc->m_dropperTarget = itemId == 40018 ? 0 : 1;
    doc->SetInsertMode(34);
    return 0;
  }
  PropertyItem* item = m_grid.Find(itemId);
  if (!item) return 0;
  // The flag has to come down on both ways out, so the catch clears it and passes the exception
  // on. ApplyEdit also clears it itself before a rebuild; clearing it twice does no harm.
  m_bApplying = true;
  try {
    ApplyEdit(*doc, *item);
  } catch (...) {
    m_bApplying = false;
    throw;
  }
  m_bApplying = false;
  return 0;
}

namespace {

// These items change the document's data source rather than the target objects, so object
// snapshots would not cover them. The merge order 40047 is not among them: its numbers belong to
// objects, and ModifySequence is handed the undo record.
bool propIsMergeItem(int id) { return id == 40045 || id == 40048 || id == 40050 || id == 40051; }

// R's width t kept at the anchor's column (a, b the edges, c the code's column).
void propSpan(LONG& a, LONG& b, int32_t t, int column) {
  // With edges 100 and 200 and a new width of 40, column 0 gives 100 to 140, column 1 gives 130 to
  // 170 and column 2 gives 160 to 200. In the middle case a must be moved first, because b is
  // derived from the new a.
  if (column == 1) {
    a = a + (b - a) / 2 - t / 2;
    b = a + t;
  } else if (column == 2) {
    a = b - t;
  } else if (column == 0) {
    b = a + t;
  }
}

}  // namespace

// Works in phases whose order matters: the refusal that needs no undo step, the step with its
// saved merge data, the loop over the targets, then the notifications. The item is both input and
// output: a case that clamps or restores a value writes it back, so a later target gets the
// corrected value and not the typed one.
void CPWProplistView::ApplyEdit(CPenwickDoc& doc, PropertyItem& item) {
  const int id = item.id;
  const LengthUnit unit = DisplayUnit();
  CPWSettings* settings = GetAppContext().settings;
  // The targets: the selection, cells for a table in cell-selection mode,
  // then the template object of the insert mode.
  int32_t type = 0;
  const std::vector<CPWObject*> targets = MakePropertyList(doc, true, &type);
  CPWObject* templ = type != 0 ? GetDefaultObjectForInsertMode(doc, doc.m_insertMode, type) : nullptr;

  // A merge order past the last field is refused as the merge order dialog
  // refuses it: told, and nothing changed, not even an undo step.
  if (id == 40047 && targets.size() == 1) {
    // At least 1, so a document without fields still has the valid range 1 to 1. Only the upper
    // end is refused here; a number below 1 goes on and is clamped in the 40047 case, as is a
    // number too high for several targets.
    const int32_t most = std::max(1, doc.CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE));
    if (item.number > most) {
      std::string pattern;
      FormpenLoadString(22331).toUTF8String(pattern);
      char text[256];
      // The resource text is itself the printf pattern, filled with the lowest and highest number
      // as two ints, so its conversions have to match these arguments.
      std::snprintf(text, sizeof text, pattern.c_str(), 1, static_cast<int>(most));
      GetCommandDialogs().Message(22331, icu::UnicodeString::fromUTF8(text));
      item.number = targets[0]->GetSequenceNumber();
      item.SetMixed(false);
      if (onValuesChanged) onValuesChanged();
      return;
    }
  }

  // Opened after the refusal above, so that return leaves no step behind. The record receives what
  // is not an object snapshot: the merge data below and the renumbering done by ModifySequence.
  fpcmd::ChangeStep step(doc);
  CUndoObject* record = step.Record();
  if (propIsMergeItem(id)) {
    // Saved before the loop, since the cases there change m_dataSource in place and the former
    // path, sheet and row range could not be read afterwards.
    record->m_kind = CUndoObject::kDataSource;
    record->m_text = doc.GetDataSourcePath();
    record->m_dataSource.Copy(doc.m_dataSource);
  }
  bool rebuild = false;
  bool endedEarly = false;
  bool refillSingle = false;
  bool reapplyRecord = false;
  // Lengths are worked out in twips, 1440 to the inch, so 0.5 inch becomes 720. For items of
  // another kind t stays 0 and has no meaning.
  const int32_t t = item.kind == ItemKind::kReal ? UnitToTwips(item.real, unit) : 0;
  // The in-place box, when it is still open, follows the text edits.
  InPlaceTextEditor* openBox = GetActiveEditBox();
  if (openBox && !openBox->IsVisible()) openBox = nullptr;

  for (CPWObject* o : targets) {
    // Invalidated here for the old area and again at the end of the pass for the new one; without
    // the first call a moved object could leave its old picture behind.
    o->Invalidate();
    // The lock item itself must get through, or a locked object could not be unlocked from the
    // pane. Locked objects are skipped before the snapshot, so they add nothing to the undo step.
    if (id != 40005 && IsLockedObject(*o)) continue;
    // The insert mode's template object is edited like the others but gets no snapshot. Later
    // steps also leave it out when connectors are reattached or the merge record is applied again.
    if (o != templ) step.Snapshot(o);
    item.SetMixed(false);
    // Each cast gives null when the object is of another kind, and the cases test the pointer they
    // use. In a selection of unlike objects an edit therefore passes over those that lack the
    // property.
    CPWLineObject* line = AsLine(o);
    CPWCurveObject* poly = AsPolyLike(o);
    CPWGroupObject* group = AsGroup(o);
    CPWTextObject* text = AsText(o);
    CPWImageObject* sized = AsSized(o);
    CPWTableObject* table = AsTable(o);
    CPWInkToolObject* ink = AsInk(o);
    const int32_t v = item.data;
    RECT before{0, 0, 0, 0};
    // The geometry cases change r and leave before as it was; the block after the switch compares
    // the two and writes back only a real difference.
    o->GetRect(before, 0);
    RECT r = before;
    bool realItem = false;
    bool positionItem = false;
    switch (id) {
      // Lists.
      case 40016: item.valueImage = v; o->SetLineWidth(v); break;
      // The item's picture is the value plus a fixed offset: 6 for line styles, 9 for line counts,
      // 11 for arrows, so style 2 shows picture 8. FillValues uses the same offsets, and both
      // places have to change together.
      case 40017: item.valueImage = v + 6; o->SetLineStyle(v); break;
      case 40019:
        item.valueImage = v + 9;
        if (line) line->SetLineCount(v);
        else if (group) group->SetLineCount(v);
        break;
      case 40111:
      case 40112:
        item.valueImage = v + 11;
        if (line) id == 40111 ? line->SetStartArrowType(v) : line->SetEndArrowType(v);
        else if (poly) id == 40111 ? poly->SetStartArrowType(v) : poly->SetEndArrowType(v);
        else if (group) id == 40111 ? group->SetArrowType(v) : group->SetArrowTypeEnd(v);
        break;
      case 40030:
        if (text) text->SetHorizontalAlign(v);
        break;
      case 40031:
        if (text) text->SetVerticalAlign(v);
        break;
      case 40072: {
        // A new anchor makes the X and Y items stand for another point of the object, so both are
        // read again from GetAnchorPoint after it is set. The item ids depend on whether the pane
        // shows millimetres.
        o->SetPosRectArrange(v);
        POINT a{0, 0};
        o->GetAnchorPoint(a);
        if (PropertyItem* x = m_grid.Find(unit == LengthUnit::kMillimetre ? 40057 : 40061)) x->real = TwipsToUnit(a.x, unit);
        if (PropertyItem* y = m_grid.Find(unit == LengthUnit::kMillimetre ? 40058 : 40062)) y->real = TwipsToUnit(a.y, unit);
        break;
      }
      case 40010: {
        o->SetOutputPageType(v);
        PropertyItem* area = m_grid.Find(40011);
        if (o->IsOutput() && v == 2) {
          if (area) area->readOnly = false;
          // Type 2 is the one that uses a page area. An object without one starts with the whole
          // document: with 12 pages the text becomes "1-12" and a line break.
          if (o->GetOutputPageArea().isEmpty()) {
            icu::UnicodeString s = icu::UnicodeString(u"1-") + icu::UnicodeString(std::to_string(doc.GetPageCount()).c_str()) + u"\n";
            o->SetOutputPageArea(s);
            if (area) area->text = s;
          }
        } else if (area) {
          area->readOnly = true;
        }
        break;
      }
      case 40098: if (ink) ink->SetPenWidth(v); break;
      case 40102: if (ink) ink->SetPenType(v); break;
      case 40104:
        // Only with a tablet that opened; without one the item is read-only.
        if (GetDocWindow().IsInkDrawing() && GetDocWindow().IsInkKitLoaded() && settings) {
          if (v == 0) settings->m_optionFlags &= ~0x1000;
          else settings->m_optionFlags |= 0x1000;
          // With the option on, pressure is only shown as off and closed to editing; the ink
          // object's own flag is left alone. Switching the option back to 0 therefore brings the
          // object's setting back into view.
          if (PropertyItem* p = m_grid.Find(40101)) {
            p->readOnly = v == 1;
            p->check = v == 1 ? false : (ink && ink->IsUsePressure());
          }
          if (PropertyItem* w = m_grid.Find(40098)) w->readOnly = v == 0 && ink && ink->IsUsePressure();
        }
        break;
      case 40108:
        if (o->GetType() == PWOBJ_RECT || o->GetType() == PWOBJ_ELLIPSE || o->GetType() == PWOBJ_GROUP ||
            o->GetType() == PWOBJ_POLYLINE)
          if (auto* rect = dynamic_cast<CPWRectObject*>(o)) rect->SetDiagonalLineType(v);
        break;
      case 40116: {
        // 7 is millimetres and 9 is points. The unit belongs to the document, so the first target
        // changes it and later ones find it equal, while rebuild stays set. Captions and width
        // names depend on it.
        const int32_t lineUnit = v == 0 ? 9 : 7;
        if (doc.m_lineWidthUnit != lineUnit) rebuild = true;
        doc.m_lineWidthUnit = lineUnit;
        break;
      }
      case 40121:
        if (CPWCheckObject* c = AsCheck(o)) c->SetCheckMarkType(v);
        else if (group && group->GetMemberObjects())
          for (CPWObject* m : *group->GetMemberObjects())
            if (CPWCheckObject* c = AsCheck(m)) c->SetCheckMarkType(v);
        break;
      case 40122:
        // The list value is inverted: 0 is stretched, 1 is not, as Stretch reports it. In a group
        // only direct members are looked at.
        if (CPWCheckObject* c = AsCheck(o)) c->SetStretch(v == 0);
        else if (group && group->GetMemberObjects())
          for (CPWObject* m : *group->GetMemberObjects())
            if (CPWCheckObject* c = AsCheck(m)) c->SetStretch(v == 0);
        break;

      // Reals.
      case 40032: case 40036: case 40033: case 40037:
        if (text) {
          // The object keeps the margin in the unit it was typed in, without going through twips,
          // while the open box takes the twips.
          const auto m = MarginValue(item.real, unit);
          if (id == 40032 || id == 40036) text->SetHorizontalMargin(m);
          else text->SetVerticalMargin(m);
        }
        if (openBox) openBox->SetMargins(id == 40032 || id == 40036, t);
        break;
      case 40057: case 40061:
        realItem = positionItem = true;
        // The present width is handed over as an absolute number because a rectangle's right edge
        // can lie to the left of its left edge, as with a line drawn backwards.
        CalcAnchoredSpanX(o->GetPosRectArrange(), r, t, std::abs(r.right - r.left));
        break;
      case 40058: case 40062:
        realItem = positionItem = true;
        CalcAnchoredSpanY(o->GetPosRectArrange(), r, t, std::abs(r.bottom - r.top));
        break;
      case 40059: case 40063:
      case 40060: case 40064: {
        realItem = true;
        const bool width = id == 40059 || id == 40063;
        const int32_t a = o->GetPosRectArrange();
        // Anchors run 1 to 9 like a numeric keypad: 7 to 9 hold the top edge, 4 to 6 the middle, 1
        // to 3 the bottom. Anchor 9 gives column (9 - 1) % 3 = 2, so the right edge stays and the
        // left one moves. Other values leave the rectangle as it is.
        if (a < 1 || a > 9) break;
        if (width) propSpan(r.left, r.right, t, (a - 1) % 3);
        else propSpan(r.top, r.bottom, t, a >= 7 ? 0 : a >= 4 ? 1 : 2);
        if (sized && sized->IsFixRatio()) {
          // With a fixed ratio the other side has to follow, so the frame is set here and not
          // after the switch. The ratios are updated from the new frame before the other side is
          // scaled, and the result is read back.
          o->SetRect(r, true);
          sized->UpdateRatios();
          sized->KeepScaleAfterFrameSide(width);
          sized->SetFixRatio(true);
          o->GetRect(r, 0);
          before = r;  // the object has its rectangle already
        }
        break;
      }
      case 40075: case 40077: case 40076: case 40078:
      case 40079: case 40081: case 40080: case 40082:
        // A line's rectangle is its two end points, left and top for one, right and bottom for the
        // other. They are not sorted, since swapping them would turn the line round.
        if (line) {
          realItem = true;
          if (id == 40075 || id == 40077) r.left = t;
          if (id == 40076 || id == 40078) r.top = t;
          if (id == 40079 || id == 40081) r.right = t;
          if (id == 40080 || id == 40082) r.bottom = t;
        }
        break;
      case 40084: case 40085: case 40086: case 40087:
      case 40088: case 40089: case 40090: case 40091:
        if (sized && o->GetType() == PWOBJ_IMAGE && t >= 0) {
          RECT crop = sized->GetTrimRect();
          const SIZE full = sized->GetImageSize();
          // An all-zero trim stands for the untrimmed picture and is widened to the full size. The
          // items hold distances from the edges while the rectangle holds coordinates, so right
          // and bottom are subtracted from the full size.
          if (crop.left == 0 && crop.top == 0 && crop.right == 0 && crop.bottom == 0) crop = RECT{0, 0, full.cx, full.cy};
          const LONG left = crop.left, top = crop.top, right = full.cx - crop.right, bottom = full.cy - crop.bottom;
          const int side = (id - 40084) % 4;
          bool ok = false;
          // More than 56 twips of the picture must remain. With a width of 1000 and 100 trimmed at
          // the right, a left trim of 800 passes (956 < 1000), but 850 gives 1006 and the old trim
          // stays.
          if (side == 0 && t + right + 56 < full.cx) crop.left = t, ok = true;
          if (side == 1 && t + left + 56 < full.cx) crop.right = full.cx - t, ok = true;
          if (side == 2 && t + bottom + 56 < full.cy) crop.top = t, ok = true;
          if (side == 3 && t + top + 56 < full.cy) crop.bottom = full.cy - t, ok = true;
          if (ok) sized->SetTrimRect(crop);
        }
        break;
      case 40109:
        o->SetCustomLineWidth(CUXValue(static_cast<float>(item.real),
                                       doc.m_lineWidthUnit == 7 ? QXCommonNS::QXUnitMm : QXCommonNS::QXUnitPt));
        break;

      // Numbers.
      case 40071: o->SetFillTransparency(item.number < 0 ? 0 : std::min(item.number, 100)); break;
      case 40034:
        // The clamped number is written back, so the pane shows what was applied: 150 becomes 100,
        // 0 becomes 1.
        item.number = std::clamp(item.number, 1, 100);
        if (text) text->SetHorizontalPitch(item.number);
        if (openBox) openBox->SetCharCount(item.number);
        break;
      case 40035:
        item.number = std::clamp(item.number, 1, 100);
        if (text) text->SetVerticalPitch(item.number);
        if (openBox) openBox->SetLineCount(item.number);
        break;
      case 40043:
      case 40044:
        item.number = std::clamp(item.number, 1, 64);
        if (table) {
          if (id == 40043) table->SetRowCount(item.number, -1, false, true);
          else table->SetColumnCount(item.number, -1, false, true);
          // New cells are empty until the current record is applied again.
          if (o != templ) reapplyRecord = true;
        }
        break;
      case 40047: {
        const int32_t most = std::max(1, doc.CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE));
        item.number = std::clamp(item.number, 1, most);
        doc.ModifySequence(o, item.number, record);
        ApplyDataSourceRowInStep(doc, record, true);
        break;
      }
      case 40048: {
        const int32_t sheets = std::max(1, doc.m_dataSource.GetSheetCount());
        item.number = std::clamp(item.number, 1, sheets);
        // Choosing the sheet already in use ends the edit. endedEarly leaves the loop and then the
        // function, so the document is not marked modified and the other panes hear nothing.
        if (item.number == doc.m_dataSource.GetCurrentSheet()) {
          endedEarly = true;
          break;
        }
        doc.m_dataSource.SetCurrentSheet(item.number);
        if (PropertyItem* f = m_grid.Find(40050)) f->number = doc.m_dataSource.GetRowStart(-1);
        if (PropertyItem* l = m_grid.Find(40051)) l->number = doc.m_dataSource.GetRowEnd(-1);
        if (showSheetPage) showSheetPage(item.number - 1);
        ApplyDataSourceRowInStep(doc, record, true);
        break;
      }
      case 40050:
      case 40051: {
        if (doc.m_dataSource.GetSheetCount() == 0) {
          endedEarly = true;
          break;
        }
        CPWDsSheet* sheet = nullptr;
        try {
          // The current sheet counts from 1, GetSheet from 0. A sheet that can't be had, by
          // exception or as null, ends the edit like an unchanged value.
          sheet = doc.m_dataSource.GetSheet(doc.m_dataSource.GetCurrentSheet() - 1);
        } catch (const std::invalid_argument&) {
        }
        if (!sheet) {
          endedEarly = true;
          break;
        }
        if (id == 40050) {
          item.number = std::clamp(item.number, 1, std::max(1, doc.m_dataSource.GetRowEnd(-1)));
          if (item.number == doc.m_dataSource.GetRowStart(-1)) {
            endedEarly = true;
            break;
          }
          sheet->m_rowStart = item.number;
        } else {
          const int32_t first = doc.m_dataSource.GetRowStart(-1);
          // The first row is limited by the last and the last by the first. The inner max keeps
          // the clamp range valid when the sheet is shorter than its first row: first row 5 with 3
          // rows gives 5 to 5.
          item.number = std::clamp(item.number, first, std::max(first, sheet->GetRowCount()));
          if (item.number == doc.m_dataSource.GetRowEnd(-1)) {
            endedEarly = true;
            break;
          }
          sheet->m_rowEnd = item.number;
        }
        if (showSheetRows) showSheetRows(doc.m_dataSource.GetCurrentSheet() - 1);
        ApplyDataSourceRowInStep(doc, record, true);
        break;
      }
      case 40066:
      case 40067:
        item.number = std::clamp(item.number, 1, 10000);
        if (sized) {
          if (id == 40066 || sized->IsFixRatio()) sized->SetWidthRatio(static_cast<float>(item.number), true);
          if (id == 40067 || sized->IsFixRatio()) sized->SetHeightRatio(static_cast<float>(item.number), true);
        }
        break;
      case 40103:
        item.number = std::clamp(item.number, 50, 500);
        if (ink) ink->SetImageDpi(item.number);
        break;

      // Checks.
      case 40003:
        doc.m_bKeepInsertMode = item.check;
        doc.CheckInsertTextAndFieldBox(doc.m_insertMode);
        break;
      case 40004: {
        o->SetOutput(!item.check);
        // The page type can be chosen only for an object that is output in a document of several
        // pages; the page area also needs type 2. The check itself means "not output", hence the
        // negation above.
        const bool editable = doc.GetPageCount() > 1 && o->IsOutput();
        if (PropertyItem* m = m_grid.Find(40010)) m->readOnly = !editable;
        if (PropertyItem* a = m_grid.Find(40011)) a->readOnly = !editable || o->GetOutputPageType() != 2;
        break;
      }
      case 40005:
        if (table)
          for (int row = 0; row < table->GetRowCount(); ++row)
            for (int col = 0; col < table->GetColumnCount(); ++col)
              if (CPWObject* cell = table->GetCell(row, col)) cell->SetLock(item.check);
        o->SetLock(item.check);
        rebuild = true;
        break;
      case 40007:
        if (o->GetType() == PWOBJ_POLYLINE && poly) poly->SetClosed(item.check ? 1 : 0);
        else if (group && group->GetMemberObjects())
          for (CPWObject* m : *group->GetMemberObjects())
            if (m->GetType() == PWOBJ_POLYLINE) AsPolyLike(m)->SetClosed(item.check ? 1 : 0);
        break;
      case 40028:
        SetTextFlag(o, TextFlag::kVertical, item.check);
        // Reversed: bt-lr or rl-bt; else tb-rl or lr-tb.
        if (openBox)
          openBox->SetWritingModeKeepAlign(TextFlagOf(o, TextFlag::kReverse) == 1 ? (item.check ? 7 : 5)
                                                                                  : (item.check ? 2 : 0));
        break;
      case 40039:
        SetTextFlag(o, TextFlag::kReverse, item.check);
        if (openBox)
          openBox->SetWritingModeKeepAlign(TextFlagOf(o, TextFlag::kVertical) == 1 ? (item.check ? 7 : 2)
                                                                                   : (item.check ? 5 : 0));
        break;
      case 40040: SetTextFlag(o, TextFlag::kAutoFont, item.check); break;
      case 40049:
        o->SetRepeatData(item.check);
        ApplyDataSourceRowInStep(doc, record, true);
        break;
      case 40052:
        if (auto* f = dynamic_cast<CPWFieldBoxObject*>(o)) f->SetImageForm(item.check);
        ApplyDataSourceRowInStep(doc, record, true);
        break;
      case 40068:
        if (sized) sized->SetFixRatio(item.check);
        break;
      case 40101:
        if (ink) ink->SetUsePressure(item.check);
        if (PropertyItem* w = m_grid.Find(40098)) w->readOnly = item.check;
        break;

      // Colours.
      case 40018: {
        o->SetLineColor(item.color);
        for (int d : {40016, 40017, 40019, 40111, 40112})
          if (PropertyItem* p = m_grid.Find(d)) p->readOnly = item.color == -1;
        if (openBox && GetAppContext().activeView) openBox->SetScaling(GetAppContext().activeView->zoom);
        break;
      }
      case 40070:
        o->SetFillColor(item.color);
        if (openBox) openBox->ReleaseBackgroundBitmap();
        if (PropertyItem* p = m_grid.Find(40071)) p->readOnly = item.color < 0;
        break;
      case 40099:
        if (ink) ink->SetPenColor(item.color);
        break;

      // Texts.
      case 40011: {
        bool any = false;
        // One page of the document inside the area is enough. With 3 pages "2-9" is taken, while
        // "5-9" is refused with a message and the object's former text returns to the item.
        for (int32_t p = 1; p <= doc.GetPageCount() && !any; ++p)
          any = QXMFCCommon::qxm_IsExistInNumberArea(item.text, p) != 0;
        if (any) {
          o->SetOutputPageArea(item.text);
        } else {
          GetCommandDialogs().Message(22360, FormpenLoadString(22360));
          item.text = o->GetOutputPageArea();
        }
        break;
      }
      case 40025:
        if (text) text->SetDisplayFormat(item.text);
        break;
      case 40026:
        if (text) {
          CPWFormulaDocument formulas(doc);
          icu::UnicodeString result, error;
          // The formula is evaluated before it is stored, so one with an error does not replace
          // the old one. On success the object is recalculated first, then the document is flagged
          // and its own recalculation posted.
          if (EvaluateFormula(GetFormulaObjectName(*text), item.text, &formulas, result, error, 0)) {
            text->SetFormula(item.text);
            if (GetMergeHooks().updateFormulaText) GetMergeHooks().updateFormulaText(doc, o);
            text->Recalculate(&formulas);
            doc.m_bRecalculate = true;
            doc.PostRecalculate();
          } else {
            GetCommandDialogs().Message(0, error);
            item.text = text->GetFormula();
          }
        }
        break;
      case 40045: {
        const bool ok = SetDataSourcePath(doc, item.text);
        // An empty path is accepted as it is; a path that fails gives way to the document's
        // present one. The sheet item below is judged by the text that results.
        if (!item.text.isEmpty() && !ok) item.text = doc.GetDataSourcePath();
        if (PropertyItem* s = m_grid.Find(40048)) s->readOnly = item.text.isEmpty();
        break;
      }
      default:
        break;
    }
    if (endedEarly) break;
    // Sizing a curve, poly-line or connector maps its points into the new rectangle, since its
    // shape lies in them. A pure move, and other kinds of object, go through SetRect.
    if (realItem && std::memcmp(&r, &before, sizeof r) != 0) {
      if (!positionItem && poly) {
        std::vector<POINT> points;
        poly->GetMappedPoints(r, points);
        poly->SetPoints(points, true);
      } else {
        o->SetRect(r, true);
      }
    }
    // Done after the new rectangle is in place, so connectors joined to the object are attached to
    // where it is now.
    if (realItem && o != templ) doc.ReattachConnectors(o, nullptr);
    if ((item.kind == ItemKind::kReal || item.kind == ItemKind::kNumber) && (sized || table)) refillSingle = true;
    o->Invalidate();
  }
  if (endedEarly) return;
  // Once for all the tables, with the other field objects in the same step.
  if (reapplyRecord) ApplyDataSourceRowInStep(doc, record, true);
  doc.SetModifiedFlag(true);
  // The other panes (the object list) follow the change.
  for (DocumentObserver* pane : GetAppContext().panes)
    if (pane != this) pane->OnUpdate(&doc, UpdateHint::kSelectionChanged, nullptr);
  // The flag drops first so that Rebuild does not run as part of an edit. Rebuild takes the place
  // of the refill and the notification below.
  if (rebuild) {
    m_bApplying = false;
    Rebuild(doc);
    return;
  }
  // Size, ratio, trim and cell counts affect one another, and a refused trim has to show its old
  // value again, so a single target is read anew.
  if (refillSingle && targets.size() == 1) FillValues(doc, targets);
  if (onValuesChanged) onValuesChanged();
}

}  // namespace fpprop
