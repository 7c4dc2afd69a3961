// The Office Open XML package layer of the zip reader: content types from "[Content_Types].xml",
// relationships from the "_rels" parts, the main document part and the document kind, read with
// the library's own pull parser when first asked for.
#include <map>
#include <vector>

#include "oldcommon/qlerror.h"
#include "oldcommon/qlxmlparser.h"
#include "oldcommon/qlxmlutil.h"
#include "oldcommon/qlzipfile.h"

namespace QelCommon {

namespace {

const char16_t kContentTypesNs[] = u"http://schemas.openxmlformats.org/package/2006/content-types";
const char16_t kRelationshipsNs[] = u"http://schemas.openxmlformats.org/package/2006/relationships";
const char16_t kOfficeDocument[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

// The order is a contract with OOXDOCUMENT_TYPE: detectOOXDocument() returns the index of the
// matching string plus one, so the spreadsheet string at index 4 yields the value 5. Inserting or
// moving a string shifts the later results, and a longer list also needs a higher loop bound
// there.
const char16_t* const kKinds[] = {
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    u"application/vnd.ms-word.document.macroEnabled.main+xml",
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    u"application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    u"application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    u"application/vnd.ms-excel.template.macroEnabled.main+xml",
    u"application/vnd.ms-excel.sheet.binary.macroEnabled.main",
    u"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
    u"application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml",
    u"application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
    u"application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml",
    u"application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
    u"application/vnd.ms-powerpoint.template.macroEnabled.main+xml",
    u"application/vnd.openxmlformats-officedocument.themeManager+xml",
};

// Held in a static so that getRelationshipTargetMode() can return a reference to it that stays
// valid after the call.
const UnicodeString& internalMode() {
  static const UnicodeString mode(u"Internal");
  return mode;
}

// The relationships part of a part: word/document.xml has word/_rels/document.xml.rels.
UnicodeString relationshipsPart(const UnicodeString& name) {
  const int32_t slash = name.lastIndexOf(u'/');
  if (slash < 0) return UnicodeString(u"_rels/").append(name).append(u".rels");
  // The second piece keeps its slash, so word/document.xml is put together from "word", "/_rels",
  // "/document.xml" and ".rels".
  return UnicodeString(name, 0, slash).append(u"/_rels").append(UnicodeString(name, slash)).append(u".rels");
}

// A part's target against the part's folder, "." and ".." segments removed as in a POSIX path.
UnicodeString resolvePartTarget(const UnicodeString& part, const UnicodeString& target) {
  UnicodeString joined;
  // A target with a leading slash counts from the package root, so the part's folder is left out.
  if (!target.startsWith(UnicodeString(u"/"))) {
    const int32_t slash = part.lastIndexOf(u'/');
    if (slash >= 0) joined = UnicodeString(part, 0, slash + 1);
  }
  joined.append(target);
  std::vector<UnicodeString> segments;
  int32_t start = 0;
  // The loop runs one step past the last character so that the final segment, which no slash ends,
  // is stored as well.
  for (int32_t i = 0; i <= joined.length(); ++i) {
    if (i < joined.length() && joined.charAt(i) != u'/') continue;
    const UnicodeString segment(joined, start, i - start);
    start = i + 1;
    if (segment.isEmpty() || segment == u".") continue;
    if (segment == u"..") {
      // A ".." with no folder left to remove is dropped, so the result cannot climb above the
      // package root. For word/document.xml and ../media/a.png the segments go from "word" to
      // none, then "media" and "a.png", which gives media/a.png without a leading slash, the form
      // getFileEntry() is asked for.
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  UnicodeString out;
  for (const UnicodeString& s : segments) {
    if (!out.isEmpty()) out.append(u'/');
    out.append(s);
  }
  return out;
}

// The parser reads the entry's own shared stream, which the entry keeps and rewinds on each
// request. Two parsers on one entry would therefore disturb each other, and the entry must outlive
// the parser. The result is null for a null entry and for one whose data cannot be read.
QLPtr<QLXmlParser> parserOn(QLZipFileEntry* entry) {
  std::istream* in = entry ? entry->getUncompressedStream(false) : nullptr;
  if (!in) return QLPtr<QLXmlParser>();
  QLPtr<QLXmlParser> parser = QLXmlUtil::createXmlParser();
  parser->setInput(*in, UnicodeString(), UnicodeString());
  return parser;
}

// An attribute without a prefix, which is in no namespace. (The parser's look-up by namespace
// gives an unprefixed attribute the default namespace in force, and these parts declare one, so
// asking it for the empty namespace would find none of them.)
UnicodeString attribute(QLXmlParser& p, const char16_t* name) {
  const QLName local{UnicodeString(name)};
  for (int32_t i = 0; i < p.getAttributeCount(); ++i) {
    if (p.getAttributeName(i) == local && p.getAttributePrefix(i).isEmpty()) return p.getAttributeValue(i);
  }
  // A missing attribute and an empty one look the same to the callers, which treat both as absent.
  return UnicodeString();
}

}  // namespace

// Override types are written to their entries at once, while Default types are collected and
// applied after the whole list has been read, and then only to entries still without a type. An
// Override thus wins wherever it stands in the list. Unexpected markup ends the method early: the
// Overrides read so far remain, but no Default is applied.
void QLZipFile::setContentType() {
  QLPtr<QLXmlParser> p = parserOn(getFileEntry(UnicodeString(u"[Content_Types].xml")));
  if (!p) return;
  const QLName ns{UnicodeString(kContentTypesNs)};
  std::map<UnicodeString, UnicodeString> defaults;
  uint32_t overrides = 0;
  for (int e = p->next(); e != QLXmlParser::END_DOCUMENT; e = p->next()) {
    if (p->getEventType() != QLXmlParser::START_TAG) continue;
    if (p->getNamespace() != ns) return;
    const int32_t depth = p->getDepth();
    const UnicodeString& name = p->getName().toString();
    if (depth == 1) {
      if (name != u"Types") return;
      continue;
    }
    if (depth != 2) return;
    const UnicodeString type = attribute(*p, u"ContentType");
    if (type.isEmpty()) return;
    if (name == u"Default") {
      UnicodeString extension = attribute(*p, u"Extension");
      if (extension.isEmpty()) return;
      // The keys carry the dot because the look-up below cuts the file name at its last dot, dot
      // included: "png" is stored as ".png" and found for word/media/a.png.
      if (!extension.startsWith(UnicodeString(u"."))) extension.insert(0, u'.');
      defaults.emplace(extension, type);
    } else if (name == u"Override") {
      UnicodeString part = attribute(*p, u"PartName");
      if (part.isEmpty()) return;
      // Part names start at the package root with a slash, which is removed to get the entry's
      // name.
      if (part.startsWith(UnicodeString(u"/"))) part.remove(0, 1);
      if (QLZipFileEntry* entry = getFileEntry(part)) {
        entry->m_contentType = type;
        ++overrides;
      }
    } else {
      return;
    }
  }
  // Once as many Overrides have been applied as there are entries, the pass over the defaults is
  // skipped.
  if (overrides >= m_entries.size()) return;
  for (const QLPtr<QLZipFileEntry>& entry : m_entries) {
    if (!entry->m_contentType.isEmpty()) continue;
    const UnicodeString& name = entry->getFileName();
    const int32_t dot = name.lastIndexOf(u'.');
    if (dot < 0) continue;
    auto it = defaults.find(UnicodeString(name, dot));
    if (it != defaults.end()) entry->m_contentType = it->second;
  }
}

const UnicodeString& QLZipFile::getContentType(QLZipFileEntry* entry) {
  if (!entry || !getFileEntry(UnicodeString(u"[Content_Types].xml"))) return QLEmptyString::EMPTY_VALUE;
  // One call fills in the types of the whole package. An entry that gets no type stays empty, so
  // the list is read again the next time it is asked for.
  if (entry->m_contentType.isEmpty()) setContentType();
  return entry->m_contentType;
}

// Fills the maps of one part, or those of the package itself when the entry is null. The look-ups
// below call it first, so the maps are built on demand although the method is const.
void QLZipFile::makeRelationships(QLZipFileEntry* entry) const {
  QLZipRelationships& maps = entry ? entry->m_relationships : m_relationships;
  // Maps with content count as read and are not built again, even if reading stopped early at an
  // incomplete record. A part without relationships is looked up anew on each call.
  if (!maps.byId.empty() || !maps.byType.empty()) return;
  const UnicodeString part = entry ? relationshipsPart(entry->getFileName()) : UnicodeString(u"_rels/.rels");
  QLPtr<QLXmlParser> p = parserOn(getFileEntry(part));
  if (!p) return;
  const QLName ns{UnicodeString(kRelationshipsNs)};
  for (int e = p->next(); e != QLXmlParser::END_DOCUMENT; e = p->next()) {
    if (p->getEventType() != QLXmlParser::START_TAG) continue;
    if (p->getNamespace() != ns) return;
    const int32_t depth = p->getDepth();
    const UnicodeString& name = p->getName().toString();
    if (depth == 1) {
      if (name != u"Relationships") return;
      continue;
    }
    if (depth != 2 || name != u"Relationship") continue;
    const UnicodeString id = attribute(*p, u"Id"), type = attribute(*p, u"Type"), mode = attribute(*p, u"TargetMode");
    UnicodeString target = attribute(*p, u"Target");
    if (id.isEmpty() || type.isEmpty() || target.isEmpty()) return;
    // Targets with another mode, such as External, are not package paths and stay as written. The
    // package's own targets are not resolved either.
    if (entry && (mode.isEmpty() || mode == internalMode())) {
      // Resolved as a path inside the package: URI resolution against a relative base keeps
      // a ".." segment's folder (word/document.xml and ../media/a.png gave word/media/a.png).
      target = resolvePartTarget(entry->getFileName(), target);
    }
    maps.byId.emplace(id, target);
    maps.byType.emplace(type, target);
    // Keyed by the resolved target, the same text the look-ups by id and type return, so a caller
    // can pass their result straight on. Only modes that are written out are stored.
    if (!mode.isEmpty()) maps.targetMode.emplace(target, mode);
  }
}

const UnicodeString& QLZipFile::getRelationshipTargetFromId(const UnicodeString& id, QLZipFileEntry* entry) const {
  makeRelationships(entry);
  const auto& map = (entry ? entry->m_relationships : m_relationships).byId;
  auto it = map.find(id);
  // The cast gives both branches one type, so the expression refers to an existing string and not
  // to a temporary that would be gone when the reference is used.
  return it == map.end() ? static_cast<const UnicodeString&>(QLEmptyString::EMPTY_VALUE) : it->second;
}

const UnicodeString& QLZipFile::getRelationshipTargetFromType(const UnicodeString& type, QLZipFileEntry* entry) const {
  makeRelationships(entry);
  const auto& map = (entry ? entry->m_relationships : m_relationships).byType;
  auto it = map.find(type);
  return it == map.end() ? static_cast<const UnicodeString&>(QLEmptyString::EMPTY_VALUE) : it->second;
}

const UnicodeString& QLZipFile::getRelationshipTargetMode(const UnicodeString& target, QLZipFileEntry* entry) const {
  makeRelationships(entry);
  const auto& map = (entry ? entry->m_relationships : m_relationships).targetMode;
  auto it = map.find(target);
  // A target without a recorded mode is Internal, and so is one that the maps do not know.
  return it == map.end() ? internalMode() : it->second;
}

QLZipFileEntry* QLZipFile::getOfficeDocument() const {
  const UnicodeString& target = getRelationshipTargetFromType(UnicodeString(kOfficeDocument), nullptr);
  return target.isEmpty() ? nullptr : getFileEntry(target);
}

// Follows the package relationship to the main part and compares that part's content type with
// kKinds. A package without the relationship, the part or a listed type is OOX_UNKNOWN; an absent
// content type list gives an empty type, which matches no string.
QLZipFile::OOXDOCUMENT_TYPE QLZipFile::detectOOXDocument() {
  QLZipFileEntry* main = getOfficeDocument();
  if (!main) return OOX_UNKNOWN;
  const UnicodeString& type = getContentType(main);
  for (int i = 0; i < 16; ++i) {
    if (type == UnicodeString(kKinds[i])) return static_cast<OOXDOCUMENT_TYPE>(i + 1);
  }
  return OOX_UNKNOWN;
}

QLZipFile::OOXDOCUMENT_TYPE QLZipFile::detectOOXDocument(const UnicodeString& path) {
  QLZipFile zip(path);
  return zip.detectOOXDocument();
}

QLZipFile::OOXDOCUMENT_TYPE QLZipFile::detectOOXDocument(const char* path) {
  QLZipFile zip(path);
  return zip.detectOOXDocument();
}

QLZipFile::OOXDOCUMENT_TYPE QLZipFile::detectOOXDocument(std::istream* in) {
  if (!in) return OOX_UNKNOWN;
  const std::streampos at = in->tellg();
  OOXDOCUMENT_TYPE kind;
  {
    // The archive must not own the stream, which is used again after the inner block has destroyed
    // the archive.
    QLZipFile zip(in, false);
    kind = zip.detectOOXDocument();
  }
  // Reading the archive moved the stream, so it goes back to where the caller had it, unless it is
  // in a failed state.
  if (!in->fail()) in->seekg(at);
  return kind;
}

}  // namespace QelCommon
