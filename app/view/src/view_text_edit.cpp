// The page view's in-place text editing and the commands on text.
#include "view/view_text_edit.h"

#include <QColorDialog>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "document/doc_window.h"
#include "corelib/qxxml.h"

#include "document/penwick_doc.h"
#include "document/undo_object.h"
#include "formula/formula_variables.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_text_object.h"
#include "textformat/text_formatter.h"
#include "view/penwick_view.h"
#include "xtp/command_states.h"

using QxEditbox::EbAttr;
using QxEditbox::EbFormatter;
using QxEditbox::EditBoxWnd;

namespace {

RECT vteNormalised(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

CPWTextObject* vteTextObject(CPWObject* o) { return o ? dynamic_cast<CPWTextObject*>(o) : nullptr; }

// 0x00BBGGRR and 0xRRGGBB differ in the order of red and blue.
uint32_t vteSwapRedBlue(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The attributes a record asks for, into an attribute and its kinds.
void vteAttrOf(const CharFormat& cf, EbAttr& a, int32_t& kinds) {
  kinds = 0;
  if (cf.mask & CharFormat::kColor) {
    a.m_textColor = QXCommonNS::QXColor(static_cast<unsigned int>(vteSwapRedBlue(cf.color)));
    kinds |= QxEditbox::ATTR_COLOR | QxEditbox::ATTR_UNDERLINE_FOLLOWS | QxEditbox::ATTR_STRIKEOUT_FOLLOWS;
  }
  if (cf.mask & CharFormat::kBold) {
    a.setFontBold((cf.effects & CharFormat::kBold) != 0);
    kinds |= QxEditbox::ATTR_WEIGHT;
  }
  if (cf.mask & CharFormat::kItalic) {
    a.setFontItalic((cf.effects & CharFormat::kItalic) != 0);
    kinds |= QxEditbox::ATTR_ITALIC;
  }
  if (cf.mask & CharFormat::kUnderline) {
    a.m_underlineColor = (cf.effects & CharFormat::kUnderline) ? QXCommonNS::QXColor(0u) : QXCommonNS::QXColor::getTransparent();
    kinds |= QxEditbox::ATTR_UNDERLINE;
  }
  if (cf.mask & CharFormat::kStrikeout) {
    a.m_strikeoutColor = (cf.effects & CharFormat::kStrikeout) ? QXCommonNS::QXColor(0u) : QXCommonNS::QXColor::getTransparent();
    kinds |= QxEditbox::ATTR_STRIKEOUT;
  }
  if ((cf.mask & CharFormat::kSize) && cf.height > 0) {
    a.setFontSize(cf.height);
    kinds |= QxEditbox::ATTR_SIZE;
  }
  if ((cf.mask & CharFormat::kFace) && !cf.face.isEmpty()) {
    a.setFaceName(cf.face);
    kinds |= QxEditbox::ATTR_FACE;
  }
}

// A formatter's text and attributes as a project keeps them: two sessions'
// ends compare equal exactly when nothing of the text would show otherwise.
std::string vteSavedText(const EbFormatter& f) {
  using QXCommonNS::QXName;
  std::ostringstream out;
  QXCommonNS::QXPtr<QXCommonNS::QXXmlSerializer> s(new QXCommonNS::QXXmlSerializer());
  s->setOutput(out);
  s->startDocument();
  const QXName prefix("t");
  s->setPrefix(prefix, QXName("urn:formpen-edit-session"));
  s->startTag(QXName(), prefix, QXName("text"));
  EditBoxWnd::SaveToXml(*s, prefix, f);
  s->endTag(QXName(), QXName("text"));
  s->endDocument();
  return out.str();
}

// Whether a text box differs from a copy of it in what it shows: frame,
// display format, text and attributes.
bool vteDiffers(const CPWObject& copy, const CPWTextObject& text) {
  auto* old = dynamic_cast<const CPWTextObject*>(&copy);
  if (!old) return true;
  RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
  copy.GetRect(a, 0);
  text.GetRect(b, 0);
  const bool moved = a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
  return moved || old->GetDisplayFormat() != text.GetDisplayFormat() ||
         vteSavedText(old->GetFormatter()) != vteSavedText(text.GetFormatter());
}

void vteReadAttr(const EbAttr& a, CharFormat& cf) {
  cf.mask = CharFormat::kAll;
  cf.effects = (a.getFontBold() ? CharFormat::kBold : 0) | (a.getFontItalic() ? CharFormat::kItalic : 0) |
               (a.getFontUnderline() ? CharFormat::kUnderline : 0) | (a.getFontStrikeout() ? CharFormat::kStrikeout : 0);
  cf.height = a.getFontSize();
  cf.color = vteSwapRedBlue(a.m_textColor.getRGB() & 0xFFFFFF);
  cf.face = a.getFaceName();
  if (cf.face.length() > 31) cf.face.truncate(31);
}

}  // namespace

CPWViewEditBox::CPWViewEditBox(CPenwickView& view) : m_view(view) {
  // Hidden, transparent, taking line breaks.
  m_box.Create(WS_EX_TRANSPARENT, WS_CHILD | ES_WANTRETURN, RECT{0, 0, 0, 0}, view.viewport(), kControlId);
  m_box.ShowWindow(SW_HIDE);
  CWnd::SetNotifyHandler(view.viewport(), [this](const NMHDR& h) { OnNotify(h); });
}

CPWViewEditBox::~CPWViewEditBox() { CWnd::SetNotifyHandler(m_view.viewport(), nullptr); }

// Open while shown by the view: a view behind another document's tab keeps
// its box open.
bool CPWViewEditBox::IsVisible() const {
  const QWidget* w = m_box.GetSafeHwnd();
  return w && !w->isHidden();
}

// (the object's frame set while the box is open)
void CPWViewEditBox::SetFormatSize(SIZE size) {
  if (!m_storingOpen) m_box.SetFormatSize(size);
}

void CPWViewEditBox::MoveWindow(const RECT& r) {
  if (m_storingOpen) return;
  m_box.MoveWindow(vteNormalised(r));
  if (CPWTextObject* text = FocusTextBox()) {
    text->GetRect(m_frame, 0);
    m_frame = vteNormalised(m_frame);
  }
}

void CPWViewEditBox::SetMargins(bool leftRight, int32_t twips) {
  RECT m = m_box.GetMargin();
  if (leftRight) m.left = m.right = twips;
  else m.top = m.bottom = twips;
  m_box.SetMargin(m);
}

void CPWViewEditBox::SetWritingModeKeepAlign(int mode) {
  m_box.SetWritingModeKeepAlign(QXCommonNS::QXWritingMode(static_cast<int32_t>(mode)));
}

CPWTextObject* CPWViewEditBox::FocusTextBox() const {
  CPenwickDoc* doc = m_view.GetDocument();
  CPWObject* o = doc ? doc->m_pFocusedObject : nullptr;
  return o && o->GetType() == PWOBJ_TEXT ? vteTextObject(o) : nullptr;
}

void CPWViewEditBox::SaveEditBoxWnd2(CPWObject* object, bool growth) {
  CPenwickDoc* doc = m_view.GetDocument();
  CPWTextObject* text = object && object->GetType() == PWOBJ_TEXT ? vteTextObject(object) : nullptr;
  // A box whose rotation is not its page's opens too: its text is drawn
  // upright where the frame is, and refusing would drop what is typed.
  if (!doc || !text || IsVisible()) return;
  m_objectWasExpandable = text->GetFormatter().isExpandable();
  m_box = text->GetFormatter();
  const icu::UnicodeString format = text->GetDisplayFormat();
  if (!format.isEmpty()) {
    // A date shown in another form is edited in its input form.
    CTextFormatter tf;
    const icu::UnicodeString shown = text->GetFormatter().getText();
    icu::UnicodeString data;
    if ((!tf.GetStringData(data, shown) || data == shown) && tf.IsDateTime(format)) {
      icu::UnicodeString pattern = tf.GetInputDateTimeFormat(shown);
      icu::UnicodeString input;
      if (tf.GetAutoFormat(pattern, shown, input)) {
        EbFormatter copy(text->GetFormatter());
        copy.setText(input);
        m_box = copy;
      }
    }
  }
  doc->m_pFocusedObject = object;
  doc->m_pEditingObject = object;
  BeginEditStep(text);
  m_box.SetScaling(float(m_view.zoom));
  RECT frame{0, 0, 0, 0};
  text->GetRect(frame, 0);
  const RECT r = vteNormalised(frame);
  m_frame = r;
  m_box.SetFormatSize(SIZE{r.right - r.left, r.bottom - r.top});
  m_box.MoveWindow(DeviceRectOf(r));
  m_box.SetAreaExpandable(growth);
  m_box.ShowWindow(SW_SHOW);
  m_box.SetFocus();
  text->Invalidate();
}

RECT CPWViewEditBox::DeviceRectOf(const RECT& r) const {
  const POINT a = m_view.LogicalToDevice(POINT{r.left, r.top});
  const POINT b = m_view.LogicalToDevice(POINT{r.right, r.bottom});
  return vteNormalised(RECT{a.x, a.y, b.x, b.y});
}

void CPWViewEditBox::FollowView() {
  if (!IsVisible()) return;
  // A view behind another document's tab is laid out for no one (and at
  // any size): its box takes its place when the view is activated again.
  if (const ViewMapping* active = GetAppContext().activeView; active && active != &m_view) return;
  CPWTextObject* text = FocusTextBox();
  if (!text) return;
  // Its page part at the view's zoom and place; what the box does to fit
  // its text there is not a growth of the object.
  m_following = true;
  if (m_box.GetScaling() != float(m_view.zoom)) {
    m_box.SetScaling(float(m_view.zoom));
    m_box.SetFormatSize(SIZE{m_frame.right - m_frame.left, m_frame.bottom - m_frame.top});
  }
  const RECT want = DeviceRectOf(m_frame);
  RECT now;
  m_box.GetWindowRectInParent(&now);
  if (now.left != want.left || now.top != want.top || now.right != want.right || now.bottom != want.bottom)
    m_box.MoveWindow(want);
  m_following = false;
}

void CPWViewEditBox::Resume() {
  if (!IsVisible()) return;
  FollowView();
  QWidget* w = m_box.GetSafeHwnd();
  if (w && !w->hasFocus()) m_box.SetFocus();
}

void CPWViewEditBox::SetObjectFrame(CPWTextObject& text, const RECT& frame, bool redraw) {
  RECT before{0, 0, 0, 0};
  text.GetRect(before, 0);
  text.SetRect(frame, redraw);
  RECT after{0, 0, 0, 0};
  text.GetRect(after, 0);
  if (before.left != after.left || before.top != after.top || before.right != after.right || before.bottom != after.bottom)
    GetDocWindow().RefreshPropertyValues();
}

void CPWViewEditBox::SaveEditBoxWnd(bool hide) {
  if (!IsVisible()) return;
  CPenwickDoc* doc = m_view.GetDocument();
  const bool growth = m_box.GetAreaExpandable();
  if (hide) {
    // The keys go on to the view, not to whatever follows the box.
    const bool focused = m_box.GetSafeHwnd() && m_box.GetSafeHwnd()->hasFocus();
    m_box.ShowWindow(SW_HIDE);
    if (focused) m_view.setFocus(Qt::OtherFocusReason);
  }
  if (CPWTextObject* text = FocusTextBox(); doc && text) {
    const icu::UnicodeString before = text->GetFormatter().getText();
    const icu::UnicodeString format = text->GetDisplayFormat();
    EbFormatter copy(m_box.GetFormatter());
    const icu::UnicodeString typed = copy.getText();
    CTextFormatter tf;
    icu::UnicodeString normalised, dateFormat;
    bool dateStored = false;
    // A date is stored as its serial value, shown in the form it was typed in.
    if (tf.GetSerialDate(typed, normalised, dateFormat) == 1 && !normalised.isEmpty()) {
      copy.setText(normalised);
      if (format.isEmpty()) text->SetDisplayFormat(dateFormat);
      dateStored = true;
    }
    // The object keeps its own growth setting; the box's is the editing's.
    copy.setAreaExpandable(m_objectWasExpandable);
    if (hide) {
      m_box = copy;
    } else if (dateStored) {
      // A box left open shows the date as stored, and grows on as before.
      m_box = copy;
      m_box.SetAreaExpandable(growth);
    }
    // Otherwise the open box goes on as it was: its growth, caret and undo
    // steps, and the session's one step of the document.
    text->SetFormatter(copy);
    if (growth) {
      EbFormatter measure(copy);
      const QXCommonNS::QXSizeT<int32_t> need = measure.getExpandSize();
      const bool vertical = copy.getWritingMode().isVertical();
      const LONG w = (vertical ? need.height : need.width) + 20;
      const LONG h = (vertical ? need.width : need.height) + 20;
      // Frames are kept on the page as it is shown, and the text is drawn
      // upright there whatever the page's rotation: it begins at the frame's
      // top-left corner, and the frame grows from there as it did while typing.
      RECT r{0, 0, 0, 0};
      text->GetRect(r, 0);
      r = vteNormalised(r);
      r.right = r.left + w;
      r.bottom = r.top + h;
      // A box left open keeps its own place and size for the keys that
      // follow: the frame is the stored object's.
      m_storingOpen = !hide;
      SetObjectFrame(*text, vteNormalised(r), false);
      m_storingOpen = false;
    }
    text->Invalidate();
    CFormulaVariableMap::UpdateFormulaText(doc->m_pVariableMap.get(), text, false);
    if (text->GetFormatter().getText() != before) {
      doc->m_bRecalculate = true;
      doc->PostRecalculate();
    }
    if (hide) EndEditStep(text);
  }
  m_view.viewport()->update();
}

void CPWViewEditBox::BeginEditStep(CPWTextObject* text) {
  CPenwickDoc* doc = m_view.GetDocument();
  m_editSnapshot.reset(doc && text ? doc->NewPWObject(*text, text->GetId()) : nullptr);
  m_fileSnapshot.reset();
  m_editWasModified = doc && doc->IsModified();
  m_editUndoCount = doc ? doc->m_undoList.size() : 0;
  m_editUndoTop = doc && !doc->m_undoList.empty() ? doc->m_undoList.back() : nullptr;
}

void CPWViewEditBox::Saved() {
  CPenwickDoc* doc = m_view.GetDocument();
  CPWTextObject* text = FocusTextBox();
  if (!IsVisible() || !doc || !text || doc->IsModified() || !m_editSnapshot) return;
  m_fileSnapshot.reset(doc->NewPWObject(*text, text->GetId()));
}

void CPWViewEditBox::EndEditStep(CPWTextObject* text) {
  CPenwickDoc* doc = m_view.GetDocument();
  std::unique_ptr<CPWObject> before = std::move(m_editSnapshot);
  std::unique_ptr<CPWObject> file = std::move(m_fileSnapshot);
  if (!doc || !text || !before || before->GetId() != text->GetId()) return;
  // What the session left, not which keys it saw: a key the box does not
  // act on still reports a change, and typing can be taken back in the box.
  const bool changed = vteDiffers(*before, *text);
  if (file && file->GetId() == text->GetId()) {
    // Saved while the box was open: the file holds the text as it was then,
    // which no step before the session's shows unless the session began so.
    const auto* saved = dynamic_cast<const CPWTextObject*>(file.get());
    const bool fileIsNow = !vteDiffers(*file, *text) &&
                           doc->m_savedUndoCount == static_cast<int32_t>(doc->m_undoList.size());
    const bool fileIsOpened = saved && !vteDiffers(*before, *saved);
    if (changed) PushEditStep(std::move(before));
    if (fileIsNow) {
      doc->m_savedUndoCount = static_cast<int32_t>(doc->m_undoList.size());
      doc->SetModifiedFlag(false);
    } else if (!fileIsOpened) {
      doc->m_savedUndoCount = -1;
      doc->SetModifiedFlag(true);
    }
    return;
  }
  if (!changed) {
    // Nothing else happened meanwhile: the document is as it was.
    const bool untouched = doc->m_undoList.size() == m_editUndoCount &&
                           (doc->m_undoList.empty() ? nullptr : doc->m_undoList.back()) == m_editUndoTop;
    if (!m_editWasModified && untouched && doc->IsModified()) doc->SetModifiedFlag(false);
    return;
  }
  PushEditStep(std::move(before));
}

void CPWViewEditBox::PushEditStep(std::unique_ptr<CPWObject> before) {
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc || !before) return;
  // The whole session is one step: its undo gives the text as the box opened.
  auto* record = new CUndoObject(CUndoObject::kChanged);
  record->m_page = doc->m_currentPage;
  record->m_objects.push_back(before.release());
  doc->PushUndo(record, true);
}

void CPWViewEditBox::OnNotify(const NMHDR& h) {
  if (h.idFrom != kControlId) return;
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return;
  if (h.code == EditBoxWnd::EBN_EXPAND) {
    if (CPWTextObject* text = FocusTextBox(); text && IsVisible() && !m_following) {
      RECT w;
      m_box.GetWindowRectInParent(&w);
      const POINT a = m_view.DeviceToLogical(POINT{w.left, w.top});
      const POINT b = m_view.DeviceToLogical(POINT{w.right, w.bottom});
      m_frame = vteNormalised(RECT{a.x, a.y, b.x, b.y});
      SetObjectFrame(*text, m_frame, true);
    }
  } else if (h.code == EditBoxWnd::EBN_CHANGE) {
    doc->SetModifiedFlag(true);
    RepaintPictures();
  } else if (h.code == EditBoxWnd::EBN_ESCAPE) {
    // Escape in the box ends the editing, as it does in the view.
    SaveEditBoxWnd(true);
    m_view.setFocus();
  }
}

void CPWViewEditBox::RepaintPictures() {
  CPenwickDoc* doc = m_view.GetDocument();
  CPWTextObject* text = FocusTextBox();
  if (!doc || !text || !IsVisible()) return;
  RECT r{0, 0, 0, 0};
  text->GetRect(r, 0);
  PageArea area;
  area.page = doc->m_currentPage;
  area.rect = vteNormalised(r);
  area.margin = 3;
  area.picturesOnly = true;
  doc->InvalidatePageArea(area);
}

// Clear all text ----------------------------------------------------------

bool CPWViewEditBox::CanClearAllText() const {
  CPenwickDoc* doc = m_view.GetDocument();
  return doc && !IsVisible() && doc->IsOnlyTextObjSelected(true);
}

void CPWViewEditBox::ClearAllText() {
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc || IsVisible()) return;
  CPWObjectArray selected;
  doc->GetSelectedPWObjects(&selected, true, true);
  auto record = std::make_unique<CUndoObject>(CUndoObject::kChanged);
  record->m_page = doc->m_currentPage;
  for (CPWObject* o : selected) {
    if (o->GetType() != PWOBJ_TEXT) continue;
    CPWTextObject* text = vteTextObject(o);
    if (!text) continue;
    EbFormatter& f = text->GetFormatter();
    f.selectAll();
    if (f.getLength() == 0) {
      f.clearSelect();
      continue;
    }
    record->m_objects.push_back(doc->NewPWObject(*o, o->GetId()));
    f.deleteSelectRange();
    f.clearSelect();
    text->Invalidate();
  }
  if (!record->m_objects.empty()) {
    doc->PushUndo(record.release(), true);
    doc->SetModifiedFlag(true);
  }
}

// Commands ----------------------------------------------------------------

bool CPWViewEditBox::OnCmdMsg(uint32_t id) {
  CPenwickDoc* doc = m_view.GetDocument();
  auto toggle = [&](uint32_t bit) {
    const bool checked = xtp::GetCommandStates().IsChecked(id);
    CharFormat cf;
    cf.mask = bit;
    cf.effects = checked ? 0 : bit;
    ApplyCharFormat(cf);
  };
  switch (id) {
    case viewcmd::kEditTextBox:
      if (doc && !IsVisible())
        if (CPWTextObject* text = FocusTextBox()) {
          doc->DeselectAllExcept(text->GetId());
          SaveEditBoxWnd2(text, false);
        }
      return true;
    case viewcmd::kClearAllText: ClearAllText(); return true;
    case viewcmd::kBold: toggle(CharFormat::kBold); return true;
    case viewcmd::kItalic: toggle(CharFormat::kItalic); return true;
    case viewcmd::kUnderline: toggle(CharFormat::kUnderline); return true;
    case viewcmd::kStrikeout: toggle(CharFormat::kStrikeout); return true;
    case viewcmd::kFontColor:
    case viewcmd::kFontColorPalette: {
      CharFormat cf;
      cf.mask = CharFormat::kColor;
      cf.color = m_textColor;
      ApplyCharFormat(cf);
      return true;
    }
    case viewcmd::kMoreColors: OnMoreColors(); return true;
    case viewcmd::kFontDialog: OnFontDialog(); return true;
    case viewcmd::kCurrency: SetTextFormat(2, 0); return true;
    case viewcmd::kPercent: SetTextFormat(3, 0); return true;
    case viewcmd::kThousands: SetTextFormat(1, 0); return true;
    case viewcmd::kMoreDecimals: SetTextFormat(1, 1); return true;
    case viewcmd::kFewerDecimals: SetTextFormat(1, -1); return true;
    default: return OnClipboardCmd(id);
  }
}

bool CPWViewEditBox::OnUpdateCmdMsg(CCmdUI& ui) {
  CPenwickDoc* doc = m_view.GetDocument();
  switch (ui.m_nID) {
    case viewcmd::kEditTextBox: {
      CPWTextObject* text = FocusTextBox();
      ui.Enable(doc && !IsVisible() && text && !text->IsLocked());
      return true;
    }
    case viewcmd::kClearAllText: ui.Enable(CanClearAllText()); return true;
    case viewcmd::kBold:
    case viewcmd::kItalic:
    case viewcmd::kUnderline:
    case viewcmd::kStrikeout: {
      CharFormat cf;
      const bool text = GetCharFormat(cf);
      const uint32_t bit = ui.m_nID == viewcmd::kBold     ? CharFormat::kBold
                           : ui.m_nID == viewcmd::kItalic ? CharFormat::kItalic
                           : ui.m_nID == viewcmd::kUnderline ? CharFormat::kUnderline
                                                           : CharFormat::kStrikeout;
      ui.Enable(text);
      ui.SetCheck((cf.effects & bit) ? 1 : 0);
      return true;
    }
    case viewcmd::kFontFace:
    case viewcmd::kFontSize: {
      CharFormat cf;
      ui.Enable(GetCharFormat(cf));
      return true;
    }
    case viewcmd::kFontColor: {
      // A text tool's button shows the colour its next text will take.
      int32_t type = 0;
      CharFormat cf;
      if (doc && doc->IsCreateTextObjectType(type) && GetCharFormat(cf)) m_textColor = cf.color;
      ui.Enable(doc != nullptr);
      return true;
    }
    case viewcmd::kFontColorPalette:
    case viewcmd::kMoreColors: ui.Enable(doc != nullptr); return true;
    case viewcmd::kFontDialog: {
      int32_t type = 0;
      ui.Enable(doc && (doc->IsOnlyTextObjSelected(false) || doc->IsCreateTextObjectType(type)));
      return true;
    }
    case viewcmd::kCurrency:
    case viewcmd::kPercent:
    case viewcmd::kThousands:
    case viewcmd::kMoreDecimals:
    case viewcmd::kFewerDecimals: ui.Enable(doc && doc->IsOnlyTextObjSelected(false)); return true;
    default: return OnUpdateClipboardCmd(ui);
  }
}

// Character formats -------------------------------------------------------

void CPWViewEditBox::ApplyCharFormat(const CharFormat& cf) {
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return;
  EbAttr attr;
  int32_t kinds = 0;
  vteAttrOf(cf, attr, kinds);
  if (!kinds) return;
  auto wholeText = [&](EbFormatter& f) {
    f.selectAll();
    f.setAttr(attr, kinds);
    f.clearSelect();
  };
  int32_t type = 0;
  if (doc->IsCreateTextObjectType(type)) {
    // The tool's default object (a field table's text lives in its default cell).
    const int32_t target = type == PWOBJ_TABLE ? PWOBJ_CELL : type;
    if (CPWTextObject* d = vteTextObject(doc->m_defaultObjects.Get(target))) wholeText(d->GetFormatter());
    return;
  }
  CPWObjectArray selected;
  doc->GetSelectedPWObjects(&selected, true, false);
  const bool open = IsVisible();
  bool changed = false;
  // One step for the objects changed as they are; the box being edited keeps
  // the change in its own session.
  CUndoObject* record = nullptr;
  std::vector<const CPWObject*> taken;
  for (CPWObject* o : selected) {
    CPWTextObject* text = vteTextObject(o);
    if (!text) continue;
    const bool edited = open && o == doc->m_pFocusedObject;
    if (!edited) {
      if (!record) {
        record = new CUndoObject(CUndoObject::kChanged);
        record->m_page = doc->m_currentPage;
        doc->PushUndo(record, true);
      }
      // A cell is restored through its table, recorded once.
      CPWObject* whole = o;
      if (o->GetType() == PWOBJ_CELL) whole = static_cast<CPWTableCellObject*>(o)->GetParentTable();
      if (whole && std::find(taken.begin(), taken.end(), whole) == taken.end()) {
        taken.push_back(whole);
        record->m_objects.push_back(doc->NewPWObject(*whole, whole->GetId()));
      }
    }
    if (edited) {
      if (cf.mask & CharFormat::kColor) m_box.SetTextColor(attr.m_textColor);
      if (cf.mask & CharFormat::kBold) m_box.SetFontBold(attr.getFontBold());
      if (cf.mask & CharFormat::kItalic) m_box.SetFontItalic(attr.getFontItalic());
      if (cf.mask & CharFormat::kUnderline) m_box.SetTextUnderline(attr.getFontUnderline());
      if (cf.mask & CharFormat::kStrikeout) m_box.SetTextStrikeout(attr.getFontStrikeout());
      if (kinds & QxEditbox::ATTR_SIZE) m_box.SetFontSize(attr.getFontSize());
      if (kinds & QxEditbox::ATTR_FACE) m_box.SetFontFaceName(attr.getFaceName());
      RepaintPictures();
    }
    wholeText(text->GetFormatter());
    if (!edited) text->Invalidate();
    changed = true;
  }
  if (changed) doc->SetModifiedFlag(true);
}

bool CPWViewEditBox::GetCharFormat(CharFormat& cf) {
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return false;
  int32_t type = 0;
  const bool onlyText = doc->IsOnlyTextObjSelected(false);
  const bool creates = doc->IsCreateTextObjectType(type);
  CPWTextObject* source = nullptr;
  if (onlyText) {
    CPWObjectArray scratch;
    const CPWObjectArray& selected = doc->SelectedPWObjectsView(scratch, true, true);
    CPWObject* last = selected.empty() ? nullptr : selected.back();
    if (last && (last->GetType() == PWOBJ_TEXT || last->GetType() == PWOBJ_FIELDBOX || last->GetType() == PWOBJ_CELL))
      source = vteTextObject(last);
  } else {
    const int32_t t = creates ? (type == PWOBJ_TABLE ? PWOBJ_CELL : type) : PWOBJ_TEXT;
    source = vteTextObject(doc->m_defaultObjects.Get(t));
  }
  if (IsVisible()) {
    vteReadAttr(m_box.GetFormatter().getAttr(), cf);
  } else {
    if (!source) return false;
    EbFormatter f(source->GetFormatter());
    f.selectAll();
    vteReadAttr(f.getAttr(), cf);
  }
  return onlyText || creates;
}

// Font and colour dialogs ---------------------------------------------------

void CPWViewEditBox::OnFontDialog() {
  if (!m_view.GetDocument()) return;
  CharFormat cf;
  GetCharFormat(cf);
  // The font description at the view's resolution.
  LOGFONTW font{};
  font.lfHeight = static_cast<LONG>(std::lround(m_view.LogPixelsX() * cf.height / 1440.0));
  font.lfWeight = (cf.effects & CharFormat::kBold) ? 700 : 400;
  font.lfItalic = (cf.effects & CharFormat::kItalic) ? 1 : 0;
  font.lfUnderline = (cf.effects & CharFormat::kUnderline) ? 1 : 0;
  font.lfStrikeOut = (cf.effects & CharFormat::kStrikeout) ? 1 : 0;
  const int32_t n = std::min<int32_t>(cf.face.length(), LF_FACESIZE - 1);
  cf.face.extract(0, n, reinterpret_cast<UChar*>(font.lfFaceName));
  font.lfFaceName[n] = 0;
  CPenwickView::FontChoice choice;
  choice.font = font;
  choice.dpi = m_view.LogPixelsX();
  choice.color = m_textColor;
  if (!m_view.chooseFont || !m_view.chooseFont(choice, &m_view)) return;
  CharFormat chosen;
  chosen.mask = CharFormat::kAll;
  chosen.effects = (choice.weight >= 700 ? CharFormat::kBold : 0) | (choice.italic ? CharFormat::kItalic : 0) |
                   (choice.underline ? CharFormat::kUnderline : 0) | (choice.strikeOut ? CharFormat::kStrikeout : 0);
  chosen.height = choice.size * 2;
  chosen.face = choice.face;
  if (chosen.face.length() > LF_FACESIZE - 1) chosen.face.truncate(LF_FACESIZE - 1);
  chosen.color = choice.color;
  ApplyCharFormat(chosen);
  if (IsVisible()) m_box.SetFocus();
}

void CPWViewEditBox::OnMoreColors() {
  if (!m_view.GetDocument()) return;
  const QColor start(m_textColor & 0xFF, (m_textColor >> 8) & 0xFF, (m_textColor >> 16) & 0xFF);
  const QColor chosen = QColorDialog::getColor(start, &m_view, QString(), QColorDialog::DontUseNativeDialog);
  if (!chosen.isValid()) return;
  m_textColor = RGB(chosen.red(), chosen.green(), chosen.blue());
  CharFormat cf;
  cf.mask = CharFormat::kColor;
  cf.color = m_textColor;
  ApplyCharFormat(cf);
  if (IsVisible()) m_box.SetFocus();
}

// Number formats ----------------------------------------------------------

void CPWViewEditBox::SetTextFormat(int kind, int step) {
  CPenwickDoc* doc = m_view.GetDocument();
  if (!doc) return;
  SaveEditBoxWnd(true);
  CUndoObject* record = nullptr;
  if (doc->IsOnlyTextObjSelected(false)) {
    record = new CUndoObject(CUndoObject::kChanged);
    record->m_page = doc->m_currentPage;
    doc->PushUndo(record, true);
  }
  CPWObjectArray selected;
  doc->GetSelectedPWObjects(&selected, true, true);
  CTextFormatter tf;
  for (CPWObject* o : selected) {
    CPWTextObject* text = vteTextObject(o);
    if (!text || !o->IsPropertySupported(300, false)) continue;
    const icu::UnicodeString format = text->GetDisplayFormat();
    int32_t style = 0, decimals = 0, grouping = 0, found = 0;
    if (!format.isEmpty()) {
      int32_t locale = 0;
      icu::UnicodeString pattern = format;
      found = tf.FindPattern(pattern, style, decimals, locale, grouping);
      if (found < 1 || found > 3) continue;
    } else {
      const icu::UnicodeString value = text->GetFormula().isEmpty() ? text->GetValueText() : text->GetResultText();
      if (!tf.GetNumberData(decimals, value)) continue;
    }
    if (step == 0 && kind == 1) grouping = 1;
    else if (step > 0) decimals = std::min(decimals + 1, 15);
    else if (step < 0) decimals = std::max(decimals - 1, 0);
    if (record) record->m_objects.push_back(doc->NewPWObject(*o, o->GetId()));
    text->SetDisplayFormat(tf.GetPattern(kind, style, decimals, grouping));
    text->Invalidate();
  }
  doc->SetModifiedFlag(true);
  // The property pane shows the new formats.
  GetDocWindow().UpdateProperties(2);
}
