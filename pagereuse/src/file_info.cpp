// Document information, file identifier and the tail of a written file.
#include "file_info.h"

#include <cstdio>

#include "dest_file.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

bool openDictionary(CSourFile& S);

CFileInfo::CInfo::CInfo()
    : title("PDF_TOOL"), author("Formpen"), subject("Formpen page tool"), keywords("formpen"),
      creator("PDF_TOOL"), producer("Formpen"), trapped("Unknown") {}

bool CFileInfo::CInfo::parse(CSourFile& source) {
  CSourFile& S = source;
  CObjExtent extent(S);
  const bool stored = !S.inObjectStream && extent.entryKind(id()) == 1;
  const int64_t next = stored ? extent.nextStart(id()) : kNoPosition;
  if (!openDictionary(S)) return false;
  static const char* const kKeys[] = {"/Title",   "/Author",  "/Subject",      "/Keywords", "/Creator",
                                      "/Producer", "/Trapped", "/CreationDate", "/ModDate"};
  std::string t;
  while (S) {
    readToken(S, t);
    if (!S) return false;
    if (stored && tell(S) > next) return true;
    if (t == "endobj"sv) return true;
    for (const char* k : kKeys) {
      if (t == k) {
        if (!readInfoValue(S, t)) return false;
        break;
      }
    }
  }
  return false;
}

bool CFileInfo::CInfo::readInfoValue(CSourFile& source, const std::string& key, int depth) {
  CSourFile& S = source;
  CObjRef ref;
  if (ref.parseStream(S)) {
    return S.readReferenced(ref.ref(), [&](CSourFile& r) {
      // The value's strings belong to the object that holds them.
      const ObjId saved = stringOwner_;
      stringOwner_ = ref.ref();
      stringOwnerSet_ = true;
      const bool ok = readInfoValue(r, key, depth + 1) && !r.fail();
      stringOwner_ = saved;
      stringOwnerSet_ = depth > 0;
      return ok;
    });
  }
  std::string t;
  readToken(S, t);
  if (!S) return false;
  if (key == "/Trapped"sv) {
    trapped = t;
    return true;
  }
  if (t != "<"sv && t != "("sv) return true;  // not a string: the default stays
  const ObjId owner = stringOwnerSet_ ? stringOwner_ : id();
  CStringType str(owner.num, owner.gen, 0);
  str.isHex = t == "<"sv;
  if (!str.parse(S)) return false;
  std::string* target = key == "/Title"sv          ? &title
                        : key == "/Author"sv       ? &author
                        : key == "/Subject"sv      ? &subject
                        : key == "/Keywords"sv     ? &keywords
                        : key == "/Creator"sv      ? &creator
                        : key == "/CreationDate"sv ? &creationDate
                        : key == "/ModDate"sv      ? &modDate
                        : key == "/Producer"sv     ? &producer
                                                 : nullptr;
  if (target) *target = str.value;
  return true;
}

bool CFileInfo::CInfo::write(CDestFile& dest, CSourFile&) {
  dest.beginDictionaryObject(objNo, genNo, roles);
  dest.currentObject = id();
  struct Item { const char* key; const std::string* value; };
  const Item items[] = {{"/Title", &title},     {"/Author", &author},
                        {"/Subject", &subject}, {"/Keywords", &keywords},
                        {"/Creator", &creator}, {"/Producer", &producer},
                        {"/CreationDate", &creationDate}, {"/Trapped", &trapped},
                        {"/ModDate", &modDate}};
  bool ok = true;
  for (const Item& it : items) {
    if (it.value->empty()) continue;
    dest.append(it.key);
    const std::string key = it.key;
    if (key == "/Trapped"sv && (*it.value)[0] == '/') {
      dest.append(" ");
      dest.append(*it.value);
    } else {
      dest.append(" (");
      CStringType s(objNo, genNo, 0);
      s.value = *it.value;
      s.len = static_cast<int32_t>(s.value.size());
      ok = s.writeText(dest) && ok;
    }
    if (key != "/ModDate"sv) dest.append("\n");
  }
  dest.append(">>endobj\n");
  dest.objectEnd = static_cast<int64_t>(dest.outputText.size());
  return ok;
}

bool CFileInfo::CFileID::writeId(CDestFile& dest) {
  dest.append("/ID[<");
  const size_t n = static_cast<size_t>(idLength > 0 ? idLength : 0);
  for (const std::string* s : {&firstId, &secondId}) {
    CStringType hex(true);
    hex.value = s->substr(0, n);
    hex.len = static_cast<int32_t>(hex.value.size());
    hex.writeHex(dest.outputText);
    if (s == &firstId) dest.append("<");
  }
  dest.append("]");
  return true;
}

bool CFileInfo::write(CDestFile& dest, CSourFile& source) {
  bool ok = true;
  if (info.objNo > 0) ok = info.write(dest, source) && ok;
  if (encryption.objNo > 0) ok = encryption.write(dest, source) && ok;
  if (dest.keepNumbers()) buildFreeList();
  return writeTail(dest) && ok;
}

void CFileInfo::buildFreeList() {
  // Each number keeps its highest generation.
  for (auto it = xrefMap.begin(); it != xrefMap.end();) {
    auto next = std::next(it);
    if (next != xrefMap.end() && next->first.first == it->first.first) it = xrefMap.erase(it);
    else it = next;
  }
  if (xrefMap.empty()) return;
  const int32_t highest = xrefMap.rbegin()->first.first;
  std::map<int32_t, XrefMap::iterator> byNumber;
  for (auto it = xrefMap.begin(); it != xrefMap.end(); ++it) byNumber[it->first.first] = it;
  int32_t link = 0;
  for (int32_t n = highest - 1; n >= 0; --n) {
    auto found = byNumber.find(n);
    if (found == byNumber.end()) {
      XrefEntry e;
      e.kind = XrefEntry::makeKind(0, 'f');
      e.position = link;
      byNumber[n] = xrefMap.emplace(std::make_pair(n, 65535), e).first;
      link = n;
    } else if (found->second->second.letter() == 'f') {
      found->second->second.position = link;
      link = n;
    }
  }
}

bool CFileInfo::writeTail(CDestFile& dest) {
  const int64_t table = static_cast<int64_t>(dest.outputText.size());
  dest.append("xref\r\n0 ");
  dest.appendInt(static_cast<int64_t>(xrefMap.size()));
  dest.append("\r\n");
  char line[40];
  for (const auto& [key, e] : xrefMap) {
    std::snprintf(line, sizeof line, "%010lld %05d %c\r\n", static_cast<long long>(e.position),
                  key.second, e.letter() ? e.letter() : 'n');
    dest.append(line);
  }
  dest.append("trailer\r\n<</Size ");
  dest.appendInt(static_cast<int64_t>(xrefMap.size()));
  dest.append(" /Root ");
  dest.appendRef(rootNo, rootGen);
  if (info.objNo > 0) {
    dest.append("/Info ");
    dest.appendRef(info.objNo, info.genNo);
  }
  if (encryption.objNo > 0) {
    dest.append("/Encrypt ");
    dest.appendRef(encryption.objNo, encryption.genNo);
  }
  if (!fileId.firstId.empty() || encryption.objNo > 0) {
    if (fileId.secondId.empty()) fileId.secondId = fileId.firstId.substr(0, static_cast<size_t>(std::max(0, fileId.idLength)));
    fileId.writeId(dest);
  }
  dest.append(">>\nstartxref\n");
  dest.appendInt(table - dest.baseOffset);
  dest.append("\n%%EOF");
  return true;
}

}  // namespace PDF_TOOL
