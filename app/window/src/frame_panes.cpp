// The main frame's object list and thumbnail panes.
#include <QApplication>
#include <QMdiArea>

#include "commands/object_list_output.h"
#include "document/output_objects_pdf.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window/object_list_pane.h"
#include "window/thumbnail_view.h"

QWidget* CMainFrame::CreateObjectListPane() {
  m_objectList = new CPWObjectListPane;
  // Delete goes to the active page view.
  m_objectList->View().sendViewCommand = [this](uint32_t command) {
    if (CChildFrame* c = GetActiveChild(); c && c->GetPenwickView()) c->GetPenwickView()->OnCmdMsg(command);
  };
  return m_objectList;
}

QWidget* CMainFrame::CreateThumbnailView() {
  m_thumbnails = new CPWThumbnailView(this);
  return m_thumbnails;
}

void CMainFrame::SetUpSidePanes() {
  // The documents' updates reach the object list, the thumbnails, then the
  // property pane.
  AppContext& context = GetAppContext();
  std::vector<DocumentObserver*> ordered;
  if (m_objectList) ordered.push_back(&m_objectList->View());
  if (m_thumbnails) ordered.push_back(m_thumbnails);
  context.panes.insert(context.panes.begin(), ordered.begin(), ordered.end());

  // Marked output draws only the listed objects, each with its name badge.
  CPWOutputObjectsHooks& marked = GetOutputObjectsHooks();
  marked.isListed = [this](int32_t page, int32_t id) {
    if (!m_objectList) return false;
    std::vector<int32_t> ids;
    m_objectList->View().RebuildIfStale();
    m_objectList->View().GetListedObjectIds(page, ids);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  marked.drawMarker = [](CPWCanvas& canvas, CPWObject& object) {
    if (CPenwickDoc* doc = GetAppContext().activeDoc) DrawNameBadge(*doc, canvas, object);
  };
  CPWObjectListOutputHooks& outputs = GetObjectListOutputHooks();
  outputs.sendCommand = [this](CPenwickDoc& doc, uint32_t command) {
    // The command runs for the document's own window.
    for (CChildFrame* c : GetFramesOf(&doc)) {
      m_mdiArea->setActiveSubWindow(c);
      OnChildActivated(c);
      break;
    }
    OnCommand(command);
  };
  outputs.newBlankDocument = [this](int32_t pages, float width, float height) {
    return NewBlankDocumentWindow(pages, width, height);
  };
  outputs.beginProgress = [this](int range) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_reportStep = 1;
    UpdateStautsProgressBar(range, 0, {});
  };
  outputs.stepProgress = [this] { UpdateStautsProgressBar(++m_reportStep, 1, {}); };
  outputs.endProgress = [this] {
    UpdateStautsProgressBar(m_reportStep, 2, {});
    QApplication::restoreOverrideCursor();
  };
}

void CMainFrame::RemoveSidePanes() {
  AppContext& context = GetAppContext();
  if (m_objectList) std::erase(context.panes, static_cast<DocumentObserver*>(&m_objectList->View()));
  if (m_thumbnails) std::erase(context.panes, static_cast<DocumentObserver*>(m_thumbnails));
  CPWOutputObjectsHooks& marked = GetOutputObjectsHooks();
  marked.isListed = nullptr;
  marked.drawMarker = nullptr;
  GetObjectListOutputHooks() = CPWObjectListOutputHooks();
}
