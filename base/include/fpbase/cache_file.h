// A file of answers kept between processes in the user's cache folder. The file is
// outside input: its header (magic, version, payload size, checksum) is checked before
// the payload is handed out, and the caller still bounds every read of the payload.
// Writing goes through AtomicFile, so a reader sees either the old file or the new one.
#pragma once
#include <cstdint>
#include <string>

namespace fpbase {

// The user's home folder: HOME when absolute, else the account's own; no trailing
// slash; empty when neither gives one (never "/" from the account alone).
std::string HomeFolder();

// The path of a cache file of the given name: "Formpen/NAME" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache); empty when there is no such folder.
std::string CacheFilePath(const std::string& name);

// A checksum of the payload (64-bit words mixed in turn; the tail byte by byte).
uint64_t CacheChecksum(const void* data, size_t n);

// The payload of a cache file whose 8-byte magic and version match, whose size is
// that of its header plus its payload (at most maxPayload bytes) and whose checksum
// holds; false (payload emptied) otherwise, also when the file is missing.
bool ReadCacheFile(const std::string& path, const char magic[8], uint32_t version, std::string& payload,
                   size_t maxPayload);

// The same checks on the bytes of a whole file.
bool ParseCacheFile(const std::string& bytes, const char magic[8], uint32_t version, std::string& payload);

// The header and payload written to path in one replacement; the missing folders of
// path are made (for the owner only). False when it could not be written.
bool WriteCacheFile(const std::string& path, const char magic[8], uint32_t version, const std::string& payload);

// The header alone, as written before the payload (for tests and fuzz seeds).
std::string CacheFileHeader(const char magic[8], uint32_t version, const std::string& payload);

}  // namespace fpbase
