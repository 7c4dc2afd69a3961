// The format bar's face and size boxes and the font colour palette: what
// they choose goes to the active view's text as a character format.
#include <QAbstractItemView>
#include <QComboBox>

#include "view/penwick_view.h"
#include "view/view_text_edit.h"
#include "window/child_frame.h"
#include "window/font_dlg.h"
#include "window/main_frame.h"
#include "view/qt_text.h"
#include "xtp/command_bars.h"

namespace {

CPWViewEditBox* frameFormatTarget(CChildFrame* child) {
  CPenwickView* view = child ? child->GetPenwickView() : nullptr;
  return view ? view->GetEditBox() : nullptr;
}

// "10.5" for 210 twips, "12" for 240.
QString frameSizeText(int32_t twips) {
  const int tenths = twips / 2;
  if (tenths % 10 == 0) return QString::number(tenths / 10);
  return QString::asprintf("%d.%d", tenths / 10, tenths % 10);
}

}  // namespace

void CMainFrame::OnFormatBox(uint32_t id) {
  CPWViewEditBox* box = frameFormatTarget(GetActiveChild());
  if (!box) return;
  CharFormat cf;
  if (id == 32802 && m_pFontList) {
    const QString face = m_pFontList->currentText();
    if (face.isEmpty()) return;
    cf.mask = CharFormat::kFace | CharFormat::kCharSet;
    cf.face = pwwindow::FromQString(face.left(31));
  } else if (id == 32803 && m_pSizeList) {
    const int tenths = CPWFontDlg::ParseSizeTenths(m_pSizeList->currentText());
    if (tenths <= 0) return;
    cf.mask = CharFormat::kSize;
    cf.height = tenths * 2;
  } else {
    return;
  }
  CCmdUI ui(id);
  box->OnUpdateCmdMsg(ui);
  if (ui.m_bEnabled) box->ApplyCharFormat(cf);
  UpdateFormatBoxes();
  // Typing goes on in the box being edited, other keys in the view.
  FocusActiveView();
}

void CMainFrame::UpdateFormatBoxes() {
  CPWViewEditBox* box = frameFormatTarget(GetActiveChild());
  CharFormat cf;
  const bool text = box && box->GetCharFormat(cf);
  auto show = [text](QComboBox* list, const QString& value) {
    if (!list) return;
    list->setEnabled(text);
    // An open list keeps what the user is choosing.
    if (list->view() && list->view()->isVisible()) return;
    list->setCurrentIndex(text ? list->findText(value) : -1);
  };
  show(m_pFontList, text ? pwwindow::ToQString(cf.face) : QString());
  show(m_pSizeList, text ? frameSizeText(cf.height) : QString());
}

void CMainFrame::OnTextColorChosen(uint32_t color) {
  CPWViewEditBox* box = frameFormatTarget(GetActiveChild());
  if (!box) return;
  box->m_textColor = color;
  OnCommand(32892);
}

