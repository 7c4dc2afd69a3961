// Insert modes: the tool the user has chosen, the object type each tool
// makes, continuous insertion with its guide frames, and the tool commands.
#include "commands/doc_commands.h"
#include "commands/doc_window.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_object.h"

namespace {

constexpr int32_t kKeepInsertButtons = 0x10;
constexpr int32_t kTextGuides = 0x20;
constexpr int32_t kFieldGuides = 0x40;
constexpr int32_t kClickModeColor = 0x0066FF;  // RGB 255, 102, 0
constexpr int32_t kSeqNoColor = 0xC06831;      // RGB 49, 104, 192

CPWSettings* settings() { return GetAppContext().settings; }
int32_t options() { return settings() ? settings()->m_optionFlags : 0; }
void setOption(int32_t bit, bool on) {
  if (CPWSettings* s = settings()) s->m_optionFlags = on ? (s->m_optionFlags | bit) : (s->m_optionFlags & ~bit);
}

CPWCheckObject* defaultCheck(CPenwickDoc& doc) { return dynamic_cast<CPWCheckObject*>(doc.m_defaultObjects.Get(8)); }

}  // namespace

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

bool CPenwickDoc::IsCreateObjectTypeFromInsertMode(int32_t insertMode) {
  return GetCreateObjectTypeFromInsertMode(insertMode, 0) != 0;
}

bool CPenwickDoc::IsCreateTextObjectType(int32_t& type) const {
  type = GetCreateObjectTypeFromInsertMode(-1);
  return type == PWOBJ_TEXT || type == PWOBJ_FIELDBOX || type == PWOBJ_TABLE || type == PWOBJ_CELL;
}

void CPenwickDoc::InvalidateTextObject(int32_t page) {
  if (!HasCurrentPage() || page < 1 || page > GetPageCount()) return;
  bool any = false;
  for (CPWObject* o : GetPage(page))
    if (o->GetType() == PWOBJ_TEXT) {
      o->Invalidate();
      any = true;
    }
  if (any) UpdateAllViews(3, this);
}

void CPenwickDoc::SetContinuousFromSettings() {
  m_bContinuous = ((options() & kKeepInsertButtons) != 0) != GetDocWindow().IsCtrlKeyDown();
}

void CPenwickDoc::CheckInsertTextAndFieldBox(int32_t mode) {
  const bool textBefore = m_tempTextFrames, fieldBefore = m_tempFieldFrames;
  const int32_t type = GetCreateObjectTypeFromInsertMode(mode);
  if (m_bContinuous) {
    if (type == PWOBJ_TEXT && !(options() & kTextGuides) && settings()) {
      setOption(kTextGuides, true);
      m_tempTextFrames = true;
    } else if ((type == PWOBJ_FIELDBOX || type == PWOBJ_TABLE) && !(options() & kFieldGuides) && settings()) {
      setOption(kFieldGuides, true);
      m_tempFieldFrames = true;
    }
  } else {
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
  if (fieldBefore != m_tempFieldFrames) InvalidateTextObject(m_currentPage);
  SetInsertMode(mode);
}

void CPenwickDoc::SetInsertMode(int32_t mode) {
  const int32_t newType = GetCreateObjectTypeFromInsertMode(mode);
  const int32_t curType = GetCreateObjectTypeFromInsertMode(m_insertMode);
  CPWDocWindow& w = GetDocWindow();
  if (m_tempTextFrames && newType != PWOBJ_TEXT && curType == PWOBJ_TEXT) {
    setOption(kTextGuides, false);
    m_tempTextFrames = false;
    InvalidateTextObject(m_currentPage);
  } else if (m_tempFieldFrames && ((curType == PWOBJ_FIELDBOX && newType != PWOBJ_FIELDBOX) ||
                                   (curType == PWOBJ_TABLE && newType != PWOBJ_TABLE))) {
    setOption(kFieldGuides, false);
    m_tempFieldFrames = false;
    InvalidateTextObject(m_currentPage);
  }
  const bool inkNow = m_insertMode == 56 || m_insertMode == 57;
  if (inkNow && mode != 0 && mode != 56 && mode != 57) w.CommitInkStrokes();
  if (mode != 38 && mode != 39 && w.GetSeqNoColor() == kClickModeColor) {
    w.SetSeqNoColor(kSeqNoColor);
    UpdateAllViews(3, this);
  }
  if (mode != 1 && mode != 20 && mode != 21 && (m_insertMode == 20 || m_insertMode == 21)) {
    CPWObject* d = m_defaultObjects.Get(PWOBJ_CHECK);
    CPWSettings* s = settings();
    CPWObject* sd = s && s->GetDefaultObjects() ? s->GetDefaultObjects()->Get(PWOBJ_CHECK) : nullptr;
    if (d && sd) d->Copy(*sd);
  }
  const int32_t cur = m_insertMode;
  m_previousInsertMode =
      (cur == 0 || cur == 2 || cur == 44 || cur == 46 || (m_bContinuous && (cur & 1) == 0)) ? cur : 0;
  m_insertMode = mode;
  if (mode == 2) w.SetSelectMode(2, 0);
  else if (mode == 44) w.SetSelectMode(3, 0);
  else if (mode == 12 || mode == 46 || mode == 48 || mode == 50 || mode == 52) w.SetSelectMode(1, 0);
  else w.SetSelectMode(0, 104);
  if (newType != 0 && !DeselectAllExcept(0)) UpdateAllViews(6, this);
}

namespace doccmd {

namespace {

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
    {32950, "TextBoxByClick", 6, 0, 6, 7},      {21005, "TextBoxSplit", 6, 0, 4, 9},
    {32867, "TextBoxRange", 8, 0, 8, 9},        {32847, "Rectangle", 10, 0, 10, 11},
    {32848, "CorrectionTape", 12, 0, 12, 13},   {32849, "Ellipse", 14, 0, 14, 15},
    {32850, "Line", 16, 0, 16, 17},             {32851, "FreeCurve", 18, 0, 18, 19},
    {32852, "CheckMark", 20, 0, 20, 21},        {32948, "FieldBoxByClick", 24, 0, 24, 25},
    {32871, "FieldBox", 24, 0, 22, 23},         {21006, "FieldBoxSplit", 24, 0, 22, 27},
    {32872, "FieldBoxRange", 26, 0, 26, 27},    {32949, "FieldTableByClick", 30, 0, 30, 31},
    {32876, "FieldTable", 30, 0, 28, 29},       {21007, "FieldTableSplit", 30, 0, 28, 33},
    {32877, "FieldTableRange", 32, 0, 32, 33},  {33093, "Polyline", 42, 0, 42, 43},
    {33538, "Connector", 62, 0, 62, 63},        {33124, "Highlight", 48, 1, 48, 49},
    {33122, "Underline", 50, 1, 50, 51},        {33123, "Strikeout", 52, 1, 52, 53},
    {33090, "ImageTrimming", 40, 2, 40, 41},
};

void runTool(CPenwickDoc& d, int32_t mode, int continuous) {
  if (!d.HasCurrentPage()) return;
  if (continuous == 0) d.SetContinuousFromSettings();
  else if (continuous == 1) d.m_bContinuous = true;
  d.CheckInsertTextAndFieldBox(mode);
}

UpdateHandler checkedIn(int32_t from, int32_t to) {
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
        33687 + shape, "CheckMarkShape",
        [shape](CPenwickDoc& d) {
          if (!d.HasCurrentPage()) return;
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
          ui.SetCheck((d.m_insertMode == 20 || d.m_insertMode == 21) && c && c->GetCheckMarkType() == shape ? 1 : 0);
        });
  t.Register(
      32893, "SelectMode",
      [](CPenwickDoc& d) {
        if (!d.HasCurrentPage()) return;
        d.SetInsertMode(0);
        if (GetDocWindow().IsInkDrawing()) GetDocWindow().CommitInkStrokes();
        d.UpdateAllViews(6, &d);
      },
      checkedIn(0, 1));
  const struct {
    uint32_t id;
    const char* name;
    int32_t mode;
  } views[] = {{32807, "HandMode", 2}, {33118, "MarqueeZoom", 44}, {33119, "TextSelection", 46}};
  for (const auto& v : views)
    t.Register(
        v.id, v.name,
        [mode = v.mode](CPenwickDoc& d) {
          if (!d.HasCurrentPage()) return;
          d.SetInsertMode(mode);
          d.DeselectAllExcept(0);
          d.UpdateAllViews(6, &d);
        },
        checkedIn(v.mode, v.mode + 1));
}

}  // namespace doccmd
