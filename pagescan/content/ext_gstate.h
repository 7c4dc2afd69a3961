// ExtGState dictionaries, the halftones, transfer functions and soft masks they name,
// and the document's tables of them. Internal to the engine.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "functions.h"
#include "pagescan/pdf_items.h"
#include "value_tree.h"

struct PdfPageContentTD;
struct PdfPatternRecTD;
struct PdfShadingRecTD;

// A function of the document's tables: an object's (number, generation), a function
// written in an ExtGState's (object number, counter), or (-1, 0) for Default and Identity.
struct PdfFunctionKeyTD {
  int32_t number = 0;
  int32_t second = 0;
  bool operator==(const PdfFunctionKeyTD& o) const { return number == o.number && second == o.second; }
};

using PdfFunctionKeysTD = std::vector<PdfFunctionKeyTD>;

// Presence bits of an ExtGState record, one per key read.
enum : uint32_t {
  PDF_GS_LW = 0x1, PDF_GS_LC = 0x2, PDF_GS_LJ = 0x4, PDF_GS_ML = 0x8, PDF_GS_D = 0x10, PDF_GS_RI = 0x20,
  PDF_GS_OP = 0x40, PDF_GS_OP_FILL = 0x80, PDF_GS_FONT = 0x100, PDF_GS_FONT_SIZE = 0x200, PDF_GS_BG = 0x400,
  PDF_GS_BG2 = 0x800, PDF_GS_UCR = 0x1000, PDF_GS_UCR2 = 0x2000, PDF_GS_TR = 0x4000, PDF_GS_TR2 = 0x8000,
  PDF_GS_HT = 0x10000, PDF_GS_FL = 0x20000, PDF_GS_SM = 0x40000, PDF_GS_SA = 0x80000, PDF_GS_BM = 0x100000,
  PDF_GS_SMASK = 0x200000, PDF_GS_CA = 0x400000, PDF_GS_CA_FILL = 0x800000, PDF_GS_AIS = 0x1000000,
  PDF_GS_TK = 0x2000000,
};

// One ExtGState dictionary as read. A field whose bit is clear means nothing (OPM has
// no bit: it is stored whenever met).
struct PdfExtGStateTD {
  uint32_t flags = 0;
  float lineWidth = 0;
  int32_t lineCap = 0, lineJoin = 0;
  float miterLimit = 0;
  int32_t dashCount = 0;
  float dashPhase = 0;
  float dash[6] = {};
  int32_t intent = 0;               // 1 AbsoluteColorimetric ... 4 Perceptual
  int32_t strokeOverprint = 0, fillOverprint = 0, overprintMode = 0;
  int32_t fontObject = 0;
  float fontSize = 0;
  PdfFunctionKeyTD blackGeneration, blackGeneration2, undercolour, undercolour2;
  std::shared_ptr<const PdfFunctionKeysTD> transfer, transfer2;  // four keys, or more by fours
  int32_t halftone = -1;            // halftone-table identifier, -1 none
  float flatness = 0, smoothness = 0;
  int32_t strokeAdjust = 0;
  std::shared_ptr<const std::vector<int32_t>> blendModes;  // codes; the count is their number
  int32_t softMask = -1;            // soft-mask identifier, -1 none
  float strokeAlpha = 1, fillAlpha = 1;
  int32_t alphaIsShape = 0, textKnockout = 0;
  bool overprintModeSet = false;    // OPM was met
  bool softMaskNone = false;        // SMask /None was met
  int32_t blendModeCount() const { return blendModes ? static_cast<int32_t>(blendModes->size()) : 0; }
};

// What gs installs in the graphics state (the line, dash, intent, font and flatness keys
// stay in the record). A new state holds 0 in each, 1 in the alphas.
struct PdfExtGStateParamsTD {
  uint32_t flags = 0;
  int32_t strokeOverprint = 0, fillOverprint = 0, overprintMode = 0;
  PdfFunctionKeyTD blackGeneration, blackGeneration2, undercolour, undercolour2;
  std::shared_ptr<const PdfFunctionKeysTD> transfer, transfer2;
  int32_t halftone = 0;
  float smoothness = 0;
  int32_t strokeAdjust = 0;
  std::shared_ptr<const std::vector<int32_t>> blendModes;
  int32_t softMask = 0;
  int32_t alphaIsShape = 0, textKnockout = 0;
};

// An entry of the document's ExtGState table: the resource name, the record, the
// resource owner it was read under (a page number, or a form's object number + 65536)
// and the dictionary's object number (0 when written in place).
struct PdfExtGStateEntryTD {
  std::string name;
  PdfExtGStateTD record;
  int32_t owner = 0;
  int32_t objectNumber = 0;
};

// A soft mask of the document, once per object it stands in. The summary is what
// Pdf_GetSoftMask hands out; the group's stream, box, matrix and /Group stay here.
struct PdfSoftMaskRecTD {
  PdfSoftMaskTD summary;
  std::vector<float> backdropAll;   // every /BC component
  int32_t identifier = 0, generation = 0;
  std::vector<uint8_t> groupStream;
  float groupBox[4] = {};
  float groupMatrix[6] = {1, 0, 0, 1, 0, 0};
  PdfRefTD groupDictionary = {0, 0};
  std::string groupSubtype, groupColourSpace;
  int32_t isolated = 0, knockout = 0;
};

// A halftone of the document, once per object; the identifier is the object number.
struct PdfHalftoneEntryTD {
  int32_t objectNumber = 0, generation = 0;
  int32_t type = 0;                 // 1, 5, 6, 10, 16; 0 none found
  PdfHalftoneTD record;
  std::vector<PdfHalftoneComponentTD> components;  // type 5
};

struct PdfGStateTablesTD {
  std::vector<PdfExtGStateEntryTD> extGStates;
  std::vector<PdfSoftMaskRecTD> softMasks;
  std::vector<PdfHalftoneEntryTD> halftones;
  std::vector<std::shared_ptr<PdfPatternRecTD>> patterns;
  int32_t patternDepth = 0;          // patterns being read inside patterns' resources
  std::vector<std::shared_ptr<PdfShadingRecTD>> shadings;
};

// The document's tables, made on first use.
PdfGStateTablesTD& Pdf_GStateTables(PdfDocTD* doc);

// Reads an ExtGState value (a dictionary in place or a reference) into `out`; `holder` is
// the object the value stands in when it is written in place. 0, the stream's 1002, or
// the halftone or soft-mask reader's code (2001, 7000).
int Pdf_ReadExtGState(PdfDocTD* doc, const PdfValueTD& value, const PdfRefTD& holder, PdfExtGStateTD& out);
// The code of a blend-mode name (1 Normal ... 16 Luminosity), or 0.
int32_t Pdf_BlendModeCode(const std::string& name);
// The code of a spot-function name (1 SimpleDot ... 21 Diamond), or 0.
int32_t Pdf_SpotFunctionCode(const std::string& name);
// The table entry of an ExtGState name in the scopes in force (the innermost first; read
// on first use), or null.
const PdfExtGStateEntryTD* Pdf_FindExtGState(PdfDocTD* doc, PdfPageContentTD& page, const std::string& name);
// gs: installs the named ExtGState in the current state; an unknown name changes nothing.
int Pdf_ApplyExtGState(PdfDocTD* doc, const std::string& name);
