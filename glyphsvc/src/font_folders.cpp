#include "font_folders.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <unicode/locid.h>

namespace QXFontService_NS {

namespace fs = std::filesystem;

namespace {

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

using DirEntry = FS_FolderEntry;

// The text in upper (or lower) case as the default locale's case mapping
// gives it; ASCII text without the letters whose case a Turkic locale maps
// otherwise is mapped here, without ICU's case mapping.
UnicodeString caseMapped(UnicodeString text, bool upper) {
  bool ascii = true, dotted = false;
  const char16_t* read = text.getBuffer();
  for (int32_t i = 0, n = read ? text.length() : 0; i < n && ascii; ++i) {
    const char16_t c = read[i];
    ascii = c < 0x80;
    dotted = dotted || c == u'i' || c == u'I';
  }
  if (ascii && dotted) {
    const char* lang = icu::Locale::getDefault().getLanguage();
    ascii = std::strcmp(lang, "tr") != 0 && std::strcmp(lang, "az") != 0;
  }
  if (!ascii) return upper ? text.toUpper() : text.toLower();
  const int32_t n = text.length();
  char16_t* units = text.getBuffer(-1);
  if (!units) return upper ? text.toUpper() : text.toLower();
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = units[i];
    if (upper && c >= u'a' && c <= u'z') units[i] = static_cast<char16_t>(c - 32);
    if (!upper && c >= u'A' && c <= u'Z') units[i] = static_cast<char16_t>(c + 32);
  }
  text.releaseBuffer(n);
  return text;
}

// The entries of a folder in name order; none when it cannot be listed.
// Only folders and regular files are reported: a device or a pipe is never
// opened as a font. A folder unchanged since the index listed it is not read.
std::vector<DirEntry> listFolder(const UnicodeString& localPath, FS_FontIndex* index) {
  std::vector<DirEntry> out;
  const std::string path = utf8(localPath);
  FS_FileStamp stamp;
  const bool stamped = index && FS_StampOf(path, stamp);
  if (stamped && index->findFolder(path, stamp, out)) return out;
  std::error_code ec;
  fs::directory_iterator it(fs::path(path), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    DirEntry d;
    d.name = it->path().filename().string();
    if (it->is_directory(e2)) {
      d.directory = true;
    } else if (!it->is_regular_file(e2)) {
      continue;
    }
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  FS_FileStamp after;
  if (stamped && !ec && FS_StampOf(path, after) && after == stamp) index->putFolder(path, stamp, out);
  return out;
}

// Which folder a path names, links followed: its device and inode, without resolving the path
// itself; the path when it cannot be had.
std::string folderIdentity(const UnicodeString& localPath) {
  const std::string path = utf8(localPath);
  FS_FileStamp stamp;
  if (!FS_StampOf(path, stamp)) return path;
  return std::to_string(stamp.device) + ":" + std::to_string(stamp.inode);
}

// False for a file name whose extension is plainly none of the font files' (ASCII, not in the
// table), so that it is not turned into a key; true when the key must tell.
bool mayBeFontFile(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  char ext[8];
  const size_t n = name.size() - dot;
  if (n > sizeof ext) return true;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[dot + i]);
    if (c >= 0x80) return true;
    ext[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return FS_GetFontExtensionTypes().count(UnicodeString(ext, static_cast<int32_t>(n), US_INV)) != 0;
}

}  // namespace

// -- FS_FontNameKey --------------------------------------------------------

FS_FontNameKey FS_FontNameKey::fromFontName(const UnicodeString& name) {
  FS_FontNameKey k;
  k.name_ = name;
  // Spaces and hyphens taken out in place.
  UnicodeString key(name);
  const int32_t n = key.length();
  if (char16_t* units = key.getBuffer(-1)) {
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
      if (units[i] != u' ' && units[i] != u'-' && units[i] != u'\u3000') units[kept++] = units[i];
    key.releaseBuffer(kept);
  }
  k.key_ = caseMapped(std::move(key), true);
  return k;
}

FS_FontNameKey FS_FontNameKey::fromFileName(const UnicodeString& name) {
  FS_FontNameKey k;
  k.name_ = name;
  k.key_ = caseMapped(name, false);
  return k;
}

UnicodeString FS_FontNameKey::getExtension() const {
  int32_t dot = key_.lastIndexOf(u'.');
  if (dot < 0) return UnicodeString();
  return UnicodeString(key_, dot);
}

// -- FS_FontFolder ---------------------------------------------------------

FS_FontFolder::FS_FontFolder(const QXUri& folder, bool recursive_)
    : QXUri(folder), recursive(recursive_) {
  toDirectory();
}

FS_FontFolder::FS_FontFolder(const UnicodeString& path, bool recursive_)
    : FS_FontFolder(QXUri(path), recursive_) {}

FS_FontFolder::FS_FontFolder(const FS_FontFolder& other)
    : QXUri(other), recursive(other.recursive), aliasEntries(other.aliasEntries) {
  for (const auto& [key, e] : other.fileSettings) {
    FS_FontEntry& c = fileSettings[key];
    c.glyphList = e.glyphList;
    c.skipGlyphNameMapping = e.skipGlyphNameMapping;
    c.exclude = e.exclude;
    c.useZeroGlyphId = e.useZeroGlyphId;
    c.fontSizeAdjust = e.fontSizeAdjust;
    c.baselineAdjust = e.baselineAdjust;
    if (e.unicodeRange) c.unicodeRange = std::make_unique<QXCommonNS::QXUnicodeRange>(*e.unicodeRange);
  }
}

FS_FontFolder::~FS_FontFolder() = default;

FS_FontEntry& FS_FontFolder::getFontEntry(const FS_FontNameKey& file) { return fileSettings[file]; }

const FS_FontEntry* FS_FontFolder::findFontEntry(const UnicodeString& fileName) const {
  auto it = fileSettings.find(FS_FontNameKey::fromFileName(fileName));
  return it == fileSettings.end() ? nullptr : &it->second;
}

bool FS_FontFolder::isExcluded(const FS_FontNameKey& file) const {
  auto it = fileSettings.find(file);
  return it != fileSettings.end() && it->second.exclude;
}

UnicodeString FS_FontFolder::getIndexPath() const {
  UnicodeString path = getLocalPath();
  if (path.isEmpty()) path = toString();
  return path.toLower();
}

// -- file types ------------------------------------------------------------

const std::map<UnicodeString, FS_FontFileType>& FS_GetFontExtensionTypes() {
  static const std::map<UnicodeString, FS_FontFileType> table = {
      {UnicodeString(u".afm"), FS_FILE_AFM},      {UnicodeString(u".pfm"), FS_FILE_PFM},
      {UnicodeString(u".ttf"), FS_FILE_TRUETYPE}, {UnicodeString(u".ttc"), FS_FILE_TTC},
      {UnicodeString(u".otf"), FS_FILE_OPENTYPE}, {UnicodeString(u".dfont"), FS_FILE_DFONT},
  };
  return table;
}

namespace {

// Whether the stream's next four bytes are "OTTO"; the position is kept.
bool startsWithOtto(std::istream& in) {
  in.clear();
  std::streampos at = in.tellg();
  char tag[4] = {};
  in.read(tag, 4);
  bool otto = in.gcount() == 4 && tag[0] == 'O' && tag[1] == 'T' && tag[2] == 'T' && tag[3] == 'O';
  in.clear();
  if (at != std::streampos(-1)) in.seekg(at);
  return otto;
}

}  // namespace

FS_FontFileType FS_DetectFontFileType(const UnicodeString& extension, int hint,
                                      std::istream* stream) {
  if (hint == 11 || hint == 12) {
    return stream && startsWithOtto(*stream) ? FS_FILE_OPENTYPE : FS_FILE_TRUETYPE;
  }
  const auto& table = FS_GetFontExtensionTypes();
  auto it = table.find(extension);
  FS_FontFileType type = it != table.end() ? it->second : (hint == 13 ? FS_FILE_TRUETYPE : FS_FILE_NONE);
  if (stream) {
    if (type == FS_FILE_TRUETYPE && startsWithOtto(*stream)) {
      type = FS_FILE_OPENTYPE;
    } else if ((type == FS_FILE_OPENTYPE || type == FS_FILE_OPENTYPE_CID) && !startsWithOtto(*stream)) {
      type = FS_FILE_TRUETYPE;
    }
  }
  return type;
}

// -- FS_FontFolderList -----------------------------------------------------

bool FS_FontFolderList::addFontFolder(std::unique_ptr<FS_FontFolder>& folder, size_t* position) {
  if (!folder) return false;
  UnicodeString key = folder->getIndexPath();
  if (folderIndex_.count(key)) return false;
  FS_FontFolder* f = folder.get();
  if (position && *position <= folders_.size()) {
    folders_.insert(folders_.begin() + static_cast<std::ptrdiff_t>(*position), std::move(folder));
    ++*position;
  } else {
    folders_.push_back(std::move(folder));
  }
  folderIndex_[key] = f;
  return true;
}

FS_FontFolder* FS_FontFolderList::findFontFolder(const QXUri& folder) const {
  auto it = folderIndex_.find(FS_FontFolder(folder, false).getIndexPath());
  return it == folderIndex_.end() ? nullptr : it->second;
}

void FS_FontFolderList::clear() {
  folderIndex_.clear();
  folders_.clear();
}

void FS_FontFolderList::scanFontFolders(FS_FolderScanSink& sink) {
  const auto& extensions = FS_GetFontExtensionTypes();
  // The folders walked (by what they are, not by path): a link back to a folder above is
  // not followed again.
  std::set<std::string> walked;
  for (size_t i = 0; i < folders_.size(); ++i) {
    FS_FontFolder* folder = folders_[i].get();
    UnicodeString local = folder->getLocalPath();
    walked.insert(folderIdentity(local));
    size_t insertAt = i + 1;
    for (const DirEntry& e : listFolder(local, sink.index)) {
      if (e.directory) {
        if (!folder->recursive || e.name.empty() || e.name[0] == '.') continue;
        QXUri subUri(*folder, UnicodeString::fromUTF8(e.name), QXUri::FILE_PATH);
        auto sub = std::make_unique<FS_FontFolder>(subUri, true);
        std::string real = folderIdentity(sub->getLocalPath());
        if (walked.count(real)) continue;
        if (addFontFolder(sub, &insertAt)) walked.insert(real);
        continue;
      }
      if (!mayBeFontFile(e.name)) continue;
      FS_FontNameKey key = FS_FontNameKey::fromFileName(UnicodeString::fromUTF8(e.name));
      if (!extensions.count(key.getExtension())) continue;
      if (folder->isExcluded(key)) continue;
      sink.fontFile(*folder, key);
    }
    // The sink may have added folders at the end; the index still holds.
    sink.folderScanned(*folders_[i]);
  }
}

int FS_FontFolderList::addFontFolderPath(const QXUri& folderUri, FS_FolderScanSink& sink) {
  if (findFontFolder(folderUri)) return 0;
  auto owned = std::make_unique<FS_FontFolder>(folderUri, false);
  FS_FontFolder* folder = owned.get();
  if (!addFontFolder(owned)) return 0;
  const auto& extensions = FS_GetFontExtensionTypes();
  int count = 0;
  for (const DirEntry& e : listFolder(folder->getLocalPath(), sink.index)) {
    if (e.directory) continue;
    FS_FontNameKey key = FS_FontNameKey::fromFileName(UnicodeString::fromUTF8(e.name));
    if (!extensions.count(key.getExtension())) continue;
    if (sink.fontFile(*folder, key)) ++count;
  }
  return count;
}

}  // namespace QXFontService_NS
