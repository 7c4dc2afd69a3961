// Records and enumerations that the linearizer exchanges with its callers.
#pragma once
#include <cstdint>

#include "pdfsecurity/handler.h"  // PassWordTypeOU

namespace PDF_Linearizer {

// Open result of the constructors.
enum PDFSTATE : int32_t {
  PDFSTATE_OPENED = 100,
  PDFSTATE_UNSUPPORTED_VERSION = 101,
  PDFSTATE_NOT_PDF = 102,
  PDFSTATE_LINEARIZED = 103,
  PDFSTATE_SECURITY_ERROR = 104,
  PDFSTATE_SECURITY_ERROR2 = 105,
  PDFSTATE_PASSWORD_ERROR = 106,
};

// Result of DoLinearizePDF.
enum PDFLinearizeState : int32_t {
  PDFLINEARIZE_DONE = 0,
  PDFLINEARIZE_GROUPING_FAILED = 1,
  PDFLINEARIZE_WRITE_FAILED = 2,
  PDFLINEARIZE_ENCRYPTION_REJECTED = 3,
};

// Thrown as a plain value.
enum PDFLinearizeErr : int32_t {
  PDFLINEARIZE_ERR_STRUCTURE = 1,
  PDFLINEARIZE_ERR_NO_ENCRYPT_NUMBER = 2,
  PDFLINEARIZE_ERR_NO_KEPT_TEXT = 3,
  PDFLINEARIZE_ERR_DECODE_PARMS = 4,
  PDFLINEARIZE_ERR_NO_SOURCE = 5,
  PDFLINEARIZE_ERR_OTHER = 8,
};

enum PDFPageLayout : int32_t {
  PDFPAGELAYOUT_SINGLEPAGE = 0,
  PDFPAGELAYOUT_ONECOLUMN = 1,
  PDFPAGELAYOUT_TWOCOLUMNLEFT = 2,
  PDFPAGELAYOUT_TWOCOLUMNRIGHT = 3,
  PDFPAGELAYOUT_TWOPAGELEFT = 4,
  PDFPAGELAYOUT_TWOPAGERIGHT = 5,
};

enum PDFPageMode : int32_t {
  PDFPAGEMODE_USENONE = 0,
  PDFPAGEMODE_USEOUTLINES = 1,
  PDFPAGEMODE_USETHUMBS = 2,
  PDFPAGEMODE_FULLSCREEN = 3,
  PDFPAGEMODE_USEOC = 4,
  PDFPAGEMODE_USEATTACHMENTS = 5,
};

using ::PassWordTypeOU;

// One date: year, month, day, hour, minute, second, 'Z' / '+' / '-', zone hours, zone minutes.
struct PdfDateTD {
  int32_t year = 1600;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 8;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t relation = 'Z';
  int32_t offsetHours = 0;
  int32_t offsetMinutes = 0;
};

constexpr int kInfoTextUnits = 256;

// Document information; UTF-16 texts in native order, ending at a zero unit.
struct PdfInfoDic {
  char16_t Author[kInfoTextUnits] = {};
  char16_t Creator[kInfoTextUnits] = {};
  char16_t Producer[kInfoTextUnits] = {};
  char16_t Title[kInfoTextUnits] = {};
  char16_t Subject[kInfoTextUnits] = {};
  char16_t Keywords[kInfoTextUnits] = {};
  char16_t GTS_PDFXVersion[kInfoTextUnits] = {};
  char16_t GTS_PDFXConformance[kInfoTextUnits] = {};
  PdfDateTD CreationDate;
  PdfDateTD ModDate;
  int32_t Trapped = 1;  // 0 /False, 1 /Unknown
};

// Password fields hold up to 127 bytes (revisions 5 and 6 take that many; lower
// revisions use the first 32) and a terminating zero.
constexpr int kPasswordBytes = 127;
constexpr int kPasswordField = kPasswordBytes + 1;

struct EncryptOptionTD {
  char ownerPassword[kPasswordField] = {};
  int32_t ownerPasswordLength = 0;
  char userPassword[kPasswordField] = {};
  int32_t userPasswordLength = 0;
  int32_t permissions = 60;
  int32_t keyLength = 40;
  int32_t revision = 2;
  int32_t encryptMetadata = 0;
  int32_t passwordMode = 0;
  int32_t cryptMethod = 1;  // 1 RC4, 2 AES
  int32_t certificateSecurity = 0;
  uint8_t reserved = 0;
};

struct EncryptionTD {
  uint8_t noPrint = 0;           // bit 4
  uint8_t noModify = 0;          // bit 8
  uint8_t noCopy = 0;            // bit 16
  uint8_t noAnnotations = 0;     // bit 32
  uint8_t noFillIn = 0;          // bit 256
  uint8_t noAccessibility = 0;   // bit 512
  uint8_t noAssemble = 0;        // bit 1024
  uint8_t noHighQualityPrint = 0;  // bit 2048
  char ownerPassword[kPasswordField] = {};
  char userPassword[kPasswordField] = {};
  int32_t keyLength = 0;
  uint8_t encryptMetadata = 0;
  int32_t cryptMethod = 1;
  int32_t certificateSecurity = 0;
};

struct ViewPreference {
  uint8_t hideToolbar = 0;
  uint8_t hideMenubar = 0;
  uint8_t hideWindowUI = 0;
  uint8_t fitWindow = 0;
  uint8_t centerWindow = 0;
  uint8_t displayDocTitle = 0;
  uint8_t directionR2L = 0;
  int32_t viewArea = 0;
  int32_t viewClip = 0;
  int32_t printArea = 0;
  int32_t printClip = 0;
  int32_t printScaling = 0;
  int32_t duplex = 0;
  int32_t pickTrayByPDFSize = 0;
  int32_t numCopies = 0;
  int32_t* printPageRanges = nullptr;  // pairs: first page, last page
  int32_t printPageRangeCount = 0;     // number of pairs
  int32_t nonFullScreenPageMode = 0;
};

// The largest finite float stands for null.
constexpr float kNullNumber = 3.4028235e38f;

struct DisplayPos {
  uint32_t type = 2;  // 1 XYZ, 2 Fit, 3 FitH, 4 FitV, 5 FitR, 6 FitB, 7 FitBH, 8 FitBV
  float values[4] = {0, 0, 0, 0};
};

struct URIEntry {
  const char* text = nullptr;
  int32_t length = 0;
  int32_t kind = 0;  // 0 literal string, else hexadecimal
};

struct SFileInfo {
  int32_t pageCount = 0;
  int32_t permissions = 0;
  uint8_t hasOwnerPassword = 0;
  uint8_t hasUserPassword = 0;
  char versionText[255] = {};
};

}  // namespace PDF_Linearizer
