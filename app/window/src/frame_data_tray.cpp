// The main frame's side of the data tray commands: the modal data tray
// window over the application's tray, and the entries the page view's
// context menu offers.
#include <iterator>

#include "commands/data_tray_insert.h"
#include "commands/save_commands.h"
#include "datatray/tool_data_tray.h"
#include "document/penwick_doc.h"
#include "fpbase/atomic_file.h"
#include "pageobjects/pw_object.h"
#include "shell/penwick_app.h"
#include "window/data_tray_dlg.h"
#include "window/main_frame.h"

namespace {

// The application's tray, read on first use.
CToolDataTrayFolder* FrameTrayRoot(CPenwickApp* app) {
  if (!app) return nullptr;
  if (!app->m_pDataTrayRoot) app->LoadDataTrayDat();
  return dynamic_cast<CToolDataTrayFolder*>(app->m_pDataTrayRoot.get());
}

}  // namespace

void CMainFrame::InstallDataTrayHooks() {
  CPWDataTrayHooks& hooks = GetDataTrayHooks();
  m_previousTrayHooks = std::make_unique<CPWDataTrayHooks>(hooks);
  hooks.runDataTray = [this](CPenwickDoc& doc, int32_t state, const icu::UnicodeString& title, int32_t kind,
                             CPWObject* object, bool temporary) {
    CToolDataTrayFolder* root = FrameTrayRoot(App());
    if (!root) return;
    // Registration opens on the entry's kind; the others on their state.
    const int mode = state == 1 ? kind : state;
    CToolDataTrayDlg dialog(root, mode, title, this);
    if (state == 1 && object) dialog.SetRegistration(object, temporary);
    dialog.selectedObjectType = doc.m_pFocusedObject ? doc.m_pFocusedObject->GetType() : 0;
    // Each change is written at once: a run that ends without its exit keeps its entries.
    dialog.trayChanged = [app = App()] {
      if (!app) return;
      const unsigned long failuresBefore = fpbase::LastWriteFailure().count;
      if (!app->WriteDataTrayInfo()) ShowWriteFailure(app->GetDataTrayPath(), failuresBefore);
    };
    dialog.Start();
    if (m_runDataTrayDialog)
      m_runDataTrayDialog(dialog);
    else
      dialog.exec();
  };
  // The context menu's entries: the application's recent entries in order.
  hooks.contextEntry = [this](int32_t n) -> CPWTrayEntry* {
    CPenwickApp* app = App();
    if (!app || n < 0 || n >= static_cast<int32_t>(app->m_recentDataTrayItems.size())) return nullptr;
    CToolDataTrayFolder* root = FrameTrayRoot(app);
    if (!root) return nullptr;
    CToolDataTrayInfo* node = root->FindById(*std::next(app->m_recentDataTrayItems.begin(), n));
    return node && node->IsItem() ? dynamic_cast<CToolDataTrayItem*>(node) : nullptr;
  };
  hooks.dropContextEntry = [this](int32_t n) {
    CPenwickApp* app = App();
    if (!app || n < 0 || n >= static_cast<int32_t>(app->m_recentDataTrayItems.size())) return;
    app->m_recentDataTrayItems.erase(std::next(app->m_recentDataTrayItems.begin(), n));
  };
}

void CMainFrame::RemoveDataTrayHooks() {
  if (!m_previousTrayHooks) return;
  CPWDataTrayHooks& hooks = GetDataTrayHooks();
  hooks.runDataTray = m_previousTrayHooks->runDataTray;
  hooks.contextEntry = m_previousTrayHooks->contextEntry;
  hooks.dropContextEntry = m_previousTrayHooks->dropContextEntry;
  m_previousTrayHooks.reset();
}
