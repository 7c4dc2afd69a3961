// State the engine manager and the conversion interface share.
#pragma once
#include "miscfuncs/engines.h"

namespace miscfuncs {

// Forgets an ending engine's mounts: its raw removable-disk open is closed.
void releaseEngineMounts(LwEngineRecord& engine);

}  // namespace miscfuncs

#include <string>

namespace miscfuncs {

// The outside module of that base name opened: from the path registered for it (a full path),
// else from this library's own folder as fpbase::openModule takes it; null when it cannot be.
void* openOutsideModule(const std::string& name);

}  // namespace miscfuncs
