// The encryption dictionary of a source: entries, cipher choice and the
// password check of the standard security handler.
#include "encrypt.h"

#include <cstring>

#include "dest_file.h"
#include "pdfsecurity/handler.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

// Opens an object's dictionary: after "N G obj" when the reader stands at the
// header, else at "<<" or "[".
bool openDictionary(CSourFile& S) {
  const int64_t start = tell(S);
  if (readObjectHeader(S)) {
    const int64_t mark = tell(S);
    if (!expectDictStart(S)) seekTo(S, mark);
    return true;
  }
  seekTo(S, start);
  return expectDictStart(S);
}

bool CEncrypt::readEntry(CSourFile& S, uint8_t* target, size_t capacity) {
  std::string t;
  readToken(S, t);
  if (!S || (t != "<"sv && t != "("sv)) return false;
  CStringType str(objNo, genNo, roles);
  str.isHex = t == "<"sv;
  str.inSourceEncrypt = true;
  if (!str.parse(S)) return false;
  // An entry longer than any revision uses is a damaged dictionary.
  if (str.value.size() > 127) return false;
  std::memset(target, 0, capacity);
  std::memcpy(target, str.value.data(), std::min(capacity, str.value.size()));
  return true;
}

bool CEncrypt::walkCryptFilters(CSourFile& S, std::map<std::string, std::string>& methods) {
  std::string t;
  readToken(S, t);
  if (!S || t != "<<"sv) return false;
  int depth = 1;
  std::string current;  // the filter whose dictionary is being read
  while (S && depth > 0) {
    readToken(S, t);
    if (!S) return false;
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (depth == 2) current.clear();
      --depth;
    } else if (depth == 1 && t.size() > 1 && t[0] == '/') {
      current = t;
      methods.emplace(current, "");
    } else if (depth == 2 && !current.empty()) {
      if (t == "/Length"sv) {
        readToken(S, t);
      } else if (t == "/EncryptMetadata"sv) {
        readToken(S, t);
        if (t == "false"sv) encryptMetadata = false;
      } else if (t == "/CFM"sv) {
        readToken(S, t);
        methods[current] = t;
      }
    } else if (t == "("sv || t == "<"sv) {
      CStringType skip(t == "<"sv);
      skip.parseStream(S);
    }
  }
  return true;
}

bool CEncrypt::parse(CSourFile& source) {
  CSourFile& S = source;
  if (!openDictionary(S)) return false;
  CObjExtent extent(S);
  const bool stored = !direct && !S.inObjectStream && extent.entryKind(id()) == 1;
  const int64_t next = stored ? extent.nextStart(id()) : kNoPosition;
  std::map<std::string, std::string> methods;
  std::string streamFilter, stringFilter;
  bool ok = true;
  int depth = 1;
  std::string t;
  while (S) {
    readToken(S, t);
    if (!S || t == "endobj"sv) break;
    if (stored && tell(S) > next) break;
    if (t == "<<"sv) {
      ++depth;
      continue;
    }
    if (t == ">>"sv) {
      if (--depth == 0 && direct) break;
      continue;
    }
    if (t == "/Filter"sv) {
      readToken(S, t);
      if (t == "/Standard"sv) handlerKind = kHandlerStandard;
      else if (t == "/Entrust.PPKEF"sv || t == "/Adobe.PPKLite"sv || t == "/Adobe.PubSec"sv)
        handlerKind = kHandlerPublicKey;
      else {
        ok = false;
        break;
      }
      filterName = t;
    } else if (t == "/R"sv || t == "/V"sv || t == "/Length"sv) {
      int32_t v;
      if (!readInt(S, v)) {
        ok = false;
        break;
      }
      (t == "/R"sv ? revision : t == "/V"sv ? version : keyLength) = v;
    } else if (t == "/P"sv) {
      const int64_t at = tell(S);
      int32_t v;
      if (readInt(S, v)) {
        permissions = v;
      } else {
        seekTo(S, at);
        int64_t u;
        if (!readInt64(S, u) || u < 0 || u > 0xFFFFFFFFLL) {
          ok = false;
          break;
        }
        permissions = static_cast<int32_t>(static_cast<uint32_t>(u));
      }
    } else if (t == "/O"sv || t == "/U"sv || t == "/OE"sv || t == "/UE"sv || t == "/Perms"sv) {
      uint8_t* target = t == "/O"sv ? ownerEntry : t == "/U"sv ? userEntry : t == "/OE"sv ? ownerKeyEntry
                        : t == "/UE"sv ? userKeyEntry : permsEntry;
      if (!readEntry(S, target, 256)) {
        ok = false;
        break;
      }
    } else if (t == "/EncryptMetadata"sv) {
      readToken(S, t);
      if (t == "false"sv) encryptMetadata = false;
    } else if (t == "/CF"sv) {
      handlerKind = kHandlerStandard;
      if (!walkCryptFilters(S, methods)) {
        ok = false;
        break;
      }
    } else if (t == "/StmF"sv || t == "/StrF"sv) {
      const bool streams = t == "/StmF"sv;
      readToken(S, t);
      (streams ? streamFilter : stringFilter) = t;
    } else if (t == "("sv || t == "<"sv) {
      CStringType skip(t == "<"sv);
      skip.parseStream(S);
    }
  }
  // The method of a named filter; a name not in /CF is the identity, as is an
  // absent entry.
  auto methodOf = [&](const std::string& name) -> std::string {
    if (name.empty() || name == "/Identity"sv) return "/None";
    auto it = methods.find(name);
    return it == methods.end() ? "/None" : it->second;
  };
  std::string method = "/V2";
  if (version >= 4) {
    const std::string sm = methodOf(streamFilter), tm = methodOf(stringFilter);
    streamsClear = sm == "/None"sv;
    stringsClear = tm == "/None"sv;
    // One cipher serves both; the one of the streams when they are encrypted.
    method = !streamsClear ? sm : !stringsClear ? tm : methodOf("/StdCF");
    if (method == "/None"sv) {
      // Only embedded files are encrypted: take the method of their filter.
      for (const auto& [name, m] : methods)
        if (m != "/None"sv && !m.empty()) method = m;
    }
  } else {
    streamsClear = stringsClear = false;
  }
  const bool aesv2 = method == "/AESV2"sv, aesv3 = method == "/AESV3"sv;
  cryptMethod = version == 4 && aesv2 ? pcrypt::kCryptAES128
                : version == 5 && aesv3 ? pcrypt::kCryptAES256
                                        : pcrypt::kCryptRC4;
  if (keyLength <= 0) {
    if (version == 1 || version == 2) keyLength = 40;
    else if (version == 5) keyLength = 256;
    else if (version >= 3) keyLength = 128;
    else keyLength = revision == 2 ? 40 : 128;
  }
  // Key lengths beyond any revision are damaged values.
  if (keyLength > 256) keyLength = 256;
  // Version 5 keys are 256 bits whatever /Length says (some writers give 32, the bytes).
  if (version == 5) keyLength = 256;
  if (version < 4 && revision < 4) encryptMetadata = true;
  S.clear();
  return ok;
}

bool CEncrypt::checkPassword() {
  if (filterName != "/Standard"sv) return false;
  pcrypt::HandlerState state;
  pcrypt::copyHandlerStateOut(*this, state);
  bool noUser = false, needed = false;
  const bool opened = pcrypt::openWithPassword(state, password, noUser, needed);
  pcrypt::copyHandlerStateIn(*this, state);
  openedWithoutPassword = noUser;
  passwordRequired = !noUser;
  securityState = noUser ? kOpened : kNeedsPassword;
  keyFound = opened;
  (void)needed;
  return opened;
}

bool CEncrypt::write(CDestFile& dest, CSourFile&) {
  dest.beginDictionaryObject(objNo, genNo, roles);
  // Nothing inside, nor the identifier written after it, is encrypted.
  dest.currentObject = ObjId{};
  dest.append("/R ");
  dest.appendInt(revision);
  dest.append("/Length ");
  dest.appendInt(keyLength);
  dest.append("/Filter /Standard/P ");
  dest.appendInt(permissions);
  dest.append("/V ");
  dest.appendInt(version);
  for (int i = 0; i < 2; ++i) {
    dest.append(i == 0 ? "/O(" : "/U(");
    CStringType s(false);
    s.inOutputEncrypt = true;
    s.value.assign(reinterpret_cast<const char*>(i == 0 ? ownerEntry : userEntry), 32);
    s.len = 32;
    s.writeText(dest);
  }
  if (dest.outputVersion >= "%PDF-1.6") {
    dest.append("\n/CF<</StdCF<</Length 16/CFM/V2/AuthEvent/DocOpen>>>>/StmF/StdCF/StrF/StdCF");
    if (!encryptMetadata) dest.append("/EncryptMetadata false");
  }
  dest.append(">>endobj\n");
  dest.objectEnd = static_cast<int64_t>(dest.outputText.size());
  return true;
}

}  // namespace PDF_TOOL
