// A reference to a resource: a local file or a data: URI, kept as normalised
// URI text. Only file: and data: resources are opened; there is no network
// access, so every other scheme gives no stream.
#pragma once
#include <cstdint>
#include <iosfwd>

#include <unicode/unistr.h>

namespace QXCommonNS {

using icu::UnicodeString;

class QXUri {
public:
  // Kinds of the text given to a constructor.
  enum StringType {
    URI_STRING = 0,   // URI text; a text that begins with one "/" is a file path
    FILE_PATH = 1,    // a file path, always
    AUTO_STRING = 4,  // URI text when it has a scheme, else a file path
  };

  // What getIStream learnt about the content; the length is -1 when unknown.
  struct ContentInfo {
    int64_t contentLength = -1;
    UnicodeString contentType;
  };

  QXUri() = default;
  explicit QXUri(const UnicodeString& text, int type = URI_STRING);
  // The text resolved against a base (RFC 3986 reference resolution).
  QXUri(const QXUri& base, const UnicodeString& text, int type = URI_STRING);

  const UnicodeString& toString() const { return uri_; }
  operator const UnicodeString&() const { return uri_; }
  bool isEmpty() const { return uri_.isEmpty(); }
  // Has a scheme (file:///x, data:..., http://...).
  bool isAbsolute() const;
  UnicodeString getScheme() const;
  // A local file: the file scheme, or a reference without scheme.
  bool isFile() const;
  bool isDataScheme() const;

  // The file-system path of a file URI, unescaped; empty for other schemes
  // and for a file URI that names another host.
  UnicodeString getLocalPath() const;
  // The last path segment (unescaped for files); empty for data: URIs.
  UnicodeString getFileName() const;
  // The extension of the file name with its dot, or empty.
  UnicodeString getExtension() const;
  // Replaces the extension (the new one includes its dot; empty removes it)
  // and returns the old one.
  UnicodeString setExtension(const UnicodeString& extension = UnicodeString());
  // The folder part: for files the local path up to and including its last
  // "/", for other URIs the text up to its last "/".
  UnicodeString getBaseString() const;
  // Makes the text end with "/".
  QXUri& toDirectory();
  // Makes the text end with the separator and returns a copy.
  static UnicodeString toDirectory(UnicodeString& folder, char16_t separator);

  bool isFileExists() const;
  static bool isFileExists(const UnicodeString& localPath);

  // A new input stream on the resource, owned by the caller, or null with a
  // reason in *error. Files must be regular files. The flag asks for fresh
  // content rather than cached content; nothing is cached here.
  std::istream* getIStream(ContentInfo* info = nullptr, UnicodeString* error = nullptr,
                           bool reload = false) const;
  // A new binary output stream on a local file, owned by the caller, or null.
  // truncate false appends to an existing file.
  std::ostream* getOStream(bool truncate = true) const;

  // A new input stream (owned by the caller) that reads a stream's bytes
  // from its beginning, decompressed when they are gzip data and passed
  // through otherwise. The stream must outlive the wrapper.
  static std::istream* getGzipStream(std::istream& in);
  // The same over the local file; null when it cannot be opened.
  std::istream* getGzipStream() const;

  // A file beside a loaded shared library: a relative file name is resolved
  // against the folder of the library whose file name matches moduleName
  // ("Glyphsvc.dll" matches libglyphsvc.so); when no such library is loaded,
  // against the folder of the executable. An absolute name stays unchanged.
  static QXUri getModuleUri(const char* moduleName, const UnicodeString& fileName);

  bool operator==(const QXUri& o) const { return uri_ == o.uri_; }
  bool operator!=(const QXUri& o) const { return uri_ != o.uri_; }
  bool operator<(const QXUri& o) const { return uri_ < o.uri_; }

  // Percent escapes decoded as UTF-8 (an escaped NUL is left as it is).
  static UnicodeString unescape(const UnicodeString& text);

private:
  // Sets the parts kept from the text: called whenever uri_ changes.
  void keepParts();

  UnicodeString uri_;
  // Kept from uri_ as getLocalPath and getFileName give them.
  UnicodeString localPath_;
  UnicodeString fileName_;
};

// A URI that may carry its resource inline (data:[type][;parameters],data).
class QXDataUri : public QXUri {
public:
  QXDataUri() = default;
  explicit QXDataUri(const UnicodeString& text, int type = URI_STRING) : QXUri(text, type) {}
  QXDataUri(const QXUri& base, const UnicodeString& text, int type = URI_STRING) : QXUri(base, text, type) {}
  // The index in toString() of the first data character, after the header's ","; -1 for a
  // URI that is no data: URI or has no ",".
  int32_t getDataPos() const;
};

}  // namespace QXCommonNS
