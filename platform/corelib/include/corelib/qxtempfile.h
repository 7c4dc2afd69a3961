// Temporary files that remove themselves.
//
// A name is made by creating the file exclusively (mkstemps: a random part,
// O_EXCL, mode 0600), so two holders never get the same file and no other
// process can slip a file or link in under a predicted name.
#pragma once
#include <unicode/unistr.h>

#include "corelib/qxstring.h"

namespace QXCommonNS {

using icu::UnicodeString;

class QXTempFile {
public:
  // Holds no file.
  QXTempFile() = default;
  // Creates an empty file "<folder>/<prefix><random><extension>"; no folder
  // (null or empty) means the system's temporary folder. The extension is
  // taken as given (the caller includes the dot). Throws QXError 4110 when
  // no file can be created.
  QXTempFile(const UnicodeString* folder, const UnicodeString& prefix,
             const UnicodeString& extension);
  QXTempFile(const UnicodeString& folder, const UnicodeString& prefix,
             const UnicodeString& extension);
  QXTempFile(const QXTempFile&) = delete;
  QXTempFile& operator=(const QXTempFile&) = delete;
  QXTempFile(QXTempFile&& other) noexcept;
  QXTempFile& operator=(QXTempFile&& other) noexcept;
  // Removes the held file; never throws.
  ~QXTempFile();

  // The held name (empty when none); its narrow form is the file-system path.
  const QXCStr& getFileName() const { return name_; }
  bool isTempFile() const { return !name_.isEmpty(); }

  // Removes the held file and creates a new one as the constructor does.
  const QXCStr& setFileName(const UnicodeString* folder, const UnicodeString& prefix,
                            const UnicodeString& extension);
  // As above, and hands over the descriptor that created the file, open for writing: the
  // caller writes through it and closes it, without opening the file again.
  const QXCStr& setFileName(const UnicodeString* folder, const UnicodeString& prefix,
                            const UnicodeString& extension, int& fd);
  // Removes the held file and holds the given name; no file is created.
  const QXCStr& setFileName(const UnicodeString& name);
  // Gives up the name: the file stays after the holder is destroyed.
  QXCStr releaseFileName();
  // Deletes the held file and keeps the name; true when no file is left.
  bool remove() const;

  // The system's temporary folder: $TMPDIR when it names a folder, else /tmp.
  static UnicodeString getTempDirectory();
  // Creates an empty, uniquely named file and returns its name (see above).
  static QXCStr getTempFile(const UnicodeString* folder, const UnicodeString& prefix,
                            const UnicodeString& extension);
  // As above; the file's descriptor stays open for writing and goes to `fd` (the caller closes it).
  static QXCStr getTempFile(const UnicodeString* folder, const UnicodeString& prefix,
                            const UnicodeString& extension, int& fd);
  // Deletes a file; true when it is gone (also when there was none).
  static bool removeTempFile(const char* path);
  static bool removeTempFile(const UnicodeString& path);

private:
  QXCStr name_;
};

}  // namespace QXCommonNS
