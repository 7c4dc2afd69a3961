/*
 * Wraps one document's view in a window of the main frame and links the two through callbacks, so
 * the view reports pages, zoom, commands and drops without calling the frame itself. The callbacks
 * hold the bare frame pointer: it may be null, when they do nothing, but otherwise must outlive
 * their use. Closing goes the other way, as the frame is asked first and can refuse.
 */
#include "window/child_frame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>

#include "document/penwick_doc.h"
#include "view/penwick_view.h"
#include "window/command_icons.h"
#include "window/font_dlg.h"
#include "window/main_frame.h"
#include "view/qt_text.h"

CChildFrame::CChildFrame(CMainFrame* frame, CPenwickDoc* doc) : m_frame(frame), m_doc(doc) {
  setObjectName("FormpenChildFrame");
  // Closing only hides the window; the object lives on until it is deleted explicitly.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The view's first update: a document opens on the page it was saved on
  // (its first page when that page is gone).
  if (doc && doc->m_currentPage < 1 && doc->GetPageCount() > 0)
    doc->m_currentPage = doc->m_initialPage >= 1 && doc->m_initialPage <= doc->GetPageCount() ? doc->m_initialPage : 1;
  // The page is settled before the view gets the document: of 5 pages, a saved page 7 gives page
  // 1, while a page already current is kept.
  m_pView = new CPenwickView(doc, this);
  // The page box and the zoom box show the active window's view; a view in
  // the background (one laid out anew, say) leaves them alone.
  m_pView->onPageShown = [this, frame](int32_t page, int32_t count) {
    if (!frame || frame->GetActiveChild() != this) return;
    if (QLineEdit* box = frame->GetPageEdit()) box->setText(QString("%1 / %2").arg(page).arg(count));
    frame->UpdateToolBars();
  };
  m_pView->onZoomShown = [this, frame](double percent) {
    if (!frame || frame->GetActiveChild() != this) return;
    // The view reports per cent, ZoomText takes a factor: 150 becomes 1.5.
    if (QComboBox* box = frame->GetZoomList()) box->setEditText(CMainFrame::ZoomText(percent / 100.0));
  };
  m_pView->onCommand = [frame](uint32_t id) {
    if (frame) frame->OnCommand(id);
  };
  m_pView->onPreviewPanes = [frame](bool begin) {
    if (frame) frame->OnPreviewPanes(begin);
  };
  m_pView->chooseFont = [](CPenwickView::FontChoice& choice, QWidget* parent) {
    // The choice carries the current font in and the new one out; on Cancel it stays untouched.
    CPWFontDlg dialog(choice.font, choice.dpi, choice.color, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.weight = dialog.GetWeight();
    choice.italic = dialog.IsItalic();
    choice.underline = dialog.IsUnderline();
    choice.strikeOut = dialog.IsStrikeOut();
    choice.size = dialog.GetSize();
    choice.face = dialog.GetFaceName();
    choice.color = dialog.GetColor();
    return true;
  };
  m_pView->onShowSearch = [frame](const icu::UnicodeString& text) {
    if (frame) frame->ShowSearchDialog(text);
  };
  m_pView->onContextMenu = [frame](int popup, const QPoint& screen) {
    if (frame) frame->ShowViewContextMenu(popup, screen);
  };
  m_pView->onOpenDropped = [frame](const std::vector<icu::UnicodeString>& paths) {
    if (frame) frame->OnDropFiles(paths);
  };
  m_pView->onObjectReference = [frame](CPWObject* object) {
    if (frame) frame->InsertFormulaReference(object);
  };
  m_pView->onEnableMainWindow = [frame](bool enable) {
    if (frame) frame->setEnabled(enable);
  };
  setWidget(m_pView);
  UpdateCaption();
  SetFrameIcon(doc && doc->m_openKind == 3 ? pwwindow::kIconProjectPdf : pwwindow::kIconDocument);
}

void CChildFrame::SetFrameIcon(int32_t iconId) {
  if (iconId == m_nIconId) return;
  m_nIconId = iconId;
  setWindowIcon(pwwindow::CommandIcon(static_cast<uint32_t>(iconId)));
}

ViewMapping& CChildFrame::GetView() { return *m_pView; }

QString CChildFrame::GetCaption() const {
  QString title = m_doc ? pwwindow::ToQString(m_doc->GetTitle()) : QString();
  // Window number 2 of "Form" reads "Form:2"; a number below 1 adds nothing.
  if (m_nWindow >= 1 && m_doc) title += QString(":%1").arg(m_nWindow);
  return title;
}

void CChildFrame::UpdateCaption() { setWindowTitle(GetCaption()); }

void CChildFrame::closeEvent(QCloseEvent* event) {
  // A refusal must return before the base class, which would go on with the close.
  if (m_frame && !m_frame->OnChildClosing(this)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

void CChildFrame::changeEvent(QEvent* event) {
  // Pending ink strokes are committed before the base class handles a minimise, maximise or
  // restore.
  if (event->type() == QEvent::WindowStateChange && m_pView) m_pView->CommitInkStrokes(false);
  QMdiSubWindow::changeEvent(event);
}
