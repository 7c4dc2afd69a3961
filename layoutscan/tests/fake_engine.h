// Display items as the engine hands them out, made in the test: the text, segment and
// image bytes live as long as the FakeItems that made them.
#pragma once
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pagescan/pdf_items.h"

namespace fake {

// Fills a name field with UTF-16, low byte first: 'H' becomes 0x48 0x00. At most 63 units are
// copied, 126 bytes, so the last two bytes stay zero as the terminator; a longer name is cut.
inline void putName(char (&out)[128], std::u16string_view s) {
  std::memset(out, 0, sizeof out);
  for (size_t i = 0; i < s.size() && i < 63; ++i) {
    out[2 * i] = static_cast<char>(s[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
}

// What a test wants of a text run. The defaults give 10 point black Helvetica with an identity
// matrix, so a test sets just the fields it is about.
struct TextSpec {
  std::u16string text;
  std::u16string font = u"Helvetica";
  std::string encoding = "WinAnsiEncoding";
  float size = 10, x = 0, y = 0, width = 0;
  float charSpacing = 0, wordSpacing = 0;
  float matrix[4] = {1, 0, 0, 1};
  int fontIndex = -1;
  int rotation = 0;
  bool vertical = false;
  int itemNumber = 0;
  float rgb[3] = {0, 0, 0};
};

class FakeItems {
public:
  PdfItemTD text(const TextSpec& s) {
    PdfItemTD item;
    item.kind = PDF_ITEM_TEXT;
    item.itemNumber = s.itemNumber;
    item.pageInfo.rotation = s.rotation;
    PdfTextRunTD& run = item.body.text;
    // The string is filled completely before its data pointer is taken below, since push_back may
    // move the buffer.
    std::string& bytes = store_.emplace_back();
    int spaces = 0;
    for (char16_t u : s.text) {
      bytes.push_back(static_cast<char>(u & 0xFF));
      bytes.push_back(static_cast<char>(u >> 8));
      // The ideographic space 0x3000 counts as a space as well.
      spaces += u == u' ' || u == 0x3000;
    }
    run.itemNumber = s.itemNumber;
    run.charCount = static_cast<int32_t>(s.text.size());
    run.spaceCount = spaces;
    // Buffer sizes are in bytes, charCount in UTF-16 units: "a b" gives 6 bytes, 3 characters and
    // 1 space. A surrogate pair counts as two characters.
    run.text = PdfBufferTD{static_cast<int32_t>(bytes.size()), static_cast<int32_t>(bytes.size()), 0,
                           reinterpret_cast<unsigned char*>(bytes.data())};
    PdfTextStateTD& st = run.state;
    putName(st.fontName, s.font);
    putName(st.baseFontName, s.font);
    std::strncpy(st.encodingName, s.encoding.c_str(), sizeof st.encodingName - 1);
    st.fontSize = s.size;
    st.fontIndex = s.fontIndex;
    st.charSpacing = s.charSpacing;
    st.wordSpacing = s.wordSpacing;
    st.hScale = 100;
    st.x = s.x;
    st.y = s.y;
    st.width = s.width;
    st.vertical = s.vertical ? 1 : 0;
    for (int i = 0; i < 4; ++i) st.textMatrix[i] = s.matrix[i];
    // The position goes into the matrix as its translation too, so that it agrees with st.x and
    // st.y.
    st.textMatrix[4] = s.x;
    st.textMatrix[5] = s.y;
    for (int i = 0; i < 3; ++i) st.fillColour[i] = s.rgb[i];
    return item;
  }

  PdfItemTD path(std::vector<PdfPathSegmentTD> segs, int paintOp, float lineWidth = 1,
                 int dashCount = 0, const float fill[3] = nullptr, std::vector<int32_t> clips = {}) {
    PdfItemTD item;
    item.kind = PDF_ITEM_PATH;
    // The segments are moved into the store first; the item then points at the stored block, not
    // at the parameter, which ends with the call.
    auto& block = segs_.emplace_back(std::move(segs));
    PdfGraphicTD& g = item.body.path;
    g.segmentCount = static_cast<int32_t>(block.size());
    g.pointCount = g.segmentCount;
    g.segments = block.empty() ? nullptr : block.data();
    g.paintOp = paintOp;
    g.state.lineWidth = lineWidth;
    g.state.dashCount = dashCount;
    // Without a fill the colour keeps the value a new item has.
    if (fill) {
      g.state.fill.red = fill[0];
      g.state.fill.green = fill[1];
      g.state.fill.blue = fill[2];
    }
    auto& refs = clips_.emplace_back(std::move(clips));
    g.clipCount = static_cast<int32_t>(refs.size());
    g.clipRefs = refs.empty() ? nullptr : refs.data();
    return item;
  }

  // A clip is a path item under another kind. The id goes into the path's itemNumber; the item's
  // own itemNumber is left alone.
  PdfItemTD clip(std::vector<PdfPathSegmentTD> segs, int id) {
    PdfItemTD item = path(std::move(segs), 11);
    item.kind = PDF_ITEM_CLIP;
    item.fillRule = 1;
    item.body.path.itemNumber = id;
    return item;
  }

  // Copies the data, so the caller's string may go away. Width and height are counts of pixels and
  // the scales are the size of one pixel: w 4 with sx 10 covers 40 across.
  PdfItemTD image(const std::string& data, int kind, float x, float y, float w, float h, float sx,
                  float sy) {
    PdfItemTD item;
    item.kind = PDF_ITEM_IMAGE;
    std::string& bytes = store_.emplace_back(data);
    PdfImageTD& im = item.body.image;
    im.kind = kind;
    im.x = x;
    im.y = y;
    im.width = w;
    im.height = h;
    im.scaleX = sx;
    im.scaleY = sy;
    im.data = PdfBufferTD{static_cast<int32_t>(bytes.size()), static_cast<int32_t>(bytes.size()), 0,
                          reinterpret_cast<unsigned char*>(bytes.data())};
    return item;
  }

private:
  // Deques, because adding at the end leaves the existing elements where they are. In a vector,
  // growth would move the strings, and items made earlier would point at freed memory.
  std::deque<std::string> store_;
  std::deque<std::vector<PdfPathSegmentTD>> segs_;
  std::deque<std::vector<int32_t>> clips_;
};

// Coordinates a segment kind does not use can be left at 0. The flags come last, so a caller that
// sets them has to write out all six coordinates.
inline PdfPathSegmentTD seg(int kind, float x1 = 0, float y1 = 0, float x2 = 0, float y2 = 0, float x3 = 0,
                            float y3 = 0, int flags = 1) {
  PdfPathSegmentTD s;
  s.kind = kind;
  s.flags = flags;
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  s.x3 = x3;
  s.y3 = y3;
  return s;
}

}  // namespace fake
