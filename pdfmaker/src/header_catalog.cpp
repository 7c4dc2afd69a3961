// The file header and the document catalog.
#include <cstdio>

#include "annot_state.h"
#include "corelib/qxstring.h"
#include "import_state.h"
#include "pdf_context.h"

int32_t C_Pdf::writeHeader() {
  char line[32];
  // A version outside 0 to 7 is written as 1.4.
  int v = (version >= 0 && version <= 7) ? version : 4;
  int n = std::snprintf(line, sizeof line, "%%PDF-1.%d\n", v);
  if (int32_t e = writeOutput(line, static_cast<size_t>(n))) return e;
  // Bytes above 127 in a comment near the top tell programs that copy the file to treat it as
  // binary, as the PDF standard advises. The length is one less than the array to leave out the
  // terminating zero.
  static const char kBinary[] = "%\xE2\xE3\xCF\xD3\r\n";
  if (int32_t e = writeOutput(kBinary, sizeof kBinary - 1)) return e;
  if (!headerComment.empty()) {
    std::string c = "%" + headerComment + "\r\n";
    // Cleared as soon as it is copied, so the comment is written once even if this method runs
    // again.
    headerComment.clear();
    if (int32_t e = writeOutput(c.data(), c.size())) return e;
  }
  // These lines went out through writeOutput, and the last one ended with a line break, so the
  // column count starts afresh for what follows.
  current.column = 0;
  return 0;
}

namespace {

// Any other number gives null and the caller leaves the entry out, so the reader falls back on its
// default.
const char* boxName(int32_t v) {
  switch (v) {
    case 1: return "MediaBox";
    case 2: return "BleedBox";
    case 3: return "TrimBox";
    case 4: return "ArtBox";
    default: return nullptr;
  }
}

}  // namespace

int32_t C_Pdf::writeViewerPreferences() {
  const PL_ViewPrefTD& v = viewPrefs;
  if (int32_t e = putToken("<<")) return e;
  static const char* const kFlags[] = {"HideToolbar", "HideMenubar", "HideWindowUI", "FitWindow",
                                       "CenterWindow"};
  // Bit i belongs to name i: flags of 0x11 write HideToolbar and CenterWindow. Only true is ever
  // written, since an absent entry already means false.
  for (int i = 0; i < 5; ++i) {
    if (v.flags & (1 << i)) {
      if (int32_t e = putName(kFlags[i])) return e;
      if (int32_t e = putBool(true)) return e;
    }
  }
  // This entry says what to show after leaving full-screen mode, so it has no meaning for any
  // other page mode.
  if (pageMode == PL_PAGEMODE_FULLSCREEN) {
    const char* text = nullptr;
    switch (v.nonFullScreenPageMode) {
      case 1: text = "/NonFullScreenPageMode /UseOutlines \n"; break;
      case 2: text = "/NonFullScreenPageMode /UseThumbs \n"; break;
      // The last two values are names that came with PDF 1.5 and 1.6; for an older output version
      // the entry is dropped instead of writing a name the reader may not know.
      case 3: if (version >= 5) text = "/NonFullScreenPageMode /UseOC \n"; break;
      case 4: if (version >= 6) text = "/NonFullScreenPageMode /UseAttachments \n"; break;
      default: break;
    }
    if (text)
      if (int32_t e = putRaw(text)) return e;
  }
  if (v.direction == 1)
    if (int32_t e = putRaw("/Direction /R2L\n")) return e;
  if (version >= 4) {
    // Kept apart from the loop above because this flag, like the four areas after it, is written
    // only from version 1.4 on.
    if (v.flags & 0x20) {
      if (int32_t e = putName("DisplayDocTitle")) return e;
      if (int32_t e = putBool(true)) return e;
    }
    const std::pair<const char*, int32_t> areas[] = {
        {"ViewArea", v.viewArea}, {"ViewClip", v.viewClip},
        {"PrintArea", v.printArea}, {"PrintClip", v.printClip}};
    for (const auto& a : areas) {
      const char* name = a.second > 0 ? boxName(a.second) : nullptr;
      if (!name) continue;
      if (int32_t e = putName(a.first)) return e;
      if (int32_t e = putName(name)) return e;
    }
  }
  return putToken(">>", 'r');
}

// The AES-256 handler (revision 6) is an extension of PDF 1.7 (level 8).
int32_t C_Pdf::writeExtensions() {
  // Adds one key and its value to a dictionary the caller has already opened; it is not an object
  // of its own.
  if (int32_t e = putName("Extensions")) return e;
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putName("ADBE")) return e;
  if (int32_t e = putToken("<<")) return e;
  if (int32_t e = putName("BaseVersion")) return e;
  // The base version has to be a name, not a number, hence putName.
  if (int32_t e = putName("1.7")) return e;
  if (int32_t e = putName("ExtensionLevel")) return e;
  if (int32_t e = putInt(8)) return e;
  if (int32_t e = putToken(">>")) return e;
  return putToken(">>", 'r');
}

// The entries that are objects of their own follow one pattern: the key and a reference go into
// the catalog, then an ObjectScope holds the object's content and is closed with end() before the
// next catalog entry. Every write is checked, and the first error ends the method.
int32_t C_Pdf::writeCatalog() {
  if (int32_t e = putToken("<<", 'r')) return e;
  if (int32_t e = putName("Type")) return e;
  if (int32_t e = putName("Catalog")) return e;
  if (security.encrypted && security.V == 5)
    if (int32_t e = writeExtensions()) return e;
  if (int32_t e = putName("Pages")) return e;
  if (int32_t e = putRef(pagesRoot)) return e;
  if (int32_t e = putNewLine()) return e;
  // Null when the document has no annotation state; outlines, the open action by handle and named
  // destinations are then skipped.
  const AnnotState* nav = annotState.get();
  const int32_t outlineCount = nav ? nav->outlineRootCount : 0;
  // Any count other than 0 writes the outline tree, which needs at least one entry in
  // outlineStack. A negative count also writes it, but does not open the outline panel by itself,
  // as the page mode below asks for a count above 0.
  if (outlineCount != 0) {
    if (int32_t e = putName("Outlines")) return e;
    if (int32_t e = putRef(nav->outlineRoot)) return e;
    ObjectScope obj(*this, 12, nav->outlineRoot.number);
    if (int32_t e = pdfw_writeOutlineItem(*this, nav->outlineStack.front())) return e;
    if (int32_t e = obj.end()) return e;
  }
  if (!pdfw_isDefaultViewerPrefs(viewPrefs)) {
    int32_t vp = newObjectNumber();
    if (int32_t e = putName("ViewerPreferences")) return e;
    if (int32_t e = putRef(vp, 0)) return e;
    ObjectScope obj(*this, 1500, vp);
    if (int32_t e = writeViewerPreferences()) return e;
    if (int32_t e = obj.end()) return e;
  }
  const char* mode = nullptr;
  switch (pageMode) {
    case 2: mode = "/PageMode /UseOutlines \n"; break;
    case 3: mode = "/PageMode /UseThumbs \n"; break;
    case 4: mode = "/PageMode /FullScreen \n"; break;
    case 5: if (version > 4) mode = "/PageMode /UseOC \n"; break;
    case 6: if (version > 5) mode = "/PageMode /UseAttachments \n"; break;
    // With no page mode chosen, a document that has outlines opens with them shown. An explicit 1
    // suppresses this.
    case 0: if (outlineCount > 0) mode = "/PageMode /UseOutlines \n"; break;
    default: break;  // 1 is the default
  }
  if (mode)
    if (int32_t e = putRaw(mode)) return e;
  const char* layout = nullptr;
  switch (pageLayout) {
    case 1: layout = "/PageLayout /SinglePage \n"; break;
    case 2: layout = "/PageLayout /OneColumn \n"; break;
    case 3: layout = "/PageLayout /TwoColumnLeft \n"; break;
    case 4: layout = "/PageLayout /TwoColumnRight \n"; break;
    // The two-page layouts exist from PDF 1.5 on; with an older version no layout is written and
    // the reader uses its default.
    case 5: if (version >= 5) layout = "/PageLayout /TwoPageLeft \n"; break;
    case 6: if (version >= 5) layout = "/PageLayout /TwoPageRight \n"; break;
    default: break;
  }
  if (layout)
    if (int32_t e = putRaw(layout)) return e;
  // A document has one open action, so the sources are tried in order: an action handle, then an
  // action name, then a destination. The first one that is set wins and the others are not
  // written.
  if (nav && nav->openActionHandle != 0) {
    ObjRef a;
    // The reference is obtained before the key is written, so a failure here does not leave a key
    // without a value.
    if (int32_t e = pdfw_actionReference(*this, nav->openActionHandle, &a)) return e;
    if (int32_t e = putName("OpenAction")) return e;
    if (int32_t e = putRef(a)) return e;
  } else if (!openActionName.isEmpty()) {
    if (int32_t e = putName("OpenAction")) return e;
    if (int32_t e = putTextEntry(openActionName, nullptr, 'c')) return e;
  } else if (!openActionDest.remote && openActionDest.page >= 1 &&
             openActionDest.page <= pageCount) {
    int32_t d = newObjectNumber();
    if (int32_t e = putName("OpenAction")) return e;
    if (int32_t e = putRef(d, 0)) return e;
    ObjectScope obj(*this, 11, d);
    if (int32_t e = writeDestArray(openActionDest)) return e;
    if (int32_t e = obj.end()) return e;
  }
  if (!baseUri.isEmpty()) {
    int32_t u = newObjectNumber();
    if (int32_t e = putName("URI")) return e;
    if (int32_t e = putRef(u, 0)) return e;
    ObjectScope obj(*this, 1502, u);
    if (int32_t e = putToken("<<")) return e;
    if (int32_t e = putName("Base")) return e;
    if (int32_t e = putString(QXCommonNS::QXCStr::toBytes(baseUri, "UTF-8"))) return e;
    if (int32_t e = putToken(">>", 'r')) return e;
    if (int32_t e = obj.end()) return e;
  }
  if (int32_t e = writePageLabels()) return e;
  // The imported entries count only if there is text and an object number was reserved for it;
  // otherwise a new number is taken, and only when the document has named destinations of its own.
  const bool importedNames =
      importState && !importState->namesText.empty() && importState->namesObject > 0;
  const bool ownNames = nav && !nav->namedDests.empty();
  if (importedNames || ownNames) {
    // The name dictionary's entries of imported pages, under the number their strings were
    // encrypted for, so it stays outside object streams; the document's own /Dests tree first.
    const int32_t n = importedNames ? importState->namesObject : newObjectNumber();
    if (int32_t e = putName("Names")) return e;
    if (int32_t e = putRef(n, 0)) return e;
    ObjectScope obj(*this, 1904, n);
    if (int32_t e = putToken("<<")) return e;
    if (ownNames) {
      const int32_t r = newObjectNumber();
      if (int32_t e = putName("Dests")) return e;
      if (int32_t e = putRef(r, 0)) return e;
      // This scope is nested in the one for the names dictionary. It has to end before the
      // imported entries and the closing brackets are written, so that those go to the outer
      // object.
      ObjectScope tree(*this, 1505, r);
      if (int32_t e = pdfw_writeDestsNameTree(*this)) return e;
      if (int32_t e = tree.end()) return e;
    }
    if (importedNames)
      if (int32_t e = emit(importState->namesText)) return e;
    if (int32_t e = putToken(">>", 'r')) return e;
    if (int32_t e = obj.end()) return e;
  }
  // Without a reserved object number, or with no fields, no AcroForm entry is written.
  if (importState && importState->hasFields && importState->acroFormObject > 0) {
    // The form dictionary of imported pages, under the number its strings were encrypted
    // for, so it stays outside object streams.
    const int32_t f = importState->acroFormObject;
    if (int32_t e = putName("AcroForm")) return e;
    if (int32_t e = putRef(f, 0)) return e;
    ObjectScope obj(*this, 1904, f);
    if (int32_t e = putToken("<<")) return e;
    if (int32_t e = emit(importState->fieldsText)) return e;
    if (int32_t e = putToken(">>", 'r')) return e;
    if (int32_t e = obj.end()) return e;
  }
  // The language entry belongs to PDF 1.4 and later.
  if (version > 3 && !documentLang.empty()) {
    if (int32_t e = putName("Lang")) return e;
    if (int32_t e = putString(documentLang)) return e;
  }
  return putToken(">>", 'r');
}
