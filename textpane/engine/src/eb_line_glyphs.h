// What drawing and PDF output share: one line's characters as the engine
// places them, and the screen context that measures with design fonts.
#pragma once
#include <vector>

#include "textpane/eb_formatter.h"

namespace QxEditbox {

// Face, weight, italic flag and size agree.
bool sameFont(const EbAttr& a, const EbAttr& b);

// The screen context with one design font selected at a time.
class EbMeasure {
public:
  EbMeasure();
  ~EbMeasure();
  EbMeasure(const EbMeasure&) = delete;
  EbMeasure& operator=(const EbMeasure&) = delete;
  HDC hdc() const { return hdc_; }
  // Selects the attribute's design font and reads its metrics (resolving the
  // record's character set and CJK flag). The font selected for the same
  // face, weight, italic flag and writing mode stays.
  void select(const EbAttr& attr, QXWritingMode mode, bool pitched, int lineSpacing);
  const TEXTMETRICW& tm() const { return tm_; }
  // Changes whenever another font is selected: what was read from the
  // selected font holds while this stays.
  uint64_t selection() const { return selection_; }

private:
  void drop();
  HDC hdc_;
  std::shared_ptr<EbSharedFont> font_;
  HGDIOBJ old_ = nullptr;
  TEXTMETRICW tm_{};
  EbAttr selected_;
  QXWritingMode mode_;
  bool pitched_ = false;
  int spacing_ = 0;
  uint64_t selection_ = 0;
};

// The characters that get glyphs (a closing line feed and the trailing
// space left out): attributes, code points, advances, cell starts and where
// a decoration under each ends (the grid cell, plus the spacing under
// ALIGN_BOTH).
struct EbLineGlyphs {
  std::vector<const EbAttr*> attrs;
  std::vector<UChar32> chars;
  std::vector<int32_t> advances;
  std::vector<int32_t> cells;
  std::vector<int32_t> ends;
  std::vector<int32_t> positions;  // every character's cell start, the line feed's too
};

EbLineGlyphs lineGlyphs(const EbFormatter& f, const EbLine& line);

}  // namespace QxEditbox
