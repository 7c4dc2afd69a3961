// The recent-file list of the File menu: the newest path first, each path
// once, kept in a profile section as numbered entries ("File1", "File2" ...).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

class CRecentFileList {
public:
  // Reads and writes one profile value of the list's section.
  using ProfileReader = std::function<icu::UnicodeString(const icu::UnicodeString& section,
                                                         const icu::UnicodeString& entry)>;
  using ProfileWriter = std::function<void(const icu::UnicodeString& section, const icu::UnicodeString& entry,
                                           const icu::UnicodeString& value)>;

  // start: the command id of the first entry; entryFormat holds one "%d"
  // (the entry's number from 1); size: the most entries kept; maxDisplay:
  // the longest name the menu shows before it shortens the path.
  CRecentFileList(uint32_t start, const icu::UnicodeString& section, const icu::UnicodeString& entryFormat,
                  int size, int maxDisplay);

  // Puts the path first (moving it up when it is there already).
  void Add(const icu::UnicodeString& path);
  void Remove(int index);
  int GetSize() const { return m_size; }
  int GetCount() const { return static_cast<int>(m_paths.size()); }
  const icu::UnicodeString& operator[](int index) const { return m_paths[index]; }
  uint32_t GetStartId() const { return m_start; }

  // The entries of the section; missing or empty entries are skipped.
  void ReadList(const ProfileReader& read);
  // Every numbered entry, empty where the list is shorter.
  void WriteList(const ProfileWriter& write) const;
  // The profile entry name of the entry with that number (from 1).
  icu::UnicodeString EntryName(int number) const;

  // The menu's name of an entry: the whole path while it fits, else the
  // root and the file name with the folders nearest to it, "..." in place
  // of the rest; the file name alone when even that is too long.
  icu::UnicodeString GetDisplayName(int index) const;
  static icu::UnicodeString AbbreviateName(const icu::UnicodeString& path, int maxLength);

private:
  uint32_t m_start;
  icu::UnicodeString m_section;
  icu::UnicodeString m_entryFormat;
  int m_size;
  int m_maxDisplay;
  std::vector<icu::UnicodeString> m_paths;
};
