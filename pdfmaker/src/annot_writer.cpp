// Annotation dictionaries: the page's list at its close, late annotations and named links at
// document close, and the appearance forms they use.
#include <fstream>

#include "annot_state.h"
#include "corelib/qxstring.h"

namespace {

const char* const kSubtypes[] = {"Link", "Text", "Sound", "Movie", "Stamp", "Line", "Square",
                                 "Circle", "StrikeOut", "Highlight", "Underline", "Ink",
                                 "FileAttachment", "FreeText", "Popup", "Squiggly", "PolyLine",
                                 "Polygon", "Caret", "Screen"};
const char* const kBorderLetters[] = {"S", "D", "B", "I", "U"};
const char* const kEndings[] = {"None", "Square", "Circle", "Diamond", "OpenArrow",
                                "ClosedArrow", "Butt", "ROpenArrow", "RCloseArrow"};

bool zeroBox(const BoxValue& b) {
  for (float v : {b.x1, b.y1, b.x2, b.y2})
    if (!pdfw_nearlyEqual(v, 0, b.places ? b.places : 5)) return false;
  return true;
}

int32_t writeBorderStyle(C_Pdf& p, const BorderStyleData& b) {
  const bool widthOne = pdfw_nearlyEqual(b.width, 1, b.places);
  if ((b.style == 0 && widthOne && b.dash.lengths.empty()) || pdfw_nearlyEqual(b.width, 0, b.places))
    return 0;
  ANNOT_TRY(p.putName("BS"));
  ANNOT_TRY(p.putToken("<<"));
  ANNOT_TRY(p.putName("Type"));
  ANNOT_TRY(p.putName("Border"));
  ANNOT_TRY(p.putName("S"));
  ANNOT_TRY(p.putName(kBorderLetters[b.style >= 0 && b.style <= 4 ? b.style : 0]));
  ANNOT_TRY(p.putName("W"));
  ANNOT_TRY(p.putReal(b.width));
  if (b.style == 1) {
    ANNOT_TRY(p.putName("D"));
    ANNOT_TRY(p.putToken("["));
    for (float v : b.dash.lengths) ANNOT_TRY(p.putReal(v));
    ANNOT_TRY(p.putToken("]"));
  }
  return p.putToken(">>", 'r');
}

int32_t writeCommon(C_Pdf& p, int32_t kind, const AnnotCommonData& c) {
  ANNOT_TRY(p.putRaw("<<\n/Type /Annot\n"));
  ANNOT_TRY(p.putFormat("/Subtype /%s\n", kSubtypes[kind >= 0 && kind <= 19 ? kind : 19]));
  ANNOT_TRY(p.putName("Rect"));
  ANNOT_TRY(p.putRect(c.rect));
  if (c.color.model != 0) {
    ANNOT_TRY(p.putName("C"));
    ANNOT_TRY(p.putToken("["));
    for (int i = 0; i < 3; ++i) ANNOT_TRY(p.putReal(c.color.c[i]));
    ANNOT_TRY(p.putToken("]"));
  }
  if (!c.contents.isEmpty() && !(minorOf(p) == 3 && (kind == 0 || kind == 3 || kind == 19)))
    ANNOT_TRY(p.putTextEntry(c.contents, "Contents", 'r'));
  ANNOT_TRY(p.putName("M"));
  ANNOT_TRY(p.putString(c.modDate));
  ANNOT_TRY(p.putNewLine());
  if (c.flags != 0) ANNOT_TRY(p.putFormat("/F %d\n", c.flags));
  if (c.highlight >= 1 && c.highlight <= 3) {
    static const char* const kModes[] = {"", "N", "O", "P"};
    ANNOT_TRY(p.putName("H"));
    ANNOT_TRY(p.putName(kModes[c.highlight]));
    ANNOT_TRY(p.putNewLine());
  }
  if (kind != 16 && kind != 17 && kind != 18) {
    ANNOT_TRY(writeBorderStyle(p, c.border));
    if (pdfw_nearlyEqual(c.border.width, 1, c.border.places)) {
      ANNOT_TRY(p.putRaw("/Border[ 0 0 1 ]\n"));
    } else {
      ANNOT_TRY(p.putRaw("/Border [0 0 "));
      ANNOT_TRY(p.putReal(c.border.width));
      if (!c.border.dash.lengths.empty()) {
        ANNOT_TRY(p.putToken("["));
        for (float v : c.border.dash.lengths) ANNOT_TRY(p.putReal(v));
        ANNOT_TRY(p.putToken("]"));
      }
      ANNOT_TRY(p.putRaw("]\n"));
    }
  }
  return 0;
}

int32_t writeLineEndings(C_Pdf& p, int32_t head, int32_t tail) {
  const int minor = minorOf(p);
  if (minor < 4) return 0;
  auto fix = [minor](int32_t v) {
    if (v >= 1 && v <= 5) return v;
    if (v >= 6 && v <= 8 && minor >= 5) return v;
    return 0;
  };
  head = fix(head), tail = fix(tail);
  if (head == 0 && tail == 0) return 0;
  ANNOT_TRY(p.putName("LE"));
  ANNOT_TRY(p.putToken("["));
  ANNOT_TRY(p.putName(kEndings[head]));
  ANNOT_TRY(p.putName(kEndings[tail]));
  return p.putToken("]", 'r');
}

int32_t writeInteriorColor(C_Pdf& p, const ColorValue& c) {
  if (minorOf(p) < 4 || c.model == 0) return 0;
  for (int i = 0; i < 3; ++i)
    if (pdfw_nearlyEqual(c.c[i], 1, p.decimalPlaces)) return 0;
  ANNOT_TRY(p.putName("IC"));
  ANNOT_TRY(p.putToken("["));
  for (int i = 0; i < 3; ++i) ANNOT_TRY(p.putReal(c.c[i]));
  return p.putToken("]");
}

int32_t writeBorderEffect(C_Pdf& p, int32_t style, float intensity) {
  if (minorOf(p) < 5 || style == 0) return 0;
  ANNOT_TRY(p.putName("BE"));
  ANNOT_TRY(p.putToken("<<"));
  ANNOT_TRY(p.putName("S"));
  ANNOT_TRY(p.putName("C"));
  ANNOT_TRY(p.putName("I"));
  ANNOT_TRY(p.putReal(intensity));
  return p.putToken(">>", 'r');
}

int32_t writeRectDifferences(C_Pdf& p, const BoxValue& d) {
  if (minorOf(p) < 5 || zeroBox(d)) return 0;
  ANNOT_TRY(p.putName("RD"));
  return p.putRect(d);
}

int32_t writeVertices(C_Pdf& p, const std::vector<std::pair<float, float>>& v) {
  if (minorOf(p) < 5 || v.empty()) return 0;
  ANNOT_TRY(p.putName("Vertices"));
  ANNOT_TRY(p.putToken("["));
  for (const auto& [x, y] : v) {
    ANNOT_TRY(p.putReal(x));
    ANNOT_TRY(p.putReal(y));
  }
  return p.putToken("]");
}

int32_t writePopupObject(C_Pdf& p, AnnotRecord& r) {
  const AnnotMarkupData& m = r.markup;
  if (zeroBox(m.popupRect)) return 0;
  const int32_t n = p.newObjectNumber();
  r.refs.push_back(ObjRef{n, 0});
  {
    ObjectScope obj(p, 1210, n);
    ANNOT_TRY(p.putToken("<<"));
    ANNOT_TRY(p.putName("Type"));
    ANNOT_TRY(p.putName("Annot"));
    ANNOT_TRY(p.putName("Subtype"));
    ANNOT_TRY(p.putName("Popup"));
    ANNOT_TRY(p.putName("Rect"));
    ANNOT_TRY(p.putRect(m.popupRect));
    ANNOT_TRY(p.putName("Parent"));
    ANNOT_TRY(p.putRef(m.popupParent));
    if (m.popupOpen) {
      ANNOT_TRY(p.putName("Open"));
      ANNOT_TRY(p.putBool(true));
    }
    if (r.common.flags != 0) ANNOT_TRY(p.putFormat("/F %d\n", r.common.flags));
    ANNOT_TRY(p.putToken(">>", 'r'));
    ANNOT_TRY(obj.end());
  }
  ANNOT_TRY(p.putName("Popup"));
  return p.putRef(n, 0);
}

int32_t writeMarkup(C_Pdf& p, AnnotRecord& r) {
  if (r.noMarkup) return 0;
  AnnotMarkupData& m = r.markup;
  ANNOT_TRY(p.putTextEntry(m.title, "T", 'r'));
  ANNOT_TRY(p.putTextEntry(m.subject, "Subj", 'r'));
  if ((m.opacityGiven & 1) && !pdfw_nearlyEqual(m.opacity, 1, p.decimalPlaces)) {
    ANNOT_TRY(p.putName("CA"));
    ANNOT_TRY(p.putReal(m.opacity));
    ANNOT_TRY(p.putNewLine());
  }
  if (minorOf(p) >= 5) {
    ANNOT_TRY(p.putName("CreationDate"));
    ANNOT_TRY(p.putString(r.common.modDate));
    ANNOT_TRY(p.putNewLine());
  }
  if (m.popupPresent) {
    m.popupParent = ObjRef{r.objectNumber, 0};
    ANNOT_TRY(writePopupObject(p, r));
  }
  return 0;
}

int32_t writeSoundObject(C_Pdf& p, const SoundData& d) {
  static const char* const kCompression[] = {"", "FlateDecode", "ASCIIHexDecode",
                                             "ASCII85Decode", "LZWDecode", "RunLengthDecode",
                                             "CCITTFaxDecode", "DCTDecode"};
  static const char* const kEncoding[] = {"Raw", "Signed", "muLaw", "ALaw"};
  if (d.source != 0) {
    ANNOT_TRY(p.putRaw("<</Type /Sound\n"));
    ANNOT_TRY(p.putName("F"));
    ANNOT_TRY(p.putString(QXCommonNS::QXCStr::toBytes(pdfw_toPdfFilePath(d.path))));
    ANNOT_TRY(p.putNewLine());
    return p.putToken(">>", 'r');
  }
  ANNOT_TRY(p.putToken("<<"));
  if (d.compression >= 1 && d.compression <= 7) {
    ANNOT_TRY(p.putName("CO"));
    ANNOT_TRY(p.putName(kCompression[d.compression]));
  }
  ANNOT_TRY(p.putRaw("/Type /Sound\n"));
  ANNOT_TRY(p.putName("R"));
  ANNOT_TRY(p.putReal(d.rate));
  ANNOT_TRY(p.putNewLine());
  if (d.channels != 0) ANNOT_TRY(p.putFormat("/C %i", d.channels));
  if (d.bits != 0) ANNOT_TRY(p.putFormat("/B %i", d.bits));
  if (d.encoding >= 1 && d.encoding <= 3) {
    ANNOT_TRY(p.putName("E"));
    ANNOT_TRY(p.putName(kEncoding[d.encoding]));
  }
  return p.writeStreamData(d.samples, p.documentFilters());
}

int32_t writeMovie(C_Pdf& p, const MovieData& d) {
  static const char* const kModes[] = {"Once", "Open", "Repeat", "Palindrome"};
  ANNOT_TRY(p.putRaw("/Movie << /F "));
  const int32_t m = p.newObjectNumber();
  {
    ObjectScope obj(p, 1213, m);
    ANNOT_TRY(p.putRaw("<</Type /Filespec\n"));
    ANNOT_TRY(p.putName("F"));
    ANNOT_TRY(p.putString(QXCommonNS::QXCStr::toBytes(pdfw_toPdfFilePath(d.path))));
    ANNOT_TRY(p.putNewLine());
    ANNOT_TRY(p.putToken(">>", 'r'));
    ANNOT_TRY(obj.end());
  }
  ANNOT_TRY(p.putRef(m, 0));
  ANNOT_TRY(p.putRaw("/Aspect ["));
  ANNOT_TRY(p.putReal(d.aspectWidth));
  ANNOT_TRY(p.putReal(d.aspectHeight));
  ANNOT_TRY(p.putRaw(" ]"));
  ANNOT_TRY(p.putName("Poster"));
  ANNOT_TRY(p.putBool(d.poster));
  if (d.rotation != 0)
    ANNOT_TRY(p.putFormat(" /Rotate %i>>\n", d.rotation));
  else
    ANNOT_TRY(p.putToken(">>", 'r'));
  ANNOT_TRY(p.putName("A"));
  if (!d.activationDict) {
    ANNOT_TRY(p.putBool(d.activation));
  } else {
    ANNOT_TRY(p.putToken("<<"));
    ANNOT_TRY(p.putName("FWScale"));
    ANNOT_TRY(p.putToken("["));
    ANNOT_TRY(p.putReal(d.scale2));
    ANNOT_TRY(p.putReal(d.scale1));
    ANNOT_TRY(p.putToken("]", 'r'));
    ANNOT_TRY(p.putName("Mode"));
    ANNOT_TRY(p.putName(kModes[d.mode >= 0 && d.mode <= 3 ? d.mode : 0]));
    if (d.synchronous) {
      ANNOT_TRY(p.putName("Synchronous"));
      ANNOT_TRY(p.putBool(true));
    }
    const std::pair<const char*, float> values[] = {
        {"Start", d.start}, {"Duration", d.duration}, {"Rate", d.rate}, {"Volume", d.volume}};
    for (const auto& [key, v] : values) {
      if (v == 0) continue;
      ANNOT_TRY(p.putName(key));
      ANNOT_TRY(p.putReal(v));
    }
    if (d.showControls) {
      ANNOT_TRY(p.putName("ShowControls"));
      ANNOT_TRY(p.putBool(true));
    }
    ANNOT_TRY(p.putToken(">>", 'r'));
  }
  return 0;
}

// The reference of an appearance form by name, marked used.
int32_t useAppearance(C_Pdf& p, const std::string& name, ObjRef* out) {
  AnnotState& st = p.annots();
  auto n = st.appearanceNames.find(name);
  if (n == st.appearanceNames.end()) return p.fail(3359, 42);
  AppearanceUse& u = st.appearanceUse[n->second];
  u.used = true;
  *out = u.ref;
  return 0;
}

int32_t writeKindEntries(C_Pdf& p, AnnotRecord& r) {
  switch (r.kind) {
    case 5: {
      auto& d = std::get<LineData>(r.data);
      ANNOT_TRY(p.putName("L"));
      ANNOT_TRY(p.putToken("["));
      for (float v : {d.x1, d.y1, d.x2, d.y2}) ANNOT_TRY(p.putReal(v));
      ANNOT_TRY(p.putToken("]", 'r'));
      ANNOT_TRY(writeLineEndings(p, d.startEnding, d.endEnding));
      ANNOT_TRY(writeInteriorColor(p, d.interior));
      return writeMarkup(p, r);
    }
    case 6:
    case 7: {
      auto& d = std::get<ShapeData>(r.data);
      ANNOT_TRY(writeInteriorColor(p, d.interior));
      ANNOT_TRY(writeBorderEffect(p, d.effectStyle, d.effectIntensity));
      ANNOT_TRY(writeRectDifferences(p, d.differences));
      return writeMarkup(p, r);
    }
    case 8:
    case 9:
    case 10:
    case 15: {
      auto& d = std::get<QuadData>(r.data);
      ANNOT_TRY(p.putRaw("/QuadPoints [\n"));
      static const int kOrder[] = {6, 7, 4, 5, 0, 1, 2, 3};
      for (const auto& q : d.quads)
        for (int i : kOrder) ANNOT_TRY(p.putReal(q[static_cast<size_t>(i)]));
      ANNOT_TRY(p.putRaw("]\n"));
      return writeMarkup(p, r);
    }
    case 11: {
      auto& d = std::get<InkData>(r.data);
      ANNOT_TRY(p.putName("InkList"));
      ANNOT_TRY(p.putToken("["));
      for (const auto& stroke : d.strokes) {
        ANNOT_TRY(p.putToken("["));
        for (const auto& [x, y] : stroke) {
          ANNOT_TRY(p.putReal(x));
          ANNOT_TRY(p.putReal(y));
        }
        ANNOT_TRY(p.putToken("]", 'r'));
      }
      ANNOT_TRY(p.putToken("]", 'r'));
      ANNOT_TRY(writeMarkup(p, r));
      // An Ink annotation whose strokes were never given has no appearance.
      if (d.key.name.empty()) return 0;
      ObjRef ap;
      ANNOT_TRY(useAppearance(p, d.key.name, &ap));
      ANNOT_TRY(p.putRaw("/AP << /N "));
      ANNOT_TRY(p.putRef(ap));
      return p.putToken(">>");
    }
    case 12: {
      auto& d = std::get<AttachmentData>(r.data);
      if (!d.key.name.empty()) {
        ANNOT_TRY(p.putName("Name"));
        ANNOT_TRY(p.putName(d.key.name));
      }
      ANNOT_TRY(writeMarkup(p, r));
      ANNOT_TRY(p.putName("FS"));
      const int32_t a = p.newObjectNumber();
      {
        ObjectScope obj(p, 1212, a);
        ANNOT_TRY(p.writeFileSpec(d.file));
        ANNOT_TRY(obj.end());
      }
      return p.putRef(a, 0);
    }
    case 13: return pdfw_writeFreeTextEntries(p, r);
    case 14: {
      auto& d = std::get<PopupData>(r.data);
      if (d.open) {
        ANNOT_TRY(p.putName("Open"));
        ANNOT_TRY(p.putBool(true));
      }
      return 0;
    }
    case 16: {
      auto& d = std::get<PolyLineData>(r.data);
      ANNOT_TRY(writeInteriorColor(p, d.interior));
      ANNOT_TRY(writeBorderStyle(p, d.border));
      ANNOT_TRY(writeLineEndings(p, d.startEnding, d.endEnding));
      ANNOT_TRY(writeVertices(p, d.vertices));
      return writeMarkup(p, r);
    }
    case 17: {
      auto& d = std::get<PolygonData>(r.data);
      ANNOT_TRY(writeInteriorColor(p, d.interior));
      ANNOT_TRY(writeBorderStyle(p, d.border));
      ANNOT_TRY(writeBorderEffect(p, d.effectStyle, d.effectIntensity));
      ANNOT_TRY(writeVertices(p, d.vertices));
      return writeMarkup(p, r);
    }
    case 18: {
      auto& d = std::get<CaretData>(r.data);
      ANNOT_TRY(writeRectDifferences(p, d.differences));
      if (minorOf(p) >= 5 && d.symbol == 1) {
        ANNOT_TRY(p.putName("Sy"));
        ANNOT_TRY(p.putName("P"));
      }
      return writeMarkup(p, r);
    }
    case 2: {
      auto& d = std::get<SoundData>(r.data);
      if (!d.key.name.empty()) {
        ANNOT_TRY(p.putName("Name"));
        ANNOT_TRY(p.putName(d.key.name));
      }
      ANNOT_TRY(p.putName("Sound"));
      const int32_t s = p.newObjectNumber();
      {
        ObjectScope obj(p, 3, s);
        ANNOT_TRY(writeSoundObject(p, d));
        ANNOT_TRY(obj.end());
      }
      ANNOT_TRY(p.putRef(s, 0));
      return writeMarkup(p, r);
    }
    case 3: return writeMovie(p, std::get<MovieData>(r.data));
    default: {
      // Text, Stamp and Screen: an icon name when there is one.
      if (const IconData* d = std::get_if<IconData>(&r.data)) {
        if (!d->key.name.empty()) {
          ANNOT_TRY(p.putName("Name"));
          ANNOT_TRY(p.putName(d->key.name));
        }
      }
      return writeMarkup(p, r);
    }
  }
}

int32_t writeAnnotation(C_Pdf& p, AnnotRecord& r) {
  // Kinds the version leaves out are not written at all.
  if (std::holds_alternative<std::monostate>(r.data) && r.kind != 19) return 0;
  // An attachment or sound file whose setter was refused has nothing to point to.
  if (const AttachmentData* a = std::get_if<AttachmentData>(&r.data))
    if (a->file.path.isEmpty()) return 0;
  if (const SoundData* s = std::get_if<SoundData>(&r.data))
    if (s->source != 0 && s->path.isEmpty()) return 0;
  if (r.kind == 13) ANNOT_TRY(pdfw_prepareFreeText(p, r));
  r.refs.push_back(ObjRef{r.objectNumber, 0});
  ObjectScope obj(p, 1211, r.objectNumber);
  ANNOT_TRY(writeCommon(p, r.kind, r.common));
  ANNOT_TRY(writeKindEntries(p, r));
  ANNOT_TRY(p.putToken(">>", 'r'));
  return obj.end();
}

// --- Links ---

int32_t putDestAction(C_Pdf& p, const char* kind, const PF_DestTD& dest) {
  ANNOT_TRY(p.putName("A"));
  ANNOT_TRY(p.putToken("<<"));
  ANNOT_TRY(p.putName("S"));
  ANNOT_TRY(p.putName(kind));
  ANNOT_TRY(p.putName("D"));
  ANNOT_TRY(p.writeDestArray(dest));
  return p.putToken(">>");
}

int32_t writeNamedLinkDict(C_Pdf& p, const AnnotCommonData& common, const NamedLinkTarget& t) {
  ANNOT_TRY(writeCommon(p, 0, common));
  if (t.mode != 2) {
    ANNOT_TRY(putDestAction(p, "GoTo", t.dest));
  } else {
    ObjRef a;
    ANNOT_TRY(pdfw_actionReference(p, t.handle, &a));
    ANNOT_TRY(p.putName("A"));
    ANNOT_TRY(p.putRef(a));
  }
  return p.putToken(">>", 'r');
}

int32_t writeNamedLinkObject(C_Pdf& p, const NamedLinkSource& s, const NamedLinkTarget& t) {
  ObjectScope obj(p, 1206, s.ref.number);
  ANNOT_TRY(writeNamedLinkDict(p, s.common, t));
  return obj.end();
}

int32_t writeNamedLink(C_Pdf& p, AnnotRecord& r, LinkAnnotData& d) {
  AnnotState& st = p.annots();
  if (d.role == 1) {
    if (d.sourceName.isEmpty())
      return p.fail(3314, 2, 1, 1, UNICODE_STRING_SIMPLE("LinkStr"));
    NamedLinkSource s;
    s.page = r.page;
    s.ref = ObjRef{p.newObjectNumber(), 0};
    r.refs.push_back(s.ref);
    s.name = d.sourceName;
    s.common = r.common;
    auto first = st.firstTarget.find(s.name);
    s.written = first != st.firstTarget.end();
    st.sources.push_back(s);
    if (s.written) return writeNamedLinkObject(p, st.sources.back(), st.targets[first->second]);
    st.waitingSources[s.name].push_back(st.sources.size() - 1);
    return 0;
  }
  // A target: it lies on its own page.
  NamedLinkTarget t;
  t.name = d.targetName;
  t.dest = d.targetDest;
  t.dest.page = r.page;
  t.dest.pageObject = p.pageObjectFor(r.page);
  t.dest.pageGeneration = 0;
  t.handle = d.targetHandle;
  t.mode = d.targetMode;
  int32_t e = 0;
  auto waiting = st.waitingSources.find(t.name);
  if (waiting != st.waitingSources.end()) {
    for (size_t i : waiting->second) {
      NamedLinkSource& s = st.sources[i];
      if (s.written) continue;
      s.written = true;
      e = writeNamedLinkObject(p, s, t);
      if (e) break;
    }
    st.waitingSources.erase(waiting);
  }
  st.firstTarget.emplace(t.name, st.targets.size());
  st.targets.push_back(t);
  return e;
}

int32_t writeLinkAnnotation(C_Pdf& p, AnnotRecord& r) {
  auto& d = std::get<LinkAnnotData>(r.data);
  static const int kCodes[] = {0, 1206, 1200, 1200, 1200, 1203, 1203, 1203, 1201, 1202, 1204};
  if (d.linkKind < 1 || d.linkKind > 10)
    return p.fail(3314, 2, 2, 1, UNICODE_STRING_SIMPLE("LinkType"));
  if (d.linkKind == 1) return writeNamedLink(p, r, d);
  r.refs.push_back(ObjRef{r.objectNumber, 0});
  ObjectScope obj(p, kCodes[d.linkKind], r.objectNumber);
  ANNOT_TRY(writeCommon(p, 0, r.common));
  auto newWindow = [&](int32_t choice, bool launch) -> int32_t {
    if (choice == 0 || (launch && choice != 1 && choice != 2)) return 0;
    ANNOT_TRY(p.putName("NewWindow"));
    return p.putBool(choice != 1);
  };
  switch (d.linkKind) {
    case 2:
    case 5: break;
    case 4: ANNOT_TRY(putDestAction(p, "GoTo", d.localDest)); break;
    case 3:
      ANNOT_TRY(p.putName("A"));
      ANNOT_TRY(p.putToken("<<"));
      ANNOT_TRY(p.putName("S"));
      ANNOT_TRY(p.putName("GoTo"));
      ANNOT_TRY(p.putTextEntry(d.localName, "D", 'c'));
      ANNOT_TRY(p.putToken(">>"));
      break;
    case 6:
    case 7: {
      ANNOT_TRY(p.putName("A"));
      ANNOT_TRY(p.putToken("<<"));
      ANNOT_TRY(p.putName("S"));
      ANNOT_TRY(p.putName("GoToR"));
      ANNOT_TRY(newWindow(d.remoteWindow, false));
      const int32_t n = p.newObjectNumber();
      ANNOT_TRY(p.putName("F"));
      ANNOT_TRY(p.putRef(n, 0));
      if (d.linkKind == 6) {
        ANNOT_TRY(p.putTextEntry(d.remoteName, "D", 'c'));
      } else {
        ANNOT_TRY(p.putName("D"));
        ANNOT_TRY(p.writeDestArray(d.remoteDest));
      }
      ANNOT_TRY(p.putToken(">>"));
      ObjectScope spec(p, 1207, n);
      ANNOT_TRY(pdfw_writeLinkFileSpec(p, d.remoteFile));
      ANNOT_TRY(spec.end());
      break;
    }
    case 8: {
      const int32_t n = p.newObjectNumber();
      ANNOT_TRY(p.putRaw("/A << /S /Launch\n"));
      ANNOT_TRY(newWindow(d.launchWindow, true));
      ANNOT_TRY(p.putName("F"));
      ANNOT_TRY(p.putRef(n, 0));
      ANNOT_TRY(p.putToken(">>", 'r'));
      ObjectScope spec(p, 1207, n);
      ANNOT_TRY(pdfw_writeLinkFileSpec(p, d.launch));
      ANNOT_TRY(spec.end());
      break;
    }
    case 9: ANNOT_TRY(pdfw_writeUriAction(p, d.launch)); break;
    case 10: {
      ObjRef a;
      ANNOT_TRY(pdfw_actionReference(p, d.handle, &a));
      ANNOT_TRY(p.putName("A"));
      ANNOT_TRY(p.putRef(a));
      break;
    }
    default: break;
  }
  ANNOT_TRY(p.putToken(">>", 'r'));
  return obj.end();
}

int32_t writeAnnotList(C_Pdf& p, std::vector<AnnotRecord>& list, bool deferred) {
  AnnotState& st = p.annots();
  for (size_t i = 0; i < list.size(); ++i) {
    if (!deferred) st.currentIndex = static_cast<int32_t>(i);
    AnnotRecord& r = list[i];
    ANNOT_TRY(r.kind == 0 ? writeLinkAnnotation(p, r) : writeAnnotation(p, r));
  }
  return 0;
}

int32_t writeAppearanceForm(C_Pdf& p, const AppearanceContent& c) {
  ANNOT_TRY(p.putToken("<<"));
  ANNOT_TRY(p.putRaw("/Type /XObject /Subtype /Form /BBox"));
  ANNOT_TRY(p.putRect(c.bbox));
  ANNOT_TRY(p.putRaw("/FormType 1"));
  ANNOT_TRY(p.putMatrixEntry(c.matrix[0], c.matrix[1], c.matrix[2], c.matrix[3], c.matrix[4],
                       c.matrix[5]));
  switch (c.kind) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10:
      ANNOT_TRY(p.putFormat("/Resources %s\n", "<</ProcSet[ /PDF ] >> "));
      break;
    default: break;
  }
  return p.writeStreamData(c.content, p.documentFilters());
}

// Each appearance form marked used is written once, under the number it was given.
int32_t writeUsedAppearanceForms(C_Pdf& p) {
  AnnotState& st = p.annots();
  for (auto& [n, use] : st.appearanceUse) {
    if (!use.used || use.written) continue;
    auto c = st.appearances.find(n);
    if (c == st.appearances.end()) continue;
    ObjectScope obj(p, 2, use.ref.number);
    ANNOT_TRY(writeAppearanceForm(p, c->second));
    ANNOT_TRY(obj.end());
    use.written = true;
  }
  return 0;
}

}  // namespace

int32_t pdfw_writeMarkupEntries(C_Pdf& p, AnnotRecord& r) { return writeMarkup(p, r); }

int32_t pdfw_writeLinkFileSpec(C_Pdf& p, const UnicodeString& path) {
  UnicodeString f = path;
  f.findAndReplace(UNICODE_STRING_SIMPLE("\\"), UNICODE_STRING_SIMPLE("/"));
  ANNOT_TRY(p.putRaw("<<\n/Type /Filespec \n"));
  ANNOT_TRY(p.putName("F"));
  ANNOT_TRY(p.putString(QXCommonNS::QXCStr::toBytes(f)));
  return p.putToken(">>", 'r');
}

int32_t pdfw_writeUriAction(C_Pdf& p, const UnicodeString& uri) {
  ANNOT_TRY(p.putRaw("/A << /S /URI /URI"));
  ANNOT_TRY(p.putString(QXCommonNS::QXCStr::toBytes(uri, "UTF-8")));
  return p.putToken(">>", 'r');
}

int32_t pdfw_writePageAnnots(C_Pdf& p) {
  if (!p.annotState) return 0;
  AnnotState& st = p.annots();
  st.pageRefs.clear();
  if (st.pageList.empty()) return 0;
  int32_t e = writeAnnotList(p, st.pageList, false);
  if (!e) e = writeUsedAppearanceForms(p);
  for (const AnnotRecord& r : st.pageList)
    st.pageRefs.insert(st.pageRefs.end(), r.refs.begin(), r.refs.end());
  st.pageList.clear();
  st.currentIndex = -1;
  return e;
}

int32_t pdfw_writeDeferredAnnots(C_Pdf& p) {
  if (!p.annotState) return 0;
  AnnotState& st = p.annots();
  st.currentDeferredPage = 0;
  for (auto& [page, list] : st.deferred) {
    ANNOT_TRY(writeAnnotList(p, list, true));
    auto arr = p.deferredAnnotArrays.find(page);
    for (const AnnotRecord& r : list)
      if (arr != p.deferredAnnotArrays.end())
        arr->second.second.insert(arr->second.second.end(), r.refs.begin(), r.refs.end());
  }
  st.deferred.clear();
  // Late Ink annotations use forms too.
  return writeUsedAppearanceForms(p);
}

int32_t pdfw_writePendingLinks(C_Pdf& p) {
  if (!p.annotState) return 0;
  AnnotState& st = p.annots();
  st.waitingSources.clear();
  for (size_t i = 0; i < st.sources.size(); ++i) {
    NamedLinkSource& s = st.sources[i];
    if (s.written) continue;
    NamedLinkTarget t;
    t.name = s.name;
    t.dest.places = p.decimalPlaces;
    t.dest.fitType = 1;
    t.dest.value1 = t.dest.value2 = t.dest.value3 = kDestNull;
    t.dest.page = s.page;
    t.dest.pageObject = p.pageObjectFor(s.page);
    s.written = true;
    NamedLinkSource copy = s;
    st.firstTarget.emplace(t.name, st.targets.size());
    st.targets.push_back(t);
    ANNOT_TRY(writeNamedLinkObject(p, copy, t));
  }
  return 0;
}
