// Writes a file beside its final path and renames it into place on commit, so a
// failed or interrupted write never replaces a good file.
//
// Symbolic links on the way to the final path, and at it, are followed: the file
// they lead to is the one replaced, by a temporary in that file's folder, and the
// links stay. A link of another user (root aside) in a folder others may write
// (group or world writable, sticky or not: a shared /tmp) is not followed,
// wherever it is on the path: the write is refused. Directories, FIFOs, devices
// and sockets are never replaced. The file keeps its permissions only when it is
// the user's own (never its set-user and set-group bits); a new file, or one
// of another user's, gets those the umask gives.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>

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
// reading a file a user names: kForeignLink is refused there too.
OutputTarget ResolveOutputTarget(const std::string& path);

class AtomicFile {
public:
  explicit AtomicFile(std::string finalPath);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file exclusively in the target's folder, under a short
  // name of its own (".fp" and six random characters), so that it fits wherever
  // the final name fits. False when the target may not be replaced (error() is
  // then EISDIR, ENODEV for special files, EACCES with refusedLink() for a
  // link that is not followed, or the errno of the failure).
  bool open();
  // The link that open() refused to follow; empty otherwise.
  const std::string& refusedLink() const { return refusedLink_; }
  const std::string& tempPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }
  int error() const { return error_; }
  // The permission bits the committed file gets in place of the usual ones
  // (a copy that keeps its source's).
  void setMode(mode_t mode) { mode_ = static_cast<int>(mode & 0777); }
  bool write(const void* data, size_t n);
  bool write(const std::string& s) { return write(s.data(), s.size()); }
  // Flushes, syncs and renames over the final path (also from the closed state).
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
  std::string refusedLink_;
  int fd_ = -1;
  int error_ = 0;
  int mode_ = -1;
  bool committed_ = false;
  void fail(int error);
};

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

// Removes every temporary file of every AtomicFile of the process that is not
// committed yet, and makes later opens fail. For a process that is told to end
// (a signal): its outputs then stay as they were.
void RemoveUncommittedFiles();

}  // namespace fpbase
