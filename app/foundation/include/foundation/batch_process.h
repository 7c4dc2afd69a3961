// The process around a run of the program: its standard streams, a private
// folder for the run's temporary files, and the signals that end it early.
#pragma once
#include <ostream>
#include <streambuf>
#include <string>

namespace pwprocess {

// Opens /dev/null on whichever of the descriptors 0, 1 and 2 is closed, so that
// no file the run opens later takes the place of a standard stream. Answers
// the descriptors that were closed, as bits (1 << fd).
int OpenClosedStandardStreams();

// An output stream in place of a standard stream that was closed when the run
// began: a text written to it reaches no one, so the write fails, as one to a
// full disk does; a run that writes nothing there is not troubled.
class ClosedOutputStream : public std::ostream {
public:
  ClosedOutputStream() : std::ostream(nullptr) { rdbuf(&m_buffer); }

private:
  struct Buffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  };
  Buffer m_buffer;
};

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT in this thread and every thread
// made later, and starts the thread that waits for them. On one, it puts the
// terminal back as it was, removes every temporary file of the run (the
// uncommitted outputs and the run's temporary folder) and ends the process
// with 128 + the signal's number. Call it first, before any other thread.
void HandleEndingSignals();

// The terminal settings to put back when the run is ended while they are
// changed (the echo turned off for a password).
void KeepTerminalSettings(int fd);
void ForgetTerminalSettings();

// Why no run folder could be had: the temporary folder ($TMPDIR, else /tmp, as given) and an
// errno (EPERM: one someone else could move what it holds in), and when the cache's run folder
// was tried in its place, that folder (empty when there is no cache folder) and its errno.
struct RunFolderFailure {
  std::string folder;
  int error = 0;
  std::string cache;
  int cacheError = 0;
};

// Makes a private folder (mode 0700) for the run's temporary files below
// $TMPDIR (or /tmp) and points TMPDIR at it, so that every library's
// temporaries go there. Where someone else could move what $TMPDIR holds
// (fpbase::HolderPath), it is made in "run" of the user's cache folder
// instead (fpbase::CacheRunFolder). Either is made below the real path that
// was checked, and TMPDIR names the folder by that path: a link on the way,
// turned later, leads nothing of the run elsewhere. Its name holds the process
// and its start time, and the folder stays locked while the process lives;
// the user's folders there of runs that ended without removing theirs (killed
// outright) are removed. False with why in failure when it cannot be made.
bool MakeRunFolder(RunFolderFailure& failure);
// The run's folder, empty before MakeRunFolder.
std::string RunFolder();
// Removes the folder with everything in it and points TMPDIR back.
void RemoveRunFolder();

}  // namespace pwprocess
