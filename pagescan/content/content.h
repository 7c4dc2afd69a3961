// The page pass: the graphics-state stack, the content interpreter, the path builder
// and the page's display lists. Internal to the engine.
#pragma once
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "colour.h"
#include "engine.h"
#include "ext_gstate.h"
#include "pagescan/pdf_api.h"
#include "pagescan/pdf_items.h"

// A colour as the operators set it: RGB for the consumer, the space kind (1 gray,
// 2 RGB, 3 CMYK, 11 pattern), the operand values as given.
struct PdfColorStateTD {
  float red = 0, green = 0, blue = 0;
  int32_t kind = 1;
  int32_t number = 0;
  int32_t components = 1;
  float values[4] = {};
};

struct PdfGStateTD {
  float ctm[6] = {1, 0, 0, 1, 0, 0};
  std::vector<int32_t> clipIndices;  // clipping paths set while this state was current
  float charSpacing = 0, wordSpacing = 0;
  std::string fontName;
  int32_t fontIndex = -1;
  float fontSize = 0;
  float leading = 0;                 // stored as -TL
  int32_t clipMode = 0;              // 5 W, 6 W*; bit 0x4 set in this state
  int32_t clipPath = -1;             // graphics-list index of the clip set last
  std::string strokeSpace = "DeviceGray", fillSpace = "DeviceGray";
  PdfColorStateTD fill, stroke;
  // The spaces set by cs and CS (and the device operators); none: DeviceGray.
  std::shared_ptr<const PdfColourSpaceTD> fillCs, strokeCs;
  float flatness = 1.0f;
  float hScale = 100.0f;
  int32_t renderMode = 0;
  float rise = 0;
  float lineWidth = 1.0f;
  int32_t lineCap = 0, lineJoin = 0;
  float miterLimit = 10.0f;
  int32_t dashCount = 0;
  float dashPhase = 0;
  float dash[6] = {};
  // What gs installed besides the alphas.
  PdfExtGStateParamsTD ext;
  float strokeAlpha = 1.0f, fillAlpha = 1.0f;
};

// A path or clipping path of the page's graphics list, in page space.
struct PdfPathRecordTD {
  std::vector<PdfPathSegmentTD> segments;
  int32_t lineCap = 0, lineJoin = 0;
  int32_t fillRule = 0;              // 0 none, 1 nonzero, 2 even-odd, 4 a clip painting nothing
  float flatness = 0;
  float lineWidth = 0;
  float miterLimit = 0;
  std::string fillSpace, strokeSpace;  // at most 15 characters
  float strokeAlpha = 1.0f, fillAlpha = 1.0f;
  int32_t softMask = 0;              // the state's soft-mask identifier
  int32_t blendModeCount = 0, blendMode = 0;  // the first code
  int32_t alphaIsShape = 0, textKnockout = 0;
  float leading = 0;
  int32_t shading = 0;
  PdfColorStateTD stroke, fill;
  int32_t dashCount = 0;
  float dashPhase = 0;
  float dash[6] = {};
  std::vector<int32_t> clipIndices;  // graphics-list indices of the clips in effect
  int32_t orderNumber = 0;
  std::string name;
  int32_t paintCode = 0;             // 8 n, 9 S ... 19 sh; 11 and 12 are clips
  bool onPage = false;               // points converted to page coordinates
  std::vector<int32_t> clipRefs;     // the order numbers of those clips, for the item
};

struct PdfTransformRecordTD {
  int32_t kind = 21;
  float m[6] = {1, 0, 0, 1, 0, 0};
};

// One entry of the drawing-order map: the item kind and its index in its list.
struct PdfOrderEntryTD {
  int32_t kind = 0;
  int32_t index = 0;
};

// Numbers since the last operator (slots 0..7) and the name slot (8).
struct PdfOperandsTD {
  std::array<std::string, 9> slots;
  int32_t count = 0;
  std::string& name() { return slots[8]; }
  void clear() {
    for (auto& s : slots) s.clear();
    count = 0;
  }
};

// A shown string: its codes, its text once converted, its place and advance in page
// space (before the top-left mapping) and the text state it was shown with.
struct PdfTextRunRecTD {
  PdfTextStateTD state;
  std::string codes;                 // the shown bytes as the font's codes
  std::string text;                  // in the working code set once converted
  int32_t glyphCount = 0, spaceCount = 0;
  int32_t orderNumber = 0;
  int32_t renderMode = 0;
  float rise = 0;
  float lineWidth = 0;
  int32_t clipIndex = -1;            // graphics-list index of the clip in force
  bool converted = false;
  std::vector<float> positions;      // per code: the advance up to its end
};

// Named resources of one scope (the page, each form being expanded) besides XObjects
// and fonts, kept as read; colour spaces written in place are read once a scope.
struct PdfResourceScopeTD {
  std::map<std::string, PdfValueTD> colourSpaces, patterns, shadings, extGStates;
  std::map<std::string, std::shared_ptr<const PdfColourSpaceTD>> spacesRead;
  std::map<std::string, int32_t> fonts;  // font names to font-table indexes
  // ExtGState names once read: their index in the document's table, -1 unreadable.
  std::map<std::string, int32_t> extGStatesRead;
  int32_t owner = 0;                 // the resource owner of the scope
  PdfRefTD holder = {0, 0};          // the object the ExtGState table stands in
};

// A pattern of the document, read once: its dictionary, the decoded cell of a tiling
// pattern with the cell's own resources, the ExtGState of a shading pattern.
struct PdfPatternRecTD {
  PdfRefTD ref = {0, 0};
  int32_t patternType = 0;           // 1 tiling, 2 shading
  int32_t flags = 0;                 // 1: an /ExtGState was read
  int32_t paintType = 0;             // 1 coloured, 2 uncoloured
  int32_t tilingType = 0;            // 1, 2, else 3
  float bbox[4] = {};
  float xStep = 0, yStep = 0;
  int32_t shading = 0;               // the /Shading object, or the pattern's own number
  PdfValueTD shadingValue;
  int32_t owner = 0;
  PdfExtGStateTD extGState;
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  std::vector<uint8_t> content;
  std::map<std::string, PdfRefTD> xobjects;
  PdfResourceScopeTD scope;
};

// A shading of the document, read once: the dictionary's values, its colour space and
// functions (an array of functions is evaluated function by function).
struct PdfShadingRecTD {
  int32_t identifier = 0, generation = 0;  // the object, or a number above every object's
  int32_t type = 0;
  int32_t flags = 0;                 // 1 Background, 2 AntiAlias, 4 BBox given
  int32_t colorSpaceKind = 0, colorSpaceId = 0;
  std::shared_ptr<const PdfColourSpaceTD> space;
  std::vector<float> background;
  float backgroundRgb[3] = {};
  float bbox[4] = {};
  int32_t antiAlias = 0;
  float domain[4] = {0, 1, 0, 0};
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  float coords[6] = {};
  int32_t extend[2] = {};
  std::vector<std::shared_ptr<const PdfFunctionTD>> functions;
  std::vector<std::pair<int32_t, int32_t>> functionIds;
  int32_t bitsPerCoordinate = 0, bitsPerComponent = 0, bitsPerFlag = 0, verticesPerRow = 0;
  std::vector<float> decode;
};

// Reads a shading value (in place or a reference) once per object into the document's
// list: `id` its identifier. 0, 1 for no valid /ShadingType, or the reader's code.
int Pdf_ReadShading(PdfDocTD* doc, const PdfValueTD& value, int32_t& id);
const PdfShadingRecTD* Pdf_FindShading(PdfDocTD* doc, int32_t id);
// The identifier of a shading resource name in the scopes in force (read on first
// use), or 0.
int32_t Pdf_LookupShading(PdfDocTD* doc, PdfPageContentTD& page, const std::string& name);
// The RGB of a shading's functions at t: 0, or 1 when nothing converts.
int Pdf_ShadingColourAt(const PdfShadingRecTD& s, float t, float rgb[3]);

// An image item of the page: the record handed out and what it points to.
struct PdfImageItemTD {
  PdfImageTD record;
  int32_t format = 0;
  std::vector<uint8_t> bytes;        // the raster file
  int32_t objectNumber = 0;          // 0 for an inline image
  std::vector<int32_t> clipIndices;  // graphics-list indices of the clips in effect
  std::vector<int32_t> clipRefs;     // their order numbers, for the item
};

// What one page (or pattern, or glyph) leaves for Pdf_GetContent.
struct PdfPageContentTD {
  std::vector<PdfGStateTD> stack;
  int32_t current = 0;
  std::vector<PdfPathRecordTD> graphics;
  std::vector<PdfImageItemTD> images;
  std::vector<PdfTransformRecordTD> transforms;
  std::vector<PdfTextRunRecTD> textRuns;
  std::vector<PdfOrderEntryTD> order;  // by drawing-order number
  int32_t orderNumber = 0;
  // The marks made inside form XObjects, by drawing-order number.
  std::map<int32_t, PdfOrderEntryTD> formOrder;
  std::string currentName;
  int32_t pageFlags = 0;               // Pdf_PageBegin's flags; 0x200: no paths
  bool transformMode = false;          // cm, q and Q become records of their own
  std::string pendingToken;            // a token read ahead and put back
  bool hasPending = false;
  // XObject names of the page, then of each form being expanded (innermost last).
  std::vector<std::map<std::string, PdfRefTD>> xobjects;
  std::vector<PdfResourceScopeTD> resources;  // beside xobjects, scope for scope
  int32_t resourceOwner = 0;           // the page number, or a form's object number + 65536
  int32_t glyphDepth = 0;              // 1 in the glyph context of a Type 3 font
  float glyphMetrics[6] = {1, 0, 0, 1, 0, 0};  // set by d0 and d1
  std::vector<PdfRefTD> forms;         // every form expanded on the page, once
  // Patterns interpreted on the page: drawing-order range by object number; the range
  // of the selected one (display-list mode hands it out, then kind 33).
  std::map<int32_t, std::pair<int32_t, int32_t>> patternRanges;
  bool patternSelected = false;
  int32_t patternFirstItem = 0, patternEndItem = 0;
  std::vector<int32_t> formPath;       // object numbers of the forms being expanded
  // The stroke and fill alphas in force where each of those forms was invoked.
  std::vector<std::array<float, 2>> formAlphas;
  // Forms marked in /PieceInfo with this application, private key and value are left
  // out (kept across pages).
  std::array<std::u16string, 3> formExclusion;
  // The Type 3 glyph selected by Pdf_Type3GlyphBegin (kept across pages until its end
  // call): font index, code, glyph index (-1 none found), the caller's saved item index.
  struct {
    int32_t font = -1, code = -1, glyph = -1, savedIndex = -1;
    bool finished = false;             // kind 9 was handed out
  } glyphSelection;
  PdfGStateTD& state() { return stack[static_cast<size_t>(current)]; }
  void reset() {
    stack.assign(1, PdfGStateTD{});
    current = 0;
    graphics.clear();
    images.clear();
    transforms.clear();
    textRuns.clear();
    order.clear();
    orderNumber = 0;
    currentName.clear();
    hasPending = false;
    pendingToken.clear();
    xobjects.assign(1, {});
    resources.assign(1, {});
    forms.clear();
    formPath.clear();
    formAlphas.clear();
    patternRanges.clear();
    patternSelected = false;
    patternFirstItem = patternEndItem = 0;
  }
};

// Deepest q nesting kept; one more q is 7000 (the content's states stay bounded).
constexpr int32_t kPdfMaxStateDepth = 4096;
// Tokens this long or longer are passed over; the page goes on.
constexpr size_t kPdfMaxContentToken = 32767;

// Deepest nesting of form XObjects; a form met again on its own path draws nothing.
constexpr size_t kPdfMaxFormDepth = 28;

// The document's page content, made on first use.
PdfPageContentTD& Pdf_PageContent(PdfDocTD* doc);

// ---- graphics state ----------------------------------------------------------------
int Pdf_PushGState(PdfDocTD* doc, PdfPageContentTD& page);
int Pdf_PopGState(PdfDocTD* doc, PdfPageContentTD& page);
// cm with operand texts: the last six of `count` form the matrix; fewer: 6000.
int Pdf_ConcatMatrix(PdfPageContentTD& page, PdfGStateTD& state, PdfOperandsTD& ops);
void Pdf_GatherClipIndices(const PdfPageContentTD& page, std::vector<int32_t>& indices);
// 1 value gray, 3 RGB, 4 CMYK; other counts leave the colour as it was.
void Pdf_SetColorValues(PdfColorStateTD& colour, const float* values, int32_t count);
// Records a display object under the running drawing-order number.
int32_t Pdf_RecordListMark(PdfPageContentTD& page, int32_t kind, int32_t index);
float Pdf_OperandFloat(const std::string& text);
int32_t Pdf_OperandInt(const std::string& text);

// ---- interpreter and path builder ---------------------------------------------------
// Token reader of the interpreter and builder: a put-back token first, then the
// buffer (refilled from the page's next content stream).
int Pdf_ContentToken(PdfDocTD* doc, PdfPageContentTD& page, PdfBufferTD* buffer, int32_t& pos,
                     std::string& token);
int Pdf_InterpretContent(PdfDocTD* doc, PdfBufferTD* buffer);
bool Pdf_IsPathOperator(const std::string& token);
bool Pdf_IsPathConstructionOperator(const std::string& token);
int Pdf_BuildPath(PdfDocTD* doc, PdfBufferTD* buffer, const std::string& first, int32_t& pos,
                  PdfOperandsTD& ops);
int Pdf_FinishPath(const std::string& op, PdfDocTD* doc, PdfPathRecordTD& path);
void Pdf_AddPathSegment(PdfPageContentTD& page, PdfPathRecordTD& path, const std::string& op,
                        PdfOperandsTD& ops);

// ---- resources and forms -------------------------------------------------------------
// Reads the resources value at the stream position (direct or by reference): XObject
// names into `names`, fonts and the other named resources into `scope` when given.
int Pdf_ReadResources(PdfDocTD* doc, std::map<std::string, PdfRefTD>& names, PdfResourceScopeTD* scope = nullptr);
// The colour space of a name (a device family or the innermost scope's resource), or none.
std::shared_ptr<const PdfColourSpaceTD> Pdf_LookupColourSpace(PdfDocTD* doc, PdfPageContentTD& page,
                                                              const std::string& name);
// The document's pattern of an object number, or null; Pdf_ReadPattern reads one the
// first time it is met (a pattern naming itself, or nested too deep, ends there).
PdfPatternRecTD* Pdf_FindPattern(PdfDocTD* doc, int32_t objectNumber);
int Pdf_ReadPattern(PdfDocTD* doc, const PdfRefTD& ref);
// The object number of a pattern resource, 0 when the name has none.
int32_t Pdf_LookupPatternNumber(PdfPageContentTD& page, const std::string& name);

// Copies the family part of a colour-space record by kind (none for the device families).
void Pdf_CopyColorSpaceParams(int32_t kind, const PdfColorSpaceTD& source, PdfColorSpaceTD& target);

// ---- text ------------------------------------------------------------------------------
// The font of a resource name: the page's and forms' names first, then every font by
// resource name or BaseFont, then a standard font whose name holds it or is held in it.
// -1 when none.
int32_t Pdf_FindFont(PdfDocTD* doc, const std::string& name);
// Reads a text object from just after BT through ET; its runs go to the text list.
int Pdf_InterpretTextObject(PdfDocTD* doc, PdfBufferTD* buffer, int32_t& pos);
// Converts a run's codes into the working code set: 0 unconverted, 1 converted.
int Pdf_ConvertRunText(PdfDocTD* doc, PdfTextRunRecTD& run);
int Pdf_SortTextRuns(PdfDocTD* doc);
int Pdf_MergeDuplicateRuns(PdfDocTD* doc);
// The page's runs after interpretation: converted, then ordered or merged as the page
// flags ask (2 sort and merge, 8 merge).
int Pdf_FinishTextRuns(PdfDocTD* doc);
// The item's font name, style flags (1 bold, 2 italic) and language from the run and
// its font; an empty run language becomes the document's.
void Pdf_FillItemFont(PdfDocTD* doc, PdfTextStateTD& item, PdfTextRunRecTD& run);
// Fills the text part of an item from a run.
int Pdf_MakeTextItem(PdfDocTD* doc, PdfTextRunTD& target, PdfTextRunRecTD& run);
// Expands the named form XObject in place: 0 done (or excluded, or cut off as a cycle),
// 5 no such form, 1000 a /Type other than XObject, else a reader's or the content's code.
int Pdf_ExpandFormXObject(PdfDocTD* doc, const std::string& name);

// ---- Type 3 glyphs ---------------------------------------------------------------------
// The glyph context of a Type 3 font: display lists of its own, over the document's
// stream and tables (nothing of the document context is copied or owned).
struct PdfGlyphContextTD {
  std::shared_ptr<PdfPageContentTD> content;
};
struct PdfFontEntryTD;
// Interprets each glyph procedure of the font once, in its glyph context, recording the
// items each one drew; `resourcesAt` is the position of the font's /Resources value or
// -1. The stream position is kept. 0, or 5000.
int Pdf_ReadType3Glyphs(PdfDocTD* doc, PdfFontEntryTD& font, int64_t resourcesAt);
