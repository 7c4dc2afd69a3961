// Library entry points.
#pragma once

namespace QelCommon {

// 402.
int getLibVersion();
// Frees the library's lookup tables before it is unloaded.
void cleanup();

}  // namespace QelCommon
