// The page tool's life cycle: opening the source, passwords, security and the
// identity of the file.
#include <atomic>
#include <fstream>

#include "dest_file.h"
#include "pdfsecurity/ciphers.h"
#include "pdfsecurity/handler.h"
#include "pdftool_errors.h"
#include "source_file.h"
#include "token_reader.h"
#include "tool_internal.h"

namespace PDF_TOOL {

CPDFToolPage::CPDFToolPage(const char* path, const std::string& pw)
    : sourcePath(path ? path : ""), password(pw) {
  auto file = std::make_unique<std::ifstream>(sourcePath, std::ios::in | std::ios::binary);
  input = file.get();
  ownedInput = std::move(file);
}

CPDFToolPage::CPDFToolPage(std::istream& in, const std::string& pw) : input(&in), password(pw) {}

CPDFToolPage::~CPDFToolPage() = default;

CSourFile& CPDFToolPage::getSourceFile() { return *source; }

int CPDFToolPage::readSource() {
  const int rc = source->readStructure();
  if (rc != 0) return rc;
  // The catalog, copied once into a fresh writer.
  CDestFile dest;
  dest.addSource(0, source.get());
  CObj cat(source->fileInfo.rootNo, source->fileInfo.rootGen, 0);
  if (!cat.fetchAndCopy(dest, *source)) return 8001;
  catalogText = dest.outputText;
  headerVersion = source->versionText;
  const auto& id = source->fileInfo.fileId;
  fileIdText = id.firstId.substr(0, id.firstId.find('\0')) + id.secondId.substr(0, id.secondId.find('\0'));
  return 0;
}

bool CPDFToolPage::awaitsKey(int rc) const {
  // Without the key (a user password is needed and none that fits has come)
  // the catalog's strings do not read: the password decides, now or later.
  const CEncrypt& e = source->fileInfo.encryption;
  return rc == 8001 && e.encrypted() && !e.keyFound;
}

int CPDFToolPage::init() {
  try {
    if (!input || !input->rdbuf() || input->fail()) return 1000;
    source = std::make_unique<CSourFile>(*input);
    int rc = readSource();
    if (rc != 0 && !awaitsKey(rc)) return rc;
    // The first reading had no key: objects in encrypted object streams (the
    // page tree among them) need the password given here.
    const PassWordTypeOU cls = SetSourcePassword();
    if (!password.empty() && cls != PWOU_NOT_ENCRYPTED && cls != PWOU_WRONG && cls != PWOU_CANNOT_HANDLE) {
      rc = readSource();
      if (rc != 0) return rc;
    }
    readOutputIntents();
    return 0;
  } catch (const CFileError&) {
    return 1000;
  } catch (const std::exception&) {
    return 6000;
  } catch (int) {
    return 6000;
  }
}

PassWordTypeOU CPDFToolPage::SetSourcePassword() {
  if (!source) return PWOU_NOT_ENCRYPTED;
  CEncrypt& e = source->fileInfo.encryption;
  if (e.handlerKind == CEncrypt::kHandlerPublicKey) return PWOU_CANNOT_HANDLE;
  if (e.handlerKind != CEncrypt::kHandlerStandard) return PWOU_NOT_ENCRYPTED;
  SFileInfo info;
  GetSourceFileInfo(info);
  if (!info.noPassword && !info.needPassword) return PWOU_NOT_ENCRYPTED;
  // Revisions 5 and 6 take passwords of up to 127 bytes, the older ones 32.
  const size_t limit = e.revision >= 5 ? 127 : 32;
  if (password.size() > limit) return PWOU_CANNOT_HANDLE;
  e.password = password;
  pcrypt::HandlerState state;
  pcrypt::copyHandlerStateOut(e, state);
  const PassWordTypeOU cls = pcrypt::classifyPassword(state, password);
  pcrypt::copyHandlerStateIn(e, state);
  return cls;
}

PassWordTypeOU CPDFToolPage::SetSourcePassword(const std::string& pw) {
  password = pw;
  const PassWordTypeOU r = SetSourcePassword();
  if (!source) return r;
  const int rc = readSource();
  if (rc != 0 && !awaitsKey(rc)) throw rc;
  readOutputIntents();
  return r;
}

int CPDFToolPage::getSecurity(PASSWORD_TYPE& type, int32_t& permissions) {
  type = PASSWORD_FULL_ACCESS;
  permissions = -4;
  if (!source) return 0;
  const CEncrypt& e = source->fileInfo.encryption;
  if (e.objNo <= 0) return 0;
  CDestFile dest;
  dest.addSource(0, source.get());
  CObj obj(e.objNo, e.genNo, 0);
  obj.fetchAndCopy(dest, *source);
  const std::string& text = dest.outputText;
  if (text.empty()) return 0;
  for (size_t at = text.find("/P"); at != std::string::npos; at = text.find("/P", at + 2)) {
    const size_t after = at + 2;
    if (after < text.size() && byteClass(static_cast<unsigned char>(text[after])) == 0) continue;
    std::istringstream in(text.substr(after));
    long long v;
    if (in >> v && v >= INT32_MIN && v <= 0xFFFFFFFFLL)
      permissions = static_cast<int32_t>(static_cast<uint32_t>(v));
    break;
  }
  switch (SetSourcePassword()) {
    case PWOU_CANNOT_HANDLE:
    case PWOU_WRONG:
    case PWOU_NO_USER_NOT_OWNER: type = PASSWORD_RESTRICTED; break;
    case PWOU_OWNER:
    case PWOU_USER: type = PASSWORD_ONE_OF_TWO; break;
    default: type = PASSWORD_FULL_ACCESS;
  }
  return 0;
}

bool CPDFToolPage::GetSourceFileInfo(SFileInfo& info) {
  info = SFileInfo();
  info.pageNum = getPageCount();
  if (source) {
    const CEncrypt& e = source->fileInfo.encryption;
    info.permission = e.permissions;
    info.noPassword = e.openedWithoutPassword;
    info.needPassword = e.passwordRequired;
  }
  return true;
}

CFileKey CPDFToolPage::getFileKey() {
  // The identity of a source is a digest of all its bytes: files that share
  // an identifier, a size and their information are still told apart.
  CFileKey key;
  if (!source) return key;
  CSourFile& s = *source;
  const int64_t back = tell(s);
  const auto state = s.rdstate();
  pcrypt::SHA256 digest;
  s.clear();
  s.seekg(0);
  std::string block(1 << 16, '\0');
  int64_t total = 0;
  while (s) {
    s.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = s.gcount();
    if (n <= 0) break;
    digest.update(block.data(), static_cast<size_t>(n));
    total += n;
  }
  const std::string d = digest.final();
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char c : d) {
    key.keyText.push_back(kHex[c >> 4]);
    key.keyText.push_back(kHex[c & 15]);
  }
  key.fileSize = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  key.pageTotal = getPageCount();
  if (d.size() >= 4)
    key.hash = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(d[0])) << 24 |
                                    static_cast<unsigned char>(d[1]) << 16 |
                                    static_cast<unsigned char>(d[2]) << 8 |
                                    static_cast<unsigned char>(d[3]));
  s.clear();
  if (back >= 0) s.seekg(back);
  s.clear(state);
  return key;
}

int CPDFToolPage::setEncryptKey(const unsigned char* key, int32_t length, int32_t type) {
  if (!key || length < 5 || length > 32) return 8003;
  encryptKey.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(length));
  encryptType = type;
  cipher = type == 4 && length == 16 ? 2 : type == 5 && length == 32 ? 3 : 1;
  return 0;
}

void CPDFToolPage::fillOutputSecurity(CEncrypt& rec) const {
  if (cipher == 0) return;
  std::memset(rec.fileKey, 0, sizeof rec.fileKey);
  std::memcpy(rec.fileKey, encryptKey.data(), encryptKey.size());
  rec.keyLength = static_cast<int32_t>(8 * encryptKey.size());
  rec.version = encryptType;
  rec.cryptMethod = cipher;
  rec.securityState = CEncrypt::kOutputEncrypted;
}

int CPDFToolPage::setPageCm(const PgCmTD& cm) {
  if (source) {
    const float m[6] = {cm.a, cm.b, cm.c, cm.d, cm.e, cm.f};
    std::copy(m, m + 6, source->pageMatrix);
  }
  return 0;
}

void CPDFToolPage::setAnnotsEnable(PDF_TOOL_AnnotsEnableE enable) {
  if (source) source->annotsEnable = enable;
}

void CPDFToolPage::setAnnotsCustomSubtype(const std::vector<std::string>& subtypes) {
  if (source) source->customSubtypes = subtypes;
}

void CPDFToolPage::setAcroFormsEnable(PDF_TOOL_AcroFormsEnableE enable) {
  if (source) source->formsEnable = enable;
}

void CPDFToolPage::setCurPageObj(int32_t num, int32_t gen) {
  curPageObj[0] = num;
  curPageObj[1] = gen;
}

void CPDFToolPage::setObjStreamFlag(bool on) { objStreamFlag = on; }

void CPDFToolPage::setOld2NewObjectVector(const Old2NewVector& v) {
  old2newInput = v;
  knownSource = KnownSource::Vector;
  takenNumbering.reset();
}

uint64_t CPDFToolPage::newSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

void CPDFToolPage::addKnown(const ObjectKey& from, const ObjectKey& to) {
  if (knownObjects.emplace(from, to).second) numberingChanges.push_back({from, to, true});
}

void CPDFToolPage::takeNumbering(const std::shared_ptr<ObjectNumbering>& numbering) {
  old2newInput.clear();
  takenNumbering.reset();
  if (!numbering) {
    // As an empty vector: nothing more is known.
    knownSource = KnownSource::None;
  } else if (numbering->writer == serial && numbering->writerChanges == numberingChanges.size()) {
    knownSource = KnownSource::Own;
  } else {
    knownSource = KnownSource::Shared;
    takenNumbering = numbering;
  }
}

void CPDFToolPage::publishNumbering(std::shared_ptr<ObjectNumbering>& numbering) {
  if (numbering && numbering->writer == serial && numbering.use_count() == 1) {
    // Only the changes since it was published last.
    for (size_t i = numbering->writerChanges; i < numberingChanges.size(); ++i) {
      const NumberingChange& c = numberingChanges[i];
      if (c.known) numbering->pairs[c.from] = c.to;
      else numbering->pairs.emplace(c.from, c.to);
    }
  } else {
    auto fresh = std::make_shared<ObjectNumbering>();
    fresh->pairs = knownObjects;
    for (const auto& e : newObjects) fresh->pairs.emplace(e);
    numbering = std::move(fresh);
  }
  numbering->writer = serial;
  numbering->writerChanges = numberingChanges.size();
  // What is published stays.
  lastCopy.changes = numberingChanges.size();
  lastCopy.copies.clear();
  lastCopy.fields.clear();
}

}  // namespace PDF_TOOL
