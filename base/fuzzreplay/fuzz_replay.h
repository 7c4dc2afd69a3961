// The fuzz entries of one replay program (formpen_add_fuzz writes the table of each folder's).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fpfuzz {

struct ReplayEntry {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

// Ends with an entry whose name is null.
extern const ReplayEntry kReplayEntries[];

}  // namespace fpfuzz
