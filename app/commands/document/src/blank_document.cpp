/*
 * Creates a new document from blank pages by writing a temporary PDF and opening it as the
 * document's paper. The document then gets an untitled path in a folder that exists, numbered from
 * a counter that all documents of the process share. The old contents are deleted before the new
 * paper is opened, so a failed opening does not bring them back.
 */
#include "commands/blank_document.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/app_context.h"
#include "pdfwriter/page_bounds.h"
#include "document/penwick_doc.h"
#include "pdfwriter/pdf_settings.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "pdfwriter/pw_pdf_creator.h"

namespace {

int32_t& UntitledCounter() {
  static int32_t next = 1;
  return next;
}

// The error_code overload reports failures without throwing, so an unreadable path simply counts
// as no folder.
bool BlankIsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string BlankDocumentsFolder() {
  if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && BlankIsFolder(d)) return d;
  const char* home = std::getenv("HOME");
  if (home && BlankIsFolder(std::string(home) + "/Documents")) return std::string(home) + "/Documents";
  return home ? std::string(home) : std::string("/tmp");
}

}  // namespace

bool WriteBlankPdf(const icu::UnicodeString& path, int32_t count, float width, float height) {
  CPWPdfSettings settings;
  if (const CPWPdfSettings* s = GetAppContext().pdfSettings) settings = *s;
  CPWAllPageBounds bounds;
  const PWFloatRect media{0, 0, width, height}, none{};
  bounds.AddPageBounds(0, media, none, none, none, none);
  CPWPdfCreator creator(&bounds, &settings);
  // The steps depend on each other and stop at the first failure, which aborts the creator; Finish
  // is reached only when all three succeed.
  if (!creator.Initialize() || !creator.SetupDocument() || !creator.WriteBlankPdf(path, count, width, height)) {
    creator.Abort();
    return false;
  }
  return creator.Finish();
}

bool NewBlankDocument(CPenwickDoc& doc, int32_t count, float width, float height) {
  QXCommonNS::QXTempFile paper(nullptr, icu::UnicodeString(u"fpb"), icu::UnicodeString(u".pdf"));
  WriteBlankPdf(paper.getFileName(), count, width, height);
  doc.DeleteContents();
  try {
    doc.OpenInternalFile(true, paper.getFileName(), true);
  } catch (const CUXError& e) {
    e.ShowMessageBox(FormpenLoadString(21901));
    return false;
  }
  // The paper was made here: it has no file of its own to come from.
  doc.m_sourcePath.remove();
  doc.m_openKind = 1;
  doc.m_internalFileType = 4;
  // Pages count from 1; an empty document keeps its current page as it was.
  if (doc.GetPageCount() > 0) doc.m_currentPage = 1;
  SetUntitledPathName(doc);
  return true;
}

void SetUntitledPathName(CPenwickDoc& doc, const icu::UnicodeString& defaultFolder) {
  std::string folder;
  // Trailing slashes go first, since parent_path of "/a/b/" would give "/a/b" again instead of
  // "/a". A lone "/" is kept.
  defaultFolder.toUTF8String(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!BlankIsFolder(folder)) {
    // The setting's parent, else the documents folder.
    const std::string parent = std::filesystem::path(folder).parent_path().string();
    folder = BlankIsFolder(parent) ? parent : BlankDocumentsFolder();
  }
  icu::UnicodeString name = FormpenLoadString(23915);
  name += u' ';
  // The counter advances with each call, so the first name ends in 1 and the next in 2, whatever
  // the folder.
  name += icu::UnicodeString::fromUTF8(std::to_string(UntitledCounter()++));
  doc.SetPathName(icu::UnicodeString::fromUTF8(folder) + u"/" + name, false);
  if (GetAppContext().hasMainWindow) doc.UpdateAllViews(UpdateHint::kDocumentLoaded, nullptr);
}
