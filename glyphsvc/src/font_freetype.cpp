#include "font_freetype.h"

namespace QXFontService_NS {

FT_Library FS_GetFreeTypeLibrary() {
  // Kept until the process ends: fonts may still close their faces from
  // static destructors.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

QXCommonNS::QXLock& FS_FreeTypeLibraryLock() {
  static QXCommonNS::QXLock* lock = new QXCommonNS::QXLock;
  return *lock;
}

}  // namespace QXFontService_NS
