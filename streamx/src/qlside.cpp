#include "streamx/qlside.h"

#include "side_rules.h"

namespace QelCommon {

using QXCommonNS::QXName;
using QXCommonNS::QXNameEnum;
using QXCommonNS::QXWritingMode;
namespace rules = side_rules;

namespace {

constexpr QXNameEnum kSideNames[8] = {
    QXCommonNS::QXN_before, QXCommonNS::QXN_after, QXCommonNS::QXN_start, QXCommonNS::QXN_end,
    QXCommonNS::QXN_top,    QXCommonNS::QXN_bottom, QXCommonNS::QXN_left, QXCommonNS::QXN_right};

QLSide sideOfIndex(int index) {
  return index >= 0 && index < 8 ? QLSide(kSideNames[index]) : QLSide();
}

QXName nameOf(const icu::UnicodeString& text) {
  return text.isEmpty() ? QXName() : QXName(text);
}

}  // namespace

QLSide::QLSide() = default;
QLSide::QLSide(const QXName& name) : m_name(name) {}
QLSide::QLSide(QXNameEnum name) : m_name(name) {}
QLSide::QLSide(QLSideEnum index) : m_name(sideOfIndex(index).m_name) {}

const QXName& QLSide::getName() const { return m_name; }
QLSide::operator QXNameEnum() const { return m_name.getNameEnum(); }
QLSide::operator QXCommonNS::QXValue() const { return QXCommonNS::QXValue(m_name); }

int32_t QLSide::getIndex() const {
  for (int i = 0; i < 8; ++i)
    if (m_name == kSideNames[i]) return i;
  return -1;
}

bool QLSide::isAbsolute() const { return rules::isAbsolute(getIndex()); }
bool QLSide::isRelative() const { return rules::isRelative(getIndex()); }
bool QLSide::isInline() const {
  const int i = getIndex();
  return i == SIDE_START || i == SIDE_END;
}
bool QLSide::isBlock() const {
  const int i = getIndex();
  return i == SIDE_BEFORE || i == SIDE_AFTER;
}
bool QLSide::isHorizontal() const {
  const int i = getIndex();
  return i == SIDE_LEFT || i == SIDE_RIGHT;
}
bool QLSide::isVertical() const {
  const int i = getIndex();
  return i == SIDE_TOP || i == SIDE_BOTTOM;
}

QLSide QLSide::toRelative(const QXWritingMode& mode) const {
  return sideOfIndex(rules::toRelative(getIndex(), mode.getIndex()));
}

QLSide QLSide::toAbsolute(const QXWritingMode& mode) const {
  return sideOfIndex(rules::toAbsolute(getIndex(), mode.getIndex()));
}

QLSide QLSide::toOpposite() const { return sideOfIndex(rules::opposite(getIndex())); }

QLSide QLSide::rotate(int32_t orientation) const {
  const int i = getIndex();
  // Any other name stays as it is when nothing turns it.
  if (i < 0) return orientation == 180 ? QLSide() : *this;
  return sideOfIndex(rules::rotate(i, orientation));
}

QXName QLSide::concatName(const QXName& base) const {
  return nameOf(rules::concatName(getIndex(), base.toString()));
}

QLSide QLSide::getSideFromName(const QXName& name) {
  return sideOfIndex(rules::sideFromName(name.toString()));
}

QXName QLSide::removeSideFromName(const QXName& name) {
  return nameOf(rules::baseFromName(name.toString()));
}

QXName QLSide::toRelativeName(const QXName& name, const QXWritingMode& mode) {
  return nameOf(rules::toRelativeName(name.toString(), mode.getIndex()));
}

QXName QLSide::toAbsoluteName(const QXName& name, const QXWritingMode& mode) {
  return nameOf(rules::toAbsoluteName(name.toString(), mode.getIndex()));
}

}  // namespace QelCommon
