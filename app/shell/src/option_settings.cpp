/*
 * Carries option values between the settings and a plain page structure, and passes their effects
 * to a document. StoreOptionPages compares old and new values while writing and returns the
 * differences; ApplyOptionChanges acts on them and has to come after it, because it also takes the
 * save type from the updated settings. ListProfileEntries stands apart and lists the files of a
 * folder.
 */
#include "shell/option_settings.h"

#include <dirent.h>
#include <sys/stat.h>

#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"

namespace pwshell {

namespace {
bool optionBit(int32_t flags, int32_t bit) { return (flags & bit) != 0; }
}  // namespace

OptionPages LoadOptionPages(const CPWSettings& s) {
  OptionPages p;
  const int32_t f = s.m_optionFlags;
  p.keepInsert = optionBit(f, kOptionKeepInsert);
  p.movablePanes = optionBit(f, kOptionMovablePanes);
  p.alwaysRecalc = optionBit(f, kOptionAlwaysRecalc);
  p.textGuide = optionBit(f, kOptionTextGuide);
  p.fieldGuide = optionBit(f, kOptionFieldGuide);
  p.overflowMark = optionBit(f, kOptionOverflowMark);
  p.showAnnotations = optionBit(f, kOptionShowAnnotations);
  p.textGuideColor = s.m_textBoxColor;
  p.fieldGuideColor = s.m_fieldBoxColor;
  p.saveType = s.m_saveType;
  p.unit = s.m_unitType;
  p.locale = s.m_locale;
  p.rgbProfile = s.m_rgbProfile;
  p.cmykProfile = s.m_cmykProfile;
  p.grayProfile = s.m_grayProfile;
  return p;
}

OptionChanges StoreOptionPages(CPWSettings& s, const OptionPages& p) {
  OptionChanges c;
  const int32_t old = s.m_optionFlags;
  // Clears bits 2 to 9, 13 and 14 and keeps the others: 0x1005 becomes 0x1001, losing only bit 2.
  // The options that are on are then set again.
  int32_t f = old & ~(0x3FC | (1 << 13) | (1 << 14));
  if (p.keepInsert) f |= kOptionKeepInsert;
  if (p.movablePanes) f |= kOptionMovablePanes;
  if (p.alwaysRecalc) f |= kOptionAlwaysRecalc;
  if (p.textGuide) f |= kOptionTextGuide;
  if (p.fieldGuide) f |= kOptionFieldGuide;
  if (p.overflowMark) f |= kOptionOverflowMark;
  if (p.showAnnotations) f |= kOptionShowAnnotations;
  s.m_optionFlags = f;
  const int32_t shown = kOptionTextGuide | kOptionFieldGuide | kOptionOverflowMark;
  // Copied before the assignments below, since the redraw test compares them with the stored
  // colours. The unit is likewise compared before it is overwritten.
  const int32_t colours[2] = {s.m_textBoxColor, s.m_fieldBoxColor};
  c.movablePanesChanged = optionBit(old, kOptionMovablePanes) != p.movablePanes;
  c.keepInsertTurnedOff = optionBit(old, kOptionKeepInsert) && !p.keepInsert;
  c.unitChanged = s.m_unitType != p.unit;
  c.alwaysRecalc = p.alwaysRecalc;
  s.m_saveType = p.saveType;
  s.m_unitType = p.unit;
  s.m_locale = p.locale;
  // A colour is taken over only while its guide is on; one changed with the guide off is dropped
  // and causes no redraw.
  if (p.textGuide) s.m_textBoxColor = p.textGuideColor;
  if (p.fieldGuide) s.m_fieldBoxColor = p.fieldGuideColor;
  // The exclusive or leaves the bits that differ, and the mask keeps those that alter the pages'
  // look, so switching only the insert option asks for no redraw.
  c.pagesLookChanged = ((old ^ f) & shown) != 0 || colours[0] != s.m_textBoxColor || colours[1] != s.m_fieldBoxColor;
  if (p.profilesChanged) {
    s.m_rgbProfile = p.rgbProfile;
    s.m_cmykProfile = p.cmykProfile;
    s.m_grayProfile = p.grayProfile;
  }
  return c;
}

void ApplyOptionChanges(CPenwickDoc& doc, const CPWSettings& s, const OptionChanges& c) {
  doc.m_saveType = s.m_saveType;
  if (c.keepInsertTurnedOff) doc.SetInsertMode(0);
  // This is the option's present state, not a change of it, so formulas are recalculated at every
  // apply while it is on. The hook may be empty, as after CPWDocumentBatch is destroyed.
  if (c.alwaysRecalc) {
    if (GetMergeHooks().recalcFormulas) GetMergeHooks().recalcFormulas(doc);
  }
  if (c.pagesLookChanged) doc.UpdateAllViews(UpdateHint::kRedraw, nullptr);
}

std::vector<icu::UnicodeString> ListProfileEntries(const icu::UnicodeString& folder) {
  // The list begins with an empty entry, which is all it holds when the folder has no name or
  // cannot be opened.
  std::vector<icu::UnicodeString> entries{icu::UnicodeString()};
  std::string path;
  folder.toUTF8String(path);
  if (path.empty()) return entries;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return entries;
  if (path.back() != '/') path += '/';
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows links, so a link to a regular file is listed, while folders and dangling links
    // are passed over.
    if (::stat((path + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.push_back(icu::UnicodeString::fromUTF8(name));
  }
  ::closedir(dir);
  return entries;
}

}  // namespace pwshell
