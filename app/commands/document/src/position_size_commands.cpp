// Position and size by numbers, the trimming range of an image and the
// interactive trimming mode.
#include <cmath>
#include <stdexcept>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_image_object.h"

using namespace fpcmd;

namespace {

// Twips per unit of the dialogs: millimetres or inches.
double TwipsPerUnit() { return UnitSetting() == 0 ? 1440.0 / 25.4 : 1440.0; }
// One decimal for millimetres and two for inches, steps of about 5.7 and 14.4 twips.
int32_t Decimals() { return UnitSetting() == 0 ? 1 : 2; }
icu::UnicodeString UnitText() { return UnitSetting() == 0 ? u"mm" : u"in"; }
double ToUnit(double twips) { return twips / TwipsPerUnit(); }
// Cuts towards zero: 10 mm are 566.9 twips and become 566, and -10 mm become -566. Handlers
// therefore convert edited fields where they can and leave untouched edges in their exact twips.
LONG ToTwips(double value) { return static_cast<LONG>(std::trunc(value * TwipsPerUnit())); }

// The limits reach two extents to either side, cut to whole units. For a page 11906 twips wide,
// 23812 twips are 420.02 mm, so the field accepts -420 to 420.
CPWLengthField Field(double twips, double extent) {
  CPWLengthField f;
  f.value = ToUnit(twips);
  f.lower = std::trunc(ToUnit(-2.0 * extent));
  f.upper = std::trunc(ToUnit(2.0 * extent));
  return f;
}

// With no open paper the size is zero, which makes both limits of a Field zero.
SIZE PageSize(CPenwickDoc& doc) {
  if (doc.m_pPdfDocument && doc.m_pPdfDocument->isOpen()) return doc.m_pPdfDocument->getPageSize(doc.m_currentPage);
  return SIZE{0, 0};
}

// A line is edited by its two ends, not by anchor and size, so the fields are left, top, right and
// bottom in that order; the pointer array below relies on it.
void OnLinePosition(CPenwickDoc& doc, CPWObject* line) {
  const SIZE page = PageSize(doc);
  RECT r{};
  line->GetRect(r, 0);
  CPWPositionRequest q;
  q.unit = UnitText();
  q.decimals = Decimals();
  q.fields[0] = Field(r.left, page.cx);
  q.fields[1] = Field(r.top, page.cy);
  q.fields[2] = Field(r.right, page.cx);
  q.fields[3] = Field(r.bottom, page.cy);
  // Cancelling leaves before the ChangeStep exists, so no step is made.
  if (!GetCommandDialogs().Position(q)) return;
  ChangeStep step(doc);
  LONG* v[4] = {&r.left, &r.top, &r.right, &r.bottom};
  // Converting an unedited field would move its edge: 567 twips show as 10.0 mm, which would come
  // back as 566.
  for (int i = 0; i < 4; ++i)
    if (q.fields[i].changed) *v[i] = ToTwips(q.fields[i].value);
  step.Snapshot(line);
  // Invalidated before and after the change, so that both the area left and the area entered are
  // redrawn.
  line->Invalidate();
  line->SetRect(r, false);
  line->Invalidate();
}

// Edits an object by an anchor point and a size. The arrangement code, 1 to 9, tells which point
// of the frame the anchor is, and the new frame is worked out from that point.
void OnPlacement(CPenwickDoc& doc, CPWObject* o) {
  const SIZE page = PageSize(doc);
  RECT r{};
  o->GetRect(r, 1);
  // The frame's top left corner is the starting value that GetAnchorPoint may replace.
  POINT anchor{r.left, r.top};
  o->GetAnchorPoint(anchor);
  CPWPlacementRequest q;
  q.unit = UnitText();
  q.decimals = Decimals();
  q.code = o->GetPosRectArrange();
  q.fields[0] = Field(anchor.x, page.cx);
  q.fields[1] = Field(anchor.y, page.cy);
  q.fields[2] = Field(r.right - r.left, page.cx);
  q.fields[3] = Field(r.bottom - r.top, page.cy);
  const bool ok = GetCommandDialogs().Placement(q);
  if (ok) {
    ChangeStep step(doc);
    const RECT kept = r;
    // The new code is set before it is read back, so the position typed in is taken relative to
    // the newly chosen anchor.
    if (q.codeChanged) o->SetPosRectArrange(q.code);
    const int32_t code = o->GetPosRectArrange();
    // Both sizes are read even if unedited, because a changed position needs them to find the
    // opposite edges.
    const LONG width = ToTwips(q.fields[2].value), height = ToTwips(q.fields[3].value);
    if (q.fields[0].changed) {
      const LONG x = ToTwips(q.fields[0].value);
      // Codes run left to right in rows of three from the bottom: code 6 gives column 2 and row 1,
      // the right edge at middle height.
      const int column = (code - 1) % 3;
      r.left = column == 0 ? x : column == 1 ? x - width / 2 : x - width;
      r.right = r.left + width;
    }
    if (q.fields[1].changed) {
      const LONG y = ToTwips(q.fields[1].value);
      const int row = (code - 1) / 3;  // 0 bottom, 1 middle, 2 top
      if (row == 0) {
        r.bottom = y;
        r.top = y - height;
      } else if (row == 1) {
        r.top = y - height / 2;
        // The odd twip goes to the lower half, so the height stays exact: y 5000 and height 2001
        // give 4000 to 6001.
        r.bottom = y + height - height / 2;
      } else {
        r.top = y;
        r.bottom = y + height;
      }
    }
    auto* image = dynamic_cast<CPWImageObject*>(o);
    // Only an image that supports property 702 and has its ratio locked takes the path that
    // adjusts the other side.
    const bool keepsRatio = image && o->IsPropertySupported(702, false) && image->IsFixRatio();
    bool resized = false;
    for (int k = 0; k < 2; ++k) {
      const bool isWidth = k == 0;
      if (!q.fields[2 + k].changed) continue;
      if (isWidth)
        r.right = r.left + width;
      else
        r.bottom = r.top + height;
      if (keepsRatio) {
        step.Snapshot(o);
        // The frame is set first, and KeepScaleAfterFrameSide is then told which side was given.
        // The resized flag keeps the plain assignment further down from overwriting its result.
        o->SetRect(r, true);
        image->KeepScaleAfterFrameSide(isWidth);
        o->Invalidate();
        r = kept;
        resized = true;
      }
    }
    if (!resized && (r.left != kept.left || r.top != kept.top || r.right != kept.right || r.bottom != kept.bottom)) {
      step.Snapshot(o);
      // A curve is resized through its points, mapped into the new frame; a changed position is
      // applied through the frame.
      if (auto* c = dynamic_cast<CPWCurveObject*>(o)) {
        std::vector<POINT> points;
        if (q.fields[2].changed || q.fields[3].changed) {
          c->GetMappedPoints(r, points);
          c->SetPoints(points, true);
        }
        if (q.fields[0].changed || q.fields[1].changed) o->SetRect(r, true);
      } else {
        o->SetRect(r, true);
      }
      o->Invalidate();
    }
    // The connectors linked to the object follow it.
    RECT now{};
    o->GetRect(now, 1);
    if (now.left != kept.left || now.top != kept.top || now.right != kept.right || now.bottom != kept.bottom) {
      // The object's snapshot in the step is its state before the change, which CarryConnectors
      // needs beside the object itself. The search runs from the newest copy back.
      const auto& copies = step.Record()->m_objects;
      for (auto it = copies.rbegin(); it != copies.rend(); ++it)
        if ((*it)->GetId() == o->GetId()) {
          doc.CarryConnectors({{o, *it}}, step.Record());
          break;
        }
    }
  }
  RefreshPropertyPane(doc);
  doc.SetModifiedFlag(true);
}

// The dialog shows how much is cut from each side, while the trim rectangle holds edges measured
// from the left and top. Right and bottom are therefore converted both ways.
void OnTrimming(CPenwickDoc& doc) {
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
  if (objects.empty()) throw std::invalid_argument("no selected object");
  auto* image = dynamic_cast<CPWImageObject*>(objects.front());
  if (!image) return;
  const SIZE size = image->GetImageSize();
  RECT trim = image->GetTrimRect();
  CPWTrimmingRequest q;
  q.unit = UnitText();
  q.decimals = Decimals();
  q.imageWidthTwips = size.cx;
  q.imageHeightTwips = size.cy;
  q.imageWidth = ToUnit(size.cx);
  q.imageHeight = ToUnit(size.cy);
  // Here the upper limit is the picture's own extent, unlike Field, which allows two page extents
  // either way.
  auto field = [](double twips, double extent) {
    CPWLengthField f;
    f.value = ToUnit(twips);
    f.upper = ToUnit(extent);
    return f;
  };
  q.fields[0] = field(trim.left, size.cx);
  // A right edge of 0 stands for nothing cut. With a width of 5670 and an edge at 5103 the field
  // shows 567 twips, 10.0 mm; entering 20 mm sets the edge to 5670 - 1133 = 4537.
  q.fields[1] = field(trim.right == 0 ? 0 : size.cx - trim.right, size.cx);
  q.fields[2] = field(trim.top, size.cy);
  q.fields[3] = field(trim.bottom == 0 ? 0 : size.cy - trim.bottom, size.cy);
  if (GetCommandDialogs().TrimmingRange(q)) {
    ChangeStep step(doc);
    if (q.fields[0].changed) trim.left = ToTwips(q.fields[0].value);
    if (q.fields[1].changed) trim.right = size.cx - ToTwips(q.fields[1].value);
    if (q.fields[2].changed) trim.top = ToTwips(q.fields[2].value);
    if (q.fields[3].changed) trim.bottom = size.cy - ToTwips(q.fields[3].value);
    step.Snapshot(image);
    image->SetTrimRect(trim);
    image->Invalidate();
  }
  RefreshPropertyPane(doc);
  doc.SetModifiedFlag(true);
}

// Returns true for the ids it handles, even when a dialog was cancelled, and false for others.
bool OnPositionSizeCommand(CPenwickDoc& doc, uint32_t id) {
  switch (id) {
    case cmdid::kPositionAndSize: {
      CPWObjectArray scratch;
      const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
      if (objects.empty()) throw std::invalid_argument("no selected object");
      // Only the first object counts; its type picks the dialog.
      if (objects.front()->GetType() == PWOBJ_LINE)
        OnLinePosition(doc, objects.front());
      else
        OnPlacement(doc, objects.front());
      return true;
    }
    case cmdid::kTrimmingRange: OnTrimming(doc); return true;
    case cmdid::kImageTrimming:
      // Trimming stays on after each drag, until a press beside the objects.
      doc.m_bContinuous = true;
      doc.SetInsertMode(40);
      // The focused object is redrawn because the mode has just changed around it.
      if (doc.m_pFocusedObject) doc.m_pFocusedObject->Invalidate();
      return true;
    default: return false;
  }
}

bool OnUpdatePositionSizeCommand(CPenwickDoc& doc, CCmdUI& ui) {
  switch (ui.m_nID) {
    case cmdid::kPositionAndSize:
      // Exactly one selected object, and any one of the three properties is enough.
      ui.Enable(doc.GetSelectedPWObjects(nullptr, false, true) == 1 &&
                (CanApplyProperty(doc, 700) || CanApplyProperty(doc, 701) || CanApplyProperty(doc, 704)));
      return true;
    case cmdid::kTrimmingRange:
      ui.Enable(doc.GetSelectedPWObjects(nullptr, false, true) == 1 && CanApplyProperty(doc, 703));
      return true;
    case cmdid::kImageTrimming:
      ui.Enable(doc.m_pFocusedObject && doc.m_pFocusedObject->GetType() == PWOBJ_IMAGE);
      return true;
    default: return false;
  }
}

}  // namespace

namespace doccmd {

void RegisterPositionSizeCommands(CommandTable& table) {
  fpcmd::RegisterFormatCommands(table, {
      {cmdid::kPositionAndSize, "PositionAndSize"},
      {cmdid::kTrimmingRange, "TrimmingRange"},
      {cmdid::kImageTrimming, "ImageTrimming"},
  }, OnPositionSizeCommand, OnUpdatePositionSizeCommand);
}

}  // namespace doccmd
