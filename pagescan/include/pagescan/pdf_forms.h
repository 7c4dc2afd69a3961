// Annotation and form-field records behind the display items of kinds 4 and 5. An
// item's PdfAnnotTD / PdfFieldTD points at these records; they stay the engine's (an
// annotation's until Pdf_PageEnd, a field's until Pdf_FileEnd). Texts are byte strings:
// those marked "converted" are in the working code set, the others as the file has them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pagescan/pdf_items.h"

// The look of a widget or annotation: its appearance stream interpreted into display
// items (paths, texts, images) whose page box is the stream's /BBox.
class PDF_API APInfoTD {
 public:
  uint32_t state = 0;            // 1: the Off appearance of a check box or radio button
  float BBox[4] = {};
  float Matrix[6] = {1, 0, 0, 1, 0, 0};
  std::vector<PdfItemTD>* items; // owned; the items' blocks belong to the engine
  std::string stateName;         // the state it draws (/On, /Yes ...); empty for a lone stream
  APInfoTD();
  APInfoTD(const APInfoTD& other);
  APInfoTD& operator=(const APInfoTD& other);
  ~APInfoTD();
};

extern "C++" {

// /Border and /BS: style 0 solid, 1 dashed, 2 beveled, 3 inset, 4 underline.
struct PdfBorderTD {
  int32_t style = 0;
  float hRadius = 0, vRadius = 0;
  float width = 1.0f;
  int32_t dashCount = 0;
  float dashPhase = 0;
  float dashes[6] = {};
};

// A /DA string of a field: font resource name, size, text colour.
struct PdfDefaultAppearanceTD {
  std::string fontName;
  int32_t fontIndex = -1;        // font table index once the field texts are converted
  float fontSize = 0;
  float red = 0, green = 0, blue = 0;
};

// A /DA string of an annotation.
struct PdfTextStyleTD {
  std::string fontName;
  int32_t fontIndex = -1;        // page font of that resource name
  int32_t colourGiven = 0;
  float fontSize = 0;
  float red = 0, green = 0, blue = 0;
  int32_t charSpacing = 0, wordSpacing = 0, hScale = 0, leading = 0, rise = 0, renderMode = 0;
};

struct PdfPopupTD {
  int32_t flags = 0;
  int32_t open = 0;
  float rect[4] = {};
  PdfRefTD ref = {0, 0};         // the popup annotation
};

// What every annotation holds.
struct PdfAnnotCommonTD {
  int32_t flags = 0;             // /F
  int32_t colourGiven = 0;
  int32_t rotation = 0;
  float opacity = 1.0f;          // /CA
  PdfTextStyleTD textStyle;      // /DA
  PdfBorderTD border;            // /Border, /BS
  float rect[4] = {};            // /Rect as written
  PdfColorTD colour;             // /C as RGB
  std::string modDate, title, appearanceState;  // /M, /T (converted), /AS
  std::vector<APInfoTD> normal, rollover, down;
  PdfActionTD action;            // /A or /Dest of a link
  PdfPopupTD popup;
  std::string contents, subject, richContents;  // converted
  std::string name;              // /NM
  std::string defaultStyle, creationDate;       // converted
};

// Subtype codes of PdfAnnotTD::kind.
enum : int32_t {
  PDF_ANNOT_NONE = 0, PDF_ANNOT_POPUP = 1, PDF_ANNOT_SOUND = 2, PDF_ANNOT_3D = 3, PDF_ANNOT_MOVIE = 4,
  PDF_ANNOT_TEXT = 5, PDF_ANNOT_FREETEXT = 6, PDF_ANNOT_STAMP = 7, PDF_ANNOT_FILE = 8, PDF_ANNOT_LINE = 9,
  PDF_ANNOT_SQUARE = 10, PDF_ANNOT_CIRCLE = 11, PDF_ANNOT_STRIKEOUT = 12, PDF_ANNOT_HIGHLIGHT = 13,
  PDF_ANNOT_UNDERLINE = 14, PDF_ANNOT_SQUIGGLY = 15, PDF_ANNOT_LINK = 16, PDF_ANNOT_POLYGON = 17,
  PDF_ANNOT_POLYLINE = 18, PDF_ANNOT_CARET = 19, PDF_ANNOT_SCREEN = 20, PDF_ANNOT_PRINTERMARK = 21,
  PDF_ANNOT_TRAPNET = 22, PDF_ANNOT_WATERMARK = 23, PDF_ANNOT_INK = 24, PDF_ANNOT_TRAPPING = 25,
  PDF_ANNOT_WIDGET = 26,
};

// Slots of PdfAnnotTD::subtypes.
enum : int32_t {
  PDF_SLOT_TEXT = 0, PDF_SLOT_SOUND, PDF_SLOT_FREETEXT, PDF_SLOT_STAMP, PDF_SLOT_FILE, PDF_SLOT_LINE,
  PDF_SLOT_SHAPE, PDF_SLOT_MARKUP, PDF_SLOT_MOVIE, PDF_SLOT_LINK, PDF_SLOT_INK, PDF_SLOT_TRAPPING,
  PDF_SLOT_WATERMARK, PDF_SLOT_3D, PDF_SLOT_PRINTERMARK, PDF_SLOT_SCREEN, PDF_SLOT_CARET, PDF_SLOT_POLY,
};

struct PdfQuadTD {
  float p[8] = {};
};

struct PdfIconFitTD {
  int32_t scaleWhen = 0;         // A 0, B 1, S 2, N 3
  int32_t scaleType = 0;         // 1 anamorphic
  float position[2] = {0.5f, 0.5f};
  int32_t fitBounds = 1;
};

struct PdfAppearanceCharsTD {
  int32_t rotation = 0;
  PdfColorTD borderColour, backColour;
  std::string caption, rolloverCaption, downCaption;  // converted
  // The icons /RI, /IX and /I, decoded as image items are; each image's data points
  // into the bytes beside it.
  PdfImageTD rolloverIcon, downIcon, normalIcon;
  std::vector<uint8_t> rolloverIconBytes, downIconBytes, normalIconBytes;
  PdfIconFitTD iconFit;
  int32_t textPosition = 0;
};

// One record per subtype family; each holds the common part.
struct PdfAnnotTextTD { int32_t open = 0; std::string icon = "Note"; PdfAnnotCommonTD common; };
struct PdfAnnotSoundTD { std::string icon; PdfAnnotCommonTD common; };
struct PdfAnnotFreeTextTD {
  std::vector<float> callout;    // /CL
  std::string intent;            // /IT
  int32_t lineEndings[2] = {};
  PdfAnnotCommonTD common;
  float rectDiff[4] = {};        // /RD
};
struct PdfAnnotStampTD { std::string icon; PdfAnnotCommonTD common; };
struct PdfAnnotFileTD {
  std::string icon;
  std::string fileName;          // /FS /UF or /F
  PdfRefTD fileSpec = {0, 0};
  std::vector<uint8_t> fileData; // the embedded file's decoded bytes
  PdfAnnotCommonTD common;
};
struct PdfAnnotLineTD {
  int32_t interiorGiven = 0;
  float line[4] = {};            // /L
  int32_t lineEndings[2] = {};   // Butt 1 ... Slash 9; None 0
  PdfColorTD interior;
  PdfAnnotCommonTD common;
};
struct PdfAnnotShapeTD {
  int32_t shape = 0;             // 1 Square, 2 Circle
  int32_t interiorGiven = 0;
  PdfColorTD interior;
  PdfAnnotCommonTD common;
  float rectDiff[4] = {};
};
struct PdfAnnotMarkupTD {
  int32_t markup = 0;            // 1 StrikeOut, 2 Highlight, 3 Underline, 4 Squiggly
  std::vector<PdfQuadTD> quads;  // /QuadPoints
  PdfAnnotCommonTD common;
};
struct PdfAnnotMovieTD { PdfAnnotCommonTD common; };
struct PdfAnnotLinkTD {
  std::string highlight;         // Invert, None, Outline, Push; empty without /H
  PdfAnnotCommonTD common;
  int32_t invisibleRect = 0;
  PdfQuadTD quad;                // the first of /QuadPoints
};
struct PdfAnnotInkTD { std::vector<float> points; std::vector<int32_t> pathStarts; PdfAnnotCommonTD common; };
struct PdfAnnotTrappingTD { PdfAnnotCommonTD common; };
struct PdfAnnotWatermarkTD {
  PdfAnnotCommonTD common;
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  float h = 0, v = 0;
};
struct PdfAnnot3DTD { PdfAnnotCommonTD common; std::string activation = "L", deactivation = "U"; int32_t interactive = 1; };
struct PdfAnnotPrinterMarkTD { PdfAnnotCommonTD common; std::string markName; };
struct PdfAnnotScreenTD { PdfAnnotCommonTD common; PdfAppearanceCharsTD chars; };
struct PdfAnnotCaretTD { PdfAnnotCommonTD common; float rectDiff[4] = {}; std::string symbol; };
struct PdfAnnotPolyTD {
  int32_t poly = 0;              // 1 Polygon, 2 PolyLine
  int32_t intent = 0;            // 1 PolygonCloud, 2 PolyLineDimension, 3 PolygonDimension
  int32_t cloudy = 0;
  int32_t interiorGiven = 0;
  PdfColorTD interior;
  int32_t lineEndings[2] = {};
  PdfAnnotCommonTD common;
  std::vector<float> vertices;
};

// ---- form fields ------------------------------------------------------------------------

// Field kinds of PdfFieldTD::kind.
enum : int32_t {
  PDF_FIELD_NONE = -1, PDF_FIELD_PUSHBUTTON = 1, PDF_FIELD_CHECKBOX = 2, PDF_FIELD_RADIO = 3,
  PDF_FIELD_CHOICE = 4, PDF_FIELD_TEXT = 8, PDF_FIELD_SIGNATURE = 9,
};
// Slots of PdfFieldTD::kinds.
enum : int32_t {
  PDF_FSLOT_PUSHBUTTON = 0, PDF_FSLOT_RADIO, PDF_FSLOT_CHECKBOX, PDF_FSLOT_CHOICE, PDF_FSLOT_SIGNATURE,
  PDF_FSLOT_TEXT,
};

// A readable description of an action: "javascript:...", "open file:...".
struct PdfActionDescTD {
  int32_t trigger = 0;           // 1 /A, 2 D, 3 E, 4 X, 5 Fo, 6 Bl, 7 F; 0 a description
  int32_t continued = 0;
  int32_t flags = 0;
  std::string text;              // converted
};

// Number, date and other format calls of a field's /AA /F script.
struct PdfFieldFormatTD {
  int32_t decimals = 0;
  int32_t separatorStyle = 0;
  int32_t negativeStyle = 0;
  int32_t currencyStyle = 0;
  std::string dateFormat;
  int32_t timeOrSpecial = 0;
  std::string currency;          // the currency string of AFNumber_Format
  int32_t currencyPrepend = 0;
  std::string script;            // the first word of an unrecognised script
};

struct PdfChoiceOptionTD {
  std::string exportValue;
  std::string text;              // converted
};

// What field and widget dictionaries share.
struct PdfWidgetTD {
  int32_t F = 0;
  float CA = 1.0f;
  std::string T, TU;             // converted
  int32_t Ff = 0;
  float Rect[4] = {};
  int32_t R = 0;
  int32_t daPresent = 0;
  int32_t borderStyle = 0;
  float borderWidth = 1.0f;
  PdfColorTD BC, BG;
  PdfDefaultAppearanceTD DA;
  std::vector<APInfoTD> normal, rollover, down;
  std::vector<PdfActionDescTD> actions;
  std::string NM;
  std::string fullName;          // converted: the partial names from the root, joined with "."
};

struct PdfPushButtonKidTD {
  int32_t word = 0;
  int32_t TP = 0;
  int32_t onPage = 0;
  PdfRefTD ref = {0, 0};         // the /P page when onPage, else the widget itself
  PdfRefTD widget = {0, 0};      // the widget object
  std::string caption, downCaption, rolloverCaption;  // converted
  PdfWidgetTD attrs;
};
struct PdfStateKidTD {
  int32_t on = 0;
  int32_t onPage = 0;
  PdfRefTD ref = {0, 0};
  PdfRefTD widget = {0, 0};
  std::string style;             // check, cross, circle, diamond, square, star
  std::string stateNames;        // the /V value and the on states, each with its slash
  std::string appearanceState;   // /AS
  PdfWidgetTD attrs;
};
struct PdfChoiceKidTD { int32_t onPage = 0; PdfRefTD ref = {0, 0}; PdfRefTD widget = {0, 0}; PdfWidgetTD attrs; };
struct PdfTextKidTD { int32_t onPage = 0; PdfRefTD ref = {0, 0}; PdfRefTD widget = {0, 0}; int32_t Q = 0; PdfWidgetTD attrs; };

struct PdfPushButtonTD { int32_t hasKids = 0; std::vector<PdfPushButtonKidTD> kids; PdfWidgetTD attrs; };
struct PdfCheckBoxTD { int32_t hasKids = 0; std::vector<PdfStateKidTD> kids; std::string V; PdfWidgetTD attrs; };
struct PdfRadioTD { int32_t hasKids = 0; std::vector<PdfStateKidTD> kids; std::string V; PdfWidgetTD attrs; };
struct PdfTextFieldTD {
  PdfFieldFormatTD format;
  std::string V, DV;             // converted
  int32_t MaxLen = 0;
  int32_t hasKids = 0;
  std::vector<PdfTextKidTD> kids;
  PdfWidgetTD attrs;
};
struct PdfChoiceTD {
  int32_t I = -1;                // the first /I index
  std::string V, DV;             // converted; several selections joined by a newline
  PdfFieldFormatTD format;
  int32_t hasKids = 0;
  std::vector<PdfChoiceKidTD> kids;
  std::vector<PdfChoiceOptionTD> options;
  PdfWidgetTD attrs;
};
struct PdfSignatureTD {
  std::string M, Filter, SubFilter, ByteRange;
  std::string Name, Location, ContactInfo;  // converted
  int32_t onPage = 0;
  PdfRefTD ref = {0, 0};
  std::string Reason;            // converted
  std::string Contents;          // the signature bytes as stored
  int32_t hasValue = 0;          // 1 when /V names a signature dictionary
  PdfWidgetTD attrs;
};

}  // extern "C++"
