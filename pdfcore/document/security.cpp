// The /Encrypt dictionary, the password state and the decryption of what the parser
// reads. Keys, password tests and ciphers are the security library's.
#include <string>
#include <vector>

#include "pdfcore/qxpdfimpl.h"
#include "pdfsecurity/handler.h"
#include "pdfsecurity/object_crypt.h"
#include "pdfsecurity/password_text.h"

namespace QXPDFNS {
namespace {

// The order fixes the index used by filterNames_ and filters_: 0 for streams, 1 for strings, 2 for
// embedded files. decryptObject picks 0 or 1 by hand, so reordering these names would swap the
// filters.
const QXPDFNameEnum kFilterKeys[3] = {QXPDFN_StmF, QXPDFN_StrF, QXPDFN_EFF};

bool isPublicKeyFilter(QXPDFName f) {
  return f == QXPDFN_Adobe_2EPPKLite || f == QXPDFN_Adobe_2EPubSec || f == QXPDFN_Entrust_2EPPKEF;
}

// None counts as RC4 here, because readCryptFilter leaves None when a filter names no method. Any
// other unlisted name, an unset one included, gives -1, which both decryption methods treat as a
// failure before they call the cipher.
int32_t cryptMethodOf(QXPDFName method) {
  if (method == QXPDFN_AESV2) return pcrypt::kCryptAES128;
  if (method == QXPDFN_AESV3) return pcrypt::kCryptAES256;
  if (method == QXPDFN_V2 || method == QXPDFN_None) return pcrypt::kCryptRC4;
  return -1;
}

std::string utf8(const UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// The position is that of the /Encrypt dictionary, so readEncryption sets encrypt_ before its
// first check; until then 0 is reported.
int32_t QXPDFImpl::report220(QXPDFNameEnum key) {
  return reportError(220, encrypt_ ? static_cast<int32_t>(encrypt_->getPosition()) : 0, QXPDFName(key));
}

// Works in a fixed order: the dictionary goes into encryptInfo_, from there into handler_, and
// only then are passwords tested, because the tests read handler_. fileId_ must be filled before
// the call. The result is that of finishOpen or setPassword, an error, or
// QXPDFErrorPasswordRequired when the caller has to ask for a password.
int32_t QXPDFImpl::readEncryption(const QXPtr<QXPDFObjectDictionary>& e, const UnicodeString& password) {
  encrypt_ = e;
  const int32_t pos = static_cast<int32_t>(e->getPosition());
  QXPDFObjectPtr filter = context_->getDictionaryValue(e, QXPDFN_Filter);
  if (!filter || !filter->isName()) return report220(QXPDFN_Filter);
  encryptInfo_.filter = filter->getPDFName();
  QXPDFObjectPtr sub = context_->getDictionaryValue(e, QXPDFN_SubFilter);
  if (sub && sub->isName()) encryptInfo_.subFilter = sub->getPDFName();
  QXPDFObjectPtr v = context_->getDictionaryValue(e, QXPDFN_V);
  if (v && v->isNumber()) encryptInfo_.version = v->getInteger();
  QXPDFObjectPtr length = context_->getDictionaryValue(e, QXPDFN_Length);
  if (length && length->isInteger()) {
    const int32_t bits = length->getInteger();
    // Bits in whole bytes, from 40 to 256: 128 is stored as 16, while 100 is refused because it is
    // no multiple of 8.
    if (bits < 40 || bits > 256 || bits % 8 != 0) return report220(QXPDFN_Length);
    encryptInfo_.keyLength = bits / 8;
  }
  if (isPublicKeyFilter(encryptInfo_.filter)) {
    readPublicKeySecurity(e);
  } else if (encryptInfo_.filter == QXPDFN_Standard) {
    readStandardSecurity(e);
  } else {
    return reportError(227, pos, encryptInfo_.filter);
  }

  // The handler's state, for the security library.
  pcrypt::HandlerState& h = *handler_;
  h.encrypted = true;
  h.R = encryptInfo_.revision;
  h.V = encryptInfo_.version;
  h.P = encryptInfo_.permissions;
  h.encryptMetadata = encryptInfo_.encryptMetadata;
  // encryptInfo_ counts the key in bytes and the handler in bits, so 16 becomes 128 here.
  h.keyLength = encryptInfo_.keyLength * 8;
  h.fileId = fileId_.id[0];
  // From revision 5 on the method is AES-256 whatever the crypt filters gave. decryptObject
  // replaces this value for the length of each call.
  h.cryptMethod = encryptInfo_.revision >= 5 ? pcrypt::kCryptAES256 : encryptInfo_.cryptMethod;

  // The password decision.
  setStateFlag(ENCRYPTED | BEGUN, true);
  // The forms depend on the revision, so they can be made only after the security dictionary has
  // been read.
  const std::vector<std::string> empty = passwordForms(UnicodeString());
  if (!length && encryptInfo_.version == 2 && encryptInfo_.keyLength == 5 && !keyFits(empty, password)) {
    // A V2 dictionary without /Length: a 128-bit key where the 40-bit one fits no
    // password.
    encryptInfo_.keyLength = 16;
    // Both lengths change together: keyFits tests a copy of handler_, while encryptInfo_ is the
    // record kept beside it.
    h.keyLength = 128;
    if (keyFits(empty, password)) {
      reportError(1067, pos, QXPDFName(QXPDFN_Length));
    } else {
      // Neither length fits a password known so far, so the 40-bit one comes back and the checks
      // below run with it.
      encryptInfo_.keyLength = 5;
      h.keyLength = 40;
    }
  }
  // OWNER_PASSWORD means that the empty password is not the owner's. This test comes before
  // userCheck because a failing userCheck puts back the key it found, so a key accepted here
  // survives.
  if (!ownerCheck(empty)) setStateFlag(OWNER_PASSWORD, true);
  // The empty user password opens the file. Without an owner password there is nothing left to
  // protect and owner rights follow; otherwise a given password is still tried further down, since
  // it may be the owner's.
  if (userCheck(empty)) {
    if (!hasOwnerPassword()) {
      setStateFlag(OWNER_RIGHTS, true);
      return finishOpen();
    }
  } else if (!onlyEmbeddedFiles_) {
    // Not reached when only the embedded files are encrypted: the document itself then opens
    // without a password.
    setStateFlag(USER_PASSWORD, true);
    if (password.isEmpty()) {
      // The empty password is the owner password: the file opens to anyone, with owner
      // rights, as an owner password given would open it.
      if (!hasOwnerPassword()) {
        setStateFlag(OWNER_RIGHTS, true);
        return finishOpen();
      }
      // Both password flags are set by now, so a later setPassword knows that it has to test the
      // text as owner and as user password.
      return QXPDFErrorPasswordRequired;
    }
    return setPassword(password);
  }
  if (!password.isEmpty()) return setPassword(password);
  return finishOpen();
}

// Needs encryptInfo_.version, which readEncryption has read already. Versions 1, 4 and 5 set their
// own key length and override /Length; version 2 keeps what /Length gave.
void QXPDFImpl::readStandardSecurity(const QXPDFObjectDictionary* e) {
  const int32_t pos = static_cast<int32_t>(e->getPosition());
  QXPDFObjectPtr r = context_->getDictionaryValue(e, QXPDFN_R);
  if (!r || !r->isNumber()) report220(QXPDFN_R);
  const int32_t R = r->getInteger();
  if (R < 2 || R > 6) reportError(231, pos, QXPDFReporter::decimal(R), UnicodeString());
  encryptInfo_.revision = R;
  // The least size of /O and /U in bytes. A longer string passes and is handed over whole.
  const size_t least = R <= 4 ? 32 : 48;
  pcrypt::HandlerState& h = *handler_;
  auto bytes = [&](QXPDFNameEnum key, size_t min, std::string& out) {
    QXPDFObjectPtr s = context_->getDictionaryValue(e, key);
    if (!s || !s->isString() || s->getString().size() < min) report220(key);
    out = s->getString();
  };
  bytes(QXPDFN_O, least, h.O);
  bytes(QXPDFN_U, least, h.U);
  QXPDFObjectPtr p = context_->getDictionaryValue(e, QXPDFN_P);
  if (!p || !p->isNumber()) report220(QXPDFN_P);
  encryptInfo_.permissions = p->getInteger();
  QXPDFObjectPtr meta = context_->getDictionaryValue(e, QXPDFN_EncryptMetadata);
  if (meta && meta->isBoolean()) encryptInfo_.encryptMetadata = meta->isTrue();
  // Revisions 5 and 6 keep the file key encrypted in /OE and /UE, and an encrypted copy of the
  // permissions in /Perms, which keyAccepted compares later.
  if (R >= 5) {
    bytes(QXPDFN_OE, 32, h.OE);
    bytes(QXPDFN_UE, 32, h.UE);
    bytes(QXPDFN_Perms, 16, h.Perms);
  }
  switch (encryptInfo_.version) {
    case 1:
      encryptInfo_.keyLength = 5;
      encryptInfo_.cryptMethod = 1;
      break;
    case 2: encryptInfo_.cryptMethod = 1; break;
    case 4:
      encryptInfo_.keyLength = 16;
      readCryptFilters(e);
      break;
    case 5:
      encryptInfo_.keyLength = 32;
      readCryptFilters(e);
      break;
    default: reportError(228, pos, QXPDFReporter::decimal(encryptInfo_.version), UnicodeString());
  }
  // AES-256 filters need the 32-byte key of revisions 5 and 6: below them the per-object
  // key has 16 bytes, which AES-256 cannot take.
  if (R < 5) {
    for (const QXPDFCryptFilter& f : filters_) {
      if (f.method == QXPDFN_AESV3) reportError(228, pos, QXPDFName(QXPDFN_AESV3).toQXString(), UnicodeString());
    }
  }
}

// The sub-filter decides where the recipients stand: s3 and s4 list them in the dictionary itself,
// s5 in each crypt filter, which readCryptFilter collects.
void QXPDFImpl::readPublicKeySecurity(const QXPDFObjectDictionary* e) {
  const int32_t pos = static_cast<int32_t>(e->getPosition());
  const QXPDFName sub = encryptInfo_.subFilter;
  if (sub == QXPDFN_adbe_2Epkcs7_2Es3 || sub == QXPDFN_adbe_2Epkcs7_2Es4) {
    QXPDFObjectPtr list = context_->getDictionaryValue(e, QXPDFN_Recipients);
    if (!list || !list->isArray()) report220(QXPDFN_Recipients);
    const auto* a = static_cast<const QXPDFObjectArray*>(list.get());
    for (int i = 0; i < a->size(); ++i) {
      QXPDFObjectPtr s = context_->getArrayElement(a, i);
      if (!s || !s->isString()) reportError(222, pos, QXPDFReporter::decimal(i), UnicodeString());
      recipients_.push_back(s->getString());
    }
  } else if (sub == QXPDFN_adbe_2Epkcs7_2Es5) {
    readCryptFilters(e);
  } else {
    report220(QXPDFN_SubFilter);
  }
  // Reached once the recipients or filters are read; it is the same error that readEncryption
  // gives for a filter name it does not know.
  reportError(227, pos, encryptInfo_.filter);
}

// onlyEmbeddedFiles_ starts as true and readCryptFilter clears it as soon as one filter takes
// effect at DocOpen. recipientsPerFilter_ has to be set first, since readCryptFilter reads it.
void QXPDFImpl::readCryptFilters(const QXPDFObjectDictionary* e) {
  recipientsPerFilter_ = isPublicKeyFilter(encryptInfo_.filter) && encryptInfo_.subFilter == QXPDFN_adbe_2Epkcs7_2Es5;
  onlyEmbeddedFiles_ = true;
  for (int k = 0; k < 3; ++k) {
    // An absent key leaves its filter name unset, which decryptObject treats like Identity.
    if (!e->contains(QXPDFName::toQXName(kFilterKeys[k]))) continue;
    QXPDFObjectPtr name = context_->getDictionaryValue(e, kFilterKeys[k]);
    const QXPDFName n = name ? name->getPDFName() : QXPDFName();
    filterNames_[k] = n;
    // Another name is reported but still looked up in /CF below.
    if (n != QXPDFN_Identity && n != QXPDFN_StdCF) {
      reportError(1068, static_cast<int32_t>(e->getPosition()), QXPDFName(kFilterKeys[k]), n);
    }
    readCryptFilter(e, n, filters_[k], kFilterKeys[k]);
  }
  // The crypt method of the filters in use.
  for (int k = 0; k < 2; ++k) {
    // The loop covers streams and strings only; the embedded files' filter has no say in the
    // method.
    if (filterNames_[k] != QXPDFName() && filterNames_[k] != QXPDFN_Identity) {
      const int32_t m = cryptMethodOf(filters_[k].method);
      // The higher method number wins when the two filters differ. AES-256 is entered as 2, and
      // readEncryption chooses kCryptAES256 by the revision instead of by this value.
      if (m > encryptInfo_.cryptMethod) encryptInfo_.cryptMethod = m == pcrypt::kCryptAES256 ? 2 : m;
    }
  }
}

void QXPDFImpl::readCryptFilter(const QXPDFObjectDictionary* e, QXPDFName name, QXPDFCryptFilter& c, QXPDFNameEnum key) {
  // Leaves before the DocOpen test at the end. With /StmF and /StrF as Identity and an /EFF filter
  // at EFOpen, onlyEmbeddedFiles_ therefore stays true.
  if (name == QXPDFN_Identity) return;
  c.method = QXPDFN_None;
  QXPDFObjectPtr cf = context_->getDictionaryValue(e, QXPDFN_CF);
  QXPDFObjectPtr f;
  if (cf && cf->isDictionary()) {
    const auto* d = static_cast<const QXPDFObjectDictionary*>(cf.get());
    if (d->contains(name.toQXName())) f = context_->resolve(d->get(name.toQXName()));
  }
  if (f && f->isDictionary()) {
    const auto* fd = static_cast<const QXPDFObjectDictionary*>(f.get());
    QXPDFObjectPtr cfm = context_->getDictionaryValue(fd, QXPDFN_CFM);
    if (cfm && cfm->isName()) {
      const QXPDFName m = cfm->getPDFName();
      if (m != QXPDFN_AESV2 && m != QXPDFN_AESV3 && m != QXPDFN_V2 && m != QXPDFN_None) report220(QXPDFN_CFM);
      c.method = m;
    }
    // /AuthEvent is read for embedded files alone; the other filters keep the event they were
    // built with. EFOpen sets embeddedFilePasswordPending_, which lets a password be given after
    // the document is open.
    if (key == QXPDFN_EFF) {
      QXPDFObjectPtr ev = context_->getDictionaryValue(fd, QXPDFN_AuthEvent);
      if (ev && ev->isName()) {
        const QXPDFName a = ev->getPDFName();
        if (a == QXPDFN_EFOpen) {
          embeddedFilePasswordPending_ = true;
          encryptInfo_.authEventEFOpen = true;
        } else if (a != QXPDFN_DocOpen) {
          report220(QXPDFN_AuthEvent);
        }
        c.authEvent = a;
      }
    }
    QXPDFObjectPtr len = context_->getDictionaryValue(fd, QXPDFN_Length);
    if (len && len->isInteger()) {
      const int32_t d = len->getInteger();
      // The length may be in bytes or bits: 16 and 32 are taken as bytes, 128 becomes 16 and 256
      // becomes 32. A value such as 24 fits neither reading and is reported.
      if (d == 16 || d == 32) c.keyLength = d;
      else if (d >= 40 && d <= 256 && d % 8 == 0) c.keyLength = d / 8;
      else report220(QXPDFN_Length);
    }
    if (recipientsPerFilter_) {
      QXPDFObjectPtr list = context_->getDictionaryValue(fd, QXPDFN_Recipients);
      // A single recipient may stand as a bare string instead of an array.
      if (list && list->isString()) {
        c.recipients.push_back(list->getString());
      } else if (list && list->isArray()) {
        const auto* a = static_cast<const QXPDFObjectArray*>(list.get());
        for (int i = 0; i < a->size(); ++i) {
          QXPDFObjectPtr s = context_->getArrayElement(a, i);
          if (!s || !s->isString()) {
            reportError(222, static_cast<int32_t>(fd->getPosition()), QXPDFReporter::decimal(i), UnicodeString());
          }
          c.recipients.push_back(s->getString());
        }
      } else {
        report220(QXPDFN_Recipients);
      }
    }
  }
  if (c.authEvent == QXPDFN_DocOpen) onlyEmbeddedFiles_ = false;
}

// Gives the byte strings under which one typed password is tried. Callers stop at the first that
// fits, so the code page form comes last, after the security library's own candidates.
std::vector<std::string> QXPDFImpl::passwordForms(const UnicodeString& password) const {
  std::vector<std::string> forms = pcrypt::passwordCandidates(utf8(password), encryptInfo_.revision);
  if (encryptInfo_.revision < 5 && !password.isEmpty()) {
    // Writers that know no PDFDocEncoding use the system's code page.
    const char* cp = getDefaultCodePage();
    // The first extract call has no buffer and only measures; the second fills a string of that
    // size. A result of 0 or less adds no form.
    const int32_t need = password.extract(0, password.length(), nullptr, 0, cp);
    std::string local(static_cast<size_t>(need > 0 ? need : 0), '\0');
    if (need > 0) password.extract(0, password.length(), local.data(), need, cp);
    bool seen = false;
    // Plain ASCII text often has the same bytes in both encodings; a form already listed would
    // only repeat the same key test.
    for (const std::string& f : forms) seen = seen || f == local;
    if (!seen && need > 0) forms.push_back(local);
  }
  return forms;
}

// Success has more effects than the answer: keyAccepted marks the key as ready, clears the cache
// the first time and ends a pending embedded file password.
bool QXPDFImpl::ownerCheck(const std::vector<std::string>& forms) {
  for (const std::string& f : forms) {
    if (pcrypt::checkOwnerPassword(*handler_, f)) {
      keyAccepted();
      return true;
    }
  }
  return false;
}

bool QXPDFImpl::keyFits(const std::vector<std::string>& empty, const UnicodeString& password) {
  // The trials run on a copy, so testing a key length leaves no key in handler_ and does not
  // trigger keyAccepted.
  pcrypt::HandlerState probe = *handler_;
  auto fits = [&](const std::vector<std::string>& forms) {
    for (const std::string& f : forms) {
      if (pcrypt::checkUserPassword(probe, f) || pcrypt::checkOwnerPassword(probe, f)) return true;
    }
    return false;
  };
  return fits(empty) || (!password.isEmpty() && fits(passwordForms(password)));
}

// With keepKey false this only answers whether the password fits: the earlier key comes back and
// keyAccepted is not called.
bool QXPDFImpl::userCheck(const std::vector<std::string>& forms, bool keepKey) {
  const std::string previous = handler_->fileKey;
  for (const std::string& f : forms) {
    if (pcrypt::checkUserPassword(*handler_, f)) {
      if (keepKey) keyAccepted();
      else handler_->fileKey = previous;
      return true;
    }
  }
  // A failed test leaves the key it computed: the accepted one comes back.
  handler_->fileKey = previous;
  return false;
}

// Called after each accepted password, so the work that must happen once is guarded by keyReady_
// and permsChecked_.
void QXPDFImpl::keyAccepted() {
  embeddedFilePasswordPending_ = false;
  if (!keyReady_) {
    keyReady_ = true;
    // Anything read before the key was known was read as stored.
    if (context_) context_->clearCache();
  }
  if (!permsChecked_ && encryptInfo_.revision >= 5) {
    permsChecked_ = true;
    if (!pcrypt::permsMatch(*handler_)) {
      reportError(1068, encrypt_ ? static_cast<int32_t>(encrypt_->getPosition()) : 0, QXPDFName(QXPDFN_Perms),
                  QXPDFName(QXPDFN_P));
    }
  }
}

// The two password flags set by readEncryption choose the tests. Success ends in finishOpen; a
// wrong password returns early, before the document is opened.
int32_t QXPDFImpl::setPassword(const UnicodeString& password) {
  // Nothing to do for a plain or already opened document, unless the embedded files still wait for
  // their password.
  if (!(isEncrypted() && !hasState(OPENED)) && !embeddedFilePasswordPending_) return 0;
  const std::vector<std::string> forms = passwordForms(password);
  // Rights are withdrawn before the tests, so a user password or a failed attempt cannot keep
  // rights from an earlier call.
  setStateFlag(OWNER_RIGHTS, false);
  const bool user = hasUserPassword(), owner = hasOwnerPassword();
  if (user && owner) {
    if (ownerCheck(forms)) {
      setStateFlag(OWNER_RIGHTS, true);
      // The same text is also the user password, so there is no separate owner password. The key
      // found by ownerCheck stays in place.
      if (userCheck(forms, false)) setStateFlag(OWNER_PASSWORD, false);
    } else if (!userCheck(forms)) {
      return QXPDFErrorPasswordIncorrect;
    }
  } else if (owner) {
    if (ownerCheck(forms)) {
      setStateFlag(OWNER_RIGHTS, true);
    } else if (!password.isEmpty()) {
      return QXPDFErrorPasswordIncorrect;
    } else {
      // The file opens without a password, so an empty text is no error: the key of the empty user
      // password is set and owner rights stay off.
      userCheck(passwordForms(UnicodeString()));
    }
  } else if (user) {
    if (!userCheck(forms)) return QXPDFErrorPasswordIncorrect;
    // Without the OWNER_PASSWORD flag no separate owner password is known, so the user password
    // brings full rights.
    setStateFlag(OWNER_RIGHTS, true);
  } else {
    setStateFlag(OWNER_RIGHTS, true);
  }
  return finishOpen();
}

// Before opening this is setPassword. Afterwards it only raises the rights or unlocks embedded
// files, and does not run finishOpen again.
int32_t QXPDFImpl::setOwnerPassword(const UnicodeString& password) {
  if (!hasState(OPENED)) return setPassword(password);
  if ((!isEncrypted() || isOwner()) && !embeddedFilePasswordPending_) return 0;
  if (!ownerCheck(passwordForms(password))) return QXPDFErrorPasswordIncorrect;
  setStateFlag(OWNER_RIGHTS, true);
  return 0;
}

// Decrypts a string or stream in place, with the object and generation number handed to the
// cipher. Other types are left alone, so containers need a call for each string inside them.
void QXPDFImpl::decryptObject(QXPDFObjectImpl* object, const QXPDFObjectIdPair* id, bool quiet) {
  if (!object || !id || !isEncrypted() || !keyReady_ || onlyEmbeddedFiles_) return;
  // Cross-reference streams are stored unencrypted, and they are what is read while a section is
  // open.
  if (xref_ && xref_->isReadingSection()) return;
  // The strings of the /Encrypt dictionary, such as /O and /U, are never encrypted themselves. 0
  // stands for no object number to compare with.
  if (encryptObjectNumber_ != 0 && id->getObjectNum() == encryptObjectNumber_) return;
  const bool stream = object->isStream();
  if (!stream && !object->isString()) return;
  const int k = stream ? 0 : 1;
  // An absent or Identity filter leaves its objects as stored.
  if (encryptInfo_.revision >= 4 && (filterNames_[k] == QXPDFName() || filterNames_[k] == QXPDFN_Identity)) return;
  std::string data;
  QXPtr<QXPDFBuffer> buffer;
  if (stream) {
    auto* s = static_cast<QXPDFObjectStream*>(object);
    // A stream with its own Crypt filter is decrypted by that filter.
    if (!s->getFilters().empty() && s->getFilters().front() == QXPDFN_Crypt) return;
    buffer = s->getData();
    if (!buffer || buffer->size() == 0) return;
    data = buffer->toString();
  } else {
    data = static_cast<QXPDFObjectString*>(object)->value;
    if (data.empty()) return;
  }
  pcrypt::HandlerState& h = *handler_;
  // The handler is shared, so its method is swapped for one call and put back before the error
  // report, which may leave by an exception.
  const int32_t saved = h.cryptMethod;
  // Below revision 4 no choice by filter is made and RC4 applies; above it, streams and strings
  // may use different methods.
  h.cryptMethod = encryptInfo_.revision < 4 ? pcrypt::kCryptRC4 : cryptMethodOf(filters_[k].method);
  const bool ok = h.cryptMethod > 0 && pcrypt::decryptForObject(h, static_cast<int32_t>(id->getObjectNum()),
                                                                static_cast<int32_t>(id->getGenerationNum()), data);
  h.cryptMethod = saved;
  if (!ok) {
    if (!quiet) reportError(232, static_cast<int32_t>(object->getPosition()));
    return;
  }
  if (stream) buffer->copyBuffer(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  else static_cast<QXPDFObjectString*>(object)->value = data;
}

// True means that the data are ready to use, decrypted or needing no decryption; false means that
// they could not be decrypted.
bool QXPDFImpl::decryptCryptFilter(QXPDFBuffer& data, QXPDFObjectImpl* params, uint32_t position) {
  // The qualified name runs QXPDFReadContext's own version even if the context overrides it.
  if (QXPDFReadContext* base = context_.get(); base && base->QXPDFReadContext::decryptCryptFilter(data, params, position)) {
    return true;  // no /Name, or Identity
  }
  if (!isEncrypted() || !keyReady_ || !params || !params->isDictionary()) return false;
  QXPDFObjectPtr name = static_cast<const QXPDFObjectDictionary*>(params)->get(QXPDFN_Name);
  QXPDFObjectPtr cf = encrypt_ ? context_->getDictionaryValue(encrypt_, QXPDFN_CF) : nullptr;
  QXPDFObjectPtr f = cf && cf->isDictionary() && name
                         ? context_->resolve(static_cast<const QXPDFObjectDictionary*>(cf.get())->get(name->getPDFName().toQXName()))
                         : nullptr;
  QXPDFName method = QXPDFN_None;
  if (f && f->isDictionary()) {
    QXPDFObjectPtr cfm = static_cast<const QXPDFObjectDictionary*>(f.get())->get(QXPDFN_CFM);
    if (cfm && cfm->isName()) method = cfm->getPDFName();
  }
  // None here means that the data are not encrypted. The test has to come before cryptMethodOf,
  // which would turn None into RC4.
  if (method == QXPDFN_None) return true;
  // A copy keeps objectKeyIsFileKey out of the shared handler, where it would change how
  // decryptObject derives its keys. With that flag set, object and generation are passed as 0.
  pcrypt::HandlerState h = *handler_;
  h.cryptMethod = cryptMethodOf(method);
  h.objectKeyIsFileKey = true;
  std::string bytes = data.toString();
  if (h.cryptMethod <= 0 || !pcrypt::decryptForObject(h, 0, 0, bytes)) {
    reportError(232, static_cast<int32_t>(position));
    return false;
  }
  data.copyBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return true;
}

}  // namespace QXPDFNS
