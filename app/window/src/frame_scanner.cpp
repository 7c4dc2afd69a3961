// The main frame's scanner commands and the scan's two call-backs.
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <memory>
#include <string>

#include "commands/scan_paper.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "foundation/resource_strings.h"
#include "scanning/twain_app_manager.h"
#include "shell/formula_document.h"
#include "twain/qt_twain_host.h"
#include "uicommon/qm_status_bar.h"
#include "win32/global_memory.h"
#include "window/main_frame.h"
#include "window/progress_windows.h"
#include "view/qt_text.h"
#include "xtp/command_bars.h"

namespace {

// What the call-backs of one scan need: the frame and the target document
// (none: a new document is made of the pages).
struct ScanJob {
  CMainFrame* frame = nullptr;
  CPenwickDoc* target = nullptr;
};
ScanJob g_job;

std::string ScanText(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

CTwainIdentity* FindScannerIdentity(CTwainAppManager& manager, size_t index) {
  if (index >= manager.m_DSNameList.size()) return nullptr;
  const icu::UnicodeString& name = manager.m_DSNameList[index];
  for (const auto& identity : manager.m_DSList)
    if (icu::UnicodeString::fromUTF8(identity->m_Identity.ProductName) == name ||
        icu::UnicodeString::fromUTF8(fptwain::DeviceNameOf(identity->m_Identity)) == name)
      return identity.get();
  return nullptr;
}

}  // namespace

uint16_t GlobalCallBackScanResponse(HGLOBAL dib, void* job, uint32_t* estimateMs) {
  auto* j = static_cast<ScanJob*>(job);
  const void* bits = GlobalLock(dib);
  const size_t size = GlobalSize(dib);
  const bool more = j && j->frame && bits && j->frame->OnScanResponse(bits, size, j->target != nullptr, estimateMs);
  GlobalUnlock(dib);
  GlobalFree(dib);
  return more ? 1 : 0;
}

void GlobalCallBackScanComplete(uint16_t state, void* job, intptr_t) {
  auto* j = static_cast<ScanJob*>(job);
  if (j && j->frame) j->frame->OnScanComplete(state, j->target);
}

void CMainFrame::CreateScanner() {
  m_twain = std::make_unique<CTwainAppManager>(this);
  m_twain->m_hooks.enableOwner = [this](bool enable) { setEnabled(enable); };
  m_twain->m_hooks.pumpMessages = [] { QCoreApplication::processEvents(); };
  m_twain->m_hooks.messageBox = [this](unsigned id, unsigned type) {
    const QString text = pwwindow::ToQString(FormpenLoadString(id));
    if (m_messageBox) return m_messageBox(text, true) ? kTwainIdYes : kTwainIdNo;
    // The low bits choose the buttons, the next ones the icon.
    const auto buttons = (type & 0x0F) == kTwainYesNoCancel
                             ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                             : QMessageBox::Yes | QMessageBox::No;
    const auto icon = (type & 0xF0) == kTwainIconWarning ? QMessageBox::Warning : QMessageBox::Question;
    QMessageBox box(icon, "Formpen", text, buttons, this);
    const int answer = box.exec();
    return answer == QMessageBox::Yes ? kTwainIdYes : answer == QMessageBox::No ? kTwainIdNo : kTwainIdCancel;
  };
  // The window's host, unless one is in place already (tests script theirs).
  if (!fptwain::GetTwainHost()) {
    auto host = std::make_unique<fptwain::QtTwainHost>(this);
    host->onMessage = [this](const TW_WINMSG& message) {
      if (m_twain) m_twain->ProcessEvent(message);
    };
    // A slow device lookup: the wait window, which cannot stop it.
    host->onBusy = [this](bool busy) {
      if (busy)
        ShowWaitDlg(20, icu::UnicodeString(), false);
      else
        HideWaitDlg();
    };
    fptwain::SetTwainHost(host.get());
    m_twainHost = std::move(host);
  }
  // While scans are joined the window stays live.
  CPWScanPaperHooks& paper = GetScanPaperHooks();
  paper.pumpMessages = [] { QCoreApplication::processEvents(); };
  RebuildScannerMenu();
}

void CMainFrame::RemoveScanner() {
  GetScanPaperHooks() = CPWScanPaperHooks();
  if (g_job.frame == this) g_job = ScanJob{};
  if (m_twain) m_twain->Term();
  m_twain.reset();
  if (m_twainHost) {
    fptwain::SetTwainHost(nullptr);
    m_twainHost.reset();
  }
}

void CMainFrame::ScannerMessage(uint32_t id) {
  raise();
  activateWindow();
  const QString text = pwwindow::ToQString(FormpenLoadString(id));
  if (m_messageBox)
    m_messageBox(text, false);
  else
    QMessageBox::warning(this, "Formpen", text);
}

void CMainFrame::ExecuteScanner(uint32_t number, CPenwickDoc* target) {
  // One device lookup serves the command: the list, the selection and the opening.
  fptwain::DeviceListScope lookup;
  if (!m_twain || (!m_twain->IsLoaded() && !m_twain->Init())) return;
  GetScannedFiles().clear();
  m_bScanStopping = false;
  g_job = ScanJob{this, target};
  if (number != 0) {
    CTwainIdentity* identity = FindScannerIdentity(*m_twain, number - ID_SCANNER_FIRST);
    if (!identity) {
      ScannerMessage(22363);
      return;
    }
    m_twain->m_strCurrentDS = m_twain->m_DSNameList[number - ID_SCANNER_FIRST];
    if (!m_twain->RequestScan(true, GlobalCallBackScanResponse, GlobalCallBackScanComplete, &g_job, 0)) {
      raise();
      identity->m_bFailed = 1;
    } else if (m_twain->m_nEventStatus == eScanEventCancel) {
      ScannerMessage(22362);
    }
    return;
  }
  if (m_twain->SelectScanner()) {
    if (!m_twain->RequestScan(true, GlobalCallBackScanResponse, GlobalCallBackScanComplete, &g_job, 0))
      ScannerMessage(22335);
    else if (m_twain->m_nEventStatus == eScanEventCancel)
      ScannerMessage(22362);
  }
  if (!m_twain->m_DSNameList.empty()) RebuildScannerMenu();
}

void CMainFrame::ReloadScanners() {
  if (!m_twain) return;
  if (m_twain->IsLoaded()) m_twain->Term();
  m_twain->m_DSNameList.clear();
  m_twain->m_DSList.clear();
  m_twain->Init();
  if (!m_twain->m_DSNameList.empty()) RebuildScannerMenu();
}

bool CMainFrame::OnScanResponse(const void* dib, size_t size, bool keepBitmap, const uint32_t* estimateMs) {
  // A cancel seen after the last page's conversion: that page was kept, the
  // scan stops at this one.
  if (m_bScanStopping) {
    m_bScanStopping = false;
    return false;
  }
  raise();
  update();
  ShowWaitDlg(estimateMs ? static_cast<int>(*estimateMs / 500) : 100, FormpenLoadString(22554));
  bool ok = false;
  try {
    auto file = std::make_unique<QXCommonNS::QXTempFile>(nullptr, icu::UnicodeString(u"wbk"),
                                                         icu::UnicodeString(keepBitmap ? u".bmp" : u".pdf"));
    ok = CPWCommon::ConverDibToFile(!keepBitmap, dib, size, file->getFileName());
    // A failed file goes with its holder.
    if (ok) GetScannedFiles().push_back(std::move(file));
  } catch (const std::exception&) {
    ok = false;
  }
  const int pages = static_cast<int>(GetScannedFiles().size());
  char count[64];
  std::snprintf(count, sizeof count, "%d", pages);
  icu::UnicodeString status = FormpenLoadString(22533);
  status.findAndReplace(u"%d", icu::UnicodeString::fromUTF8(count));
  if (m_statusBar) m_statusBar->SetPaneText(0, status);
  if (m_onScannedPage) m_onScannedPage(pages);
  // The user's cancel of the wait window stops the scan after this page,
  // which is kept.
  if (ok) {
    const std::shared_ptr<CWaitEvent> event = GetWaitEvent();
    if (!event || event->IsSet()) m_bScanStopping = true;
  }
  HideWaitDlg();
  return ok;
}

void CMainFrame::OnScanComplete(uint16_t state, CPenwickDoc* target) {
  raise();
  update();
  m_bScanStopping = false;
  auto& files = GetScannedFiles();
  if (state == 1) {
    UpdateStautsProgressBar(static_cast<int>(files.size()) * 5, 0, FormpenLoadString(23171));
    if (files.empty()) {
      ScannerMessage(22362);
    } else {
      bool placed = false;
      if (target) {
        placed = InsertScannedFiles(*target);
      } else {
        auto doc = std::make_unique<CPenwickDoc>();
        int step = 1;
        GetAppContext().exitCode = 0;
        placed = MakePaperFromScannedPages(*doc, [this, &step] { UpdateStautsProgressBar(++step, 1, {}); });
        if (placed) {
          CPenwickDoc* made = doc.get();
          m_formulas[made] = std::make_unique<CPWFormulaDocument>(*made);
          m_documents.push_back(std::move(doc));
          CreateNewFrame(made);
          UpdateMenus();
          made->UpdateAllViews(UpdateHint::kDocumentLoaded, nullptr);
        }
      }
      UpdateStautsProgressBar(static_cast<int>(files.size()) * 5, 2, {});
      if (!placed) ScannerMessage(22335);
    }
  } else if (state == 3) {
    ScannerMessage(22362);
  } else {
    ScannerMessage(22335);
  }
  files.clear();
  if (m_statusBar) m_statusBar->SetPaneText(0, icu::UnicodeString());
}

void CMainFrame::RebuildScannerMenu() {
  if (!m_commandBars || !m_twain) return;
  QMenu* file = nullptr;
  QAction* after = nullptr;
  for (QMenu* menu : m_commandBars->GetMenus())
    for (QAction* a : menu->actions())
      if (xtp::CommandBars::ActionId(a) == 33120) {
        file = menu;
        after = a;
      }
  if (!file) return;
  if (m_scannerMenu) {
    file->removeAction(m_scannerMenu->menuAction());
    delete m_scannerMenu;
    m_scannerMenu = nullptr;
  }
  // The captions live as long as the menu.
  m_scannerCaptions.clear();
  m_scannerCaptions.push_back(ScanText(CTwainAppManager::GetScanMenuCaption()));
  m_scannerCaptions.push_back(ScanText(FormpenLoadString(22526)));
  const std::vector<CTwainMenuItem> items = m_twain->BuildScanMenu();
  for (const CTwainMenuItem& item : items) m_scannerCaptions.push_back(ScanText(item.text));
  std::vector<xtp::MenuEntry> entries;
  entries.push_back({0, 0, m_scannerCaptions[0].c_str()});
  entries.push_back({1, ID_SCAN_FROM_SCANNER, m_scannerCaptions[1].c_str()});
  entries.push_back({1, 0, nullptr});
  for (size_t i = 0; i < items.size(); ++i)
    entries.push_back({1, items[i].id, items[i].id ? m_scannerCaptions[i + 2].c_str() : nullptr});
  m_scannerMenu = m_commandBars->BuildPopup(entries, this);
  m_scannerMenu->setTitle(xtp::CommandBars::Caption(m_scannerCaptions[0].c_str()));
  const QList<QAction*> actions = file->actions();
  const int at = static_cast<int>(actions.indexOf(after));
  QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
  file->insertMenu(before, m_scannerMenu);
}

bool CMainFrame::OnScannerCommand(uint32_t id) {
  if (id == ID_SCAN_FROM_SCANNER) {
    ExecuteScanner(0, nullptr);
    return true;
  }
  if (id >= ID_SCANNER_FIRST && id <= ID_SCANNER_FIRST + 9) {
    ExecuteScanner(id, nullptr);
    return true;
  }
  if (id == ID_SCANNER_REINIT) {
    ReloadScanners();
    return true;
  }
  return false;
}

bool CMainFrame::OnUpdateScannerCommand(CCmdUI& ui) {
  const uint32_t id = ui.m_nID;
  if (id >= ID_SCANNER_FIRST && id <= ID_SCANNER_FIRST + 9) {
    bool enabled = false;
    if (m_twain) {
      if (!m_twain->IsLoaded()) {
        enabled = true;
      } else {
        const CTwainIdentity* identity = FindScannerIdentity(*m_twain, id - ID_SCANNER_FIRST);
        enabled = identity && !identity->m_bFailed;
      }
    }
    ui.Enable(enabled);
    return true;
  }
  if (id == ID_SCAN_FROM_SCANNER || id == ID_SCANNER_REINIT) {
    ui.Enable(m_twain != nullptr);
    return true;
  }
  return false;
}
