/*
 * Keeps the paths in a vector with the newest at index 0 and derives the profile entry names and
 * menu texts from it. ReadList and WriteList reach the profile only through the caller's
 * functions, and Add and Remove save nothing, so a change lasts only after WriteList.
 */
#include "mfc/recent_file_list.h"

#include <algorithm>
#include <string>

// A size below 1 becomes 1, so the resize in Add never gets a negative count.
CRecentFileList::CRecentFileList(uint32_t start, const icu::UnicodeString& section,
                                 const icu::UnicodeString& entryFormat, int size, int maxDisplay)
    : m_start(start), m_section(section), m_entryFormat(entryFormat), m_size(std::max(size, 1)),
      m_maxDisplay(maxDisplay) {}

void CRecentFileList::Add(const icu::UnicodeString& path) {
  if (path.isEmpty()) return;
  // Removed before the insert, so a known path moves up without pushing another one out. Paths
  // match only when they are equal unit for unit, case included.
  m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
  m_paths.insert(m_paths.begin(), path);
  if (static_cast<int>(m_paths.size()) > m_size) m_paths.resize(m_size);
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < GetCount()) m_paths.erase(m_paths.begin() + index);
}

icu::UnicodeString CRecentFileList::EntryName(int number) const {
  icu::UnicodeString name = m_entryFormat;
  const int32_t at = name.indexOf(u"%d");
  const std::string digits = std::to_string(number);
  if (at >= 0) name.replace(at, 2, icu::UnicodeString::fromUTF8(digits));
  return name;
}

void CRecentFileList::ReadList(const ProfileReader& read) {
  m_paths.clear();
  if (!read) return;
  // Appends rather than calling Add, which would reverse the order. Gaps close up, and the first
  // of two equal entries keeps its place.
  for (int n = 1; n <= m_size; ++n) {
    const icu::UnicodeString path = read(m_section, EntryName(n));
    if (!path.isEmpty() && std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end())
      m_paths.push_back(path);
  }
}

void CRecentFileList::WriteList(const ProfileWriter& write) const {
  if (!write) return;
  for (int n = 1; n <= m_size; ++n)
    write(m_section, EntryName(n), n <= GetCount() ? m_paths[n - 1] : icu::UnicodeString());
}

icu::UnicodeString CRecentFileList::GetDisplayName(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return AbbreviateName(m_paths[index], m_maxDisplay);
}

icu::UnicodeString CRecentFileList::AbbreviateName(const icu::UnicodeString& path, int maxLength) {
  if (maxLength <= 0 || path.length() <= maxLength) return path;
  const int32_t lastSep = path.lastIndexOf(u'/');
  if (lastSep < 0) return path;
  const icu::UnicodeString name = path.tempSubString(lastSep + 1);
  // The root: "/" of an absolute path, else nothing.
  const int32_t rootEnd = path.startsWith(u"/") ? 1 : 0;
  const icu::UnicodeString root = path.tempSubString(0, rootEnd);
  const icu::UnicodeString ellipsis(u"...");
  // The extra 1 is the separator before the name. The name is returned whole, even if it alone
  // exceeds maxLength.
  if (root.length() + ellipsis.length() + 1 + name.length() > maxLength) return name;
  // The folders nearest to the file, as many as fit after "root.../".
  int32_t start = lastSep;
  // Moves start back one separator at a time while the result fits. For
  // "/home/user/documents/forms/2026/order.fpjx" (42 units) and a limit of 30, the separators at
  // 26 and 20 give lengths 20 and 26; the one at 10 would give 36, so start stays at 20.
  for (;;) {
    const int32_t prev = start > rootEnd ? path.lastIndexOf(u'/', rootEnd, start - rootEnd) : -1;
    if (prev < rootEnd) break;
    const int32_t length = root.length() + ellipsis.length() + (path.length() - prev);
    if (length > maxLength) break;
    start = prev;
  }
  return root + ellipsis + path.tempSubString(start);
}
