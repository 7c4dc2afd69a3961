// The page view's print commands and its preview window.
#include <QMainWindow>

#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "view/penwick_view.h"

namespace {
constexpr uint32_t kMsgPreviewNotStarted = 61705;
}

bool CPenwickView::OnPrintCmdMsg(uint32_t id) {
  switch (id) {
    case cmdid::kFilePrint:
    case cmdid::kFilePrintDirect: OnFilePrint(id == cmdid::kFilePrintDirect); return true;
    case cmdid::kFilePrintPreview: OnFilePrintPreview(); return true;
    default: return false;
  }
}

bool CPenwickView::OnUpdatePrintCmdMsg(CCmdUI& ui) {
  switch (ui.m_nID) {
    case cmdid::kFilePrint:
    case cmdid::kFilePrintDirect:
    case cmdid::kFilePrintPreview: ui.Enable(m_doc && m_doc->GetPageCount() > 0 && !m_preview); return true;
    default: return false;
  }
}

CPWPrintCommandResult CPenwickView::OnFilePrint(bool direct) {
  if (!m_doc) return CPWPrintCommandResult::kCancelled;
  CommitInkStrokes(false);
  if (InPlaceTextEditor* box = editBox; box && box->IsVisible()) box->SaveEditBoxWnd(true);
  CPWPrintCommandHooks hooks;
  hooks.enableMainWindow = [this](bool enable) {
    if (onEnableMainWindow)
      onEnableMainWindow(enable);
    else if (QWidget* top = window())
      top->setEnabled(enable);
  };
  hooks.printed = [this] {
    InvalidateMiddleground();
    viewport()->update();
  };
  return PrintDocument(*m_doc, GetCurrentPageNumber(), direct, hooks);
}

PWPreviewView* CPenwickView::GetPreview() const { return m_preview.data(); }

PWPreviewView* CPenwickView::OnFilePrintPreview() {
  if (!m_doc || m_preview) return m_preview.data();
  // The preview takes the view's place: a running drawing ends first, so
  // that the pages shown hold its strokes.
  CommitInkStrokes(false);
  if (InPlaceTextEditor* box = editBox; box && box->IsVisible()) box->SaveEditBoxWnd(true);
  if (onPreviewPanes) onPreviewPanes(true);
  // In the main window's place: over all of it.
  auto* preview = new PWPreviewView(m_doc, GetCurrentPageNumber(), window());
  if (preview->GetSheetCount() <= 0 || !preview->GetSheetPicture(0)) {
    // Nothing to show: the preview does not start and everything is as before.
    delete preview;
    if (onPreviewPanes) onPreviewPanes(false);
    ShowCommandMessage(kMsgPreviewNotStarted);
    return nullptr;
  }
  preview->setAttribute(Qt::WA_DeleteOnClose);
  m_preview = preview;
  preview->onClosed = [this] {
    // Ended: the frame takes commands again as it brings its panes back.
    m_preview = nullptr;
    if (onPreviewPanes) onPreviewPanes(false);
    InvalidateMiddleground();
    viewport()->update();
  };
  preview->onPrint = [this] { OnFilePrint(false); };
  preview->show();
  preview->setFocus();
  return preview;
}
