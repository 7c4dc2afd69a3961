/*
 * Turns an error code, a position and up to three arguments into message text. The QXPDFError
 * constructor calls formatErrorMessage, which finds a template, chooses its wording and fills the
 * numbered placeholders in a fixed order. The template table must be sorted by ascending code and
 * must contain an INT32_MIN entry, which serves codes that have no template.
 */
#include <algorithm>
#include <climits>
#include <iterator>

#include "corelib/qxerror.h"
#include "corelib/qxutil.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {
namespace {

struct Template {
  int32_t code;
  const char* text;
  const char* withoutPosition;  // the form used when the position is 0, or null
  int32_t keyword;              // a predefined name the message names itself, or 0
};

const Template kTemplates[] = {
#include "error_templates.inc"
};

const Template* findTemplate(int32_t code) {
  // Binary search, so an entry out of order may not be found and its code would get the fallback
  // text.
  auto it = std::lower_bound(std::begin(kTemplates), std::end(kTemplates), code,
                             [](const Template& t, int32_t c) { return t.code < c; });
  if (it != std::end(kTemplates) && it->code == code) return &*it;
  return nullptr;
}

// A doubled apostrophe in a template stands for one.
UnicodeString templateText(const char* text) {
  UnicodeString out;
  for (const char* p = text; *p; ++p) {
    out += static_cast<UChar>(static_cast<unsigned char>(*p));
    if (p[0] == '\'' && p[1] == '\'') ++p;
  }
  return out;
}

UnicodeString decimal(int64_t v) { return QXCommonNS::QXUtil::formatNumber(v, u"1", UnicodeString(), 0); }

}  // namespace

UnicodeString formatErrorMessage(int32_t position, int32_t code, const UnicodeString& a1,
                                 const UnicodeString& a2, const UnicodeString& a3) {
  if (code == 0) return UnicodeString();
  const Template* t = findTemplate(code);
  if (!t || t->code == INT32_MIN) {
    return QXCommonNS::QXMessage::format(templateText(findTemplate(INT32_MIN)->text), decimal(code));
  }
  const char* text = t->text;
  if (t->withoutPosition && position == 0) text = t->withoutPosition;
  const UnicodeString pattern = templateText(text);
  // Placeholder numbers depend on what comes first. A template starting with "@{0}" that has a
  // keyword gets position, keyword, a1, a2, and a3 is dropped at the limit of four. With neither,
  // a1 is {0}.
  UnicodeString args[4];
  int n = 0;
  // 901 names the position inside its text.
  if (pattern.startsWith(UnicodeString(u"@{0}")) || code == 901) args[n++] = decimal(position);
  if (t->keyword != 0) args[n++] = QXPDFName(static_cast<QXPDFNameEnum>(t->keyword)).toQXString();
  const UnicodeString* given[3] = {&a1, &a2, &a3};
  for (int i = 0; n < 4 && i < 3; ++i) args[n++] = *given[i];
  return QXCommonNS::QXMessage::format(pattern, args[0], args[1], args[2], args[3]);
}

QXPDFError::QXPDFError(int32_t c, intptr_t pos, const UnicodeString& a1, const UnicodeString& a2,
                       const UnicodeString& a3, const UnicodeString& /*a4*/)
    : code(c), message(formatErrorMessage(static_cast<int32_t>(pos), c, a1, a2, a3)), position(pos) {}

}  // namespace QXPDFNS
