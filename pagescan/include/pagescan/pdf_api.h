// The PDF engine: a pull-style reader behind flat C functions named Pdf_. A caller
// opens a seekable byte stream, begins the document, asks for what it needs and
// closes the handle.
#pragma once
#include <cstdint>
#include <istream>
#include <ostream>

#include "pagescan/pdf_types.h"

extern "C" {

// Opens a document over the caller's stream, which must outlive the handle. The handle
// is written as soon as it exists; free it with Pdf_FileClose even when this fails.
// *encrypted is written only for an encrypted document: 1 a password is needed, 2 the
// empty user password opened it. 0, 3100 plus the withheld rights, or an error code.
PDF_API int32_t Pdf_FileOpen(std::istream* stream, PdfDocTD** handle, const PdfOpenOptTD* options,
                             int32_t* encrypted);
// Tests a password: 1 refused (or null handle); 2, 3, 4, 7 it opens the document;
// 5, 6, 8 other refusals (the previous key stays).
PDF_API int32_t Pdf_SetSourcePassword(PdfDocTD* doc, const char* password);
// The /P value of an encrypted document, else 0.
PDF_API int32_t Pdf_CheckPermission(PdfDocTD* doc, int32_t* permissions);
// Prepares decryption (with the password when one is given) and reads the catalog.
PDF_API int32_t Pdf_FileBegin(PdfDocTD* doc, const char* password);
// The root /Count read by Pdf_FileBegin.
PDF_API int32_t Pdf_GetPageCount(PdfDocTD* doc, int32_t* count);
// As Pdf_GetPageCount; reads the root's /Count from the file when none is known yet.
PDF_API int32_t Pdf_GetPagesNumber(PdfDocTD* doc, int32_t* count);
// The information dictionary and the paper size of the page information read last.
// The information reader's code (the record holds what was read).
PDF_API int32_t Pdf_GetInfoDic(PdfDocTD* doc, PdfInfoTD* info);
// Rotation and boxes of page `page` (1-based); 65535 when out of range. Boxes are
// handed out top first (y1 and y2 exchanged); the visible box is the crop box.
PDF_API int32_t Pdf_GetPaperInfo(PdfDocTD* doc, int32_t page, PdfPageInfoTD* out);

// Outline items in reading order (the root is not among them); read by Pdf_FileBegin
// when option bit 0 is set. 65535 when there are more than 65534.
PDF_API int32_t Pdf_GetOutlineCount(PdfDocTD* doc, int32_t* count);
PDF_API int32_t Pdf_GetOutline(PdfDocTD* doc, PdfOutlineTD* out, int32_t index);
PDF_API int32_t Pdf_GetOutlines(PdfDocTD* doc, PdfOutlineTD* out);
PDF_API int32_t Pdf_GetOutlineContent(PdfDocTD* doc, PdfOutlineTD* out, int32_t objectNumber);
// The catalog's additional actions, or null; valid until Pdf_FileEnd.
PDF_API std::vector<PdfNamedActionTD>* Pdf_GetPDFFileOpenAction(PdfDocTD* doc);
// A page's additional actions, or null.
PDF_API std::vector<PdfNamedActionTD>* Pdf_GetSpecifyPageActions(PdfDocTD* doc, int32_t page);

// Names of the embedded files.
PDF_API int32_t Pdf_GetEmbedFilesList(PdfDocTD* doc, PdfEmbedFileListTD* list);
// Writes an embedded file to a new temporary file (in $TMPDIR) and copies its path
// into `path` of `capacity` bytes; the file belongs to the caller. -1 unknown name,
// 7001 no data, 1005 no file could be made (or the path does not fit).
PDF_API int32_t Pdf_GetEmbedFilePath(PdfDocTD* doc, const PdfEmbedFileNameTD* name, char* path,
                                     int32_t capacity);
PDF_API int32_t Pdf_GetEmbedFileStream(PdfDocTD* doc, const PdfEmbedFileNameTD* name, std::ostream* out);

// The comment block after the header line; these take the address of a stream
// pointer, so a document handle serves as well.
PDF_API int32_t Pdf_CheckHeaderComment(std::istream** stream, int32_t* length);
PDF_API int32_t Pdf_GetHeaderComment(std::istream** stream, char* buffer, int32_t length);
PDF_API int32_t Pdf_GetHeaderCommentStream(std::istream** stream, std::ostream* out);

// The catalog's /URI /Base, or null (length not written).
PDF_API const char* Pdf_GetBaseURI(PdfDocTD* doc, int32_t* length);
// The engine keeps no thumbnails: 65535.
PDF_API int32_t Pdf_GetThumbNailCount(PdfDocTD* doc);
PDF_API int32_t Pdf_GetThumbNail(PdfDocTD* doc);

// Colour profiles of the caller: the ICC profile in the stream for the operands of the
// device gray, RGB and CMYK operators, and the RGB profile colours are reported in. Once
// an input family and the output both have a profile, that family's colours are
// converted. 0 (also for an empty stream, which sets nothing); 5003 for a profile the
// colour library refuses or of another colour family; 5001 for a null handle.
PDF_API int32_t Pdf_SetUserInputColorSpaceGray(PdfDocTD* doc, std::istream* profile);
PDF_API int32_t Pdf_SetUserInputColorSpaceRGB(PdfDocTD* doc, std::istream* profile);
PDF_API int32_t Pdf_SetUserInputColorSpaceCMYK(PdfDocTD* doc, std::istream* profile);
PDF_API int32_t Pdf_SetUserOutputColorSpaceRGB(PdfDocTD* doc, std::istream* profile);

// The page pass. Pdf_PageBegin reads and interprets page *page (1-based; 6000 above the
// page count); Pdf_GetContent hands out one item a call into the caller's record, which
// is kept across the calls, from *index 0 on (advanced here), until kind 254 (255 on the
// last page); Pdf_PageEnd releases the page's lists and may be called again.
PDF_API int32_t Pdf_PageBegin(PdfDocTD* doc, int32_t* page, int32_t flags);
PDF_API int32_t Pdf_GetContent(PdfDocTD* doc, struct PdfItemTD* item, int32_t* index);
PDF_API int32_t Pdf_PageEnd(PdfDocTD* doc);
// The public record of every font of the document's font table (the fourteen standard
// fonts first, then those read with the pages so far), in table order; a text item
// names its font by its index. Nothing happens when table->count already equals the
// number of fonts. The records stay the engine's until Pdf_FileEnd.
PDF_API int32_t Pdf_MakeFontTblData(PdfDocTD* doc, struct PdfFontTableTD* table);
// Form XObjects whose /PieceInfo holds this application with this /Private key and
// text value are left out of the pages read after (zero-terminated UTF-16, at most 255
// units each). An empty application or key turns the exclusion off.
PDF_API int32_t Pdf_SetFormXObjectExclusion(PdfDocTD* doc, const char16_t* application, const char16_t* key,
                                            const char16_t* value);

// Records that items name by identifier. A soft mask's summary: 0, also when no soft
// mask has the identifier (the record is then left). A halftone's record goes into the
// area of its type and *type gets the type (1, 5, 6, 10, 16; 0 when its type is not
// one of these): 0, also when none has the identifier (both left).
PDF_API int32_t Pdf_GetSoftMask(PdfDocTD* doc, int32_t identifier, struct PdfSoftMaskTD* out);
PDF_API int32_t Pdf_GetHalftone(PdfDocTD* doc, int32_t identifier, int32_t* type, struct PdfHalftoneTD* out);

// A colour space by identifier (the colour-space word of an item's colour; a shading's
// colour-space identifier): *kind its kind and `out` its record, whose family part is
// filled. A pattern's number gives kind 11 with the colour space the pattern paints in
// as base; a function's object number kind 11 over DeviceRGB. 0 always (*kind 0 when
// nothing has the identifier, `out` then left); 5001 for a null handle.
PDF_API int32_t Pdf_GetColorSpace(PdfDocTD* doc, int32_t id, int32_t* kind, struct PdfColorSpaceTD* out);
// A function by key (object number and generation; a function written in place by its
// owner's number and place): *type its type, and the part of `out` for that type.
// 0; 1 when none has the key or an out pointer is null; 5001 for a null handle.
PDF_API int32_t Pdf_GetFunction(PdfDocTD* doc, int32_t number, int32_t generation, int32_t* type,
                                struct PdfFunctionBlockTD* out);

// Selects the glyph a Type 3 font (font-table index `font`) shows for `code`: the next
// Pdf_GetContent calls hand out the glyph's items from *index (set here to its first
// item; the caller's index is kept) in glyph space, then kind 9 with the caller's index
// back. *width gets the glyph's width (d0/d1), pairA and pairB the next metrics pairs.
// 7000 when the font is no Type 3 font with glyphs or the code has no glyph name; 0
// also when no procedure has that name (the next call gives kind 9 at once).
// Pdf_Type3GlyphEnd ends the selection.
PDF_API int32_t Pdf_Type3GlyphBegin(PdfDocTD* doc, int32_t font, int32_t code, int32_t reserved, int32_t* index,
                                    float* width, float* pairA, float* pairB);
PDF_API int32_t Pdf_Type3GlyphEnd(PdfDocTD* doc);

// Selects the pattern with object number `id` (as path colours name it) on the open
// page, interpreting a tiling pattern's cell the first time: its items join the page's
// lists (display-list mode: the next Pdf_GetContent calls give them, then kind 33).
// 1002 when no pattern has the id; else 0 or the cell's interpreter code.
PDF_API int32_t Pdf_PatternBegin(PdfDocTD* doc, int32_t id);
PDF_API int32_t Pdf_PatternEnd(PdfDocTD* doc);

// Shadings by identifier (the shading word of sh paths): the record (0; 1 when none has
// the identifier or `out` is null), and an axial or radial shading's colour at `steps`
// evenly spaced points of its domain (0; 1 for fewer than 2 steps, an unknown
// identifier or another type, the array then left).
PDF_API int32_t Pdf_GetShading(PdfDocTD* doc, int32_t id, int32_t* type, struct PdfShadingTD* out);
PDF_API int32_t Pdf_GetShadingColor(PdfDocTD* doc, int32_t id, int32_t steps, struct PdfColorTD* out);

// Releases what Pdf_FileBegin and later calls built.
PDF_API int32_t Pdf_FileEnd(PdfDocTD* doc);
// Destroys the handle whatever its state.
PDF_API int32_t Pdf_FileClose(PdfDocTD* doc);

}  // extern "C"
