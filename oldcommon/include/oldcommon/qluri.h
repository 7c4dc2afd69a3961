// URIs: normalised once from a string, resolved against a base, opened as input streams (local
// files, zip entries of "jar:" URIs at any depth, HTTP), with path utilities.
#pragma once

#include <istream>
#include <ostream>

#include <unicode/unistr.h>

namespace QelCommon {

using icu::UnicodeString;

// Opens URIs for the library in place of its own ways; null declines.
class QLUriReferenceResolver {
 public:
  virtual ~QLUriReferenceResolver() = default;
  // The stream belongs to the caller of QLUri::getStream.
  virtual std::istream* resolveStream(const UnicodeString& uri) = 0;
};

class QLUri {
 public:
  enum URISTRTYPE { URISTR_URI = 0, URISTR_FILEPATH = 1, URISTR_PROPERTY = 2, URISTR_AUTO = 3 };

  QLUri() = default;
  QLUri(const UnicodeString& text, URISTRTYPE type);
  QLUri(const QLUri& base, const UnicodeString& text, URISTRTYPE type);
  QLUri(const QLUri&) = default;
  QLUri& operator=(const QLUri&) = default;
  virtual ~QLUri() = default;

  const UnicodeString& toString() const { return m_uri; }
  operator const UnicodeString&() const { return m_uri; }
  bool isEmpty() const { return m_uri.isEmpty(); }
  bool isAbsolute() const;
  UnicodeString getScheme() const;
  bool isFile() const;
  // The file path: POSIX paths as they are ("/dir/x"), drive paths with backslashes.
  UnicodeString getLocalPath() const;
  static UnicodeString unescape(const UnicodeString& text);
  UnicodeString removeFragment();

  // The caller owns the stream; null when the resource cannot be opened.
  std::istream* getStream(UnicodeString* contentType, UnicodeString* errorMessage) const;
  std::istream* getStream(UnicodeString* contentType = nullptr) const { return getStream(contentType, nullptr); }
  std::istream* getStreamFromResolver() const;
  // Installs a resolver (null removes it) and returns the one before. Install it before other
  // threads open URIs; the library never deletes it.
  static QLUriReferenceResolver* setUriReferenceResolver(QLUriReferenceResolver* resolver);
  static QLUriReferenceResolver* getUriReferenceResolver();

  virtual std::ostream* createOStream(const UnicodeString& uri);
  virtual void releaseOStream(std::ostream* out);

  // Path operations.
  UnicodeString getExtension() const;
  UnicodeString setExtension(const UnicodeString* extension);
  UnicodeString setExtension(const UnicodeString& extension) { return setExtension(&extension); }
  UnicodeString getFileName() const;
  UnicodeString getBaseString() const;
  const UnicodeString& toDirectory();
  static UnicodeString toDirectory(UnicodeString& text, char16_t separator);
  UnicodeString getRelativeUri(const UnicodeString& base) const;
  bool isSameFile(const QLUri& other) const;
  bool isFileExists() const;
  static bool isFileExists(const char* path);
  static bool isFileExists(const char16_t* path);

  // Modules and the files beside them. A module name "X.dll" stands for the library "libX.so";
  // every path handed to the loader is absolute.
  static QLUri getModuleUri(const char* module, const char* file, const char* variable);
  // Whether getModuleUri reads a folder from the environment variable it is given (off until a
  // caller turns it on: a variable must not choose what code is loaded unasked).
  static void setModuleFolderVariablesEnabled(bool enabled);
  void* loadLibrary() const;
  static void* getProcAddress(void* module, const char* name);
  static void freeLibrary(void* module);

  bool isGzip() const;
  static bool isGzip(std::istream& in);
  std::istream* getGzipStream() const;
  static std::istream* getGzipStream(std::istream& in);

 private:
  UnicodeString m_uri;
};

}  // namespace QelCommon
