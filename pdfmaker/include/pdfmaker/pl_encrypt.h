// Encryption of the written document, destinations and the document's open action.
#ifndef PDFMAKER_PL_ENCRYPT_H
#define PDFMAKER_PL_ENCRYPT_H

#include "pdfmaker/pl_types.h"

#ifndef PL_API
#if defined(PDFMAKER_BUILDING)
#define PL_API __attribute__((visibility("default")))
#else
#define PL_API
#endif
#endif

class C_Pdf;

// The standard security handler's options. Passwords are printable ASCII (0x20 to 0x7E), at most
// 32 characters; an empty one keeps the value given before.
struct PL_EncryptOptionTD {
  char userPassword[33];
  char masterPassword[33];
  int32_t permissions;  // permission bits as the PDF standard numbers them
  int32_t keyLength;    // bits, only for RC4 with a chosen length (40 to 128, a multiple of 8)
  int32_t algorithm;    // 2 RC4 40-bit, 3 RC4, 4 crypt filters (RC4 or AES-128), 5 AES-256;
                        // anything else: the default of the PDF version
  bool encryptMetadata;
  bool useAES;  // PDF 1.6 and later
};

// A destination: a page and a view of it.
struct PL_DestTD {
  int32_t fitType;  // 1 XYZ, 2 Fit, 3 FitH, 4 FitV, 5 FitR, 6 FitB, 7 FitBH, 8 FitBV
  float value1, value2, value3, value4;  // as the fit type uses them; FLT_MAX in XYZ means null
  int32_t page;  // 1-based; 0 the open page; negative: page 1
};

extern "C" {

// Call after pl_SetPdfVersion and before pl_OpenPdf. 3318 when the user and master passwords are
// the same, 3319/3320 when one holds a character outside printable ASCII.
PL_API PL_ERROR pl_PutEncryptOpt(C_Pdf* pdf, const PL_EncryptOptionTD* option);

// The view shown when the document opens: an explicit destination (written only when it names a
// page of the document; page 0 with no page open is the last page written), or a named
// destination (UTF-8), which takes precedence. Top-left coordinates apply once the output is open.
PL_API void pl_PutOpenAction(C_Pdf* pdf, const PL_DestTD* dest);
PL_API void pl_PutOpenActionByName(C_Pdf* pdf, const char* name);

}  // extern "C"

#endif
