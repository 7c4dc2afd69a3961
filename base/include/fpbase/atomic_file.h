// Writes a file beside its final path and renames it into place on commit, so a
// failed or interrupted write never replaces a good file.
//
// Symbolic links on the way to the final path, and at it, are followed: the file
// they lead to is the one replaced, by a temporary in that file's folder, and the
// links stay. A link of another user (root aside) in a folder others may write
// (group or world writable, sticky or not: a shared /tmp; or owned by anyone but
// the user and root) is not followed, wherever it is on the path: the write is
// refused. Directories, FIFOs, devices and sockets are never replaced. The file
// keeps its permissions only when it is the user's own (never its set-user and
// set-group bits): its access-control list where it has one, else its mode
// bits; a new file, or one of another user's, gets those any new file gets
// there: the folder's default access-control list where it has one (the
// umask does not apply then), else those the umask gives.
//
// The path is walked once, a folder at a time from a descriptor of the one
// before (/ or the working folder first), and the temporary is made, written and
// renamed inside the descriptor of the last folder: a folder renamed or swapped
// for a link after the walk changes nothing. The temporary has no name until the
// commit where the file system allows it (nothing is left behind by a process
// that is killed), else a short name of its own in that folder.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <utility>

namespace fpbase {

// What a path to be written names once its links are followed.
struct OutputTarget {
  enum Kind {
    kMissing,      // nothing there yet (or a link that leads nowhere): path is what gets created
    kRegular,      // a regular file, replaced on commit
    kDirectory,    // refused
    kSpecial,      // a FIFO, device or socket: refused
    kUnreachable,  // a link loop, a name too long, a folder that cannot be searched: refused
    kForeignLink,  // a link of another user in a folder others may write: refused, path is
                   // that link (its folders with their links followed)
  };
  Kind kind = kMissing;
  std::string path;  // the file that a commit replaces or creates
  dev_t device = 0;  // with kRegular, kDirectory and kSpecial
  ino_t inode = 0;
  int error = 0;  // errno with kUnreachable, EACCES with kForeignLink
};

// Follows the links of path (up to 40), every name of it, without touching
// anything. path is then the target with no link left in it. Also the rule for
// reading a file a user names: kForeignLink is refused there too. A link of /proc
// (/proc/self/fd/N, /dev/stdout) leads where the kernel's own link leads, not
// through the name it reads as.
OutputTarget ResolveOutputTarget(const std::string& path);

// Opens a regular file for reading through the same walk and rule as the
// writes: one look-up per name, nothing of another user's link followed. A
// descriptor (O_RDONLY, close-on-exec) or -1 with errno: EACCES for a link that
// is not followed (*refusedLink then names it), EISDIR for a folder, ENODEV for
// a FIFO, device or socket (never waited on: opened without blocking, or not at
// all), or the errno of the failure (ENOENT, ELOOP, ENOTDIR...).
int OpenForReading(const std::string& path, std::string* refusedLink = nullptr);

// OpenForReading's answer with its errno kept, for messages that name the
// refusal. The caller closes fd.
struct OpenedFile {
  int fd = -1;              // open for reading (blocking, close-on-exec); -1 when refused
  int error = 0;            // errno when refused: ENOENT, EISDIR, ENODEV (FIFO, device, socket),
                            // EACCES with refusedLink, or the walk's or open's own
  std::string refusedLink;  // the link of another user that was not followed
};
OpenedFile OpenFileForReading(const std::string& path);

// A name under which the open file fd is opened again, as it stands, by code
// that takes only names: its link in /proc/self/fd, when that reaches the very
// file; empty otherwise (no /proc).
std::string DescriptorPath(int fd);

// Opens a folder through the same walk and rule: a descriptor (O_PATH, close-on-exec,
// usable as the folder of openat and mkdirat) or -1 with errno as OpenForReading's,
// ENOTDIR for what is no folder.
int OpenFolder(const std::string& path, std::string* refusedLink = nullptr);

// Makes the folders of path that are missing (mode as mkdir's, the umask
// applied), through the same walk: each made inside the descriptor of the one
// before, nothing made through another user's link. False with errno: EACCES
// for a link that is not followed (*refusedLink then names it), ENOTDIR, or the
// errno of the failure.
bool MakeFolders(const std::string& path, mode_t mode, std::string* refusedLink = nullptr);

class AtomicFile {
public:
  explicit AtomicFile(std::string finalPath);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file in the target's folder: without a name where the
  // file system allows it, else exclusively under a short name of its own (".fp"
  // and six random characters) that fits wherever the final name fits. False
  // when the target may not be replaced (error() is then EISDIR, ENODEV for
  // special files, EACCES with refusedLink() for a link that is not followed,
  // or the errno of the failure).
  //
  // A target that is an unnamed temporary of this process (another AtomicFile's
  // tempPath()) is written in place: its owner's commit puts it in place.
  bool open();
  // The link that open() refused to follow; empty otherwise.
  const std::string& refusedLink() const { return refusedLink_; }
  // A name of the temporary for this process, valid until commit or abandon and
  // reached through the descriptors held (/proc/self/fd/...), so that it leads
  // to the very file whatever is renamed meanwhile; a plain path only where
  // /proc is missing. Empty before open().
  const std::string& tempPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }
  int error() const { return error_; }
  // The permission bits the committed file gets in place of the usual ones
  // (a copy that keeps its source's).
  void setMode(mode_t mode) {
    mode_ = static_cast<int>(mode & 0777);
    foreign_ = false;
  }
  // The permissions of the open file fd in place of the usual ones (a copy
  // that keeps its source's): its access-control list and mode bits when it is
  // the user's own, else its mode bits as far as a new file's allow (the
  // folder's default list, else the umask). Under a list the group bits are
  // those of its group entry, never of its mask.
  void keepAccessOf(int fd);
  // The committed file gets whatever permissions it would get, less every
  // write permission (its list's entries too): a read-only file.
  void setReadOnly() { readOnly_ = true; }
  // A file that a commit syncs (its own, or another AtomicFile's temporary written in place) is
  // given to the system's writing-back every few megabytes as it is written, without waiting.
  bool write(const void* data, size_t n);
  bool write(const std::string& s) { return write(s.data(), s.size()); }
  // A write to the temporary that other code made through tempPath() (a library
  // that writes to a name of its own) failed with error: recorded as this file's
  // own failure, for LastWriteFailure().
  void reportFailure(int error) { fail(error); }
  // Flushes, syncs and renames over the final path, then syncs the folder (also from the
  // closed state). Writing another AtomicFile's unnamed temporary (or any unnamed file of the
  // process) syncs nothing: what no name reaches is kept by its owner's commit or not at all.
  // Nor does a file of the scratch folder (SetScratchFolder): it is renamed into place unsynced.
  bool commit();
  void abandon();

  // Closes the descriptor and keeps the temporary file, so that another program may read what
  // was written; reopen() continues at its end. Both false when there is no temporary file.
  bool close();
  bool reopen();
  bool isOpen() const { return fd_ >= 0; }

private:
  std::string final_;
  std::string target_;  // final_ with its links followed
  std::string temp_;
  std::string tempName_;  // the temporary's name in folder_ (empty while it has none)
  std::string name_;      // the target's name in folder_
  std::string refusedLink_;
  int fd_ = -1;
  int held_ = -1;    // an unnamed temporary's descriptor while closed
  int folder_ = -1;  // the target's folder (O_PATH)
  int error_ = 0;
  int mode_ = -1;
  std::string list_;       // the access list the committed file gets (its attribute's bytes), with mode_
  bool foreign_ = false;   // mode_ is of another user's file: narrowed as a new file's
  bool readOnly_ = false;
  bool listed_ = false;    // the folder has a default access list
  bool inherits_ = false;  // the temporary was made under it as a new file
  bool committed_ = false;
  bool inPlace_ = false;  // writing another AtomicFile's unnamed temporary
  bool writeback_ = false;      // written back as it is written (a commit syncs it)
  size_t unkicked_ = 0;         // bytes written since the last writing-back was started
  static constexpr size_t kWritebackStep = size_t(1) << 20;
  bool listedUnnamed_ = false;  // an unnamed temporary of ours in the synced list, unnamedId_
  std::pair<dev_t, ino_t> unnamedId_{};
  void fail(int error);
  bool linkUnnamed();
};

// For tests: a function run when open() has walked to the folder and before it
// makes the temporary there (a racer's moment), whether only named temporaries
// are made, and a function told of every descriptor a commit syncs. Not for use
// outside tests.
struct AtomicFileTestHooks {
  void (*beforeCreate)() = nullptr;
  bool namedOnly = false;
  void (*beforeSync)(int fd) = nullptr;
  void (*beforeWriteback)(int fd) = nullptr;
};
void SetAtomicFileTestHooks(const AtomicFileTestHooks& hooks);

// The last failure of any AtomicFile of the process: the file it was writing
// (the temporary, or the final path when none was made) and its errno; an
// empty path when none failed. Lets a caller that only hears "it failed" from
// a library say why and where.
struct WriteFailure {
  std::string path;
  int error = 0;
  std::string refusedLink;  // the link not followed, when that was the failure
  unsigned long count = 0;  // failures so far: tells a new failure from an old one
};
WriteFailure LastWriteFailure();

// The folder of the process's own temporaries, which it removes before it ends: files replaced
// directly in it are put in place without a sync of them or of it. The folder as it is now (its
// device and inode), not its name; empty: none (the default).
void SetScratchFolder(const std::string& path);

// Removes every temporary file of every AtomicFile of the process that is not
// committed yet, and makes later opens fail. For a process that is told to end
// (a signal): its outputs then stay as they were.
void RemoveUncommittedFiles();

}  // namespace fpbase
