// Pages inserted into the paper PDF, the commands that ask for them, and the
// paper file saved elsewhere.
#include "commands/page_insert.h"
#include "commands/text_align_rotation.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "command_support.h"
#include "commands/blank_document.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "corelib/qxtempfile.h"
#include "fpbase/atomic_file.h"
#include "document/app_context.h"
#include "pdfwriter/page_bounds.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/pw_settings.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "mfc/cmd_ui.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_import.h"
#include "pdfoutput/document_pdf_output.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "paper_hold.h"
#include "uicommon/qxm_text.h"

using icu::UnicodeString;

namespace {

// The insertion's own failure texts. Their resource numbers (21912, 21913)
// are taken by the batch mode's output errors, so they are kept here.
const char16_t kInsertFailed[] = u"ページ挿入処理に失敗しました。\n";
const char16_t kExtractFailed[] = u"用紙PDFの取り出しに失敗しました。";
// The head of 23100 for a paper that cannot be re-drawn: pages are not inserted.
const char16_t kInsertRefused[] = u"下記理由により用紙PDFファイルにページを挿入できません。\r\n\r\n";

std::string InsertUtf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

void InsertMessage(uint32_t id, const UnicodeString& text) { GetCommandDialogs().Message(id, text); }

// A file copied whole; an existing target is replaced only by a full copy.
bool InsertCopyWholeFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  fpbase::AtomicFile file(to);
  if (!file.open()) return false;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last read usually fails for want of bytes but still delivers some, so gcount decides
    // what is written: 70000 bytes arrive as 65536 and then 4464.
    if (in.gcount() > 0 && !file.write(buffer, static_cast<size_t>(in.gcount()))) return false;
  }
  // Leaving the loop at end of file means that everything was read. Any other stop is a read
  // error, and then the target is not committed.
  return in.eof() && file.commit();
}

// The page at s of the source placed on the current page, filling it.
bool PlaceSourcePage(CPWPdfCreator& creator, const std::string& path, C_ImpPdf** import, int32_t s, float width,
                     float height) {
  // The import is opened at the first page taken from a file and reused through *import for later
  // ones. The caller has to finish the handle with pl_ImpPdf_Finish.
  if (!*import && !creator.InitImportImpl(path.c_str(), import)) return false;
  return *import && creator.DoImport(s, 0, 0, width, height, *import);
}

}  // namespace

CPWPageInsertHooks& GetPageInsertHooks() {
  static CPWPageInsertHooks hooks;
  return hooks;
}

// Builds a complete new PDF beside the current paper and swaps it in only at the end, so a failure
// up to step 5 leaves the document as it was. A blankCount above zero inserts blank pages of the
// given size; zero inserts copies of the pages in pageList. The position is the number the first
// new page will have: with n pages, 1 puts it in front and n + 1 appends it.
bool InsertPages(CPenwickDoc& doc, const UnicodeString& pageList, int32_t blankCount, int32_t position, float width,
                 float height) {
  if (!doc.m_pPdfDocument) return false;
  const int32_t n = doc.GetPageCount();
  if (position < 1 || position > n + 1 || blankCount < 0) return false;
  const bool blankMode = blankCount > 0;

  // 1. The paper as it is now.
  QXCommonNS::QXTempFile source(nullptr, UnicodeString(u"fpi"), UnicodeString(u".pdf"));
  const std::string sourcePath = InsertUtf8(source.getFileName());
  if (!InsertCopyWholeFile(InsertUtf8(doc.GetTempFileName()), sourcePath)) {
    InsertMessage(21913, UnicodeString(kInsertFailed));
    return false;
  }

  // 2. The new pages' source and numbers.
  std::unique_ptr<QXCommonNS::QXTempFile> blank;
  std::vector<int32_t> selected;
  if (blankMode) {
    blank = std::make_unique<QXCommonNS::QXTempFile>(nullptr, UnicodeString(u"fpi"), UnicodeString(u".pdf"));
    WriteBlankPdf(blank->getFileName(), blankCount, width, height);
  } else {
    // Counting through the paper's pages gives the copies in page order and each page once: a list
    // naming 5 before 2, or 2 twice, still yields 2, 5. Numbers beyond the last page are never
    // tested.
    for (int32_t j = 1; j <= n; ++j)
      if (QXMFCCommon::qxm_IsExistInNumberArea(pageList, j)) selected.push_back(j);
  }
  const int32_t count = blankMode ? blankCount : static_cast<int32_t>(selected.size());

  CPWPdfSettings settings;
  if (const CPWPdfSettings* s = GetAppContext().pdfSettings) settings = *s;

  // 3. The output's pages: the paper's with the new ones at the position.
  std::string paperError;
  std::unique_ptr<CPWPaperPages> paper = OpenPaperPages(sourcePath, InsertUtf8(doc.m_internalFilePassword), paperError);
  if (!paper) {
    InsertMessage(21913, UnicodeString(kInsertFailed) + u"\r\n" + UnicodeString::fromUTF8(paperError));
    return false;
  }
  std::vector<CPWPageBounds> existing(static_cast<size_t>(n));
  for (int32_t p = 1; p <= n; ++p)
    for (int32_t k = 0; k < 5; ++k) {
      float b[4] = {0, 0, 0, 0};
      if (paper->GetPageBox(p, k, b))
        existing[static_cast<size_t>(p - 1)].boxes[k] = PWFloatRect{b[0], b[1], b[2], b[3]};
    }
  // map[P - 1]: the source page of output page P; isNew[P - 1]: from the new pages.
  std::vector<int32_t> map;
  std::vector<bool> isNew;
  for (int32_t j = 1; j <= n; ++j) {
    map.push_back(j);
    isNew.push_back(false);
  }
  // For 3 pages, position 2 and copies of pages 1 and 3, map becomes 1, 1, 3, 2, 3 and isNew marks
  // the second and third entries. For two blank pages it becomes 1, 1, 2, 2, 3, where the marked 1
  // and 2 are pages of the blank PDF, so map must always be read together with isNew. The iterator
  // is taken anew each turn because an insert can invalidate it.
  for (int32_t k = 0; k < count; ++k) {
    const auto at = map.begin() + (position - 1 + k);
    map.insert(at, blankMode ? k + 1 : selected[static_cast<size_t>(k)]);
    isNew.insert(isNew.begin() + (position - 1 + k), true);
  }
  CPWAllPageBounds bounds;
  const PWFloatRect none{};
  for (size_t i = 0; i < map.size(); ++i) {
    // Blank pages have no counterpart in the paper, so they get one box from the requested size
    // and no rotation. Copies take the boxes and rotation of their source page, just as the old
    // pages do.
    if (isNew[i] && blankMode) {
      bounds.AddPageBounds(0, PWFloatRect{0, 0, width, height}, none, none, none, none);
    } else {
      const PWFloatRect* b = existing[static_cast<size_t>(map[i] - 1)].boxes;
      bounds.AddPageBounds(GetPageRotationDelta(doc, map[i]), b[0], b[1], b[2], b[3], b[4]);
    }
  }

  // A paper whose permissions forbid changes is not re-drawn into an
  // unprotected one: that would drop its restrictions. Nothing changes.
  if (doc.m_internalFileType == 4 && doc.m_pPdfDocument->isOpen() && !(doc.m_pPdfDocument->getPermissionFlags() & 8)) {
    InsertMessage(23100, UnicodeString(kInsertRefused) + FormpenLoadString(23101));
    return false;
  }

  // 4. Whether the paper may be imported as it is.
  CPWPdfCreator creator(&bounds, &settings);
  // These flags choose how step 5 fills the pages taken from the paper: import them from the PDF,
  // place the paper as a picture, or, when both are false, draw each page anew into a one-page
  // PDF.
  bool importable = true, pictures = false;
  bool ok = creator.Initialize() && creator.SetupDocument();
  if (ok) {
    if (doc.m_internalFileType == 4) {
      int reasons = 0;
      if (!creator.CheckImportable(sourcePath.c_str(), reasons)) {
        importable = false;
        // Security the import cannot carry over refuses the same way.
        if (reasons & 2) {
          creator.Finish(nullptr);
          InsertMessage(23100, UnicodeString(kInsertRefused) + FormpenLoadString(23101));
          return false;
        }
        UnicodeString text = FormpenLoadString(23100);
        if (reasons & 4) text += FormpenLoadString(23102);
        InsertMessage(23100, text);
      }
    } else {
      importable = false;
      pictures = true;
    }
  }
  // This first start of the creator served only the import check. Its error state is cleared so
  // that an error from the check is not taken for one of the new paper, where HasError is tested
  // after each page.
  creator.Finish(nullptr);
  creator.m_nErrorCode = 0;
  creator.m_strError.remove();

  // 5. The new paper.
  QXCommonNS::QXTempFile output(nullptr, UnicodeString(u"wbk"), UnicodeString(u".pdf"));
  // Both handles stay null until a page needs them and are then shared by all later pages.
  C_ImpPdf* fromSource = nullptr;
  C_ImpPdf* fromBlank = nullptr;
  // Holds the one-page files until the function ends, so they outlast the writing and closing of
  // the output.
  std::vector<std::unique_ptr<QXCommonNS::QXTempFile>> drawn;
  ok = ok && creator.Initialize() && creator.SetupDocument();
  if (ok) {
    pl_SetAnnotsEnableOpt(creator.GetPdf(), -1);
    ok = creator.OpenPdf(output.getFileName());
  }
  try {
    for (int32_t P = 1; ok && P <= static_cast<int32_t>(map.size()); ++P) {
      const int32_t s = map[static_cast<size_t>(P - 1)];
      const bool newPage = isNew[static_cast<size_t>(P - 1)];
      const int32_t r = newPage && blankMode ? 0 : GetPageRotationDelta(doc, s);
      float w = 0, h = 0;
      CPWAllPageBounds::GetPageSize(bounds.GetPageRecord(P), w, h);
      // A quarter turn swaps the sides of the area to fill: a page of 595 by 842 with r = 90 is
      // filled as 842 by 595.
      if (r == 90 || r == 270) std::swap(w, h);
      ok = creator.AddPage(P);
      if (!ok) break;
      // The push and the pop below enclose the page's transform, so it does not carry over to the
      // next page.
      creator.SetupError(pl_PushState(creator.GetPdf()));
      creator.SetPageTransform(P, r);
      if (newPage && blankMode) {
        ok = PlaceSourcePage(creator, InsertUtf8(blank->getFileName()), &fromBlank, s, w, h);
      } else if (importable) {
        ok = PlaceSourcePage(creator, sourcePath, &fromSource, s, w, h);
      } else if (pictures) {
        ok = creator.ImportImage(sourcePath.c_str(), 0, 0, w, h);
      } else {
        // The page drawn anew into a one-page PDF, placed like the page.
        auto page = std::make_unique<QXCommonNS::QXTempFile>(nullptr, UnicodeString(u"wbk"), UnicodeString(u".pdf"));
        std::string why;
        ok = paper->MakePdfPage(s, InsertUtf8(page->getFileName()), why);
        // An error the creator already holds is kept, as it came first; the reason from drawing
        // the page only fills a gap.
        if (!ok && creator.m_strError.isEmpty()) creator.m_strError = UnicodeString::fromUTF8(why);
        C_ImpPdf* one = nullptr;
        if (ok) ok = PlaceSourcePage(creator, InsertUtf8(page->getFileName()), &one, 1, w, h);
        if (one) pl_ImpPdf_Finish(creator.GetPdf(), &one);
        drawn.push_back(std::move(page));
      }
      creator.SetupError(pl_PopState(creator.GetPdf()));
      // Calls whose result goes only through SetupError, such as the push and pop, do not change
      // ok themselves, so they are caught here.
      if (creator.HasError()) ok = false;
    }
    if (ok) ok = creator.ClosePdf();
  } catch (const std::exception& e) {
    if (creator.m_strError.isEmpty()) creator.m_strError = UnicodeString::fromUTF8(e.what());
    ok = false;
  }
  // The imports belong to the creator's PDF, so they are finished on success and failure alike,
  // before Abort or Finish ends it.
  if (C_Pdf* pdf = creator.GetPdf()) {
    if (fromSource) pl_ImpPdf_Finish(pdf, &fromSource);
    if (fromBlank) pl_ImpPdf_Finish(pdf, &fromBlank);
  }
  if (!ok) {
    // The reason is copied before Abort, so the message does not depend on what Abort leaves in
    // the creator.
    const UnicodeString why = creator.GetError();
    creator.Abort();
    UnicodeString text(kInsertFailed);
    text += u"\r\n";
    text += why;
    InsertMessage(21913, text);
    return false;
  }
  if (!creator.Finish(nullptr)) {
    InsertMessage(21913, UnicodeString(kInsertFailed) + u"\r\n" + creator.GetError());
    return false;
  }
  paper.reset();

  // 6. The new paper in place of the old one, which stays until the new one
  // opened; the objects move with their pages.
  try {
    // The new paper is a PDF even if the old one was a picture, hence type 4. Open kind 4 is also
    // not among the kinds for which SavePaperFile is enabled.
    fpcmd::OpenInPlaceOfPaper(doc, [&] {
      doc.m_openKind = 4;
      doc.m_internalFileType = 4;
      doc.OpenInternalFile(true, output.getFileName(), false);
    });
  } catch (const CUXError& e) {
    // Code 22002 ends the insertion without a message; other errors are shown.
    if (e.GetCode() != 22002) e.ShowMessageBox(FormpenLoadString(21901));
    return false;
  }
  // Expects m_pages to have the new page count already, with the extra lists at the end. Going
  // from 3 to 5 pages at position 2, two empty lists go in before old page 2, making 7, and the
  // last two are dropped. The objects of old pages 2 and 3 are then on pages 4 and 5. Copied pages
  // also start with an empty list, so only the paper is copied, not the objects on it.
  for (int32_t j = position; j < position + count; ++j)
    doc.m_pages.insert(doc.m_pages.begin() + (j - 1), new CPWObjectArray);
  for (int32_t k = 0; k < count && !doc.m_pages.empty(); ++k) {
    delete doc.m_pages.back();
    doc.m_pages.pop_back();
  }
  // The loaded paper puts the views on page 1; then they go to the first
  // page inserted.
  const int32_t shown = std::min(position, doc.GetPageCount());
  doc.m_currentPage = shown;
  if (GetAppContext().hasMainWindow) doc.UpdateAllViews(UpdateHint::kDocumentLoaded, nullptr);
  doc.SetModifiedFlag(true);
  GetDocWindow().EnsureVisible(shown, RECT{0, 0, 0, 0});
  return true;
}

namespace {

bool PageInsertEnabled(CPenwickDoc& doc) {
  return doc.IsPaperOpen() && doc.HasCurrentPage() && doc.m_insertMode != 58 && doc.m_insertMode != 59;
}

float InsertToPoints(double value) {
  const CPWSettings* s = GetAppContext().settings;
  const bool inches = s && s->m_unitType == 1;
  return static_cast<float>(inches ? value * 72.0 : value * 72.0 / 25.4);
}

// Placeholders are filled strictly in order, and %d and %s are treated alike because all values
// are already text. The resource text must therefore name page, side and count or list in that
// order. Only the format is scanned, so a percent sign inside a value stays as it is, and a fourth
// placeholder is copied unchanged.
UnicodeString FillConfirmation(uint32_t id, int32_t page, bool after, const UnicodeString& third) {
  // "%d ... %s ... %d|%s": the page, the side, then the count or the list.
  UnicodeString format = FormpenLoadString(id);
  const UnicodeString side = after ? UnicodeString(u"後ろ") : UnicodeString(u"前");
  const UnicodeString values[3] = {UnicodeString::fromUTF8(std::to_string(page)), side, third};
  UnicodeString out;
  int next = 0;
  for (int32_t i = 0; i < format.length(); ++i) {
    if (format[i] == u'%' && i + 1 < format.length() && (format[i + 1] == u'd' || format[i + 1] == u's') && next < 3) {
      out += values[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void OnInsertBlankPages(CPenwickDoc& doc) {
  CPWPageInsertHooks& hooks = GetPageInsertHooks();
  if (!hooks.blankPagesDialog) return;
  CPWInsertPagesRequest r;
  r.currentPage = doc.m_currentPage;
  r.pageCount = doc.GetPageCount();
  if (!hooks.blankPagesDialog(r)) return;
  const UnicodeString text =
      FillConfirmation(22556, r.page, r.after, UnicodeString::fromUTF8(std::to_string(r.count)));
  // Without a confirm hook nothing is inserted, the same as when the user declines.
  if (!hooks.confirm || !hooks.confirm(text)) return;
  // InsertPages wants the number of the first new page: "after page 3" becomes 4 and "before page
  // 3" stays 3.
  InsertPages(doc, UnicodeString(), r.count, r.page + (r.after ? 1 : 0), InsertToPoints(r.width), InsertToPoints(r.height));
}

void OnInsertPageCopies(CPenwickDoc& doc) {
  CPWPageInsertHooks& hooks = GetPageInsertHooks();
  if (!hooks.pageCopiesDialog) return;
  CPWInsertPagesRequest r;
  r.currentPage = doc.m_currentPage;
  r.pageCount = doc.GetPageCount();
  if (!hooks.pageCopiesDialog(r)) return;
  const UnicodeString text = FillConfirmation(22557, r.page, r.after, r.pages);
  if (!hooks.confirm || !hooks.confirm(text)) return;
  // The blank count of 0 selects copying. The sizes are 0 because copies take theirs from the
  // source pages.
  InsertPages(doc, r.pages, 0, r.page + (r.after ? 1 : 0), 0, 0);
}

// Copies the document's current internal paper file, not the file at the source path. The source
// path only supplies the folder and extension to propose, and the project supplies the name: a
// project named "plan" with a paper "scan.pdf" proposes "plan.pdf".
void OnSavePaperFile(CPenwickDoc& doc) {
  CPWPageInsertHooks& hooks = GetPageInsertHooks();
  if (!hooks.saveFile) return;
  namespace fs = std::filesystem;
  const fs::path source(InsertUtf8(doc.m_sourcePath));
  const fs::path project(InsertUtf8(doc.GetPathName()));
  std::string extension = source.extension().string();
  std::error_code ec;
  // The paper's own folder, unless the paper is a working copy of the run.
  fs::path folder = source.parent_path();
  if (folder.empty() || PWIsInTempFolder(doc.m_sourcePath)) folder = fs::path(InsertUtf8(PWDialogFolder(doc)));
  // The overload with an error code does not throw for an unreadable folder. Then, or if the
  // folder is gone, only the bare name is proposed.
  const bool folderExists = !folder.empty() && fs::is_directory(folder, ec);
  const std::string name = project.stem().string() + extension;
  const std::string proposed = folderExists ? (folder / name).string() : name;
  std::string lower = extension;
  // The parameter is an unsigned char because tolower is undefined for negative values, which
  // bytes of a non-ASCII extension can have as plain char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool pdf = UnicodeString::fromUTF8(lower) == FormpenLoadString(41526);
  const UnicodeString filter = FormpenLoadString(pdf ? fpcmd::kFilterPdf : fpcmd::kFilterImages);
  const UnicodeString defaultExtension = UnicodeString(u"*") + UnicodeString::fromUTF8(extension);
  UnicodeString path;
  if (!hooks.saveFile(filter, defaultExtension, UnicodeString::fromUTF8(proposed), path)) return;
  // The folder is remembered only once the path is accepted, so a rejected choice does not change
  // where later dialogs open.
  if (!AcceptChosenPath(path)) return;
  PWRememberDialogFolder(path);
  if (!InsertCopyWholeFile(InsertUtf8(doc.GetTempFileName()), InsertUtf8(path)))
    InsertMessage(21912, UnicodeString(kExtractFailed));
}

}  // namespace

void RegisterPageInsertCommands(doccmd::CommandTable& table) {
  auto enabled = [](CPenwickDoc& doc, CCmdUI& ui) { ui.Enable(PageInsertEnabled(doc)); };
  table.Register(cmdid::kInsertBlankPages, "InsertBlankPages", OnInsertBlankPages, enabled);
  table.Register(cmdid::kInsertPageCopies, "InsertPageCopies", OnInsertPageCopies, enabled);
  table.Register(cmdid::kSavePaperFile, "SavePaperFile", OnSavePaperFile, [](CPenwickDoc& doc, CCmdUI& ui) {
    ui.Enable(doc.HasCurrentPage() && (doc.m_openKind == 2 || doc.m_openKind == 3));
  });
}
