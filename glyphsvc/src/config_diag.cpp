#include "config_diag.h"

#include "corelib/qxutil.h"

namespace QXFontService_NS {

using icu::UnicodeString;

namespace {

const char16_t* templateOf(int code) {
  switch (code) {
    case 1025: return u"{0} is not specified.";
    case 1026: return u"FontConfig file is not found: {0}";
    case 1027: return u"No <font-folder> in {0}";
    case 1028: return u"Unexpected start tag: <{0}> in {1}";
    case 1029: return u"Unexpected end tag: </{0}> in {1}";
    case 1030: return u"Invalid value: <{0} {1}=\"{2}\"> in {3}";
    case 1031: return u"Empty value: <{0} {1}> in {2}";
    case 1032: return u"No-file path is not allowed: <{0} {1}=\"{2}\"> in {3}";
    case 1033: return u"Relative path is not allowed: <{0} {1}=\"{2}\"> in {3}";
    case 1034: return u"Already registered value: <{0} {1}=\"{2}\"> in {3}";
    case 1035: return u"Invalid font file extension: <{0} {1}=\"{2}\"> in {3}";
    case 1036: return u"Font file must be base file name: <{0} {1}=\"{2}\"> in {3}";
    case 1037: return u"Not an integer value: <{0} {1}=\"{2}\"> in {3}";
    default: return nullptr;
  }
}

}  // namespace

QXCommonNS::QXError makeConfigDiagnostic(int code, const UnicodeString& a0, const UnicodeString& a1,
                                         const UnicodeString& a2, const UnicodeString& a3) {
  const char16_t* pattern = templateOf(code);
  if (!pattern) {
    UnicodeString message = QXCommonNS::QXMessage::format(u"FontServiceModule error: {0}",
                                                          QXCommonNS::QXUtil::toString(int32_t(code)));
    return QXCommonNS::QXError(FS_CONFIG_MODULE_ERROR, message);
  }
  return QXCommonNS::QXError(static_cast<uint16_t>(code),
                             QXCommonNS::QXMessage::format(pattern, a0, a1, a2, a3));
}

void throwConfigDiagnostic(int code, const UnicodeString& a0, const UnicodeString& a1,
                           const UnicodeString& a2, const UnicodeString& a3) {
  throw makeConfigDiagnostic(code, a0, a1, a2, a3);
}

}  // namespace QXFontService_NS
