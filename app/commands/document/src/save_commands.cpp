// Saving, the PDF output command, default names, the backup copy and the
// project kind of a file.
#include "commands/save_commands.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "foundation/utf8_text.h"
#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "document/app_context.h"
#include "document/open_document.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "fpbase/atomic_file.h"
#include "mfc/cmd_ui.h"
#include "pdfoutput/document_pdf_output.h"

namespace {

using fpcore::Utf8;
namespace fs = std::filesystem;

// The search for the second "%s" starts again at the beginning, after the first one is gone, so a
// and b fill the placeholders in order of appearance. With a = ".pdf" and b = ".pdf", "(*%s)|*%s"
// becomes "(*.pdf)|*.pdf". A missing placeholder is skipped, and a must not itself contain "%s",
// or b would land inside it.
icu::UnicodeString Format2(uint32_t id, const char16_t* a, const char16_t* b) {
  icu::UnicodeString pattern = FormpenLoadString(id);
  const int32_t first = pattern.indexOf(u"%s");
  if (first >= 0) pattern.replace(first, 2, a);
  const int32_t second = pattern.indexOf(u"%s");
  if (second >= 0) pattern.replace(second, 2, b);
  return pattern;
}

// Save type 1 is the editable PDF; every other value falls back to the project file's extension.
icu::UnicodeString SaveTypeExtension(int32_t saveType) { return FormpenLoadString(saveType == 1 ? 41526 : 41525); }

// The error_code form does not throw: a path that cannot be examined counts as not existing.
bool FileExists(const icu::UnicodeString& path) {
  std::error_code ec;
  return fs::exists(fs::path(Utf8(path)), ec);
}

// First and last page are set afresh to the whole document, not taken from m_outputInfo, so a
// range typed for an earlier page count cannot exceed the present one. With one page or none there
// is nothing to choose, and the range kind is forced to 1, all pages.
CPWOutputOptions OptionsOf(CPenwickDoc& doc, int32_t pages) {
  CPWOutputOptions o;
  o.rangeKind = doc.m_outputInfo[0];
  o.currentPage = doc.m_currentPage;
  o.firstPage = 1;
  o.lastPage = pages;
  o.rangeLimit = pages;
  o.objectsOnly = doc.m_outputInfo[4] != 0;
  o.openAfterOutput = doc.m_outputInfo[5] != 0;
  o.header = doc.m_hfSettings.m_output[0] != 0;
  o.footer = doc.m_hfSettings.m_output[1] != 0;
  if (pages <= 1) o.rangeKind = 1;
  return o;
}

// The slot order must match OptionsOf and the PWOutputInfo built in WritePdf: kind, current,
// first, last, objects only, open afterwards. The header and footer switches live in m_hfSettings
// instead, and rangeLimit is not kept because it is derived from the page count each time.
void StoreOptions(CPenwickDoc& doc, const CPWOutputOptions& o) {
  doc.m_outputInfo[0] = o.rangeKind;
  doc.m_outputInfo[1] = o.currentPage;
  doc.m_outputInfo[2] = o.firstPage;
  doc.m_outputInfo[3] = o.lastPage;
  doc.m_outputInfo[4] = o.objectsOnly ? 1 : 0;
  doc.m_outputInfo[5] = o.openAfterOutput ? 1 : 0;
  doc.m_hfSettings.m_output[0] = o.header ? 1 : 0;
  doc.m_hfSettings.m_output[1] = o.footer ? 1 : 0;
}

// The page count set here holds only while the command runs. The callers put m_outputPageCount
// back to 0 on the way out, after a cancelled dialog as well.
void BeforeDialog(CPenwickDoc& doc, int32_t pages) {
  doc.m_outputPageCount = pages;
  doc.m_bRecalculate = true;
  if (auto& post = GetAppContext().postRecalculate) post();
}

// The writer counts its range in output pages: the current page is where
// that page first comes out (as printing takes it), and all pages are every
// output page, whatever an earlier range left as its last page.
bool WritePdf(CPenwickDoc& doc, const std::vector<CPWDataSourceIterator>& starts, int32_t mergePage,
              int32_t outputPages, const icu::UnicodeString& path, bool editInfo) {
  // A local copy is adjusted, so the options stored in the document keep the page number the user
  // chose. The request below points at this copy, which is valid only until this function returns.
  PWOutputInfo info{doc.m_outputInfo[0], doc.m_outputInfo[1], doc.m_outputInfo[2],
                    doc.m_outputInfo[3], doc.m_outputInfo[4], doc.m_outputInfo[5]};
  // Mode 2 turns the document page into an output page counter, using the number of merge starts.
  // Mode 3, a typed range, passes through unchanged. Any other mode takes the full output count as
  // its last page: with 12 output pages and an old last page of 5, m_nMaxPage becomes 12.
  if (info.m_nPageMode == 2)
    info.m_nCurPage = OutputCounterOfPage(info.m_nCurPage, mergePage, static_cast<int32_t>(starts.size()),
                                          doc.m_bAllPagesRepeat);
  else if (info.m_nPageMode != 3)
    info.m_nMaxPage = outputPages;
  // editInfo decides whether the project is embedded: DoSave passes true so the PDF can be edited
  // again, OnPdfOutput passes false for a plain PDF.
  PWPdfOutputRequest request;
  request.m_bEmbedProject = editInfo ? 1 : 0;
  request.m_pszPath = path;
  request.m_pOutputInfo = &info;
  request.m_nMergePage = mergePage;
  request.m_bBatch = GetAppContext().IsBatchMode() ? 1 : 0;
  if (auto& f = GetSaveHooks().outputPDF) return f(doc, starts, request);
  return doc.OutputPDF(starts, request);
}

}  // namespace

// failuresBefore is the failure count read before the write. An unchanged count means that the
// recorded failure belongs to an earlier operation, so nothing is shown; the same goes for a
// failure without an error code.
void ShowWriteFailure(const icu::UnicodeString& path, unsigned long failuresBefore) {
  const fpbase::WriteFailure w = fpbase::LastWriteFailure();
  if (w.count == failuresBefore || !w.error) return;
  ShowCommandMessage(22004, path + u" (" + FormpenWriteFailureReason(w.error, w.refusedLink) + u")");
}

// One instance, built at the first call and shared by all callers. A hook may be unset, so test
// each one before calling it.
CPWSaveHooks& GetSaveHooks() {
  static CPWSaveHooks hooks;
  return hooks;
}

void SetSaveHooks(const CPWSaveHooks& hooks) { GetSaveHooks() = hooks; }

int32_t GetProjectFileKind(std::istream& file) { return GetFileKind(file); }

// An earlier output path is proposed again as long as its folder still exists, even if the file
// itself is there. Otherwise the first free number wins: if "(1).pdf" and "(2).pdf" exist, the
// result ends in "(3).pdf". The result is empty when no default name can be formed or all numbers
// are taken.
icu::UnicodeString GetDefaultPdfOutputPath(CPenwickDoc& doc) {
  if (!doc.m_outputPath.isEmpty()) {
    std::error_code ec;
    const fs::path folder = fs::path(Utf8(doc.m_outputPath)).parent_path();
    if (!folder.empty() && fs::is_directory(folder, ec)) return doc.m_outputPath;
  }
  // The default name with "(n).pdf" in place of its extension.
  for (int n = 1; n <= 65534; ++n) {
    char ext[32];
    std::snprintf(ext, sizeof ext, "(%d).pdf", n);
    const icu::UnicodeString candidate = GetDefaultFileName(icu::UnicodeString(ext, -1, US_INV), &doc);
    if (candidate.isEmpty()) return candidate;
    if (!FileExists(candidate)) return candidate;
  }
  return icu::UnicodeString();
}

// Returns true also when there is nothing to do: no settings, the option bit not set, or no file
// at path yet. Only a failed copy gives false, and DoSave then stops before touching the file. The
// backup of "a.fpjx" is "a.fpjx.$", in the same folder.
bool BackupBeforeSave(const icu::UnicodeString& path, std::string* refusedLink) {
  CPWSettings* s = GetAppContext().settings;
  if (!s || !(s->m_optionFlags & 0x4000) || !FileExists(path)) return true;
  return CopyFileContents(path, path + u".$", true, refusedLink);
}

// Saves as project or editable PDF and returns false on cancel or failure. The order is fixed:
// finish pending input, count pages, choose the target, back up, write, and only then mark the
// document as saved. With replace false, the document's path name and the recent files list stay
// as they are.
bool DoSave(CPenwickDoc& doc, const icu::UnicodeString* givenPath, bool replace) {
  AppContext& app = GetAppContext();
  // What is typed so far is saved; an open box stays open for the keys that follow.
  if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) box->SaveEditBoxWnd(false);
  doc.EndInkDrawing();
  std::vector<CPWDataSourceIterator> starts;
  int32_t mergePage = 0;
  // starts and mergePage are filled here and handed on to WritePdf, so the count, the dialog's
  // limits and the written pages rest on the same pass over the merge data.
  const int32_t pages = CountOutputPages(doc, starts, mergePage);
  const icu::UnicodeString defaultName = GetDefaultFileName(SaveTypeExtension(doc.m_saveType), &doc);
  icu::UnicodeString path = givenPath ? *givenPath : icu::UnicodeString();
  bool dialogShown = false;
  CPWOutputOptions options = OptionsOf(doc, pages);

  // A given path avoids the dialog only for documents already opened or saved as a project (2) or
  // an editable PDF (3). Any other kind has to ask even though a path came in.
  if (!givenPath || (doc.m_openKind != 2 && doc.m_openKind != 3)) {
    CPWSaveDialogRequest r;
    r.path = defaultName;
    r.filter = Format2(fpcmd::kFilterProjectFile, u".fpjx", u".fpjx") +
               Format2(fpcmd::kFilterEditablePdf, u".pdf", u".pdf");
    // The dialog's filter index counts from 1 and the save type from 0: type 0 selects filter 1,
    // the project, and type 1 selects filter 2, the PDF. The way back is below, where anything but
    // 2 means project.
    r.filterIndex = doc.m_saveType + 1;
    r.defaultExtension = icu::UnicodeString(u"*") + SaveTypeExtension(doc.m_saveType);
    r.initialFolder = doc.GetSourcePath();
    r.password = doc.m_projectPassword;
    r.options = options;
    BeforeDialog(doc, pages);
    if (!GetCommandDialogs().SaveAs(r)) {
      doc.m_outputPageCount = 0;
      return false;
    }
    dialogShown = true;
    path = r.path;
    if (!AcceptChosenPath(path)) {
      doc.m_outputPageCount = 0;
      return false;
    }
    // This test needs the old open kind, so it must come before m_openKind is overwritten below.
    if ((doc.m_openKind == 1 || doc.m_openKind == 6) && app.settings) app.settings->m_newFileOutputPath = path;
    doc.m_saveType = r.filterIndex == 2 ? 1 : 0;
    doc.m_projectPassword = r.password;
    doc.m_openKind = doc.m_saveType == 1 ? 3 : 2;
    options = r.options;
    StoreOptions(doc, options);
  } else {
    // Without the dialog the target is the default name; givenPath has only decided that no
    // question is needed.
    if (path != defaultName) path = defaultName;
    // An all-pages range follows the present count, since pages or merge records may have changed
    // since the options were stored.
    if (doc.m_outputInfo[0] == 1) doc.m_outputInfo[3] = pages;
  }

  // The count is read once before the backup and again before the save, so that a message reports
  // only the step that just failed.
  unsigned long failuresBefore = fpbase::LastWriteFailure().count;
  std::string refusedLink;
  if (!BackupBeforeSave(path, &refusedLink)) {
    doc.m_outputPageCount = 0;
    if (!refusedLink.empty())
      ShowCommandMessage(22004, path + u".$ (" + FormpenWriteFailureReason(EACCES, refusedLink) + u")");
    else
      ShowWriteFailure(path + u".$", failuresBefore);
    return false;
  }
  // The remembered PDF output path is dropped, so the next PDF output proposes a fresh name
  // instead of the old one.
  doc.m_outputPath.remove();
  bool ok = false;
  failuresBefore = fpbase::LastWriteFailure().count;
  // Any exception from either writer becomes an ordinary failure, so the page count below is reset
  // in every case.
  try {
    // The project is written beside the target and renamed over it, so a
    // failed save leaves the previous file as it was.
    ok = doc.m_saveType == 0 ? doc.SaveToXml(path) : WritePdf(doc, starts, mergePage, pages, path, true);
  } catch (...) {
    ok = false;
  }
  doc.m_outputPageCount = 0;
  if (!ok) {
    // The PDF writer says itself why it failed.
    if (doc.m_saveType == 0) ShowWriteFailure(path, failuresBefore);
    return false;
  }

  CPWSaveHooks& hooks = GetSaveHooks();
  if (hooks.appendLog) hooks.appendLog(path);
  // Reached only after a successful write; a failed save returns earlier and leaves the document
  // marked as modified if it was.
  doc.OnSaved();
  if (InPlaceTextEditor* box = GetActiveEditBox(); box && box->IsVisible()) box->Saved();
  if (replace) {
    doc.SetPathName(path, true);
    if (hooks.addRecentFile) hooks.addRecentFile(path);
  }
  RecalculateAfterSave(doc);
  // The file is opened only after a save through the dialog, so a plain repeated Save does not
  // start a viewer each time.
  if (dialogShown && doc.m_saveType == 1 && options.openAfterOutput && hooks.shellOpen) hooks.shellOpen(path);
  if (app.settings) app.settings->m_saveType = doc.m_saveType;
  if (hooks.setFrameIcon) hooks.setFrameIcon(doc, doc.m_openKind == 3 ? 235 : 237);
  return true;
}

namespace {

// Writes a PDF copy without changing the document's path, open kind or save type. Unlike DoSave it
// commits the edit box instead of leaving it open. Cancelling keeps the stored options and output
// path.
void OnPdfOutput(CPenwickDoc& doc) {
  AppContext& app = GetAppContext();
  fpcmd::CommitEditBox();
  const icu::UnicodeString proposal = GetDefaultPdfOutputPath(doc);
  std::vector<CPWDataSourceIterator> starts;
  int32_t mergePage = 0;
  const int32_t pages = CountOutputPages(doc, starts, mergePage);
  CPWSaveDialogRequest r;
  r.path = proposal;
  r.defaultExtension = u"*.pdf";
  r.filter = FormpenLoadString(fpcmd::kFilterPdf);
  r.title = FormpenLoadString(23106);
  r.showPassword = false;
  r.options = OptionsOf(doc, pages);
  BeforeDialog(doc, pages);
  if (GetCommandDialogs().SaveAs(r)) {
    // Remembered before writing, so the same path is proposed next time even if this output fails.
    doc.m_outputPath = r.path;
    if ((doc.m_openKind == 1 || doc.m_openKind == 6) && app.settings) app.settings->m_newFileOutputPath = r.path;
    StoreOptions(doc, r.options);
    bool ok = false;
    try {
      ok = WritePdf(doc, starts, mergePage, pages, r.path, false);
    } catch (...) {
      ok = false;
    }
    if (ok && r.options.openAfterOutput)
      if (auto& open = GetSaveHooks().shellOpen) open(r.path);
  }
  doc.m_outputPageCount = 0;
}

}  // namespace

// The result says whether the id belongs here, not whether saving worked: a cancelled dialog or a
// document without a current page still returns true.
bool OnSaveCommand(CPenwickDoc& doc, uint32_t id) {
  if (id == cmdid::kFileSave) {
    // Save goes to the document's own file; a document without one asks.
    const icu::UnicodeString path = doc.GetPathName();
    DoSave(doc, path.isEmpty() ? nullptr : &path, true);
    return true;
  }
  if (id == cmdid::kFileSaveAs) {
    if (doc.HasCurrentPage()) DoSave(doc, nullptr, true);
    return true;
  }
  if (id == cmdid::kPdfOutput) {
    if (doc.HasCurrentPage()) OnPdfOutput(doc);
    return true;
  }
  if (id == cmdid::kPdfOutputSettings) {
    if (!doc.HasCurrentPage()) return true;
    if (auto& f = GetSaveHooks().showPdfSettings) f(doc, FormpenLoadString(23103));
    return true;
  }
  return false;
}

// Save follows the modified state, the other three need a current page. For a foreign id the item
// is left untouched and false is returned.
bool OnUpdateSaveCommand(CPenwickDoc& doc, CCmdUI& ui) {
  if (ui.m_nID == cmdid::kFileSave) {
    ui.Enable(doc.IsModified());
    return true;
  }
  if (ui.m_nID != cmdid::kFileSaveAs && ui.m_nID != cmdid::kPdfOutput && ui.m_nID != cmdid::kPdfOutputSettings)
    return false;
  ui.Enable(doc.HasCurrentPage());
  return true;
}

namespace doccmd {

void RegisterSaveCommands(CommandTable& table) {
  const std::pair<uint32_t, const char*> commands[] = {{cmdid::kFileSave, "FileSave"},
                                                       {cmdid::kFileSaveAs, "FileSaveAs"},
                                                       {cmdid::kPdfOutput, "PdfOutput"},
                                                       {cmdid::kPdfOutputSettings, "PdfOutputSettings"}};
  // The id is copied into the handler because the loop variable is gone when the command runs. The
  // update handler needs no copy, as it reads the id from the CCmdUI it is given.
  for (auto [id, name] : commands)
    table.Register(
        id, name, [id = id](CPenwickDoc& doc) { OnSaveCommand(doc, id); },
        [](CPenwickDoc& doc, CCmdUI& ui) { OnUpdateSaveCommand(doc, ui); });
}

}  // namespace doccmd
