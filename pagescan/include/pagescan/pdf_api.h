// The PDF engine: a pull-style reader behind flat C functions named Pdf_. A caller
// opens a seekable byte stream, begins the document, asks for what it needs and
// closes the handle.
#pragma once
#include <cstdint>
#include <istream>

#include "pagescan/pdf_types.h"

extern "C" {

// Opens a document over the caller's stream, which must outlive the handle. The handle
// is written as soon as it exists; free it with Pdf_FileClose even when this fails.
// *encrypted is written only for an encrypted document: 1 a password is needed, 2 the
// empty user password opened it. 0, 3100 plus the withheld rights, or an error code.
PDF_API int32_t Pdf_FileOpen(std::istream* stream, PdfDocTD** handle, const PdfOpenOptTD* options,
                             int32_t* encrypted);
// Tests a password: 1 refused (or null handle); 2, 3, 4, 7 it opens the document;
// 5, 6, 8 other refusals (the previous key stays).
PDF_API int32_t Pdf_SetSourcePassword(PdfDocTD* doc, const char* password);
// The /P value of an encrypted document, else 0.
PDF_API int32_t Pdf_CheckPermission(PdfDocTD* doc, int32_t* permissions);
// Prepares decryption (with the password when one is given) and reads the catalog.
PDF_API int32_t Pdf_FileBegin(PdfDocTD* doc, const char* password);
// Releases what Pdf_FileBegin and later calls built.
PDF_API int32_t Pdf_FileEnd(PdfDocTD* doc);
// Destroys the handle whatever its state.
PDF_API int32_t Pdf_FileClose(PdfDocTD* doc);

}  // extern "C"
