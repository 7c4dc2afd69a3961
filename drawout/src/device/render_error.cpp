/*
 * Turns an error code, up to two strings and a detail number into one message, and wraps it as a
 * QXError that is thrown, raised as fatal or pushed to the formatter. All three routes go through
 * makeError and so through the same table of texts. The shorter overloads pass an empty second
 * string.
 */
#include "drawout/render_error.h"

#include "corelib/qxerror.h"

namespace QelRender {

namespace {

// How a table text is joined with s, t and the detail number: P1, P2 and P3 show the detail, while
// P4 to P7 leave it out. P6 alone uses t.
enum Pattern { P1, P2, P3, P4, P5, P6, P7 };

struct Entry {
  int32_t code;
  const char16_t* base;
  Pattern pattern;
};

// The texts of P4 and P7 end in a space because s follows them directly. A code should stand here
// once: the lookup runs to the end, so a later entry would win over an earlier one.
const Entry kMessages[] = {
    {16385, u"Printing is canceled", P1},
    {16386, u"Printer is not found", P2},
    {16387, u"StartPage() is failed or canceled", P3},
    {16388, u"EndPage() is failed", P3},
    {16390, u"PDF output error", P1},
    {16391, u"PDF output : Font embedding error", P3},
    {16392, u"PDF output : Encryption error", P3},
    {16393, u"Cannot open TEXT file", P1},
    {16394, u"Cannot write TEXT file", P1},
    {16395, u"Cannot encode TEXT file", P3},
    {16398, u"PDFLinearizer: Cannot rename PDF file", P2},
    {16399, u"PDFLinearizer: Cannot open PDF file", P2},
    {16400, u"PDFLinearizer error", P2},
    {16401, u"Rasterization error", P2},
    {16403, u"Unsupported PDF version", P2},
    {16404, u"PostScript output error", P2},
    {16407, u"Unsupported encoding", P2},
    {16408, u"XPS output error", P2},
    {16410, u"Flash output error", P2},
    {16412, u"MO:DCA output error", P2},
    {16413, u"QXPDF error", P2},
    {16897, u"File name is not specified: ewq:annotation-file-attachment", P3},
    {16898, u"Attachment is not found: ewq:annotation-file-attachment. file", P2},
    {16900, u"Cannot embed the image: ", P4},
    {16901, u"No ICC profile specified: ", P4},
    {16902, u"QXPDF error", P2},
    {16903, u"QXPDF warning", P2},
    {16904, u"Unsupported PDF Blend Mode: ", P4},
    {16905, u"Unsupported PDF Shading Type ", P4},
    {16906, u"Unsupported PDF Soft Mask: ", P4},
    {16907, u"Transparency is not allowed.", P5},
    {16908, u"PDF output warning", P1},
    {16909, u"Cannot import PDF file.", P5},
    {16915, u"Blend Mode is not allowed on ", P7},
    {17281, u"Invalid printer bin number/name: ", P4},
    {17282, u"Invalid printer duplex: ", P4},
    {17283, u"Flash output information", P2},
    {17284, u"QXPDF information", P2},
    {17285, u"Too long default value of text field '", P6},
    {17286, u"Invalid default value of text field '", P6},
    {17287, u"Invalid format of text field '", P6},
    {17288, u"PostScript output information", P2},
};

// The code is cut to 16 bits for the error object, which the table's codes fit, while the message
// is looked up with the full value.
QXCommonNS::QXError makeError(int32_t code, const icu::UnicodeString& s, const icu::UnicodeString& t,
                              int32_t detail) {
  return QXCommonNS::QXError(static_cast<uint16_t>(code), makeErrorMessage(code, s, t, detail));
}

}  // namespace

icu::UnicodeString makeErrorMessage(int32_t code, const icu::UnicodeString& s, const icu::UnicodeString& t,
                                    int32_t detail) {
  const Entry* entry = nullptr;
  for (const Entry& e : kMessages)
    if (e.code == code) entry = &e;
  // Stays empty for detail 0, so the patterns can append it without a test. Code 16386 with s
  // "LP1" and detail 5 gives "Printer is not found (5): LP1".
  icu::UnicodeString d;
  if (detail != 0) {
    d = u" (";
    d += icu::UnicodeString::fromUTF8(std::to_string(detail));
    d += u")";
  }
  // An unlisted code still yields a text with the detail in it; s and t do not appear.
  if (!entry) return icu::UnicodeString(u"Error on Renderer") + d + u".";
  icu::UnicodeString m(entry->base);
  switch (entry->pattern) {
    case P1:
      m += d;
      m += u".";
      if (!s.isEmpty()) m += icu::UnicodeString(u"\n") + s;
      break;
    case P2: m += d + u": " + s; break;
    case P3: m += d + u"."; break;
    case P4: m += s; break;
    case P5: break;
    case P6: m += s + u": " + t; break;
    case P7: m += s + u"."; break;
  }
  return m;
}

icu::UnicodeString makeErrorMessage(int32_t code, const icu::UnicodeString& s, int32_t detail) {
  return makeErrorMessage(code, s, icu::UnicodeString(), detail);
}

void throwError(int32_t code, const icu::UnicodeString& s, const icu::UnicodeString& t, int32_t detail) {
  throw makeError(code, s, t, detail);
}
void throwError(int32_t code, const icu::UnicodeString& s, int32_t detail) {
  throwError(code, s, icu::UnicodeString(), detail);
}

void issueError(int32_t code, const icu::UnicodeString& s, const icu::UnicodeString& t, int32_t detail) {
  makeError(code, s, t, detail).throwFatalError();
}
void issueError(int32_t code, const icu::UnicodeString& s, int32_t detail) {
  issueError(code, s, icu::UnicodeString(), detail);
}

// Hands the error to the formatter instead of throwing it; with a null formatter the message is
// not even built.
void pushError(QelEngine::Formatter* formatter, int32_t code, const icu::UnicodeString& s,
               const icu::UnicodeString& t, int32_t detail) {
  if (formatter) formatter->pushError(makeError(code, s, t, detail));
}
void pushError(QelEngine::Formatter* formatter, int32_t code, const icu::UnicodeString& s, int32_t detail) {
  pushError(formatter, code, s, icu::UnicodeString(), detail);
}

}  // namespace QelRender
