// One running instance per user: a named lock held for the life of the
// process, and the local socket beside it over which a second instance hands
// the first one a window message.
//
// The lock is a file locked with flock, so the lock of a process that dies
// goes with it and no stale marker is left. Both live in the user's runtime
// folder: $XDG_RUNTIME_DIR when set to an absolute path, else
// $TMPDIR/formpen-<uid> (or /tmp/formpen-<uid>), a folder made with mode 0700
// and used only while it is the user's own and closed to others. When what
// stands there is not (another user's folder, a link, a file), the folder is
// "run" in the user's cache folder ($XDG_CACHE_HOME/Formpen/run, else
// ~/.cache/Formpen/run), made 0700 by the rule of the cache folders. A run
// that locks below TMPDIR holds the lock in that folder of its own too, so
// that neither a run that finds the folder below TMPDIR usable again nor one
// that finds it renamed away and another in its place runs beside it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace fpwin32 {

// The runtime folder with a trailing "/"; empty when no usable folder exists.
std::string GetRuntimeFolder();
// The same; when there is none, folder is the one that was tried (without a
// trailing "/") and error why: an errno, ENOTDIR for something else than a
// folder, ELOOP for a link in place of the private folder, EPERM for a folder
// of another user or open to others (below TMPDIR: only when the cache
// folder's "run" cannot be had either).
std::string GetRuntimeFolder(std::string& folder, int& error);

class InstanceLock {
public:
  enum Result { kOwned, kHeldByOther, kFailed };

  // name: the lock's name ("FormpenApplication"); the files are
  // <runtime folder><name>.lock and <name>.sock.
  explicit InstanceLock(std::string name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock without waiting: kOwned, kHeldByOther when another
  // process holds it, kFailed when the lock file cannot be made, or when the
  // folder below TMPDIR is one others may move away (TMPDIR open to them
  // without the sticky bit, or theirs) and the user's own folder cannot hold
  // the lock beside it.
  Result Acquire();
  void Release();
  bool IsOwned() const { return fd_ >= 0; }

  // After kFailed: the runtime folder and the errno of the failure (see
  // GetRuntimeFolder).
  const std::string& FailedFolder() const { return failedFolder_; }
  int Error() const { return error_; }

  // In the folder Acquire found (before it, the runtime folder of now).
  std::string LockPath() const;
  std::string SocketPath() const;

private:
  std::string name_;
  int fd_ = -1;
  int ownFd_ = -1;  // the lock in the user's own folder, beside one below TMPDIR
  std::string folder_;  // the folder of the last Acquire that found one
  std::string failedFolder_;
  int error_ = 0;
};

// Message numbers between instances.
inline constexpr uint32_t kInstanceShowWindow = 0;  // come to the front
inline constexpr uint32_t kInstanceOpenTempFile = 32769;  // open the profile's "Temp" file

// The running instance's end of the socket. Only processes of the same user
// are heard; others are refused unanswered.
class InstanceListener {
public:
  InstanceListener() = default;
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

  // Listens at the path (a socket file left there by a dead owner is
  // replaced; call it only while holding the lock). False on failure.
  bool Listen(const std::string& socketPath);
  void Close();
  // The listening descriptor, for an event loop; -1 when closed.
  int Descriptor() const { return fd_; }
  // Waits up to timeoutMs (-1: without end) for one message, hands it to the
  // handler and then answers the sender. False when none came in time.
  bool Serve(int timeoutMs, const std::function<void(uint32_t message)>& handler);

private:
  int fd_ = -1;
  std::string path_;
};

// Sends the message and waits up to timeoutMs for the running instance to
// have handled it. False when nobody listens or no answer came.
bool SendInstanceMessage(const std::string& socketPath, uint32_t message, int timeoutMs = 5000);

}  // namespace fpwin32
