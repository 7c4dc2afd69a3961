/*
 * Translates between writing modes, page sides and property names. A writing mode is held as an
 * index into one table of eight rows, and its direction names and left/right versus odd/even
 * answers are read from that row. A side is held as a name and turned into an index when a rule is
 * needed; the rules themselves come from side_rules, and their result becomes a side again through
 * sideOf. The name conversions split a property name into side and base, convert the side for the
 * mode, and join the two again.
 */
#include "oldcommon/qlwritingmode.h"

#include "side_rules.h"

namespace QelCommon {

namespace {

QLName nameOf(const char16_t* text) { return QLName(UnicodeString(text)); }

struct ModeRow {
  const char16_t* name;
  const char16_t* ip;
  const char16_t* bp;
  const char16_t* shift;
  const char16_t* paging;
};

// The row position is the mode index that the constructors assign, so rows must not be reordered.
// Rows 2, 3, 6 and 7 run their text vertically. Paging is whichever of the two progressions is
// horizontal. The shift direction reverses the block direction except in rows 4 and 5, where the
// two are equal, so it can't be derived by flipping.
const ModeRow kModes[8] = {
    {u"lr-tb", u"left-to-right", u"top-to-bottom", u"bottom-to-top", u"left-to-right"},
    {u"rl-tb", u"right-to-left", u"top-to-bottom", u"bottom-to-top", u"right-to-left"},
    {u"tb-rl", u"top-to-bottom", u"right-to-left", u"left-to-right", u"right-to-left"},
    {u"bt-rl", u"bottom-to-top", u"right-to-left", u"left-to-right", u"right-to-left"},
    {u"lr-bt", u"left-to-right", u"bottom-to-top", u"bottom-to-top", u"left-to-right"},
    {u"rl-bt", u"right-to-left", u"bottom-to-top", u"bottom-to-top", u"right-to-left"},
    {u"tb-lr", u"top-to-bottom", u"left-to-right", u"right-to-left", u"left-to-right"},
    {u"bt-lr", u"bottom-to-top", u"left-to-right", u"right-to-left", u"left-to-right"},
};

// An index outside 0 to 7 reads as row 0, lr-tb, so the getters need no check of their own.
const ModeRow& row(int index) { return kModes[index >= 0 && index <= 7 ? index : 0]; }

bool is(const QLName& name, std::initializer_list<const char16_t*> texts) {
  for (const char16_t* t : texts) {
    if (name == nameOf(t)) return true;
  }
  return false;
}

// A negative rule result becomes a default side, which lets the conversions be chained without
// testing for a missing side.
QLSide sideOf(int index) { return index < 0 ? QLSide() : QLSide(index); }

}  // namespace

QLOrientation::QLOrientation(int angle) {
  const int64_t a = angle;
  // Rounds to the nearest quarter turn, with halves going away from zero: 44 gives 0, 45 gives 1,
  // -45 gives -1. The 64-bit type keeps the added 45 from overflowing near the ends of int.
  const int64_t q = a >= 0 ? (a + 45) / 90 : (a - 45) / 90;
  // The mask folds any number of turns into 0 to 3, negative ones too: -1 becomes 3, so -90 is
  // stored as 270, and 450 as 90.
  m_angle = int32_t(q & 3) * 90;
}

// The short forms rl and tb are accepted beside the full names. lr-tb is not tested and, like an
// unknown name, leaves the index at its initial value.
QLWritingMode::QLWritingMode(const QLName& name) {
  if (is(name, {u"rl-tb", u"rl"})) m_index = 1;
  else if (is(name, {u"tb-rl", u"tb"})) m_index = 2;
  else if (is(name, {u"bt-rl"})) m_index = 3;
  else if (is(name, {u"lr-bt"})) m_index = 4;
  else if (is(name, {u"rl-bt"})) m_index = 5;
  else if (is(name, {u"tb-lr"})) m_index = 6;
  else if (is(name, {u"bt-lr"})) m_index = 7;
}

QLWritingMode::QLWritingMode(const QLName& mode, const QLName& direction) {
  // "rtl" reverses the text on either axis, while the long names count on their own axis alone.
  const bool h = is(direction, {u"rtl", u"right-to-left"});
  const bool v = is(direction, {u"rtl", u"bottom-to-top"});
  // The mode name picks the axis and block direction, and the direction picks the inline one. So
  // rl-tb with left-to-right gives index 0, and tb-rl with rtl gives index 3.
  if (is(mode, {u"lr-tb", u"rl-tb", u"top-to-bottom"})) m_index = h ? 1 : 0;
  else if (is(mode, {u"lr-bt", u"rl-bt", u"bottom-to-top"})) m_index = h ? 5 : 4;
  else if (is(mode, {u"tb-rl", u"bt-rl", u"right-to-left"})) m_index = v ? 3 : 2;
  else if (is(mode, {u"tb-lr", u"bt-lr", u"left-to-right"})) m_index = v ? 7 : 6;
}

QLName QLWritingMode::getName() const { return nameOf(row(m_index).name); }
QLName QLWritingMode::getIPDirection() const { return nameOf(row(m_index).ip); }
QLName QLWritingMode::getBPDirection() const { return nameOf(row(m_index).bp); }
QLName QLWritingMode::getShiftDirection() const { return nameOf(row(m_index).shift); }
QLName QLWritingMode::getPagingDirection() const { return nameOf(row(m_index).paging); }

bool QLWritingMode::pagesRightToLeft() const { return UnicodeString(row(m_index).paging) == u"right-to-left"; }

// With left-to-right paging the left page is even and the right page odd; right-to-left paging
// swaps them. Names other than left and right pass through unchanged. oddEven2leftRight is the
// inverse and must change together with this method.
QLName QLWritingMode::leftRight2oddEven(const QLName& side) const {
  const bool rtl = pagesRightToLeft();
  if (side == nameOf(u"left")) return nameOf(rtl ? u"odd" : u"even");
  if (side == nameOf(u"right")) return nameOf(rtl ? u"even" : u"odd");
  return side;
}

QLName QLWritingMode::oddEven2leftRight(const QLName& side) const {
  const bool rtl = pagesRightToLeft();
  if (side == nameOf(u"odd")) return nameOf(rtl ? u"left" : u"right");
  if (side == nameOf(u"even")) return nameOf(rtl ? u"right" : u"left");
  return side;
}

QLSide::QLSide(int index) {
  if (index >= 0 && index <= 7) m_name = QLName(side_rules::sideText(index));
}

int QLSide::getIndex() const {
  return m_name == 0 ? side_rules::kNoSide : side_rules::sideFromText(QLName(m_name).toString());
}

QLSide QLSide::toRelative(const QLWritingMode& mode) const {
  return sideOf(side_rules::toRelative(getIndex(), mode.getIndex()));
}

QLSide QLSide::toAbsolute(const QLWritingMode& mode) const {
  return sideOf(side_rules::toAbsolute(getIndex(), mode.getIndex()));
}

QLSide QLSide::toOpposite() const { return sideOf(side_rules::opposite(getIndex())); }

QLSide QLSide::rotate(const QLOrientation& orientation) const {
  const int angle = orientation;
  // A half turn is the opposite side for relative names as well, so it is handled before the test
  // for absolute sides.
  if (angle == 180) return toOpposite();
  // A quarter turn moves absolute sides only; every other name stays as it is.
  if ((angle == 90 || angle == 270) && isAbsolute()) return sideOf(side_rules::rotate(getIndex(), angle));
  return *this;
}

QLName QLSide::concatName(const QLName& base) const {
  return QLName(side_rules::concatName(getIndex(), base.toString()));
}

QLSide QLSide::getSideFromName(const QLName& name) { return sideOf(side_rules::sideFromName(name.toString())); }

QLName QLSide::removeSideFromName(const QLName& name) { return QLName(side_rules::baseFromName(name.toString())); }

QLName QLSide::toRelativeName(const QLName& name, const QLWritingMode& mode) {
  // Vertical modes are those with bit 1 set, whatever the index.
  const bool vertical = mode.isVerticalText();
  // Height lies along the lines in vertical text and across them in horizontal text. The min and
  // max forms share the result of the plain form, so toAbsoluteName gives back plain height or
  // width.
  if (is(name, {u"height", u"min-height", u"max-height"})) {
    return nameOf(vertical ? u"inline-progression-dimension" : u"block-progression-dimension");
  }
  if (is(name, {u"width", u"min-width", u"max-width"})) {
    return nameOf(vertical ? u"block-progression-dimension" : u"inline-progression-dimension");
  }
  return getSideFromName(name).toRelative(mode).concatName(removeSideFromName(name));
}

QLName QLSide::toAbsoluteName(const QLName& name, const QLWritingMode& mode) {
  const bool vertical = mode.isVerticalText();
  if (name == nameOf(u"block-progression-dimension")) return nameOf(vertical ? u"width" : u"height");
  if (name == nameOf(u"inline-progression-dimension")) return nameOf(vertical ? u"height" : u"width");
  return getSideFromName(name).toAbsolute(mode).concatName(removeSideFromName(name));
}

}  // namespace QelCommon
