/*
 * Holds the program's settings and moves them to and from XML. SaveToXml and XmlBytes differ only
 * in where the serializer writes; both run writeXml, whose element and attribute names LoadFromXml
 * must match. The constructor sets defaults first, and loading then replaces what the file
 * supplies. Print settings exist from construction on, while the default objects are made at first
 * use.
 */
#include "document/pw_settings.h"

#include <sys/stat.h>

#include <sstream>

#include <unicode/locid.h>

#include "foundation/utf8_text.h"
#include "corelib/qxerror.h"
#include "corelib/qxxml.h"
#include "document/app_context.h"
#include "foundation/pw_xml_util.h"
#include "foundation/resource_strings.h"
#include "uicommon/qxm_resource.h"

using fpcore::Utf8;

using namespace QXCommonNS;

// Written as the binding of prefix "o" and compared on loading; if this text changes, files saved
// with the old one are ignored.
const char* const kPWSettingsNamespace = "http://www.corvane.co.jp/names/Formpen/PWSettings";

namespace {

// An absent attribute leaves the variable as it was, so the constructor's default survives; a
// present but empty one replaces it.
void readText(QXElement* e, const char* name, icu::UnicodeString& out) {
  QXValue v = pwxml::Attr(e, name);
  if (!pwxml::IsAbsent(v)) out = v.getStringValue();
}

}  // namespace

CPWSettings::CPWSettings()
    : m_rgbProfile(FormpenLoadString(41700)),
      m_cmykProfile(FormpenLoadString(41701)),
      m_pPrintSettings(std::make_unique<CPWPrintSettings>()),
      m_profileFolder(QXMFCCommon::qxm_GetProfileFolderPath()) {
  m_userName = GetLoginUserName();
  // Unit type 0 is what IsUnitMillimetre tests for; a Japanese default locale starts with it, any
  // other with 1.
  m_unitType = std::string(icu::Locale::getDefault().getLanguage()) == "ja" ? 0 : 1;
}

CPWSettings::~CPWSettings() = default;

// Never returns null; the settings keep ownership, so callers must not delete the result.
CPWDefaultObjects* CPWSettings::GetDefaultObjects() {
  if (!m_pDefaultObjects) m_pDefaultObjects = std::make_unique<CPWDefaultObjects>();
  return m_pDefaultObjects.get();
}

void CPWSettings::SaveToXml(const icu::UnicodeString& path) {
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(path);
  writeXml(s.get());
}

std::string CPWSettings::XmlBytes() {
  std::ostringstream bytes;
  QXPtr<QXXmlSerializer> s(new QXXmlSerializer());
  s->setOutput(bytes);
  writeXml(s.get());
  return bytes.str();
}

void CPWSettings::writeXml(QXXmlSerializer* s) {
  s->startDocument();
  const QXName o("o");
  s->setPrefix(o, QXName(kPWSettingsNamespace));
  const ScopedXmlPrefix prefixScope(icu::UnicodeString("o", -1, US_INV));
  s->startTag(QXName(), o, QXName("root"));
  pwxml::Write(s, "version", icu::UnicodeString("1.0", -1, US_INV));

  s->startTag(QXName(), o, QXName("option-settings"));
  pwxml::WriteInt(s, "flag", m_optionFlags);
  pwxml::WriteColor(s, "text-box-color", m_textBoxColor);
  pwxml::WriteColor(s, "field-box-color", m_fieldBoxColor);
  pwxml::WriteInt(s, "save-type", m_saveType);
  pwxml::WriteInt(s, "unit-type", m_unitType);
  pwxml::Write(s, "locale", m_locale);
  pwxml::Write(s, "rgb-profile", m_rgbProfile);
  pwxml::Write(s, "cmyk-profile", m_cmykProfile);
  pwxml::Write(s, "gray-profile", m_grayProfile);
  pwxml::Write(s, "newfile-outputpath", m_newFileOutputPath);
  s->endTag(QXName(), QXName("option-settings"));

  s->startTag(QXName(), o, QXName("print-settings"));
  m_pPrintSettings->SaveToXml(s);
  s->endTag(QXName(), QXName("print-settings"));

  s->startTag(QXName(), o, QXName("default-objects"));
  // Goes through the getter, so saving settings whose default objects were never asked for creates
  // them here.
  GetDefaultObjects()->SaveToXml(s);
  s->endTag(QXName(), QXName("default-objects"));

  s->endTag(QXName(), QXName("root"));
  s->endDocument();
}

void CPWSettings::LoadFromXml(const icu::UnicodeString& path) {
  try {
    QXPtr<QXDocument> doc(new QXDocument());
    doc->load(path);
    QXElement* root = doc->getDocumentElement();
    if (!root) return;
    // The attribute is looked up by its literal name, so a file that binds the same namespace to
    // another prefix is left unread, without an error.
    QXValue ns = root->getAttribute(QXName("xmlns:o"));
    if (pwxml::IsAbsent(ns) || ns.getStringValue() != icu::UnicodeString::fromUTF8(kPWSettingsNamespace)) return;
    for (QXNode* n = root->getFirstChild(); n; n = n->getNextSibling()) {
      // Text and other nodes may stand between the elements; the cast below is valid only for
      // element nodes.
      if (!n->isElementNode()) continue;
      auto* e = static_cast<QXElement*>(n);
      std::string name = Utf8(e->getLocalName().toString());
      if (name == "option-settings") {
        pwxml::ReadInt(e, "flag", m_optionFlags);
        pwxml::ReadInt(e, "save-type", m_saveType);
        pwxml::ReadInt(e, "unit-type", m_unitType);
        // Unlike the texts, the colours are assigned without a test for absence: a missing
        // attribute stores whatever ToColor makes of it, not the earlier colour.
        m_textBoxColor = pwxml::ToColor(pwxml::Attr(e, "text-box-color"));
        m_fieldBoxColor = pwxml::ToColor(pwxml::Attr(e, "field-box-color"));
        readText(e, "locale", m_locale);
        readText(e, "rgb-profile", m_rgbProfile);
        readText(e, "cmyk-profile", m_cmykProfile);
        readText(e, "gray-profile", m_grayProfile);
        readText(e, "newfile-outputpath", m_newFileOutputPath);
        // A profile name is kept only if its file can be found now, so a name saved on another
        // machine is cleared. The cleared name stays empty even if the constructor had set one.
        for (icu::UnicodeString* profile : {&m_rgbProfile, &m_cmykProfile, &m_grayProfile}) {
          if (profile->isEmpty()) continue;
          struct stat st {};
          // Folder and name are joined with no separator added. An empty folder clears the name
          // even if stat() succeeds, since the bare name would have been looked up in the working
          // directory.
          if (::stat(Utf8(m_profileFolder + *profile).c_str(), &st) != 0 || m_profileFolder.isEmpty())
            profile->remove();
        }
      } else if (name == "print-settings") {
        m_pPrintSettings->LoadFromXml(e, 1);
      } else if (name == "default-objects") {
        GetDefaultObjects()->LoadFromXml(e, 1);
      }
    }
  } catch (...) {
    // A missing or damaged file leaves what was read so far; the program goes on.
  }
}
