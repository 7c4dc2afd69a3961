/*
 * Holds the PDF output settings: tables that pair each stored code with a display string, text
 * conversions, the defaults and comparisons of the setting parts, and the location of the settings
 * file. Fields such as the edit permission hold the code text itself, which FindCode turns into a
 * table index and the two lookup functions turn back into code or display text. A file-backed
 * CPWPdfSettings starts from the defaults, so a later load that finds no file leaves them
 * standing.
 */
#include "pdfwriter/pdf_settings.h"

#include <cstdio>
#include <iterator>

#include "foundation/resource_strings.h"
#include "win32/shell_folders.h"

namespace {

const PDFSettingCode kPdfVersions[] = {
    {u"1.3", 23120}, {u"1.4", 23121}, {u"1.5", 23122}, {u"1.6", 23123}, {u"1.7", 23124},
};
const PDFSettingCode kEditPerms[] = {
    {u"NO", 23112},      {u"FORM", 23113}, {u"NOTE", 23114},
    {u"NOTPAGE", 23115}, {u"PAGE", 23116}, {u"ALL", 23117},
};
const PDFSettingCode kPrintPerms[] = {{u"NO", 23130}, {u"LOW", 23131}, {u"HIGH", 23132}};
const PDFSettingCode kBindings[] = {{u"LR", 23135}, {u"RL", 23136}};
// These codes are compared and saved letter for letter apart from case. A changed spelling would
// make FindCode return -1 for values already stored, and a changed order would shift the indexes.
const PDFSettingCode kMagnifications[] = {
    {u"DEF", 23137}, {u"ALL", 23138}, {u"WIDTH", 23139}, {u"HEIGTH", 23140},
};
const PDFSettingCode kPageModes[] = {
    {u"DEF", 23144}, {u"PAGE", 23145}, {u"OUTLINE", 23146}, {u"THUMBNAIL", 23147},
};

// Takes the entry count from the array type, so adding an entry needs no second edit.
template <size_t N>
constexpr PDFSettingCodeTable Table(const PDFSettingCode (&entries)[N]) {
  return PDFSettingCodeTable{entries, static_cast<int32_t>(N)};
}

}  // namespace

const PDFSettingCodeTable g_pdfVersionTable = Table(kPdfVersions);
const PDFSettingCodeTable g_editPermTable = Table(kEditPerms);
const PDFSettingCodeTable g_printPermTable = Table(kPrintPerms);
const PDFSettingCodeTable g_bindingTable = Table(kBindings);
const PDFSettingCodeTable g_magnificationTable = Table(kMagnifications);
const PDFSettingCodeTable g_pageModeTable = Table(kPageModes);

int32_t FindCode(const PDFSettingCodeTable& table, const icu::UnicodeString& text) {
  // Case is ignored, so "high" finds HIGH at index 2 of the print permissions. Unknown text gives
  // -1, which the lookups below answer with an empty string.
  for (int32_t i = 0; i < table.count; ++i)
    if (text.caseCompare(icu::UnicodeString(table.entries[i].code), U_FOLD_CASE_DEFAULT) == 0)
      return i;
  return -1;
}

icu::UnicodeString GetCodeText(const PDFSettingCodeTable& table, int32_t index) {
  if (index < 0 || index >= table.count) return icu::UnicodeString();
  return icu::UnicodeString(table.entries[index].code);
}

icu::UnicodeString GetCodeDisplayText(const PDFSettingCodeTable& table, int32_t index) {
  if (index < 0 || index >= table.count) return icu::UnicodeString();
  return FormpenLoadString(table.entries[index].resourceId);
}

icu::UnicodeString BoolToText(int32_t value) {
  return icu::UnicodeString(value ? u"true" : u"false");
}

icu::UnicodeString IntToText(int32_t value) {
  // Large enough for the longest value, -2147483648, which takes 11 characters and the NUL.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  return icu::UnicodeString(buf, -1, icu::UnicodeString::kInvariant);
}

void CPDFSettingDataGeneral::SetDefault() {
  // Has to be a code of kPdfVersions for FindCode to find it; this one is index 3.
  m_strPdfVersion = u"1.6";
  m_bLinearize = 0;
  m_bTlComp = 1;
  m_bOlComp = 0;
  m_bEmbedFont = 1;
}

void CPDFSettingDataSecurity::SetDefault() {
  m_bSetUserPassword = 0;
  m_bSetOwnerPassword = 0;
  m_strUserPassword.remove();
  m_strOwnerPassword.remove();
  m_bCopyPM = 1;
  m_bAccessPM = 1;
  m_strEditPM = u"ALL";
  m_strPrintPM = u"HIGH";
  m_bPrintPM13 = 1;
  m_bEditPM13 = 1;
  m_bCopyPM13 = 1;
  m_bComPM13 = 1;
}

bool CPDFSettingDataSecurity::operator==(const CPDFSettingDataSecurity& o) const {
  // Passwords and their flags take part, although SaveToIni writes no keys for them, so two parts
  // that save alike can still compare unequal.
  return m_bSetUserPassword == o.m_bSetUserPassword && m_bSetOwnerPassword == o.m_bSetOwnerPassword &&
         m_strUserPassword == o.m_strUserPassword && m_strOwnerPassword == o.m_strOwnerPassword &&
         m_bCopyPM == o.m_bCopyPM && m_bAccessPM == o.m_bAccessPM && m_strEditPM == o.m_strEditPM &&
         m_strPrintPM == o.m_strPrintPM && m_bPrintPM13 == o.m_bPrintPM13 &&
         m_bEditPM13 == o.m_bEditPM13 && m_bCopyPM13 == o.m_bCopyPM13 && m_bComPM13 == o.m_bComPM13;
}

void CPDFSettingDataOpen::SetDefault() {
  m_nPageLayout = 0;
  m_strDir = u"LR";
  m_strMag = u"DEF";
  m_strPMode = u"DEF";
  m_n1stPNo = 1;
  m_bFullScr = 0;
  m_bDispTitle = 0;
  m_bHideTBar = 0;
  m_bHideMBar = 0;
  m_bHideWCtl = 0;
  m_bFitWnd = 0;
  m_bCenterWnd = 0;
}

bool CPDFSettingDataOpen::operator==(const CPDFSettingDataOpen& o) const {
  return m_nPageLayout == o.m_nPageLayout && m_strDir == o.m_strDir && m_strMag == o.m_strMag &&
         m_strPMode == o.m_strPMode && m_n1stPNo == o.m_n1stPNo && m_bFullScr == o.m_bFullScr &&
         m_bDispTitle == o.m_bDispTitle && m_bHideTBar == o.m_bHideTBar &&
         m_bHideMBar == o.m_bHideMBar && m_bHideWCtl == o.m_bHideWCtl && m_bFitWnd == o.m_bFitWnd &&
         m_bCenterWnd == o.m_bCenterWnd;
}

void CPDFSettingDataInfo::SetDefault() {
  m_strTitle.remove();
  m_strSubTitle.remove();
  m_strAuthor.remove();
  m_strKeyWord.remove();
}

bool CPDFSettingDataInfo::operator==(const CPDFSettingDataInfo& o) const {
  return m_strTitle == o.m_strTitle && m_strSubTitle == o.m_strSubTitle &&
         m_strAuthor == o.m_strAuthor && m_strKeyWord == o.m_strKeyWord;
}

CPWPdfSettings::CPWPdfSettings(int32_t fileBacked) : m_bDefault(fileBacked) {
  // Without the flag none of these defaults are applied here. The flag is kept in m_bDefault,
  // which later makes Save create a missing file and makes writeParts leave the file read-only.
  if (fileBacked) {
    m_strTitle = u"PDFSettings";
    m_strPath = GetDefaultFilePath();
    m_general.SetDefault();
    m_security.SetDefault();
    m_open.SetDefault();
    m_info.SetDefault();
  }
}

icu::UnicodeString CPWPdfSettings::GetSettingsFolder() {
  std::u16string folder = fpwin32::GetUserDataFolder();
  // Without a home there is no settings folder (never one at the root).
  if (folder.empty()) return icu::UnicodeString();
  icu::UnicodeString out(folder.data(), static_cast<int32_t>(folder.size()));
  // Adds the separator only when it is lacking: "/data" and "/data/" both give
  // "/data/PDFSettings".
  if (!out.endsWith(u"/")) out += u'/';
  return out + u"PDFSettings";
}

icu::UnicodeString CPWPdfSettings::GetDefaultFilePath() {
  icu::UnicodeString folder = GetSettingsFolder();
  // The file lies beside the settings folder, not in it: "/data/PDFSettings.ini". An empty folder
  // stays empty rather than becoming a bare ".ini", and OpenSettingsFile reports an empty path as
  // a missing file.
  return folder.isEmpty() ? folder : folder + u".ini";
}
