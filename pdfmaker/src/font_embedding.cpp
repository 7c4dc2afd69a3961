// The embedding decision of a face, the two sets that keep it for the document, the families
// listed in the embedding options, and pl_PutEmbOpt / pl_InitFonts.
#include "font_embedding.h"

#include <algorithm>
#include <utility>

#include "doors.h"
#include "font_table.h"
#include "pdfmaker/pl_api.h"

namespace {

enum : int {
  kMsgNoOutline = 6,
};
enum : int32_t { kErrLicence = 3322, kErrNotEmbeddable = 3323 };

// OS/2 fsType bits: only bitmaps may be embedded; the font must not be subset.
constexpr uint16_t kFsTypeBitmapOnly = 0x0200;

void deleteSets(EmbeddingSets* s) { delete s; }

// The distinct (weight, italic) pairs of a family's faces, in the order reported.
struct FaceStyles {
  std::vector<std::pair<int32_t, bool>> pairs;
};

int pdfw_collectFaceStyle(QXFontService_NS::FS_FontResourceType,
                          const QXFontService_NS::FS_EnumLogFontEx* logFont,
                          const QXFontService_NS::FS_NewTextMetricEx*, void* userData) {
  auto* styles = static_cast<FaceStyles*>(userData);
  if (!logFont || !styles) return 0;
  const std::pair<int32_t, bool> p{logFont->logFont.weight, logFont->logFont.italic};
  if (std::find(styles->pairs.begin(), styles->pairs.end(), p) == styles->pairs.end())
    styles->pairs.push_back(p);
  return 0;
}

// The error of a face that is to be embedded and may not be; 0 for other facts.
int32_t notEmbeddableError(C_Pdf& pdf, int32_t facts, int detail, const UnicodeString& family) {
  if (facts & kFactLicence)
    return pdf.fail(kErrLicence, kMsgLicence, detail, kLabelFontName, family);
  if (facts & (kFactRestricted | kFactNoOutline))
    return pdf.fail(kErrNotEmbeddable,
                    (facts & kFactNoOutline) ? kMsgNoOutline : kMsgUnsupportedEmbedding, detail,
                    kLabelFontName, family);
  return 0;
}

}  // namespace

bool FontIdentity::operator<(const FontIdentity& o) const {
  if (fileType != o.fileType) return fileType < o.fileType;
  if (usage != o.usage) return usage < o.usage;
  if (name != o.name) return name < o.name;
  if (weight != o.weight) return weight < o.weight;
  if (bold != o.bold) return bold < o.bold;
  return style < o.style;
}

void pdfw_takeEmbeddingEntry(EmbeddingEntry& entry, bool embedSet, int32_t requestType) {
  int32_t& mode = entry.mode;
  if (embedSet) {
    switch (requestType) {
      case 1: mode = 2; break;
      case 2: mode = 6; break;
      case 3: mode = 7; break;
      case 4: mode = 10; break;
      default:
        if (mode != 2 && mode != 6) mode = 1;
        break;
    }
  } else if (mode == 3 || mode == 11) {
    if (requestType == 1 || requestType == 2) mode = 6;
    else if (requestType == 3 || requestType == 4) mode = 7;
  }
}

bool pdfw_findEmbeddingEntry(EmbeddingSet& set, bool embedSet, const FontIdentity& identity,
                             int32_t requestType, EmbeddingEntry* out) {
  auto it = set.find(identity);
  if (it == set.end()) return false;
  pdfw_takeEmbeddingEntry(it->second, embedSet, requestType);
  *out = it->second;
  return true;
}

int32_t pdfw_notEmbeddedMode(int32_t facts, int32_t fileType) {
  if (facts & kFactSymbolic) return isType1File(fileType) ? 9 : 6;
  if (facts & kFactLicence) return 3;
  if (facts & kFactRestricted) return 11;
  return 4;
}

EmbeddingSets& C_Pdf::embeddingSets() {
  if (!embedSets)
    embedSets = std::unique_ptr<EmbeddingSets, void (*)(EmbeddingSets*)>(new EmbeddingSets,
                                                                         &deleteSets);
  return *embedSets;
}

int32_t C_Pdf::getFontFileInfo(const EmbeddingRequest& request, FontIdentity* out) {
  ServiceFont* f = nullptr;
  if (int32_t e = openFontInfo(request.family, request.weight, (request.style & 0x302) != 0, &f))
    return e;
  FontIdentity id;
  id.usage = request.usage;
  if (int32_t e = getFontFileType(*f, &id.fileType)) return e;
  ServiceFont::Memo& m = f->memo;
  if (!m.hasIdentityName) {
    if (id.fileType == kFontFileTrueType || id.fileType == kFontFileCollection ||
        id.fileType == kFontFileDfont)
      m.identityName = f->info.getFamilyName(0);
    else
      m.identityName = f->info.getPostScriptName(0);
    m.hasIdentityName = true;
  }
  id.name = m.identityName;
  if (int32_t e = getFontStyle(*f, &id.style, &id.weight)) return e;
  id.bold = id.weight > 500;
  *out = std::move(id);
  return 0;
}

int32_t C_Pdf::getEmbeddingFlags(const ServiceFont& f, int32_t* flags) {
  *flags = 0;
  // The answer depends on the face and on the standard-fonts option only.
  int32_t& kept = f.memo.embeddingFlags[embed.embedStandardFonts ? 1 : 0];
  if (kept >= 0) {
    *flags = kept;
    return 0;
  }
  int32_t type = 0;
  if (int32_t e = getFontFileType(f, &type)) return e;
  int32_t status = 0;
  if (int32_t e = getEmbedStatus(f, &status, nullptr)) return e;
  int32_t facts = 0;
  if (type == kFontFileAfm || type == kFontFilePfm) {
    std::string name;
    if (int32_t e = getPostScriptName(f, &name)) return e;
    if (pdfw_isBase14Name(name) && !embed.embedStandardFonts) facts = kFactStandardName;
    else if (status == 0) facts = kFactEmbeddable;
    else if (status == 3) facts = kFactNoOutline;
    else facts = kFactRestricted;
  } else if (type >= kFontFileTrueType && type <= kFontFileDfont) {
    if (status == 0) facts = kFactEmbeddable;
    else if (status == 2) facts = kFactLicence;
    else facts = kFactRestricted;
    // Bitmap embedding only rules out the outlines whatever the other permission bits say.
    if (facts == kFactEmbeddable && (f.info.getFontEmbeddingLicence() & kFsTypeBitmapOnly))
      facts = kFactRestricted;
  } else {
    kept = 0;
    return 0;
  }
  FontFacts ff;
  if (int32_t e = getFontFacts(f, &ff)) return e;
  const int32_t cls = pdfw_symbolicClass(ff);
  if (cls == kSymbolFont || (isType1File(type) && cls == kSymbolic)) facts |= kFactSymbolic;
  *flags = kept = facts;
  return 0;
}

int32_t C_Pdf::getEmbeddingFlags(const UnicodeString& face, int32_t style, int32_t weight,
                                 int32_t /*usage*/, int32_t* flags) {
  ServiceFont* f = nullptr;
  *flags = 0;
  if (int32_t e = openFontInfo(face, weight, (style & 0x302) != 0, &f)) return e;
  return getEmbeddingFlags(*f, flags);
}

int32_t C_Pdf::decideEmbedding(int32_t embedMode, const EmbeddingRequest& request,
                               int32_t requestType, EmbeddingDecision* out) {
  *out = EmbeddingDecision{};
  ServiceFont* f = nullptr;
  if (int32_t e = openFontInfo(request.family, request.weight, (request.style & 0x302) != 0, &f))
    return e;
  EmbeddingSets& sets = embeddingSets();
  // The face's identity is the font's and the usage's, and its entry is looked up once.
  ServiceFont::Memo::EmbedEntry* kept = nullptr;
  if (request.usage >= 0 && request.usage < 3)
    kept = &f->memo.embedEntries[static_cast<size_t>(request.usage)];
  const auto take = [&](EmbeddingEntry& entry, bool embedSet) {
    pdfw_takeEmbeddingEntry(entry, embedSet, requestType);
    if (kept) *kept = ServiceFont::Memo::EmbedEntry{&sets, embedSet, &entry};
    *out = EmbeddingDecision{entry.mode, entry.facts, entry.listed, embedSet};
    return 0;
  };
  if (kept && kept->entry && kept->sets == &sets) return take(*kept->entry, kept->embedSet);
  FontIdentity id;
  if (int32_t e = getFontFileInfo(request, &id)) return e;
  if (auto it = sets.embedded.find(id); it != sets.embedded.end()) return take(it->second, true);
  if (auto it = sets.notEmbedded.find(id); it != sets.notEmbedded.end())
    return take(it->second, false);
  int32_t facts = 0;
  if (int32_t e = getEmbeddingFlags(*f, &facts)) return e;
  if (facts & kFactEmbeddable) {
    int32_t mode;
    // Code-page bit 16 (Thai) faces are always embedded.
    const bool thai = (f->info.getCodePageRangeBitFields().range1 & (1u << 16)) != 0;
    if (embedMode == 1 || thai) mode = 2;
    else if (facts & kFactSymbolic)
      mode = (embed.symbolicAsTrueType && id.fileType != kFontFileOpenTypeCid)
                 ? 2
                 : (isType1File(id.fileType) ? 9 : 6);
    else mode = requestType == 1 ? 2 : 1;
    sets.embedded[id] = EmbeddingEntry{mode, 0, false};
    *out = EmbeddingDecision{mode, facts, false, true};
    return 0;
  }
  if (embedMode == 1 && embed.errorIfNotEmbeddable)
    if (int32_t e = notEmbeddableError(*this, facts, 2, request.family)) return e;
  const int32_t mode = pdfw_notEmbeddedMode(facts, id.fileType);
  sets.notEmbedded[id] = EmbeddingEntry{mode, facts & ~kFactSymbolic, false};
  *out = EmbeddingDecision{mode, facts, false, false};
  return 0;
}

int32_t C_Pdf::getEmbeddingMode(const UnicodeString& family, int32_t style, int32_t weight,
                                int32_t usage, int32_t requestType, int32_t* mode) {
  const EmbeddingRequest request{family, style, weight, usage};
  EmbeddingDecision d;
  if (int32_t e = decideEmbedding(embed.embedMode, request, requestType, &d)) return e;
  if (!d.embedded && d.listed && embed.errorIfNotEmbeddable)
    if (int32_t e = notEmbeddableError(*this, d.facts, 1, family)) return e;
  *mode = d.mode;
  return 0;
}

int32_t C_Pdf::getEmbeddingModeForName(const UnicodeString& family, int32_t weight,
                                       int32_t style, int32_t* mode, bool flag, int32_t usage) {
  // A face whose entry was found before takes it as the decision would.
  ServiceFont* f = nullptr;
  if (usage >= 0 && usage < 3 && embedSets &&
      (f = openedFont(family, weight, (style & 0x302) != 0)) != nullptr) {
    const ServiceFont::Memo::EmbedEntry& kept = f->memo.embedEntries[static_cast<size_t>(usage)];
    if (kept.entry && kept.sets == embedSets.get() &&
        !(!kept.embedSet && kept.entry->listed && embed.errorIfNotEmbeddable)) {
      pdfw_takeEmbeddingEntry(*kept.entry, kept.embedSet, 0);
      *mode = kept.entry->mode;
      if (flag && *mode == 2) *mode = 1;
      return 0;
    }
  }
  if (int32_t e = getEmbeddingMode(family, style, weight, usage, 0, mode)) return e;
  if (flag && *mode == 2) *mode = 1;
  return 0;
}

int32_t C_Pdf::registerEmbedListFamily(const EmbeddingRequest& request) {
  FaceStyles styles;
  pdfw_enumFontFamilies(*this, request.family, &pdfw_collectFaceStyle, &styles);
  EmbeddingSets& sets = embeddingSets();
  for (const auto& [weight, italic] : styles.pairs) {
    ServiceFont* f = nullptr;
    if (openFontInfo(request.family, weight, italic, &f) != 0) {
      // A face the service lists but cannot open ends this family quietly.
      errorCode = 0;
      return 0;
    }
    EmbeddingRequest face = request;
    face.weight = weight;
    face.style = italic ? 2 : 0;
    FontIdentity id;
    if (int32_t e = getFontFileInfo(face, &id)) return e;
    EmbeddingEntry hit;
    if (pdfw_findEmbeddingEntry(sets.embedded, true, id, 0, &hit) ||
        pdfw_findEmbeddingEntry(sets.notEmbedded, false, id, 0, &hit))
      continue;
    int32_t facts = 0;
    if (int32_t e = getEmbeddingFlags(*f, &facts)) return e;
    if (facts & kFactEmbeddable)
      sets.embedded[id] = EmbeddingEntry{2, 0, false};
    else
      sets.notEmbedded[id] =
          EmbeddingEntry{pdfw_notEmbeddedMode(facts, id.fileType), facts & ~kFactSymbolic, true};
  }
  return 0;
}

int32_t C_Pdf::initFonts() {
  if (embed.embedMode == 1) return 0;
  for (const UnicodeString& family : embed.families) {
    EmbeddingRequest request;
    request.family = family;
    if (int32_t e = registerEmbedListFamily(request)) return e;
  }
  return 0;
}

int32_t C_Pdf::putEmbedOptions(const PL_EmbedOptionTD& option) {
  if (option.embedMode == 0 && option.fontCount > 0 && !option.fontNames)
    return fail(kErrEmptyPointer, kMsgEmptyPointer, 28);
  embed.errorIfNotEmbeddable = option.errorIfNotEmbeddable == 1;
  embed.selectOption = option.selectOption == 1;
  embed.symbolicAsTrueType = option.symbolicAsTrueType == 1;
  embed.embedStandardFonts = option.embedStandardFonts == 1;
  embed.singleByteCodes = option.singleByteCodes == 1;
  embed.thresholdGiven = option.thresholdGiven == 1;
  if (embed.thresholdGiven) embed.subsetThreshold = std::min<uint8_t>(option.subsetThreshold, 100);
  embed.embedMode = option.embedMode;
  if (option.embedMode == 0) {
    for (int32_t i = 0; i < option.fontCount; ++i) {
      const char16_t* name = option.fontNames + static_cast<size_t>(i) * PL_EMBED_NAME_UNITS;
      int32_t n = 0;
      while (n < PL_EMBED_NAME_UNITS && name[n] != 0) ++n;
      embed.families.emplace_back(name, n);
    }
  }
  return 0;
}

extern "C" {

PL_ERROR pl_PutEmbOpt(C_Pdf* pdf, const PL_EmbedOptionTD* option) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!option) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, 28);
    return p.putEmbedOptions(*option);
  });
}

PL_ERROR pl_InitFonts(C_Pdf* pdf) {
  return pdfw_door(pdf, [](C_Pdf& p) { return p.initFonts(); });
}

}  // extern "C"
