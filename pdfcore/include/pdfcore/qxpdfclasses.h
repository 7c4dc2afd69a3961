// Public classes that carry only their identity: optional content, page-piece and
// application data are handed out as raw dictionary objects.
#pragma once
#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {

// Base feeds both the inheritance and the type info, so the two cannot disagree. The expansion
// ends in its own semicolon, which is why the uses below carry none. The macro is undefined after
// the last use, so its name does not reach files that include this header.
#define QXPDF_IDENTITY_CLASS(Class, Base, Id)  \
  class Class : public Base {                 \
    QX_DECLARE_TYPE_INFO(Class, Base, Id)     \
  public:                                     \
    Class() = default;                        \
    ~Class() override = default;              \
  };

// Order matters further down: QXPDFOCVE has to be defined before QXPDFOCVEAnd, QXPDFOCVEOr and
// QXPDFOCVENot, since a base class must be complete where it is derived from.
QXPDF_IDENTITY_CLASS(QXPDFPieceInfo, QXRCObject, 0x440EF5F9u)
QXPDF_IDENTITY_CLASS(QXPDFApplicationData, QXRCObject, 0x0A19DDC0u)
QXPDF_IDENTITY_CLASS(QXPDFOCProperties, QXRCObject, 0x6323D69Eu)
QXPDF_IDENTITY_CLASS(QXPDFOCConfig, QXRCObject, 0x902CCD83u)
QXPDF_IDENTITY_CLASS(QXPDFOCG, QXRCObject, 0x7CDB394Bu)
QXPDF_IDENTITY_CLASS(QXPDFOCUsage, QXRCObject, 0x0C32246Du)
QXPDF_IDENTITY_CLASS(QXPDFOCUsageApplication, QXRCObject, 0xE9F67165u)
QXPDF_IDENTITY_CLASS(QXPDFOCMD, QXRCObject, 0x53AD5EF6u)
QXPDF_IDENTITY_CLASS(QXPDFOCOrder, QXRCObject, 0x1CE807DBu)
QXPDF_IDENTITY_CLASS(QXPDFOCVE, QXRCObject, 0x597F213Du)
QXPDF_IDENTITY_CLASS(QXPDFOCVEAnd, QXPDFOCVE, 0x24D2B8B8u)
QXPDF_IDENTITY_CLASS(QXPDFOCVEOr, QXPDFOCVE, 0x5F9C00F7u)
QXPDF_IDENTITY_CLASS(QXPDFOCVENot, QXPDFOCVE, 0x6D698D1Cu)

#undef QXPDF_IDENTITY_CLASS

}  // namespace QXPDFNS
