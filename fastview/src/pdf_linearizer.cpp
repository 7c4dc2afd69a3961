// The exported shell: every call goes to the engine; failures leave as PDFLinearizeErr.
#include "fastview/pdf_linearizer.h"

#include <algorithm>
#include <cstring>

#include "engine.h"
#include "output_support.h"

namespace PDF_Linearizer {

// Runs one engine call. After a failure the engine is deleted and the pointer nulled, so later
// calls find no engine and don't work on half-finished state. This also covers the constructors,
// whose destructor does not run when they throw. Exceptions of other types leave as
// PDFLINEARIZE_ERR_OTHER.
template <class F>
auto CPDFLinearizer::Guard(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (PDFLinearizeErr e) {
    delete engine_;
    engine_ = nullptr;
    throw e;
  } catch (...) {
    delete engine_;
    engine_ = nullptr;
    throw PDFLINEARIZE_ERR_OTHER;
  }
}

CPDFLinearizer::CPDFLinearizer(const char* path, PDFSTATE& state, const char* password) {
  if (!path) throw PDFLINEARIZE_ERR_STRUCTURE;
  engine_ = new CLinearizerEngine();
  state = Guard([&] { return static_cast<PDFSTATE>(engine_->OpenFile(path, password)); });
}

CPDFLinearizer::CPDFLinearizer(std::istream& stream, PDFSTATE& state, const char* password) {
  if (!stream.good()) throw PDFLINEARIZE_ERR_STRUCTURE;
  engine_ = new CLinearizerEngine();
  state = Guard([&] { return static_cast<PDFSTATE>(engine_->OpenStream(stream, password)); });
}

CPDFLinearizer::~CPDFLinearizer() { delete engine_; }

CPDFLinearizer& CPDFLinearizer::operator=(const CPDFLinearizer& other) {
  engine_ = other.engine_;
  return *this;
}

PDFLinearizeState CPDFLinearizer::DoLinearizePDF(const char* outputPath) {
  // Also refuses an object whose engine was dropped by an earlier failure; a new object must then
  // be constructed.
  if (!engine_ || !outputPath) throw PDFLINEARIZE_ERR_STRUCTURE;
  return Guard([&] { return engine_->Linearize(outputPath); });
}

PDFLinearizeState CPDFLinearizer::DoLinearizePDF(std::ostream* output) {
  if (!engine_ || !output) throw PDFLINEARIZE_ERR_STRUCTURE;
  return Guard([&] { return engine_->LinearizeToStream(*output); });
}

// Only the pointers are kept, so the caller owns both objects and must keep them alive while the
// engine uses them.
void CPDFLinearizer::SetEnvironment(const fpbase::Clock* clock, fpbase::Random* random) {
  if (!engine_) return;
  engine_->clock = clock;
  engine_->random = random;
  if (engine_->source && clock) {
    CInfo& info = engine_->source->fileInfo.info;
    // With a clock, an info dictionary already loaded is stamped at once, and both dates get the
    // same text. The copy in infoAsRead is not touched, so GetSourceInfoDic still reports what the
    // source held.
    if (info.filled) {
      MakeNowDate(info.CreationDate, clock);
      info.ModDate = info.CreationDate;
    }
  }
}

bool CPDFLinearizer::SetFirstPage(uint32_t page) {
  // A number that does not fit the signed field falls back to page 0. It is not compared with the
  // page count here.
  if (engine_) engine_->firstPage = page > INT32_MAX ? 0 : static_cast<int32_t>(page);
  return true;
}

// Accepts "%PDF-1.0" to "%PDF-1.7"; null or other text withdraws an earlier request. Call it
// before setting encryption, since SetDestEncryptOption reads the requested version when it fixes
// key length, revision and method.
void CPDFLinearizer::SetPDFVersion(const char* version) {
  if (!engine_) return;
  std::string v = version ? version : "";
  const bool exact = v.size() == 8 && v.compare(0, 7, "%PDF-1.") == 0 && v[7] >= '0' && v[7] <= '7';
  engine_->requestedVersion = exact ? v : std::string();
}

void CPDFLinearizer::SetPageLayout(PDFPageLayout& layout) {
  if (!engine_) return;
  engine_->pageLayout = layout;
  // The flag records that a layout was chosen, because the value alone could not tell a chosen
  // layout from the default.
  engine_->pageLayoutSet = true;
}

void CPDFLinearizer::SetPageMode(PDFPageMode& mode) {
  if (!engine_) return;
  engine_->pageMode = mode;
  engine_->pageModeSet = true;
}

bool CPDFLinearizer::SetViewPrefer(ViewPreference& p) {
  if (!engine_) return false;
  const bool neutral = !p.hideToolbar && !p.hideMenubar && !p.hideWindowUI && !p.fitWindow && !p.centerWindow &&
                       !p.displayDocTitle && !p.directionR2L && !p.viewArea && !p.viewClip && !p.printArea &&
                       !p.printClip && !p.printScaling && !p.duplex && !p.pickTrayByPDFSize &&
                       (p.numCopies >= 2 && p.numCopies <= 5) && p.printPageRangeCount == 0 &&
                       !p.nonFullScreenPageMode;
  // Cleared before the neutral check, so that passing neutral preferences withdraws earlier ones.
  engine_->viewPreference.reset();
  engine_->viewPageRanges.clear();
  if (neutral) return true;
  engine_->viewPreference = p;
  if (p.printPageRanges && p.printPageRangeCount > 0) {
    // A range is two numbers, so 3 ranges copy 6 values. The stored preference is then pointed at
    // this copy, and the caller may release its own array. The vector must not be changed
    // afterwards without setting that pointer again.
    engine_->viewPageRanges.assign(p.printPageRanges, p.printPageRanges + 2 * p.printPageRangeCount);
    engine_->viewPreference->printPageRanges = engine_->viewPageRanges.data();
  } else {
    engine_->viewPreference->printPageRanges = nullptr;
    engine_->viewPreference->printPageRangeCount = 0;
  }
  return true;
}

bool CPDFLinearizer::SetDisplayPos(DisplayPos* pos) {
  if (!engine_ || !pos) return false;
  // Keeps the caller's pointer, not a copy: the object must outlive its use by the engine, and
  // later changes to it are seen.
  engine_->displayPos = pos;
  return true;
}

bool CPDFLinearizer::SetUriEntry(URIEntry& entry) {
  if (!engine_ || entry.length <= 0 || !entry.text) return false;
  std::string bytes(entry.text, static_cast<size_t>(entry.length));
  // Kind 1 is hexadecimal text, so a single other character refuses the entry. The check comes
  // before anything is stored, and a refused entry leaves the earlier one in force.
  if (entry.kind == 1 && !std::all_of(bytes.begin(), bytes.end(), [](char c) { return HexValue(c) >= 0; }))
    return false;
  engine_->uriBytes = bytes;
  engine_->uriKind = entry.kind;
  engine_->uriSet = true;
  return true;
}

void CPDFLinearizer::SetObjectCompress(bool& compress) {
  if (engine_) engine_->compressObjects = compress;
}

void CPDFLinearizer::SetOutputCommentMode(bool& mode) {
  if (engine_) engine_->outputComment = mode;
}

namespace {
// The second value is the byte order mark as it looks when its two bytes are in the opposite
// order.
constexpr char16_t kBom = 0xFEFF, kSwappedBom = 0xFFFE;

// The callers loop over indexes 0 to 7; a text added here needs both loops extended.
char16_t* InfoTexts(PdfInfoDic& d, int i) {
  char16_t* texts[] = {d.Author, d.Creator, d.Producer, d.Title, d.Subject, d.Keywords, d.GTS_PDFXVersion,
                       d.GTS_PDFXConformance};
  return texts[i];
}
}  // namespace

bool CPDFLinearizer::SetDeriDuraDic(PdfInfoDic& info) {
  if (!engine_ || !engine_->source) return false;
  // The marks are added to a copy, so the caller's dictionary stays as it was given.
  PdfInfoDic d = info;
  for (int i = 0; i < 8; ++i) {
    char16_t* t = InfoTexts(d, i);
    // Empty texts stay empty, and a text that already carries a mark in either byte order must not
    // get a second one.
    if (t[0] == 0 || t[0] == kBom || t[0] == kSwappedBom) continue;
    size_t n = 0;
    while (n < kInfoTextUnits - 1 && t[n]) ++n;
    n = std::min<size_t>(n, 254);
    // Shifts the text up by one unit to make room for the mark; source and target overlap, hence
    // memmove. With n at most 254, the text ends by index 254 and the terminator by 255. "Ann"
    // becomes the mark, A, n, n, 0.
    std::memmove(t + 1, t, n * sizeof(char16_t));
    t[0] = kBom;
    t[n + 1] = 0;
  }
  engine_->source->fileInfo.info.SetFromInfoDic(d);
  // Runs the date stamping again, so that the dictionary just stored also takes its dates from the
  // clock.
  if (engine_->clock) SetEnvironment(engine_->clock, engine_->random);
  return true;
}

bool CPDFLinearizer::GetSourceInfoDic(PdfInfoDic& info) {
  if (!engine_ || !engine_->source) return false;
  // Reads the dictionary as it came from the source, so texts given to SetDeriDuraDic do not show
  // up here.
  engine_->source->fileInfo.infoAsRead.GetInfoDic(info);
  for (int i = 0; i < 8; ++i) {
    char16_t* t = InfoTexts(info, i);
    if (t[0] != kBom && t[0] != kSwappedBom) {
      // A byte text comes packed two bytes to a unit: one unit per byte, so
      // that the text reads right and survives SetDeriDuraDic.
      char16_t out[kInfoTextUnits] = {};
      size_t o = 0;
      for (size_t k = 0; k < kInfoTextUnits && t[k] && o + 1 < kInfoTextUnits; ++k) {
        // The low byte comes first: the unit 0x6241 gives "A" and then "b". A zero high byte is
        // the padding of an odd-length text and is not copied. The bounds on o leave the last unit
        // zero as terminator.
        out[o++] = static_cast<char16_t>(t[k] & 0xFF);
        if ((t[k] >> 8) == 0 || o + 1 >= kInfoTextUnits) continue;
        out[o++] = static_cast<char16_t>(t[k] >> 8);
      }
      std::memcpy(t, out, sizeof out);
      continue;
    }
    const bool swapped = t[0] == kSwappedBom;
    // The comparison below is made before the unit's bytes are swapped, so the escape must be in
    // the text's own byte order.
    const char16_t escape = swapped ? 0x1B00 : 0x001B;
    char16_t out[kInfoTextUnits] = {};
    size_t o = 0;
    // Starts after the mark, which the result leaves out; SetDeriDuraDic puts it back. Dropping
    // that unit also leaves room for the terminator.
    for (size_t k = 1; k < kInfoTextUnits && t[k]; ++k) {
      if (t[k] == escape) {
        // Together with the loop's own step, this passes over the escape and the two units after
        // it, so language codes don't appear as text.
        k += 2;
        continue;
      }
      char16_t u = t[k];
      // For example, 0x4100 becomes 0x0041, the letter A.
      if (swapped) u = static_cast<char16_t>((u >> 8) | (u << 8));
      out[o++] = u;
    }
    std::memcpy(t, out, sizeof out);
  }
  return true;
}

bool CPDFLinearizer::GetSourceFileInfo(SFileInfo& info) {
  if (!engine_ || !engine_->source) return false;
  const CSourFile& s = *engine_->source;
  info.pageCount = static_cast<int32_t>(s.pageList.size());
  info.permissions = s.fileInfo.encrypt.permissions;
  info.hasOwnerPassword = s.fileInfo.encrypt.hasOwnerPassword;
  info.hasUserPassword = s.fileInfo.encrypt.hasUserPassword;
  const std::string text = s.headerPrefix + s.versionText;
  // Thrown outside Guard, so the engine stays usable, but the fields above are already filled in.
  if (text.size() >= 256) throw PDFLINEARIZE_ERR_STRUCTURE;
  std::memcpy(info.versionText, text.data(), std::min(text.size(), sizeof info.versionText));
  return true;
}

bool CPDFLinearizer::GetFirstPage(uint32_t& page) {
  if (!engine_ || !engine_->source) throw PDFLINEARIZE_ERR_STRUCTURE;
  const int32_t p = engine_->source->catalog.openAction.pageIndex;
  // A negative index, like 0, is reported as page 0, so the caller can't tell a missing open
  // action from one that names the first page.
  page = p > 0 ? static_cast<uint32_t>(p) : 0;
  return true;
}

namespace {
// The position in these tables is the value cast to the enumeration, so their order must stay in
// step with PDFPageMode and PDFPageLayout.
const char* const kModes[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC", "/UseAttachments"};
const char* const kLayouts[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight", "/TwoPageLeft",
                                "/TwoPageRight"};
// Turns a name into its index: "/UseThumbs" gives 2. An absent entry counts as the first name,
// while an unknown one throws, and does so without dropping the engine, as the getters don't go
// through Guard.
template <size_t N>
int32_t CodeOf(const char* const (&table)[N], const std::string& name) {
  if (name.empty()) return 0;
  for (size_t i = 0; i < N; ++i)
    if (name == table[i]) return static_cast<int32_t>(i);
  throw PDFLINEARIZE_ERR_STRUCTURE;
}
}  // namespace

bool CPDFLinearizer::GetPageLayout(PDFPageLayout& layout) {
  if (!engine_ || !engine_->source) return false;
  layout = static_cast<PDFPageLayout>(CodeOf(kLayouts, engine_->source->catalog.pageLayout));
  return true;
}

bool CPDFLinearizer::GetPageMode(PDFPageMode& mode) {
  if (!engine_ || !engine_->source) return false;
  mode = static_cast<PDFPageMode>(CodeOf(kModes, engine_->source->catalog.pageMode));
  return true;
}

bool CPDFLinearizer::GetViewPrefer(ViewPreference& prefs) {
  if (!engine_ || !engine_->source) return false;
  prefs = engine_->source->catalog.viewPrefs;
  return true;
}

DisplayPos& CPDFLinearizer::GetDisplayPos() {
  // Shared by all objects of the class, so what a caller writes into it shows up in later calls
  // that have no source.
  static DisplayPos none;
  if (!engine_ || !engine_->source) return none;
  // A separate record, refilled from the source's open action on each call; a position given to
  // SetDisplayPos is not reported here.
  DisplayPos& pos = engine_->sourceDisplayPos;
  const OpenActionRecord& a = engine_->source->catalog.openAction;
  pos.type = static_cast<uint32_t>(a.fitType);
  pos.values[0] = a.value1;
  pos.values[1] = a.value2;
  pos.values[2] = a.value3;
  pos.values[3] = a.value4;
  return pos;
}

bool CPDFLinearizer::GetUriEntry(URIEntry& entry) {
  if (!engine_ || !engine_->source) return false;
  const CURIAction& u = engine_->source->catalog.uri;
  // Points into the engine's own string and is not copied. It is valid only while the engine
  // lives, so a failed linearization, which deletes the engine, ends it too.
  entry.text = u.baseText.c_str();
  entry.length = static_cast<int32_t>(u.baseText.size());
  entry.kind = u.baseIsHex;
  return true;
}

// Tells whether the source has a cross-reference stream; the choice made with SetObjectCompress
// has no effect on it.
bool CPDFLinearizer::GetObjectCompress() { return engine_ && engine_->source && engine_->source->xrefStreamSeen; }

bool CPDFLinearizer::GetOutputCommentMode() { return engine_ && engine_->outputComment; }

bool CPDFLinearizer::GetEncryptOption(EncryptOptionTD& o) {
  if (!engine_ || !engine_->source) return false;
  const CFileInfo& fi = engine_->source->fileInfo;
  const CEncrypt& e = fi.encrypt;
  o = EncryptOptionTD{};
  o.encryptMetadata = e.encryptMetadata ? 1 : 0;
  o.keyLength = e.keyLength;
  o.permissions = e.permissions;
  o.revision = e.revision;
  o.certificateSecurity = e.optionWord != 0 ? 1 : 0;
  // 2 is AES, 1 is other encryption and 0 is none.
  o.cryptMethod = e.useAes ? 2 : (fi.encryptNum ? 1 : 0);
  // False for certificate security, though the fields above are already set; the passwords are
  // then left empty.
  if (o.certificateSecurity) return false;
  auto copy = [](const std::string& from, char* to, int32_t& len) {
    const size_t n = std::min<size_t>(from.size(), kPasswordBytes);
    std::memcpy(to, from.data(), n);
    // The field needs one byte more than kPasswordBytes for this terminator.
    to[n] = 0;
    len = static_cast<int32_t>(n);
  };
  copy(e.ownerPasswordText, o.ownerPassword, o.ownerPasswordLength);
  copy(e.userPasswordText, o.userPassword, o.userPasswordLength);
  return true;
}

bool CPDFLinearizer::SetDestEncryptOption(EncryptOptionTD& given) {
  if (!engine_ || !engine_->source) return false;
  EncryptOptionTD src;
  if (!GetEncryptOption(src)) return false;
  // Options equal to the source's are accepted without being stored. The password fields are
  // compared over their whole size, so differing bytes after the terminator also count as a
  // change.
  if (given.ownerPasswordLength == src.ownerPasswordLength && given.userPasswordLength == src.userPasswordLength &&
      std::memcmp(given.ownerPassword, src.ownerPassword, kPasswordField) == 0 &&
      std::memcmp(given.userPassword, src.userPassword, kPasswordField) == 0 && given.keyLength == src.keyLength &&
      given.permissions == src.permissions && given.revision == src.revision && given.cryptMethod == src.cryptMethod)
    return true;
  // Checked on a copy: options that are refused leave the earlier ones in force.
  EncryptOptionTD o = given;
  if (o.certificateSecurity) return false;
  // Passwords keep up to 127 bytes: revision 6 uses them whole, older revisions their first 32.
  for (auto [text, len] : {std::pair<char*, int32_t*>{o.ownerPassword, &o.ownerPasswordLength},
                           std::pair<char*, int32_t*>{o.userPassword, &o.userPasswordLength}}) {
    text[kPasswordBytes] = 0;
    if (*len > kPasswordBytes) *len = kPasswordBytes;
    // A caller may leave the length at 0 and give only text. The terminator set above bounds the
    // search.
    if (text[0] != 0 && *len == 0) *len = static_cast<int32_t>(std::strlen(text));
  }
  // Equal owner and user passwords are refused, since the user password would then open the file
  // with owner rights. Two empty ones pass.
  if (o.ownerPasswordLength && o.userPasswordLength && o.ownerPasswordLength == o.userPasswordLength &&
      std::memcmp(o.ownerPassword, o.userPassword, static_cast<size_t>(o.ownerPasswordLength)) == 0)
    return false;
  // Checked before the version rules below, so a length out of range is refused even where the
  // version would replace it.
  if (o.keyLength < 40 || o.keyLength > 256) return false;
  // A requested 1.6 or 1.7 overrides the caller's choice: 128-bit AES at revision 4, or 256-bit
  // AES at revision 6. Other versions keep what was given.
  if (engine_->requestedVersion == "%PDF-1.6") {
    o.keyLength = 128;
    o.revision = 4;
    o.cryptMethod = 2;
  } else if (engine_->requestedVersion == "%PDF-1.7") {
    o.keyLength = 256;
    o.revision = 6;
    o.cryptMethod = 2;
  }
  engine_->encryptOptions = o;
  return true;
}

bool CPDFLinearizer::GetEncryptionTD(EncryptionTD& td) {
  EncryptOptionTD o;
  if (!GetEncryptOption(o)) return false;
  td = EncryptionTD{};
  td.keyLength = o.keyLength;
  // A set bit grants the right and the td flags deny it, hence the negations. With -4 all eight
  // bits are set, and no flag is raised.
  const uint32_t p = static_cast<uint32_t>(o.permissions);
  td.noPrint = !(p & 4);
  td.noModify = !(p & 8);
  td.noCopy = !(p & 16);
  td.noAnnotations = !(p & 32);
  td.noFillIn = !(p & 256);
  td.noAccessibility = !(p & 512);
  td.noAssemble = !(p & 1024);
  td.noHighQualityPrint = !(p & 2048);
  std::memcpy(td.ownerPassword, o.ownerPassword, static_cast<size_t>(o.ownerPasswordLength));
  std::memcpy(td.userPassword, o.userPassword, static_cast<size_t>(o.userPasswordLength));
  td.encryptMetadata = o.encryptMetadata ? 1 : 0;
  td.cryptMethod = o.cryptMethod;
  td.certificateSecurity = 0;
  return true;
}

bool CPDFLinearizer::SetEncryptionTD(EncryptionTD& td) {
  EncryptOptionTD o;
  if (!td.certificateSecurity) {
    o.passwordMode = 0;
    o.keyLength = td.keyLength;
    const std::pair<uint8_t, int32_t> bits[] = {{td.noPrint, 4},         {td.noModify, 8},     {td.noCopy, 16},
                                                {td.noAnnotations, 32},  {td.noFillIn, 256},   {td.noAccessibility, 512},
                                                {td.noAssemble, 1024},   {td.noHighQualityPrint, 2048}};
    bool any = false;
    // All eight permission bits are clear in this start value, and each right not denied adds its
    // own. Denying printing alone gives -8; denying nothing would add up to -4, the value used
    // when no flag is set.
    int32_t p = -3904;
    for (auto [flag, bit] : bits) {
      if (flag) any = true;
      else p |= bit;
    }
    o.permissions = any ? p : -4;
    // Only the texts are copied and no lengths are set; SetDestEncryptOption measures a text whose
    // length is 0.
    std::memcpy(o.ownerPassword, td.ownerPassword, kPasswordField);
    std::memcpy(o.userPassword, td.userPassword, kPasswordField);
    o.ownerPassword[kPasswordBytes] = 0;
    o.userPassword[kPasswordBytes] = 0;
    // A 256-bit key gives revision 6, a 128-bit key 3 and other lengths 2.
    o.revision = td.keyLength == 256 ? 6 : td.keyLength == 128 ? 3 : 2;
  }
  o.cryptMethod = td.cryptMethod;
  o.encryptMetadata = td.encryptMetadata ? 1 : 0;
  o.certificateSecurity = td.certificateSecurity;
  // Revisions from 5 on work only with 256-bit AES, so the caller's method is replaced.
  if (o.revision >= 5) {
    o.cryptMethod = 2;
    o.keyLength = 256;
  } else if (o.cryptMethod == 2 && o.keyLength == 256) {
    o.keyLength = 128;
  }
  // Certificate security skipped the block above and is refused by this call, so the rules for
  // acceptance stay in one place.
  return SetDestEncryptOption(o);
}

PassWordTypeOU CPDFLinearizer::GetEncryptState() {
  // Having no source open gives the same answer as an unencrypted one.
  if (!engine_ || !engine_->source) return PWOU_NOT_ENCRYPTED;
  return engine_->source->fileInfo.passwordState;
}

PassWordTypeOU CPDFLinearizer::SetSourcePassword() { return GetEncryptState(); }

}  // namespace PDF_Linearizer
