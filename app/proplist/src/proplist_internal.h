// What the pane's value and edit halves share: the object kinds they look
// at and the common values of a group's members.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxvalue.h"
#include "proplist/proplist_view.h"

class CPWObject;
class CPWLineObject;
class CPWCurveObject;
class CPWTextObject;
class CPWCheckObject;
class CPWImageObject;
class CPWGroupObject;
class CPWTableObject;
class CPWInkToolObject;

namespace fpprop::detail {

CPWLineObject* AsLine(CPWObject* o);
// Curves, poly-lines and connectors.
CPWCurveObject* AsPolyLike(CPWObject* o);
CPWTextObject* AsText(CPWObject* o);
CPWCheckObject* AsCheck(CPWObject* o);
// Objects with size ratios: images, seals, ink tools.
CPWImageObject* AsSized(CPWObject* o);
CPWGroupObject* AsGroup(CPWObject* o);
CPWTableObject* AsTable(CPWObject* o);
CPWInkToolObject* AsInk(CPWObject* o);

// The closed-area flag: poly-lines their own (1 closed), groups their
// members' common one (-1 when they differ), others 0.
int32_t ClosedArea(CPWObject* o);
int32_t LineCount(CPWObject* o);
int32_t StartArrow(CPWObject* o);
int32_t EndArrow(CPWObject* o);
// Check marks their own, groups their check-mark members' common value.
int32_t CheckKind(CPWObject* o);
// 0 stretched, 1 not.
int32_t Stretch(CPWObject* o);
// Text flags of text objects, or a group's text members' common flag (-1 when they differ).
enum class TextFlag { kVertical, kReverse, kAutoFont };
int32_t TextFlagOf(CPWObject* o, TextFlag flag);
void SetTextFlag(CPWObject* o, TextFlag flag, bool on);

// A text margin in the display unit.
double MarginInUnit(const QXCommonNS::QXValue& v, LengthUnit unit);
QXCommonNS::QXValue MarginValue(double value, LengthUnit unit);
// floor(v * 10^d + 0.5) / 10^d.
double RoundTo(double v, int decimals);

}  // namespace fpprop::detail
