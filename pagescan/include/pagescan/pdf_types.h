// Records and result codes of the PDF engine's flat interface. Field order and widths
// are part of the interface: callers lay these records out as the engine does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#if defined(PAGESCAN_BUILD)
#define PDF_API __attribute__((visibility("default")))
#else
#define PDF_API
#endif

extern "C" {

// The document context behind a handle; callers never look inside.
struct PdfDocTD;

// An indirect reference; (0, 0) means none.
struct PdfRefTD {
  int32_t objectNumber;
  int32_t generation;
};

// A growable byte buffer on the C heap: length <= capacity, position <= capacity.
struct PdfBufferTD {
  int32_t length;
  int32_t capacity;
  int32_t position;
  unsigned char* data;
};

// Options of Pdf_FileOpen; the caller zeroes the block before filling it.
struct PdfOpenOptTD {
  uint32_t flags;            // bit 0: the catalog pass walks the whole document
  char codeSetName[256];     // working code set of converted text ("UTF-16")
  char languageName[256];    // language of the text ("Japanese")
  int32_t byteOrder;         // UTF-16 handed out: <= 0 little-endian, > 0 big-endian
  int32_t convertFlags;      // passed to the code-set converter unchanged
  int32_t convertMode;
  int32_t convertOption;
  int16_t convertChar;
};

// The document information record; text fields zero-terminated and zero-filled.
struct PdfInfoTD {
  unsigned char reserved[16];
  char author[512];
  char creationDate[256];
  char modDate[256];
  char creator[512];
  char producer[512];
  char title[512];
  char subject[512];
  char keywords[512];
  char paperSize[256];
  int32_t permissions;
};

// Rotation and boxes of a page (x1 y1 x2 y2 each, in points).
struct PdfPageInfoTD {
  int32_t rotation;
  float visibleBox[4];
  unsigned char portrait;
  float mediaBox[4];
  float cropBox[4];
  float bleedBox[4];
  float trimBox[4];
  float artBox[4];
  PdfRefTD nodeRef;
};

// A destination: kind 1 XYZ, 2 Fit, 3 FitH, 4 FitV, 5 FitR, 6 FitB, 7 FitBH, 8 FitBV;
// page 1-based, 0 when not resolved.
struct PdfDestinationTD {
  int32_t kind = 1;
  int32_t page = 0;
  float left = 0, top = 0, right = 0, bottom = 0, zoom = 0;
};

// The /Win parameters of a launch action.
struct PdfLaunchParamsTD {
  std::string file, directory, operation, parameters;
};

// An action. `target` and `javaScript` are owned by the record the engine keeps;
// copies share them.
struct PdfActionTD {
  std::string fileName;
  int32_t type = 0;            // 1 GoTo ... 15 JavaScript; 0 none or unknown
  uint8_t newWindow = 0;
  uint8_t isMap = 0;
  uint8_t hide = 1;
  PdfBufferTD target = {};     // file name, URI, action name or base, as UTF-16
  std::string operation;
  PdfLaunchParamsTD win;
  PdfDestinationTD dest;
  PdfBufferTD javaScript = {};
  std::vector<PdfActionTD> next;
};

// One outline item. `title`, `children` and the action's buffers belong to the
// engine's table until Pdf_FileEnd; copies share them.
struct PdfOutlineTD {
  unsigned char* title = nullptr;  // UTF-16 in the working byte order
  int32_t titleLength = 0;         // bytes
  float colour[3] = {};
  int32_t reserved[8] = {};
  int32_t flags = 0;
  PdfDestinationTD dest;
  PdfActionTD action;
  int32_t open = 0;                // 1 when /Count is above 0
  int32_t objectNumber = 0;
  int32_t parent = 0;              // object number of /Parent; -1 for the root
  std::vector<int32_t>* children = nullptr;
};

// An additional action with its trigger ("O", "C", "WC", ...).
struct PdfNamedActionTD {
  std::string trigger;
  PdfActionTD action;
};

struct PdfEmbedFileNameTD {
  unsigned char* name;  // UCS-2 (big-endian) followed by two zero bytes
  int32_t length;       // bytes, without the zeros
};

// The names of the embedded files in tree order, owned by the engine.
struct PdfEmbedFileListTD {
  int32_t capacity;
  int32_t count;
  PdfEmbedFileNameTD* entries;
};

// Result codes.
enum : int32_t {
  PDF_OK = 0,
  PDF_ERR_NO_PAGES = 1000,       // malformed structure; the catalog has no usable /Pages
  PDF_ERR_VERSION = 1001,        // a header other than %PDF-1.0 ... %PDF-1.7 (2.0 and 1.8 read as 1.7)
  PDF_ERR_NOT_FOUND = 1002,      // object not in the table, or the stream ended
  PDF_ERR_CREATE_FILE = 1005,
  PDF_ERR_FILTER = 2000,         // a filter name the engine does not know
  PDF_PERMISSION_BASE = 3100,    // plus the withheld rights 4, 8, 16, 32
  PDF_ERR_MEMORY = 5000,
  PDF_ERR_ARGUMENT = 5001,
  PDF_ERR_PASSWORD = 5002,       // the stored password opens the document neither as user nor owner
  PDF_ERR_PROFILE = 5003,        // an ICC profile the colour library refuses, or of another colour family
  PDF_ERR_PAGE = 6000,
  PDF_ERR_GLYPH = 7000,
  PDF_ERR_NO_DATA = 7001,
  PDF_NONE = 65535,
};

}  // extern "C"
