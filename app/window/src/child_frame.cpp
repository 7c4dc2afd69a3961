#include "window/child_frame.h"

#include <QCloseEvent>
#include <QPalette>
#include <QWidget>

#include "document/penwick_doc.h"
#include "window/command_icons.h"
#include "window/main_frame.h"
#include "window/qt_text.h"

CChildFrame::CChildFrame(CMainFrame* frame, CPenwickDoc* doc) : m_frame(frame), m_doc(doc) {
  setObjectName("FormpenChildFrame");
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The page view's place; blank until the view draws pages.
  auto* view = new QWidget(this);
  view->setObjectName("CPenwickView");
  view->setAutoFillBackground(true);
  QPalette p = view->palette();
  p.setColor(QPalette::Window, QColor(0xAB, 0xAB, 0xAB));
  view->setPalette(p);
  setWidget(view);
  // The view's first update: a document opens on its first page.
  if (doc && doc->m_currentPage < 1 && doc->GetPageCount() > 0) doc->m_currentPage = 1;
  m_view.hasCurrentPage = doc && doc->HasCurrentPage();
  UpdateCaption();
  SetFrameIcon(doc && doc->m_openKind == 3 ? pwwindow::kIconProjectPdf : pwwindow::kIconDocument);
}

void CChildFrame::SetFrameIcon(int32_t iconId) {
  if (iconId == m_nIconId) return;
  m_nIconId = iconId;
  setWindowIcon(pwwindow::CommandIcon(static_cast<uint32_t>(iconId)));
}

QString CChildFrame::GetCaption() const {
  QString title = m_doc ? pwwindow::ToQString(m_doc->GetTitle()) : QString();
  if (m_nWindow >= 1 && m_doc) title += QString(":%1").arg(m_nWindow);
  return title;
}

void CChildFrame::UpdateCaption() { setWindowTitle(GetCaption()); }

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (m_frame && !m_frame->OnChildClosing(this)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}
