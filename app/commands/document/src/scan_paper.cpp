/*
 * Puts new paper under a document, either from a PDF or image file the user picks or from scanned
 * pages. ReplacePaper checks the chosen file before swapping the paper and keeps the objects.
 * Scanned pages wait in the shared list from GetScannedFiles until MakePaperFromScannedPages turns
 * them into a new untitled document or InsertScannedFiles adds them to an existing one. Both empty
 * the list when they finish, so one scan can be used once. Several scanned pages are first joined
 * into a single temporary PDF.
 */
#include "commands/scan_paper.h"

#include <fstream>
#include <string>

#include "command_support.h"
#include "commands/blank_document.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "commands/save_commands.h"
#include "paper_hold.h"
#include "document/app_context.h"
#include "pdfwriter/page_bounds.h"
#include "document/penwick_doc.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "pagectl/pdfctrl_document.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_import.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "uicommon/qxm_resource.h"

using icu::UnicodeString;

namespace {

std::string ScanUtf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Called between pages so that a long join can still process window messages; without the hook it
// does nothing.
void Pump() {
  if (GetScanPaperHooks().pumpMessages) GetScanPaperHooks().pumpMessages();
}

// The one-page PDFs of the scan written as one PDF at path, each page the
// size of its file's boxes.
bool JoinScannedPages(const std::vector<std::unique_ptr<QXCommonNS::QXTempFile>>& files, const UnicodeString& path,
                      const std::function<void()>& progress) {
  // The creator is given pointers to settings and bounds, so both are declared before it and
  // outlive it.
  CPWPdfSettings settings;
  if (const CPWPdfSettings* s = GetAppContext().pdfSettings) settings = *s;
  CPWAllPageBounds bounds;
  // First pass: the page sizes of all files are collected before the creator is built. A file that
  // fails to open still adds a record, which keeps record n matched to files[n - 1] in the second
  // pass.
  for (const auto& file : files) {
    Pump();
    progress();
    Viewkit::PDFCtrlDocument page;
    PWFloatRect b[5];
    if (page.openDocument(file->getFileName(), UnicodeString(), 0, UnicodeString(), UnicodeString(), UnicodeString())) {
      for (int kind : {4, 3, 2, 1, 0}) {
        const Viewkit::FloatRect r = page.getPageBox(1, kind);
        b[kind] = PWFloatRect{r.left, r.top, r.right, r.bottom};
      }
      page.closeDocument();
    }
    bounds.AddPageBounds(0, b[0], b[1], b[2], b[3], b[4]);
  }
  CPWPdfCreator creator(&bounds, &settings);
  bool ok = creator.Initialize() && creator.SetupDocument() && creator.OpenPdf(path);
  // Second pass: page numbers count from 1, the vector from 0. The loop ends at the first page
  // that fails.
  for (size_t n = 1; ok && n <= files.size(); ++n) {
    Pump();
    progress();
    const int32_t page = static_cast<int32_t>(n);
    float w = 0, h = 0;
    CPWAllPageBounds::GetPageSize(bounds.GetPageRecord(page), w, h);
    ok = creator.AddPage(page);
    if (!ok) break;
    // The saved state confines the page's transform to this page. Once pushed it is popped on
    // failure too, and an opened import is finished either way; errors from these calls are
    // collected and checked at the end of the round.
    creator.SetupError(pl_PushState(creator.GetPdf()));
    creator.SetPageTransform(page, 0);
    C_ImpPdf* import = nullptr;
    const std::string source = ScanUtf8(files[n - 1]->getFileName());
    ok = creator.InitImportImpl(source.c_str(), &import) && import && creator.DoImport(1, 0, 0, w, h, import);
    if (import) pl_ImpPdf_Finish(creator.GetPdf(), &import);
    creator.SetupError(pl_PopState(creator.GetPdf()));
    if (creator.HasError()) ok = false;
  }
  // Finish runs only after ClosePdf succeeded; every earlier failure ends in Abort.
  if (ok) ok = creator.ClosePdf();
  if (ok) return creator.Finish(nullptr);
  creator.Abort();
  return false;
}

}  // namespace

// The list owns the temporary files. Clearing it destroys them, so take what is needed from them
// first.
std::vector<std::unique_ptr<QXCommonNS::QXTempFile>>& GetScannedFiles() {
  static std::vector<std::unique_ptr<QXCommonNS::QXTempFile>> files;
  return files;
}

CPWScanPaperHooks& GetScanPaperHooks() {
  static CPWScanPaperHooks hooks;
  return hooks;
}

bool ReplacePaper(CPenwickDoc& doc) {
  UnicodeString path;
  if (!GetCommandDialogs().OpenFile(FormpenLoadString(fpcmd::kFilterPdfAndImages), UnicodeString(), UnicodeString(), path))
    return false;
  std::ifstream file(ScanUtf8(path), std::ios::binary);
  if (!file) {
    ShowCommandMessage(21901, path);
    return false;
  }
  // tellg gives 0 for an empty file and -1 on failure; both are refused. The stream is then
  // rewound because the kind check reads its content.
  file.seekg(0, std::ios::end);
  if (file.tellg() <= 0) {
    ShowCommandMessage(22005, path);
    return false;
  }
  file.seekg(0);
  // A project file is not accepted as paper; only kind 0, no project, goes on.
  if (GetProjectFileKind(file) != 0) {
    ShowCommandMessage(22333);
    return false;
  }
  const bool pdf = QXMFCCommon::qxm_IsPdfFile(file);
  file.close();
  // The old paper stays until the new one opened: a file that fails to open
  // leaves the document as it was. The objects stay.
  try {
    fpcmd::OpenInPlaceOfPaper(doc, [&] {
      doc.m_openKind = doc.m_internalFileType = pdf ? 4 : 5;
      doc.OpenInternalFile(pdf, path, false);
    });
  } catch (const CUXError& e) {
    // Code 22002 ends the command without a message; other errors are shown.
    if (e.GetCode() != 22002) e.ShowMessageBox(FormpenLoadString(21901));
    return false;
  }
  // The new paper may have fewer pages than the old one, so the view starts at page 1.
  doc.m_currentPage = 1;
  if (GetAppContext().hasMainWindow) doc.UpdateAllViews(UpdateHint::kDocumentLoaded, nullptr);
  doc.SetModifiedFlag(true);
  return true;
}

// On success progress is called 4 times for a single file and 2n + 4 times for n joined files,
// since each file counts once in both passes: 3 files give 10 calls. A progress bar's range has to
// match this.
bool MakePaperFromScannedPages(CPenwickDoc& doc, const std::function<void()>& progress) {
  auto& files = GetScannedFiles();
  if (files.empty()) return false;
  const std::function<void()> step = progress ? progress : [] {};
  // Declared at function level so that the joined file still exists while the document opens it.
  QXCommonNS::QXTempFile joined(nullptr, UnicodeString(u"wbk"), UnicodeString(u".pdf"));
  step();
  bool ok = true;
  UnicodeString paper = files.front()->getFileName();
  if (files.size() > 1) {
    ok = JoinScannedPages(files, joined.getFileName(), step);
    paper = joined.getFileName();
  }
  if (ok) {
    step();
    // The old contents go only after the join succeeded; a failed join leaves the document alone.
    doc.DeleteContents();
    try {
      doc.OpenInternalFile(true, paper, true);
      step();
      // Kind 6 marks scanned paper, which DoSave and the PDF output treat like kind 1 when they
      // remember the output path. The internal type is 4, since the paper is a PDF here.
      doc.m_openKind = 6;
      doc.m_internalFileType = 4;
      doc.m_currentPage = 1;
      SetUntitledPathName(doc);
      doc.SetModifiedFlag(true);
    } catch (const CUXError& e) {
      e.ShowMessageBox(FormpenLoadString(21901));
      ok = false;
    }
  }
  step();
  files.clear();
  return ok;
}

bool InsertScannedFiles(CPenwickDoc& doc) {
  auto& files = GetScannedFiles();
  std::vector<UnicodeString> paths;
  for (const auto& f : files) paths.push_back(f->getFileName());
  const bool ok = !paths.empty() && doc.AddScannedImages(paths);
  // The list is emptied even if adding the images failed, so a retry needs a new scan.
  files.clear();
  return ok;
}

void RegisterScanPaperCommands(doccmd::CommandTable& table) {
  table.Register(cmdid::kReplacePaper, "ReplacePaper", [](CPenwickDoc& doc) { ReplacePaper(doc); }, doccmd::EnableWithPage);
}
