// The index of the installed fonts, kept in the user's cache folder between
// processes: the listing of every font folder and the bytes that registering each
// font file read (its directory, names and style tables), each under the stamp of
// the folder or file (device, inode, size, modification and change times). A
// folder whose stamp still matches is answered from the index without listing it,
// a file from its kept bytes without opening it (on a file system whose stamps may
// not show a replaced file, once they are found to be still the file's); one that
// changed is read again and its new answer kept. A font kind that
// keeps what reading found has that kept instead of the bytes. The file is
// outside input: a payload that does not parse within its bounds is dropped whole.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "fpbase/cache_file.h"

namespace QXFontService_NS {

using FS_FileStamp = fpbase::FileStamp;

// The stamp of what path names (links followed); false when it cannot be had.
inline bool FS_StampOf(const std::string& path, FS_FileStamp& out, bool* directory = nullptr,
                       bool* regular = nullptr) {
  return fpbase::StampOf(path, out, directory, regular);
}

struct FS_FileBytes;

// Whether the kept bytes are still the file's own, byte for byte, in the file that
// has the stamp: what was read from them is then what the file gives. The file is
// opened and each kept range read once.
bool FS_KeptBytesAreTheFiles(const std::string& path, const FS_FileStamp& stamp, const FS_FileBytes& bytes);

// One entry of a folder listing: a sub-folder or a regular file.
struct FS_FolderEntry {
  std::string name;
  bool directory = false;
};

// The bytes of a file that a reader took, as sorted ranges that do not touch; the
// ranges look into storage (the index's payload, or the file's own copy). A font that
// keeps its answers has them here in place of the bytes.
struct FS_FileBytes {
  uint64_t size = 0;  // the file's length
  std::vector<std::pair<uint64_t, std::string_view>> ranges;
  std::shared_ptr<const std::string> storage;
  std::string answers;
};

// Bytes of a file of the size: copies of the ranges (sorted, apart) in one storage.
std::shared_ptr<FS_FileBytes> FS_MakeFileBytes(uint64_t size, const std::vector<std::pair<uint64_t, std::string>>& ranges);

class FS_FontIndex {
public:
  // An index kept at path (empty: none is read or written).
  explicit FS_FontIndex(std::string path);
  // The default place: "Formpen/font-index" in the user's cache folder; empty when
  // there is no such folder.
  static std::string defaultPath();

  // Reads the file; a missing, damaged, foreign or malformed one leaves the index empty.
  bool load();
  // Writes the index when this process added to it. Entries not asked for by this
  // process stay while their folder or file is unchanged.
  bool save();

  // The payload of the file (without its header), and its reader.
  std::string serialize() const;
  bool parse(const std::string& payload);
  bool parse(std::shared_ptr<const std::string> payload);
  static const char kMagic[8];
  static constexpr uint32_t kVersion = 4;

  // The listing of a folder whose stamp matches.
  bool findFolder(const std::string& path, const FS_FileStamp& stamp, std::vector<FS_FolderEntry>& out);
  void putFolder(const std::string& path, const FS_FileStamp& stamp, const std::vector<FS_FolderEntry>& entries);
  // The bytes kept for a file whose stamp matches; none otherwise.
  std::shared_ptr<const FS_FileBytes> findFile(const std::string& path, const FS_FileStamp& stamp);
  void putFile(const std::string& path, const FS_FileStamp& stamp, std::shared_ptr<const FS_FileBytes> bytes);

  size_t hits() const { return hits_; }
  size_t misses() const { return misses_; }
  size_t folderCount() const { return folders_.size(); }
  size_t fileCount() const { return files_.size(); }

private:
  struct Folder {
    FS_FileStamp stamp;
    std::vector<FS_FolderEntry> entries;
    bool used = false;
  };
  struct File {
    FS_FileStamp stamp;
    std::shared_ptr<const FS_FileBytes> bytes;
    bool used = false;
  };
  std::string path_;
  mutable std::mutex lock_;
  std::map<std::string, Folder> folders_;
  std::map<std::string, File> files_;
  bool changed_ = false;
  size_t hits_ = 0, misses_ = 0;
};

// A read-only stream buffer over a file of a known length: the get area is a window
// at base_; without one the position is pos_. Seeks past the end are allowed and
// read nothing, as a file's are.
class FS_WindowedFileBuf : public std::streambuf {
public:
  explicit FS_WindowedFileBuf(uint64_t size) : size_(size) {}

protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
  uint64_t position() const { return eback() ? base_ + static_cast<uint64_t>(gptr() - eback()) : pos_; }
  // Closes the window, keeping the position; the position.
  uint64_t closeWindow();
  uint64_t size_;
  uint64_t pos_ = 0;
  uint64_t base_ = 0;
};

// The kept bytes of a file as a stream; a read outside the kept ranges ends the data
// and sets missed().
class FS_KeptFileBuf : public FS_WindowedFileBuf {
public:
  explicit FS_KeptFileBuf(std::shared_ptr<const FS_FileBytes> bytes);
  bool missed() const { return missed_; }

protected:
  int_type underflow() override;

private:
  std::shared_ptr<const FS_FileBytes> bytes_;
  bool missed_ = false;
};

// An open file as a stream that notes every byte it hands out.
class FS_RecordingFileBuf : public FS_WindowedFileBuf {
public:
  // Takes the descriptor (closed with the buffer).
  FS_RecordingFileBuf(int fd, uint64_t size);
  ~FS_RecordingFileBuf() override;
  // The bytes handed out so far, merged.
  std::shared_ptr<FS_FileBytes> takeBytes();

protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;

private:
  size_t readAt(uint64_t at, char* out, size_t n);
  int fd_;
  char buf_[4096];
  std::vector<std::pair<uint64_t, std::string>> reads_;
};

}  // namespace QXFontService_NS
