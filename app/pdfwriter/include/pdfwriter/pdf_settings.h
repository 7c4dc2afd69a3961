// The PDF output settings: general options, security, the view the PDF opens
// in and the document information, with the code tables of their enumerated
// choices. The program's defaults live in a settings file ("PDFSettings.ini"
// in the per-user data folder, read-only between writes); documents carry
// their own settings in the project.
//
// The per-user data folder is used only when it is the user's own (made 0700),
// and the default settings file in it is read only when it is the user's own
// regular file: never through a link, never waiting on a FIFO. Other settings
// files are read and written as any file the user names.
#pragma once
#include <cstddef>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "corelib/qxname.h"

class CUXArchive;
class CUXError;
class CPWPdfSettings;

namespace fpwin32 {
class ProfileText;
}

namespace QXCommonNS {
class QXElement;
class QXXmlSerializer;
}  // namespace QXCommonNS

// One entry of a code table: the code stored in files and the resource id of
// the text the dialog shows for it.
struct PDFSettingCode {
  const char16_t* code;
  unsigned int resourceId;
};

// A code table: its entries in order; an entry's index is its position.
struct PDFSettingCodeTable {
  const PDFSettingCode* entries;
  int32_t count;
};

extern const PDFSettingCodeTable g_pdfVersionTable;
extern const PDFSettingCodeTable g_editPermTable;
extern const PDFSettingCodeTable g_printPermTable;
extern const PDFSettingCodeTable g_bindingTable;
extern const PDFSettingCodeTable g_magnificationTable;
extern const PDFSettingCodeTable g_pageModeTable;

// The index of the first entry whose code equals text without regard to case;
// -1 when none does.
int32_t FindCode(const PDFSettingCodeTable& table, const icu::UnicodeString& text);
// The code of the entry at a valid index.
icu::UnicodeString GetCodeText(const PDFSettingCodeTable& table, int32_t index);
// The display text of the entry at index; empty for an index outside the table.
icu::UnicodeString GetCodeDisplayText(const PDFSettingCodeTable& table, int32_t index);

// "true" for a nonzero value, "false" for 0.
icu::UnicodeString BoolToText(int32_t value);
// The decimal text of a number.
icu::UnicodeString IntToText(int32_t value);

// The value of key in section of the owner's settings file (the text Load is
// reading, while it reads), at most 255 characters; "Invalid-String" when the
// file, the section or the key is missing or the file may not be read.
icu::UnicodeString ReadIniText(const CPWPdfSettings& owner, const char16_t* section,
                               const char16_t* key);

// Project XML: the writer begins each part's element with the caller's prefix.
using QXCommonNS::QXElement;
using QXCommonNS::QXName;
using QXCommonNS::QXXmlSerializer;

class CPDFSettingData {
public:
  virtual ~CPDFSettingData() = default;

  virtual void SetDefault() {}
  // Writes the part's keys into the owner's settings file; false when a write failed.
  virtual bool SaveToIni(CPWPdfSettings& owner) { (void)owner; return true; }
  virtual void LoadFromIni(CPWPdfSettings& owner) { (void)owner; }
  // Stores or loads, by the archive's direction, the part's sub-record list.
  // Storing leaves passwords out unless the project is enciphered.
  virtual void SerializeLegacy(CUXArchive& ar, bool enciphered = false) { (void)ar; (void)enciphered; }
  // Writes the part's element (begun with prefix) with its attributes.
  virtual void SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered = false) const {
    (void)writer; (void)prefix; (void)enciphered;
  }
  virtual void LoadFromXml(const QXElement& element) { (void)element; }
};

class CPDFSettingDataGeneral : public CPDFSettingData {
public:
  CPDFSettingDataGeneral() { SetDefault(); }
  CPDFSettingDataGeneral(const CPDFSettingDataGeneral&) = default;
  CPDFSettingDataGeneral& operator=(const CPDFSettingDataGeneral&) = default;

  void SetDefault() override;
  bool SaveToIni(CPWPdfSettings& owner) override;
  void LoadFromIni(CPWPdfSettings& owner) override;
  void SerializeLegacy(CUXArchive& ar, bool enciphered = false) override;
  void SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered = false) const override;
  void LoadFromXml(const QXElement& element) override;

  icu::UnicodeString m_strPdfVersion;
  int32_t m_bLinearize = 0;
  int32_t m_bTlComp = 0;
  int32_t m_bOlComp = 0;
  int32_t m_bEmbedFont = 0;
};

class CPDFSettingDataSecurity : public CPDFSettingData {
public:
  CPDFSettingDataSecurity() { SetDefault(); }
  CPDFSettingDataSecurity(const CPDFSettingDataSecurity&) = default;
  CPDFSettingDataSecurity& operator=(const CPDFSettingDataSecurity&) = default;

  void SetDefault() override;
  bool SaveToIni(CPWPdfSettings& owner) override;
  void LoadFromIni(CPWPdfSettings& owner) override;
  void SerializeLegacy(CUXArchive& ar, bool enciphered = false) override;
  void SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered = false) const override;
  void LoadFromXml(const QXElement& element) override;

  bool operator==(const CPDFSettingDataSecurity& o) const;
  bool operator!=(const CPDFSettingDataSecurity& o) const { return !(*this == o); }

  int32_t m_bSetUserPassword = 0;
  int32_t m_bSetOwnerPassword = 0;
  icu::UnicodeString m_strUserPassword;
  icu::UnicodeString m_strOwnerPassword;
  int32_t m_bCopyPM = 0;
  int32_t m_bAccessPM = 0;
  icu::UnicodeString m_strEditPM;
  icu::UnicodeString m_strPrintPM;
  int32_t m_bPrintPM13 = 0;
  int32_t m_bEditPM13 = 0;
  int32_t m_bCopyPM13 = 0;
  int32_t m_bComPM13 = 0;
};

class CPDFSettingDataOpen : public CPDFSettingData {
public:
  CPDFSettingDataOpen() { SetDefault(); }
  CPDFSettingDataOpen(const CPDFSettingDataOpen&) = default;
  CPDFSettingDataOpen& operator=(const CPDFSettingDataOpen&) = default;

  void SetDefault() override;
  bool SaveToIni(CPWPdfSettings& owner) override;
  void LoadFromIni(CPWPdfSettings& owner) override;
  void SerializeLegacy(CUXArchive& ar, bool enciphered = false) override;
  void SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered = false) const override;
  void LoadFromXml(const QXElement& element) override;

  bool operator==(const CPDFSettingDataOpen& o) const;
  bool operator!=(const CPDFSettingDataOpen& o) const { return !(*this == o); }

  int32_t m_nPageLayout = 0;
  icu::UnicodeString m_strDir;
  icu::UnicodeString m_strMag;
  icu::UnicodeString m_strPMode;
  int32_t m_n1stPNo = 0;
  int32_t m_bFullScr = 0;
  int32_t m_bDispTitle = 0;
  int32_t m_bHideTBar = 0;
  int32_t m_bHideMBar = 0;
  int32_t m_bHideWCtl = 0;
  int32_t m_bFitWnd = 0;
  int32_t m_bCenterWnd = 0;
};

class CPDFSettingDataInfo : public CPDFSettingData {
public:
  CPDFSettingDataInfo() { SetDefault(); }
  CPDFSettingDataInfo(const CPDFSettingDataInfo&) = default;
  CPDFSettingDataInfo& operator=(const CPDFSettingDataInfo&) = default;

  void SetDefault() override;
  bool SaveToIni(CPWPdfSettings& owner) override;
  void LoadFromIni(CPWPdfSettings& owner) override;
  void SerializeLegacy(CUXArchive& ar, bool enciphered = false) override;
  void SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered = false) const override;
  void LoadFromXml(const QXElement& element) override;

  bool operator==(const CPDFSettingDataInfo& o) const;
  bool operator!=(const CPDFSettingDataInfo& o) const { return !(*this == o); }

  icu::UnicodeString m_strTitle;
  icu::UnicodeString m_strSubTitle;
  icu::UnicodeString m_strAuthor;
  icu::UnicodeString m_strKeyWord;
};

class CPWPdfSettings {
public:
  // File-backed settings are the program's defaults in the default settings
  // file; nothing is read until Load.
  explicit CPWPdfSettings(int32_t fileBacked = 0);
  CPWPdfSettings(const CPWPdfSettings&) = default;
  CPWPdfSettings& operator=(const CPWPdfSettings&) = default;
  virtual ~CPWPdfSettings() = default;

  // Writes the settings to m_strPath when they are modified or are the
  // defaults and their file is missing, keeping the default file read-only
  // between writes. The file is replaced whole or not at all. False (with
  // what failed in *failure when given) when a write or an attribute change
  // failed; m_bModified then stays set.
  virtual bool Save(CUXError* failure = nullptr);
  // Reads the four parts from m_strPath; a key the file lacks takes its
  // default. The header fields stay as they are, and all of the settings when
  // the file is missing or may not be read.
  virtual void Load();
  // Stores or loads the five sub-record lists of the legacy archive.
  virtual void SerializeLegacy(CUXArchive& ar, bool enciphered = false);

  // Called right after the caller has begun "pdf-settings": its attributes
  // and the four part elements. The passwords are written only when the
  // project package is enciphered.
  void SaveToXml(QXXmlSerializer& writer, const QXName& prefix, bool enciphered = false) const;
  // Reads a "pdf-settings" element into these settings.
  void LoadFromXml(const QXElement& element);

  icu::UnicodeString GetFilePath() const { return m_strPath; }
  // The text the part readers read and the part writers change while Load or
  // Save runs; null otherwise (the parts then go to the file by name).
  const fpwin32::ProfileText* GetIniText() const { return m_iniText; }
  fpwin32::ProfileText* GetIniTextToWrite() const { return m_iniOut; }

  // The per-user data folder followed by "PDFSettings".
  static icu::UnicodeString GetSettingsFolder();
  // Makes the folder GetSettingsFolder names (the per-user data folder, the
  // user's own, made 0700); false when it is another user's or cannot be made.
  static bool CreateSettingsFolder();
  // GetSettingsFolder followed by ".ini": the default settings file.
  static icu::UnicodeString GetDefaultFilePath();

  int32_t m_nType = 0;
  icu::UnicodeString m_strTitle;
  icu::UnicodeString m_strPath;
  int32_t m_bDefault = 0;
  int32_t m_bModified = 0;
  int32_t m_bUseLayer = 0;
  CPDFSettingDataGeneral m_general;
  CPDFSettingDataSecurity m_security;
  CPDFSettingDataOpen m_open;
  CPDFSettingDataInfo m_info;

private:
  bool writeParts(CUXError* failure);
  const fpwin32::ProfileText* m_iniText = nullptr;
  fpwin32::ProfileText* m_iniOut = nullptr;
};

// The choices last made in the output dialog, kept with the document.
struct PWOutputInfo {
  int32_t m_nPageMode = 1;
  int32_t m_nCurPage = 1;
  int32_t m_nMinPage = 1;
  int32_t m_nMaxPage = 1;
  int32_t m_bPaperFlag = 0;
  int32_t m_bViewerFlag = 1;
};

// The attributes of "output-info", called right after the caller has begun it.
void SaveOutputInfoToXml(const PWOutputInfo& info, QXXmlSerializer& writer);
// Reads an "output-info" element; missing or empty attributes keep their field.
void LoadOutputInfoFromXml(const QXElement& element, PWOutputInfo& info);
