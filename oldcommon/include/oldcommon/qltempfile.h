// Temporary files: made with a unique name, removed when the holder ends.
#pragma once

#include <cstdint>
#include <ostream>

#include <unicode/unistr.h>

#include "oldcommon/qlobject.h"

namespace QelCommon {

class QLTempFile {
 public:
  QLTempFile() = default;
  QLTempFile(const char* directory, const char* prefix, const char* extension);
  QLTempFile(const UnicodeString& directory, const UnicodeString& prefix, const UnicodeString& extension);
  QLTempFile(const QLTempFile&) = default;
  QLTempFile& operator=(const QLTempFile&) = default;
  // Removes the file; a failure is logged, never thrown.
  ~QLTempFile();

  QLCStr getFileName() const { return QLCStr(m_name); }
  QLCStr setFileName(const char* name);
  QLCStr setFileName(const UnicodeString& name);
  QLCStr setFileName(const char* directory, const char* prefix, const char* extension);
  QLCStr setFileName(const UnicodeString& directory, const UnicodeString& prefix, const UnicodeString& extension);
  QLCStr releaseFileName();
  bool isTempFile() const { return !m_name.isEmpty(); }
  // Removes the held file (the name stays held); throws 4109 when it cannot.
  void remove() const;
  // Inflates raw deflate data into the held file (replaced); true when the data was complete.
  bool inflate(const unsigned char* data, uint32_t size) const;

  static QLCStr getTempDirectory();
  // Makes an empty file of a new name (0600, never through a link) and returns the name.
  static QLCStr getTempFile(const char* directory, const char* prefix, const char* extension);
  static QLCStr getTempFile(const UnicodeString& directory, const UnicodeString& prefix,
                            const UnicodeString& extension);
  static bool removeTempFile(const char* path);
  static bool removeTempFile(const UnicodeString& path);
  static bool inflate(std::ostream& out, const unsigned char* data, uint32_t size);

 private:
  UnicodeString m_name;
};

}  // namespace QelCommon
