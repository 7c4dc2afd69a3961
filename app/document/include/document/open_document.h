// Opening a document: what a file is, the project a PDF may carry in its
// header comment, link files, and the readers of the older project formats,
// which the program installs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include <unicode/unistr.h>

class CPenwickDoc;

// The kind of a file from its first four bytes: 3 legacy archive, 4 project
// package (zip), 100 enciphered project package, 0 anything else. The stream
// is rewound before and after.
int32_t GetFileKind(std::istream& file);

// The project namespace that keys the edit information.
extern const char kEditInfoKey[];
// How far into the file the marker, key and length must lie.
constexpr size_t kEditInfoWindow = 1280;

// Where the edit information of a PDF lies: the base64 text of length bytes
// from offset. Found when the file's first 1280 bytes hold "%%", the key, one
// byte and a length of 1 to 10 digits ended by a space, and the file holds
// that many bytes after the space.
struct EditInfoLocation {
  uint64_t offset = 0;
  uint64_t length = 0;
};
// From the file's head (its first bytes, up to 1280 are looked at) and its
// full size.
bool FindEditInfo(const char* head, size_t headSize, uint64_t fileSize, EditInfoLocation& where);
// The edit information's base64 text of a PDF file; empty when the file
// cannot be read or carries none.
std::string ReadHeaderComment(const icu::UnicodeString& path);

// Link files (".ridura"): the first line of the file's bytes names the
// document (UTF-8, UTF-16 with its byte-order mark, or Shift_JIS). False when
// the bytes hold no line at all; an empty first line gives true and an empty
// target.
bool ParseLinkFile(const char* bytes, size_t size, icu::UnicodeString& target);
// Whether the path ends with the link-file extension (ignoring case).
bool IsLinkFilePath(const icu::UnicodeString& path);

// A link file held open from the walk that read it: the suite tool's line is
// appended through it, never through the name again.
struct CPWHeldLinkFile {
  int fd = -1;              // reading, and appending when appendable
  bool appendable = false;  // the user's own file, which the user may write
  CPWHeldLinkFile() = default;
  CPWHeldLinkFile(const CPWHeldLinkFile&) = delete;
  CPWHeldLinkFile& operator=(const CPWHeldLinkFile&) = delete;
  ~CPWHeldLinkFile();
  // The file's first bytes (at most max), read from its start.
  bool ReadHead(std::string& bytes, size_t max) const;
  // Whether the file still has a name.
  bool Exists() const;
  // Appends the bytes in one write at the file's end; false when not appendable.
  bool Append(const std::string& bytes) const;
};
// Takes over fd, a link file opened for reading by the walk of every read, and
// opens the very file again for reading and appending when it is the user's own
// and the user may write it.
std::shared_ptr<CPWHeldLinkFile> HoldLinkFile(int fd);
// The link file at path opened through that walk; null with errno when refused.
std::shared_ptr<CPWHeldLinkFile> OpenLinkFile(const std::string& path);

// Blanks the value of the first hf-settings title found from byte 118 on:
// every byte up to the closing quote becomes a space. True when a byte was
// changed.
bool BlankHeaderFooterTitle(std::string& xml);

// The readers of the older project formats; none installed means the kind is
// not supported (22010).
struct CPWFormerProjectReaders {
  // Reads a legacy tagged archive into the document (its Serialize); throws
  // CUXError or the archive's exception on failure.
  std::function<void(CPenwickDoc& doc, std::istream& file, const icu::UnicodeString& path)> readLegacyArchive;
  // Whether a file of kind 0 is a former binary project.
  std::function<bool(const icu::UnicodeString& path)> isFormerProject;
  // Converts a former project: the paper is written into paperPath, its
  // password returned, the objects handed to the document. False on failure.
  std::function<bool(CPenwickDoc& doc, const icu::UnicodeString& path, const icu::UnicodeString& paperPath,
                     icu::UnicodeString& paperPassword)>
      importFormerProject;
};
CPWFormerProjectReaders& GetFormerProjectReaders();
