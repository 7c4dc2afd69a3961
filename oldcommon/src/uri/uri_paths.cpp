/*
 * Takes stored URIs apart, compares them, and finds the folders and shared libraries that belong
 * to a module. The string methods work directly on m_uri and its last slash, while the file checks
 * go through getLocalPath first. getModuleUri tries an environment variable, then the loaded
 * libraries, then fallback folders, and resolves the file name against the folder it found. A
 * handle from loadLibrary is meant for getProcAddress and then freeLibrary.
 */
#include <dlfcn.h>
#include "fpbase/lazy_library.h"
#include "fpbase/module_folder.h"
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unicode/locid.h>

#include "oldcommon/qlobject.h"
#include "oldcommon/qluri.h"
#include "uri_text.h"
#include "utf8_text.h"

namespace QelCommon {

using uri_text::startsWithIgnoreCase;

namespace {

// Environment variables are ignored until setModuleFolderVariablesEnabled turns them on.
std::atomic<bool> s_variablesEnabled{false};

// Empty text counts as ending with a slash, so the extension methods leave it alone.
bool endsWithSlash(const UnicodeString& s) { return s.isEmpty() || s.endsWith(u"/"); }

// The one naming rule of modules: "X.dll" is the shared library "libX.so" of the same folder.
std::string libraryFileOf(const std::string& path) {
  // "/opt/Foo.DLL" becomes "/opt/libFoo.so", since the ending is matched without case. Other names
  // pass unchanged.
  if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".dll") != 0) return path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size(), path.size() - folder.size() - 4);
  return folder + "lib" + name + ".so";
}

// Keeps the closing slash; a bare name has no folder and gives empty text.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Search {
  std::string wanted;
  std::string found;
};

// Called by dl_iterate_phdr for each loaded object; returning 1 ends the walk at the first match.
// wanted is compared with the bare file name, so it must not contain a folder.
int visit(dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<Search*>(data);
  // The main program is listed with an empty name and has no path to offer.
  if (!info->dlpi_name || !*info->dlpi_name) return 0;
  const std::string name = info->dlpi_name;
  const size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // The added dot lets "libX.so.2" match "libX.so" but keeps "libX.so2" out.
  if (base == s->wanted || base.rfind(s->wanted + ".", 0) == 0) {
    s->found = name;
    return 1;
  }
  return 0;
}

// This library's own folder: the place of the modules and files that come with it.
std::string ownFolder() {
  const std::string folder = fpbase::ModuleFolder(reinterpret_cast<const void*>(&ownFolder));
  if (folder.empty()) return fpbase::ProgramLibraryFolder();
  char real[4096];
  // realpath resolves symbolic links but drops the closing slash, which is added back. If it
  // fails, the unresolved folder is used.
  return realpath(folder.c_str(), real) ? folderOf(std::string(real) + "/") : folder;
}

}  // namespace

UnicodeString QLUri::getExtension() const {
  if (endsWithSlash(m_uri)) return UnicodeString();
  const int32_t slash = m_uri.lastIndexOf(u'/');
  const int32_t dot = m_uri.lastIndexOf(u'.');
  // A dot before the last slash belongs to a folder: "a.d/b" has no extension.
  if (dot < 0 || dot < slash) return UnicodeString();
  return UnicodeString(m_uri, dot);
}

// Swaps the extension and returns the old one, dot included. The new text must bring its own dot,
// and null just removes: "x/a.svg" with ".svgz" becomes "x/a.svgz" and returns ".svg".
UnicodeString QLUri::setExtension(const UnicodeString* extension) {
  if (endsWithSlash(m_uri)) return UnicodeString();
  const UnicodeString old = getExtension();
  m_uri.truncate(m_uri.length() - old.length());
  if (extension) m_uri.append(*extension);
  return old;
}

// A file URI goes through its local path, so "a%20b.txt" comes out as "a b.txt"; other URIs keep
// their escapes.
UnicodeString QLUri::getFileName() const {
  if (startsWithIgnoreCase(m_uri, u"file:")) {
    const UnicodeString path = getLocalPath();
    const int32_t sep = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return UnicodeString(path, sep + 1);
  }
  return UnicodeString(m_uri, m_uri.lastIndexOf(u'/') + 1);
}

UnicodeString QLUri::getBaseString() const {
  const int32_t slash = m_uri.lastIndexOf(u'/');
  QLUri folder;
  folder.m_uri = slash < 0 ? UnicodeString(u"./") : UnicodeString(m_uri, 0, slash + 1);
  return folder.getLocalPath();
}

const UnicodeString& QLUri::toDirectory() {
  toDirectory(m_uri, u'/');
  return m_uri;
}

// Changes text in place and also returns a copy. Empty text becomes a lone separator.
UnicodeString QLUri::toDirectory(UnicodeString& text, char16_t separator) {
  if (text.isEmpty() || text[text.length() - 1] != separator) text.append(separator);
  return text;
}

UnicodeString QLUri::getRelativeUri(const UnicodeString& base) const {
  const UnicodeString& target = m_uri;
  if (target.isEmpty() || base.isEmpty() || target.indexOf(u'/') < 0) return UnicodeString();
  UnicodeString baseFolder(base, 0, base.lastIndexOf(u'/') + 1);
  UnicodeString folder(target, 0, target.lastIndexOf(u'/') + 1);
  const UnicodeString file(target, folder.length());
  UnicodeString down;
  bool descended = false;
  while (!baseFolder.startsWith(folder)) {
    folder.truncate(folder.length() - 1);
    const int32_t slash = folder.lastIndexOf(u'/');
    if (slash < 0) return UnicodeString();
    UnicodeString segment(folder, slash + 1);
    down = segment.append(u'/').append(down);
    folder.truncate(slash + 1);
    descended = true;
  }
  const UnicodeString rest(baseFolder, folder.length());
  UnicodeString up;
  // Each folder of the base below the shared part costs one step up.
  for (int32_t i = 0; i < rest.length(); ++i)
    if (rest[i] == u'/') up.append(u"../");
  if (descended) up.append(down);
  return up.append(file);
}

// Compares the path text without case and never looks at the disk, so two links to one file count
// as different. The root locale keeps the lowering independent of the user's language.
bool QLUri::isSameFile(const QLUri& other) const {
  if (!isFile() || !other.isFile()) return false;
  UnicodeString a = getLocalPath(), b = other.getLocalPath();
  a.toLower(icu::Locale::getRoot());
  b.toLower(icu::Locale::getRoot());
  return a == b;
}

bool QLUri::isFileExists() const { return isFileExists(detail::toUtf8(getLocalPath()).c_str()); }
// F_OK tests only existence, so folders pass too; getModuleUri relies on that.
bool QLUri::isFileExists(const char* path) { return path && access(path, F_OK) == 0; }
bool QLUri::isFileExists(const char16_t* path) { return path && isFileExists(detail::toUtf8(UnicodeString(path)).c_str()); }

void QLUri::setModuleFolderVariablesEnabled(bool enabled) { s_variablesEnabled = enabled; }

QLUri QLUri::getModuleUri(const char* module, const char* file, const char* variable) {
  UnicodeString folder;
  if (variable && *variable && s_variablesEnabled) {
    QLMutex guard;
    // getenv returns a pointer into the environment, so the value is used up while guard is in
    // scope. A value that names no existing local path is ignored, and the search goes on.
    if (const char* value = std::getenv(variable)) {
      const QLUri uri(UnicodeString::fromUTF8(value), URISTR_AUTO);
      if (uri.isFile() && uri.isFileExists()) folder = uri.getLocalPath();
    }
  }
  if (folder.isEmpty() && module && *module) {
    // Only libraries already loaded can be found; otherwise the program's library folder is used.
    Search search{libraryFileOf(module), {}};
    dl_iterate_phdr(visit, &search);
    folder = UnicodeString::fromUTF8(search.found.empty() ? fpbase::ProgramLibraryFolder() : folderOf(search.found));
  }
  // Without a folder the files are this library's neighbours, never names the loader or the
  // current folder would choose.
  if (folder.isEmpty()) folder = UnicodeString::fromUTF8(ownFolder());
  const UnicodeString name = file ? UnicodeString::fromUTF8(file) : UnicodeString();
  if (!name.isEmpty()) {
    // resolve drops whatever follows the last slash, so without this "/opt/m" and "f.txt" would
    // give "/opt/f.txt".
    if (!folder.endsWith(u"/") && !folder.endsWith(u"\\")) folder.append(u'/');
    return QLUri(QLUri(folder, URISTR_AUTO), name, URISTR_AUTO);
  }
  // The length check keeps the root "/" from becoming empty.
  if (folder.length() > 1 && (folder.endsWith(u"/") || folder.endsWith(u"\\"))) folder.truncate(folder.length() - 1);
  return QLUri(folder, URISTR_AUTO);
}

void* QLUri::loadLibrary() const {
  const std::string path = libraryFileOf(detail::toUtf8(getLocalPath()));
  std::string reason;
  return fpbase::openLibrary(path, reason);  // only a full path, its bytes checked first
}

// dlsym takes a null handle as a search through all global symbols, so null must be stopped here.
void* QLUri::getProcAddress(void* module, const char* name) { return module && name ? dlsym(module, name) : nullptr; }

void QLUri::freeLibrary(void* module) {
  if (module) dlclose(module);
}

}  // namespace QelCommon
