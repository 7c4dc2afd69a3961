// The document's header and footer lines turned into text objects for one
// print or output, one object per text part and page, and deleted after.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CPenwickDoc;
class CPWObject;

// One part of a header or footer line, ready to become a text object.
struct CPWHeaderFooterPart {
  icu::UnicodeString text;    // placeholders expanded
  int32_t align = 0;          // 0 left, 1 centre, 2 right
  icu::UnicodeString fontName;
  int32_t fontSize = 0;       // twips
  int32_t color = 0;          // COLORREF
  int32_t rotation = 0;       // 0..359
};

// Makes the text objects of the parts: a text object (type 1, id 0) with the
// text, horizontal alignment, vertical alignment 1, horizontal writing, the
// colour, typeface and size, an expandable area, and gives its expanded size.
// Null when it cannot make one.
class CPWHeaderFooterTextMaker {
public:
  virtual ~CPWHeaderFooterTextMaker() = default;
  virtual CPWObject* MakeText(CPenwickDoc& doc, const CPWHeaderFooterPart& part, SIZE& extent) = 0;
};

// The program installs the text object's maker and the paper's page sizes
// (twips, as rotated for display; page from 0). Without a maker no object is
// made.
void SetHeaderFooterTextMaker(std::shared_ptr<CPWHeaderFooterTextMaker> maker);
void SetPageSizeProvider(std::function<SIZE(CPenwickDoc&, int32_t page)> provider);
SIZE GetDisplayPageSize(CPenwickDoc& doc, int32_t page);

// For the header and then the footer: one empty array per page, filled when
// the line's output flag is set.
void BuildHeaderFooterObjects(CPenwickDoc& doc);
// Deletes every object and page array of both lines.
void DeleteHeaderFooterObjects(CPenwickDoc& doc);
// Line 0 header, 1 footer; page from 0. std::out_of_range for a line or page
// outside the arrays.
void MakeHeaderFooterObjects(CPenwickDoc& doc, int32_t line, int32_t page);

// The x position of part i of width w on a page of that width.
int32_t HeaderFooterPartX(int32_t index, int32_t pageWidth, int32_t width, int32_t left, int32_t centre,
                          int32_t right);
