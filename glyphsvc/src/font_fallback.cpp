// Characters a face lacks, shown from another installed face: the faces the
// system's font linking offers for the character (fontconfig's order for the
// face's family and style), the first that the service holds, can load and
// finds the character in.
#include <filesystem>
#include <string>
#include <system_error>

#include "corelib/qxlock.h"
#include "font_base.h"
#include "font_manager.h"
#include "glyphsvc/font_info.h"
#include "glyphsvc/glyph_record.h"
#include "win32/font_link.h"

namespace QXFontService_NS {

namespace {

// Answers kept for one font, across its faces; past this they start again.
constexpr size_t kMostFallbackAnswers = 4096;

bool drawableType(FS_FontFileType type) {
  return type == FS_FILE_TRUETYPE || type == FS_FILE_TTC || type == FS_FILE_OPENTYPE ||
         type == FS_FILE_OPENTYPE_CID;
}

std::string localPath(const FS_BaseFont& font) {
  std::string path;
  font.getUri().getLocalPath().toUTF8String(path);
  return path;
}

// The font of the main pool read from the file; none when the service does not hold it.
FS_BaseFont* installedFont(FS_FontManager& m, const std::string& path) {
  QXCommonNS::QXMutex guard(FS_GetPoolLock());
  const std::string name = std::filesystem::path(path).filename().string();
  FS_BaseFont* same = nullptr;
  for (const auto& font : m.mainPool.getFonts()) {
    const std::string p = localPath(*font);
    if (p == path) return font.get();
    // The same file reached through another folder (a link).
    std::error_code ec;
    if (!same && std::filesystem::path(p).filename() == name && std::filesystem::equivalent(p, path, ec))
      same = font.get();
  }
  return same;
}

FS_FontRef lookUpFallback(FS_BaseFont& font, int code, int face) {
  FS_FontManager* m = FS_FindFontManager();
  if (!m) return {};
  const UnicodeString family = font.getFamilyName(0, face);
  const std::u16string name(family.getBuffer(), size_t(family.length()));
  for (const fpwin32::LinkedFontFace& linked :
       fpwin32::FindLinkedFaces(name, font.getWeight(face), font.isItalic(face), char32_t(code))) {
    FS_BaseFont* other = installedFont(*m, linked.path);
    if (!other || linked.index >= other->getFaceCount() || (other == &font && linked.index == face)) continue;
    QXError error;
    if (!other->loadFont(error, linked.index, nullptr) || !drawableType(other->getFaceFileType(linked.index)))
      continue;
    if (other->getGlyphID(code, false, linked.index) == GLYPH_ID_NONE) continue;
    return FS_FontRef(other, linked.index);
  }
  return {};
}

}  // namespace

FS_FontRef FS_BaseFont::findFallbackFace(int code, int face) {
  if (code < 0 || code > 0x10FFFF) return {};
  const uint64_t generation = FS_GetFontSetGeneration();
  const uint64_t key = (uint64_t(uint32_t(face)) << 32) | uint32_t(code);
  {
    std::lock_guard<std::mutex> g(fallbackMutex_);
    if (fallbackGeneration_ == generation)
      if (auto it = fallbackFaces_.find(key); it != fallbackFaces_.end()) return it->second;
  }
  const FS_FontRef found = lookUpFallback(*this, code, face);
  std::lock_guard<std::mutex> g(fallbackMutex_);
  if (fallbackGeneration_ != generation || fallbackFaces_.size() >= kMostFallbackAnswers) {
    fallbackFaces_.clear();
    fallbackGeneration_ = generation;
  }
  fallbackFaces_.emplace(key, found);
  return found;
}

namespace {

// Characters that only their own face can show: controls, and private-use code points, whose
// glyphs mean what each face (or the end-user-defined character font) makes them mean.
bool ownFaceOnly(int code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0xE000 && code <= 0xF8FF) || code >= 0xF0000;
}

}  // namespace

bool FS_FontInfo::getFallbackFont(int code, FS_FontInfo& out) const {
  if (!font_ || ownFaceOnly(code) || font_->getGlyphID(code, false, face_) != GLYPH_ID_NONE) return false;
  const FS_FontRef ref = font_->findFallbackFace(code, face_);
  if (ref.isEmpty()) return false;
  out.deleteFont();
  out.font_ = ref.font;
  out.face_ = ref.face;
  out.error_ = QXError();
  return true;
}

}  // namespace QXFontService_NS
