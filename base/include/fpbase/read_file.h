// Opening a file for reading whose name came from outside: the command line, a
// file (a link file's line, a recent-file list) or the settings.
#pragma once
#include <string>

namespace fpbase {

struct OpenedFile {
  int fd = -1;              // open for reading (blocking, close-on-exec); -1 when refused
  int error = 0;            // errno when refused: ENOENT, EISDIR, ENODEV (FIFO, device, socket),
                            // EACCES with refusedLink, or the walk's or open's own
  std::string path;         // the file reached, with no link left in its name
  std::string refusedLink;  // the link of another user that was not followed
};

// Opens a regular file only, reached through no link that ResolveOutputTarget
// refuses to follow, and never waits on the way: a FIFO without a writer or a
// device is refused at once, never opened in a way that blocks. The caller
// closes fd.
OpenedFile OpenForReading(const std::string& path);

// A name under which the open file fd is opened again, as it stands, by code
// that takes only names: its link in /proc/self/fd, when that reaches the very
// file; empty otherwise (no /proc).
std::string DescriptorPath(int fd);

}  // namespace fpbase
