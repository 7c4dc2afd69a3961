#include "added_fonts.h"

#include <istream>
#include <memory>

#include "corelib/qxmemstream.h"
#include "font_folders.h"
#include "font_registry.h"

namespace QXFontService_NS {

using QXCommonNS::QXMutex;
using QXCommonNS::QXPtr;

FS_ExtraFontPool::~FS_ExtraFontPool() = default;

void FS_ExtraFontPool::addFont(FS_BaseFont* font) {
  if (!font) return;
  font->registerFontFile(*this, font->getUri());
  font->registerFontNames(*this);
}

namespace {

[[noreturn]] void throwFileError(int code, const char16_t* text, const QXUri& uri) {
  UnicodeString message(text);
  message.append(u'\n').append(uri.getLocalPath());
  throw QXError(static_cast<uint16_t>(code), message);
}

}  // namespace

int FS_ExtraFontPool::appendFont(const QXUri& uri, const UnicodeString& extraName, int32_t value1,
                                 int32_t value2, FS_FontFileType type) {
  QXMutex guard(FS_GetPoolLock());
  auto found = uriIndex.find(uri);
  if (found != uriIndex.end()) {
    FS_BaseFont* font = fonts[static_cast<size_t>(found->second)].get();
    // A new extra name becomes a lookup name too.
    if (!extraName.isEmpty() && !font->getAliasNames().count(extraName)) {
      font->addAliasName(extraName);
      addFont(font);
    }
    return found->second;
  }

  std::istream* file = uri.getIStream();
  if (!file) throwFileError(FS_ERR_OPEN_FONT, u"Cannot open font", uri);
  QXCommonNS::QXMemStream stream(file, 8192, /*ownsSource=*/true);
  if (type == FS_FILE_NONE || type == 11 || type == 12 || type == 13) {
    type = FS_DetectFontFileType(UnicodeString(uri.getExtension()).toLower(), type, &stream);
  }
  QXPtr<FS_BaseFont> font = FS_CreateFontObject(type, uri, nullptr);
  if (!font) throwFileError(FS_ERR_CREATE_FONT, u"Cannot create font", uri);

  QXError error;
  if (!font->readFontEx(error, &stream, extraName, value1, value2)) {
    if (error.getErrorCode() != 0) throw error;
    font->makeFontError(error, FS_ERR_FONT_INFO2, UnicodeString());
    throw error;
  }
  // Every face now, so the font no longer needs its file.
  for (int face = 0; face < font->getFaceCount(); ++face) {
    QXError faceError;
    if (!font->loadFont(faceError, face, &stream) && faceError.getErrorCode() != 0) throw faceError;
  }
  int32_t index = static_cast<int32_t>(fonts.size());
  appendFontObject(font);
  uriIndex[uri] = index;
  if (!extraName.isEmpty()) font->addAliasName(extraName);
  addFont(font);
  return index;
}

int32_t FS_ExtraFontPool::getFontsCount() const {
  QXMutex guard(FS_GetPoolLock());
  return static_cast<int32_t>(fonts.size());
}

FS_BaseFont* FS_ExtraFontPool::getFont(int32_t index) const {
  QXMutex guard(FS_GetPoolLock());
  if (index < 0 || index >= static_cast<int32_t>(fonts.size())) return nullptr;
  return fonts[static_cast<size_t>(index)].get();
}

// -- FS_ExtraFontManager ---------------------------------------------------

FS_ExtraFontManager::FS_ExtraFontManager() : pool_(std::make_shared<FS_ExtraFontPool>()) {}
FS_ExtraFontManager::FS_ExtraFontManager(const FS_ExtraFontManager& other) = default;
FS_ExtraFontManager& FS_ExtraFontManager::operator=(const FS_ExtraFontManager& other) = default;
FS_ExtraFontManager::~FS_ExtraFontManager() = default;

int FS_ExtraFontManager::appendExtraFont(const QXUri& uri, const UnicodeString& extraName, int value1,
                                         int value2, FS_FontFileType type, QXError* error) {
  try {
    return pool_->appendFont(uri, extraName, value1, value2, type);
  } catch (const QXError& e) {
    if (error) *error = e;
    return -1;
  }
}

int FS_ExtraFontManager::getFontsCount() const { return pool_->getFontsCount(); }

FS_ExtraFonts* FS_ExtraFontManager::getExtraFonts() const { return pool_.get(); }

UnicodeString FS_ExtraFontManager::getExtraFontFaceName(int index, int* value1, bool* flag, int* value2) const {
  if (value1) *value1 = 0;
  if (flag) *flag = false;
  if (value2) *value2 = 0;
  FS_BaseFont* font = pool_->getFont(index);
  if (!font || font->getAliasNames().empty()) return UnicodeString();
  return font->getFamilyName(0, 0);
}

const std::set<UnicodeString>* FS_ExtraFontManager::getExtraFontFamilies(int index) const {
  FS_BaseFont* font = pool_->getFont(index);
  return font ? &font->getAliasNames() : nullptr;
}

}  // namespace QXFontService_NS
