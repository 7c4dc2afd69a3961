// An entry's deflated bytes in a held package, as its directory described them and as they
// were checked when read: a writer adds them again without inflating and deflating (a
// picture that did not change since it was read).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "corelib/qxtempfile.h"

struct CPWPackedEntry;

// A package kept open after its reading, for entries read later (a picture opened or saved
// again): the descriptor reaches the very file that was read, also once a save replaced it.
// The project package's reader makes them.
class CPWPackedSource {
public:
  virtual ~CPWPackedSource() = default;
  virtual int fd() const = 0;
  // Whether the file has its size and modification time of when it was read: bytes checked
  // then need no check again.
  virtual bool Unchanged() const = 0;
  // Inflates packed into the descriptor target (open for writing at an empty file): false when the
  // bytes are not what the directory said (size, CRC) or the write fails.
  virtual bool Extract(const CPWPackedEntry& packed, int target) const = 0;
};

struct CPWPackedEntry {
  std::shared_ptr<const CPWPackedSource> package;
  uint64_t offset = 0;      // of the deflated bytes in the package
  uint64_t compressed = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // inflated
};

// Whether the file holds the bytes a packed entry inflates to (its size and CRC).
bool FileHoldsPacked(const std::string& path, const CPWPackedEntry& packed);
// Inflates a packed entry into a new temporary file ("wbk", suffix); on failure the file is
// gone again and the name released, for another try when next asked for.
void WritePackedEntryFile(QXCommonNS::QXTempFile& file, const CPWPackedEntry& packed, const char16_t* suffix);
