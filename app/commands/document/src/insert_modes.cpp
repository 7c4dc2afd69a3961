// Insert modes: the tool the user has chosen, the object type each tool
// makes, continuous insertion with its guide frames, and the tool commands.
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "commands/text_marks.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_object.h"

namespace {

// These three are bits of the settings' m_optionFlags; setOption changes one and leaves the
// others.
constexpr int32_t kKeepInsertButtons = 0x10;
constexpr int32_t kTextGuides = 0x20;
constexpr int32_t kFieldGuides = 0x40;
constexpr int32_t kClickModeColor = 0x0066FF;  // RGB 255, 102, 0
constexpr int32_t kSeqNoColor = 0xC06831;      // RGB 49, 104, 192

// The settings may be absent: options() then reads as 0 and setOption does nothing.
CPWSettings* appSettings() { return GetAppContext().settings; }
int32_t options() { return appSettings() ? appSettings()->m_optionFlags : 0; }
void setOption(int32_t bit, bool on) {
  if (CPWSettings* s = appSettings()) s->m_optionFlags = on ? (s->m_optionFlags | bit) : (s->m_optionFlags & ~bit);
}

CPWCheckObject* defaultCheck(CPenwickDoc& doc) { return dynamic_cast<CPWCheckObject*>(doc.m_defaultObjects.Get(8)); }

}  // namespace

// A mode of -1 stands for the current one. Most tools have an even mode and the odd one after it,
// and both give the same type: 24 and 25 make a field box. Modes that create nothing, such as 2 or
// 54, give 0.
int32_t CPenwickDoc::GetCreateObjectTypeFromInsertMode(int32_t mode, int32_t currentMode) {
  if (mode == -1) mode = currentMode;
  if (mode >= 4 && mode <= 9) return PWOBJ_TEXT;
  if (mode == 10 || mode == 11 || mode == 48 || mode == 49) return PWOBJ_RECT;
  if (mode == 12 || mode == 13) return PWOBJ_TAPE;
  if (mode == 14 || mode == 15) return PWOBJ_ELLIPSE;
  if (mode == 16 || mode == 17 || (mode >= 50 && mode <= 53)) return PWOBJ_LINE;
  if (mode == 18 || mode == 19) return PWOBJ_CURVE;
  if (mode == 20 || mode == 21) return PWOBJ_CHECK;
  if (mode >= 22 && mode <= 27) return PWOBJ_FIELDBOX;
  if (mode >= 28 && mode <= 33) return PWOBJ_TABLE;
  if (mode == 42 || mode == 43) return PWOBJ_POLYLINE;
  if (mode == 56 || mode == 57) return PWOBJ_INKTOOL;
  if (mode == 62 || mode == 63) return PWOBJ_CONNECTOR;
  return 0;
}

// Here -1 does not mean the current mode: it is looked up as mode 0 and gives false.
bool CPenwickDoc::IsCreateObjectTypeFromInsertMode(int32_t insertMode) {
  return GetCreateObjectTypeFromInsertMode(insertMode, 0) != 0;
}

// The type is filled in even when the answer is false, so the caller can use it either way.
bool CPenwickDoc::IsCreateTextObjectType(int32_t& type) const {
  type = GetCreateObjectTypeFromInsertMode(-1);
  return type == PWOBJ_TEXT || type == PWOBJ_FIELDBOX || type == PWOBJ_TABLE || type == PWOBJ_CELL;
}

// The lambda receives itself as an argument because it has to call itself for the members of a
// group. The views are redrawn just when a text box was found.
void CPenwickDoc::InvalidateTextObject(int32_t page) {
  if (!HasCurrentPage() || page < 1 || page > GetPageCount()) return;
  bool any = false;
  // Text boxes held in groups too.
  auto visit = [&any](auto& self, const std::vector<CPWObject*>& objects) -> void {
    for (CPWObject* o : objects) {
      if (!o) continue;
      if (o->GetType() == PWOBJ_TEXT) {
        o->Invalidate();
        any = true;
      } else if (const std::vector<CPWObject*>* members = o->GetMemberObjects()) {
        self(self, *members);
      }
    }
  };
  visit(visit, GetPage(page));
  if (any) UpdateAllViews(UpdateHint::kRedraw, this);
}

void CPenwickDoc::SetContinuousFromSettings() {
  // Ctrl reverses the setting. With the buttons kept, holding Ctrl makes a single insertion;
  // without that setting, holding Ctrl makes it continuous.
  m_bContinuous = ((options() & kKeepInsertButtons) != 0) != GetDocWindow().IsCtrlKeyDown();
}

// Continuous insertion switches the guide frames on for as long as it lasts. The m_temp flags note
// that they were switched on here, so guides the user had chosen are not switched off again.
// m_bContinuous must be settled before the call.
void CPenwickDoc::CheckInsertTextAndFieldBox(int32_t mode) {
  const bool textBefore = m_tempTextFrames, fieldBefore = m_tempFieldFrames;
  const int32_t type = GetCreateObjectTypeFromInsertMode(mode);
  if (m_bContinuous) {
    if (type == PWOBJ_TEXT && !(options() & kTextGuides) && appSettings()) {
      setOption(kTextGuides, true);
      m_tempTextFrames = true;
    } else if ((type == PWOBJ_FIELDBOX || type == PWOBJ_TABLE) && !(options() & kFieldGuides) && appSettings()) {
      setOption(kFieldGuides, true);
      m_tempFieldFrames = true;
    }
  } else {
    // A single insertion takes back guides that an earlier continuous one switched on.
    if (m_tempTextFrames && (options() & kTextGuides)) {
      setOption(kTextGuides, false);
      m_tempTextFrames = false;
    }
    if (m_tempFieldFrames && (options() & kFieldGuides)) {
      setOption(kFieldGuides, false);
      m_tempFieldFrames = false;
    }
  }
  if (textBefore != m_tempTextFrames) InvalidateTextObject(m_currentPage);
  // The field guides frame field boxes and tables, not text boxes.
  if (fieldBefore != m_tempFieldFrames && HasCurrentPage()) UpdateAllViews(UpdateHint::kRedraw, this);
  // The mode changes last, since SetInsertMode compares the old tool with the new one. Going from
  // text boxes to field boxes, the field guides are already on when it removes the temporary text
  // guides.
  SetInsertMode(mode);
}

// First cleans up after the old mode, then enters the new one. Each cleaning step reads
// m_insertMode, so they must come before it is overwritten.
void CPenwickDoc::SetInsertMode(int32_t mode) {
  const int32_t newType = GetCreateObjectTypeFromInsertMode(mode);
  const int32_t curType = GetCreateObjectTypeFromInsertMode(m_insertMode);
  CPWDocWindow& w = GetDocWindow();
  // Temporary guides go when their tool is left, but stay during a change between modes of the
  // same type, such as 6 to 8.
  if (m_tempTextFrames && newType != PWOBJ_TEXT && curType == PWOBJ_TEXT) {
    setOption(kTextGuides, false);
    m_tempTextFrames = false;
    InvalidateTextObject(m_currentPage);
  } else if (m_tempFieldFrames && ((curType == PWOBJ_FIELDBOX && newType != PWOBJ_FIELDBOX) ||
                                   (curType == PWOBJ_TABLE && newType != PWOBJ_TABLE))) {
    setOption(kFieldGuides, false);
    m_tempFieldFrames = false;
    if (HasCurrentPage()) UpdateAllViews(UpdateHint::kRedraw, this);
  }
  const bool inkNow = m_insertMode == 56 || m_insertMode == 57;
  // Strokes are committed when another tool takes over. Going to mode 0 does not commit them; the
  // SelectMode command does that itself.
  if (inkNow && mode != 0 && mode != 56 && mode != 57) w.CommitInkStrokes();
  ViewMapping* view = GetAppContext().activeView;
  // Outside modes 38 and 39 the sequence numbers return to their normal colour. Testing for the
  // click colour first avoids a needless redraw.
  if (mode != 38 && mode != 39 && view && view->seqNoColor == kClickModeColor) {
    view->seqNoColor = kSeqNoColor;
    UpdateAllViews(UpdateHint::kRedraw, this);
  }
  // Leaving the check mark tool puts the application's default back over a shape chosen for this
  // use. A change to mode 1, 20 or 21 keeps the chosen shape.
  if (mode != 1 && mode != 20 && mode != 21 && (m_insertMode == 20 || m_insertMode == 21)) {
    CPWObject* d = m_defaultObjects.Get(PWOBJ_CHECK);
    CPWSettings* s = appSettings();
    CPWObject* sd = s && s->GetDefaultObjects() ? s->GetDefaultObjects()->Get(PWOBJ_CHECK) : nullptr;
    if (d && sd) d->Copy(*sd);
  }
  // The end of the merge order by clicks brings the object names back.
  if ((m_insertMode == 38 || m_insertMode == 39) && mode != 38 && mode != 39) SetShowObjectNames(m_savedShowObjectNames);
  const int32_t cur = m_insertMode;
  // Selecting, the view modes and, during continuous insertion, even modes can be returned to;
  // others give 0. Leaving 24 thus records 24 when continuous and 0 when not.
  m_previousInsertMode =
      (cur == 0 || cur == 2 || cur == 44 || cur == 46 || (m_bContinuous && (cur & 1) == 0)) ? cur : 0;
  m_insertMode = mode;
  if (mode == 2) w.SetSelectMode(2, 0);
  else if (mode == 44) w.SetSelectMode(3, 0);
  else if (mode == 12 || mode == 46 || mode == 48 || mode == 50 || mode == 52) w.SetSelectMode(1, 0);
  else w.SetSelectMode(0, 104);
  // A creating tool drops the selection. If DeselectAllExcept returns false, the views are told of
  // the change here.
  if (newType != 0 && !DeselectAllExcept(0)) UpdateAllViews(UpdateHint::kSelectionChanged, this);
}

namespace doccmd {

namespace {

// The mode a command starts is separate from the modes that check it, so commands can share a
// mode: TextBoxByClick and TextBoxSplit both start 6, but the first is checked in 6 and 7 and the
// second from 4 to 9.
struct Tool {
  uint32_t id;
  const char* name;
  int32_t mode;
  // 0 continuous from the settings and Ctrl, 1 always continuous, 2 untouched.
  int continuous;
  // The modes in which the command is checked: [checkFrom, checkTo].
  int32_t checkFrom, checkTo;
};

const Tool kTools[] = {
    {cmdid::kTextBoxByClick, "TextBoxByClick", 6, 0, 6, 7},
    {cmdid::kTextBoxSplit, "TextBoxSplit", 6, 0, 4, 9},
    {cmdid::kTextBoxRange, "TextBoxRange", 8, 0, 8, 9},
    {cmdid::kRectangle, "Rectangle", 10, 0, 10, 11},
    {cmdid::kCorrectionTape, "CorrectionTape", 12, 0, 12, 13},
    {cmdid::kEllipse, "Ellipse", 14, 0, 14, 15},
    {cmdid::kLine, "Line", 16, 0, 16, 17},
    {cmdid::kFreeCurve, "FreeCurve", 18, 0, 18, 19},
    {cmdid::kCheckMark, "CheckMark", 20, 0, 20, 21},
    {cmdid::kFieldBoxByClick, "FieldBoxByClick", 24, 0, 24, 25},
    {cmdid::kFieldBox, "FieldBox", 24, 0, 22, 23},
    {cmdid::kFieldBoxSplit, "FieldBoxSplit", 24, 0, 22, 27},
    {cmdid::kFieldBoxRange, "FieldBoxRange", 26, 0, 26, 27},
    {cmdid::kFieldTableByClick, "FieldTableByClick", 30, 0, 30, 31},
    {cmdid::kFieldTable, "FieldTable", 30, 0, 28, 29},
    {cmdid::kFieldTableSplit, "FieldTableSplit", 30, 0, 28, 33},
    {cmdid::kFieldTableRange, "FieldTableRange", 32, 0, 32, 33},
    {cmdid::kPolyline, "Polyline", 42, 0, 42, 43},
    {cmdid::kConnector, "Connector", 62, 0, 62, 63},
    {cmdid::kHighlight, "Highlight", 48, 1, 48, 49},
    {cmdid::kUnderline, "Underline", 50, 1, 50, 51},
    {cmdid::kStrikeout, "Strikeout", 52, 1, 52, 53},
};

void runTool(CPenwickDoc& d, int32_t mode, int continuous) {
  if (!d.HasCurrentPage()) return;
  // Marks and tape over page text already selected are made at once.
  if ((mode == 12 || mode == 48 || mode == 50 || mode == 52) && MakeMarksFromTextSelection(d, mode)) return;
  // This comes before CheckInsertTextAndFieldBox, which reads m_bContinuous to decide about the
  // guides. A value of 2 leaves the flag as it is.
  if (continuous == 0) d.SetContinuousFromSettings();
  else if (continuous == 1) d.m_bContinuous = true;
  d.CheckInsertTextAndFieldBox(mode);
}

UpdateHandler checkedIn(int32_t from, int32_t to) {
  // The bounds are captured by value because the handler outlives this call.
  return [from, to](CPenwickDoc& d, CCmdUI& ui) {
    ui.Enable(d.HasCurrentPage());
    ui.SetCheck(d.m_insertMode >= from && d.m_insertMode <= to ? 1 : 0);
  };
}

}  // namespace

void RegisterInsertModeCommands(CommandTable& t) {
  for (const Tool& tool : kTools)
    t.Register(
        tool.id, tool.name, [mode = tool.mode, c = tool.continuous](CPenwickDoc& d) { runTool(d, mode, c); },
        checkedIn(tool.checkFrom, tool.checkTo));
  // Check mark shapes: check, circle, cross, triangle, double circle.
  for (int32_t shape = 0; shape < 5; ++shape)
    t.Register(
        cmdid::kCheckMarkShapeFirst + shape, "CheckMarkShape",
        [shape](CPenwickDoc& d) {
          if (!d.HasCurrentPage()) return;
          // The shape goes into the document's default check mark before the tool starts.
          // SetInsertMode does not reset that default when the new mode is 20, so the choice
          // survives the call below.
          if (CPWCheckObject* c = defaultCheck(d)) {
            c->SetCheckMarkType(shape);
            c->SetStretch(shape == 0);
            c->SetFillColor(shape == 0 ? 0 : -1);
          }
          runTool(d, 20, 0);
        },
        [shape](CPenwickDoc& d, CCmdUI& ui) {
          CPWCheckObject* c = defaultCheck(d);
          ui.Enable(d.HasCurrentPage());
          // The shape is compared too, so of the five commands just the one in use is checked.
          ui.SetCheck((d.m_insertMode == 20 || d.m_insertMode == 21) && c && c->GetCheckMarkType() == shape ? 1 : 0);
        });
  // Ink on the page: the active view starts an ink drawing first; when it
  // cannot, nothing changes.
  t.Register(
      cmdid::kInkTool, "InkTool",
      [](CPenwickDoc& d) {
        if (!d.HasCurrentPage() || !d.m_pPdfDocument) return;
        // In an ink mode the start is skipped, so choosing the tool again does not begin a second
        // drawing.
        if (d.m_insertMode != 56 && d.m_insertMode != 57 && !GetDocWindow().StartInkDrawing()) return;
        d.SetContinuousFromSettings();
        d.CheckInsertTextAndFieldBox(56);
      },
      [](CPenwickDoc& d, CCmdUI& ui) {
        ui.Enable(d.HasCurrentPage() && d.m_pPdfDocument && GetDocWindow().IsInkKitLoaded());
        ui.SetCheck(d.m_insertMode == 56 || d.m_insertMode == 57 ? 1 : 0);
      });
  // Vertex editing of the focus object, or back to selecting.
  t.Register(
      cmdid::kVertexEdit, "VertexEdit",
      [](CPenwickDoc& d) {
        if (!d.HasCurrentPage()) return;
        const bool entering = d.m_insertMode != 54;
        // Set before SetInsertMode, which reads it when it picks the mode to return to. On
        // leaving, it is false, so 54 is not recorded and 0 takes its place.
        d.m_bContinuous = entering;
        d.SetInsertMode(entering ? 54 : 0);
        if (d.m_pFocusedObject) d.m_pFocusedObject->Invalidate();
      },
      [](CPenwickDoc& d, CCmdUI& ui) {
        const CPWObject* f = d.m_pFocusedObject;
        ui.Enable(d.HasCurrentPage() && f && !f->IsLocked() && f->HasPointList());
        // A focused connector shows the command as checked in plain select mode too.
        ui.SetCheck(d.m_insertMode == 54 || (d.m_insertMode == 0 && f && f->GetType() == PWOBJ_CONNECTOR) ? 1 : 0);
      });
  t.Register(
      cmdid::kSelectMode, "SelectMode",
      [](CPenwickDoc& d) {
        if (!d.HasCurrentPage()) return;
        d.SetInsertMode(0);
        // The strokes are committed here because SetInsertMode leaves them open on the way from an
        // ink mode to 0.
        if (GetDocWindow().IsInkDrawing()) GetDocWindow().CommitInkStrokes();
        d.UpdateAllViews(UpdateHint::kSelectionChanged, &d);
      },
      checkedIn(0, 1));
  const struct {
    uint32_t id;
    const char* name;
    int32_t mode;
  } views[] = {{cmdid::kHandMode, "HandMode", 2},
               {cmdid::kMarqueeZoom, "MarqueeZoom", 44},
               {cmdid::kTextSelection, "TextSelection", 46}};
  for (const auto& v : views)
    t.Register(
        v.id, v.name,
        [mode = v.mode](CPenwickDoc& d) {
          if (!d.HasCurrentPage()) return;
          d.SetInsertMode(mode);
          // These modes create no object, so SetInsertMode keeps the selection and it has to be
          // dropped here.
          d.DeselectAllExcept(0);
          d.UpdateAllViews(UpdateHint::kSelectionChanged, &d);
        },
        checkedIn(v.mode, v.mode + 1));
}

}  // namespace doccmd
