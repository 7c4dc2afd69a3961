// State the engine manager and the conversion interface share.
#pragma once
#include "miscfuncs/engines.h"

namespace miscfuncs {

// Forgets an ending engine's mounts: its raw removable-disk open is closed.
void releaseEngineMounts(LwEngineRecord& engine);

}  // namespace miscfuncs

#include <string>

namespace miscfuncs {

// The absolute path an outside module of that base name loads from; empty when none.
std::string outsideModulePath(const std::string& name);

}  // namespace miscfuncs
