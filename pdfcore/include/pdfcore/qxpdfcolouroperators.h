// What the colour operators of a content do to the colour state, ahead of the operator
// object the interpreter builds from it.
#pragma once
#include <cstdint>

#include "pdfcore/qxpdfcolor.h"
#include "pdfcore/qxpdfcolorspace.h"
#include "pdfcore/qxpdfparser.h"

namespace QXPDFNS {

class QXPDFPageImpl;

namespace QXPDFColourOperators {

// CS and cs: the name operand resolved into the state's space. False (the Nop) when the
// operand is no name or the space cannot be read; an unsupported family is warned 1111 and
// leaves the space as it was (true: the operator carries the family still in force).
bool setColorSpace(QXPDFParser& parser, QXPDFPageImpl* context, QXPDFName keyword, int32_t contentPosition,
                   QXPDFColorSpace& space);

// SC, SCN, sc and scn: the colour of the state's space from the operands; null (the Nop)
// when none results, and the state's colour is then left alone.
QXPtr<QXPDFColor> setColor(QXPDFParser& parser, QXPDFName keyword, int32_t contentPosition,
                           const QXPDFColorSpace& space, QXPtr<QXPDFColor>& color);

// G, g, RG, rg, K and k: a colour of the device family; on success the state's space
// becomes that device space.
QXPtr<QXPDFColor> setDeviceColor(QXPDFParser& parser, QXPDFName keyword, int32_t contentPosition,
                                 QXPDFNameEnum family, QXPDFColorSpace& space, QXPtr<QXPDFColor>& color);

}  // namespace QXPDFColourOperators
}  // namespace QXPDFNS
