// Closing a document and the save prompt.
#include "document/doc_window.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"

void CPenwickDoc::OnCloseDocument() {
  AppContext& app = GetAppContext();
  if (app.activeDoc == this) app.activeView = nullptr;
  m_bClosing = true;
  if (app.hasMainWindow) {
    if (CPWDataSourceViewer* viewer = GetMergeHooks().viewer) viewer->Show(false);
    if (app.hideSecondToolWindow) app.hideSecondToolWindow();
  }
  SetInsertMode(0);
  if (app.hasMainWindow) UpdateAllViews(UpdateHint::kClosing, nullptr);
}

bool CPenwickDoc::SaveModified(const std::function<bool(CPenwickDoc&)>& prompt) {
  // Strokes still on the pen layer belong to the document that is asked about.
  if (GetAppContext().activeDoc == this) GetDocWindow().CommitInkStrokes();
  if (!IsModified()) return true;
  return prompt ? prompt(*this) : true;
}
