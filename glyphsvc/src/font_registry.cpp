/*
 * Turns font files into font objects and feeds the fonts listed in the system registry to a folder
 * scan sink. A file is tried in order of cost: first from the answers kept in the index, then from
 * its kept bytes, then from the file itself, whose result goes back into the index.
 * FS_FontFromKeptAnswers must run before FS_ReadFontFile, because it fills the lookup record (URI,
 * local path, stamp, kept entry) that the second step relies on. The registry functions have a
 * variant for builds without a registry, which reports every key as missing.
 */
#include "font_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <istream>
#include <memory>
#include <string>

#include "afm_file.h"
#include "collection_font.h"
#include "dfont_font.h"
#include "font_index.h"
#include "opentype_font.h"
#include "pfm_file.h"
#include "truetype_font.h"

#if FORMPEN_HAVE_PLATFORM_WIN32
#include "win32/registry.h"
#endif

namespace QXFontService_NS {

using QXCommonNS::QXPtr;

// The empty pointer stands for both an unknown type and a constructor that threw, so callers have
// one failure to test.
QXPtr<FS_BaseFont> FS_CreateFontObject(FS_FontFileType type, const QXUri& uri, FS_FontFolder* folder) {
  try {
    switch (type) {
      case FS_FILE_TRUETYPE: return QXPtr<FS_BaseFont>(new FS_TrueType(uri, folder));
      case FS_FILE_TTC: return QXPtr<FS_BaseFont>(new FS_TrueTypeCollection(uri, folder));
      case FS_FILE_OPENTYPE:
      case FS_FILE_OPENTYPE_CID: return QXPtr<FS_BaseFont>(new FS_OpenType(uri, folder));
      case FS_FILE_DFONT: return QXPtr<FS_BaseFont>(new FS_DFont(uri, folder));
      case FS_FILE_AFM: return QXPtr<FS_BaseFont>(new FS_Type1AFM(uri, folder));
      case FS_FILE_PFM: return QXPtr<FS_BaseFont>(new FS_Type1PFM(uri, folder));
      default: return QXPtr<FS_BaseFont>();
    }
  } catch (...) {
    return QXPtr<FS_BaseFont>();
  }
}

namespace {

QXPtr<FS_BaseFont> readFontFrom(std::istream& stream, const QXUri& uri, FS_FontFolder& folder,
                                const FS_FontNameKey& file, bool eudc, std::vector<QXError>& errors) {
  // The type is decided from the extension and the stream's content together; the same stream then
  // goes on to the font's own reading.
  FS_FontFileType type = FS_DetectFontFileType(file.getExtension(), eudc ? 13 : 0, &stream);
  QXPtr<FS_BaseFont> font = FS_CreateFontObject(type, uri, &folder);
  if (!font) return font;
  QXError error;
  bool ok = font->readFont(error, &stream);
  // Success and error are separate: a font can be read and still leave an error, in which case the
  // caller gets both.
  if (error.getErrorCode() != 0) errors.push_back(error);
  if (!ok) return QXPtr<FS_BaseFont>();
  return font;
}

// Kept answers: the file type, whether it was read as an EUDC font, then the font's own.
std::string keptAnswers(FS_BaseFont& font, bool eudc) {
  std::string own;
  // The empty string means that nothing can be kept in this form; the caller then keeps the file's
  // bytes instead.
  if (!font.keepAnswers(own) || own.empty()) return std::string();
  std::string out;
  out.push_back(static_cast<char>(font.getFontFileType()));
  out.push_back(eudc ? 1 : 0);
  return out + own;
}

QXPtr<FS_BaseFont> fontFromAnswers(const std::string& answers, const QXUri& uri, FS_FontFolder& folder, bool eudc,
                                   bool checkFile) {
  // Two leading bytes and at least one of the font's own are needed. The flag must match because
  // type detection is given another argument for EUDC files, so the answers of one kind do not
  // stand for the other.
  if (answers.size() < 3 || answers[1] != (eudc ? 1 : 0)) return QXPtr<FS_BaseFont>();
  // The step through unsigned char keeps a value above 127 from turning negative where char is
  // signed.
  const auto type = static_cast<FS_FontFileType>(static_cast<unsigned char>(answers[0]));
  QXPtr<FS_BaseFont> font = FS_CreateFontObject(type, uri, &folder);
  // The new object must report the type the answers were kept for; otherwise they are refused and
  // the file is read.
  if (!font || font->getFontFileType() != type) return QXPtr<FS_BaseFont>();
  if (!font->readKeptAnswers(std::string_view(answers).substr(2), checkFile)) return QXPtr<FS_BaseFont>();
  return font;
}

}  // namespace

QXPtr<FS_BaseFont> FS_FontFromKeptAnswers(FS_FontFolder& folder, const FS_FontNameKey& file, bool eudc,
                                          FS_FontIndex* index, FS_KeptLookup& lookup) {
  // Reset and given its URI and path before anything can fail, because FS_ReadFontFile uses them
  // even when there is no index or stamp.
  lookup = FS_KeptLookup();
  lookup.uri = QXUri(folder, file.getName(), QXUri::FILE_PATH);
  lookup.uri.getLocalPath().toUTF8String(lookup.local);
  bool regular = false;
  // Leaving here keeps stamped false, which sends FS_ReadFontFile to the plain stream without
  // touching the index.
  if (!index || !FS_StampOf(lookup.local, lookup.stamp, nullptr, &regular) || !regular) return QXPtr<FS_BaseFont>();
  lookup.stamped = true;
  // Unchanged since it was registered: the index is the user's own, so its answer stands on
  // the file's stamp; only on a file system whose stamps may not show a file copied over
  // another is it held against the file first.
  lookup.kept = index->findFile(lookup.local, lookup.stamp);
  lookup.checkFile = lookup.kept && !fpbase::StampShowsReplacement(lookup.local, lookup.stamp);
  // An entry without answers may still hold bytes; it stays in the lookup for FS_ReadFontFile to
  // try.
  if (!lookup.kept || lookup.kept->answers.empty()) return QXPtr<FS_BaseFont>();
  // What reading found, kept: the file is read at the font's first use.
  return fontFromAnswers(lookup.kept->answers, lookup.uri, folder, eudc, lookup.checkFile);
}

QXPtr<FS_BaseFont> FS_ReadFontFile(FS_FontFolder& folder, const FS_FontNameKey& file, bool eudc,
                                   std::vector<QXError>& errors, FS_FontIndex* index, const FS_KeptLookup& lookup) {
  const std::string& local = lookup.local;
  if (index && lookup.stamped) {
    // Kept bytes are read again as the file's. Answers that gave no font, or bytes that
    // are not the file's or read as no font, are dropped: the file is read again and its
    // answer kept in their place.
    const std::shared_ptr<const FS_FileBytes>& kept = lookup.kept;
    if (kept && kept->answers.empty() && (!lookup.checkFile || FS_KeptBytesAreTheFiles(local, lookup.stamp, *kept))) {
      FS_KeptFileBuf buf(kept);
      std::istream in(&buf);
      // Collected apart from the caller's list, so that a failed try with kept bytes does not
      // report errors that the second reading would report again.
      std::vector<QXError> found;
      QXPtr<FS_BaseFont> font = readFontFrom(in, lookup.uri, folder, file, eudc, found);
      // A font is not enough: if the buffer reports a miss, the result is dropped and the file is
      // read.
      if (!buf.missed() && font) {
        errors.insert(errors.end(), found.begin(), found.end());
        return font;
      }
    }
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QXPtr<FS_BaseFont>();
    struct stat st {};
    // Asked of the open descriptor, since the path may name something else by now than when it was
    // stamped.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return QXPtr<FS_BaseFont>();
    }
    // The descriptor is handed to the buffer here; nothing below closes it in this function.
    FS_RecordingFileBuf buf(fd, static_cast<uint64_t>(st.st_size));
    std::istream in(&buf);
    // The list may already hold errors of other files, so only growth counts: 3 before and 3 after
    // means that this reading was free of errors.
    const size_t before = errors.size();
    QXPtr<FS_BaseFont> font = readFontFrom(in, lookup.uri, folder, file, eudc, errors);
    // Stamped again after reading. The stamp follows the path while st describes the open file, so
    // comparing both also notices a path that was switched to another file and back. A mismatch
    // only keeps the result out of the index; the font is still returned.
    FS_FileStamp after;
    // Kept only when the file read is the one stamped and stayed so; the answers only
    // of a reading that recorded no error.
    if (FS_StampOf(local, after) && after == lookup.stamp && after.size == static_cast<uint64_t>(st.st_size) &&
        after.inode == static_cast<uint64_t>(st.st_ino)) {
      std::shared_ptr<FS_FileBytes> bytes = buf.takeBytes();
      // A font read with errors is stored as bytes without answers. The next build therefore reads
      // it again from those bytes and reports the same errors, which answers alone would not do.
      if (font && errors.size() == before) bytes->answers = keptAnswers(*font, eudc);
      // Answers make the bytes needless, as the font reads its file at first use, so the entry is
      // kept small.
      if (!bytes->answers.empty()) {
        bytes->ranges.clear();
        bytes->storage.reset();
      }
      index->putFile(local, lookup.stamp, std::move(bytes));
    }
    return font;
  }
  // Without an index or a stamp the file is read directly and nothing is kept.
  std::unique_ptr<std::istream> stream(lookup.uri.getIStream());
  if (!stream) return QXPtr<FS_BaseFont>();
  return readFontFrom(*stream, lookup.uri, folder, file, eudc, errors);
}

QXPtr<FS_BaseFont> FS_CreateFontFromFile(FS_FontFolder& folder, const FS_FontNameKey& file, bool eudc,
                                         std::vector<QXError>& errors, FS_FontIndex* index) {
  // One record passes through both steps, so the path and stamp are worked out once and the second
  // step judges the same entry as the first.
  FS_KeptLookup lookup;
  if (QXPtr<FS_BaseFont> font = FS_FontFromKeptAnswers(folder, file, eudc, index, lookup)) return font;
  return FS_ReadFontFile(folder, file, eudc, errors, index, lookup);
}

// -- registry --------------------------------------------------------------

#if FORMPEN_HAVE_PLATFORM_WIN32

namespace {

HKEY rootKey(FS_RegistryRoot root) {
  return root == FS_RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Closes the key when the scope ends.
struct KeyGuard {
  HKEY key = nullptr;
  ~KeyGuard() {
    if (key) RegCloseKey(key);
  }
};

// Values of other types, REG_EXPAND_SZ among them, are listed without text.
bool isText(DWORD type) { return type == REG_SZ || type == REG_MULTI_SZ; }

}  // namespace

bool FS_ReadRegistryValues(FS_RegistryRoot root, const UnicodeString& subKey,
                           std::vector<FS_RegistryValue>& values) {
  values.clear();
  KeyGuard k;
  // A copy, because getTerminatedBuffer may change the string to append its NUL.
  UnicodeString path(subKey);
  if (RegOpenKeyExW(rootKey(root), reinterpret_cast<LPCWSTR>(path.getTerminatedBuffer()), 0, KEY_READ,
                    &k.key) != ERROR_SUCCESS)
    return false;
  DWORD maxName = 0;
  if (RegQueryInfoKeyW(k.key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  // The reported maximum does not count the terminating NUL, hence one more unit.
  std::vector<char16_t> name(maxName + 1);
  for (DWORD index = 0;; ++index) {
    // cch goes in as the room and comes out as the name's length. It is set anew for each value;
    // otherwise a short name would leave too little room for the next one.
    DWORD cch = maxName + 1, type = 0, size = 0;
    LSTATUS rc = RegEnumValueW(k.key, index, name.data(), &cch, nullptr, &type, nullptr, &size);
    // The end of the list also arrives as a status other than success; the values gathered so far
    // are kept.
    if (rc != ERROR_SUCCESS) break;
    FS_RegistryValue v;
    v.name = UnicodeString(name.data(), static_cast<int32_t>(cch));
    v.type = type;
    if (isText(type)) {
      // Two more units than the data, so that even data without its NUL
      // ends as a string.
      std::vector<char16_t> buf(size / 2 + 2 + (size & 1), 0);
      // The data size, not the buffer's: 10 bytes give a buffer of 7 units, of which the call may
      // fill 5, so the last two stay zero. If the data has grown since the first call, this one
      // fails and the value is skipped.
      DWORD cb = size;
      cch = maxName + 1;
      if (RegEnumValueW(k.key, index, name.data(), &cch, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                        &cb) != ERROR_SUCCESS ||
          !isText(type))
        continue;
      // The value may have been rewritten between the two calls, so the type that came with the
      // data counts.
      v.type = type;
      v.text = std::move(buf);
    }
    values.push_back(std::move(v));
  }
  return true;
}

bool FS_QueryRegistryString(FS_RegistryRoot root, const UnicodeString& subKey,
                            const UnicodeString& valueName, UnicodeString& value) {
  KeyGuard k;
  UnicodeString path(subKey), name(valueName);
  if (RegOpenKeyExW(rootKey(root), reinterpret_cast<LPCWSTR>(path.getTerminatedBuffer()), 0, KEY_READ,
                    &k.key) != ERROR_SUCCESS)
    return false;
  LPCWSTR n = reinterpret_cast<LPCWSTR>(name.getTerminatedBuffer());
  DWORD type = 0, size = 0;
  // Only REG_SZ is accepted, and the type is checked again with the data below. The output string
  // is left untouched on every failure.
  if (RegQueryValueExW(k.key, n, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return false;
  std::vector<char16_t> buf(size / 2 + 2 + (size & 1), 0);
  DWORD cb = size;
  if (RegQueryValueExW(k.key, n, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  // Ends at the first NUL, so the spare units and any stored terminator do not become part of the
  // string.
  value = UnicodeString(buf.data());
  return true;
}

#else  // no registry on this build: every key is missing

bool FS_ReadRegistryValues(FS_RegistryRoot, const UnicodeString&, std::vector<FS_RegistryValue>& values) {
  values.clear();
  return false;
}

bool FS_QueryRegistryString(FS_RegistryRoot, const UnicodeString&, const UnicodeString&, UnicodeString&) {
  return false;
}

#endif

void FS_ReadFontRegistry(const UnicodeString& subKey, FS_FontFolderList& folders, FS_FolderScanSink& sink) {
  std::vector<FS_RegistryValue> values;
  UnicodeString path = UnicodeString(u"software\\microsoft\\windows nt\\currentversion\\") + subKey;
  if (!FS_ReadRegistryValues(FS_RegistryRoot::LocalMachine, path, values)) return;
  const auto& extensions = FS_GetFontExtensionTypes();
  for (const FS_RegistryValue& v : values) {
    // Skips the values that were listed without text.
    if (v.text.empty()) continue;
    UnicodeString file;
    if (v.type == FS_REG_SZ) {
      file = UnicodeString(v.text.data());
    } else if (v.type == FS_REG_MULTI_SZ) {
      // The type letter and its NUL, then the metrics file.
      if (v.text.size() < 3) continue;
      // Unit 0 is the letter and unit 1 its NUL, so the path starts at unit 2. The spare zero
      // units at the end of the buffer guarantee that it is terminated.
      file = UnicodeString(v.text.data() + 2);
    } else {
      continue;
    }
    QXUri uri(file);
    if (!uri.isAbsolute() || !uri.isFile() || !uri.isFileExists()) continue;
    // Serves first as a key for the search below and becomes the real folder only if the list has
    // none like it.
    auto owned = std::make_unique<FS_FontFolder>(QXUri(uri.getBaseString(), QXUri::FILE_PATH), false);
    FS_FontNameKey key = FS_FontNameKey::fromFileName(uri.getFileName());
    // Tested before the folder is added, so that a file of an unsupported type does not bring its
    // folder into the list.
    if (!extensions.count(key.getExtension())) continue;
    FS_FontFolder* folder = folders.findFontFolder(*owned);
    if (!folder) {
      // The plain pointer is taken before the call, since owned may be empty once the list has
      // taken the folder.
      folder = owned.get();
      if (!folders.addFontFolder(owned)) continue;
    }
    if (folder->isExcluded(key)) continue;
    // The answer is not used: a file that gives no font does not stop the remaining values.
    sink.fontFile(*folder, key);
  }
}

}  // namespace QXFontService_NS
