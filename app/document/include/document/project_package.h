// The zip archive of a project package: every entry deflated under
// Formpen/Doc000/. The writer makes the archive beside its target and puts it
// in place by rename only when every entry and the central directory are
// written; the reader finds entries ignoring case and refuses archives that
// could write outside its own files or grow without bound.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <unicode/unistr.h>

#include "pageobjects/packed_entry.h"

namespace fpbase {
class AtomicFile;
}

// The package kept open after its reading (CPWPackedSource).
class CPWHeldPackage : public CPWPackedSource {
public:
  explicit CPWHeldPackage(int fd);  // takes the descriptor
  ~CPWHeldPackage() override;
  CPWHeldPackage(const CPWHeldPackage&) = delete;
  CPWHeldPackage& operator=(const CPWHeldPackage&) = delete;
  int fd() const override { return m_fd; }
  bool Unchanged() const override;
  bool Extract(const CPWPackedEntry& packed, int target) const override;

private:
  int m_fd;
  int64_t m_size = -1;
  int64_t m_modified = 0;  // nanoseconds
};

// "Formpen/Doc000/" followed by the name within the folder.
std::string ProjectEntryName(const std::string& nameInFolder);

class CPWPackageWriter {
public:
  CPWPackageWriter();
  ~CPWPackageWriter();  // abandons an archive not closed: the target stays as it was
  CPWPackageWriter(const CPWPackageWriter&) = delete;
  CPWPackageWriter& operator=(const CPWPackageWriter&) = delete;

  // Starts the archive in a temporary file beside targetPath.
  bool Open(const std::string& targetPath);
  // Adds an entry (its full name) from a file or from bytes; false on any
  // failure of the zip library or of reading the file.
  bool AddFile(const std::string& entryName, const std::string& sourcePath);
  bool AddBytes(const std::string& entryName, const void* data, size_t n);
  // Adds an entry from deflated bytes as they are; bytes of a package that changed since it
  // was read are checked first.
  bool AddPacked(const std::string& entryName, const CPWPackedEntry& packed);
  // Writes the central directory and renames the archive over the target.
  bool Close();
  // The temporary file (for a caller that enciphers it rather than commits).
  std::string TempPath() const;
  // Writes the central directory but keeps the archive in its temporary file.
  bool Finish();

private:
  bool AddEntry(const std::string& entryName, const void* data, size_t n, bool more, const std::string* path);
  // Deflates the bytes at once and adds them as the entry.
  bool AddWhole(const std::string& entryName, const void* data, size_t n);
  void* m_compressor = nullptr;  // libdeflate's, made at the first whole entry
  std::unique_ptr<fpbase::AtomicFile> m_file;
  void* m_zip = nullptr;
  bool m_failed = false;
  int m_writeError = 0;  // errno of the zip library's failed write, seek or close of the temporary
  bool Fail();
};

// Bounds on what a package may hold.
struct CPWPackageLimits {
  uint64_t maxEntries = 100000;
  uint64_t maxEntrySize = uint64_t(4) << 30;
  uint64_t maxTotalSize = uint64_t(8) << 30;
  // Uncompressed size over compressed size, for entries above 1 MiB.
  uint64_t maxRatio = 1000;
  // Entries are extracted only when the folder they go to keeps this much
  // free after them (and has room for them at all).
  bool checkFreeSpace = true;
};

// Why the last Open or Extract of a reader failed.
enum class CPWPackageFailure {
  kNone,
  kNotArchive,  // no zip archive, or a name or method it may not hold
  kTooLarge,    // the sizes it declares are beyond the limits
  kTooManyEntries,  // it holds more entries than maxEntries
  kMissing,     // no such entry
  kNoSpace,     // the destination's file system has no room for the entry
  kDamaged,     // CRC error, truncation, longer than declared
  kWrite,       // the destination could not be written
};

class CPWPackageReader {
public:
  CPWPackageReader() = default;
  ~CPWPackageReader();
  CPWPackageReader(const CPWPackageReader&) = delete;
  CPWPackageReader& operator=(const CPWPackageReader&) = delete;

  // Opens the archive and checks its directory: false when it is no zip
  // archive, holds too many entries, a name that could leave a folder
  // (absolute, "..", backslash, drive letter, control characters) or sizes
  // beyond the limits.
  bool Open(const std::string& path, const CPWPackageLimits& limits = CPWPackageLimits());
  void Close();
  // The full names, in archive order.
  const std::vector<std::string>& GetEntryNames() const { return m_names; }
  // Whether an entry of that name (ignoring case) exists.
  bool HasEntry(const std::string& entryName) const;
  // Extracts the entry into destPath (created or emptied): false when it is
  // missing, damaged (CRC, truncation) or longer than it claims.
  bool Extract(const std::string& entryName, const std::string& destPath);
  // Extracts the entry through a descriptor open for writing at an empty file; the caller
  // keeps the descriptor and closes it (and checks that close).
  bool Extract(const std::string& entryName, int fd);
  bool ExtractToString(const std::string& entryName, std::string& bytes);
  // Checks a deflated entry (inflated, its size and CRC) and describes its bytes in the
  // package, which stays open for them as long as an answer holds it; false for a stored
  // entry, a damaged one, or when the package cannot be held.
  bool GetPacked(const std::string& entryName, CPWPackedEntry& packed);
  CPWPackageFailure LastFailure() const { return m_failure; }

private:
  struct Entry {
    std::string name;
    uint64_t size = 0;
    uint64_t compressed = 0;
    uint64_t pos = 0, num = 0;
    uint32_t crc = 0;
    int method = 0;
    // The compressed size is a zip64 one, which the zip reader does not take:
    // the entry is read from the file itself.
    bool compressedFromExtra = false;
    // The local header's offset where only the zip64 extra gives it (the zip reader does not
    // find it then); all ones where the reader finds it.
    uint64_t localHeader = UINT64_MAX;
  };
  const Entry* Find(const std::string& entryName) const;
  bool WriteEntry(const std::string& entryName, int fd);
  // taken: the compressed bytes the entry's deflated stream took (read from the file itself).
  template <class Sink>
  bool ExtractTo(const std::string& entryName, Sink&& sink, uint64_t* taken = nullptr);
  // An entry of a zip64 compressed size read from the file itself: its bytes
  // as stored or unpacked, handed to sink; sinkFailed when sink refused.
  template <class Sink>
  bool ReadDirect(const Entry& e, Sink&& sink, bool& sinkFailed, uint64_t* taken = nullptr);
  // Where an entry's stored bytes start in the package.
  bool DataStart(const Entry& e, uint64_t& start);
  void* m_unz = nullptr;
  int m_fd = -1;  // the package, for ReadDirect and GetPacked
  std::shared_ptr<const CPWHeldPackage> m_held;
  std::vector<Entry> m_entries;
  std::vector<std::string> m_names;
  std::unordered_map<std::string, size_t> m_index;  // folded name: the first entry of that name
  CPWPackageLimits m_limits;
  CPWPackageFailure m_failure = CPWPackageFailure::kNone;
};

// Whether a name from an archive may be used as a relative path.
bool IsSafeEntryName(const std::string& name);
