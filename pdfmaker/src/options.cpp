// Document option setters.
#include <istream>

#include "doors.h"
#include "pdfmaker/pl_api.h"

namespace {

// Maps a caller's image mode to the code kept in the document; the numbers aren't the same, since
// 3 becomes 4 and 4 becomes 3. At version 4 or below, modes 3 and 4 are first turned into 0 and 1,
// so mode 4 gives 1 at version 4 but 3 at version 5. Unknown modes give 0.
int32_t imageModeCode(int32_t mode, PL_Version version, bool acceptFive) {
  if (version <= 4) {
    if (mode == 4) mode = 1;
    else if (mode == 3) mode = 0;
  }
  switch (mode) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 3;
    case -1: return 6;
    case 5: return acceptFive ? 5 : 0;
    default: return 0;
  }
}

int32_t clampQuality(int32_t q) { return q < 0 ? 0 : (q > 100 ? 100 : q); }

}  // namespace

extern "C" {

// Only the low byte counts, so 0x105 is taken as 5. Low bytes 0, 1 and 2 are refused with the old
// version kept, while other unlisted ones, such as 9, fall back to 3.
PL_ERROR pl_SetPdfVersion(C_Pdf* pdf, PL_Version version) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    int32_t v = version & 0xFF;
    if (!(v == 0 || v == 1 || v == 2 || (v >= 4 && v <= 7))) v = 3;
    if (v < 3 || v > 7) return p.fail(kErrPdfVersion, 63, 1);
    p.version = v;
    p.applyPassThroughDefaults();
    p.resetEncryptDefaults();
    return 0;
  });
}

// Ignored without a report at version 4 or below, so the version has to be set before this call.
void pl_SetObjOpt(C_Pdf* pdf, bool on) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    // The file's structure is chosen before its first object is written.
    if (p.version > 4 && p.xref.empty()) p.objectStreams = on;
  });
}

bool pl_IsPDFA(PL_Version) { return false; }
bool pl_IsPDFX(PL_Version) { return false; }
// Looks at bits 8 to 11, which pl_SetPdfVersion drops: 5 gives true, 0x105 gives false.
bool pl_IsEnableAnnotation(PL_Version version) { return (version & 0xF00) == 0; }

void pl_PutCompressOpt(C_Pdf* pdf, const PL_CompressOptionTD* option) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    if (!option) return;
    // Uses the version held at this moment, so the version should be set first. Mode 5 isn't
    // accepted here and becomes 0.
    int32_t code = imageModeCode(option->imageMode, p.version, false);
    p.colorImageMode = p.grayImageMode = code;
    p.compressText = option->compressText != 0;
    // With codes 2 and 6 (modes 2 and -1) the qualities set earlier stay as they are.
    if (code != 2 && code != 6)
      p.colorImageQuality = p.grayImageQuality = clampQuality(option->imageQuality);
  });
}

void pl_PutCompressOpt2(C_Pdf* pdf, const PL_CompressOption2TD& o) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    p.colorImageMode = imageModeCode(o.colorMode, p.version, true);
    p.grayImageMode = imageModeCode(o.grayMode, p.version, true);
    p.colorImageQuality = clampQuality(o.colorQuality);
    p.grayImageQuality = clampQuality(o.grayQuality);
    // The mono codes have their own mapping: 5 is stored as 4, and a mode of 4 ends up as 0.
    switch (o.monoMode) {
      case 1: p.monoImageMode = 1; break;
      case 2: p.monoImageMode = 2; break;
      case 3: p.monoImageMode = 3; break;
      case 5: p.monoImageMode = 4; break;
      default: p.monoImageMode = 0; break;
    }
    p.compressText = o.compressText != 0;
  });
}

// documentFilters adds the ASCII filter only when compressText is on too; putText also reads this
// flag and writes hex strings when it isn't encrypting.
void pl_PutASCIIFilter(C_Pdf* pdf, bool on) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.asciiFilter = on; });
}

PL_ERROR pl_SetDocInfo(C_Pdf* pdf, const PL_InfoTD* info) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!info) return p.fail(kErrEmptyPointer, 52, 35);
    // A null or empty string keeps the earlier value, so repeated calls merge and a field can't be
    // cleared this way.
    auto set = [](UnicodeString& field, const char16_t* v) {
      if (v && *v) field = UnicodeString(v);
    };
    set(p.info.author, info->Author);
    set(p.info.creator, info->Creator);
    set(p.info.title, info->Title);
    set(p.info.subject, info->Subject);
    set(p.info.keywords, info->Keywords);
    set(p.info.authorsPosition, info->AuthorsPosition);
    set(p.info.captionWriter, info->CaptionWriter);
    set(p.info.rights, info->rights);
    set(p.info.webStatement, info->WebStatement);
    // Unlike the texts, this flag is overwritten on every successful call.
    p.info.copyRightMarked = info->CopyRightMarked;
    return 0;
  });
}

// Repeated calls append. The length is explicit, so the bytes may include zeros.
void pl_SetHeaderComment(C_Pdf* pdf, const char* bytes, int32_t length) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) {
    if (bytes && length > 0) p.headerComment.append(bytes, static_cast<size_t>(length));
  });
}

PL_ERROR pl_SetDocumentLang(C_Pdf* pdf, const char* lang) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (lang) p.documentLang = lang;
    return 0;
  });
}

void pl_PutPageModeOpt(C_Pdf* pdf, PL_PageModeE mode) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.pageMode = mode; });
}

void pl_PutPageLayoutOpt(C_Pdf* pdf, PL_PageLayoutE layout) {
  pdfw_voidDoor(pdf, [&](C_Pdf& p) { p.pageLayout = layout; });
}

PL_ERROR pl_PutViewPreferences(C_Pdf* pdf, const PL_ViewPrefTD* prefs) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!prefs) return p.fail(kErrEmptyPointer, 52, 27);
    p.viewPrefs = *prefs;
    return 0;
  });
}

PL_ERROR pl_SetPageOrder(C_Pdf* pdf, bool reversed) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.pageOrder = reversed;
    return 0;
  });
}

PL_ERROR pl_SetReversePage(C_Pdf* pdf, int32_t first, int32_t last) {
  // Moves pile up in call order; the page numbers aren't checked here.
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.pageMoves.emplace_back(first, last);
    return 0;
  });
}

PL_ERROR pl_SetDocumentDealTransparenceModeType(C_Pdf* pdf, PL_MMTypt mode) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.docTransparencyMode = mode;
    return 0;
  });
}

PL_ERROR pl_SetPageDealTransparenceModeType(C_Pdf* pdf, PL_MMTypt mode) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    p.page.transparencyMode = mode;
    return 0;
  });
}

}  // extern "C"

PL_ERROR pl_SetHeaderComment(C_Pdf* pdf, std::istream& in) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!in.good()) return p.fail(kErrStreamRead, 12, 5);
    // The stream has to be seekable, because its position is restored after reading.
    std::streampos start = in.tellg();
    if (start == std::streampos(-1)) return p.fail(kErrStreamRead, 12, 5);
    // The bytes from the current position to the end; the position is put back afterwards.
    std::string bytes;
    char buf[4096];
    // A short last block makes read() fail but still leaves a count: 5000 bytes arrive as 4096 and
    // then 904.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      bytes.append(buf, static_cast<size_t>(in.gcount()));
      if (in.eof()) break;
    }
    // Taken before clear(), which would erase it; clear() in turn has to precede seekg(), which
    // does nothing on a failed stream.
    bool failed = in.bad();
    in.clear();
    in.seekg(start);
    if (failed) return p.fail(kErrStreamRead, 12, 6);
    p.headerComment += bytes;
    return 0;
  });
}

PL_ERROR pl_SetBaseUri(C_Pdf* pdf, const icu::UnicodeString& uri) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!uri.isEmpty()) p.baseUri = uri;
    return 0;
  });
}
