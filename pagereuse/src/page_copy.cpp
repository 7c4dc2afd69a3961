// Copying the selected page: the renumbering of everything it gathered, the
// copied objects, and the texts the caller builds its form XObject from.
#include <zlib.h>

#include <sstream>

#include "annot.h"
#include "dest_file.h"
#include "names.h"
#include "page.h"
#include "pagereuse/pdftool_page.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

namespace {

// Cut before the last "endobj"; one leading line feed goes.
void trimObjectText(std::string& t) {
  const size_t e = t.rfind("endobj");
  if (e != std::string::npos) t.resize(e);
  if (!t.empty() && t.front() == '\n') t.erase(0, 1);
}

// The inner text of a dictionary: after its first "<<", before its last ">>".
void innerText(std::string& t) {
  if (t.find('<') == std::string::npos || t.find('>') == std::string::npos) return;
  const size_t a = t.find("<<");
  const size_t b = t.rfind(">>");
  if (a == std::string::npos || b == std::string::npos || b < a + 2) {
    t.clear();
    return;
  }
  t = t.substr(a + 2, b - a - 2);
}

// The direct dictionary that follows key in text, from its "<<" to its
// closing ">>"; empty when the value is not a complete direct dictionary.
std::string dictionaryAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return std::string();
  std::istringstream in(text);
  in.seekg(static_cast<std::streamoff>(at + key.size()));
  std::string t;
  readToken(in, t);
  if (!in || t != "<<"sv) return std::string();
  const int64_t start = tell(in) - 2;
  int depth = 1;
  while (depth > 0) {
    readToken(in, t);
    if (!in || t == "endobj"sv) return std::string();
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      --depth;
    } else if (t == "("sv || t == "<"sv) {
      CStringType skip(t == "<"sv);
      skip.parseStream(in);
      if (in.fail()) return std::string();
    }
  }
  const int64_t end = tell(in);
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

bool blankByte(char c) { return isPdfBlank(static_cast<unsigned char>(c)); }

// Calls f(id) for every gathered id numbered with the page that has no known new number, in
// (number, generation) order. The ids gathered grow with every page selected and soon are
// almost all known, so only candidates are visited: the ids inserted since, and those that
// were unknown at the last walk. A candidate is dropped for good once it is gone, is a content
// stream or resources (never numbered), or is known (known numbers stay); any change to it is
// an insertion, which makes it a candidate again. What f gathers is visited in the same walk
// when it comes after the id f was called for, as a walk along the set itself would meet it.
template <class F>
void forEachUnknown(GatheredIds& gathered, std::set<ObjectKey>& candidates,
                    const std::map<ObjectKey, ObjectKey>& known, F f) {
  auto takeAdded = [&] {
    for (const GatheredIds::Key& k : gathered.take(GatheredIds::kNumbering)) candidates.insert(k);
  };
  takeAdded();
  for (auto c = candidates.begin(); c != candidates.end();) {
    auto it = gathered.find(ObjId{c->first, c->second, 0});
    if (it == gathered.end() || (it->roles & (ERole::Contents | ERole::Resources)) || known.count(*c) != 0) {
      c = candidates.erase(c);
      continue;
    }
    const ObjId id = *it;
    f(id);
    takeAdded();
    ++c;
  }
}

}  // namespace

void CPDFToolPage::putPageNumbering(CDestFile& dest) { putPageNumbering(dest, false); }

void CPDFToolPage::putPageNumbering(CDestFile& dest, bool withDests) {
  int32_t counter = startObjNo;
  // Objects written before keep their numbers: the writer looks them up where they are.
  dest.known = &knownObjects;
  forEachUnknown(source->visitedRefs, numberingCandidates, knownObjects,
                 [&](const ObjId& id) { dest.map(id, counter++, 0); });
  // Annotations written in the /Annots array become objects of their own.
  for (DirectAnnot& d : source->directAnnots) {
    d.newNum = d.kept ? counter++ : 0;
    d.newGen = 0;
  }
  if (!withDests) return;
  for (auto& [key, rec] : source->destList) {
    rec.destObjNo = counter++;
    rec.destGenNo = 0;
  }
}

bool CPDFToolPage::rereadCatalog() {
  CSourFile& s = *source;
  s.clear();
  s.catalog.setId(ObjId{s.fileInfo.rootNo, s.fileInfo.rootGen, 0});
  ObjectCursor cursor;
  if (!s.locateObject(cursor, s.catalog.id())) {
    s.clear();
    return false;
  }
  CSourFile& r = cursor.reader();
  bool ok = expectDictStart(r) && s.catalog.parse(r);
  s.clear();
  return ok;
}

int CPDFToolPage::setStartObjNo(int32_t S) {
  if (!source || curPageNo < 1) return 0;
  rereadCatalog();
  // The numbers known before; an old id keeps the first new number it was given.
  switch (knownSource) {
    case KnownSource::Vector: {
      // Mostly the pairs handed back from the last page, in runs of rising keys: one walk along
      // the known ones per run, and only the pairs not yet there go in.
      auto at = knownObjects.begin();
      for (size_t i = 0; i < old2newInput.size(); ++i) {
        const auto& [from, to] = old2newInput[i];
        if (i > 0 && from < old2newInput[i - 1].first) at = knownObjects.begin();
        while (at != knownObjects.end() && at->first < from) ++at;
        if (at != knownObjects.end() && at->first == from) continue;
        at = std::next(knownObjects.emplace_hint(at, from, to));
        numberingChanges.push_back({from, to, true});
      }
      break;
    }
    case KnownSource::Shared:
      // Merged once: merging it again would change nothing.
      for (const auto& [from, to] : takenNumbering->pairs) addKnown(from, to);
      takenNumbering.reset();
      knownSource = KnownSource::None;
      break;
    case KnownSource::Own:
      // What this tool published: its known numbers and those it gave since.
      for (const ObjectKey& from : newNotKnown) addKnown(from, newObjects.at(from));
      newNotKnown.clear();
      knownSource = KnownSource::None;
      break;
    case KnownSource::None:
      break;
  }
  // From here on only new numbers are recorded.
  lastCopy.changes = numberingChanges.size();
  lastCopy.copies.clear();
  lastCopy.fields.clear();
  startObjNo = S;
  CDestFile dest;
  dest.addSource(0, source.get());
  fillOutputSecurity(dest.fileInfo.encryption);
  putPageNumbering(dest, true);
  const DestMap destMap = buildDestMap(*source, 0);
  bool damaged = false;
  auto inUse = [this](const ObjId& id) {
    const auto& map = source->main().fileInfo.xrefMap;
    auto it = map.find({id.num, id.gen});
    return it != map.end() && it->second.type() != 0 && it->second.letter() != 'f';
  };
  int32_t N = S;
  forEachUnknown(source->visitedRefs, numberingCandidates, knownObjects, [&](const ObjId& id) {
    dest.currentObject = ObjId{N, 0, 0};
    const size_t L = dest.outputText.size();
    const bool annot = copiedAsAnnotation(id.roles);
    bool ok = false;
    if (annot) {
      ok = copyAnnotObject(dest, *source, id, curPageObj[0], curPageObj[1], &destMap);
    } else {
      CPage page;
      page.setId(id);
      ok = page.fetchAndCopy(dest, *source);
    }
    CDestFile::NewValue nv{N, 0, 0};
    dest.lookup(id.num, id.gen, nv);
    const ObjectKey K{nv[0], nv[1]};
    std::string text = ok ? dest.outputText.substr(L) : std::string();
    trimObjectText(text);
    // An object the source holds but that does not copy into sound text
    // fails the page; one the source lacks reads as null, as readers take it.
    if ((ok && !isSoundObjectText(text)) || (!ok && inUse(id))) damaged = true;
    if (copiedObjects.emplace(K, ok ? dest.outputText.substr(L) : std::string()).second)
      lastCopy.copies.push_back(K);
    if (!annot && newObjects.emplace(ObjectKey{id.num, id.gen}, K).second) {
      newNotKnown.push_back(ObjectKey{id.num, id.gen});
      numberingChanges.push_back({ObjectKey{id.num, id.gen}, K, false});
    }
    if (annot && ok && source->catalog.acroForm.keptFields.count(id) &&
        firstFieldCopies.emplace(ObjectKey{id.num, id.gen}, K).second)
      lastCopy.fields.push_back(ObjectKey{id.num, id.gen});
    ++N;
  });
  for (const DirectAnnot& d : source->directAnnots) {
    if (!d.kept) continue;
    dest.currentObject = ObjId{d.newNum, d.newGen, 0};
    const size_t L = dest.outputText.size();
    const bool ok = copyDirectAnnot(dest, *source, d, curPageObj[0], curPageObj[1], &destMap);
    // Ended as the copies of stored objects are, so that all are trimmed alike.
    if (ok) dest.append("\nendobj\n");
    if (copiedObjects.emplace(ObjectKey{d.newNum, d.newGen}, ok ? dest.outputText.substr(L) : std::string())
            .second)
      lastCopy.copies.push_back(ObjectKey{d.newNum, d.newGen});
  }
  for (auto& [key, text] : copiedObjects) {
    trimObjectText(text);
    // Text that readers could not take as one object is no copy of it.
    if (!text.empty() && !isSoundObjectText(text)) text.clear();
  }
  // The copiers write /Length as the exact size of the data they wrote, the
  // encrypted size included, so no length needs mending afterwards.
  if (!damaged) return 0;
  takeBackCopy();
  return 8001;
}

void CPDFToolPage::takeBackCopy() {
  // Erasing only: this also runs on the way out of a failed write.
  const size_t taken = numberingChanges.size() - lastCopy.changes;
  for (size_t i = lastCopy.changes; i < numberingChanges.size(); ++i)
    newObjects.erase(numberingChanges[i].from);
  numberingChanges.resize(lastCopy.changes);
  newNotKnown.resize(newNotKnown.size() - taken);
  for (const ObjectKey& k : lastCopy.copies) copiedObjects.erase(k);
  for (const ObjectKey& k : lastCopy.fields) firstFieldCopies.erase(k);
  lastCopy.copies.clear();
  lastCopy.fields.clear();
  // The ids taken back were never known, so they are numbering candidates still.
}

namespace {

// A predictor whose parameters describe no image: more colours than any colour space has, or
// a sample size no predictor knows.
bool unsupportedPredictor(const CFilter& filter) {
  for (const auto& [pos, rec] : filter.chain) {
    const FilterParaTD& p = rec.para;
    if (rec.kind != kFilterFlate && rec.kind != kFilterLZW) continue;
    if (p.Predictor != 2 && (p.Predictor < 10 || p.Predictor > 15)) continue;
    const int bpc = p.BitsPerComponent;
    if (p.Colors > 32 || p.Colors < 0 || p.Columns < 0 ||
        !(bpc == 0 || bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16))
      return true;
  }
  return false;
}

// Whether data is one zlib stream that decodes to its end, followed by nothing but blanks.
bool wholeZlibStream(const std::string& data) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  unsigned char scratch[16384];
  int z = Z_OK;
  while (z == Z_OK) {
    zs.next_out = scratch;
    zs.avail_out = sizeof scratch;
    z = inflate(&zs, Z_NO_FLUSH);
    if (z == Z_BUF_ERROR && zs.avail_out != 0) break;  // input used up before the end
    if (z == Z_BUF_ERROR) z = Z_OK;
  }
  const size_t rest = zs.avail_in;
  inflateEnd(&zs);
  if (z != Z_STREAM_END) return false;
  for (size_t i = data.size() - rest; i < data.size(); ++i)
    if (!blankByte(data[i])) return false;
  return true;
}

// A chain of /FlateDecode alone, without predictor.
bool plainFlate(const CFilter& filter) {
  if (filter.chain.size() != 1) return false;
  const PdfFilterTD& rec = filter.chain.begin()->second;
  return rec.kind == kFilterFlate && rec.para.Predictor <= 1;
}

// /Filter and /DecodeParms of a chain, written anew (the source's may hold references).
std::string filterEntries(const CFilter& filter) {
  static const char* const kNames[] = {"", "/FlateDecode", "/LZWDecode", "/ASCIIHexDecode",
                                       "/ASCII85Decode", "/RunLengthDecode", "/CCITTFaxDecode",
                                       "/DCTDecode"};
  std::string names, parms;
  bool anyParms = false;
  for (const auto& [pos, rec] : filter.chain) {
    const size_t k = static_cast<size_t>(rec.kind);
    if (k >= sizeof kNames / sizeof kNames[0] || k == 0) continue;
    names += kNames[k];
    const FilterParaTD& p = rec.para;
    if ((rec.kind == kFilterFlate || rec.kind == kFilterLZW) && p.Predictor > 1) {
      parms += "<</Predictor " + std::to_string(p.Predictor);
      if (p.Colors > 0) parms += "/Colors " + std::to_string(p.Colors);
      if (p.BitsPerComponent > 0) parms += "/BitsPerComponent " + std::to_string(p.BitsPerComponent);
      if (p.Columns > 0) parms += "/Columns " + std::to_string(p.Columns);
      if (rec.kind == kFilterLZW && p.EarlyChange == 0) parms += "/EarlyChange 0";
      parms += ">>";
      anyParms = true;
    } else {
      parms += "null";
    }
  }
  std::string out = "/Filter[" + names + "]";
  if (anyParms) out += "/DecodeParms[" + parms + "]";
  return out;
}

}  // namespace

int CPDFToolPage::getPageContents(std::string** out) {
  contentsText.clear();
  contentsFilter.clear();
  if (!source) return 8001;
  for (const ObjId& id : source->contentsList) {
    // The data as it is in the source, decrypted; references kept.
    CDestFile dest;
    dest.addSource(0, source.get());
    dest.flags |= CDestFile::kKeepNumbers;
    CObj obj(id.num, id.gen, 0);
    // A content stream that cannot be read is an error, never an empty page.
    if (!obj.fetchAndCopy(dest, *source)) return 8001;
    const std::string& T = dest.outputText;
    const size_t s = T.find("stream");
    const size_t e = T.rfind("endstream");
    if (s == std::string::npos || e == std::string::npos || e < s + 6) {
      contentsText += '\r';  // an array of content streams
      continue;
    }
    size_t a = s + 6;
    const size_t f = T.find("/Filter");
    if (f == std::string::npos || f > s) {
      contentsText.append(T, a, e - a);
      contentsText += '\r';
      continue;
    }
    while (a < e && (T[a] == '\r' || T[a] == '\n')) ++a;
    size_t b = e;
    while (b > a && (T[b - 1] == '\r' || T[b - 1] == '\n')) --b;
    std::string data = T.substr(a, b - a);
    // The decode parameters count wherever they stand in the dictionary.
    const std::string head = T.substr(0, s);
    const size_t dp = head.find("/DecodeParms");
    std::istringstream in(head);
    CSourFile temp(in, *source);
    seekTo(temp, static_cast<int64_t>(f + 7));
    CFilter filter;
    const bool ok = filter.parseFilter(temp, dp == std::string::npos ? 0 : static_cast<int64_t>(dp));
    if (!ok || filter.refused) return 8001;
    if (source->contentsList.size() == 1 && unsupportedPredictor(filter)) {
      // Parameters no decoder takes: the one stream goes as it is, with its filters.
      contentsFilter = filterEntries(filter);
      contentsText = data;
      if (out) *out = &contentsText;
      return 0;
    }
    if (keepFlateContents && source->contentsList.size() == 1 && plainFlate(filter) &&
        dest.streamDataAt >= static_cast<int64_t>(a) &&
        dest.streamDataAt + dest.streamDataSize <= static_cast<int64_t>(e)) {
      // The exact bytes, which may end in a line end of their own.
      std::string whole = T.substr(static_cast<size_t>(dest.streamDataAt),
                                   static_cast<size_t>(dest.streamDataSize));
      if (wholeZlibStream(whole)) {
        contentsFilter = "/Filter /FlateDecode";
        contentsText = std::move(whole);
        if (out) *out = &contentsText;
        return 0;
      }
    }
    int32_t len = static_cast<int32_t>(data.size());
    if (filter.hasFilters())
      if (const int rc = filter.decodeData(data, len)) return rc;
    contentsText += data;
    contentsText += '\r';
  }
  if (out) *out = &contentsText;
  return 0;
}

int CPDFToolPage::getPageRes(std::string** out, int32_t O) {
  resourcesText.clear();
  resourceGroup.clear();
  if (!source) return 8001;
  if (!source->resourcesSet.empty()) {
    CDestFile dest;
    dest.addSource(0, source.get());
    putPageNumbering(dest);
    // Strings of the dictionary become parts of the receiving object.
    if (O != 0) {
      fillOutputSecurity(dest.fileInfo.encryption);
      dest.currentObject = ObjId{O, 0, 0};
    }
    for (const ObjId& id : source->resourcesSet) {
      CObj obj(id.num, id.gen, 0);
      if (!obj.fetchAndCopy(dest, *source)) return 8001;
      resourcesText = dest.outputText;
      const size_t e = resourcesText.rfind("endobj");
      if (e != std::string::npos) resourcesText.resize(e);
    }
  } else {
    const std::string P = pageObjectText(O);
    resourceGroup = dictionaryAfter(P, "Group");
    resourcesText = dictionaryAfter(P, "Resources");
  }
  // Resources readers could not parse make no page.
  if ((!resourcesText.empty() && !isSoundObjectText(resourcesText, false)) ||
      (!resourceGroup.empty() && !isSoundObjectText(resourceGroup, false)))
    return 8001;
  if (resourcesText.empty()) resourcesText = "<< >>";
  if (out) *out = &resourcesText;
  return 0;
}

int CPDFToolPage::getPageAnnots(std::string** out) {
  annotsText.clear();
  if (!source) return 0;
  if (!source->annotArrays.empty()) {
    CDestFile dest;
    dest.addSource(0, source.get());
    putPageNumbering(dest, true);
    const DestMap destMap = buildDestMap(*source, 0);
    for (const ObjId& id : source->annotArrays) {
      dest.currentObject = ObjId{id.num, id.gen, 0};
      if (!copyAnnotObject(dest, *source, id, curPageObj[0], curPageObj[1], &destMap)) return 0;
      annotsText = dest.outputText;
      const size_t e = annotsText.rfind("endobj");
      if (e != std::string::npos) annotsText.resize(e);
    }
  } else if (source->directArrayAt > 0) {
    // A direct array: its entries by reference, those written in it included.
    CDestFile dest;
    dest.addSource(0, source.get());
    putPageNumbering(dest, true);
    const DestMap destMap = buildDestMap(*source, 0);
    if (!copyDirectAnnotArray(dest, *source, curPageObj[0], curPageObj[1], &destMap)) return 0;
    annotsText = dest.outputText;
  }
  const size_t a = annotsText.find('[');
  if (a != std::string::npos) annotsText[a] = ' ';
  const size_t b = annotsText.rfind(']');
  if (b != std::string::npos) annotsText[b] = ' ';
  bool onlyBlanks = true;
  for (char c : annotsText)
    if (c != ' ' && c != '\r' && c != '\n') onlyBlanks = false;
  if (onlyBlanks) annotsText.clear();
  // Entries readers could not parse (a stream where an annotation belongs, say) make no page.
  if (!annotsText.empty() && !isSoundObjectText("[" + annotsText + "]", false)) {
    annotsText.clear();
    return 8001;
  }
  if (out) *out = &annotsText;
  return 0;
}

int CPDFToolPage::getAcroFormFields(std::string** out, int32_t F) {
  fieldsText.clear();
  if (!source || source->formsEnable == 0) return 0;
  CCatalog& cat = source->catalog;
  // Only fields the page gathered are listed: they are numbered and copied with it. A kept
  // field not gathered (a direct /Fields array keeps every field of the file) is left out of
  // the numbering, which would otherwise no longer match the copied objects; the copier drops
  // its reference from /Fields.
  CDestFile dest;
  dest.addSource(0, source.get());
  // A field copied with an earlier page is listed as that copy, the one its page shows.
  for (const auto& [from, to] : firstFieldCopies)
    dest.map(ObjId{from.first, from.second, 0}, to.first, to.second);
  putPageNumbering(dest);
  if (cat.acroForm.objNo < 1) {
    dest.map(cat.id(), cat.objNo, cat.genNo);
    if (F != 0) {
      fillOutputSecurity(dest.fileInfo.encryption);
      dest.currentObject = ObjId{F, 0, 0};
    }
    CObj obj(cat.objNo, cat.genNo, 0);
    if (!obj.fetchAndCopy(dest, *source)) return 8001;
    fieldsText = dictionaryAfter(dest.outputText, "AcroForm");
  } else {
    if (F != 0) {
      fillOutputSecurity(dest.fileInfo.encryption);
      dest.currentObject = ObjId{F, 0, 0};
    }
    CObj obj(cat.acroForm.objNo, cat.acroForm.genNo, 0);
    if (!obj.fetchAndCopy(dest, *source)) return 8001;
    fieldsText = dest.outputText;
    const size_t e = fieldsText.rfind("endobj");
    if (e != std::string::npos) fieldsText.resize(e);
  }
  innerText(fieldsText);
  if (out) *out = &fieldsText;
  return 0;
}

int CPDFToolPage::getNames(std::string** out) { return getNames(out, 0); }

int CPDFToolPage::getNames(std::string** out, int32_t N) {
  namesText.clear();
  if (!source) return 8001;
  const CNames& names = source->catalog.names;
  if (names.objNo >= 1) {
    CDestFile dest;
    dest.addSource(0, source.get());
    putPageNumbering(dest);
    dest.currentObject = ObjId{names.objNo, names.genNo, 0};
    if (N != 0) {
      fillOutputSecurity(dest.fileInfo.encryption);
      dest.currentObject = ObjId{N, 0, 0};
    }
    CObj obj(names.objNo, names.genNo, 0);
    if (!obj.fetchAndCopy(dest, *source)) return 8001;
    namesText = dest.outputText;
    const size_t e = namesText.rfind("endobj");
    if (e != std::string::npos) namesText.resize(e);
    innerText(namesText);
  }
  if (out) *out = &namesText;
  return 0;
}

std::vector<DestTD> CPDFToolPage::getDestVector() {
  std::vector<DestTD> v;
  if (!source) return v;
  for (const auto& [key, rec] : source->destList) {
    DestTD d;
    if (!rec.name.empty()) {
      DestResultTD found;
      if (findNamedDest(*source, rec.name, found)) {
        d.destPage = found.page;
        d.destKind = found.kind;
        std::copy(found.p, found.p + 4, d.destParams);
      }
    } else {
      d.destPage = rec.page;
      d.destKind = rec.kind;
      std::copy(rec.p, rec.p + 4, d.destParams);
    }
    d.destObjNo = rec.destObjNo;
    d.destGenNo = rec.destGenNo;
    v.push_back(d);
  }
  return v;
}

Old2NewVector CPDFToolPage::getOld2NewObjectVector() {
  Old2NewVector v;
  v.reserve(knownObjects.size() + newObjects.size());
  for (const auto& e : knownObjects) v.emplace_back(e);
  for (const auto& e : newObjects) v.emplace_back(e);
  return v;
}

int CPDFToolPage::next(std::map<ObjectKey, std::string>::iterator& it) {
  ++it;
  return 0;
}

int CPDFToolPage::next(std::map<ObjectKey, std::string>::const_iterator& it) {
  ++it;
  return 0;
}

void CPDFToolPage::lengthObjectFilt() {
  if (lengthObjectsDone) return;
  lengthObjectsDone = true;
  for (const auto& [key, text] : copiedObjects) {
    // The first indirect /Length of the text, then the references it leads to,
    // each entry once.
    size_t at = text.find("/Length");
    if (at == std::string::npos) continue;
    std::istringstream in(text.substr(at + 7));
    CObjRef ref;
    if (!ref.parseStream(in)) continue;
    ObjectKey k{ref.refNo, ref.refGen};
    while (copiedObjects.count(k) && lengthObjects.insert(k).second) {
      std::istringstream next(copiedObjects.at(k));
      CObjRef r;
      bool found = false;
      while (next) {
        if (r.parseStream(next)) {
          found = true;
          break;
        }
        std::string t;
        readToken(next, t);
      }
      if (!found) break;
      k = ObjectKey{r.refNo, r.refGen};
    }
  }
}

bool CPDFToolPage::check(std::map<ObjectKey, std::string>::iterator it) {
  const std::string& t = it->second;
  const size_t d = t.find(">>");
  if (d != std::string::npos) {
    size_t j = d + 2;
    while (j < t.size() && blankByte(t[j])) ++j;
    if (t.compare(j, 6, "stream") == 0 && t.find("endstream", j + 6) != std::string::npos)
      return false;
  }
  // A stream whose dictionary holds nested dictionaries: its keyword follows
  // the last ">>" before it.
  const size_t s = t.find("stream");
  if (s != std::string::npos && t.find("endstream", s) != std::string::npos) {
    size_t j = s;
    while (j > 0 && blankByte(t[j - 1])) --j;
    if (j >= 2 && t.compare(j - 2, 2, ">>") == 0) return false;
  }
  lengthObjectFilt();
  if (lengthObjects.count(it->first)) return false;
  return it->first.second == 0;
}

}  // namespace PDF_TOOL
