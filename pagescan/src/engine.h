// The engine's internal operations, by layer. None of these is exported.
#pragma once
#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "doc_context.h"

// ---- byte buffers and arrays ----------------------------------------------------
int Pdf_Calloc(void** block, size_t size);
int Pdf_ReserveElements(void** block, int32_t wanted, int32_t* capacity, size_t elementSize, int32_t step);
int Pdf_BufferReset(PdfBufferTD* buffer, int32_t size);
void Pdf_FreeBuffer(PdfBufferTD* buffer);
void Pdf_BufferSwap(PdfBufferTD* a, PdfBufferTD* b);
PdfBufferTD* Pdf_BufferRewind(PdfBufferTD* buffer, int flag);
int Pdf_BufferGetByte(PdfBufferTD* buffer);
int Pdf_BufferAppend(PdfBufferTD* buffer, const void* bytes, int32_t count);
int32_t Pdf_ReadInt32(const unsigned char* p);
void Pdf_ClearFilterList(PdfFilterListTD* list);

// ---- stream access and header ----------------------------------------------------
int Pdf_ReadByte(std::istream* s, unsigned char& byte);
int Pdf_UngetByte(std::istream* s);
int Pdf_ReadBlock(void* buffer, size_t size, size_t count, std::istream* s);
int64_t Pdf_TellStream(std::istream* s);
int Pdf_SeekStream(std::istream* s, int64_t position, int mode);
int Pdf_CheckHeaderVersion(PdfDocTD* doc, std::istream* s);

// ---- tokens and values -----------------------------------------------------------
bool Pdf_IsSeparator(unsigned char c);
bool Pdf_IsDelimiter(unsigned char c);
int Pdf_ReadToken(std::istream* s, std::string& token);
int Pdf_ReadRawToken(std::istream* s, std::string& token);
int Pdf_ReadTokenFromBuffer(const unsigned char* bytes, int32_t& pos, int32_t end, std::string& token);
int Pdf_ReadEscapedToken(const unsigned char* bytes, int32_t& pos, int32_t end, std::string& token);
void Pdf_ReadUntilChar(std::istream* s, std::string& out, unsigned char stop);
int Pdf_ReadUntilString(std::istream* s, char open, char close, std::string& body);
int Pdf_ReadDelimitedJoinLines(std::istream* s, char open, char close, std::string& body, int32_t& length);
int Pdf_ReadUntilStringMax(std::istream* s, char open, char close, std::string& body, int32_t& length);
int Pdf_SkipToToken(std::istream* s, const char* text, int stop);
int Pdf_SkipToRawToken(std::istream* s, const char* text, int stop);
int Pdf_SkipToAnyRawToken(std::istream* s, std::string& token, const char* const* list, int count);
int Pdf_SkipEndOfLine(PdfDocTD* doc);
int Pdf_ScanBufferForToken(const unsigned char* bytes, int32_t pos, int32_t end, const char* text, int& found);
int Pdf_ReadNumberValue(std::istream* s, float* real, int32_t* integer, int mode);
int Pdf_ReadInteger(std::istream* s, int32_t& value);
int Pdf_ReadRect(std::istream* s, float rect[4]);
int Pdf_ReadReference(std::istream* s, PdfRefTD& ref);
// Reads an array of integers into at most `slots` consecutive slots; the rest are
// read and dropped.
int Pdf_ReadIntegerArray(PdfDocTD* doc, int32_t* values, int32_t slots);
int Pdf_ReadStreamDictEntry(PdfDocTD* doc, PdfFilterListTD& filters, const std::string& key);

bool Pdf_StringEquals(const std::string& token, const char* text);
bool Pdf_IsNumberToken(const std::string& token);
bool Pdf_IsNumberText(const char* text);
int Pdf_StrNCaseDiffer(const char* a, const char* b, int n);
int Pdf_StrCaseDiffer(const char* a, const char* b);
int Pdf_ContainsString(const char* text, const char* part);
int Pdf_IsEscapedAt(const unsigned char* bytes, int32_t pos);
int32_t Pdf_ParseInteger(const char* text, int kind);
inline bool Pdf_RefEquals(const PdfRefTD& a, const PdfRefTD& b) {
  return a.objectNumber == b.objectNumber && a.generation == b.generation;
}
inline void Pdf_ClearRef(PdfRefTD& r) { r = {0, 0}; }
// Decimal integer of a number token (its leading part), saturated to 32 bits.
int32_t Pdf_TokenInteger(const std::string& token);

// ---- object table ------------------------------------------------------------------
int Pdf_ReadCrossReference(PdfDocTD* doc);
int Pdf_ReadXrefSection(PdfDocTD* doc, int64_t position, std::vector<int64_t>& visited);
int Pdf_ReadXrefStream(PdfDocTD* doc, std::vector<int64_t>& visited);
int Pdf_ReadEncryptEntry(PdfDocTD* doc);
void Pdf_FinishXrefTable(PdfDocTD* doc);
const PdfXrefEntryTD* Pdf_FindXrefEntry(const PdfDocTD* doc, int32_t number, int32_t generation);

// ---- objects -------------------------------------------------------------------------
using PdfVisitor = std::function<int(PdfDocTD*)>;
int Pdf_SeekObject(PdfDocTD* doc, int32_t number, int32_t generation);
void Pdf_EndObjectRead(PdfDocTD* doc, int64_t savedPosition);
void Pdf_EnterFileStream(PdfDocTD* doc, int push);
int Pdf_OpenObjectStream(PdfDocTD* doc);
bool Pdf_InObjectStream(const PdfDocTD* doc);
int Pdf_ResolveAndCall(PdfDocTD* doc, const PdfVisitor& visitor);
int Pdf_ResolveAndReadNoRestore(PdfDocTD* doc, const PdfVisitor& reader);
// Visitor: one number token into streamLength, else 1002.
int Pdf_ReadLengthValue(PdfDocTD* doc);

// ---- decode parameters and colour components ----------------------------------------
int Pdf_ReadDecodeParms(PdfDocTD* doc, PdfFilterListTD& filters);
int Pdf_ReadColorSpaceComponents(PdfDocTD* doc, int32_t* components);
int Pdf_GrayToBgrx(PdfBufferTD* buffer);
int Pdf_CmykToBgrx(PdfBufferTD* buffer);

// ---- filter chain --------------------------------------------------------------------
int32_t Pdf_FilterKindOfName(const char* name);
int Pdf_IsKnownFilterKind(int32_t kind);
int Pdf_AddFilter(PdfFilterListTD& list, int32_t kind);
void Pdf_SetDecodeParmsDefaults(FilterPropTD& record);
int Pdf_ParseFilters(PdfDocTD* doc, PdfFilterListTD& list);
int Pdf_DecodeFilterStep(PdfBufferTD* input, PdfBufferTD* output, FilterPropTD& record, int32_t* colorKind);
int Pdf_DecodeFilterChain(PdfBufferTD* input, PdfBufferTD* work, PdfFilterListTD& list);
// One filter's encoder over the input; the caller's buffers stay as rewound on failure.
int Pdf_EncodeFilterStep(PdfBufferTD* input, PdfBufferTD* output, FilterPropTD& record);
// What the image filter chain takes from the image it decodes.
struct PdfImageFilterArgsTD {
  int32_t components = 0;        // of the colour space
  int32_t decodeCount = 0;       // numbers of /Decode; 0 without one
  int32_t colourSpaceKind = 0;   // PDF_CS_*
  int32_t width = 0, height = 0;
  int32_t bitsPerComponent = 0;
};
struct PdfImageTD;
// The filter list over an image's data, each record first completed from the image.
// A DCT record sets *jpegSeen; when its JPEG can be handed on as it is, the chain stops
// there with the JPEG in `input` and `image.kind` 2. CCITT sets `image.kind` 1. A
// failure frees both buffers and the image's data and is returned.
int Pdf_DecodeImageFilters(PdfDocTD* doc, PdfBufferTD* input, PdfBufferTD* work, PdfFilterListTD& list,
                           PdfImageTD& image, int32_t* jpegSeen, int32_t* colorKind, const PdfImageFilterArgsTD& args);
// True when the caller's input profile for this many components and an output profile
// are both set: the image's samples then go through them.
bool Pdf_UserTransformFor(PdfDocTD* doc, int32_t components);

// ---- encryption, strings and stream bodies -------------------------------------------
int Pdf_ReadEncryptDict(PdfDocTD* doc);
int Pdf_ReadTrailerID(PdfDocTD* doc);
int Pdf_ReadRawString(PdfDocTD* doc, std::string& destination, int minimumLength);
void Pdf_ResetSecurity(PdfDocTD* doc);
int Pdf_SetupFileKey(PdfDocTD* doc);
int Pdf_TryPassword(PdfDocTD* doc, const std::string& password);
// The bytes of a literal or hexadecimal string token (delimiters included), decrypted
// with the object's key when the document's rules ask for it. Bytes that do not decrypt
// are left as stored, counted in decryptFailures, and give 1000.
int Pdf_DecryptString(PdfDocTD* doc, const PdfRefTD& object, std::string& text);
int Pdf_DecryptStream(PdfDocTD* doc, const PdfRefTD& object, PdfBufferTD* data);
// A string at the stream position; one that does not decrypt is given as stored (and
// counted), not as an error.
int Pdf_ReadStringToText(PdfDocTD* doc, const PdfRefTD* object, std::string& text);
int Pdf_ReadStringToBuffer(PdfDocTD* doc, const PdfRefTD* object, char* buffer, int32_t& length);
std::string Pdf_UnescapeLiteral(const std::string& body);
std::string Pdf_HexToBytes(const std::string& digits);
int Pdf_RepairStreamLength(PdfDocTD* doc, int32_t number, int32_t generation);
// Data of the stream after "stream" (skip: first read up to the keyword), not decrypted
// nor decoded; with an object identity its /Length is checked against the file first.
int Pdf_ReadStreamData(PdfDocTD* doc, const PdfRefTD* object, PdfBufferTD* buffer, bool skip);
// Reads, decrypts (with the current object's key) and decodes a stream body.
int Pdf_ReadStreamBody(PdfDocTD* doc, PdfBufferTD* out, PdfFilterListTD& filters, bool skip,
                       const PdfRefTD* lengthObject);
// The decoded data of a stream object: its dictionary's /Length, /Filter and
// /DecodeParms, then its body. The stream position is restored. With rawFilters the
// data stay encoded (decrypted only) and the filter list is left there.
int Pdf_ReadStreamObject(PdfDocTD* doc, int32_t number, int32_t generation, PdfBufferTD* out,
                         PdfFilterListTD* rawFilters = nullptr);
// The interpreter's reader: tokens of the page's content buffer, which is refilled with
// the next content stream (while formDepth is 0) when it runs out.
int Pdf_NextContentToken(PdfDocTD* doc, PdfBufferTD* buffer, int32_t& pos, std::string& token);
// Appends the page's next content stream (and its line end) to the buffer, whose bytes
// may move; `extended` false when none is left (or inside a form).
int Pdf_ExtendContent(PdfDocTD* doc, PdfBufferTD* buffer, bool& extended);

// ---- document tables -------------------------------------------------------------------
int Pdf_InitDocumentTables(PdfDocTD* doc);
void Pdf_ResetDocumentFields(PdfDocTD* doc);
// Pdf_PageBegin's first step: the page's lists, content references and page
// information back to their start.
int Pdf_ResetPageState(PdfDocTD* doc);
// Pdf_PageEnd: the page's lists released; the document's tables stay.
int Pdf_ReleasePage(PdfDocTD* doc);
// What the catalog pass built (Pdf_FileBegin starts from nothing again).
int Pdf_ReleaseCatalog(PdfDocTD* doc);
// Pdf_FileEnd: every table the document built, the object table included; the
// context stays usable for Pdf_FileClose.
int Pdf_ReleaseDocument(PdfDocTD* doc);
// The filespec of an embedded-file name: its file name and decoded data.
// 0; -1 for a name the tree does not hold; 7001 without data; a reader's code.
int Pdf_ReadEmbeddedFileSpec(PdfDocTD* doc, const PdfEmbedFileNameTD* entry, PdfEmbeddedFileTD& out);
// The catalog pass of Pdf_FileBegin.
int Pdf_ReadCatalog(PdfDocTD* doc);
int Pdf_ReadPageTreeRoot(PdfDocTD* doc, int32_t number, int32_t generation);
// Numbers the pages under a page-tree node, depth first, kids in order; each node is
// entered once.
int Pdf_WalkPageTree(PdfDocTD* doc, const PdfRefTD& node);
// Reads the dictionary at the stream position (after "<<" when `opened`), calling
// onKey for each of its keys (names without the slash); onKey reads the value, or
// returns kPdfSkipValue to have it passed over. Other results end the scan.
constexpr int kPdfSkipValue = -77;
int Pdf_ScanDictionary(PdfDocTD* doc, const std::function<int(const std::string&)>& onKey);
// Walks the whole page tree when pageTable is not complete.
void Pdf_BuildPageTable(PdfDocTD* doc);
int32_t Pdf_PageNumberOfObject(PdfDocTD* doc, int32_t objectNumber);
int32_t Pdf_MaxObjectNumber(const PdfDocTD* doc);
int Pdf_ReadBaseUri(PdfDocTD* doc);
int Pdf_ReadDestsDictionary(PdfDocTD* doc);
// Numbers of an array (direct or by reference) into at most `maximum` floats; only
// plain decimal tokens count. Always 0.
int Pdf_ReadNumberArray(PdfDocTD* doc, float* values, int32_t maximum);
int Pdf_ReadObjStmCount(PdfDocTD* doc, int32_t& count);
int Pdf_ReadBigEndianField(PdfBufferTD* buffer, int32_t bytes, uint32_t& value);
// Skips one value of any kind at the stream position.
int Pdf_SkipValue(PdfDocTD* doc);
void Pdf_ReleaseInteractive(PdfDocTD* doc);

// ---- matrices, page coordinates, items --------------------------------------------------
// Matrices are six numbers a b c d e f; a point maps to (a x + c y + e, b x + d y + f).
void Pdf_MatrixMultiply(float result[6], const float m1[6], const float m2[6]);
void Pdf_Translate(float matrix[6], float tx, float ty);
void Pdf_TransformPoint(const float matrix[6], float& x, float& y);
// A point of page space to the top left of the visible page after rotation (pageInfo).
void Pdf_ToPageCoordinates(const PdfDocTD* doc, float& x, float& y);
float Pdf_ApproxLength(float a, float b);
float Pdf_MaxFloat(float a, float b);
void Pdf_FillItemPageInfo(const PdfDocTD* doc, PdfPageInfoTD& item);
bool Pdf_IsStrokeColorOperator(const std::string& op);
bool Pdf_IsFillColorOperator(const std::string& op);
uint16_t Pdf_ReadUInt16(int order, const unsigned char bytes[2]);

// ---- text strings and code-set conversion ----------------------------------------------
// Converts a PDF text string (UTF-16 with a byte-order mark, a date, or PDFDocEncoding
// bytes) into the target code set ("" the working one); the string is replaced.
int Pdf_ConvertTextString(PdfDocTD* doc, std::string& text, const char* target);
// The same for a form field's text in a font of the given text method: 3 (a code
// table) and 2 (a standard font) re-encode 8-bit text through their own tables.
int Pdf_ConvertFieldString(PdfDocTD* doc, std::string& text, const char* target, int32_t textMethod);
// 8-bit field text to big-endian UTF-16 through the field font's tables (the language
// decides between two variants); 1 when a byte went through the table.
int Pdf_ReencodeThroughFont(const std::string& in, std::string& out, bool english);
// The same through the standard fonts' table: printable ASCII stays, other codes
// without a character are dropped; 1 when a unit was written.
int Pdf_ReencodeThroughTable(const std::string& in, std::string& out);
// Windows-31J bytes to UTF-16 in the working byte order; false when no converter.
bool Pdf_Win31JToUtf16(PdfDocTD* doc, const std::string& in, std::string& out);
// A string value as UTF-16 in the working byte order, appended to the buffer.
int Pdf_DecodeStringValue(PdfDocTD* doc, const std::string& text, PdfBufferTD* buffer);
void Pdf_NormalizeLanguage(char* name);
std::string Pdf_UnescapeSimple(const std::string& text);
// Cuts text to at most `limit` bytes on a whole character (UTF-16 in `order`, else 8-bit).
void Pdf_CutText(std::string& text, size_t limit, bool utf16, bool bigEndian);

// ---- predefined CMaps and languages -------------------------------------------------------
// Sets the vertical flag from the CMap's row; false for a name no row holds.
bool Pdf_IsVerticalCMap(const char* name, uint8_t& vertical);
// As Pdf_IsVerticalCMap, also giving the converter's code-set name.
bool Pdf_FindPredefinedCMap(std::string& converterName, const char* name, uint8_t& vertical);
// The language (and vertical flag) of an encoding or CMap name.
bool Pdf_LookupCMapLanguage(const char* name, char* language, size_t size, uint8_t& vertical);
void Pdf_CopyWideString(char16_t* destination, const char16_t* source);
bool Pdf_FindWideString(const char16_t* text, const char16_t* pattern);
bool Pdf_WideStringEquals(const char16_t* a, const char16_t* b);

// ---- strings and information ----------------------------------------------------------
// A literal or hexadecimal string, direct or indirect, decrypted with the holding
// object's key, converted to `target` when `convert`; at most `limit` bytes.
int Pdf_ReadStringValue(PdfDocTD* doc, const PdfRefTD* holder, const char* target, std::string& out,
                        bool convert, size_t limit);
int Pdf_ReadInfoDictionary(PdfDocTD* doc);

// ---- outlines, destinations, actions -----------------------------------------------------
int Pdf_ReadOutlineRoot(PdfDocTD* doc, int32_t number, int32_t generation);
int Pdf_ReadAction(PdfDocTD* doc, PdfActionTD& action, int depth);
int Pdf_ReadDestinationValue(PdfDocTD* doc, PdfDestinationTD& dest);
void Pdf_FreeActionBuffers(PdfActionTD& action);

// ---- name trees and embedded files ---------------------------------------------------------
int Pdf_ReadNameDictionary(PdfDocTD* doc, std::set<int32_t>& visited, int depth);
int Pdf_FindNamedDestination(PdfDocTD* doc, const std::string& name, PdfRefTD& ref);
int Pdf_AddEmbeddedFileName(PdfDocTD* doc, const std::string& name, const PdfRefTD& ref);
