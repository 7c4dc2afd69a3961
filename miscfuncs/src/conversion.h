// Destination names of the running conversion, shared by the callbacks and the dialogs.
#pragma once
#include <cstdint>

namespace miscfuncs {

// Makes the destination holder and file name from the document name (or the numbered
// base name) through the destination engine.
void buildDestinationName(int32_t mode, int32_t flags);
// Shows the destination file name on the panel with the free space left there.
void showDestination(int32_t keepCounter);

}  // namespace miscfuncs
