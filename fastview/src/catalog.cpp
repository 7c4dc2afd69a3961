// The catalog and page tree readers, the viewer setting readers and the
// outline, action and URI readers.
#include <cstdlib>
#include <cstring>

#include "source_file.h"

namespace PDF_Linearizer {

// Turns the catalog and the objects it names into fields: page tree nodes, boxes, viewer settings,
// the open action, outline links and the URI base. The readers are token loops that try a
// reference where a value may be indirect, read the object through a block carrying its number,
// and then return to the position behind the reference. Their input may be the source file itself
// or one object's text in memory, hence the comparisons of stream addresses. Broken structure is
// thrown through Fail, while false reports a value that cannot be used. The outline readers also
// share the source's collectedObjects, which stops circular links, and outlineObjects, which
// receives what they reach.
bool SeekToObjectStart(CObj& block, std::istream& in) {
  XrefEntry e = block.LookupEntry();
  if (e.offset == 0 || e.letter() == 'f') return false;
  // The offset of a type 2 entry is the number of an object stream, not a file position; the
  // object's own text starts at 0 of its memory stream.
  if (block.blockFlags & kBlockFromObjStm) return SeekTo(in, 0);
  return SeekTo(in, e.offset);
}

namespace {

// Reads a sub-object through its own block and comes back to the position behind the reference.
bool ReadSubObject(CObj& sub, std::istream& catalogStream, CSourFile& src) {
  int64_t back = Tell(catalogStream);
  sub.ReadObject(src);
  // With a catalog held in memory the file is a second stream, and its leftover error bits would
  // spoil later reads. When both are one stream the bits stay, so that the next test sees them.
  if (&catalogStream != static_cast<std::istream*>(&src)) src.clear();
  if (!catalogStream.good()) return false;
  return SeekTo(catalogStream, back);
}

// A name object given by reference: the token after "obj".
bool ReadNameObject(CPageMode& block, std::istream& catalogStream, CSourFile& src, std::string& out) {
  XrefEntry e = block.LookupEntry();
  // A name that cannot be read from the file at its offset counts as success: out keeps its value
  // and the stream still stands behind the reference.
  if (e.offset == 0 || e.letter() == 'f' || e.type() != 1) return true;
  int64_t back = Tell(catalogStream);
  if (!SeekTo(src, e.offset)) return false;
  block.ReadValue(src);
  out = block.value;
  if (&catalogStream != static_cast<std::istream*>(&src)) src.clear();
  if (!catalogStream.good()) return false;
  return SeekTo(catalogStream, back);
}

}  // namespace

// ---- Catalog --------------------------------------------------------------------------

bool CCatalog::ReadBody(std::istream& in) {
  std::string t;
  for (;;) {
    ReadToken(in, t);
    if (t == "endobj" || t == "endstream") break;
    ObjRef r;
    if (t == "/Pages") {
      if (!TryReference(in, r)) return false;
      pagesNum = r.num;
      pagesGen = r.gen;
    } else if (t == "/AcroForm") {
      if (TryReference(in, r)) {
        acroForm.objNum = r.num;
        acroForm.genNum = r.gen;
        acroForm.refFlags = r.flags;
        acroForm.source = GetSource();
        if (!ReadSubObject(acroForm, in, *source)) return false;
      }
    } else if (t == "/Outlines") {
      if (!TryReference(in, r)) {
        // Written as a direct dictionary by some producers: read in place.
        if (!outlines.ReadDirect(in)) return false;
        continue;
      }
      outlines.objNum = r.num;
      outlines.genNum = r.gen;
      outlines.refFlags = kRefOutline;
      outlines.source = GetSource();
      if (!ReadSubObject(outlines, in, *source)) return false;
    } else if (t == "/OpenAction") {
      COpenAction block(openAction.pageIndex, {});
      block.source = GetSource();
      if (TryReference(in, r)) {
        block.objNum = r.num;
        block.genNum = r.gen;
        block.refFlags = r.flags;
        if (!ReadSubObject(block, in, *source)) return false;
      } else {
        block.ReadDestination(in);
      }
      int32_t page = openAction.pageIndex;
      // The whole action is copied, but openAction's own page index is put back afterwards;
      // ResolveOpenActionPage is what derives it from the page reference.
      openAction = block.action;
      openAction.pageIndex = page;
    } else if (t == "/PageMode" || t == "/PageLayout") {
      std::string& value = t == "/PageMode" ? pageMode : pageLayout;
      if (TryReference(in, r)) {
        CPageMode block(value, r);
        block.source = GetSource();
        if (!ReadNameObject(block, in, *source, value)) return false;
      } else {
        ReadToken(in, value);
      }
      // Direct and referenced names have both landed in pageMode by now, so one test serves them.
      // The grouping takes this flag along with the outline objects.
      if (pageMode == "/UseOutlines") useOutlines = true;
    } else if (t == "/ViewerPreferences") {
      CViewPrefer block(&viewPrefs, {});
      // The preferences hold a bare pointer to the page ranges, so the numbers need a store that
      // outlives this local block.
      block.rangeStore = &pageRangeStore;
      block.source = GetSource();
      if (TryReference(in, r)) {
        block.objNum = r.num;
        block.genNum = r.gen;
        block.refFlags = r.flags;
        if (!ReadSubObject(block, in, *source)) return false;
      } else {
        block.ReadDictionary(in);
      }
    } else if (t == "/URI") {
      uri.source = GetSource();
      if (TryReference(in, r)) {
        uri.objNum = r.num;
        uri.genNum = r.gen;
        uri.refFlags = r.flags;
        if (!ReadSubObject(uri, in, *source)) return false;
        uriIsRef = true;
      } else {
        // A direct dictionary has no number of its own. It takes the catalog's, because PDF string
        // decryption can depend on the number of the object that holds the string.
        uri.objNum = objNum;
        uri.genNum = genNum;
        uri.refFlags = refFlags;
        uri.ReadDictionary(in);
      }
    }
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

// Translates the page's object number and generation, as noted by COpenAction, into a page index,
// overwriting the index held so far.
void CCatalog::ResolveOpenActionPage() {
  openAction.pageIndex = GetSource()->PageIndexOf(RefKey{openAction.pageRefNum, openAction.pageRefGen});
}

// ---- Page tree -------------------------------------------------------------------------

bool ReadRectangle(float* rect, std::istream& in, CSourFile* source, int depth) {
  ObjRef r;
  if (TryReference(in, r)) {
    int64_t back = Tell(in);
    CObj holder(r, 0);
    holder.source = source;
    XrefEntry e = holder.LookupEntry();
    if (depth < 8 && e.type() == 2) {
      auto mem = WrapObjectFromStream(holder, e);
      bool ok = mem && holder.ReadObjectHeader(*mem) && ReadRectangle(rect, *mem, source, depth + 1);
      in.clear();
      SeekTo(in, back);
      return ok;
    }
    if (depth < 8 && e.type() == 1 && e.offset != 0) {
      // Read from the file, also when the caller reads an object's in-memory text.
      std::istream& file = *source;
      // If the caller already reads from the file, one restore is enough. Otherwise the file
      // returns to its own earlier position and in to the one behind the reference.
      const bool same = &file == &in;
      int64_t fileBack = same ? back : Tell(file);
      file.clear();
      bool ok = SeekTo(file, e.offset) && holder.ReadObjectHeader(file) &&
                ReadRectangle(rect, file, source, depth + 1) && file.good();
      file.clear();
      SeekTo(file, fileBack);
      if (!same) SeekTo(in, back);
      return ok;
    }
    in.clear();
    SeekTo(in, back);
    return false;
  }
  char c;
  if (!NextNonWhite(in, c)) return false;
  if (c != '[') return false;
  for (int i = 0; i < 4; ++i) {
    if (!ReadFloat(in, rect[i])) return false;
  }
  // One more byte is taken as the closing bracket. If the data end here, the stream is no longer
  // good and the cut-off array is refused.
  NextNonWhite(in, c);
  return in.good();
}

namespace {

// A box that is no rectangle of four numbers is passed over, as readers pass
// it over: the one inherited (or none) stays. So is a media box of no area
// when one is inherited; passedOver tells that the entry was not taken.
void ReadBox(float* box, bool& set, std::istream& in, CSourFile* source, bool media, bool& passedOver) {
  // ReadRectangle writes straight into box, so the old numbers must be saved before the attempt.
  float kept[4];
  std::memcpy(kept, box, sizeof kept);
  const bool inherited = set;
  if (ReadRectangle(box, in, source)) {
    // With [0 0 595 842] inherited, a media box of [0 0 0 842] is passed over, since its left and
    // right edges are both 0. With nothing inherited, the same box is taken.
    if (!(media && inherited && (box[0] == box[2] || box[1] == box[3]))) {
      set = true;
      return;
    }
  } else {
    // A malformed number sets failbit though the rest of the dictionary is still readable. The
    // end-of-data bit is kept, so the caller's own check still notices data that ran out.
    in.clear(in.rdstate() & ~std::ios::failbit);
  }
  std::memcpy(box, kept, sizeof kept);
  passedOver = true;
}

}  // namespace

// Reads one node of the page tree, with the stream already behind the opening bracket. Boxes and
// rotation overwrite what the node holds, while a malformed one leaves the box as it was.
bool CPages::ReadBody(std::istream& in) {
  GetSource();
  ObjRef r;
  if (TryReference(in, r)) {
    // The object is the /Kids array of its parent, given by reference: its
    // references are the kids.
    do {
      kids.push_back(r);
    } while (TryReference(in, r));
    char c;
    if (!NextNonWhite(in, c) || c != ']') return false;
    // The array is treated as an intermediate node. The non-empty name also keeps the test of the
    // first token below from classifying it again.
    typeName = "/Pages";
    kidsSet = true;
  }
  std::string t;
  for (bool first = true;; first = false) {
    ReadToken(in, t);
    // A dictionary begins with a key or ends at once; anything else is an array.
    if (first && typeName.empty()) isDictionary = (!t.empty() && t[0] == '/') || t == ">>";
    if (t == "stream") isStream = true;
    // Tested before the stream's state is checked, so an object whose last token touches the end
    // of its text still counts as read.
    if (t == "endobj" || t == "endstream" || t == "stream") return true;
    if (t == "/Type") {
      // Once /Page or /Pages is known it stays, so a later "/Group << /Type /Group >>" cannot
      // change the node. If the nested type comes first, "/Group" is stored and then replaced by
      // the node's own "/Page".
      if (typeName.empty() || (typeName != "/Pages" && typeName != "/Page")) ReadToken(in, typeName);
    } else if (t == "/MediaBox") {
      ReadBox(mediaBox, mediaBoxSet, in, source, true, mediaBoxPassedOver);
    } else if (t == "/CropBox") {
      ReadBox(cropBox, cropBoxSet, in, source, false, cropBoxPassedOver);
    } else if (t == "/Rotate") {
      if (ReadI32(in, rotate)) rotateSet = true;
      else in.clear();
    } else if (t == "/Kids") {
      kidsSet = true;
      char c;
      if (!NextNonWhite(in, c)) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      if (c != '[') {
        // The byte just read is the first digit of the reference: for "/Kids 12 0 R" the 1 must go
        // back, or object 2 would be read. The array object then becomes a single kid, and the
        // opening part of this method handles it when that kid is read.
        in.unget();
        if (!TryReference(in, r)) return false;
        kids.push_back(r);
        continue;
      }
      while (TryReference(in, r)) {
        r.flags |= kRefKids;
        kids.push_back(r);
      }
      if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      // Anything in the array that is no reference ends the loop above and is refused here,
      // because the next byte is then not the bracket.
      if (!NextNonWhite(in, c) || c != ']') return false;
    } else if (t == "/Count") {
      if (!ReadI32(in, count)) return false;
    }
    if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  }
}

// Takes a page's resources, either as a reference or as the raw text of a direct dictionary,
// together with its boxes and rotation.
bool CPages::ReadPageAttributes(std::istream& in) {
  GetSource();
  std::string t;
  while (!in.fail()) {
    ReadToken(in, t);
    if (t == "endobj" || t == "endstream" || t == "stream") break;
    if (t == "/Resources") {
      int64_t p = Tell(in);
      ObjRef r;
      if (TryReference(in, r)) {
        resourcesRef.isRef = true;
        resourcesRef.refNum = r.num;
        resourcesRef.refGen = r.gen;
        resourcesRef.refKind |= kRefResources;
        continue;
      }
      SeekTo(in, p);
      int depth = 0;
      for (;;) {
        ReadToken(in, t);
        if (t == "endobj" || t == "endstream") break;
        // Finds the matching end by counting: "<< /Font << /F1 5 0 R >> >>" takes depth through 1,
        // 2, 1 and 0, and the last ">>" closes the dictionary.
        if (t == "<<") ++depth;
        else if (t == ">>" && --depth == 0) {
          int64_t e = Tell(in);
          SeekTo(in, p);
          // The bytes from behind the key through the closing ">>" are copied unparsed. Reading
          // them again also leaves the stream at the end of the dictionary, where the outer loop
          // goes on.
          resourcesText.assign(static_cast<size_t>(e - p), '\0');
          in.read(resourcesText.data(), e - p);
          resourcesLength = static_cast<int32_t>(e - p);
          break;
        }
        // Depth is still 0 when the value does not begin with "<<", for example null; no text is
        // stored then.
        if (depth <= 0) break;
      }
      // The inner loop has already consumed the end token, so the outer loop must stop here too or
      // it would run into the next object.
      if (t == "endobj" || t == "endstream") break;
    } else if (t == "/MediaBox") {
      ReadBox(mediaBox, mediaBoxSet, in, source, true, mediaBoxPassedOver);
    } else if (t == "/CropBox") {
      ReadBox(cropBox, cropBoxSet, in, source, false, cropBoxPassedOver);
    } else if (t == "/Rotate") {
      if (ReadI32(in, rotate)) rotateSet = true;
    }
  }
  if (in.fail()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

// ---- Viewer preferences, open action, page mode and layout ----------------------------------

bool CViewPrefer::ReadBody(std::istream& in) {
  XrefEntry e = LookupEntry();
  if (e.offset == 0 || e.letter() == 'f') return false;
  return ReadDictionary(in);
}

// Fills the caller's ViewPreference; keys that are absent keep the values already there. An
// opening "<<" passes as an unknown token, so the stream may stand before or behind it. Data that
// reach "endobj" without a closing ">>" are thrown as broken structure.
bool CViewPrefer::ReadDictionary(std::istream& in) {
  if (!prefs) return false;
  ViewPreference& v = *prefs;
  std::string t, value;
  for (;;) {
    ReadToken(in, t);
    if (t == ">>") return true;
    if (t == "endobj") Fail(PDFLINEARIZE_ERR_STRUCTURE);
    // The key first picks a destination, so all flags share one way of reading and all box names
    // another. When both pointers stay null, the remaining keys are tried.
    uint8_t* flag = nullptr;
    if (t == "/HideToolbar") flag = &v.hideToolbar;
    else if (t == "/HideMenubar") flag = &v.hideMenubar;
    else if (t == "/HideWindowUI") flag = &v.hideWindowUI;
    else if (t == "/FitWindow") flag = &v.fitWindow;
    else if (t == "/CenterWindow") flag = &v.centerWindow;
    else if (t == "/DisplayDocTitle") flag = &v.displayDocTitle;
    int32_t* box = nullptr;
    if (t == "/ViewArea") box = &v.viewArea;
    else if (t == "/ViewClip") box = &v.viewClip;
    else if (t == "/PrintArea") box = &v.printArea;
    else if (t == "/PrintClip") box = &v.printClip;
    if (flag) {
      ReadToken(in, value);
      *flag = value == "true";
    } else if (box) {
      ReadToken(in, value);
      *box = BoxCode(value);
    } else if (t == "/Direction") {
      ReadToken(in, value);
      v.directionR2L = value == "/R2L";
    } else if (t == "/PrintScaling") {
      ReadToken(in, value);
      v.printScaling = NoneCode(value);
    } else if (t == "/Duplex") {
      ReadToken(in, value);
      v.duplex = DuplexCode(value);
    } else if (t == "/PickTrayByPDFSize") {
      ReadToken(in, value);
      v.pickTrayByPDFSize = TrayCode(value);
    } else if (t == "/NumCopies") {
      ReadToken(in, value);
      // Nine digits give at most 999999999, which fits 32 bits, so atoi cannot overflow. Other
      // values leave the number of copies unchanged.
      if (!value.empty() && value.size() <= 9 && IsAllDigits(value)) v.numCopies = std::atoi(value.c_str());
    } else if (t == "/PrintPageRange") {
      std::vector<int32_t> numbers;
      int depth = 0;
      // For "[1 3 7 9]" four numbers are gathered and the bracket brings depth back to 0, giving
      // two pairs, 1 to 3 and 7 to 9. A value without brackets ends after one token.
      do {
        ReadToken(in, value);
        if (value == "[") {
          ++depth;
        } else if (value == "]") {
          --depth;
        } else if (!value.empty() && value.size() <= 9 && IsAllDigits(value)) {
          numbers.push_back(std::atoi(value.c_str()));
        } else {
          break;
        }
      } while (depth > 0);
      // An odd count cannot form pairs, so the entry is ignored and earlier ranges stay.
      if (!numbers.empty() && numbers.size() % 2 == 0 && rangeStore) {
        *rangeStore = numbers;
        // The pointer must lead into the store, since the local vector is gone after this branch.
        // It is taken after the assignment, which may move the store's data.
        v.printPageRanges = rangeStore->data();
        v.printPageRangeCount = static_cast<int32_t>(numbers.size() / 2);
      }
    } else if (t == "/NonFullScreenPageMode") {
      ReadToken(in, value);
      // These numbers differ from PDFPageMode: full screen has no place here, so /UseOC is 3 and
      // not 4. An unknown name is thrown instead of ignored.
      if (value == "/UseNone") v.nonFullScreenPageMode = 0;
      else if (value == "/UseOutlines") v.nonFullScreenPageMode = 1;
      else if (value == "/UseThumbs") v.nonFullScreenPageMode = 2;
      else if (value == "/UseOC") v.nonFullScreenPageMode = 3;
      else if (value == "/UseAttachments") v.nonFullScreenPageMode = 4;
      else Fail(PDFLINEARIZE_ERR_STRUCTURE);
    }
  }
}

bool COpenAction::ReadBody(std::istream& in) {
  if (!SeekToObjectStart(*this, in)) return false;
  return ReadDestination(in);
}

// Skips ahead to the first "[", so a bare array and an action such as "<< /S /GoTo /D [3 0 R /Fit]
// >>" are read alike. A dictionary that closes before any array returns true and leaves the action
// untouched.
bool COpenAction::ReadDestination(std::istream& in) {
  std::string t;
  for (;;) {
    ReadToken(in, t);
    if (t == "]" || t == ">>") return true;
    if (t == "endobj") Fail(PDFLINEARIZE_ERR_STRUCTURE);
    if (t == "[") break;
  }
  ObjRef r;
  if (TryReference(in, r)) {
    action.pageRefNum = r.num;
    action.pageRefGen = r.gen;
    action.pageRefFlags = r.flags;
  } else {
    // The page may also be a plain index, and null stands for the first page. Any other token is
    // thrown as broken structure.
    ReadToken(in, t);
    if (t == "null") action.pageIndex = 0;
    else if (!t.empty() && t.size() <= 9 && IsAllDigits(t)) action.pageIndex = std::atoi(t.c_str());
    else Fail(PDFLINEARIZE_ERR_STRUCTURE);
  }
  std::string fit;
  ReadToken(in, fit);
  // Leaves its token in t, which the closing loop relies on. In "/XYZ null 700 null" the nulls
  // become kNullNumber, so they stay distinct from a real coordinate of 0.
  auto number = [&](float& out) {
    ReadToken(in, t);
    out = t == "null" ? kNullNumber : static_cast<float>(std::strtod(t.c_str(), nullptr));
  };
  if (fit == "/XYZ") {
    action.fitType = 1;
    number(action.value1);
    number(action.value2);
    number(action.value3);
  } else if (fit == "/Fit") {
    action.fitType = 2;
  } else if (fit == "/FitB") {
    action.fitType = 6;
  } else if (fit == "/FitH" || fit == "/FitV" || fit == "/FitBH" || fit == "/FitBV") {
    // The codes are those of DisplayPos::type.
    action.fitType = fit == "/FitH" ? 3 : fit == "/FitV" ? 4 : fit == "/FitBH" ? 7 : 8;
    number(action.value1);
  } else {
    action.fitType = 5;
    number(action.value1);
    number(action.value2);
    number(action.value3);
    number(action.value4);
  }
  for (;;) {
    // Tests t before reading on, because a missing number may already have consumed the bracket.
    // In "[3 0 R /XYZ 0 800]" the third read gets "]", value3 becomes 0 and the array is known to
    // be finished.
    if (t == "]" || t == ">>") return true;
    ReadToken(in, t);
  }
}

bool CPageMode::ReadBody(std::istream& in) {
  if (!SeekToObjectStart(*this, in)) return false;
  return ReadValue(in);
}

// Starts at the object's header: in "12 0 obj /UseOutlines endobj" the two numbers are skipped,
// the token after "obj" is kept and "endobj" ends the search. A second "obj" means that the first
// object was not closed, which is thrown.
bool CPageMode::ReadValue(std::istream& in) {
  std::string t;
  bool seen = false;
  for (;;) {
    ReadToken(in, t);
    if (t == "endobj") return true;
    if (t == "obj") {
      if (seen) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      seen = true;
      ReadToken(in, value);
      // In an empty object the end token itself lands in value; stopping here keeps the loop from
      // entering the next object.
      if (value == "endobj") return true;
    }
  }
}

// ---- Outlines, actions and URI ------------------------------------------------------------

bool COutlines::ReadBody(std::istream& in) {
  // key holds the token before the current one. For "/First 20 0 R" it is "/First" when the
  // reference is found, which tells where the reference belongs.
  std::string t, key;
  while (in.good()) {
    ObjRef r;
    if (TryReference(in, r)) {
      r.flags = kRefOutline;
      if (key == "/First") firstRef = r;
      else if (key == "/Last") lastRef = r;
      key.clear();
      continue;
    }
    ReadToken(in, t);
    if (t == "endobj" || t == "endstream") break;
    if (t == "stream") {
      // Stream data are arbitrary bytes and could look like keys or references, so they are jumped
      // over.
      if (!SkipToToken(in, "endstream")) break;
    } else if (t == "/Type") {
      ReadToken(in, t);
      if (t != "/Outlines") return false;
    } else if (t == "/Count") {
      if (!ReadI32(in, outlineCount)) return false;
    }
    key = t;
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

// Works in two passes: the first finds the links and the matching ">>", the second copies the same
// bytes, outer brackets included, into directText. On success the stream stands behind the
// dictionary, where the catalog reader continues.
bool COutlines::ReadDirect(std::istream& in) {
  const int64_t begin = Tell(in);
  std::string t, key;
  ReadToken(in, t);
  if (t != "<<") return false;
  int depth = 1;
  while (in.good() && depth > 0) {
    ObjRef r;
    if (TryReference(in, r)) {
      r.flags = kRefOutline;
      // Links count at the outermost level alone, so a /First inside a nested dictionary is not
      // mistaken for the root's.
      if (depth == 1 && key == "/First") firstRef = r;
      else if (depth == 1 && key == "/Last") lastRef = r;
      key.clear();
      continue;
    }
    ReadToken(in, t);
    if (t.empty() || t == "endobj" || t == "stream") return false;
    if (t == "<<") ++depth;
    else if (t == ">>") --depth;
    else if (depth == 1 && t == "/Count" && !ReadI32(in, outlineCount)) return false;
    key = t;
  }
  if (!in.good()) return false;
  const int64_t end = Tell(in);
  // Tell gives -1 on failure, so a size computed without these tests could be negative.
  if (begin < 0 || end <= begin || !SeekTo(in, begin)) return false;
  directText.resize(static_cast<size_t>(end - begin));
  in.read(directText.data(), static_cast<std::streamsize>(directText.size()));
  direct = in.good();
  return direct;
}

namespace {

// For type 2 the offset is the object stream's number, so a non-zero offset is required of both
// kinds of entry.
bool Usable(const XrefEntry& e) { return e.offset != 0 && e.letter() != 'f' && e.type() != 0; }

}  // namespace

// Reads one outline item, notes its links to neighbours and children, and queues the objects it
// refers to. CollectReachable then follows the queue to everything behind them.
bool COutline::ReadBody(std::istream& in) {
  CSourFile& src = *GetSource();
  refFlags |= kRefOutline;
  std::list<ObjRef> work;
  work.push_back(Ref());
  // Marked before anything is followed, so a /Prev or /Parent leading back here from a reached
  // object does not queue the item again.
  src.collectedObjects.insert(RefKey{objNum, genNum});
  std::string t, key;
  while (in.good()) {
    ObjRef r;
    if (TryReference(in, r)) {
      const XrefEntry* e = src.FindXref(r.num, r.gen);
      // The catalog is no outline object: items of a root written directly
      // in it may name it as their /Parent.
      const bool catalog = r.num == src.fileInfo.rootNum && r.gen == src.fileInfo.rootGen;
      if (e && Usable(*e) && !catalog) {
        if (key == "/Next") nextRef = r;
        else if (key == "/Prev") prevRef = r;
        else if (key == "/First") firstRef = r;
        else if (key == "/Last") lastRef = r;
        else if (key == "/D") r.flags = kRefOutlineTarget;
        // A destination usually names a page; queuing it would draw the page and all it refers to
        // into the outline objects.
        if (!src.IsPage(RefKey{r.num, r.gen})) {
          work.push_back(r);
          src.collectedObjects.insert(RefKey{r.num, r.gen});
        }
      }
      continue;
    }
    ReadToken(in, t);
    if (t == "endobj" || t == "endstream") break;
    if (t == "/Dest" || t == "/A") {
      if (TryReference(in, r)) {
        // This flag later makes CollectReachable keep the target's text if it comes from an object
        // stream.
        r.flags = kRefOutlineTarget;
        if (!src.IsPage(RefKey{r.num, r.gen})) {
          src.collectedObjects.insert(RefKey{r.num, r.gen});
          work.push_back(r);
        }
        CAction action(r, t == "/Dest");
        action.source = &src;
        // The action is read from the file, which may be this very stream, so the place behind the
        // reference has to be saved.
        int64_t back = Tell(in);
        action.ReadObject(src);
        if (&in != static_cast<std::istream*>(&src)) src.clear();
        if (!in.good()) return false;
        SeekTo(in, back);
      }
    }
    key = t;
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  // The item's own references are queued by now, so it is dropped instead of being read a second
  // time.
  work.pop_front();
  return CollectReachable(src, work);
}

// Works through the queue from the front while CollectReferencesOf appends to its end, until
// nothing new turns up. The block takes on each object's number in turn, because LookupEntry and
// WrapObjectFromStream go by the block's own fields; every way out must therefore call restore.
bool COutline::CollectReachable(std::istream& in, std::list<ObjRef>& work) {
  CSourFile& src = *GetSource();
  const ObjRef own = Ref();
  auto restore = [&] {
    objNum = own.num;
    genNum = own.gen;
    refFlags = own.flags;
  };
  while (!work.empty()) {
    ObjRef front = work.front();
    src.outlineObjects.push_back(front);
    objNum = front.num;
    genNum = front.gen;
    refFlags = front.flags;
    XrefEntry e = LookupEntry();
    if (e.type() != 2) {
      if (e.offset == 0 || e.letter() == 'f') {
        restore();
        // The object was listed before its entry was looked up, so an entry without an object has
        // to be taken off again.
        src.outlineObjects.pop_back();
        return false;
      }
      CObj holder(front, 0);
      holder.source = &src;
      if (!SeekTo(in, e.offset) || !holder.ReadObjectHeader(in) || !CollectReferencesOf(src, in, work)) {
        in.clear();
        restore();
        return false;
      }
    } else {
      auto mem = WrapObjectFromStream(*this, e);
      CObj holder(front, 0);
      holder.source = &src;
      if (!mem || !holder.ReadObjectHeader(*mem) || !CollectReferencesOf(src, *mem, work)) {
        in.clear();
        restore();
        return false;
      }
      if (front.flags & (kRefOutline | kRefOutlineTarget)) {
        // The walk has read the text to its end. It is rewound before ownership passes to the
        // source, so that the next reader starts at the object's header.
        mem->clear();
        mem->seekg(0);
        CSourFile::Keep(src.keptObjectTexts, front.num, std::move(mem));
      }
    }
    work.pop_front();
    restore();
  }
  return true;
}

bool COutline::CollectReferencesOf(CSourFile& src, std::istream& in, std::list<ObjRef>& work) {
  std::string t, key;
  while (in.good()) {
    ObjRef r;
    if (TryReference(in, r)) {
      const XrefEntry* e = src.FindXref(r.num, r.gen);
      RefKey k{r.num, r.gen};
      const bool catalog = r.num == src.fileInfo.rootNum && r.gen == src.fileInfo.rootGen;
      // The set makes the walk finite: if item 20 has /Next 21 and item 21 has /Prev 20, then 20
      // is already in the set and is not queued again.
      if (e && Usable(*e) && !catalog && !src.collectedObjects.count(k) && !src.IsPage(k)) {
        src.collectedObjects.insert(k);
        // A structure element is marked but not queued, which keeps the structure tree from being
        // walked. Because of the mark, a later reference to it under another key is passed over as
        // well.
        if (key != "/SE") {
          src.outlineObjects.push_back(r);
          work.push_back(r);
        }
      }
      continue;
    }
    ReadToken(in, t);
    // A stream's references stand in the dictionary before its data, so nothing more is to be
    // found behind this token.
    if (t == "endobj" || t == "stream") break;
    if (t == "obj") break;  // the next object's header: this one lacks its endobj
    key = t;
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

// Takes nothing from the action itself. The outline item has queued it, and its references are
// gathered when CollectReachable gets there.
bool CAction::ReadBody(std::istream& in) {
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

bool CURIAction::ReadBody(std::istream& in) {
  if (!SeekToObjectStart(*this, in)) return false;
  return ReadDictionary(in);
}

bool CURIAction::ReadDictionary(std::istream& in) {
  std::string t;
  for (;;) {
    ReadToken(in, t);
    if (t == ">>") return true;
    if (t == "endobj") Fail(PDFLINEARIZE_ERR_STRUCTURE);
    if (t == "/Base") {
      // The string gets the number of the object around it, which its decryption may need.
      CStringType s(Ref());
      s.source = GetSource();
      ReadToken(in, t);
      // The opening sign is consumed here, so the string block has to be told which notation
      // follows. A value that is not a string, such as a reference, is passed over.
      if (t == "<") {
        s.isHex = true;
        baseIsHex = 1;
      } else if (t != "(") {
        continue;
      }
      s.ReadBody(in);
      baseText = s.decodedBytes;
    }
  }
}

}  // namespace PDF_Linearizer
