// The aliases the font service gives the Windows face names when there is no
// configuration file: each name reaches the first installed family of the
// same kind.
#pragma once
#include "font_pool.h"

namespace QXFontService_NS {

// Registers the aliases in aliasPool from the faces of mainPool (hold the
// pool lock). A name that mainPool itself knows gets no alias. The number of
// names registered.
int FS_RegisterDefaultAliases(FS_FontPool& mainPool, FS_FontPool& aliasPool);

}  // namespace QXFontService_NS
