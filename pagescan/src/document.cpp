// The document context's life cycle behind the flat interface: open, password, begin,
// end and close.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "content.h"
#include "engine.h"
#include "fonts.h"
#include "fpbase/read_window.h"
#include "pagescan/pdf_api.h"

int Pdf_InitDocumentTables(PdfDocTD* doc) {
  doc->xrefTable.clear();
  doc->objectPositions.clear();
  return 0;
}

void Pdf_ResetDocumentFields(PdfDocTD* doc) {
  doc->rootRef = {0, 0};
  doc->infoRef = {0, 0};
  doc->info.title[0] = doc->info.author[0] = doc->info.subject[0] = doc->info.keywords[0] = 0;
  doc->info.creator[0] = doc->info.producer[0] = doc->info.creationDate[0] = doc->info.modDate[0] = 0;
  doc->currentPage = 0;
  doc->pageCount = 0;
}

int Pdf_ResetPageState(PdfDocTD* doc) {
  doc->currentObject = {0, 0};
  doc->referencePosition = 0;
  doc->streamLength = 0;
  doc->contentRefs.clear();
  doc->nextContent = 0;
  doc->formDepth = 0;
  doc->pageInfo = PdfPageInfoTD{};
  doc->pageInfo.portrait = 1;
  if (doc->pageContent) doc->pageContent->reset();
  return 0;
}

int Pdf_ReleasePage(PdfDocTD* doc) {
  // The lists go; the form exclusion and the document's fonts stay.
  if (doc->pageContent) doc->pageContent->reset();
  doc->contentRefs.clear();
  doc->nextContent = 0;
  return 0;
}

int Pdf_ReleaseCatalog(PdfDocTD* doc) {
  doc->catalogRefs.clear();
  doc->pageCount = 0;
  doc->currentPage = 0;
  doc->pageTable.clear();
  doc->pageObjects.clear();
  doc->nodeInfos.clear();
  doc->pageInfo = PdfPageInfoTD{};
  doc->pageTreeWalked = false;
  doc->baseUri.clear();
  doc->embedFileRefs.clear();
  for (int32_t i = 0; i < doc->embedFiles.count; ++i) std::free(doc->embedFiles.entries[i].name);
  std::free(doc->embedFiles.entries);
  doc->embedFiles = {0, 0, nullptr};
  doc->destinationRefs.clear();
  doc->dictDestinations.clear();
  doc->namesRead = false;
  doc->beginFault = 0;
  Pdf_ReleaseInteractive(doc);
  doc->thumbnails.clear();
  doc->forms.reset();
  // Only the caller's stream stays.
  while (doc->streamTable.size() > 1) doc->streamTable.erase(std::prev(doc->streamTable.end()));
  if (!doc->streamTable.empty()) doc->stream = doc->streamTable.begin()->second.stream;
  return 0;
}

int Pdf_ReleaseDocument(PdfDocTD* doc) {
  Pdf_ReleaseCatalog(doc);
  // The font table (its converter closed with it), the page's lists, the colour
  // tables with the caller's profiles, the ExtGState tables, the object table.
  doc->fontList.reset();
  doc->pageContent.reset();
  doc->colourTables.reset();
  doc->gstateTables.reset();
  doc->contentRefs.clear();
  doc->nextContent = 0;
  doc->objStmCache = PdfObjStmCacheTD{};
  for (auto& [generation, entries] : doc->xrefTable) entries.clear();
  doc->xrefTable.clear();
  doc->objectPositions.clear();
  return 0;
}

namespace {

int32_t permissionCode(int32_t P) {
  int32_t sum = 0;
  for (int32_t bit : {4, 8, 16, 32})
    if (!(P & bit)) sum += bit;
  const bool highMissing = (P & 0xF00) != 0xF00;
  return sum != 0 || highMissing ? PDF_PERMISSION_BASE + sum : 0;
}

}  // namespace

extern "C" {

PDF_API int32_t Pdf_FileOpen(std::istream* stream, PdfDocTD** handle, const PdfOpenOptTD* options,
                             int32_t* encrypted) {
  if (!stream || !handle) return PDF_ERR_ARGUMENT;
  PdfDocTD* doc = new (std::nothrow) PdfDocTD();
  if (!doc) return PDF_ERR_MEMORY;
  *handle = doc;
  try {
    if (options) {
      doc->options = *options;
      doc->options.codeSetName[sizeof doc->options.codeSetName - 1] = 0;
      doc->options.languageName[sizeof doc->options.languageName - 1] = 0;
      doc->codeSetName = doc->options.codeSetName;
      doc->languageName = doc->options.languageName;
    }
    if (auto* file = dynamic_cast<std::filebuf*>(stream->rdbuf())) {
      doc->windowBuffer = std::make_unique<fpbase::ReadWindow>(file);
      doc->windowStream = std::make_unique<std::istream>(doc->windowBuffer.get());
      stream = doc->windowStream.get();
    }
    doc->streamTable[0].stream = stream;
    if (int rc = Pdf_InitDocumentTables(doc)) return rc;
    Pdf_ResetSecurity(doc);
    Pdf_ResetDocumentFields(doc);
    doc->stream = stream;
    Pdf_SeekStream(stream, 0, 0);
    if (int rc = Pdf_CheckHeaderVersion(doc, stream)) return rc;
    if (int rc = Pdf_ReadCrossReference(doc)) return rc;
    Pdf_Fonts(doc);  // the standard fonts lead the font table
    if (doc->encrypted == 0) return 0;
    if (encrypted) *encrypted = doc->encrypted;
    doc->info.permissions = doc->security.P;
    return permissionCode(doc->security.P);
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

PDF_API int32_t Pdf_SetSourcePassword(PdfDocTD* doc, const char* password) {
  if (!doc) return 1;
  try {
    // Revisions 5 and 6 take passwords of up to 127 bytes, the others 32.
    const size_t limit = doc->security.R >= 5 ? 127 : 32;
    std::string p = password ? std::string(password) : std::string();
    if (p.size() > limit) p.resize(limit);
    return Pdf_TryPassword(doc, p);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}

PDF_API int32_t Pdf_CheckPermission(PdfDocTD* doc, int32_t* permissions) {
  if (!doc || !permissions) return PDF_ERR_ARGUMENT;
  *permissions = doc->encrypted ? doc->security.P : 0;
  return 0;
}

PDF_API int32_t Pdf_FileBegin(PdfDocTD* doc, const char* password) {
  if (!doc) return PDF_ERR_ARGUMENT;
  try {
    if (doc->encrypted) {
      if (password) doc->security.password = std::string(password).substr(0, 255);
      // A password that opens the document neither as user nor as owner is refused:
      // nothing could be decrypted with it.
      if (int rc = Pdf_SetupFileKey(doc)) return rc;
      doc->encrypted = 2;
    }
    Pdf_ReleaseCatalog(doc);
    const int rc = Pdf_ReadCatalog(doc);
    doc->currentPage = 0;
    return rc ? rc : doc->beginFault;
  } catch (const std::bad_alloc&) {
    return PDF_ERR_MEMORY;
  }
}

PDF_API int32_t Pdf_FileEnd(PdfDocTD* doc) {
  if (!doc) return PDF_ERR_ARGUMENT;
  return Pdf_ReleaseDocument(doc);
}

PDF_API int32_t Pdf_FileClose(PdfDocTD* doc) {
  if (!doc) return PDF_ERR_ARGUMENT;
  Pdf_ReleaseDocument(doc);
  delete doc;
  return 0;
}

}  // extern "C"
