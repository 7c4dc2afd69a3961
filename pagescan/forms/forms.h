// Annotations and interactive forms: the readers behind the items of kinds 4 and 5.
// Internal to the engine.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine.h"
#include "pagescan/pdf_forms.h"
#include "value_tree.h"

struct PdfPageContentTD;

// One annotation of the page with the record its PdfAnnotTD points at.
struct PdfAnnotEntryTD {
  PdfAnnotTD head;
  std::shared_ptr<void> record;  // owns the subtype record
  PdfAnnotCommonTD* common = nullptr;
};

// One field entry with the kind record it owns.
struct PdfFieldEntryTD {
  PdfFieldTD head;
  std::shared_ptr<void> record;
  PdfWidgetTD* attrs = nullptr;  // the field-level attributes
  bool converted = false;        // texts in the working code set
};

// The document's forms and the page's annotations.
struct PdfFormsTD {
  std::vector<PdfFieldEntryTD> fields;
  PdfDefaultAppearanceTD formDA;  // the AcroForm's /DA
  int32_t formDAPresent = 0;
  int32_t sigFlags = 0;
  int32_t needAppearances = 0;
  int32_t drFirst = 0, drEnd = 0; // the font table range of the AcroForm's /DR fonts
  std::map<std::string, int32_t> drFonts;  // /DR /Font names to font-table indexes
  std::vector<PdfAnnotEntryTD> annots;     // the page's
  std::vector<int32_t> pageFields;         // indexes into fields, in hand-out order
  // Interpreted appearance streams: the lists their items point into.
  std::vector<std::shared_ptr<PdfPageContentTD>> documentAppearances;  // of widgets
  std::vector<std::shared_ptr<PdfPageContentTD>> pageAppearances;      // of annotations
  int32_t appearanceDepth = 0;    // appearance streams being interpreted
  const PdfPageContentTD* page = nullptr;  // the lists the items follow (not a pattern's)
};

PdfFormsTD& Pdf_Forms(PdfDocTD* doc);

// Result of a reader for a value it does not accept.
constexpr int kPdfBadValue = 1000;
// Longest chain of /Next actions followed, and deepest field tree walked.
constexpr int kPdfMaxActionChain = 64;
constexpr size_t kPdfMaxFields = 100000;

// ---- values ---------------------------------------------------------------------------
// The bytes of a string value (decrypted as it was read); names give their text.
bool Pdf_ValueBytes(const PdfValueTD& v, std::string& out);
// A text string (UTF-16 with a byte-order mark or PDFDocEncoding) in the working code set.
int Pdf_ConvertedText(PdfDocTD* doc, const PdfValueTD& v, std::string& out);
// A hexadecimal string's digits as bytes; with doubleBackslash each 0x5C is written
// twice (fonts whose codes pass a converter that reads backslash escapes).
std::string Pdf_HexBytesForFont(const std::string& digits, bool doubleBackslash);
// A rectangle or matrix of `count` numbers: 0, or 1000 for a short or non-numeric array
// (the output keeps its values).
int Pdf_RectFromValue(const PdfValueTD& v, float* out, int count);
// /Border [h v w [dashes]].
int Pdf_BorderFromArray(const PdfValueTD& v, PdfBorderTD& border);
// /BS << /W /S /D >>.
int Pdf_BorderFromStyle(const PdfValueTD& v, PdfBorderTD& border);
int32_t Pdf_BorderStyleCode(const std::string& name);
// 1 gray, 3 RGB or 4 CMYK numbers to RGB; other counts leave the colour (1000).
int Pdf_ColourFromArray(const PdfValueTD& v, PdfColorTD& colour);
// A /DA string read as content: the name before Tf, its size (12 for 0), g, rg, k.
int Pdf_ParseDefaultAppearance(const std::string& da, PdfDefaultAppearanceTD& out);
int Pdf_ParseTextStyle(PdfDocTD* doc, const std::string& da, PdfTextStyleTD& out);
// AFNumber_Format, AFPercent_Format, AFDate_FormatEx, AFTime_Format, AFSpecial_Format.
void Pdf_ParseFormatScript(const std::string& script, PdfFieldFormatTD& format);
// /Opt: strings and [export text] pairs.
int Pdf_ReadChoiceOptions(PdfDocTD* doc, const PdfValueTD& v, std::vector<PdfChoiceOptionTD>& out);
// /Differences applied to a 256-byte code table (identity first).
void Pdf_ApplyDifferences(const PdfValueTD& differences, unsigned char table[256]);
// Describes the action (and its /Next chain) into `out`.
int Pdf_DescribeAction(PdfDocTD* doc, const PdfValueTD& action, std::vector<PdfActionDescTD>& out);
// Reads a whole dictionary value (a reference is followed); `ref` the object entered.
int Pdf_ReadDictValue(PdfDocTD* doc, const PdfValueTD& in, PdfValueTD& out, PdfRefTD* ref = nullptr);

// ---- appearances ----------------------------------------------------------------------
// Interprets the stream object into display items; `owner` keeps their storage.
int Pdf_ReadAppearanceStream(PdfDocTD* doc, const PdfRefTD& stream, APInfoTD& out,
                             std::vector<std::shared_ptr<PdfPageContentTD>>& owner);
// /AP: /N /R /D, each a stream or a dictionary of states.
int Pdf_ReadAppearanceDict(PdfDocTD* doc, const PdfValueTD& ap, std::vector<APInfoTD>* lists[3],
                           std::vector<std::shared_ptr<PdfPageContentTD>>& owner, std::string* stateNames);

// ---- annotations ----------------------------------------------------------------------
int32_t Pdf_AnnotSubtypeKind(const std::string& name);
int Pdf_ReadPageAnnots(PdfDocTD* doc, const PdfRefTD& page);
int Pdf_ReadAnnotation(PdfDocTD* doc, const PdfRefTD& ref, const PdfValueTD& dict);
// The name of a filespec (a string, or /UF before /F, in the working code set)
// appended to the file name of the annotation last read, when that is a file attachment
// still without one.
int Pdf_ReadFileSpecName(PdfDocTD* doc, const PdfValueTD& fs);
void Pdf_DecorateTextRuns(PdfDocTD* doc);
void Pdf_SortAnnots(std::vector<PdfAnnotEntryTD>& list, int32_t lo, int32_t hi);
void Pdf_FreeAnnots(PdfDocTD* doc);

// ---- form fields ----------------------------------------------------------------------
int Pdf_ReadAcroForm(PdfDocTD* doc, const PdfRefTD& form);
int32_t Pdf_FieldKindOf(const PdfValueTD& ft, int32_t ff, bool hasFT);
void Pdf_CollectPageFields(PdfDocTD* doc, const PdfRefTD& page);
void Pdf_SortPageFields(PdfDocTD* doc, std::vector<int32_t>& list, int32_t a, int32_t b);
int Pdf_ConvertFieldTexts(PdfDocTD* doc);
void Pdf_MovePageWidgetsFirst(PdfDocTD* doc, PdfFieldEntryTD& field);
void Pdf_FreeFields(PdfDocTD* doc);
// The font of a /DA name: resource name first, then BaseFont, then the first of the
// first fourteen whose BaseFont holds the name's letters in order; 6000 with -1.
int Pdf_FindFontByName(PdfDocTD* doc, const std::string& name, int32_t& index);
// Field text bytes into the working code set through the font (UTF-16 texts and
// dates as text strings), cut to 127 bytes on a whole character.
int Pdf_ConvertFieldText(PdfDocTD* doc, std::string& text, int32_t fontIndex);
// The same without the cut, for values held whole.
int Pdf_ConvertFieldTextBuffer(PdfDocTD* doc, std::string& text, int32_t fontIndex);

// ---- page pass hooks ------------------------------------------------------------------
// After the page's text runs: annotations (flags 0x10, 0x40), fields (0x20).
int Pdf_ReadPageForms(PdfDocTD* doc, int32_t flags);
int32_t Pdf_FormItemCount(PdfDocTD* doc);
// Fills item `i` of the annotations and fields (0-based past the page's images).
bool Pdf_FillFormItem(PdfDocTD* doc, int32_t i, PdfItemTD& item);
