// A file of answers kept between processes in the user's cache folder. The file is
// outside input: its header (magic, version, payload size, checksum) is checked before
// the payload is handed out, and the caller still bounds every read of the payload.
// Writing goes through AtomicFile, so a reader sees either the old file or the new one.
//
// The cache folder, and every folder below it on the way to a file, is used only when
// it is the user's own (a link there is not followed); one that is the user's is made
// 0700 when it is not. Only the user's own files in it are read. A path outside the
// cache folder has its own folder held to the same rule, except that it is never
// changed: one that others may write is refused. What fails the rule is neither read
// nor written, without a word: the answers are found again.
#pragma once
#include <cstdint>
#include <string>

namespace fpbase {

class Reader;
class Writer;

// What a file or folder was when an answer about it was kept: its device, inode, size
// and modification and change times (nanoseconds since the epoch).
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0, changed = 0;
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
           changed == o.changed;
  }
};

// The stamp of what path names (links followed); false when it cannot be had.
bool StampOf(const std::string& path, FileStamp& out, bool* directory = nullptr, bool* regular = nullptr);
// Whether the stamp is of a file that has not changed for two seconds: one changed more
// recently may change again within the same tick of its clock unseen, so no answer
// about it is kept between processes.
bool Settled(const FileStamp& stamp);
// Whether the file system holding path (of the stamp's device) shows a file put in another's
// place in the stamp: false on those that keep no change time of their own and number a file
// by its place in its folder (FAT and its kin, and user-space file systems, which may number
// files as they like), where a file copied over another with its times kept may have the
// other's stamp. Asked of the system once a device.
bool StampShowsReplacement(const std::string& path, const FileStamp& stamp);
// The stamp as kept in a cache file: five 64-bit fields.
void PutStamp(Writer& w, const FileStamp& stamp);
bool GetStamp(Reader& r, FileStamp& stamp);

// The user's home folder: HOME when absolute, else the account's own; no trailing
// slash; empty when neither gives one (never "/" from the account alone).
std::string HomeFolder();

// The cache folder: "Formpen" in $XDG_CACHE_HOME, else in ~/.cache; empty when
// there is neither.
std::string CacheFolderPath();

// The user's own folder for a run's temporaries and lock where those under TMPDIR may not be
// used: "run" in the cache folder, opened by OpenOwnFolder's rule (made 0700, and made when
// create is set), then held to HolderPath's rule by its real path. That real path (no '/' at its
// end) is the one to use, never the cache folder's name, which may lead elsewhere by then. Empty
// otherwise, the folder tried in tried (empty when there is no cache folder) and why in error,
// an errno (ENOENT without a cache folder, EPERM for one another user owns or could move).
std::string CacheRunFolder(bool create, std::string* tried = nullptr, int* error = nullptr);

// The path of a cache file of the given name in the cache folder; empty when there is
// no cache folder.
std::string CacheFilePath(const std::string& name);

// The rule above for any folder of the user's program data (the settings too): folder
// opened (O_RDONLY, close-on-exec) from top down, top and every folder below it the
// user's own and made 0700 (the missing ones made when create is set), the folders
// above top walked with the link rule of the writes. A folder outside top is held to
// the rule itself but never changed. -1 when the rule refuses it or it cannot be had.
int OpenOwnFolder(const std::string& folder, const std::string& top, bool create);

// The user's own regular file at path in a folder that OpenOwnFolder(top) accepts,
// opened for reading (a link is not followed, a FIFO does not block); -1 otherwise,
// errno ENOENT when the folder is the user's but the file is missing.
int OpenOwnFile(const std::string& path, const std::string& top);

// A checksum of the payload (64-bit words mixed in turn; the tail byte by byte).
uint64_t CacheChecksum(const void* data, size_t n);

// The payload of a cache file whose 8-byte magic and version match, whose size is
// that of its header plus its payload (at most maxPayload bytes) and whose checksum
// holds; false (payload emptied) otherwise, also when the file is missing or the
// folder rule above refuses it.
bool ReadCacheFile(const std::string& path, const char magic[8], uint32_t version, std::string& payload,
                   size_t maxPayload);

// The same checks on the bytes of a whole file.
bool ParseCacheFile(const std::string& bytes, const char magic[8], uint32_t version, std::string& payload);

// The header and payload written to path in one replacement; the missing folders of
// path are made (for the owner only). False when it could not be written or the
// folder rule refuses it.
bool WriteCacheFile(const std::string& path, const char magic[8], uint32_t version, const std::string& payload);

// The header alone, as written before the payload (for tests and fuzz seeds).
std::string CacheFileHeader(const char magic[8], uint32_t version, const std::string& payload);

}  // namespace fpbase
