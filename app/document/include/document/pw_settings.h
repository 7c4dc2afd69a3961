// The user's application-wide settings and their file PWSettings.xml.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <unicode/unistr.h>

#include "document/default_objects.h"
#include "document/print_settings.h"
#include "pageobjects/object_settings.h"

namespace QXCommonNS {
class QXXmlSerializer;
}

// The namespace of the settings file's "o" prefix.
extern const char* const kPWSettingsNamespace;

// What the objects read of it: CPWObjectSettings.
class CPWSettings : public CPWObjectSettings {
public:
  CPWSettings();
  CPWSettings(const CPWSettings&) = delete;
  CPWSettings& operator=(const CPWSettings&) = delete;
  ~CPWSettings() override;

  // Created with the factory defaults on first use.
  CPWDefaultObjects* GetDefaultObjects();
  // Writes the file in place of the old one once it is complete; errors are
  // the serializer's exceptions (QXError).
  void SaveToXml(const icu::UnicodeString& path);
  // What SaveToXml writes, made in memory: no file is written.
  std::string XmlBytes();
  // Reads what the file holds; a missing, damaged or foreign file changes
  // nothing from the point where reading stops.
  void LoadFromXml(const icu::UnicodeString& path);

  icu::UnicodeString GetLocale() const { return m_locale; }
  icu::UnicodeString GetRGBProfile() const { return m_rgbProfile; }
  icu::UnicodeString GetCMYKProfile() const { return m_cmykProfile; }
  icu::UnicodeString GetGrayProfile() const { return m_grayProfile; }
  icu::UnicodeString GetNewFileOutputPath() const { return m_newFileOutputPath; }

  int32_t m_saveType = 0;
  icu::UnicodeString m_locale;
  icu::UnicodeString m_rgbProfile;
  icu::UnicodeString m_cmykProfile;
  icu::UnicodeString m_grayProfile;
  std::unique_ptr<CPWPrintSettings> m_pPrintSettings;
  std::unique_ptr<CPWDefaultObjects> m_pDefaultObjects;
  icu::UnicodeString m_newFileOutputPath;
  // The colour-profile folder the profile names are looked up in (ends with
  // a separator); empty: none, so no name is kept.
  icu::UnicodeString m_profileFolder;

private:
  void writeXml(QXCommonNS::QXXmlSerializer* s);
};
