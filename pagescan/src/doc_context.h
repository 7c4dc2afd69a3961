// The document context and the engine's internal records.
#pragma once
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "filters/filter_types.h"
#include "memstream/memstream.h"
#include "pagescan/pdf_types.h"


// One entry of the object table.
struct PdfXrefEntryTD {
  int32_t kind;           // 2: in an object stream; else at `offset`
  int32_t indexInStream;  // kind 2: index in the object stream
  int32_t offset;         // file position of the header; kind 2: the object stream's number
  int32_t generation;
  int32_t objectNumber;
  int32_t nextPosition;   // the next recorded position above `offset`
  int32_t inUse;
};
using PdfXrefMapTD = std::map<int32_t, PdfXrefEntryTD>;

struct PdfObjectPositionTD {
  int32_t position;
  int32_t objectNumber;
  int32_t generation;
  bool operator<(const PdfObjectPositionTD& o) const { return position < o.position; }
};

// One level of the stream table: the caller's stream, or a reader over a compressed
// object's bytes that the level owns.
struct PdfStreamLevelTD {
  std::istream* stream = nullptr;
  std::unique_ptr<memstream::QXMemStream> memory;
};


// The filter list of one stream: `cursor` names the record the next filter name or
// parameter dictionary fills.
struct PdfFilterListTD {
  int32_t cursor = 0;
  std::vector<FilterPropTD> records;
  PdfFilterListTD() = default;
  PdfFilterListTD(const PdfFilterListTD&) = delete;
  PdfFilterListTD& operator=(const PdfFilterListTD&) = delete;
  ~PdfFilterListTD();
};

// The /Encrypt values as read (strings raw, delimiters included) and the file key.
struct PdfSecurityTD {
  int32_t cryptMethod = 1;  // 1 RC4, 2 AES-128, 3 AES-256
  std::string O, U, OE, UE, Perms;
  std::string ID;           // first /ID string, raw
  std::string ID2;          // second /ID string, raw
  std::string fileKey;      // keyLength / 8 bytes once known
  int32_t P = 0;
  int32_t R = 0;
  int32_t V = 0;
  int32_t keyLength = 0;    // bits
  int32_t encryptMetadata = 1;
  int32_t idLength = 0;
  std::string password;     // the password to try
  std::string StrF, StmF;
  std::string filterName;   // /Filter of the dictionary
  PdfRefTD encryptRef = {0, 0};
};

// The decoded data of the object stream read last: a page-tree walk over compressed
// objects seeks into the same stream again and again.
struct PdfObjStmCacheTD {
  int32_t number = 0;
  std::string fileKey;  // the key it was decrypted with
  int32_t first = -1, count = -1;
  std::vector<unsigned char> data;
};

// An embedded file as its filespec gives it: the file name in the working
// code set (/UF before /F; at most 255 bytes) and the decoded /EF data, which the
// reader's caller frees. clear() zeroes both.
struct PdfEmbeddedFileTD {
  char fileName[256] = {};
  int32_t nameLength = 0;
  PdfBufferTD data = {0, 0, 0, nullptr};
  void clear() { *this = PdfEmbeddedFileTD{}; }
};

struct PdfPageContentTD;
struct PdfFontListTD;
struct PdfColourTablesTD;
struct PdfFormsTD;
struct PdfGStateTablesTD;

struct PdfDocTD {
  // input
  std::istream* stream = nullptr;
  // A file stream is read through a window of our own (positions without system calls).
  std::unique_ptr<std::streambuf> windowBuffer;
  std::unique_ptr<std::istream> windowStream;
  std::map<int32_t, PdfStreamLevelTD> streamTable;
  PdfRefTD currentObject = {0, 0};
  int64_t referencePosition = 0;
  int32_t streamLength = 0;
  int32_t headerOffset = 0;
  std::string version;
  // options
  PdfOpenOptTD options{};
  std::string codeSetName, languageName;
  // object table, by generation
  std::map<int32_t, PdfXrefMapTD> xrefTable;
  std::set<PdfObjectPositionTD> objectPositions;
  PdfRefTD rootRef = {0, 0};
  PdfRefTD infoRef = {0, 0};
  int64_t infoPosition = 0;
  std::vector<int64_t> sectionsRead;  // sections entered by the cross-reference reader
  int64_t infoDirectPosition = 0;     // a direct /Info dictionary in the newest trailer
  // catalog (read by Pdf_FileBegin)
  std::map<std::string, PdfRefTD> catalogRefs;
  int32_t pageCount = 0;
  int32_t currentPage = 0;
  std::map<int32_t, PdfRefTD> pageTable;      // page number -> page object
  std::map<int32_t, int32_t> pageObjects;     // page object number -> page number
  std::vector<PdfPageInfoTD> nodeInfos;
  PdfPageInfoTD pageInfo{};
  int32_t objectLimit = 0;
  std::string baseUri;
  bool pageTreeWalked = false;
  // name trees
  std::map<std::string, PdfRefTD> embedFileRefs;
  PdfEmbedFileListTD embedFiles{0, 0, nullptr};
  std::map<std::string, PdfRefTD> destinationRefs;
  std::map<std::string, PdfDestinationTD> dictDestinations;  // the catalog's /Dests dictionary
  bool namesRead = false;
  int32_t beginFault = 0;  // first failure of the outline, form and name readers
  // interactive
  std::vector<PdfOutlineTD> outlines;         // items only; the root is not kept
  std::vector<PdfNamedActionTD> openActions;
  std::map<int32_t, std::vector<PdfNamedActionTD>> pageActions;
  std::vector<PdfRefTD> thumbnails;
  // information
  PdfInfoTD info{};
  // security
  int32_t encrypted = 0;  // 0 plain; 1 a password is needed; 2 encrypted and opened
  PdfSecurityTD security;
  int32_t decryptFailures = 0;  // strings and streams that did not decrypt (left as stored)
  // page content
  std::vector<PdfRefTD> contentRefs;  // the page's content streams in order
  int32_t nextContent = 0;            // index of the next one to load
  // Where the page's content buffer holds the line end put after each stream, ascending.
  std::vector<int32_t> contentSeparators;
  const PdfBufferTD* separatorBuffer = nullptr;  // the buffer they belong to
  PdfObjStmCacheTD objStmCache;
  std::shared_ptr<PdfPageContentTD> pageContent;  // display lists of the page pass
  std::shared_ptr<PdfFontListTD> fontList;        // the font table, the standard fonts first
  std::shared_ptr<PdfColourTablesTD> colourTables;  // functions and colour spaces read once
  std::shared_ptr<PdfFormsTD> forms;              // form fields and the page's annotations
  std::shared_ptr<PdfGStateTablesTD> gstateTables;  // ExtGStates, halftones, soft masks
  // work values
  int32_t formDepth = 0;
  int32_t builtinFontCount = 0;
};

// Highest number of stream levels open at once: nested resolves deeper than this are
// cycles (an object stream whose /Length lies in itself).
constexpr size_t kMaxStreamLevels = 32;
