// Reading a file whose name came from outside (the command line, a file such
// as a link file's line or a recent-file list, the settings): opened through
// OpenForReading (atomic_file.h), then read by name where code takes only names.
#pragma once
#include <string>

namespace fpbase {

struct OpenedFile {
  int fd = -1;              // open for reading (blocking, close-on-exec); -1 when refused
  int error = 0;            // errno when refused: ENOENT, EISDIR, ENODEV (FIFO, device, socket),
                            // EACCES with refusedLink, or the walk's or open's own
  std::string refusedLink;  // the link of another user that was not followed
};

// OpenForReading's answer with its errno kept. The caller closes fd.
OpenedFile OpenFileForReading(const std::string& path);

// A name under which the open file fd is opened again, as it stands, by code
// that takes only names: its link in /proc/self/fd, when that reaches the very
// file; empty otherwise (no /proc).
std::string DescriptorPath(int fd);

}  // namespace fpbase
