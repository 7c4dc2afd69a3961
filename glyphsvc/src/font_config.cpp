#include "font_config.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "config_diag.h"
#include "corelib/qxchar.h"
#include "corelib/qxutil.h"
#include "corelib/qxvalue.h"
#include "corelib/qxxml.h"
#include "fpbase/module_folder.h"

#if FORMPEN_HAVE_PLATFORM_WIN32
#include "win32/shell_folders.h"
#endif

namespace QXFontService_NS {

using QXCommonNS::QXName;
using QXCommonNS::QXParser;
using QXCommonNS::QXPtr;
using QXCommonNS::QXValue;
using QXCommonNS::QXXmlParser;

namespace {

constexpr size_t kEnvLimit = 1024;

// The variable as read, empty when unset or too long.
UnicodeString configVariable() {
  const char* v = std::getenv("QXFS10_FONT_CONFIGFILE");
  if (!v || std::strlen(v) >= kEnvLimit) return UnicodeString();
  return UnicodeString::fromUTF8(v);
}

bool endsWithNoCase(const UnicodeString& s, const char16_t* ext) {
  UnicodeString e(ext);
  return s.length() >= e.length() && UnicodeString(s, s.length() - e.length()).caseCompare(e, U_FOLD_CASE_DEFAULT) == 0;
}

// The name with its extension replaced (appended when it has none).
UnicodeString withExtension(const UnicodeString& name, const char16_t* ext) {
  int32_t dot = name.lastIndexOf(u'.');
  UnicodeString out = dot < 0 ? name : UnicodeString(name, 0, dot);
  return out + ext;
}

class ConfigReader {
public:
  ConfigReader(FS_FontConfiguration& config, QXXmlParser& parser)
      : c_(config), p_(parser), path_(config.configUri.getLocalPath()) {}

  void readDocument() {
    for (;;) {
      QXXmlParser::EventType ev = p_.next();
      if (ev == QXXmlParser::END_DOCUMENT) return;
      if (ev != QXXmlParser::START_TAG) continue;
      if (name() != u"font-config") throwConfigDiagnostic(FS_CONFIG_UNEXPECTED_START, name(), path_);
      readRoot();
      return;
    }
  }

private:
  using Accept = std::function<bool(const UnicodeString&)>;

  UnicodeString name() const { return p_.getName().toString(); }
  UnicodeString attr(const char16_t* n) const { return p_.getAttributeValue(QXName(), QXName(UnicodeString(n))); }

  [[noreturn]] void fail(int code, const UnicodeString& element, const char16_t* attribute,
                         const UnicodeString& value = UnicodeString()) const {
    if (code == FS_CONFIG_EMPTY_VALUE) throwConfigDiagnostic(code, element, attribute, path_);
    throwConfigDiagnostic(code, element, attribute, value, path_);
  }

  UnicodeString required(const UnicodeString& element, const char16_t* attribute) const {
    UnicodeString v = attr(attribute);
    if (v.isEmpty()) fail(FS_CONFIG_EMPTY_VALUE, element, attribute);
    return v;
  }

  // A value that must be a file name without folder.
  void checkBaseName(const UnicodeString& element, const char16_t* attribute, const UnicodeString& v) const {
    if (QXUri(v).getFileName() != v) fail(FS_CONFIG_NOT_BASE_NAME, element, attribute, v);
  }

  bool boolean(const UnicodeString& element, const char16_t* attribute, const UnicodeString& v) const {
    int b = parseBooleanValue(v);
    if (b == 2) fail(FS_CONFIG_INVALID_VALUE, element, attribute, v);
    return b == 1;
  }

  int32_t integer(const UnicodeString& element, const char16_t* attribute, const UnicodeString& v) const {
    QXValue value = QXParser::parse(v, 0);
    if (!value.isInteger()) fail(FS_CONFIG_NOT_AN_INTEGER, element, attribute, v);
    return value.getIntegerValue();
  }

  // A number, divided by 100 when "%" follows it.
  static double length(const UnicodeString& v) {
    int32_t pos = 0;
    double n = QXCommonNS::QXUtil::parseNumber(v, pos);
    if (pos > 0 && pos < v.length() && v.charAt(pos) == u'%') n /= 100;
    return n;
  }

  // Takes events up to this element's end tag; a start tag goes to accept,
  // which reads the child or answers false.
  void children(const UnicodeString& own, const Accept& accept) {
    for (;;) {
      QXXmlParser::EventType ev = p_.next();
      if (ev == QXXmlParser::END_DOCUMENT) return;
      if (ev == QXXmlParser::START_TAG) {
        UnicodeString n = name();
        if (!accept || !accept(n)) throwConfigDiagnostic(FS_CONFIG_UNEXPECTED_START, n, path_);
      } else if (ev == QXXmlParser::END_TAG) {
        if (name() != own) throwConfigDiagnostic(FS_CONFIG_UNEXPECTED_END, name(), path_);
        return;
      }
    }
  }

  void noChildren(const UnicodeString& own) { children(own, Accept()); }

  static bool isNameProcessingMode(const UnicodeString& v) {
    return v == u"default" || v == u"windows-name" || v == u"windows";
  }

  void readRoot() {
    const UnicodeString el(u"font-config");
    UnicodeString npm = attr(u"name-processing-mode");
    if (!npm.isEmpty() && !isNameProcessingMode(npm)) fail(FS_CONFIG_INVALID_VALUE, el, u"name-processing-mode", npm);
    UnicodeString omm = attr(u"otf-metrics-mode");
    if (omm == u"windows") {
      c_.otfMetricsWindows = true;
    } else if (omm == u"typographic") {
      c_.otfMetricsWindows = false;
    } else if (!omm.isEmpty()) {
      fail(FS_CONFIG_INVALID_VALUE, el, u"otf-metrics-mode", omm);
    }
    UnicodeString upf = attr(u"use-preferred-family");
    if (!upf.isEmpty()) c_.usePreferredFamily = boolean(el, u"use-preferred-family", upf);
    UnicodeString wr = attr(u"windows-registry");
    if (wr == u"enable") {
      c_.useWindowsRegistry = true;
    } else if (wr == u"disable") {
      c_.useWindowsRegistry = false;
    } else if (!wr.isEmpty()) {
      fail(FS_CONFIG_INVALID_VALUE, el, u"windows-registry", wr);
    }

    // An attribute given stands for its element.
    bool npmDone = !npm.isEmpty(), ommDone = !omm.isEmpty(), wrDone = !wr.isEmpty();
    bool folderSeen = false, eudcDone = false;
    children(el, [&](const UnicodeString& n) {
      if (n == u"name-processing-mode" && !npmDone && !folderSeen) {
        npmDone = true;
        readNameProcessingMode();
      } else if (n == u"otf-metrics-mode" && !ommDone) {
        ommDone = true;
        readOtfMetricsMode();
      } else if (n == u"font-folder") {
        folderSeen = true;
        readFontFolder();
      } else if (n == u"windows-registry" && !wrDone) {
        wrDone = true;
        readWindowsRegistry();
      } else if (n == u"eudc-processing" && !eudcDone) {
        eudcDone = true;
        readEudcProcessing();
      } else {
        return false;
      }
      return true;
    });
  }

  void readNameProcessingMode() {
    const UnicodeString el(u"name-processing-mode");
    UnicodeString mode = attr(u"mode");
    if (!mode.isEmpty() && !isNameProcessingMode(mode)) fail(FS_CONFIG_INVALID_VALUE, el, u"mode", mode);
    noChildren(el);
  }

  void readOtfMetricsMode() {
    const UnicodeString el(u"otf-metrics-mode");
    UnicodeString mode = attr(u"mode");
    if (mode == u"windows") {
      c_.otfMetricsWindows = true;
    } else if (mode.isEmpty() || mode == u"typographic") {
      c_.otfMetricsWindows = false;
    } else {
      fail(FS_CONFIG_INVALID_VALUE, el, u"mode", mode);
    }
    noChildren(el);
  }

  void readWindowsRegistry() {
    const UnicodeString el(u"windows-registry");
    UnicodeString ref = required(el, u"reference");
    if (ref == u"enable") {
      c_.useWindowsRegistry = true;
    } else if (ref == u"disable") {
      c_.useWindowsRegistry = false;
    } else {
      fail(FS_CONFIG_INVALID_VALUE, el, u"reference", ref);
    }
    noChildren(el);
  }

  void readFontFolder() {
    const UnicodeString el(u"font-folder");
    UnicodeString path = required(el, u"path");
    QXValue recursive = QXParser::parse(attr(u"recursive"), 0);
    QXUri uri(path);
    if (!uri.isFile()) fail(FS_CONFIG_NOT_A_FILE, el, u"path", path);
    if (!uri.isAbsolute()) fail(FS_CONFIG_RELATIVE_PATH, el, u"path", path);
    if (c_.folders.findFontFolder(uri)) fail(FS_CONFIG_ALREADY_REGISTERED, el, u"path", path);
    auto owned = std::make_unique<FS_FontFolder>(uri, recursive.isTrue());
    FS_FontFolder* folder = owned.get();
    if (!c_.folders.addFontFolder(owned)) fail(FS_CONFIG_ALREADY_REGISTERED, el, u"path", path);
    children(el, [&](const UnicodeString& n) {
      if (n == u"glyph-list") {
        readGlyphList(*folder);
      } else if (n == u"skip-glyphname-mapping") {
        readSkipGlyphNameMapping(*folder);
      } else if (n == u"font-exclude") {
        readFileFlag(*folder, n, &FS_FontEntry::exclude);
      } else if (n == u"use-zero-glyph-id") {
        readFileFlag(*folder, n, &FS_FontEntry::useZeroGlyphId);
      } else if (n == u"font-alias") {
        readFontAlias(*folder);
      } else if (n == u"font-entry") {
        readFontEntry(*folder);
      } else {
        return false;
      }
      return true;
    });
  }

  // The afm and pfm attributes: one of them, the other derived, or both.
  void afmPfm(const UnicodeString& el, UnicodeString& afm, UnicodeString& pfm) const {
    afm = attr(u"afm");
    pfm = attr(u"pfm");
    if (afm.isEmpty() && pfm.isEmpty()) fail(FS_CONFIG_EMPTY_VALUE, el, u"afm");
    if (pfm.isEmpty()) {
      checkBaseName(el, u"afm", afm);
      pfm = withExtension(afm, u".pfm");
    } else if (afm.isEmpty()) {
      checkBaseName(el, u"pfm", pfm);
      afm = withExtension(pfm, u".afm");
    }
  }

  static FS_FontNameKey fileKey(const UnicodeString& name) { return FS_FontNameKey::fromFileName(name); }

  void readGlyphList(FS_FontFolder& folder) {
    const UnicodeString el(u"glyph-list");
    UnicodeString file = required(el, u"file");
    UnicodeString afm, pfm;
    afmPfm(el, afm, pfm);
    QXUri list(folder, file);
    FS_FontEntry& a = folder.getFontEntry(fileKey(afm));
    if (!a.glyphList.isEmpty()) fail(FS_CONFIG_ALREADY_REGISTERED, el, u"afm", afm);
    a.glyphList = list;
    FS_FontEntry& p = folder.getFontEntry(fileKey(pfm));
    if (!p.glyphList.isEmpty()) fail(FS_CONFIG_ALREADY_REGISTERED, el, u"pfm", pfm);
    p.glyphList = list;
    noChildren(el);
  }

  void readSkipGlyphNameMapping(FS_FontFolder& folder) {
    const UnicodeString el(u"skip-glyphname-mapping");
    UnicodeString afm, pfm;
    afmPfm(el, afm, pfm);
    folder.getFontEntry(fileKey(afm)).skipGlyphNameMapping = true;
    folder.getFontEntry(fileKey(pfm)).skipGlyphNameMapping = true;
    noChildren(el);
  }

  void readFileFlag(FS_FontFolder& folder, const UnicodeString& el, bool FS_FontEntry::*flag) {
    UnicodeString file = required(el, u"file");
    checkBaseName(el, u"file", file);
    folder.getFontEntry(fileKey(file)).*flag = true;
    noChildren(el);
  }

  void readFontEntry(FS_FontFolder& folder) {
    const UnicodeString el(u"font-entry");
    UnicodeString file = required(el, u"file");
    checkBaseName(el, u"file", file);
    FS_FontEntry& entry = folder.getFontEntry(fileKey(file));
    // The companion metrics file of a Type 1 font shares some settings.
    FS_FontEntry* companion = nullptr;
    if (endsWithNoCase(file, u".afm")) {
      companion = &folder.getFontEntry(fileKey(withExtension(file, u".pfm")));
    } else if (endsWithNoCase(file, u".pfm")) {
      companion = &folder.getFontEntry(fileKey(withExtension(file, u".afm")));
    }

    UnicodeString v = attr(u"font-size-adjust");
    if (!v.isEmpty()) {
      double n = length(v);
      if (!(n > 1.1920929e-7)) fail(FS_CONFIG_INVALID_VALUE, el, u"font-size-adjust", v);
      entry.fontSizeAdjust = static_cast<float>(n);
    }
    v = attr(u"unicode-range");
    if (!v.isEmpty()) {
      if (!entry.unicodeRange) entry.unicodeRange = std::make_unique<QXCommonNS::QXUnicodeRange>();
      if (!entry.unicodeRange->parseUnicodeRange(v)) fail(FS_CONFIG_INVALID_VALUE, el, u"unicode-range", v);
    }
    v = attr(u"baseline-adjust");
    if (!v.isEmpty()) entry.baselineAdjust = static_cast<float>(length(v));
    v = attr(u"glyph-list");
    if (!v.isEmpty() && companion) {
      QXUri list(folder, v);
      entry.glyphList = list;
      companion->glyphList = list;
    }
    v = attr(u"skip-glyphname-mapping");
    if (!v.isEmpty()) {
      bool skip = boolean(el, u"skip-glyphname-mapping", v);
      if (companion) entry.skipGlyphNameMapping = companion->skipGlyphNameMapping = skip;
    }
    v = attr(u"font-exclude");
    if (!v.isEmpty()) entry.exclude = boolean(el, u"font-exclude", v);
    v = attr(u"use-zero-glyph-id");
    if (!v.isEmpty()) entry.useZeroGlyphId = boolean(el, u"use-zero-glyph-id", v);
    noChildren(el);
  }

  void readFontAlias(FS_FontFolder& folder) {
    const UnicodeString el(u"font-alias");
    UnicodeString file = required(el, u"file");
    checkBaseName(el, u"file", file);
    FS_FontAliasKey key{fileKey(file), 0};
    if (endsWithNoCase(file, u".ttc")) {
      UnicodeString entry = attr(u"entry");
      if (!entry.isEmpty()) {
        int32_t n = integer(el, u"entry", entry);
        if (n < 1) fail(FS_CONFIG_INVALID_VALUE, el, u"entry", entry);
        key.face = n - 1;
      }
    }
    if (folder.aliasEntries.count(key)) fail(FS_CONFIG_ALREADY_REGISTERED, el, u"file", file);
    std::set<FS_FontAlias>& aliases = folder.aliasEntries[key];
    children(el, [&](const UnicodeString& n) {
      if (n != u"alias") return false;
      readAlias(aliases);
      return true;
    });
  }

  void readAlias(std::set<FS_FontAlias>& aliases) {
    const UnicodeString el(u"alias");
    FS_FontAlias alias;
    alias.familyName = required(el, u"family-name");
    UnicodeString w = attr(u"weight");
    if (!w.isEmpty()) {
      QXValue value = QXParser::parse(w, 0);
      if (value.isInteger()) {
        int32_t n = value.getIntegerValue();
        if (n < 100 || n > 900) fail(FS_CONFIG_INVALID_VALUE, el, u"weight", w);
        alias.weight = n;
      } else {
        UnicodeString lower(w);
        lower.toLower();
        alias.weight = lower.indexOf(u"bold") >= 0 || lower.indexOf(u"demi") >= 0 ? 700 : 400;
      }
    }
    UnicodeString i = attr(u"italic");
    if (!i.isEmpty()) alias.italic = boolean(el, u"italic", i) ? 1 : 0;
    if (!aliases.insert(alias).second) fail(FS_CONFIG_ALREADY_REGISTERED, el, u"family-name", alias.familyName);
    noChildren(el);
  }

  void readEudcProcessing() {
    const UnicodeString el(u"eudc-processing");
    UnicodeString mapping = attr(u"mapping");
    if (mapping == u"enable") {
      c_.eudcProcessing = true;
    } else if (mapping == u"disable") {
      c_.eudcProcessing = false;
    } else if (!mapping.isEmpty()) {
      fail(FS_CONFIG_INVALID_VALUE, el, u"mapping", mapping);
    }
    bool defaultDone = false;
    children(el, [&](const UnicodeString& n) {
      if (n == u"eudc-range") {
        readEudcRange();
      } else if (n == u"eudc-system-default" && !defaultDone) {
        defaultDone = true;
        const UnicodeString child(u"eudc-system-default");
        c_.eudc.eudcFontUri = QXUri(c_.configUri, required(child, u"file-path"));
        noChildren(child);
      } else if (n == u"eudc-map") {
        readEudcMap();
      } else {
        return false;
      }
      return true;
    });
  }

  int32_t codePoint(const UnicodeString& el, const char16_t* attribute, const UnicodeString& v) const {
    int32_t n = integer(el, attribute, v);
    if (n < 1 || n > 0xFFFF) fail(FS_CONFIG_INVALID_VALUE, el, attribute, v);
    return n;
  }

  void readEudcRange() {
    const UnicodeString el(u"eudc-range");
    int32_t start = codePoint(el, u"start", required(el, u"start"));
    UnicodeString e = attr(u"end");
    int32_t end = e.isEmpty() ? start : codePoint(el, u"end", e);
    if (end < start) std::swap(start, end);
    c_.eudc.markRange(start, end);
    c_.eudc.eudcRangesGiven = true;
    noChildren(el);
  }

  void readEudcMap() {
    const UnicodeString el(u"eudc-map");
    UnicodeString family = required(el, u"family-name");
    UnicodeString file = required(el, u"file-path");
    if (!c_.eudc.eudcFontsByFamily.emplace(family, QXUri(c_.configUri, file)).second)
      fail(FS_CONFIG_ALREADY_REGISTERED, el, u"family-name", family);
    noChildren(el);
  }

  FS_FontConfiguration& c_;
  QXXmlParser& p_;
  UnicodeString path_;
};

// No file: the system font folders. Fonts sit in sub-folders here, so they
// are walked recursively.
void useDefaultFolders(FS_FontConfiguration& c) {
  c.configUri = QXUri();
  UnicodeString fonts = findSystemFontsFolder();
  if (fonts.isEmpty()) throwConfigDiagnostic(FS_CONFIG_FILE_NOT_FOUND, configVariable());
#if FORMPEN_HAVE_PLATFORM_WIN32
  for (const std::u16string& f : fpwin32::GetSystemFontFolders()) {
    auto folder = std::make_unique<FS_FontFolder>(QXUri(UnicodeString(f.data(), int32_t(f.size())), QXUri::FILE_PATH), true);
    c.folders.addFontFolder(folder);
  }
#endif
  if (c.folders.empty()) {
    auto folder = std::make_unique<FS_FontFolder>(QXUri(fonts, QXUri::FILE_PATH), true);
    c.folders.addFontFolder(folder);
  }
  c.useWindowsRegistry = true;
  c.eudcProcessing = true;
  c.defaultAliases = true;
}

}  // namespace

int parseBooleanValue(UnicodeString value) {
  value.toLower();
  if (value == u"true" || value == u"yes") return 1;
  if (value == u"false" || value == u"no") return 0;
  return 2;
}

QXUri getFontConfigUri() {
  UnicodeString name = configVariable();
  if (name.isEmpty()) name = u"font-config.xml";
  return QXUri::getModuleUri("Glyphsvc.dll", name);
}

UnicodeString FS_GetFontConfigPath(bool always) {
  QXUri uri = getFontConfigUri();
  if (uri.isEmpty() || (!always && !uri.isFileExists())) return UnicodeString();
  return uri.getLocalPath();
}

void FS_FontConfiguration::readConfiguration() {
  // A full path is the user's own choice; a name is looked for beside the library.
  const UnicodeString name = configVariable();
  if (!name.isEmpty() && QXUri(name, QXUri::AUTO_STRING).isAbsolute())
    readConfiguration(getFontConfigUri());
  else
    readProgramConfiguration(getFontConfigUri());
}

void FS_FontConfiguration::readProgramConfiguration(const QXUri& file) {
  std::string path;
  if (!file.isEmpty()) file.getLocalPath().toUTF8String(path);
  const size_t slash = path.rfind('/');
  std::string reason;
  const int fd = slash == std::string::npos ? -1
                                            : fpbase::OpenTrustedFile(path.substr(0, slash + 1), path.c_str() + slash + 1, reason);
  if (fd < 0) {
    readConfiguration(QXUri());
    return;
  }
  std::string bytes;
  char block[16384];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  configUri = file;
  std::istringstream in(bytes);
  QXPtr<QXXmlParser> parser = QXCommonNS::QXXmlUtil::createXmlParser();
  parser->setInput(in, UnicodeString(), configUri.toString());
  ConfigReader(*this, *parser).readDocument();
  if (folders.empty()) throwConfigDiagnostic(FS_CONFIG_NO_FONT_FOLDER, configUri.getLocalPath());
}

void FS_FontConfiguration::readConfiguration(const QXUri& file) {
  configUri = file;
  if (!configUri.isEmpty() && configUri.isFileExists()) {
    QXPtr<QXXmlParser> parser = QXCommonNS::QXXmlUtil::createXmlParser();
    parser->setInput(configUri.toString());
    ConfigReader(*this, *parser).readDocument();
  } else {
    useDefaultFolders(*this);
  }
  if (folders.empty()) throwConfigDiagnostic(FS_CONFIG_NO_FONT_FOLDER, configUri.getLocalPath());
}

}  // namespace QXFontService_NS
