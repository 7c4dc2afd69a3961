// The document context behind every pl_ handle, and the records of pages and contents.
#pragma once
#include <libdeflate.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxmemstream.h"
#include "fpbase/atomic_file.h"
#include "fpbase/environment.h"
#include "encryption.h"
#include "pdfmaker/pl_encrypt.h"
#include "pdfmaker/pl_types.h"
#include "pdfsecurity/handler.h"

using icu::UnicodeString;

// State flags of the context.
enum : uint32_t {
  kFlagTopLeft = 0x8,
  kFlagDeflate = 0x800,
  kFlagTextBegin = 0x2000,
  kFlagForm = 0x4000,
  kFlagCapture = 0x8000,
  kFlagPattern = 0x10000,
  kFlagAppearance = 0x20000,
  kFlagEncryptCapture = 0x40000,
  kFlagObjectStream = 0x80000,
};

// Error codes used by the core.
enum : int32_t {
  kErrFileOpen = 3301,
  kErrStreamRead = 3303,
  kErrFileWrite = 3304,
  kErrPathState = 3305,
  kErrStreamWrite = 3306,
  kErrColorMode = 3307,
  kErrPaintOperator = 3308,
  kErrMiterLimit = 3315,
  kErrEmptyFileName = 3316,
  kErrMemory = 3317,
  kErrFlate = 3321,
  kErrEmptyPointer = 3324,
  kErrPdfVersion = 3326,
  kErrRange = 3343,
  kErrEmptyColorSpace = 3344,
  kErrNameTooLong = 3361,
  kErrTooManyObjects = 3362,
};

// The most entries the object table may hold when an object is written (0x7FFFFF).
constexpr size_t kMaxObjects = 8388607;

// A real as the writer prints it at p places (0 means six).
std::string pdfw_formatNumber(float value, int places);
// The same into a buffer of at least 100 bytes; returns the length.
size_t pdfw_formatNumberTo(char* out, float value, int places);
// Rounding step of p decimal places (0 places: none).
inline constexpr float kPdfwRoundingSteps[6] = {0.0f, 0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f};
inline float pdfw_roundingStep(int places) {
  return (places >= 0 && places <= 5) ? kPdfwRoundingSteps[places] : 0.0f;
}
// a and b print alike at p places (inline: every shown character asks it several times).
inline bool pdfw_nearlyEqual(float a, float b, int places) {
  const double s = pdfw_roundingStep(places);
  const double d = static_cast<double>(a) - static_cast<double>(b);
  return d <= s && -d <= s;  // false for NaN
}

struct ObjRef {
  int32_t number = 0;
  int32_t generation = 0;
};

// --- Page boxes ---

struct BoxValue {
  int32_t places = 5;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool isEmpty() const;
  bool sameAs(const BoxValue& other) const;  // at this box's places
};

// Slots 1 to 13 (index 0 unused): 1 base, 2 media, 3-4 further media, 5 crop, 6 crop part from the
// bleed box, 7 crop offset box, 8 bleed, 9 bleed offset box, 10 art extent, 11 trim extent,
// 12 art, 13 trim.
struct BoxRecord {
  std::array<BoxValue, 14> slot;
};

// --- Graphics state and contents ---

struct MatrixRecord {
  int32_t places = 5;
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct DashPattern {
  int32_t places = 5;
  std::vector<float> lengths;
  float phase = 0;
};

struct ColorValue {
  int32_t places = 5;
  int32_t model = -99;
  float c[4] = {0, 0, 0, 0};
};

// [text] font requests and selections, kept in each content's text state
// A line drawn with text, with the dashes its type gives.
struct DecorationLine {
  int32_t places = 5;
  int32_t type = 0;
  float width = 0;
  ColorValue color;
  std::vector<float> dash;
  float phase = 0;
};

// A font request as the writer keeps it.
struct FontRequest {
  int32_t places = 5;
  UnicodeString face;
  int32_t style = 0;
  int32_t weight = 0;
  float size = 0;
  ColorValue color;
  DecorationLine strike, underline, overline;
};

// The fonts a content's text state has selected.
struct FontSelection {
  std::string baseFont;
  int32_t directionFlags = 0;  // 1 the vertical font is in use, 2 the face has one
  float rise = 0;
  int32_t horizontalPosition = -1, horizontalIndex = -1;
  int32_t verticalPosition = -1, verticalIndex = -1;
  int32_t faceFlags = 0;  // 1 vertical font, 2 bold, 4 not bold, 8 italic, 16 not italic
  bool nameFlag = false;  // named by its base font name
};

// [/text]

struct PathSegment {
  int32_t op;
  float x1 = 1, y1 = 0, x2 = 0, y2 = 1, x3 = 0, y3 = 0;
};

struct GraphicsState {
  float lineWidth = 1.0f;
  DashPattern dash;
  ColorValue fillColor, strokeColor;
  int32_t fillSpace = -99, strokeSpace = -99, prevFillSpace = -99, prevStrokeSpace = -99;
  int32_t extGState = 0;
  int32_t fillPattern = 0, strokePattern = 0;
  int32_t cmCount = 0;
  MatrixRecord ctm;
  std::vector<PathSegment> path;
};

// One extended graphics state of a content's resources (named GS<position + 1>).
// The entry of an ExtGState record that only pl_SetSoftMask sets.
constexpr uint32_t kSoftMaskBit = 0x1000;

struct ExtGStateRecord {
  int32_t places = 5;
  uint32_t mask = 0;  // bits of PL_GraStateTD
  int32_t blendMode = 0;
  float strokeAlpha = 1, fillAlpha = 1;
  bool alphaIsShape = false, textKnockout = false, strokeOverprint = false, fillOverprint = false;
  int32_t overprintMode = 0;
  int32_t renderingIntent = 0;
  float flatness = 0, smoothness = 0;
  bool strokeAdjust = false;
  // 0x1000, set by pl_SetSoftMask only: /SMask, /None without a group.
  int32_t softMaskKind = 0;  // 0 Alpha, 1 Luminosity
  ObjRef softMaskGroup, softMaskTransfer;
  std::vector<float> softMaskBackdrop;
  ObjRef ref;
  bool sameAs(const ExtGStateRecord& other) const;  // equal in the entries of the mask
};

ExtGStateRecord pdfw_graphStateFromTD(const PL_GraStateTD& in, int32_t places);

struct ResourceRecord {
  uint8_t procSet = 0;  // 0x01 PDF, 0x02 Text, 0x04 ImageB, 0x08 ImageC, 0x10 ImageI
  std::vector<ExtGStateRecord> extGStates;
  std::vector<std::pair<int32_t, ObjRef>> fonts;  // font number (named F<number>), object
  // [colour] resources of colour spaces, patterns and shadings
  struct TilingUse {
    ObjRef ref;
    bool uncoloured = false;
    bool used = false;
  };
  std::vector<int32_t> colorSpaces;      // loaded colour space numbers, named CS<number>
  int32_t defaultSpaces[3] = {0, 0, 0};  // DefaultGray, DefaultRGB, DefaultCMYK
  std::vector<int32_t> shadings;         // named SH<number>
  std::vector<int32_t> patterns;         // named PAT<number>
  std::map<int32_t, TilingUse> tilings;  // tiling patterns by number
  // [/colour]
  // [xobject] resources of form and imported-page XObjects
  std::vector<std::pair<std::string, ObjRef>> xobjects;  // name without slash, object
  // [/xobject]
  // [text] font resources, and the text state that this content's stream holds
  struct TextTracking {
    bool started = false;
    uint32_t known = 0;  // bits 1 Tc, 2 Tw, 4 Tz, 8 TL, 0x10 Ts, 0x20 Tr: written value known
    float Tc = 0, Tw = 0, Tz = 100, TL = 0, Ts = 0;  // written
    int32_t Tr = 0;
    float wantTc = 0, wantTw = 0, wantTz = 100, wantTL = 0, wantTs = 0;
    int32_t wantTr = 0;
    int32_t font = -1;  // written font and size; BT forgets them
    float size = 0;
    bool fontOperator = false, matrixChanged = false, forceTd = false;
    MatrixRecord wanted, written;
    float posX = 0, posY = 0, lineX = 0, lineY = 0, pendingX = 0, pendingY = 0;
    // [stream-point] Where the stream's text position stands in user space: the written origin
    // moved on by the strings shown since the last BT, Td or Tm.
    double streamE = 0, streamF = 0;
    // [/stream-point]
    int32_t direction = 0;  // 0 horizontal, 1 vertical, 2 vertical to the right
    bool flipped = false, verticalFont = false;
    int32_t style = 0;             // style bits of the font request (slants 0x2, 0x100, 0x200)
    bool simulateOblique = false;  // the face has no italic of its own
    // [selection] the current font request, its usage and the last selection's result
    bool hasRequest = false;
    FontRequest request;
    int32_t requestUsage = 0;
    int32_t selectResult = 0;
    // Text attributes: the request as applied, the face's language and the encoding code.
    FontRequest attrs;
    int32_t language = 1;
    int32_t encodingCode = 7;
    FontSelection selection;
    // [/selection]
  } text;
  std::map<std::string, int32_t> usedFonts;  // resource name (without slash) to font index
  // Font resources in order of first use here, and by the same positions (base font name,
  // named by its base font name).
  std::vector<int32_t> fontList;
  std::vector<std::pair<std::string, bool>> fontListNames;
  // [resolved-fonts] Font requests resolved into this list's fonts (by face, style bits, weight,
  // language, CMap variant, usage, request type, embedding mode, page or WinAnsi byte, name flag
  // and vertical writing), so that selecting one again does not resolve it again.
  struct ResolvedFont {
    UnicodeString face;
    int32_t style = 0, weight = 0, language = 0, variant = 0, usage = 0, requestType = 0,
            embedMode = 0;
    uint8_t page = 0;
    bool nameFlag = false, verticalWriting = false;
    uint32_t generation = 0;  // of the font table
    FontSelection selection;  // the rise and name flag are the request's own
    int32_t facts = 0;
    bool hasVertical = false;
  };
  std::vector<ResolvedFont> resolvedFonts;
  // Selections of font requests whose fonts came from this list: what they made current, so
  // that selecting the same request again (each text batch selects its own and then the live
  // one) takes it back.
  struct SelectedFont {
    FontRequest request;  // compared exactly
    int32_t usage = 0, direction = 0, version = 0, embedMode = 0, requestType = 0;
    bool nameFlag = false;
    uint32_t generation = 0;  // of the font table
    FontRequest attrs;
    int32_t language = 0;
    FontSelection selection;
    int32_t facts = 0;
    bool hasVertical = false;
    // The face's entry of the embed sets, taken again by every selection.
    struct EmbeddingEntry* entry = nullptr;
    const struct EmbeddingSets* sets = nullptr;
    bool embedSet = false;
  };
  std::vector<SelectedFont> selectedFonts;
  // [/resolved-fonts]
  // [/text]
};

// --- Document-level data ---

struct PageLabelRange {
  int32_t firstPage = 0;  // 0-based
  int32_t style = 0;      // PL_PageLabelE
  UnicodeString prefix;
  int32_t firstNumber = 1;
};

// A file put into the document, with its dates as PDF date strings (each may be empty).
struct AttachmentRecord {
  UnicodeString path;
  std::string creationDate, modDate;
};

// "C:\docs\a.txt" becomes "/C/docs/a.txt"; other colons are dropped.
UnicodeString pdfw_toPdfFilePath(const UnicodeString& path);

struct ContentTarget {
  int32_t textState = 0;  // 0 none, 1 text object, 2 path, 3 inline image
  std::vector<GraphicsState> states;
  ResourceRecord resources;
  // The text state at each q still open, which Q brings back as a reader does: the parameters
  // and the font written (not the text object, its matrix or position, which q does not save).
  struct SavedText {
    bool started = false;
    uint32_t known = 0;
    float Tc = 0, Tw = 0, Tz = 100, TL = 0, Ts = 0;
    int32_t Tr = 0;
    int32_t font = -1;
    float size = 0;
  };
  std::vector<SavedText> savedText;
  GraphicsState* current() { return states.empty() ? nullptr : &states.back(); }
};

// --- Page tree and pages ---

struct PagesNode {
  ObjRef ref;
  BoxRecord boxes;
  std::vector<ObjRef> kids;
  int32_t pageCount = 0;
  ObjRef parentRef;
  PagesNode* parent = nullptr;
};

struct PageTransition {
  int32_t places = 5;
  int32_t style = 0;
  float duration = 0;
  int32_t dimension = 0;
  int32_t motion = 0;
  float scale = 1.0f;
  int32_t direction = 0;
  bool opaque = false;
};

struct PagePresentation {
  int32_t places = 5;
  float displayDuration = 0;
  PageTransition transition;
};

bool pdfw_isDefaultTransition(const PageTransition& t);
bool pdfw_isDefaultPresentation(const PagePresentation& p);
bool pdfw_isDefaultViewerPrefs(const PL_ViewPrefTD& v);
void pdfw_setPresentation(PagePresentation& out, const PL_PresentationTD& in, int32_t places);

struct PageSettings {
  BoxRecord boxes;
  ObjRef ref;
  PagesNode* parent = nullptr;
  int32_t rotation = 0;
  float userUnit = 1.0f;
  PagePresentation presentation;
  int32_t transparencyMode = 1;
  std::vector<ObjRef> contents;
  int32_t contentNumber = 0;
  bool separateAnnots = false;
  bool reserveBeads = false;
};

// --- File structure ---

struct CrossRefEntry {
  int64_t first = 0;
  int32_t second = 0;
  int32_t type = 0;  // 0 free, 1 in use, 2 in an object stream
};

struct ObjectRecord {
  int32_t number = 0;
  int32_t generation = 0;
  int32_t group = 0;
  int32_t column = 0;
};

struct ObjectSave {
  ObjectRecord record;
  uint32_t flags = 0;
};

struct PendingObject {
  int32_t number = 0;
  std::string body;
};

struct DocInfo {
  UnicodeString author, creator, title, subject, keywords, producer;
  UnicodeString authorsPosition, captionWriter, rights, webStatement;
  int32_t copyRightMarked = 0;
  std::string creationDate, modDate;
  std::string trapped = "False";
};

// Where the bytes of the document go.
class OutputSink {
public:
  virtual ~OutputSink() = default;
  virtual bool write(const char* data, size_t n) = 0;
  virtual int64_t position() const = 0;
  virtual bool flush() = 0;
};

// Objects collected for object streams, by group.
struct BufferedObject {
  int32_t number = 0;
  std::string text;
};

class ObjectStreamBuffer {
public:
  void start(int32_t group, int32_t number);
  void append(int32_t number, int32_t group, const char* data, size_t n);
  void drop(int32_t group, int32_t number);
  bool empty() const { return groups.empty(); }
  std::map<int32_t, std::vector<BufferedObject>> groups;
};

// --- The context ---

class C_Pdf {
public:
  C_Pdf();
  ~C_Pdf();
  C_Pdf(const C_Pdf&) = delete;
  C_Pdf& operator=(const C_Pdf&) = delete;

  // Errors (message numbers of the message table).
  void assignErrorMessage(const UnicodeString& text);
  void setErrorMessage(int message, int location = 0, int label = 0,
                       const UnicodeString& detail = UnicodeString());
  void setErrorMessageWithName(int message, int location, const UnicodeString& name, int label,
                               const UnicodeString& detail);
  // Records the message and stores the code; returns the code.
  int32_t fail(int32_t code, int message, int location = 0, int label = 0,
               const UnicodeString& detail = UnicodeString());
  void noteMemoryError(int32_t code);

  // Output routing and token writers.
  int32_t emit(const char* data, size_t n);
  int32_t emit(const std::string& s) { return emit(s.data(), s.size()); }
  int32_t writeOutput(const char* data, size_t n);
  int32_t putSeparator();
  int32_t putSeparated(const char* data, size_t n, bool endLine);
  int32_t putNewLine();
  int32_t putRaw(const char* data, size_t n);
  int32_t putRaw(const char* text);
  int32_t putFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int32_t putToken(const char* text, char mode = 'c');
  int32_t putInt(int32_t v);
  int32_t putUInt(uint32_t v);
  int32_t putReal(float v, int places);
  int32_t putReal(float v) { return putReal(v, decimalPlaces); }
  int32_t putBool(bool v);
  int32_t putName(const std::string& name);
  int32_t putRef(int32_t number, int32_t generation);
  int32_t putRef(const ObjRef& r) { return putRef(r.number, r.generation); }
  int32_t putRefArray(const std::vector<ObjRef>& refs);
  int32_t putLiteral(const std::string& bytes);
  int32_t putString(const std::string& bytes);
  // A literal string without separator, encrypted for the current object where encryptsHere().
  int32_t putEncryptedLiteral(const std::string& bytes);
  int32_t putText(const UnicodeString& swappedUtf16);
  int32_t putTextEntry(const UnicodeString& text, const char* key, char mode);
  int32_t putHexString(const std::string& bytes);
  int32_t putUtf16Bytes(const UnicodeString& text);
  int32_t putHexText(const UnicodeString& text, bool brackets);
  int32_t putRect(const BoxValue& box);

  // Flate compression of stream data, deflated whole at its end; `expected` is the number of
  // bytes that will be given (SIZE_MAX: not known), for which room is made.
  int32_t beginDeflate(size_t expected = SIZE_MAX);
  int32_t deflateBytes(const char* data, size_t n);
  int32_t endDeflate();
  int32_t putCompressedChunk(const unsigned char* data, size_t n, bool last);

  // Streams: the dictionary's own entries are written by the caller first.
  int32_t beginStream(const std::vector<int>& filters);
  int32_t writeStreamData(const std::string& data, const std::vector<int>& filters);
  int32_t endStream();
  std::vector<int> documentFilters() const;

  // Objects and file structure.
  int32_t newObjectNumber();
  int32_t objectNumberFor(int32_t key);
  int32_t objectCount() const { return static_cast<int32_t>(xref.size()); }
  void beginObject(int kind, int32_t number, ObjectSave& save);
  int32_t endObject(const ObjectSave& save);
  int32_t flushPendingObject();
  int32_t writeObjectHeader(int32_t number);
  int32_t writeInfoDict(const DocInfo& info);
  int32_t writeDocumentEnd();
  int32_t finishWithXrefTable();
  int32_t finishWithXrefStream();
  void computeFileIdentifier();
  std::string currentDateText() const;

  void abandonObject(const ObjectSave& save, size_t pendingDepth, bool routed);
  ObjectStreamBuffer& objectStreamBuffer() { return objStreams; }
  int32_t flushObjectStreams(bool final);
  int32_t packObjectStream(const std::vector<BufferedObject>& objects);
  int32_t writeXrefStream(int32_t number, int64_t position);

  // Header and catalog.
  int32_t writeHeader();
  int32_t writeCatalog();
  int32_t writeViewerPreferences();
  int32_t writeExtensions();

  // Destinations of this document's pages (or, remote, of another file's).
  void setDestination(PF_DestTD& out, const PL_DestTD& in, bool remote);
  int32_t writeDestArray(const PF_DestTD& d);
  // Object number of page n (1-based) once that page has been begun, else 0.
  int32_t pageObjectFor(int32_t n);

  // Page tree and pages.
  void createPagesNode();
  int32_t closePagesNode();
  int32_t writePagesNode(const PagesNode& node);
  int32_t createPage();
  int32_t closePage(bool separateAnnots, bool reserveBeads);
  int32_t writePageDict();
  int32_t writeTransition(const PageTransition& t);
  int32_t writeTransparencyGroup();
  int32_t writeDeferredPageArrays();
  void resetPageState();
  std::vector<ObjRef> orderedKids(const std::vector<ObjRef>& kids) const;

  // Boxes and top-left coordinates.
  void setBox(BoxRecord& r, float x1, float y1, float x2, float y2, int places, int type);
  BoxValue growBox(const BoxValue& b, float top, float right, float bottom, float left) const;
  BoxValue unionBox(const BoxValue& a, const BoxValue& b) const;
  void applyOffset(int kind, float top, float right, float bottom, float left, int selector);
  int32_t writeBoxes(const BoxRecord& r);
  float pageHeight() const;
  void flipY(float* y) const;
  PagesNode* currentNode() { return nodes.empty() ? nullptr : nodes.back().get(); }

  // Content targets and the operator state machine.
  void pushContentTarget(ContentTarget* t);
  void popContentTarget();
  static void openContentState(ContentTarget& t);
  GraphicsState* currentState() { return currentTarget ? currentTarget->current() : nullptr; }
  int32_t enterOperatorState(int opClass);
  int32_t flushQueuedMatrices();
  int32_t endTextObject();
  int32_t saveGraphicsState();
  int32_t restoreGraphicsState();
  void beginPageContent();
  int32_t endPageContent();
  int32_t writeResourceDict(const ResourceRecord& r);

  // Extended graphics state.
  int32_t setGraphState(const ExtGStateRecord& r);
  int32_t findOrAddExtGState(const ExtGStateRecord& r, int32_t* position);
  int32_t writeExtGStateOperator(int32_t position);
  int32_t writeExtGStateObjects(const ResourceRecord& r);
  int32_t writeExtGStateDict(const ExtGStateRecord& r);
  int32_t writeSoftMaskDict(const ExtGStateRecord& r);

  // Page labels and embedded files.
  void addPageLabel(int32_t firstPage, int32_t style, const UnicodeString& prefix,
                    int32_t firstNumber);
  int32_t writePageLabels();
  int32_t writeFileSpec(const AttachmentRecord& a);
  int32_t writeEmbeddedFile(const AttachmentRecord& a);
  int32_t writeEmbeddedFileParams(const std::string& bytes, const AttachmentRecord& a);

  // Graphics operators.
  int32_t beginOperator(int code, const char** text);
  int32_t writeOperatorToken(const char* text) { return putToken(text, 'c'); }
  int32_t writeConcatMatrix(const MatrixRecord& m);
  void queueMatrix(float a, float b, float c, float d, float e, float f);
  int32_t writeLineWidth(float w);
  int32_t writeLineCap(int32_t cap);
  int32_t writeLineJoin(int32_t join);
  int32_t writeMiterLimit(float limit);
  int32_t writeDashPattern(const DashPattern& d);
  int32_t writeRenderingIntent(int32_t intent);
  int32_t setColor(int code, const float* c);
  int32_t writeMarkedContent(const std::string* tag);

  // Paths.
  void addPathSegment(const PathSegment& s);
  int32_t writePathSegments(const std::vector<PathSegment>& path);
  int32_t paintPath(int code);
  int32_t clipPath(const PL_PointTD* points, int count, int rule);

  // [encrypt] encryption of the written document
  int32_t putEncryptOptions(const PL_EncryptOptionTD& option);
  // Key length and permissions back to the defaults of the version.
  void resetEncryptDefaults();
  // At opening, after the file identifier: the handler's keys and entries.
  int32_t setUpEncryption();
  bool encrypting() const { return security.encrypted; }
  // Strings and streams written now are encrypted one by one: the document is encrypted and the
  // bytes go neither into an object stream nor into content that is encrypted as a whole.
  bool encryptsHere() const;
  // Everything emitted from here to endEncryptedBytes is collected, then encrypted for the
  // current object and added to it (escaped as a literal string's body when isString).
  void beginEncryptedBytes();
  int32_t endEncryptedBytes(bool isString);
  int32_t writeEncryptDict();
  // The output's file key, V and R (revision 4 with RC4 gives V 3, as the page tool expects);
  // false when the output is not encrypted.
  bool outputEncryption(std::string* fileKey, int32_t* v, int32_t* revision) const;
  // Encrypts a string's or stream's bytes in place for object (number, generation); 0, or the
  // error (also recorded) when it cannot be done. Does nothing when the output is not encrypted.
  int32_t encryptObjectData(int32_t number, int32_t generation, std::string& data);
  // [/encrypt]
  // [colour] colour spaces, ICC profiles, functions, shadings and patterns
  struct ColourTables;
  struct ColourTablesFree {
    void operator()(ColourTables* t) const;
  };
  ColourTables& colour();  // made on first use
  int32_t findColorSpace(int32_t number);
  int32_t colorSpaceComponents(int32_t number);
  void addColorSpaceResource(int32_t number);
  int32_t selectColorSpace(int32_t number, int op);
  int32_t writeFillColorSpace(int32_t number);
  int32_t writeStrokeColorSpace(int32_t number);
  int32_t putColorSpaceOperand(int32_t number);
  int32_t loadColorProfile(const std::string& bytes, int32_t* handle, const UnicodeString* source,
                           bool report);
  int32_t findColorProfile(int32_t handle, bool report);
  int32_t checkColorProfile(int32_t handle, bool report);
  int32_t findFunction(int32_t number);
  void markFunctionUsed(int32_t number);
  int32_t findShading(int32_t number);
  int32_t markShadingUsed(int32_t number, int32_t mark);
  int32_t writeShadingOperator(int32_t number);
  int32_t findPattern(int32_t number);
  int32_t writeColourResources(const ResourceRecord& r);
  // At document close: colour spaces, profiles, functions, shadings and shading patterns.
  int32_t writeColourObjects();
  void closeColorProfiles();
  // Tiling pattern cells still open when their page or document ends are given up, so that the
  // output goes where it belongs again.
  void dropOpenPatternCells();
  // [/colour]
  // [xobject] form XObjects and imported pages
  struct ImportState& imports();  // made on first use
  // Lists the XObject in the current content's resources (once per name).
  void addXObjectResource(const std::string& name, const ObjRef& ref);
  int32_t beginForm(int32_t places, float x1, float y1, float x2, float y2, int32_t* formNo);
  int32_t endForm(int32_t formNo);
  int32_t putForm(int32_t formNo, float x, float y, float w, float h);
  int32_t setFormGroup(int32_t formNo, const struct PL_GroupTD& group);
  int32_t setSoftMask(const struct PL_SoftMaskTD* mask);
  int32_t putMatrixEntry(float a, float b, float c, float d, float e, float f);
  // /Annots of the page being written with the annotations copied onto it (nothing when none).
  int32_t writeImportedAnnots(int32_t pageIndex);
  // The imported annotations of a page whose /Annots array is written at the end.
  void takeImportedAnnots(int32_t pageIndex, std::vector<ObjRef>* into);
  // Destinations of copied links into pages never placed, written as null at the end.
  int32_t writePendingImportedDestinations();
  // [/xobject]
  // [image] raster images as image XObjects
  struct ImageState& images();  // made on first use
  int32_t openImageSource(class C_Image& h, std::istream& in, bool maskSide);
  int32_t openImage(std::istream& in, class C_Image& h);
  int32_t openImageWithMask(std::istream& in, std::istream& mask, class C_Image& h);
  int32_t checkImage(std::istream& in, uint32_t frame);
  int32_t checkImageMask(std::istream& in, uint32_t frame);
  int32_t getImageSize(std::istream& in, uint32_t frame, const std::string& name, float* width,
                       float* height);
  int32_t prepareImageFrame(class C_Image& h, uint32_t frame, uint32_t maskFrame);
  int32_t resolveImageColorProfile(class C_Image& h);
  int32_t chooseImageColorProfile(class C_Image& h, int32_t* profile);
  int32_t colorizeImage(class C_Image& h, int32_t colour);
  int32_t writeImageColorProfile(class C_Image& h, std::ostream& out);
  int32_t putImage(class C_Image& h, const float m[6]);
  int32_t putImageMask(class C_Image& h, const float m[6]);
  int32_t writeDeferredMask(class C_Image& h);
  int32_t writeDeferredMaskImage(class C_Image& h);
  int32_t loadImageData(class C_Image& h);
  int32_t loadImageDataWithMask(class C_Image& h);
  int32_t loadMaskData(class C_Image& h, int plane);
  int32_t writeImageXObject(class C_Image& h);
  int32_t writeStencilMaskXObject(class C_Image& h);
  int32_t writeSoftMaskXObject(class C_Image& h);
  // Writes an image object outside any form or pattern being defined.
  int32_t writeImageObject(class C_Image& h, int kind, int32_t (C_Pdf::*writer)(class C_Image&));
  int32_t paintImageXObject(const class C_Image& h, const float m[6]);
  void setImageConversion(class C_Image& h);
  bool keepsYccColor(const class C_Image& h);
  int32_t planDownsampling(class C_Image& h, float width, float height, bool suppress);
  int32_t compressImageData(class C_Image& h, bool* chosen);
  int32_t encodeImageData(class C_Image& h, int32_t kind, int32_t columns, int32_t components,
                          int32_t k, int32_t colourTransform, bool ascii);
  int32_t writeImageFilterEntries(class C_Image& h, bool predictorParams);
  int32_t buildImageKey(struct ImageIdentityKey& key, std::istream& in, uint32_t frame,
                        int32_t format, int32_t width, int32_t height, uint32_t tableHandle,
                        uint64_t serial);
  // Masks an image's XObject refers to: written by pl_CloseImage, else at the latest when the
  // handle is finished or the document closed.
  int32_t writeOwedImageMasks(class C_Image& h);
  int32_t writeAllOwedImageMasks();
  void forgetImageHandle(class C_Image* h);
  int32_t loadImageToTable(std::istream& in, std::istream* mask, const std::string& name,
                           const std::string& maskName, int32_t kind, uint32_t* number);
  int32_t findTableImage(uint32_t number, int detail, class C_Image** out);
  int32_t putImageByHandle(uint32_t number, const float m[6]);
  int32_t removeImageFromTable(uint32_t number);
  void freeImageTable();
  // The version's bits of the no-pass-through set.
  void applyPassThroughDefaults();
  int32_t registerColorSpace(struct ColorSpaceRecord& r, int32_t* number);
  // [/image]

  // [text] text objects, text state and fonts
  struct TextSettings {
    FontRequest font;
    int32_t direction = 0;  // 0 horizontal, 1 vertical, 2 vertical with lines to the right
    bool flipped = false;
    std::vector<MatrixRecord> queued;  // cm matrices not yet written
    MatrixRecord textMatrix;
    float Tc = 0, Tw = 0, Tz = 100, TL = 0, Ts = 0;
    int32_t Tr = 0;
    bool nameFlag = false;
  };
  // The current content's text state, started on first use; null without a content.
  ResourceRecord::TextTracking* textTracking();
  // Enters the text operator class; a BT written on the way starts a new text object.
  int32_t enterTextOperatorState();
  int32_t setTextParameter(int code, float value);
  void setTextPosition(float x, float y);
  int32_t nextLine();
  void setTextMatrix(const MatrixRecord& m);
  int32_t writeCharSpacing(float v);
  int32_t writeWordSpacing(float v);
  int32_t writeHorizontalScaling(float v);
  int32_t writeLeading(float v);
  int32_t writeRenderingMode(int32_t v);
  int32_t writeTextRise(float v);
  int32_t writeTextMatrix();
  void moveTextPosition(float dx, float dy);
  void moveTextPositionTo(float x, float y);
  void applyPendingAdvance();
  void setWantedTextMatrix(const MatrixRecord& m);
  int32_t setNoVerticalGlyphs(bool override, bool value);
  // Tf for font n at size: named "F<n>", or by its base font name when *byName and the font is
  // embedded in mode 1 (*byName is cleared otherwise).
  int32_t writeFontOperator(int32_t n, float size, const std::string& baseFont, bool* byName,
                            int32_t embeddingMode);

  // Fonts (made on first use). The font service calls record their failures with the messages
  // "Font Module Error : ..." and the face.
  struct FontContext& fonts();
  struct ServiceFont;  // one font of the font service
  // The cached font of (face, weight, italic); 1001 when the service has no such face.
  int32_t openFontInfo(const UnicodeString& face, int32_t weight, bool italic,
                       ServiceFont** out, struct FaceIdentity* identity = nullptr);
  // The font of (face, weight, italic) if it was opened already; null otherwise.
  ServiceFont* openedFont(const UnicodeString& face, int32_t weight, bool italic);
  int32_t openRecordFont(const struct FontRecord& r, ServiceFont** out);
  int32_t getFontFileType(const ServiceFont& f, int32_t* type);
  // Style 2 for an italic face, else 0, and the face's weight.
  int32_t getFontStyle(const ServiceFont& f, int32_t* style, int32_t* weight);
  int32_t getDefaultCharWidth(const ServiceFont& f, int32_t size, int32_t* out);
  int32_t getOutlineMetrics(const ServiceFont& f, int32_t size,
                            struct FontOutlineMetrics* out);
  int32_t getPostScriptName(const ServiceFont& f, std::string* out);
  int32_t getFamilyName(const ServiceFont& f, UnicodeString* out);
  int32_t getEmbedStatus(const ServiceFont& f, int32_t* status, int32_t* second);
  int32_t getCIDSystemInfo(const ServiceFont& f, const UnicodeString& face,
                           struct CidSystemInfo* out);
  int32_t getType1EmbedFont(const ServiceFont& f, const UnicodeString& face,
                            uint8_t selector, const std::string& codes, std::string* program,
                            int32_t lengths[3]);
  int32_t getType1FontStream(const ServiceFont& f, const UnicodeString& face,
                             std::string* program, int32_t lengths[3]);
  int32_t getEmbedFontStream(const ServiceFont& f, const UnicodeString& face,
                             std::string* program);
  // A subset holding the ids; with withCmap and not idsAreGlyphs the ids are WinAnsi codes and
  // the subset keeps a character map for them.
  int32_t getEmbedFont(const ServiceFont& f, const UnicodeString& face,
                       const std::vector<uint16_t>& ids, bool withCmap, bool idsAreGlyphs,
                       std::string* program);
  int32_t getType1EncodingMap(const ServiceFont& f, uint8_t selector,
                              std::map<uint8_t, std::string>* out);
  int32_t getType1GlyphNames(const ServiceFont& f, uint8_t selector,
                             const std::string& codes, std::map<uint8_t, std::string>* out);
  // The facts that the symbolic class and the descriptor flags are decided from.
  int32_t getFontFacts(const ServiceFont& f, struct FontFacts* out);
  // /BaseFont of a face for a style (bits 0x302) and weight in a font language.
  int32_t resolveBaseFontName(const UnicodeString& face, int32_t style, int32_t weight,
                              int32_t language, std::string* out);
  // The face's real style and weight; faceFlags take 2 (bold) or 4, and 8 (italic) or 16.
  int32_t getFontStyleFlags(const UnicodeString& face, int32_t style, int32_t weight,
                            int32_t* realStyle, int32_t* realWeight, int32_t* faceFlags);
  // Whether the face is given a vertical font in vertical writing.
  int32_t standsInVerticalFont(const UnicodeString& face, int32_t style, int32_t weight, bool* out);
  int32_t hasVerticalGlyphs(const UnicodeString& face, int32_t style, int32_t weight, bool* out);
  // A new record for a key: kind, encoding or CMap, CIDSystemInfo and descriptor values.
  int32_t setupFontRecord(struct FontRecord& r, const struct FontKey& key);
  int32_t createFontRecord(struct FontRecord& r, const struct FontKey& key);

  // Character codes, glyphs and widths (sizes -1000 give thousandths of the font size).
  int32_t getGlyphAndWidth(const struct FontRecord& r, uint16_t ch, uint16_t* glyph, int32_t size,
                           int32_t* width, int32_t* verticalOrigin, bool vertical);
  int32_t getGlyphIdWidth(const struct FontRecord& r, uint16_t glyph, int32_t size,
                          int32_t* width);
  int32_t getGlyphId(const ServiceFont& f, uint16_t ch, bool vertical,
                     uint16_t* glyph, const UnicodeString& face, bool* found);
  int32_t getType1Code(const ServiceFont& f, uint16_t value, uint8_t* code,
                       uint8_t* page, bool* found, bool byGlyph);
  // present: the face has the character; else eudcFace names the EUDC font that has it (empty
  // when none). messageFace names the current font in the error.
  int32_t checkGlyphOrEudc(const ServiceFont& f, uint16_t ch,
                           const UnicodeString& messageFace, struct FaceIdentity* eudcFace,
                           bool* present);
  // Looks a character up in record index and registers it on first use; the width in
  // thousandths of the font size.
  int32_t registerCharacterInRecord(int32_t index, uint16_t ch, int32_t* width, bool vertical);
  // The code that shows a glyph in a two-byte font: its CID when the record numbers its glyphs,
  // else the glyph id itself.
  int32_t codeOfGlyph(struct FontRecord& r, uint16_t glyph, uint16_t* code);
  // A record of the table that serves the key in the selection's slot (the vertical one when its
  // face flags have bit 1): code 1 found in this content, 2 found in the document, 3 to 10 a
  // variant of the record found is to be made, 0 none fits.
  int32_t findFontResource(struct FontSelection& sel, const struct FontKey& key, int32_t* code,
                           int32_t* resourceIndex);
  // Reuses, varies or creates the record and puts it into the current content's font list.
  int32_t addFontResource(struct FontSelection& sel, const struct FontKey& key);

  // [selection] making a font request current and resolving it into font records
  // Makes the request current in the current content (keep: copy it into the live settings).
  int32_t selectFont(const FontRequest& request, int32_t usage, bool nameFlag, bool keep);
  // selectFont(liveText.font, usage, nameFlag, true) made again when its last one succeeded and
  // nothing has changed since: it applies the request's colours only.
  int32_t selectLiveFontAgain();
  // Reason 0 a selection or a direction change, 1 text runs; request types 0 to 4.
  int32_t resolveCurrentFont(int32_t reason, int32_t requestType, uint8_t pageOrWinAnsi,
                             int32_t usage, bool nameFlag);
  int32_t applyFontAttributes(const FontRequest& request);
  // A selection of this content that the request, usage and name flag make again (its face's
  // embed-set entry taken on the way), or null; and the one just made, kept for that.
  const ResourceRecord::SelectedFont* findSelection(const FontRequest& request, int32_t usage,
                                                    bool nameFlag);
  void rememberSelection(const FontRequest& request, int32_t usage, bool nameFlag,
                         int32_t requestType);
  int32_t detectFontLanguage(const UnicodeString& face, int32_t weight, bool italic,
                             int32_t* language);
  int32_t setWritingMode(int32_t direction, bool flipped);
  int32_t applyWritingMode(int32_t direction, bool flipped, bool nameFlag);
  // Makes the vertical or the horizontal font of the selection the one in use (Tf, rise).
  int32_t switchFontDirection(bool vertical);
  // The record serving the current text: the vertical one when the selection has a vertical
  // font and either direction flag is set; null without a selection.
  struct FontRecord* currentFontRecord();
  struct FontRecord* horizontalFontRecord();
  struct FontRecord* verticalFontRecord();
  void finishFonts();
  // The text colour of a request as fill and stroke colour (none with the keep-colour bit).
  int32_t applyTextColor(const FontRequest& request);
  // A colour value with the device operator of its model (gray for any other model).
  int32_t writeColorValue(bool fill, const ColorValue& value);
  // registerCharacterInRecord, drawing the character from the font of end-user-defined
  // characters when the record's face lacks it.
  int32_t registerCharacter(int32_t index, uint16_t ch, int32_t* width, bool vertical);
  // Width of a character in points at the current font (pl_GetCharWidth).
  int32_t getCharWidth(char16_t ch, float* width);
  std::map<UnicodeString, int32_t> faceLanguages;  // face name to FontLanguage
  // [/selection]

  // [embed] the embedding decision and the embedding lists
  // The decision for a family (style bits masked with 0x302); with flag set a 2 comes back as 1.
  int32_t getEmbeddingModeForName(const UnicodeString& family, int32_t weight, int32_t style,
                                  int32_t* mode, bool flag, int32_t usage);
  // The decision for a face with a request type (0 to 4).
  int32_t getEmbeddingMode(const UnicodeString& family, int32_t style, int32_t weight,
                           int32_t usage, int32_t requestType, int32_t* mode);
  // Embedding facts of a face: 1 may be embedded, 2 licence-restricted, 4 other restriction,
  // 8 no outline program, 16 standard name, 0x20 symbolic.
  int32_t getEmbeddingFlags(const UnicodeString& face, int32_t style, int32_t weight,
                            int32_t usage, int32_t* flags);
  int32_t getEmbeddingFlags(const ServiceFont& f, int32_t* flags);
  // The face's identity in the embed sets.
  int32_t getFontFileInfo(const struct EmbeddingRequest& request, struct FontIdentity* out);
  int32_t decideEmbedding(int32_t embedMode, const struct EmbeddingRequest& request,
                          int32_t requestType, struct EmbeddingDecision* out);
  // pl_InitFonts: the faces of the listed families enter the embed sets.
  int32_t initFonts();
  int32_t registerEmbedListFamily(const struct EmbeddingRequest& request);
  int32_t putEmbedOptions(const struct PL_EmbedOptionTD& option);
  struct EmbeddingSets& embeddingSets();  // made on first use

  // Fonts written at document close, each once with what hangs from it.
  int32_t writeFontsAtClose();
  int32_t writeFontGroup(const std::vector<int32_t>& entries);
  int32_t writeSingleFont(int32_t entry);
  int32_t writeFontObject(int32_t entry);
  // A and B end up with the same code maps (nothing for mode 8 or maps of unequal sizes).
  bool mergeFontMaps(struct FontRecord& a, struct FontRecord& b);
  bool shouldEmbedWholeFont(const struct FontRecord& r);
  bool embedWholeGroup(const std::vector<int32_t>& entries);
  int32_t writeFontDictionary(int32_t entry, struct FontRecord& r);
  int32_t writeDescendantFont(struct FontRecord& r);
  int32_t prepareSimpleType1Font(struct FontRecord& r);
  int32_t prepareTrueTypeFont(struct FontRecord& r);
  int32_t embedSimpleFontProgram(struct FontRecord& r);
  int32_t embedCIDFontProgram(struct FontRecord& r);
  int32_t setupDescendantFont(struct FontRecord& r);
  // The code map of a Type 1 font shown by glyph ids, keyed by the glyphs' codes.
  int32_t mapType1GlyphCodes(const struct FontRecord& r, std::map<uint16_t, struct CodeEntry>* out);
  int32_t writeFontStream(const struct FontStreamRecord& s);
  // key, a reference to a new object, and that stream object.
  int32_t writeFontStreamObject(const char* key, const struct FontStreamRecord& s);
  int32_t writeFontDescriptor(const struct FontDescriptorValues& d, struct DescriptorParts& parts);
  int32_t writeEncodingEntry(const std::string& name, const std::string& base,
                             const std::string& differences);
  int32_t writeCIDWidthArray(const std::vector<struct CIDWidthEntry>& entries, bool vertical);
  int32_t writeCIDSystemInfo(const struct CidSystemInfo& info);
  // Descendants already written, by CIDSet, BaseFont, Subtype and direction (all 0 when new).
  void findSharedDescendant(const std::string& key, ObjRef* descendant, ObjRef* toUnicode) const;
  void registerSharedDescendant(const std::string& key, const ObjRef& descendant,
                                const ObjRef& toUnicode);
  // /Font of a resource dictionary: the fonts its content shows text in.
  int32_t writeFontResources(const ResourceRecord& r);
  // [/embed]

  // [text-batch] shown text collected in runs and written by font segments as strings
  struct TextRun {
    UnicodeString text;  // the characters, or the 16-bit codes shown (usages 1 and 2)
    int32_t gap = 0;     // TJ number from the previous run's end to this run's start
    float startX = 0, startY = 0, endX = 0, endY = 0;  // in text space
    int32_t usage = 0;
    std::map<uint16_t, std::u16string> codeMap;  // code shown to the text it stands for
  };
  struct TextRunBuffer {
    std::vector<TextRun> runs = std::vector<TextRun>(1);  // an empty first run: empty batch
    TextSettings snapshot;  // the settings the whole batch is written with
    TextRun pending;        // the text being taken; its start is where the next text begins
    // Guards against writing the batch again from inside its own writing.
    bool flushing = false, writingQueued = false, beginningText = false;
    // The font service font of the record last asked for while a batch is written, with its
    // symbolic class (-1 not asked yet); valid for one flush.
    struct RecordFont {
      int32_t index = -1;
      const void* record = nullptr;
      ServiceFont* font = nullptr;
      int32_t symbolicClass = -1;
    } recordFont;
    // The code last encoded stands for another character in its font's ToUnicode data.
    bool codeShowsOther = false;
    // The text the piece being written stands for where its codes do not tell it (empty: none).
    std::u16string actualText;
    bool empty() const { return runs.empty() || runs.front().text.isEmpty(); }
  };
  // Characters of a batch from (firstRun, firstChar) up to (lastRun, endChar), exclusive.
  struct BatchRange {
    int32_t firstRun = 0, firstChar = 0, lastRun = 0, endChar = 0;
  };
  // (index of a cluster's first character in the Unicode text, index of its first code shown)
  using ShownMap = std::vector<std::pair<int32_t, int32_t>>;
  struct TjElement {
    int32_t gap = 0;
    UnicodeString codes;  // two-byte codes
    std::string bytes;    // one-byte codes
  };
  struct BoldSimulation {
    bool active = false;
    int32_t Tr = 0;
    float lineWidth = 1;
    DashPattern dash;
  };
  int32_t beginTextObject();
  int32_t showText(const UnicodeString& text, bool nameFlag);
  int32_t showTextWithMap(const UnicodeString& text, const UnicodeString& shown,
                          const ShownMap& map);
  // Glyph ids with their widths in thousandths of the font size.
  int32_t showGlyphs(const UnicodeString& text,
                     const std::vector<std::pair<uint16_t, int32_t>>& glyphs,
                     const ShownMap& map);
  int32_t showGlyphString(const UnicodeString& glyphs);
  int32_t showMappedText(const UnicodeString& text, const UnicodeString& shown,
                         const ShownMap& map, int32_t usage);
  int32_t bufferTextRun(const UnicodeString& text, const UnicodeString& shown, int32_t usage,
                        const ShownMap* map, bool nameFlag,
                        const std::vector<std::pair<uint16_t, int32_t>>* widths,
                        bool* flushNeeded);
  // pl_TextTo's move of the text position (the caller has a target and a state).
  int32_t textTo(float x, float y);
  // Each character at its own point, as pl_TextTo there and pl_ShowTextU of it would one after
  // the other (the same batch, the same content), with the font selected and the batch's
  // settings compared once until the batch is written.
  int32_t showCharactersAt(const char16_t* text, int32_t count, const PL_PointTD* points);
  // What the characters of one showCharactersAt have found since the batch was last written.
  struct CharacterRun {
    bool selected = false;     // the live font was selected, and nothing has changed since
    int8_t sameSettings = -1;  // the batch's settings and the live ones join (-1: not asked)
  };
  int32_t bufferCharacterAt(char16_t c, CharacterRun& run, bool* flushNeeded);
  int32_t flushTextRuns();
  int32_t restoreTextRunState();
  // What precedes an operator of another class than text: the batch is written, then the queued
  // cm matrices.
  int32_t flushTextAndMatrices();
  // Drops the runs and the text being taken (the end of a page).
  void resetTextBatch();
  int32_t writeBatchByCharacters();
  int32_t writeBatchBySegments();
  int32_t writeBatchByCMap();
  int32_t writeBatchBySimpleFont();
  int32_t writeEncodedSegment(const BatchRange& range);
  // The text of a shown code of a run's code map where its font's ToUnicode data (or the
  // piece so far, pieceTexts) gives that code another text; empty otherwise.
  std::u16string otherTextOfCode(int32_t run, uint16_t shown, bool vertical,
                                 std::map<uint16_t, const std::u16string*>& pieceTexts);
  int32_t writeCMapSegment(const BatchRange& range);
  // Source 0 the horizontal font, 1 its other page or WinAnsi variant, 2 the EUDC font (*eudc).
  int32_t checkGlyphSource(uint16_t ch, int32_t* source, struct FaceIdentity* eudc, bool* found);
  int32_t encodeCharacter(uint16_t ch, bool vertical, int32_t usage, bool nameFlag,
                          uint16_t* code, bool* oneByte, bool* found);
  // 3 or 4: how a character that the font cannot show is written.
  int32_t checkFallbackEmbedding(int32_t recordIndex, int32_t* answer);
  bool usesVerticalGlyph(int32_t codePoint) const;
  int32_t showPieceOneByte(const std::string& codes, const BatchRange& range);
  int32_t showPieceOneByteArray(const std::string& codes, const BatchRange& range);
  int32_t showPieceTwoByte(const UnicodeString& codes, const BatchRange& range, bool vertical);
  int32_t showPieceTwoByteArray(const UnicodeString& codes, const BatchRange& range,
                                bool vertical);
  int32_t showLiteralString(const std::string& bytes);
  int32_t showHexString(const UnicodeString& codes);
  int32_t showLiteralArray(const std::vector<TjElement>& elements);
  int32_t showHexArray(const std::vector<TjElement>& elements, bool vertical);
  // Widths in text space with the current settings (Tc, Tw, Tz included); characters are
  // registered in the font records on the way.
  int32_t measureString(const UnicodeString& text, int32_t count, float* width,
                        const std::map<uint16_t, std::u16string>* glyphMap = nullptr);
  // The same for count code units of text.
  int32_t measureCodes(const char16_t* text, int32_t count, float* width,
                       const std::map<uint16_t, std::u16string>* glyphMap);
  int32_t measureText(const UnicodeString& text, int32_t usage, float* width, bool nameFlag);
  int32_t beginBoldSimulation(int32_t fillSpace, const float* fill, BoldSimulation* saved);
  int32_t endBoldSimulation(const BoldSimulation& saved, int32_t strokeSpace,
                            const float* stroke);
  int32_t setStrokeColorInSpace(int32_t space, const float* components, bool fill);
  int32_t decorateTextBatch();
  int32_t paintTextDecorations(float length);
  void addLineSegment(float x1, float y1, float x2, float y2);
  int32_t addRotatedCharacters(const UnicodeString& text);
  // [/text-batch]
  // [/text]

  // Life cycle helpers.
  int32_t openOutput(OutputSink* sink, int coordType, float width, float height);
  int32_t closePdf();
  void releaseOutput();

  // --- Output target ---
  UnicodeString outputPath;
  OutputSink* outputStream = nullptr;
  std::unique_ptr<OutputSink> fileStream;    // own file, written beside its path
  std::unique_ptr<OutputSink> callerStream;  // wrapper around the caller's stream
  int32_t fileState = 0;
  std::string headerComment;
  uint32_t stateFlags = 0;

  // --- Document settings ---
  PL_Version version = 4;
  PL_ViewPrefTD viewPrefs{};
  int32_t pageLayout = 0;
  int32_t pageMode = 0;
  UnicodeString baseUri;
  std::string documentLang;
  ObjRef pagesRoot;
  std::map<int32_t, PageLabelRange> pageLabels;  // by first page index
  PF_DestTD openActionDest;     // no page: none
  UnicodeString openActionName;  // takes precedence over the destination

  // --- Pages and content ---
  std::vector<std::unique_ptr<PagesNode>> nodes;  // open page-tree nodes, innermost last
  PageSettings page;
  std::unique_ptr<ContentTarget> pageTarget;
  std::vector<ContentTarget*> targetStack;
  ContentTarget* currentTarget = nullptr;
  int32_t pageCount = 0;
  int32_t pagesBegun = 0;
  bool pageOpen = false;
  bool pageOrder = false;
  std::vector<std::pair<int32_t, int32_t>> pageMoves;
  std::map<int32_t, std::pair<int32_t, std::vector<ObjRef>>> deferredAnnotArrays;
  std::map<int32_t, int32_t> reservedBeadArrays;

  // --- File structure ---
  std::vector<CrossRefEntry> xref;
  DocInfo info;
  std::string fileId;  // 16 bytes
  ObjRef infoRef, catalogRef;
  ObjectRecord current;
  std::vector<PendingObject> pending;
  // Object numbers by key (page index): keys 0, 1, 2 ... in turn, and those reserved ahead of them.
  std::vector<int32_t> keyNumbers;
  std::map<int32_t, int32_t> keyMap;
  ObjectStreamBuffer objStreams;
  std::vector<int32_t> objStreamMembers;  // of the object stream being written
  int64_t streamDataStart = 0;
  int32_t streamLengthObject = 0;

  // Stream compression: a stream's bytes are taken whole and deflated in one call.
  // By stream length (deflateTier), each made for its first stream and kept to the end.
  libdeflate_compressor* deflaters[2] = {nullptr, nullptr};
  static int deflateTier(size_t n);
  bool deflateOpen = false;
  bool deflateAscii = false;  // ASCII85 after Flate for the stream being written
  std::string deflateInput;
  std::vector<unsigned char> deflateOutput;

  // Capture buffers, innermost last (owned by the form, pattern or appearance being defined).
  std::vector<std::string*> captureStack;

  // --- Options ---
  bool objectStreams = false;
  bool compressText = false;
  bool asciiFilter = false;
  int32_t colorImageMode = 0, grayImageMode = 0, monoImageMode = 0;
  int32_t colorImageQuality = 80, grayImageQuality = 80;
  int32_t docTransparencyMode = 1;

  // --- Document-wide values ---
  int32_t decimalPlaces = 5;
  bool aborted = false;
  char subsetTag[8] = {};  // the document's own letters, from its identifier source
  // Each embedded subset's tag, by what makes the subset: face, direction and glyphs.
  std::map<std::string, std::string> subsetTagsByKey;
  std::map<std::string, std::string> subsetKeysByTag;
  std::string subsetTagFor(const std::string& key);
  fpbase::Environment env;

  // [encrypt-data]
  EncryptOptions encryptOptions;
  pcrypt::HandlerState security;
  std::string encryptBuffer;  // collected while kFlagEncryptCapture is set
  ObjRef encryptRef;
  // [/encrypt-data]
  // [colour-data]
  std::unique_ptr<ColourTables, ColourTablesFree> colourTables;
  int32_t invalidProfileSetting = 0;  // not 0: ICCBased spaces check their profiles strictly
  // [/colour-data]
  // [xobject-data]
  std::unique_ptr<struct ImportState, void (*)(struct ImportState*)> importState{nullptr, nullptr};
  // [/xobject-data]
  // [annot-data] annotations, links, actions, outlines and named destinations
  std::unique_ptr<struct AnnotState, void (*)(struct AnnotState*)> annotState{nullptr, nullptr};
  struct AnnotState& annots();  // made on first use
  // [/annot-data]
  // [image-data]
  // Images and imported pages are numbered by one XObject sequence.
  int32_t xobjectSequence = 0;
  std::unique_ptr<struct ImageState, void (*)(struct ImageState*)> imageState{nullptr, nullptr};
  struct ImageOptions {
    int32_t downsample[9] = {};  // method, threshold, target of colour, grey, bilevel images
    int32_t noPassBits = 0;
    bool csConv = false;
    int32_t csSource = 1, csTarget = 1;
    int32_t compareMode = 2;
    bool noBitConv = false;
    int32_t transProcMode = 0;
    int32_t profileAction = 0, defaultProfile = 0, invalidAction = 0;
  } imageOpts;
  // [/image-data]

  // [text-data]
  TextSettings liveText;
  // [embed-data] the options of pl_PutEmbOpt
  struct EmbedSettings {
    int32_t embedMode = 0;
    std::vector<UnicodeString> families;  // listed by embedMode 0
    bool errorIfNotEmbeddable = true, selectOption = true, symbolicAsTrueType = false,
         embedStandardFonts = false, singleByteCodes = false, thresholdGiven = false;
    uint8_t subsetThreshold = 100;
  } embed;
  std::unique_ptr<struct EmbeddingSets, void (*)(struct EmbeddingSets*)> embedSets{nullptr,
                                                                                   nullptr};
  std::map<std::string, std::pair<ObjRef, ObjRef>> sharedDescendants;
  // [/embed-data]
  // [text-batch-data]
  TextRunBuffer textBatch;
  float boldRatio = 0.01f;
  bool encodeOption = true;
  // [/text-batch-data]
  float obliqueSkew = 0.3249197f;
  bool noVertGlyOverride = false, noVertGlyValue = false;
  std::unique_ptr<struct FontContext, void (*)(struct FontContext*)> fontContext{nullptr, nullptr};
  // [/text-data]

  // --- Error state ---
  int32_t errorCode = 0;
  UnicodeString errorMessage;
  std::vector<UnicodeString> errorHistory;
  std::u16string errorWide;  // what pl_GetErrorMessage hands out
};

// An indirect object being written; when it is left without end() (a failure on the way), its
// bytes are dropped and the output routing is restored.
class ObjectScope {
public:
  ObjectScope(C_Pdf& pdf, int kind, int32_t number);
  ~ObjectScope();
  ObjectScope(const ObjectScope&) = delete;
  ObjectScope& operator=(const ObjectScope&) = delete;
  int32_t end();

private:
  C_Pdf& pdf_;
  ObjectSave save_;
  size_t pendingDepth_;
  bool routed_;
  bool open_ = true;
};

// Handles known to be alive (created by pl_Initial and not yet freed).
bool pdfw_isLiveHandle(const C_Pdf* pdf);
void pdfw_registerHandle(C_Pdf* pdf);
void pdfw_unregisterHandle(C_Pdf* pdf);

// Message table text (empty for unused numbers).
const char* pdfw_messageText(int number);

// Message and label numbers that several parts report.
inline constexpr int kMsgUnsupportedEmbedding = 5;
inline constexpr int kMsgLicence = 7;
inline constexpr int kLabelFontName = 8;
inline constexpr int kMsgEmptyFontName = 17;
inline constexpr int kMsgEmptyPointer = 52;
inline constexpr int32_t kErrEmptyFontName = 3313;

// The minor number of the output's PDF version.
inline int minorOf(const C_Pdf& p) { return p.version & 0xFF; }

// The /Filter name of a compression code; null for none.
inline const char* filterName(int code) {
  switch (code) {
    case 1: return "LZWDecode";
    case 2: return "RunLengthDecode";
    case 3:
    case 4: return "CCITTFaxDecode";
    case 5: return "DCTDecode";
    case 6: return "FlateDecode";
    case 7: return "ASCII85Decode";
    case 8: return "JPXDecode";
    default: return nullptr;
  }
}
