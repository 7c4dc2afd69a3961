// The process-wide FreeType library that every font face is opened with.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include "corelib/qxlock.h"

namespace QXFontService_NS {

// Created with FT_Init_FreeType on the first request; none when that fails.
FT_Library FS_GetFreeTypeLibrary();

// One library may be shared by threads only when face creation and
// destruction are serialised; this lock does that.
QXCommonNS::QXLock& FS_FreeTypeLibraryLock();

}  // namespace QXFontService_NS
