/*
 * Turns numeric message codes into text and wraps that text in errors. Both the fatal and the
 * non-fatal path get their wording from messageText, which searches one constant table.
 */
#include "messages.h"

namespace SVGCreatorNS {

namespace {

struct Message {
  int code;
  // Ends in a space wherever last is set, because the inserted text or last follows directly.
  const char16_t* first;
  const char16_t* last;  // null: the code takes no inserted text
};

// The search takes the first match, so codes must be unique. A new code in the enum needs a row
// here, or it gets the general text.
const Message kMessages[] = {
    {16404, u"Change font name to family name error.", nullptr},
    {16405, u"Create an encoding buffer error.", nullptr},
    {16406, u"Pop a empty stack.", nullptr},
    {16407, u"Pop type is not same with push type.", nullptr},
    {16408, u"Append an element to a NULL tree.", nullptr},
    {16410, u"The svg output path ", u"doesn't exist."},
    {16411, u"It is necessary to specify the uri that copies image files.", nullptr},
    {16412, u"It is necessary to specify the uri that copies image files absolutely.", nullptr},
    {16413, u"Specified uri that copies image files ", u"doesn't exists."},
    {16414, u"Specified uri that svg output ", u"couldn't create."},
    {16417, u"The image ", u"couldn't load."},
    {16418, u"The image ", u"couldn't read."},
    {16419, u"The copy image ", u"couldn't create."},
    {16420, u"The Iimage ", u"isn't a raster image type."},
    {16421, u"The Iimage ", u"isn't suppoeted type."},
    {16423, u"There is no alternative file for the maximum size error.", nullptr},
    {16424, u"The size of the output file exceeded the limitation of a specified maximum.", nullptr},
    {16425, u"The image size height exceeded the limitation of a specified maximum.", nullptr},
    {16426, u"The number of pages exceeded the limitation of a specified maximum.", nullptr},
    {16428, u"clipPath element is required. It is not supported with SVG Tiny.", nullptr},
    {16429, u"linerGradiant or radialGradiant element is required. It is not supported with SVG Tiny.",
     nullptr},
    {16430, u"mask element is required. It is not supported with SVG Tiny.", nullptr},
    {16431, u"pattern element is required. It is not supported with SVG Tiny.", nullptr},
};

}  // namespace

// Code 16417 with a.png gives "The image (a.png) couldn't load." and without inserted text "The
// image couldn't load." Inserted text is ignored for a row without a last part, and an unknown
// code gives the general text.
icu::UnicodeString messageText(int code, const icu::UnicodeString& inserted) {
  for (const Message& m : kMessages) {
    if (m.code != code) continue;
    icu::UnicodeString text(m.first);
    if (m.last) {
      if (!inserted.isEmpty()) text.append(u"(").append(inserted).append(u") ");
      text.append(m.last);
    }
    return text;
  }
  return icu::UnicodeString(u"SVGCreator error!");
}

void throwCreatorError(int code, const icu::UnicodeString& inserted) {
  QXCommonNS::QXError error(static_cast<uint16_t>(code), icu::UnicodeString(), icu::UnicodeString(), -1, -1);
  error.setMessage(messageText(code, inserted));
  // The function is declared noreturn, and callers such as popContext run on without a return
  // after it, so this call must throw.
  error.throwFatalError();
}

// The number and the wording are chosen separately: 16940 with MSG_TINY_CLIP reports 16940 with
// the text of 16428. The code is cut to 16 bits.
QXCommonNS::QXError makePushedError(int errorCode, int messageCode, const icu::UnicodeString& inserted) {
  return QXCommonNS::QXError(static_cast<uint16_t>(errorCode), messageText(messageCode, inserted),
                             icu::UnicodeString(), -1, -1);
}

}  // namespace SVGCreatorNS
