/*
 * Rewrites a parsed PDF as a linearized file, in which the catalog and the first page come ahead
 * of the other pages and a hint stream tells readers where things lie. WriteLinearizedFile drives
 * the work: it loads the source bytes, settles the catalog options, the identifiers and the
 * encryption, then has LayOut fix the order and the new number of the objects. WriteObjects next
 * copies them into body_ through ScanObjectText and RenumberText and records their places in
 * placed_ and index_. The hint tables and cross-reference data are built from those places, and
 * the offsets behind the hint stream are raised by its length. These steps share member state and
 * have to run in that order, since each reads what the one before it left.
 */
#include "pdf_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "fpbase/checked.h"
#include "pdfsecurity/object_crypt.h"

namespace PDF_Linearizer {

namespace {

bool IsDelim(char c) { return IsPdfDelimiter(static_cast<unsigned char>(c)); }
bool IsSpace(char c) { return IsPdfSpace(static_cast<unsigned char>(c)); }

// Accepts one to ten digits and nothing else, so an empty token, a sign or a decimal point is
// refused. The limit of ten also keeps the 64-bit sum in ToU32 from overflowing.
bool IsUnsigned(const std::string& t) {
  return !t.empty() && t.size() <= 10 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, as IsUnsigned checks. Values past 32 bits are held at the maximum instead
// of wrapping: "4294967296" gives 4294967295, so an oversized number cannot turn into a small,
// valid object number.
uint32_t ToU32(const std::string& t) {
  uint64_t v = 0;
  for (char c : t) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// Two decimals, so 612 becomes "612.00". The largest float has 39 digits before the point, which
// with sign, point and decimals stays well inside the 64 bytes.
std::string FormatReal(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

// Reads four floats from r, so the caller must pass a whole rectangle. A 612 by 792 box at the
// origin gives "[0.00 0.00 612.00 792.00]".
std::string FormatRect(const float* r) {
  return "[" + FormatReal(r[0]) + " " + FormatReal(r[1]) + " " + FormatReal(r[2]) + " " + FormatReal(r[3]) + "]";
}

// The keys a page may take from a page tree node above it. They carry their slash because
// ScanObjectText stores key names with it. CollectPageTreeAttributes saves these values,
// CopySourceObject strips them from the nodes, and the pages get them back as entries of their
// own.
bool IsInheritable(const std::string& key) {
  return key == "/Resources" || key == "/MediaBox" || key == "/CropBox" || key == "/Rotate";
}

// Works on a copy, because HexEncode changes its argument in place. Encrypted strings are written
// this way: arbitrary bytes need no escaping in hexadecimal form.
std::string HexString(const std::string& bytes) {
  std::string h = bytes;
  HexEncode(h);
  return "<" + h + ">";
}

// Output objects all have generation 0. BuildObjectStream cuts this header off again by building
// it a second time and taking its length, so the text must depend on the number alone.
std::string ObjHeader(uint32_t number) { return FormatUnsigned(number) + " 0 obj\r\n"; }

// A literal string of bytes, with the delimiters and line ends escaped.
std::string LiteralString(const std::string& bytes) {
  std::string s = "(";
  for (unsigned char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c == '\r') {
      // A bare carriage return inside a literal string is read back as a line feed, so it has to
      // be escaped for the byte to survive.
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + ")";
}

// High byte first, the order the hint tables use: 0x01020304 is appended as 01 02 03 04.
void Put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Also high byte first. Only the low 16 bits are kept, so the caller must pass a value that fits.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

// Appends count values of width bits and moves on to the next whole byte.
void PackColumn(std::string& out, int width, std::vector<uint32_t> values) {
  // A width of zero means that the values all equal the least value in the table's header, so the
  // column takes no bytes at all.
  if (width == 0 || values.empty()) return;
  size_t bits = static_cast<size_t>(width) * values.size();
  // Rounded up to whole bytes: five values of 3 bits are 15 bits and take (15 + 7) / 8 = 2 bytes,
  // the last bit staying zero.
  std::vector<uint8_t> buf((bits + 7) / 8, 0);
  size_t bytePos = 0;
  int bitPos = 0;
  PackBits(width, values.size(), values.data(), buf.data(), bytePos, bitPos);
  out.append(reinterpret_cast<const char*>(buf.data()), buf.size());
}

// Compresses data in place with the Flate filter; false when the filter fails.
bool FlateInPlace(std::string& data) {
  CFilter flate;
  FilterRecord rec;
  rec.f[0] = 1;
  flate.chain[0] = rec;
  int32_t len = static_cast<int32_t>(data.size());
  if (flate.Encode(data, len) != 0) return false;
  data.resize(static_cast<size_t>(len));
  return true;
}

}  // namespace

// ---- Lexical scan -------------------------------------------------------------------------

ObjectScan ScanObjectText(const std::string& text, size_t from) {
  // Walks over one object's text from just past "obj" and notes the byte spans of its references,
  // its strings, the keys of its outermost dictionary and the value of /Length. Nothing is changed
  // or copied out except key names; positions count from the start of text, not from the argument
  // from. It stops at "stream", at "endobj", at the first token after a closed container that is
  // neither, or at the end of text. Strings and comments are skipped whole, so a "1 0 R" or an
  // "endobj" inside them is not taken for syntax.
  ObjectScan scan;
  struct Tok {
    std::string text;
    size_t begin = 0, end = 0;
  };
  Tok prev2, prev1, prevKey;  // the two tokens before, and the one before those
  int dictDepth = 0, arrayDepth = 0;
  bool closedTop = false;  // the object's outermost container has closed
  // True only between a /Length name in the outermost dictionary and the token right after it, so
  // a /Length in a nested dictionary is not mistaken for the stream's.
  bool lengthPending = false;
  // A name at the top level can be a key or a value. This flag says which is due: it is set when
  // the dictionary opens and each time a value ends.
  bool expectKey = false;
  bool inValue = false;
  // Called after each token or closed container at the outermost dictionary's level.
  auto atTop = [&] { return dictDepth == 1 && arrayDepth == 0; };
  // Ends the value of the newest key and makes the next name a key. Without an open value it does
  // nothing, so the extra tokens of a reference can pass through here unharmed.
  auto valueDone = [&](size_t end) {
    if (inValue && !scan.keys.empty()) {
      scan.keys.back().valueEnd = end;
      inValue = false;
      expectKey = true;
    }
  };
  const size_t n = text.size();
  size_t i = from;
  // Shifts the token into the three-token memory, and recognises a reference when its "R" arrives.
  // For "/Parent 12 0 R" the memory then holds "/Parent", "12" and "0", so the span starts at "12"
  // and parentKey is set. Only a reference that directly follows the name gets parentKey or
  // thumbKey; one inside an array does not.
  auto push = [&](Tok t) {
    if (t.text == "R" && IsUnsigned(prev2.text) && IsUnsigned(prev1.text)) {
      TextReference r;
      r.begin = prev2.begin;
      r.end = t.end;
      r.num = ToU32(prev2.text);
      r.gen = ToU32(prev1.text);
      r.parentKey = prevKey.text == "/Parent";
      r.thumbKey = prevKey.text == "/Thumb";
      // The number "8" of "/Length 8 0 R" was first taken for the whole value. Here the span grows
      // to the end of the "R", so that a later edit replaces the whole reference.
      if (scan.lengthValueBegin == r.begin) scan.lengthValueEnd = r.end;
      // The same correction for the key's value: it was closed after the first number, before
      // anyone could know that a reference was coming.
      if (!scan.keys.empty() && scan.keys.back().valueBegin == r.begin && atTop()) scan.keys.back().valueEnd = r.end;
      scan.references.push_back(r);
      // The memory is emptied so that the numbers of this reference cannot be used again for the
      // next one, as in "[3 0 R 5 0 R]".
      prevKey = Tok{};
      prev2 = Tok{};
      prev1 = Tok{"R", t.begin, t.end};
      return;
    }
    prevKey = prev2;
    prev2 = prev1;
    prev1 = t;
  };
  while (i < n) {
    char c = text[i];
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == '%') {
      while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
      continue;
    }
    // A closed dictionary or array followed by anything but "stream" or
    // "endobj" is an object whose "endobj" is missing: it ends there, as
    // readers end it, and does not take in the next object's text.
    if (closedTop && text.compare(i, 6, "stream") != 0 && text.compare(i, 6, "endobj") != 0) {
      scan.endobjKeyword = i;
      return scan;
    }
    size_t b = i;
    // The first token after a key marks the start of its value, whatever its kind. This has to
    // come before the branches below, which may change the depth or end the value.
    if (atTop() && inValue && scan.keys.back().valueBegin == SIZE_MAX) scan.keys.back().valueBegin = b;
    // Balanced parentheses belong to the string, so "(a(b)c)" is one string, and a backslash takes
    // the next character with it, so "\)" does not close. An unclosed string runs to the end of
    // text. The recorded span includes both delimiters.
    if (c == '(') {
      int depth = 1;
      ++i;
      while (i < n && depth > 0) {
        char d = text[i++];
        if (d == '\\') {
          if (i < n) ++i;
        } else if (d == '(') {
          ++depth;
        } else if (d == ')') {
          --depth;
        }
      }
      scan.strings.emplace_back(b, i);
      lengthPending = false;
      if (atTop()) valueDone(i);
      push(Tok{"(", b, i});
      continue;
    }
    // Has to be tested before the single "<" further down, which would read the dictionary as a
    // hexadecimal string.
    if (c == '<' && i + 1 < n && text[i + 1] == '<') {
      i += 2;
      ++dictDepth;
      if (dictDepth == 1 && arrayDepth == 0) expectKey = true;
      lengthPending = false;
      push(Tok{"<<", b, i});
      continue;
    }
    if (c == '>' && i + 1 < n && text[i + 1] == '>') {
      i += 2;
      if (dictDepth > 0) --dictDepth;
      // With the depth already lowered, this ends a nested dictionary as the value of an outer
      // key: in "/A<</B 1>>" the span closes after the inner ">>". When the outermost dictionary
      // itself closes, atTop is false, and a key left without a value keeps SIZE_MAX as its
      // valueEnd.
      if (atTop()) valueDone(i);
      if (dictDepth == 0) expectKey = false;
      closedTop = dictDepth == 0 && arrayDepth == 0;
      lengthPending = false;
      push(Tok{">>", b, i});
      continue;
    }
    // A hexadecimal string, taken up to and including its ">". Without one it runs to the end of
    // text.
    if (c == '<') {
      while (i < n && text[i] != '>') ++i;
      if (i < n) ++i;
      scan.strings.emplace_back(b, i);
      lengthPending = false;
      if (atTop()) valueDone(i);
      push(Tok{"<", b, i});
      continue;
    }
    if (c == '[' || c == ']' || c == '{' || c == '}' || c == '>' || c == ')') {
      ++i;
      if (c == '[') ++arrayDepth;
      // A stray "]" does not take the depth below zero, which would keep atTop false for the rest
      // of the object.
      if (c == ']' && arrayDepth > 0) --arrayDepth;
      if (c == ']' && atTop()) valueDone(i);
      if (c == ']') closedTop = dictDepth == 0 && arrayDepth == 0;
      lengthPending = false;
      push(Tok{std::string(1, c), b, i});
      continue;
    }
    if (c == '/') {
      ++i;
      while (i < n && !IsSpace(text[i]) && !IsDelim(text[i])) ++i;
      Tok t{text.substr(b, i - b), b, i};
      lengthPending = dictDepth == 1 && arrayDepth == 0 && t.text == "/Length";
      // In "/Type/Page" the first name is due as a key and opens a value; the second finds
      // expectKey false and so is that value, after which a key is due again.
      if (atTop()) {
        if (expectKey) {
          scan.keys.push_back(KeySpan{t.text, b, SIZE_MAX, SIZE_MAX});
          expectKey = false;
          inValue = true;
        } else {
          if (inValue && scan.keys.back().valueBegin == SIZE_MAX) scan.keys.back().valueBegin = b;
          valueDone(i);
        }
      }
      push(t);
      continue;
    }
    while (i < n && !IsSpace(text[i]) && !IsDelim(text[i])) ++i;
    Tok t{text.substr(b, i - b), b, i};
    // Only outside of dictionaries and arrays does the word start stream data. The scan ends here,
    // so binary data is never read as tokens.
    if (dictDepth == 0 && arrayDepth == 0 && t.text == "stream") {
      scan.streamKeyword = b;
      return scan;
    }
    // Accepted at any depth, so an object whose dictionary was not closed still ends at its own
    // "endobj".
    if (t.text == "endobj") {
      scan.endobjKeyword = b;
      return scan;
    }
    // A number, "true", "null" and the like end their value at once. If the number turns out to
    // begin a reference, push moves the end later.
    if (atTop() && inValue) {
      if (scan.keys.back().valueBegin == SIZE_MAX) scan.keys.back().valueBegin = b;
      valueDone(i);
    }
    if (lengthPending) {
      if (IsUnsigned(t.text)) {
        scan.lengthValueBegin = b;
        scan.lengthValueEnd = i;
      }
      lengthPending = false;
    }
    push(t);
  }
  return scan;
}

// ---- Writer --------------------------------------------------------------------------------

CPDFOutput::CPDFOutput(std::ostream& out, std::string versionHeader, std::string headerComment)
    : out_(out), versionHeader_(std::move(versionHeader)), headerComment_(std::move(headerComment)) {}

// Keeps the addresses only, so both objects must outlive the writing. WriteLinearizedFile returns
// false when this has not been called.
void CPDFOutput::BindGrouping(CPDFGrouping& grouping, CSourFile& source) {
  grouping_ = &grouping;
  source_ = &source;
}

// Turns an output number into an index into placed_. WriteObjects fills index_, so before it has
// run, and for a number that was not written, the answer is SIZE_MAX.
size_t CPDFOutput::PositionOf(uint32_t number) const {
  auto it = index_.find(number);
  return it == index_.end() ? SIZE_MAX : it->second;
}

// Has two ways to answer. Text that had to be made or unpacked is returned with fromObjectStream
// set. An ordinary object gives an empty string with the flag clear, and the caller then reads
// sourceBytes_ at the offset of its cross-reference entry. Missing and free objects also give an
// empty string, so callers that may meet them check the entry themselves.
std::string CPDFOutput::ReadObjectText(const ObjectId& id, bool& fromObjectStream) {
  fromObjectStream = false;
  if (IsDirectOutlines(id.key())) {
    // The catalog's direct outline dictionary, as an object of its own.
    fromObjectStream = true;
    // The header is there for the callers, who look for "obj" and scan what follows it just as
    // they do for an object in the file.
    return "0 0 obj\n" + source_->catalog.outlines.directText + "\nendobj\n";
  }
  const XrefEntry* e = source_->FindXref(id.num, id.gen);
  if (!e || e->type() == 0 || e->letter() == 'f') return std::string();
  if (e->type() == 2) {
    fromObjectStream = true;
    const RefKey stored = source_->StoredKey(id.key());
    CObj block(ObjRef{stored.num, stored.gen, 0}, kBlockIndirect);
    block.source = source_;
    auto mem = WrapObjectFromStream(block, *e);
    if (!mem) Fail(PDFLINEARIZE_ERR_NO_KEPT_TEXT);
    std::ostringstream s;
    s << mem->rdbuf();
    return s.str();
  }
  if (e->offset >= sourceBytes_.size()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return std::string();  // read in place from sourceBytes_
}

// Copies text from begin to end, putting the given edits in place and turning each source
// reference into its output number. If object 12 became 5, "/Parent 12 0 R" comes out as "/Parent
// 5 0 R"; a reference without a target becomes "null". The references written are appended to refs
// with their new numbers, for the hint tables. LayOut must have filled renum_ before.
std::string CPDFOutput::RenumberText(const std::string& text, size_t begin, size_t end, const ObjectScan& scan,
                                     std::vector<TextReference>& refs, std::vector<TextEdit> edits) {
  std::string out;
  out.reserve(end - begin + 16);
  const auto& ren = renum_;
  // References outside the edited spans become edits of their own.
  std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.begin < b.begin; });
  std::vector<TextEdit> all;
  size_t e = 0;
  for (const TextReference& r : scan.references) {
    if (r.begin < begin || r.end > end) continue;
    while (e < edits.size() && edits[e].end <= r.begin) all.push_back(edits[e++]);
    // The edit wins: its replacement is final text, and the reference it covers is not added to
    // refs. So the object that held an indirect /Length does not count as used by the stream.
    if (e < edits.size() && edits[e].begin < r.end) continue;  // inside an edit
    TextEdit x{r.begin, r.end, "null"};
    RefKey target{r.num, r.gen};
    // No object has the catalog for its parent: an outline item naming it
    // belongs to the root the catalog held directly, now an object.
    if (r.parentKey && source_->catalog.outlines.direct && target == RefKey{source_->fileInfo.rootNum, source_->fileInfo.rootGen})
      target = RefKey{source_->catalog.outlines.directNumber, 0};
    auto it = ren.find(target);
    // A reference to an object the source lacks is null, also when its number
    // is one the output gave an object of its own (the new information
    // dictionary took such a reference's place).
    const bool held = target != RefKey{r.num, r.gen} || source_->FindXref(target.num, target.gen);
    if (it != ren.end() && held) {
      x.replacement = FormatUnsigned(it->second.number) + " 0 R";
      // The copy keeps parentKey and thumbKey, which PageObjects needs to know which references
      // not to follow. Its begin and end still refer to the source text.
      TextReference o = r;
      o.num = it->second.number;
      o.gen = 0;
      refs.push_back(o);
    }
    all.push_back(std::move(x));
  }
  while (e < edits.size()) all.push_back(edits[e++]);
  size_t at = begin;
  for (const TextEdit& x : all) {
    // An edit that overlaps one already applied, or that reaches past end, is left out. An
    // insertion has begin equal to end and passes even when several stand at the same place, which
    // EditCatalog relies on for adding entries.
    if (x.begin < at || x.end > end) continue;
    out.append(text, at, x.begin - at);
    out += x.replacement;
    at = x.end;
  }
  if (at < end) out.append(text, at, end - at);
  return out;
}

// Gives a page that the tree lists more than once an identity for each listing. A copy gets its
// own /Parent; in a tree node, the /Kids entries that stand for copies get the copy's number. Only
// the scan's references change, not the text, and RenumberText then writes them. ReadSourceRefs
// and CopySourceObject both call this, so the layout and the written file agree on who refers to
// whom.
void CPDFOutput::ApplyPageCopies(const ObjectId& id, ObjectScan& scan) const {
  if (source_->pageCopies.empty()) return;
  auto copy = id.gen == 0 ? source_->pageCopies.find(id.num) : source_->pageCopies.end();
  if (copy != source_->pageCopies.end()) {
    for (const KeySpan& k : scan.keys) {
      if (k.key != "/Parent") continue;
      for (TextReference& r : scan.references)
        if (r.begin == k.valueBegin) {
          r.num = copy->second.parent.num;
          r.gen = copy->second.parent.gen;
        }
    }
    return;
  }
  for (const KeySpan& k : scan.keys) {
    if (k.key != "/Kids" || k.valueBegin == SIZE_MAX || k.valueEnd == SIZE_MAX) continue;
    uint32_t place = 0;
    for (TextReference& r : scan.references) {
      if (r.begin < k.valueBegin || r.end > k.valueEnd) continue;
      // The place counts the references within /Kids from 0, and a result of 0 means an ordinary
      // entry. With "[3 0 R 3 0 R]" and copy 9 at place 1, the first entry stays 3 and the second
      // becomes 9.
      if (uint32_t n = source_->PageCopyIn(id.key(), place++)) {
        r.num = n;
        r.gen = 0;
      }
    }
  }
}

// Writes the values in force for a page into its dictionary, before the last ">>", where the text
// does not name the key already. This is needed because the tree nodes lose these entries in the
// output. A page missing from pageMap is left as it is.
void CPDFOutput::AddInheritedPageAttributes(std::string& dict, const RefKey& page) {
  auto it = source_->pageMap.find(page);
  size_t p = dict.rfind(">>");
  if (it == source_->pageMap.end() || p == std::string::npos) return;
  const PageData& d = it->second;
  std::string add;
  // The entries are gathered from back to front, each new one put before the others, so the result
  // reads /MediaBox, /CropBox, /Rotate. /Rotate falls back to 0 and /CropBox to the media box.
  if (dict.find("/Rotate") == std::string::npos) add += "/Rotate " + std::to_string(d.rotateSet ? d.rotate : 0);
  if (dict.find("/CropBox") == std::string::npos && (d.cropBoxSet || d.mediaBoxSet))
    add = "/CropBox" + FormatRect(d.cropBoxSet ? d.cropBox : d.mediaBox) + add;
  if (dict.find("/MediaBox") == std::string::npos && d.mediaBoxSet) add = "/MediaBox" + FormatRect(d.mediaBox) + add;
  dict.insert(p, add);
}

// Makes one edit for each string between begin and end that must change its encryption. When
// neither file is encrypted there is nothing to do and the strings are copied byte for byte.
// sourceId and sourceEncrypted say how the source protected them, number is the object they will
// belong to.
std::vector<CPDFOutput::TextEdit> CPDFOutput::StringEdits(const std::string& text, size_t begin, size_t end,
                                                          const ObjectScan& scan, const RefKey& sourceId,
                                                          bool sourceEncrypted, uint32_t number) {
  std::vector<TextEdit> edits;
  if (!sourceEncrypted_ && !outputEncrypted_) return edits;
  // A signature's /Contents is never encrypted: it is copied as it stands.
  bool signature = false;
  size_t contents = std::string::npos;
  for (const KeySpan& k : scan.keys) {
    if (k.valueEnd == SIZE_MAX || k.valueBegin >= k.valueEnd) continue;
    const std::string value = text.substr(k.valueBegin, k.valueEnd - k.valueBegin);
    // /ByteRange marks a signature even when /Type is absent. The position of /Contents is only
    // noted here, because the keys may come in any order.
    if (k.key == "/ByteRange" || (k.key == "/Type" && (value == "/Sig" || value == "/DocTimeStamp")))
      signature = true;
    if (k.key == "/Contents") contents = k.valueBegin;
  }
  for (const auto& [b, e] : scan.strings) {
    if (b < begin || e > end || e <= b + 1) continue;
    if (signature && b == contents) continue;
    edits.push_back(TextEdit{b, e, RecryptString(text, b, e, sourceId, sourceEncrypted, number)});
  }
  return edits;
}

// Saves the inheritable entries of each page tree node, as raw source text, and its parent in
// treeNodes_. It has to run before LayOut and before the objects are written: both climb this map
// to find a page's inherited /Resources. A node that cannot be read is left out, and a climb that
// gets there stops.
void CPDFOutput::CollectPageTreeAttributes() {
  for (const ObjectId& id : grouping_->writeOrder) {
    if (!(id.kind & kKindPageTree) || (id.kind & kKindPage)) continue;
    bool fromObjStm = false;
    std::string held = ReadObjectText(id, fromObjStm);
    const std::string& text = fromObjStm ? held : sourceBytes_;
    size_t pos = 0;
    if (!fromObjStm) {
      const XrefEntry* e = source_->FindXref(id.num, id.gen);
      if (!e || e->type() != 1) continue;
      pos = e->offset;
    }
    size_t objKw = text.find("obj", pos);
    // The offset should point at "n g obj". If "obj" is farther off than 40 bytes, the offset
    // leads somewhere else and the match belongs to other text.
    if (objKw == std::string::npos || objKw - pos > 40) continue;
    ObjectScan scan = ScanObjectText(text, objKw + 3);
    TreeNode node;
    for (const KeySpan& k : scan.keys) {
      if (k.valueEnd == SIZE_MAX || k.valueBegin == SIZE_MAX) continue;
      if (IsInheritable(k.key)) node.values[k.key] = text.substr(k.valueBegin, k.valueEnd - k.valueBegin);
      if (k.key == "/Parent") {
        // The reference that starts where the value starts is the parent itself. Without one the
        // parent keeps the number 0, which ends a climb.
        for (const TextReference& r : scan.references)
          if (r.begin == k.valueBegin) node.parent = RefKey{r.num, r.gen};
      }
    }
    treeNodes_[id.key()] = std::move(node);
  }
}

namespace {

// Where the data of a stream that has no "endstream" ends: at the first "endobj", "xref",
// "trailer" or object header ("n g obj" at the start of a line) after from, else at the end.
size_t BrokenStreamEnd(const std::string& text, size_t from) {
  // Moves i past a run of digits and tells whether there was at least one.
  auto digits = [&](size_t& i) {
    const size_t s = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > s;
  };
  for (size_t i = from; i < text.size(); ++i) {
    if (text.compare(i, 6, "endobj") == 0 || text.compare(i, 7, "trailer") == 0) return i;
    // The word is found inside "startxref" too, and then the data ends where that longer word
    // starts: with "startxref" at 200 the match comes at 205 and 200 is returned. The test against
    // from + 5 keeps the result from falling before the data.
    if (text.compare(i, 4, "xref") == 0) return i >= from + 5 && text.compare(i - 5, 5, "start") == 0 ? i - 5 : i;
    if (i > from && (text[i - 1] == '\n' || text[i - 1] == '\r')) {
      size_t j = i;
      // Follows "n g obj" with single spaces between, and only from the start of a line, because
      // digits within binary data would otherwise match more often.
      if (digits(j) && j < text.size() && text[j] == ' ' && digits(++j) && j < text.size() && text[j] == ' ' &&
          text.compare(j + 1, 3, "obj") == 0)
        return i;
    }
  }
  return text.size();
}

}  // namespace

// Produces the complete output text of one source object, from "n 0 obj" to "endobj". It scans the
// source text, collects edits for strings, length, catalog entries and page attributes, and lets
// RenumberText apply them in one pass, so that the positions from the scan stay valid throughout.
// What has no place in the source text is inserted afterwards. refs receives the output numbers
// referred to. If a stream's data cannot be decrypted or encrypted the result is empty and
// cryptFailed_ is set.
std::string CPDFOutput::CopySourceObject(const ObjectId& id, uint32_t number, std::vector<TextReference>& refs) {
  bool fromObjStm = false;
  std::string held = ReadObjectText(id, fromObjStm);
  const std::string& text = fromObjStm ? held : sourceBytes_;
  size_t pos = 0;
  if (!fromObjStm) {
    const XrefEntry* e = source_->FindXref(id.num, id.gen);
    // The entry must exist. WriteObjects tests for it before calling, and BuildObjectStream passes
    // objects that LayOut took from its graph, which holds only entries in use.
    pos = e->offset;
  }
  // Past "n g obj".
  size_t objKw = text.find("obj", pos);
  if (objKw == std::string::npos || objKw - pos > 40) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  size_t after = objKw + 3;
  ObjectScan scan = ScanObjectText(text, after);
  // Must come before anything reads the scan's references, since it changes their targets.
  ApplyPageCopies(id, scan);
  RefKey stored = source_->StoredKey(id.key());
  if (IsDirectOutlines(id.key())) {
    // Its strings are the catalog's.
    stored = RefKey{source_->fileInfo.rootNum, source_->fileInfo.rootGen};
    const XrefEntry* ce = source_->FindXref(stored.num, stored.gen);
    // The flag now tells how the catalog was stored, which decides whether these strings are
    // encrypted one by one; strings inside an object stream are not. The choice of text above was
    // made already and does not change.
    fromObjStm = !ce || ce->type() != 1;
  }
  const bool isPage = (id.kind & kKindPage) != 0;
  std::string result = ObjHeader(number);
  // A page written as a stream is a blank page to readers, who see none of
  // its entries: it is written as a dictionary with its /Parent alone.
  const bool pageStream = isPage && scan.streamKeyword != std::string::npos;
  if (scan.streamKeyword != std::string::npos && !pageStream) {
    size_t dataStart = scan.streamKeyword + 6;
    // The keyword is followed by CR LF or by LF, neither of which belongs to the data.
    if (dataStart < text.size() && text[dataStart] == '\r') ++dataStart;
    if (dataStart < text.size() && text[dataStart] == '\n') ++dataStart;
    // The declared length, direct or through one reference.
    int64_t length = -1;
    if (scan.lengthValueBegin != std::string::npos) {
      std::string v = text.substr(scan.lengthValueBegin, scan.lengthValueEnd - scan.lengthValueBegin);
      std::istringstream in(v);
      uint32_t a = 0, g = 0;
      in >> a;
      std::string r;
      // Tells the two forms of the length apart. With "120" the second read fails and 120 is the
      // length. With "8 0 R" the number is read from the text after object 8's "obj". If that
      // object is not stored directly in the file, length stays at -1 and the data is measured
      // below.
      if (in >> g >> r && r == "R") {
        const XrefEntry* le = source_->FindXref(a, g);
        if (le && le->type() == 1 && le->offset < sourceBytes_.size()) {
          size_t k = sourceBytes_.find("obj", le->offset);
          if (k != std::string::npos && k - le->offset < 40) {
            std::istringstream lin(sourceBytes_.substr(k + 3, 32));
            int64_t lv = -1;
            if (lin >> lv && lv >= 0) length = lv;
          }
        }
      } else {
        length = a;
      }
    }
    // A length is believed only if "endstream" follows the data, with white space allowed between.
    // A negative length, or one past the end of text, is refused before it is used as a position.
    auto endstreamAt = [&](int64_t len) {
      if (len < 0 || static_cast<uint64_t>(len) > text.size() - dataStart) return false;
      size_t k = dataStart + static_cast<size_t>(len);
      while (k < text.size() && IsSpace(text[k])) ++k;
      return text.compare(k, 9, "endstream") == 0;
    };
    if (!endstreamAt(length)) {
      size_t k = text.find("endstream", dataStart);
      // A stream broken off without "endstream" keeps what stands before the next object, the
      // cross-reference table or the end of the file.
      if (k == std::string::npos) k = BrokenStreamEnd(text, dataStart);
      size_t e = k;
      // One line end before "endstream" belongs to the syntax, not to the data: LF goes first and
      // then CR, so CR LF, LF and CR alone are each covered. For "abc\r\nendstream" the length is
      // 3.
      if (e > dataStart && text[e - 1] == '\n') --e;
      if (e > dataStart && text[e - 1] == '\r') --e;
      length = static_cast<int64_t>(e - dataStart);
    }
    std::string data = text.substr(dataStart, static_cast<size_t>(length));
    std::vector<TextEdit> edits = StringEdits(text, after, scan.streamKeyword, scan, stored, !fromObjStm, number);
    // Recrypt treats these kinds differently, since metadata may stay plain and embedded files can
    // have a rule of their own.
    Payload what = Payload::kCommon;
    for (const KeySpan& k : scan.keys) {
      if (k.key == "/Type" && text.compare(k.valueBegin, 9, "/Metadata") == 0) what = Payload::kMetadata;
      if ((k.key == "/Type" && text.compare(k.valueBegin, 13, "/EmbeddedFile") == 0) || k.key == "/DL")
        what = Payload::kEmbeddedFile;
    }
    if (sourceEncrypted_ || outputEncrypted_) {
      // The data is passed as encrypted on its own whatever fromObjStm says, as a stream cannot be
      // stored inside an object stream. Its size may change here, so /Length is written only
      // afterwards.
      if (!Recrypt(data, stored, true, number, what)) return std::string();
      length = static_cast<int64_t>(data.size());
    }
    std::string lengthText = " " + std::to_string(length);
    std::string dict;
    if (scan.lengthValueBegin != std::string::npos) {
      // An indirect length is replaced by the number itself. ReadSourceRefs leaves out the same
      // reference, so the layout does not count the old length object as part of a page.
      edits.push_back(TextEdit{scan.lengthValueBegin, scan.lengthValueEnd, std::to_string(length)});
      dict = RenumberText(text, after, scan.streamKeyword, scan, refs, edits);
    } else {
      dict = RenumberText(text, after, scan.streamKeyword, scan, refs, edits);
      // Without a usable /Length in the source, one is added before the end of the dictionary.
      // This happens after renumbering, as the scan's positions do not apply to the new text.
      size_t p = dict.rfind(">>");
      if (p == std::string::npos) Fail(PDFLINEARIZE_ERR_STRUCTURE);
      dict.insert(p, "/Length" + lengthText);
    }
    while (!dict.empty() && IsSpace(dict.back())) dict.pop_back();
    size_t s = 0;
    while (s < dict.size() && IsSpace(dict[s])) ++s;
    result.append(dict, s, std::string::npos);
    result += "\r\nstream\r\n";
    result += data;
    result += "\r\nendstream\r\nendobj\r\n";
    return result;
  }
  // For a page written as a stream the text ends at the keyword, which drops the data. An object
  // without "endobj" runs to where the scan ended it, or else to the end of text.
  size_t end = pageStream ? scan.streamKeyword
                          : scan.endobjKeyword != std::string::npos ? scan.endobjKeyword : text.size();
  std::vector<TextEdit> edits = StringEdits(text, after, end, scan, stored, !fromObjStm, number);
  if (number == catalogNumber) EditCatalog(text, after, end, scan, edits);
  // A node the source counts as a leaf is written as a page, so its /Type must say so whatever it
  // said before.
  if (isPage && source_->leafNodes.count(stored)) {
    for (const KeySpan& k : scan.keys)
      if (k.key == "/Type" && k.valueEnd != SIZE_MAX) edits.push_back(TextEdit{k.valueBegin, k.valueEnd, "/Page"});
  }
  // Key and value are both removed, from keyBegin to valueEnd. The page's values in force are
  // added again further down.
  if (pageStream) {
    for (const KeySpan& k : scan.keys)
      if (k.key != "/Parent" && k.valueEnd != SIZE_MAX) edits.push_back(TextEdit{k.keyBegin, k.valueEnd, ""});
  }
  if (isPage && !pageStream) {
    // A box of the page's own that readers pass over goes: the box in force is written instead.
    auto pd = source_->pageMap.find(id.key());
    if (pd != source_->pageMap.end()) {
      const PageData& d = pd->second;
      for (const KeySpan& k : scan.keys) {
        const bool drop = (k.key == "/MediaBox" && d.mediaBoxPassedOver && d.mediaBoxSet) ||
                          (k.key == "/CropBox" && d.cropBoxPassedOver && (d.cropBoxSet || d.mediaBoxSet));
        if (drop && k.valueEnd != SIZE_MAX) edits.push_back(TextEdit{k.keyBegin, k.valueEnd, ""});
      }
    }
  }
  const bool isTree = (id.kind & kKindPageTree) && !isPage;
  // Readers take a node without /Type for what it is, and say so: the output names it.
  bool typed = false;
  // The /Type of a page stream has just been edited out, so it does not count and the entry is
  // added anew below.
  for (const KeySpan& k : scan.keys) typed = typed || (k.key == "/Type" && !pageStream);
  if (isTree) {
    // Inheritable attributes move down into the pages.
    for (const KeySpan& k : scan.keys)
      if (IsInheritable(k.key) && k.valueEnd != SIZE_MAX) edits.push_back(TextEdit{k.keyBegin, k.valueEnd, ""});
  }
  std::string dict = RenumberText(text, after, end, scan, refs, edits);
  while (!dict.empty() && IsSpace(dict.back())) dict.pop_back();
  size_t s = 0;
  while (s < dict.size() && IsSpace(dict[s])) ++s;
  dict.erase(0, s);
  // Position 2 is right behind "<<". Leading white space has been removed above, otherwise the
  // comparison would fail and the type would be missing.
  if ((isPage || isTree) && !typed && dict.compare(0, 2, "<<") == 0) dict.insert(2, isPage ? "/Type/Page" : "/Type/Pages");
  if (isPage) {
    std::set<std::string> has;
    RefKey parent;
    for (const KeySpan& k : scan.keys) {
      // Lists the keys the page still has after the edits. For a page stream only /Parent is left,
      // so /Resources is looked up in the tree even if the source entry named it.
      if (!pageStream || k.key == "/Parent") has.insert(k.key);
      if (k.key == "/Parent") {
        for (const TextReference& r : scan.references)
          if (r.begin == k.valueBegin) parent = RefKey{r.num, r.gen};
      }
    }
    if (!has.count("/Resources")) {
      // The nearest page tree node that names resources.
      std::set<RefKey> seen;
      // Climbs from the parent until a node with /Resources is found. The set of visited nodes
      // ends the climb if the /Parent entries form a circle.
      for (RefKey at = parent; at.num != 0 && seen.insert(at).second;) {
        auto it = treeNodes_.find(at);
        if (it == treeNodes_.end()) break;
        auto v = it->second.values.find("/Resources");
        if (v != it->second.values.end()) {
          ObjectScan vs = ScanObjectText(v->second, 0);
          // The saved value still has source numbers, so it goes through its own scan and
          // renumbering. Its references join the page's refs, which lets the page hint table count
          // inherited fonts and images as used by this page.
          std::string value = RenumberText(v->second, 0, v->second.size(), vs, refs, {});
          size_t p = dict.rfind(">>");
          if (p != std::string::npos) dict.insert(p, "/Resources " + value);
          break;
        }
        at = it->second.parent;
      }
    }
    AddInheritedPageAttributes(dict, id.key());
  }
  result += dict;
  result += "\r\nendobj\r\n";
  return result;
}

// Builds the dictionary from the parsed values in fileInfo.info, not from the source text, and
// leaves out empty ones. The strings are plain at this point, so they are only encrypted for the
// output, never decrypted.
std::string CPDFOutput::WriteInfoDictionary(uint32_t number) {
  const CInfo& info = source_->fileInfo.info;
  std::string s = ObjHeader(number) + "<<";
  auto text = [&](const char* key, std::string v, bool date) {
    const bool utf16 = !date && v.size() >= 2 && static_cast<unsigned char>(v[0]) == 0xFF &&
                       static_cast<unsigned char>(v[1]) == 0xFE;
    if (utf16) {
      // Big-endian with its mark; every byte is part of a unit, so none is dropped.
      for (size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    } else if (!v.empty() && v.back() == '\0') {
      v.pop_back();
    }
    if (v.empty()) return;
    s += key;
    if (outputEncrypted_) {
      // Returning here leaves out only this entry, but Recrypt has set cryptFailed_, and
      // WriteObjects stops on that once the dictionary comes back.
      if (!Recrypt(v, RefKey{}, false, number)) return;
      s += HexString(v);
    } else {
      s += LiteralString(v);
    }
  };
  text("/Title", info.Title, false);
  text("/Author", info.Author, false);
  text("/Subject", info.Subject, false);
  text("/Keywords", info.Keywords, false);
  text("/Creator", info.Creator, false);
  text("/Producer", info.Producer, false);
  text("/CreationDate", info.CreationDate, true);
  text("/ModDate", info.ModDate, true);
  std::string trapped = info.Trapped;
  if (!trapped.empty() && trapped.back() == '\0') trapped.pop_back();
  // The value is a name and not a string, so it is written as it stands, without encryption, and
  // only if it begins with a slash.
  if (!trapped.empty() && trapped[0] == '/') s += "/Trapped" + trapped;
  text("/GTS_PDFXVersion", info.GTS_PDFXVersion, false);
  text("/GTS_PDFXConformance", info.GTS_PDFXConformance, false);
  s += ">>\rendobj\r\n";
  return s;
}


// ---- Layout -----------------------------------------------------------------------------------

CPDFOutput::SourceRefs CPDFOutput::ReadSourceRefs(const ObjectId& id) {
  SourceRefs out;
  bool fromObjStm = false;
  std::string held = ReadObjectText(id, fromObjStm);
  const std::string& text = fromObjStm ? held : sourceBytes_;
  size_t pos = 0;
  if (!fromObjStm) {
    const XrefEntry* e = source_->FindXref(id.num, id.gen);
    if (!e || e->type() != 1) return out;
    pos = e->offset;
  }
  size_t objKw = text.find("obj", pos);
  if (objKw == std::string::npos || objKw - pos > 40) return out;
  ObjectScan scan = ScanObjectText(text, objKw + 3);
  ApplyPageCopies(id, scan);
  for (const TextReference& r : scan.references) {
    // An indirect stream length is written as a number.
    if (scan.streamKeyword != std::string::npos && r.begin == scan.lengthValueBegin) continue;
    std::string key;
    for (const KeySpan& k : scan.keys)
      if (r.begin >= k.valueBegin && r.end <= k.valueEnd) key = k.key;
    out.refs.emplace_back(RefKey{r.num, r.gen}, key);
  }
  for (const KeySpan& k : scan.keys)
    if (k.key == "/Type" && k.valueBegin != SIZE_MAX) out.type = text.substr(k.valueBegin, k.valueEnd - k.valueBegin);
  out.isStream = scan.streamKeyword != std::string::npos;
  return out;
}

// Decides the order and the numbers of the output. It first builds a graph of references, then
// marks for each object who reaches it, and from these marks sorts the objects into the first-page
// section (order_) and the main section (main). It also records the section limits and the object
// lists that the hint tables are made from. Needs treeNodes_ and outputEncrypted_ to be set.
void CPDFOutput::LayOut() {
  CPDFGrouping& g = *grouping_;
  const auto& base = g.writeOrder;
  if (base.empty() || source_->pageList.empty()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  // Each listing of a page is a page of its own (the source's walk numbered further listings apart).
  pageRefs_ = source_->pageList;
  // The write order must begin with the catalog; much below depends on it, and WriteObjects fails
  // if the first object written does not have catalogNumber.
  const RefKey catalog = base.front().key();
  std::map<RefKey, size_t> basePos;
  std::map<RefKey, SourceRefs> graph;
  for (size_t i = 0; i < base.size(); ++i) {
    basePos.emplace(base[i].key(), i);
    const XrefEntry* e = source_->FindXref(base[i].num, base[i].gen);
    // Free entries and the source's own object streams get no node in the graph. Generated objects
    // have no entry to read either, and missing from the graph is how they are told apart later.
    if (e && e->type() != 0 && e->letter() != 'f' && !(base[i].kind & kKindObjStm))
      graph[base[i].key()] = ReadSourceRefs(base[i]);
  }
  if (source_->catalog.outlines.direct) {
    // The direct outline dictionary stands between the catalog and the items.
    const RefKey root{source_->catalog.outlines.directNumber, 0};
    if (basePos.count(root)) {
      graph[root] = ReadSourceRefs(ObjectId{root.num, 0, 0});
      auto& refs = graph[catalog].refs;
      // The links from the catalog straight to the outline items are replaced by one link to the
      // new root object, so that the root is reached like any outline dictionary and the items
      // through it.
      refs.erase(std::remove_if(refs.begin(), refs.end(), [](const auto& r) { return r.second == "/Outlines"; }),
                 refs.end());
      refs.emplace_back(root, "/Outlines");
    }
  }
  std::set<RefKey> pages;
  for (const ObjRef& r : pageRefs_) pages.insert(RefKey{r.num, r.gen});

  // Who reaches an object, filled in by reach. The sections below are chosen from these marks
  // alone; for instance, otherPages equal to 1 with the other marks clear means that the object
  // belongs to that page only.
  struct Users {
    bool outlines = false, openDoc = false, firstPage = false;
    int otherPages = 0, others = 0, thumbs = 0;
    size_t page = SIZE_MAX;       // the last other page that reaches it
    size_t thumbPage = SIZE_MAX;  // the last page whose thumbnail reaches it
    int group = -1;               // the document-level group that reaches it, -2 for several
  };
  std::map<RefKey, Users> users;
  // Marks what one user reaches, never entering a page object.
  auto reach = [&](const std::vector<RefKey>& from, const std::function<void(Users&)>& mark) {
    std::set<RefKey> seen;
    std::vector<RefKey> stack(from.begin(), from.end());
    while (!stack.empty()) {
      RefKey k = stack.back();
      stack.pop_back();
      if (pages.count(k) || k == catalog || !graph.count(k) || !seen.insert(k).second) continue;
      mark(users[k]);
      for (const auto& [r, key] : graph[k].refs) stack.push_back(r);
    }
  };
  // The catalog's entries.
  static const std::set<std::string> kOpenDocument = {"/ViewerPreferences", "/PageMode", "/Threads", "/OpenAction",
                                                       "/AcroForm"};
  std::map<std::string, std::vector<RefKey>> rootKeys;
  for (const auto& [r, key] : graph[catalog].refs) rootKeys[key].push_back(r);
  for (const auto& [key, refs] : rootKeys) {
    if (key == "/Outlines") {
      // The outlines are kept apart from the other entries because they go to the first section or
      // the main one as a whole.
      reach(refs, [](Users& u) { u.outlines = true; });
    } else if (kOpenDocument.count(key)) {
      // Needed as soon as the document opens, so these objects go before the first page.
      reach(refs, [](Users& u) { u.openDoc = true; });
    } else {
      reach(refs, [](Users& u) { ++u.others; });
    }
  }
  const auto& infoRefs = source_->fileInfo.infoRefs;
  if (!infoRefs.empty()) reach({RefKey{infoRefs[0].num, infoRefs[0].gen}}, [](Users& u) { ++u.others; });
  // The groups of the generic hint tables, by the catalog key (or the trailer's /Info) that leads to them.
  struct GroupSource {
    char key;
    bool extended;
    std::vector<const char*> from;
  };
  static const GroupSource kGroups[] = {{'A', false, {"/Threads"}},     {'E', false, {"/Names", "/Dests"}},
                                        {'I', false, {}},               {'L', false, {"/PageLabels"}},
                                        {'V', true, {"/AcroForm"}},     {'C', true, {"/StructTreeRoot"}}};
  hintGroups_.clear();
  for (size_t gi = 0; gi < std::size(kGroups); ++gi) {
    std::vector<RefKey> from;
    for (const char* key : kGroups[gi].from)
      if (auto it = rootKeys.find(key); it != rootKeys.end()) from.insert(from.end(), it->second.begin(), it->second.end());
    if (kGroups[gi].key == 'I' && !infoRefs.empty()) from.push_back(RefKey{infoRefs[0].num, infoRefs[0].gen});
    const int index = static_cast<int>(gi);
    // The index if a single group reaches the object, -2 once a second one does. An object under
    // /Names and then /PageLabels goes from -1 to 1 to -2, and -2 stays, so it ends up in no
    // group's table.
    reach(from, [index](Users& u) { u.group = u.group == -1 || u.group == index ? index : -2; });
    hintGroups_.push_back(HintGroup{kGroups[gi].key, kGroups[gi].extended, {}});
  }
  if (source_->fileInfo.encryptNum)
    reach({RefKey{source_->fileInfo.encryptNum, source_->fileInfo.encryptGen}}, [](Users& u) { u.openDoc = true; });
  // Each page, with what it inherits from the page tree.
  const size_t firstIndex = std::min<size_t>(firstPageIndex, pageRefs_.size() - 1);
  for (size_t i = 0; i < pageRefs_.size(); ++i) {
    const RefKey page{pageRefs_[i].num, pageRefs_[i].gen};
    std::vector<RefKey> from, thumbs;
    std::set<std::string> has;
    RefKey parent;
    for (const auto& [r, key] : graph[page].refs) {
      // /Parent is kept for the climb but not followed, otherwise the page would reach the tree
      // nodes. Thumbnails are followed on their own, since their objects are placed and described
      // separately.
      has.insert(key);
      if (key == "/Parent") parent = r;
      else if (key == "/Thumb") thumbs.push_back(r);
      else from.push_back(r);
    }
    std::set<RefKey> seenTree;
    for (RefKey at = parent; at.num != 0 && seenTree.insert(at).second;) {
      auto it = treeNodes_.find(at);
      if (it == treeNodes_.end()) break;
      auto v = it->second.values.find("/Resources");
      if (v != it->second.values.end() && !has.count("/Resources")) {
        // CopySourceObject writes the inherited resources into the page, so what they refer to
        // counts as the page's from here on.
        for (const TextReference& r : ScanObjectText(v->second, 0).references) from.push_back(RefKey{r.num, r.gen});
        break;
      }
      at = it->second.parent;
    }
    if (i == firstIndex) {
      reach(from, [](Users& u) { u.firstPage = true; });
    } else {
      reach(from, [i](Users& u) {
        ++u.otherPages;
        u.page = i;
      });
    }
    reach(thumbs, [i](Users& u) {
      ++u.thumbs;
      u.thumbPage = i;
    });
  }

  // Sections.
  std::set<RefKey> placed;
  order_.clear();
  // The first placement wins. The picks below can therefore go from narrow to broad, each adding
  // only what is not placed yet.
  auto put = [&](const ObjectId& id) {
    if (placed.insert(id.key()).second) order_.push_back(id);
  };
  // Picks by marks but keeps the order the grouping gave. Page objects are never picked, as they
  // are placed by hand.
  auto inBaseOrder = [&](const std::function<bool(const RefKey&, const Users&)>& pick) {
    std::vector<ObjectId> out;
    for (const ObjectId& id : base) {
      auto u = users.find(id.key());
      if (u != users.end() && !pages.count(id.key()) && pick(id.key(), u->second)) out.push_back(id);
    }
    return out;
  };
  auto idOf = [&](const RefKey& k) {
    auto it = basePos.find(k);
    if (it == basePos.end()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
    return base[it->second];
  };
  // Outline objects, the root first.
  outlineObjects_.clear();
  std::vector<ObjectId> outlines = inBaseOrder([](const RefKey&, const Users& u) { return u.outlines; });
  if (auto it = rootKeys.find("/Outlines"); it != rootKeys.end() && !it->second.empty() && users.count(it->second[0])) {
    const RefKey root = it->second[0];
    // The root moves to the front and the others keep their order. BuildHintStream takes the first
    // entry as the start of the outline's run.
    std::stable_partition(outlines.begin(), outlines.end(), [&](const ObjectId& id) { return id.key() == root; });
  }
  for (const ObjectId& id : outlines) outlineObjects_.push_back(id.key());
  const bool outlinesFirst = source_->catalog.useOutlines && !outlines.empty();

  // The first-page section: catalog, document objects, the first page and its objects.
  put(base.front());
  for (const ObjectId& id : base)
    if (id.kind & (kKindNewEncrypt | kKindOpenAction | kKindViewerPrefs)) {
      if (!graph.count(id.key())) put(id);
    }
  // Objects of one document-level group stay together (threads and the form open with the document).
  auto groupOf = [&](const Users& u) {
    return u.group >= 0 && !u.outlines && !u.firstPage && !u.otherPages && !u.thumbs ? u.group : -1;
  };
  for (int gi = 0; gi < static_cast<int>(hintGroups_.size()); ++gi)
    for (const ObjectId& id :
         inBaseOrder([&](const RefKey&, const Users& u) { return u.openDoc && !u.outlines && groupOf(u) == gi; }))
      put(id);
  for (const ObjectId& id : inBaseOrder([](const RefKey&, const Users& u) { return !u.outlines && u.openDoc; })) put(id);
  const RefKey firstPage{pageRefs_[firstIndex].num, pageRefs_[firstIndex].gen};
  // The index of the page object in the order written. The hint tables and the linearization
  // dictionary find the first page by it.
  firstPagePos_ = order_.size();
  put(idOf(firstPage));
  auto notDoc = [](const Users& u) { return !u.outlines && !u.openDoc; };
  // Objects that only the first page uses come directly after it, then those it shares with
  // others. Both count as its section, so a reader can show the page without reading farther.
  for (const ObjectId& id : inBaseOrder([&](const RefKey&, const Users& u) {
         return notDoc(u) && u.firstPage && !u.others && !u.otherPages && !u.thumbs;
       }))
    put(id);
  for (const ObjectId& id : inBaseOrder([&](const RefKey&, const Users& u) { return notDoc(u) && u.firstPage; })) put(id);
  // When the catalog asks for the outlines to be shown they are part of what the reader needs
  // first; otherwise they follow the shared objects in the main section.
  if (outlinesFirst)
    for (const ObjectId& id : outlines) put(id);
  firstSectionEnd_ = order_.size();
  const size_t firstCount = order_.size();

  // The main section: the other pages, the shared objects, the rest.
  std::vector<ObjectId> main;
  std::set<RefKey> mainPlaced;
  // Leaves out what the first section has taken already, so an object is written once even if
  // several picks below match it.
  auto putMain = [&](const ObjectId& id) {
    if (!placed.count(id.key()) && mainPlaced.insert(id.key()).second) main.push_back(id);
  };
  auto privateOf = [&](const Users& u) {
    return notDoc(u) && !u.firstPage && u.otherPages == 1 && !u.others && !u.thumbs;
  };
  // Each page's private objects, in the order the grouping gave them.
  std::vector<std::vector<ObjectId>> privateObjects(pageRefs_.size());
  for (const ObjectId& id : inBaseOrder([&](const RefKey&, const Users& u) { return privateOf(u); })) {
    const size_t page = users[id.key()].page;
    if (page < privateObjects.size()) privateObjects[page].push_back(id);
  }
  for (size_t i = 0; i < pageRefs_.size(); ++i) {
    if (i == firstIndex) continue;
    const RefKey page{pageRefs_[i].num, pageRefs_[i].gen};
    // Each page is followed at once by its private objects. BuildPageOffsetTable depends on this:
    // it takes everything from one page object to the next as that page's.
    putMain(idOf(page));
    for (const ObjectId& id : privateObjects[i]) putMain(id);
  }
  // Both limits count from the start of the main section. They are moved by the length of the
  // first section once that is joined on.
  const size_t pagesEnd = main.size();
  for (const ObjectId& id : inBaseOrder([&](const RefKey&, const Users& u) {
         return notDoc(u) && !u.firstPage && u.otherPages > 1;
       }))
    putMain(id);
  const size_t sharedEnd = main.size();
  if (!outlinesFirst)
    for (const ObjectId& id : outlines) putMain(id);
  for (int gi = 0; gi < static_cast<int>(hintGroups_.size()); ++gi)
    for (const ObjectId& id : inBaseOrder([&](const RefKey&, const Users& u) { return groupOf(u) == gi; }))
      putMain(id);
  // Thumbnails page by page, then the objects several of them share.
  thumbnailObjects_.clear();
  sharedThumbnailObjects_.clear();
  for (const ObjectId& id : inBaseOrder([&](const RefKey&, const Users& u) {
         return notDoc(u) && !u.firstPage && !u.otherPages && !u.others && u.thumbs == 1;
       }))
    thumbnailObjects_[users[id.key()].thumbPage].push_back(id.key());
  // The map is ordered by page index, so the thumbnails come out in page order and each page's
  // objects get consecutive numbers.
  for (auto& [page, objects] : thumbnailObjects_)
    for (const RefKey& k : objects) putMain(idOf(k));
  for (const ObjectId& id : inBaseOrder([&](const RefKey&, const Users& u) {
         return notDoc(u) && !u.firstPage && !u.otherPages && !u.others && u.thumbs > 1;
       })) {
    sharedThumbnailObjects_.push_back(id.key());
    putMain(id);
  }
  // Takes up whatever is left, also objects that nothing refers to and the nodes of the page tree.
  // Only the source's object streams are dropped, because their members are written as objects of
  // their own.
  for (const ObjectId& id : base)
    if (!(id.kind & kKindObjStm)) putMain(id);
  // Which objects the tables describe, in their written order.
  for (HintGroup& g : hintGroups_) g.objects.clear();
  // Filled from the final order, not the grouping's, because BuildHintStream accepts a group only
  // if its objects are numbered without gaps.
  for (const std::vector<ObjectId>* part : {&order_, &main})
    for (const ObjectId& id : *part) {
      auto u = users.find(id.key());
      if (u == users.end()) continue;
      const int gi = groupOf(u->second);
      if (gi >= 0 && !pages.count(id.key())) hintGroups_[static_cast<size_t>(gi)].objects.push_back(id.key());
    }
  std::set<RefKey> tableObjects;
  for (const HintGroup& g : hintGroups_) tableObjects.insert(g.objects.begin(), g.objects.end());
  for (const auto& [page, objects] : thumbnailObjects_) tableObjects.insert(objects.begin(), objects.end());
  tableObjects.insert(sharedThumbnailObjects_.begin(), sharedThumbnailObjects_.end());
  // Stream form: the remaining plain dictionaries go into object streams at
  // the end, numbered after every object written directly.
  compressed_.clear();
  compressedIndex_.clear();
  if (compressObjects) {
    std::set<RefKey> outlineSet(outlineObjects_.begin(), outlineObjects_.end());
    // The pages and their shared objects stay outside of object streams, since the page tables
    // locate them by offset and length.
    std::vector<ObjectId> direct(main.begin(), main.begin() + static_cast<std::ptrdiff_t>(sharedEnd));
    for (size_t i = sharedEnd; i < main.size(); ++i) {
      const ObjectId& id = main[i];
      auto gr = graph.find(id.key());
      // Objects a hint table locates stay direct, so each group keeps one run of offsets.
      const bool plain = gr != graph.end() && !gr->second.isStream && !outlineSet.count(id.key()) &&
                         !tableObjects.count(id.key()) &&
                         !(id.kind & kKindInfo) && !(infoRefs.size() && id.key() == RefKey{infoRefs[0].num, infoRefs[0].gen});
      if (plain) {
        compressedIndex_[id.key()] = compressed_.size();
        compressed_.push_back(id);
      } else {
        direct.push_back(id);
      }
    }
    // One container for each hundred members: 250 objects give k = 0, 1 and 2. Counting k down
    // from UINT32_MAX makes a key for an object the source lacks, and WriteObjects gets k back
    // from it.
    for (size_t k = 0; k * 100 < compressed_.size(); ++k)
      direct.push_back(ObjectId{UINT32_MAX - static_cast<uint32_t>(k), 65535, kKindObjStm});
    // The members follow their containers, so their references are already in placedRefs_ when
    // WriteObjects gets to them.
    direct.insert(direct.end(), compressed_.begin(), compressed_.end());
    main.swap(direct);
  }

  pagesEnd_ = firstCount + pagesEnd;
  sharedEnd_ = firstCount + sharedEnd;
  for (const ObjectId& id : main) order_.push_back(id);

  // Numbers: the main section from 1, then the dictionary, then the first-page section.
  renum_.clear();
  mainCount_ = static_cast<uint32_t>(main.size());
  // With 10 objects in the main section and 4 in the first, the main ones get 1 to 10, the
  // linearization dictionary 11, the catalog and its section 12 to 15 and the hint stream 16. In
  // the stream form the main cross-reference stream takes 11, the rest moves up by one to end at
  // 17, and the first-page stream gets 18.
  for (size_t i = 0; i < main.size(); ++i)
    renum_[main[i].key()] = RenumberEntry{static_cast<uint32_t>(i + 1), 0, main[i].kind};
  // The stream form's main cross-reference stream takes the number after the main section.
  const uint32_t extra = compressObjects ? 1 : 0;
  for (size_t i = 0; i < firstCount; ++i)
    renum_[order_[i].key()] = RenumberEntry{mainCount_ + 2 + extra + static_cast<uint32_t>(i), 0, order_[i].kind};
  catalogNumber = mainCount_ + 2 + extra;
  hintStreamNumber = static_cast<uint32_t>(order_.size()) + 2 + extra;
  mainXrefNumber_ = compressObjects ? mainCount_ + 1 : 0;
  firstXrefNumber_ = compressObjects ? hintStreamNumber + 1 : 0;
  encryptNumber_ = 0;
  if (outputEncrypted_) {
    for (const ObjectId& id : order_)
      if ((id.kind & kKindNewEncrypt) && !graph.count(id.key())) encryptNumber_ = renum_.at(id.key()).number;
    // An encrypted output needs its dictionary.
    if (!encryptNumber_) Fail(PDFLINEARIZE_ERR_NO_ENCRYPT_NUMBER);
  }
  infoNumber_ = 0;
  if (!infoRefs.empty()) {
    auto it = renum_.find(RefKey{infoRefs[0].num, infoRefs[0].gen});
    if (it != renum_.end()) infoNumber_ = it->second.number;
  }
}


// ---- Encryption ------------------------------------------------------------------------------


bool CPDFOutput::Recrypt(std::string& data, const RefKey& sourceId, bool sourceEncrypted, uint32_t number,
                         Payload what) {
  auto applies = [what](const pcrypt::HandlerState& st) {
    // Metadata is left alone if the handler does not encrypt it. With objectKeyIsFileKey set, only
    // embedded files go through the cipher.
    if (what == Payload::kMetadata && !st.encryptMetadata) return false;
    return what == Payload::kEmbeddedFile || !st.objectKeyIsFileKey;
  };
  if (sourceEncrypted && sourceEncrypted_ && !data.empty() && applies(sourceCrypt_)) {
    if (!pcrypt::decryptObjectData(sourceCrypt_, static_cast<int32_t>(sourceId.num),
                                   static_cast<int32_t>(sourceId.gen), data)) {
      cryptFailed_ = true;
      return false;
    }
  }
  // Strings in an object stream are not encrypted one by one, as the container is encrypted as a
  // whole by BuildObjectStream.
  if (outputEncrypted_ && !inObjectStream_ && applies(outputCrypt_)) {
    fpbase::SecureRandom secure;
    if (pcrypt::encryptObjectString(outputCrypt_, static_cast<int32_t>(number), 0, data,
                                    random ? random : &secure) != 0) {
      cryptFailed_ = true;
      return false;
    }
  }
  return true;
}

// The span covers the string with its delimiters. It is decoded to plain bytes, put through
// Recrypt and written in hexadecimal whatever its form was. On failure the old text is returned,
// but cryptFailed_ keeps it from being written out.
std::string CPDFOutput::RecryptString(const std::string& text, size_t begin, size_t end, const RefKey& sourceId,
                                      bool sourceEncrypted, uint32_t number) {
  CStringType block(ObjRef{sourceId.num, sourceId.gen, 0});
  block.source = source_;
  block.isHex = text[begin] == '<';
  block.ParseText(text.substr(begin + 1, end - begin - 1), true);
  std::string bytes = block.decodedBytes;
  if (!Recrypt(bytes, sourceId, sourceEncrypted, number)) return text.substr(begin, end - begin);
  return HexString(bytes);
}

// Chooses how the source is decrypted and the output encrypted. Disposition 4 keeps the source's
// encryption, 1 with options makes a new one, and for the rest the output is plain. It may change
// firstId_, so it has to run after the identifiers are read and before any trailer is built or
// measured. False means that the keys could not be made.
bool CPDFOutput::SetUpEncryption() {
  const CEncrypt& se = source_->fileInfo.encrypt;
  sourceEncrypted_ = source_->fileInfo.encryptNum != 0 && se.AllowsCrypt();
  if (sourceEncrypted_) pcrypt::copyHandlerStateOut(se, sourceCrypt_);
  outputEncrypted_ = false;
  if (disposition == 4) {
    outputEncrypted_ = sourceEncrypted_;
    outputCrypt_ = sourceCrypt_;
    renewedUserEntry_.clear();
    if (sourceEncrypted_ && source_->fileInfo.firstIdRaw.empty() && sourceCrypt_.R <= 4) {
      // The source's key was made without a valid first /ID and the output
      // gets a new one, which revisions 2 to 4 hash into the key: the key and
      // /U are made again from the same user password, /O stays.
      std::string padded, id;
      if (!pcrypt::paddedUserPassword(sourceCrypt_, se.passwordText, padded)) return false;
      // The identifier is kept as hexadecimal text but hashed as bytes, so two digits make one:
      // "4F" gives 4 * 16 + 15 = 79.
      for (size_t i = 0; i + 1 < firstId_.size(); i += 2)
        id += static_cast<char>(HexValue(firstId_[i]) * 16 + HexValue(firstId_[i + 1]));
      outputCrypt_.fileId = id;
      if (!pcrypt::computeFileKey(outputCrypt_, padded, false, false, nullptr) ||
          !pcrypt::makeUserEntries(std::string(), outputCrypt_))
        return false;
      renewedUserEntry_ = outputCrypt_.U;
    }
    return true;
  }
  if (disposition != 1 || !encryptOptions) return true;
  const EncryptOptionTD& o = *encryptOptions;
  const int v = VersionCode(versionHeader_, 0);
  pcrypt::HandlerState st;
  // The version decides the strength: up to 103 a 40-bit key, 104 and 105 RC4 with the requested
  // length, 106 AES-128, and above that AES-256. ApplyCatalogOptions must have run, because it can
  // raise the version.
  if (v <= 103) {
    st.R = 2, st.V = 1, st.keyLength = 40, st.cryptMethod = pcrypt::kCryptRC4;
  } else if (v <= 105) {
    st.R = 3, st.V = 2, st.cryptMethod = pcrypt::kCryptRC4;
    // Accepts whole bytes from 40 to 128 bits. A request for 56 is kept, while 60 is no multiple
    // of 8 and gives 128.
    st.keyLength = (o.keyLength >= 40 && o.keyLength <= 128 && o.keyLength % 8 == 0) ? o.keyLength : 128;
  } else if (v == 106) {
    st.R = 4, st.V = 4, st.keyLength = 128, st.cryptMethod = pcrypt::kCryptAES128;
  } else {
    // AES-256 is written as revision 6: the revision 5 password check is weak.
    st.R = 6, st.V = 5, st.keyLength = 256, st.cryptMethod = pcrypt::kCryptAES256;
  }
  // Permissions: the option's operation bits over a base with all others set.
  const uint32_t given = static_cast<uint32_t>(o.permissions);
  // This base has the operation bits clear. Permissions of 4 give -3904 | 4 = -3900. With -4,
  // where all the operation bits are set, they add up to 3900 and give -4 again; the revision 2
  // branch takes in fewer bits and therefore passes -4 through on its own.
  int32_t P = -3904;
  if (st.R == 2) {
    P = o.permissions == -4 ? -4 : static_cast<int32_t>(static_cast<uint32_t>(-3904) | (given & (4 | 8 | 16 | 32)));
  } else {
    uint32_t bits = given & (4 | 8 | 16 | 32 | 256 | 512 | 1024);
    // Bit 2048 counts only together with bit 4; alone it is dropped.
    if ((given & 2048) && (given & 4)) bits |= 2048;
    P = static_cast<int32_t>(static_cast<uint32_t>(-3904) | bits);
  }
  // Built from pointer and length, so a password may contain zero bytes. The length is held
  // between 0 and kPasswordBytes, so a negative one gives an empty password.
  std::string owner(o.ownerPassword, static_cast<size_t>(std::clamp(o.ownerPasswordLength, 0, kPasswordBytes)));
  std::string user(o.userPassword, static_cast<size_t>(std::clamp(o.userPasswordLength, 0, kPasswordBytes)));
  // An empty password is filled in from the source's: modes 1 and 3 do so for the owner, 2 and 3
  // for the user.
  if ((o.passwordMode == 1 || o.passwordMode == 3) && owner.empty()) owner = se.ownerPasswordText;
  if ((o.passwordMode == 2 || o.passwordMode == 3) && user.empty()) user = se.userPasswordText;
  if (P == -4 && owner.empty() && user.empty()) return true;  // nothing to protect
  // Only crypt filters (version 4 on) can leave metadata plain.
  st.encryptMetadata = st.V < 4 || o.encryptMetadata != 0;
  // A fresh file identifier: the first /ID string salts the keys of revisions 2 to 4.
  std::string id(16, '\0');
  fpbase::SecureRandom secure;
  fpbase::Random& rnd = random ? *random : secure;
  if (!rnd.fill(id.data(), id.size())) return false;
  st.fileId = id;
  // The trailer must show the very bytes the key is made from, so the new identifier replaces
  // firstId_ here, in hexadecimal. A second identifier already set is kept.
  firstId_ = id;
  HexEncode(firstId_);
  if (secondId_.empty()) secondId_ = firstId_;
  pcrypt::EncryptPasswords pw;
  pw.userPassword = user;
  pw.ownerPassword = owner;
  pw.P = P;
  pw.keyLength = st.keyLength;
  pw.R = st.R;
  pw.encryptMetadata = st.encryptMetadata;
  bool ok;
  // The order of the steps follows what depends on what. From revision 5 on, the file key comes
  // first, the entries then wrap it, and /O is hashed over the finished /U. In the older revisions
  // the file key is hashed from /O and P, so both must be ready before it.
  if (st.R >= 5) {
    ok = pcrypt::makeFileKey(st, user, &rnd);
    st.P = P;
    ok = ok && pcrypt::makeUserEntries(user, st, &rnd) && pcrypt::makeOwnerEntries(pw, st, &rnd) &&
         pcrypt::makePerms(pw, st, &rnd);
  } else {
    ok = pcrypt::makeOwnerEntries(pw, st, &rnd);
    st.P = P;
    ok = ok && pcrypt::makeFileKey(st, user, &rnd) && pcrypt::makeUserEntries(user, st, &rnd);
  }
  if (!ok) return false;
  st.encrypted = true;
  outputCrypt_ = st;
  // Set only when each step has succeeded, so a failure does not leave the writer encrypting with
  // half a state.
  outputEncrypted_ = true;
  return true;
}

// Returns the dictionary alone, and WriteObjects puts the object header round it. Its strings do
// not go through Recrypt, because a reader needs them before it has a key.
std::string CPDFOutput::EncryptDictionaryText() {
  if (disposition == 4) {
    // The source's dictionary as it stands: its values belong to the kept file key.
    const CFileInfo& fi = source_->fileInfo;
    ObjectId id{fi.encryptNum, fi.encryptGen, 0};
    bool fromObjStm = false;
    std::string held = ReadObjectText(id, fromObjStm);
    const std::string& text = fromObjStm ? held : sourceBytes_;
    size_t pos = 0;
    if (!fromObjStm) {
      const XrefEntry* e = source_->FindXref(id.num, id.gen);
      if (!e) Fail(PDFLINEARIZE_ERR_NO_ENCRYPT_NUMBER);
      pos = e->offset;
    }
    size_t objKw = text.find("obj", pos);
    if (objKw == std::string::npos) Fail(PDFLINEARIZE_ERR_NO_ENCRYPT_NUMBER);
    ObjectScan scan = ScanObjectText(text, objKw + 3);
    size_t end = scan.endobjKeyword != std::string::npos ? scan.endobjKeyword : text.size();
    std::string d = text.substr(objKw + 3, end - objKw - 3);
    if (!renewedUserEntry_.empty()) {
      // The /U made for the new identifier in place of the source's.
      const KeySpan* u = nullptr;
      for (const KeySpan& k : scan.keys)
        if (k.key == "/U") u = &k;
      if (!u || u->valueBegin < objKw + 3 || u->valueEnd > end) Fail(PDFLINEARIZE_ERR_NO_ENCRYPT_NUMBER);
      // The scan counts from the start of text while d begins behind "obj", hence the subtraction
      // of objKw + 3. The test above makes sure that the span lies inside d.
      d.replace(u->valueBegin - objKw - 3, u->valueEnd - u->valueBegin, HexString(renewedUserEntry_));
    }
    while (!d.empty() && IsSpace(d.back())) d.pop_back();
    size_t b = 0;
    while (b < d.size() && IsSpace(d[b])) ++b;
    return d.substr(b);
  }
  const pcrypt::HandlerState& st = outputCrypt_;
  std::string s = "<</Filter/Standard/V " + std::to_string(st.V) + "/R " + std::to_string(st.R) + "/Length " +
                  std::to_string(st.keyLength);
  if (st.V >= 4) {
    s += "/CF<</StdCF<</AuthEvent/DocOpen/CFM";
    s += st.cryptMethod == pcrypt::kCryptAES256 ? "/AESV3" : st.cryptMethod == pcrypt::kCryptAES128 ? "/AESV2" : "/V2";
    // This length is in bytes while the one above is in bits: a key of 128 bits is written as
    // /Length 128 there and 16 here.
    s += "/Length " + std::to_string(st.keyLength / 8) + ">>>>/StmF/StdCF/StrF/StdCF";
    if (!st.encryptMetadata) s += "/EncryptMetadata false";
  }
  s += "/O" + HexString(st.O) + "/U" + HexString(st.U) + "/P " + std::to_string(st.P);
  if (st.R >= 5) s += "/OE" + HexString(st.OE) + "/UE" + HexString(st.UE) + "/Perms" + HexString(st.Perms);
  return s + ">>";
}


// ---- Catalog options ---------------------------------------------------------------------------

namespace {
// The option value is the index, so the order of these names must not change. ApplyCatalogOptions
// also tests positions 4 and 5 by number to raise the version.
const char* const kModeNames[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseOC", "/UseAttachments"};
const char* const kLayoutNames[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft", "/TwoColumnRight",
                                    "/TwoPageLeft", "/TwoPageRight"};
const char* const kBoxNames[] = {"/CropBox", "/MediaBox", "/ArtBox", "/TrimBox", "/BleedBox"};
// Anything out of range gives the crop box, which is the default for these entries.
const char* BoxName(int32_t i) { return i >= 0 && i < 5 ? kBoxNames[i] : "/CropBox"; }
}  // namespace

// Turns the numeric options into the text EditCatalog writes, and raises the version where an
// entry needs a newer one. Runs before the header is built and before the encryption is chosen, as
// both go by the version. A mode or layout out of range leaves the catalog's entry as it is.
void CPDFOutput::ApplyCatalogOptions() {
  auto raise = [this](const char* v) {
    // Only ever raises. Comparing as text works because the headers differ in a single digit.
    if (versionHeader_ < v) versionHeader_ = v;
  };
  if (pageLayout >= 0 && pageLayout < 6) {
    pageLayoutValue_ = kLayoutNames[pageLayout];
    if (pageLayout >= 4) raise("%PDF-1.5");
  }
  if (pageMode >= 0 && pageMode < 6) {
    pageModeValue_ = kModeNames[pageMode];
    if (pageMode == 4) raise("%PDF-1.5");
    if (pageMode == 5) raise("%PDF-1.6");
  }
  // The default is not written into a catalog that had no such entry. If the source names another
  // mode it is written, since it then changes something.
  if (source_->catalog.pageMode.empty() && pageModeValue_ == "/UseNone") pageModeValue_.clear();
  if (source_->catalog.pageLayout.empty() && pageLayoutValue_ == "/SinglePage") pageLayoutValue_.clear();
  if (viewerOptions) {
    const ViewPreference& o = *viewerOptions;
    const ViewPreference& src = source_->catalog.viewPrefs;
    if (o.displayDocTitle || o.viewArea || o.viewClip || o.printArea || o.printClip || o.nonFullScreenPageMode)
      raise("%PDF-1.4");
    if (o.printScaling || src.printScaling) raise("%PDF-1.6");
    if (o.duplex || o.pickTrayByPDFSize || o.printPageRangeCount || (o.numCopies && o.numCopies != src.numCopies))
      raise("%PDF-1.7");
  }
}

// Returns the entries without the enclosing "<<" and ">>", and an empty string if there are none.
// The result takes the place of the source's whole dictionary, so it is built from the options and
// the source's values together.
std::string CPDFOutput::BuildViewerPreferences() {
  const ViewPreference& o = *viewerOptions;
  const ViewPreference& src = source_->catalog.viewPrefs;
  std::string s;
  auto flag = [&](const char* key, uint8_t v, uint8_t sv) {
    // Written if either side has the flag, so one that was true in the source and is off in the
    // options becomes an explicit "false".
    if (v || sv) s += std::string(key) + (v ? " true" : " false");
  };
  flag("/CenterWindow", o.centerWindow, src.centerWindow);
  flag("/FitWindow", o.fitWindow, src.fitWindow);
  flag("/DisplayDocTitle", o.displayDocTitle, src.displayDocTitle);
  if (o.directionR2L || src.directionR2L) s += std::string("/Direction") + (o.directionR2L ? "/R2L" : "/L2R");
  flag("/HideWindowUI", o.hideWindowUI, src.hideWindowUI);
  flag("/HideMenubar", o.hideMenubar, src.hideMenubar);
  flag("/HideToolbar", o.hideToolbar, src.hideToolbar);
  auto box = [&](const char* key, int32_t v, int32_t sv) {
    if (v || sv) s += std::string(key) + " " + BoxName(v);
  };
  box("/ViewArea", o.viewArea, src.viewArea);
  box("/ViewClip", o.viewClip, src.viewClip);
  box("/PrintArea", o.printArea, src.printArea);
  box("/PrintClip", o.printClip, src.printClip);
  if (o.printScaling || src.printScaling) s += std::string("/PrintScaling ") + (o.printScaling ? "/None" : "/AppDefault");
  static const char* const kDuplex[] = {"/none", "/Simplex", "/DuplexFlipShortEdge", "/DuplexFlipLongEdge"};
  if ((o.duplex || src.duplex) && o.duplex >= 0 && o.duplex < 4) s += std::string("/Duplex ") + kDuplex[o.duplex];
  // Without a value the key would leave the dictionary malformed.
  if (o.pickTrayByPDFSize == 1) s += "/PickTrayByPDFSize false";
  if (o.pickTrayByPDFSize == 2) s += "/PickTrayByPDFSize true";
  if ((o.numCopies || src.numCopies) && !(o.numCopies >= 2 && o.numCopies <= 5 && o.numCopies == src.numCopies))
    s += "/NumCopies " + std::to_string(o.numCopies);
  if (o.printPageRangeCount > 0 && o.printPageRanges) {
    // Each range is two numbers, so a count of 2 compares and writes four of them. Differing
    // counts settle it at once, before the arrays are read side by side.
    bool differs = o.printPageRangeCount != src.printPageRangeCount || !src.printPageRanges;
    for (int32_t i = 0; !differs && i < 2 * o.printPageRangeCount; ++i)
      differs = o.printPageRanges[i] != src.printPageRanges[i];
    if (differs) {
      s += "/PrintPageRange[";
      for (int32_t i = 0; i < 2 * o.printPageRangeCount; ++i) s += " " + std::to_string(o.printPageRanges[i]);
      s += " ]";
    }
  }
  // The entry says what to show on leaving full-screen mode and has no meaning in other modes.
  if (source_->catalog.pageMode == "/FullScreen" || pageModeValue_ == "/FullScreen") {
    static const char* const kNonFull[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/UseOC", "/UseAttachments"};
    const int32_t m = o.nonFullScreenPageMode;
    s += std::string("/NonFullScreenPageMode ") + (m >= 0 && m < 5 ? kNonFull[m] : "/UseNone");
  }
  return s;
}

// Adds the catalog's changes to the edits that CopySourceObject hands to RenumberText. Replacement
// text is not renumbered later, so object numbers in it have to be output numbers already, and
// strings already encrypted for the catalog's number.
void CPDFOutput::EditCatalog(const std::string& text, size_t after, size_t end, const ObjectScan& scan,
                             std::vector<TextEdit>& edits) {
  size_t close = text.rfind(">>", end);
  if (close == std::string::npos || close < after) return;
  // An entry that is there is replaced as a whole, so a key does not appear twice. Otherwise an
  // insertion before the closing ">>" adds it.
  auto put = [&](const std::string& key, const std::string& entry) {
    for (const KeySpan& k : scan.keys) {
      if (k.key == key && k.valueEnd != SIZE_MAX) {
        edits.push_back(TextEdit{k.keyBegin, k.valueEnd, entry});
        return;
      }
    }
    edits.push_back(TextEdit{close, close, entry});
  };
  if (viewerOptions) {
    const std::string entries = BuildViewerPreferences();
    if (!entries.empty()) put("/ViewerPreferences", "/ViewerPreferences<<" + entries + ">>");
  }
  if (openActionRequested || displayPosition) {
    std::string dest = "/XYZ null null null";
    if (const DisplayPos* d = displayPosition) {
      // A coordinate equal to kNullNumber is written as "null", which tells a reader to keep its
      // current value.
      auto real = [](float v) { return v == kNullNumber ? std::string("null") : FormatReal(v); };
      switch (d->type) {
        case 1: dest = "/XYZ " + real(d->values[0]) + " " + real(d->values[1]) + " " + real(d->values[2]); break;
        case 3: dest = "/FitH " + FormatReal(d->values[0]); break;
        case 4: dest = "/FitV " + FormatReal(d->values[0]); break;
        case 5:
          dest = "/FitR " + FormatReal(d->values[0]) + " " + FormatReal(d->values[1]) + " " + FormatReal(d->values[2]) +
                 " " + FormatReal(d->values[3]);
          break;
        case 6: dest = "/FitB"; break;
        case 7: dest = "/FitBH " + FormatReal(d->values[0]); break;
        case 8: dest = "/FitBV " + FormatReal(d->values[0]); break;
        default: dest = "/Fit"; break;
      }
    }
    // The target is the page at the head of the first-page section, by its new number. Both order_
    // and renum_ come from LayOut.
    put("/OpenAction", "/OpenAction[ " + FormatUnsigned(renum_.at(order_[firstPagePos_].key()).number) + " 0 R " + dest + " ]");
  }
  if (source_->catalog.outlines.direct) {
    const RefKey root{source_->catalog.outlines.directNumber, 0};
    // The dictionary written inside the catalog gives way to a reference to the object that LayOut
    // made room for.
    for (const KeySpan& k : scan.keys)
      if (k.key == "/Outlines" && k.valueEnd != SIZE_MAX && renum_.count(root))
        edits.push_back(TextEdit{k.valueBegin, k.valueEnd, FormatUnsigned(renum_.at(root).number) + " 0 R"});
  }
  if (!pageModeValue_.empty()) put("/PageMode", "/PageMode" + pageModeValue_);
  if (!pageLayoutValue_.empty()) put("/PageLayout", "/PageLayout" + pageLayoutValue_);
  if (!uriBase.empty()) {
    std::string value;
    if (outputEncrypted_) {
      std::string bytes = uriBase;
      if (uriKind != 0) {
        CStringType b;
        b.source = source_;
        b.isHex = true;
        // For a kind other than 0 uriBase holds hexadecimal digits without delimiters, so the
        // closing ">" is added for the parser. Encryption works on the bytes, not on the digits.
        b.ParseText(uriBase + ">", true);
        bytes = b.decodedBytes;
      }
      if (!Recrypt(bytes, RefKey{}, false, catalogNumber)) return;
      value = HexString(bytes);
    } else {
      value = uriKind == 0 ? LiteralString(uriBase) : "<" + uriBase + ">";
    }
    put("/URI", "/URI<</Base" + value + ">>");
  }
}


// ---- Stream form ------------------------------------------------------------------------------

std::string CPDFOutput::BuildObjectStream(uint32_t number, size_t first, size_t count) {
  std::string index, bodies;
  // Makes Recrypt leave the members' strings plain. It must be cleared again before the finished
  // container is encrypted below, or that call would do nothing.
  inObjectStream_ = true;
  for (size_t i = 0; i < count; ++i) {
    const ObjectId& id = compressed_[first + i];
    const uint32_t n = renum_.at(id.key()).number;
    std::vector<TextReference> refs;
    std::string text = CopySourceObject(id, n, refs);
    if (cryptFailed_) break;
    // The bare object: without "n 0 obj" and "endobj".
    const std::string head = ObjHeader(n), tail = "\r\nendobj\r\n";
    if (text.size() < head.size() + tail.size()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
    text = text.substr(head.size(), text.size() - head.size() - tail.size());
    index += FormatUnsigned(n) + " " + std::to_string(bodies.size()) + " ";
    bodies += text + "\n";
    // The cross-reference stream finds the member by its container and its place there, not by an
    // offset.
    inStream_[n] = {number, static_cast<uint32_t>(i)};
    // The references stay known for the page hint tables.
    placedRefs_[n] = std::move(refs);
  }
  inObjectStream_ = false;
  std::string data = index + bodies;
  const size_t firstOffset = index.size();
  // Compression comes first and encryption second, since a reader decrypts before it applies the
  // filters.
  if (!FlateInPlace(data)) {
    cryptFailed_ = true;
    return std::string();
  }
  if (outputEncrypted_ && !Recrypt(data, RefKey{}, false, number)) return std::string();
  return ObjHeader(number) + "<</Type/ObjStm/N " + std::to_string(count) + "/First " + std::to_string(firstOffset) +
         "/Filter/FlateDecode/Length " + std::to_string(data.size()) + ">>\r\nstream\r\n" + data +
         "\r\nendstream\r\nendobj\r\n";
}

namespace {
// One cross-reference entry: a type byte, the value in width bytes with the high byte first, and
// an index byte. Type 1 with value 0x1234 and width 3 gives 01 00 12 34 00. One byte is enough for
// the index, as a container holds at most 100 objects.
void PutEntry(std::string& out, uint8_t type, uint64_t value, int width, uint32_t index) {
  out += static_cast<char>(type);
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  out += static_cast<char>(index & 0xFF);
}
}  // namespace

// Describes objects 0 to mainCount_ in the stream form, and ends with the startxref part that
// closes the file. at is this stream's offset in body_, and shift the length of the hint stream
// that will stand before it. An empty result means that the compression failed.
std::string CPDFOutput::BuildMainXrefStream(size_t at, uint64_t shift) {
  uint64_t largest = at + shift;
  // The width must hold the final offsets, so shift is added before the largest is taken.
  for (uint32_t n = 1; n <= mainCount_; ++n) largest = std::max<uint64_t>(largest, placed_[index_.at(n)].offset + shift);
  const int width = XrefValueWidth(largest);
  std::string data;
  PutEntry(data, 0, 0, width, 0);
  for (uint32_t n = 1; n <= mainCount_; ++n) {
    auto s = inStream_.find(n);
    // A type 2 entry names the container's number where a type 1 entry has the offset.
    if (s != inStream_.end()) PutEntry(data, 2, s->second.first, width, s->second.second);
    else PutEntry(data, 1, placed_[index_.at(n)].offset + shift, width, 0);
  }
  // No entry of its own: a plain entry after the compressed ones would break
  // the order readers expect in a linearized file.
  if (!FlateInPlace(data)) return std::string();
  const uint32_t size = mainCount_ + 1;
  std::string s = ObjHeader(mainXrefNumber_) + "<</Type/XRef/Size " + FormatUnsigned(size) + "/Index[0 " +
                  FormatUnsigned(size) + "]/W[1 " + std::to_string(width) + " 1]/Filter/FlateDecode/Length " +
                  std::to_string(data.size());
  if (!firstId_.empty()) s += "/ID[<" + firstId_ + "><" + secondId_ + ">]";
  s += ">>\r\nstream\r\n" + data + "\r\nendstream\r\nendobj\r\nstartxref\r\n" + FormatUnsigned(xrefOffset_) +
       "\r\n%%EOF\r\n";
  return s;
}

// Covers the linearization dictionary, the first-page section, the hint stream and this stream
// itself. It is called twice: before the objects are placed, with zeros, just to learn its size,
// and at the end with the real offsets. In the example of 10 and 4 objects these are numbers 12 to
// 18, so 7 entries of 6 bytes.
std::string CPDFOutput::BuildFirstPageXrefStream(uint32_t linOffset, uint64_t shift, uint32_t prev) {
  // Fixed widths and no filter: its size is known before the body is laid out.
  const uint32_t firstNumber = catalogNumber - 1;
  const uint32_t count = firstXrefNumber_ - firstNumber + 1;
  std::string data;
  PutEntry(data, 1, linOffset, 4, 0);
  for (uint32_t n = catalogNumber; n < hintStreamNumber; ++n) {
    if (placed_.empty()) PutEntry(data, 1, 0, 4, 0);
    else PutEntry(data, 1, placed_[index_.at(n)].offset + shift, 4, 0);
  }
  // The hint stream starts right at the end of the reserved room, and this stream at xrefOffset_.
  // Both lie before the shifted part, so shift is not added.
  PutEntry(data, 1, reserved_, 4, 0);
  PutEntry(data, 1, xrefOffset_, 4, 0);
  std::string s = ObjHeader(firstXrefNumber_) + "<</Type/XRef/Size " + FormatUnsigned(firstXrefNumber_ + 1) +
                  "/Index[" + FormatUnsigned(firstNumber) + " " + FormatUnsigned(count) + "]/W[1 4 1]" +
                  BuildTrailerEntries(true, prev).substr(BuildTrailerEntries(true, prev).find("/Prev")) +
                  "/Length " + std::to_string(data.size()) + ">>\r\nstream\r\n" + data + "\r\nendstream\r\nendobj\r\n";
  return s;
}

// Builds body_ in the order LayOut chose and records offset, length and references of each object.
// Offsets count from the start of the file but leave out the hint stream, whose length is not
// known yet. Returns false if the encryption failed, and fails outright if numbers or positions do
// not agree with the layout.
bool CPDFOutput::WriteObjects() {
  const auto& order = order_;
  if (order.empty()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  auto number = [&](const ObjectId& id) {
    auto it = renum_.find(id.key());
    if (it == renum_.end()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
    return it->second.number;
  };
  if (number(order.front()) != catalogNumber) Fail(PDFLINEARIZE_ERR_STRUCTURE);

  // The information dictionary named by the trailer.
  const auto& infoRefs = source_->fileInfo.infoRefs;
  if (!infoRefs.empty()) {
    auto it = renum_.find(RefKey{infoRefs[0].num, infoRefs[0].gen});
    if (it != renum_.end()) infoNumber_ = it->second.number;
  }

  // Blank room for header, linearization dictionary and first-page table, so that offsets in body_
  // need only the hint stream's length added. These bytes are not written out; the real front
  // takes their place.
  body_.assign(reserved_, ' ');
  body_[reserved_ - 2] = '\r';
  body_[reserved_ - 1] = '\n';
  placed_.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const ObjectId& id = order[i];
    Placed p;
    p.number = number(id);
    p.offset = body_.size();
    std::string text;
    const XrefEntry* e = source_->FindXref(id.num, id.gen);
    const bool isSource = (e && e->type() != 0 && e->letter() != 'f') || IsDirectOutlines(id.key());
    if (id.kind == kKindObjStm) {
      // The reverse of how LayOut made the key. Of 250 members the containers take 100, 100 and
      // 50.
      const size_t k = UINT32_MAX - id.num;
      // Comes before its members in the order, and also fills inStream_ and placedRefs_ for them.
      text = BuildObjectStream(p.number, k * 100, std::min<size_t>(100, compressed_.size() - k * 100));
    } else if (compressedIndex_.count(id.key())) {
      // Written inside its object stream.
      p.refs = std::move(placedRefs_[p.number]);
    } else if (id.kind == kKindInfo || p.number == infoNumber_) {
      text = WriteInfoDictionary(p.number);
    } else if (isSource) {
      text = CopySourceObject(id, p.number, p.refs);
    } else if ((id.kind & kKindNewEncrypt) && outputEncrypted_) {
      text = ObjHeader(p.number) + EncryptDictionaryText() + "\r\nendobj\r\n";
    } else {
      // A generated object without content of its own.
      text = ObjHeader(p.number) + "null\r\nendobj\r\n";
    }
    // Checked before the text is appended, as after a failure it may be empty or still in the
    // source's encryption.
    if (cryptFailed_) return false;
    body_ += text;
    index_[p.number] = placed_.size();
    placed_.push_back(std::move(p));
  }
  // The distance to the next object, so the lengths add up to the whole body without gaps, as the
  // hint tables expect.
  for (size_t i = 0; i < placed_.size(); ++i)
    placed_[i].length = (i + 1 < placed_.size() ? placed_[i + 1].offset : body_.size()) - placed_[i].offset;
  // Numbers must run without gaps: 1..main, then catalog..hint-1.
  for (uint32_t n = 1; n <= mainCount_; ++n)
    if (!index_.count(n)) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  for (uint32_t n = catalogNumber; n < hintStreamNumber; ++n)
    if (!index_.count(n)) Fail(PDFLINEARIZE_ERR_STRUCTURE);

  pageNumbers_.clear();
  for (const ObjRef& r : pageRefs_) {
    auto it = renum_.find(RefKey{r.num, r.gen});
    if (it == renum_.end()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
    pageNumbers_.push_back(it->second.number);
  }
  if (pageNumbers_.empty()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  pageNumberSet_.insert(pageNumbers_.begin(), pageNumbers_.end());
  // The hint tables go by position, so the page that firstPageIndex names must really stand at
  // firstPagePos_.
  if (PositionOf(pageNumbers_[std::min<size_t>(firstPageIndex, pageNumbers_.size() - 1)]) != firstPagePos_)
    Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

// Objects reached from a page without passing through another page or the
// page tree, in output numbers.
std::set<uint32_t> CPDFOutput::PageObjects(uint32_t pageNumber) const {
  std::set<uint32_t> seen{pageNumber};
  const std::set<uint32_t>& pages = pageNumberSet_;
  std::vector<uint32_t> stack{pageNumber};
  while (!stack.empty()) {
    uint32_t n = stack.back();
    stack.pop_back();
    size_t at = PositionOf(n);
    if (at == SIZE_MAX) continue;
    for (const TextReference& r : placed_[at].refs) {
      // /Parent is not followed from any object, which keeps the walk from climbing the page tree.
      // /Thumb is left out only on the page itself, because thumbnails have a table of their own.
      if (r.parentKey || (n == pageNumber && r.thumbKey)) continue;
      if (pages.count(r.num)) continue;
      if (seen.insert(r.num).second) stack.push_back(r.num);
    }
  }
  return seen;
}

// Builds the page offset hint table: a header with the least values and bit widths, then one
// packed column after another. Needs placed_ with final lengths and the section limits from
// LayOut. BuildSharedObjectTable must list the shared objects in the same order, as the
// identifiers used here are positions in it.
std::string CPDFOutput::BuildPageOffsetTable() {
  const size_t n = pageNumbers_.size();
  // Each page's objects: from its page object to the next page's, or to the section's end.
  std::vector<uint32_t> objects(n), lengths(n);
  std::vector<std::vector<uint32_t>> shared(n);
  // Identifiers of the shared object table: the first page's objects, then the shared section.
  std::map<uint32_t, uint32_t> sharedId;
  uint32_t id = 0;
  // If the first page and its section have 5 objects they get 0 to 4, and the shared section goes
  // on with 5.
  for (size_t i = firstPagePos_; i < firstSectionEnd_; ++i) sharedId[placed_[i].number] = id++;
  for (size_t i = pagesEnd_; i < sharedEnd_; ++i) sharedId[placed_[i].number] = id++;
  std::vector<size_t> starts;
  for (uint32_t num : pageNumbers_) starts.push_back(PositionOf(num));
  // Sorted so that the page standing next in the file can be found, as pages need not be written
  // in page order: the first page shown may be any of them.
  std::vector<size_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  PageOffsetMeasures m;
  m.leastObjects = UINT32_MAX;
  m.leastLength = UINT32_MAX;
  for (size_t p = 0; p < n; ++p) {
    size_t b = starts[p];
    size_t e;
    if (b == firstPagePos_) {
      e = firstSectionEnd_;
    } else {
      auto next = std::upper_bound(sorted.begin(), sorted.end(), b);
      // The last page of the main section ends where the shared objects begin. A next page beyond
      // that limit is not used.
      e = pagesEnd_;
      if (next != sorted.end() && *next < pagesEnd_) e = *next;
      if (e <= b) e = b + 1;
    }
    objects[p] = static_cast<uint32_t>(e - b);
    size_t endOffset = e < placed_.size() ? placed_[e].offset : body_.size();
    lengths[p] = static_cast<uint32_t>(endOffset - placed_[b].offset);
    // The first page lists no shared objects; its entry stays empty.
    if (b != firstPagePos_) {
      for (uint32_t o : PageObjects(pageNumbers_[p])) {
        auto it = sharedId.find(o);
        if (it != sharedId.end()) shared[p].push_back(it->second);
      }
    }
    // The columns hold only the difference from the least value, which keeps them narrow. Pages of
    // 3, 5 and 4 objects have a least of 3 and are packed as 0, 2 and 1.
    m.leastObjects = std::min(m.leastObjects, objects[p]);
    m.greatestObjects = std::max(m.greatestObjects, objects[p]);
    m.leastLength = std::min(m.leastLength, lengths[p]);
    m.greatestLength = std::max(m.greatestLength, lengths[p]);
    m.greatestSharedRefs = std::max<uint32_t>(m.greatestSharedRefs, static_cast<uint32_t>(shared[p].size()));
    for (uint32_t s : shared[p]) m.largestSharedId = std::max(m.largestSharedId, s);
  }
  m.firstPageLocation = static_cast<uint32_t>(placed_[firstPagePos_].offset);
  PageOffsetWidths w;
  std::string table = BuildPageOffsetHeader(m, w);
  std::vector<uint32_t> col(n);
  for (size_t p = 0; p < n; ++p) col[p] = objects[p] - m.leastObjects;
  PackColumn(table, w.objects, col);
  for (size_t p = 0; p < n; ++p) col[p] = lengths[p] - m.leastLength;
  PackColumn(table, w.length, col);
  for (size_t p = 0; p < n; ++p) col[p] = static_cast<uint32_t>(shared[p].size());
  PackColumn(table, w.sharedRefs, col);
  std::vector<uint32_t> ids;
  // The identifiers follow page by page without separators. A reader splits them by the counts in
  // the column before.
  for (auto& s : shared) ids.insert(ids.end(), s.begin(), s.end());
  PackColumn(table, w.sharedId, ids);
  PackColumn(table, w.numerator, std::vector<uint32_t>(ids.size(), 0));
  for (size_t p = 0; p < n; ++p) col[p] = lengths[p] - m.leastLength;
  PackColumn(table, w.contentLength, col);
  return table;
}

// One entry for each object of the first-page part and then of the shared section, in the order
// BuildPageOffsetTable numbers them. Lengths of 300, 420 and 350 are stored as a least of 300 and
// the differences 0, 120 and 50, for which 7 bits are enough.
std::string CPDFOutput::BuildSharedObjectTable() {
  std::vector<uint32_t> lengths;
  for (size_t i = firstPagePos_; i < firstSectionEnd_; ++i) lengths.push_back(static_cast<uint32_t>(placed_[i].length));
  const uint32_t firstPageCount = static_cast<uint32_t>(lengths.size());
  for (size_t i = pagesEnd_; i < sharedEnd_; ++i) lengths.push_back(static_cast<uint32_t>(placed_[i].length));
  uint32_t least = lengths.empty() ? 0 : *std::min_element(lengths.begin(), lengths.end());
  uint32_t greatest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
  int width = BitWidth(greatest - least);
  std::string t;
  // Names the first object of the shared section by number and offset; zeros stand for no such
  // section.
  if (sharedEnd_ > pagesEnd_) {
    Put32(t, placed_[pagesEnd_].number);
    Put32(t, static_cast<uint32_t>(placed_[pagesEnd_].offset));
  } else {
    Put32(t, 0);
    Put32(t, 0);
  }
  Put32(t, firstPageCount);
  Put32(t, static_cast<uint32_t>(lengths.size()));
  Put16(t, 0);
  Put32(t, least);
  Put16(t, static_cast<uint32_t>(width));
  std::vector<uint32_t> col;
  for (uint32_t l : lengths) col.push_back(l - least);
  PackColumn(t, width, col);
  PackColumn(t, 1, std::vector<uint32_t>(lengths.size(), 0));  // no signatures
  return t;
}

// The thumbnail hint table: a header, then one entry per page that has a
// thumbnail (pages lacking one since the previous entry, objects, length).
std::string CPDFOutput::BuildThumbnailTable(const std::map<uint32_t, uint32_t>& offsets,
                                            const std::map<uint32_t, uint32_t>& lengths) {
  struct Entry {
    uint32_t skipped = 0, objects = 0, length = 0;
  };
  // A run of consecutive numbers, written directly: its offset and length.
  auto span = [&](const std::vector<RefKey>& objects, uint32_t& first, uint32_t& at, uint32_t& length) {
    if (objects.empty()) return false;
    first = renum_.at(objects.front()).number;
    for (size_t i = 0; i < objects.size(); ++i)
      if (renum_.at(objects[i]).number != first + i || !offsets.count(first + static_cast<uint32_t>(i))) return false;
    const uint32_t last = first + static_cast<uint32_t>(objects.size()) - 1;
    at = offsets.at(first);
    length = offsets.at(last) + lengths.at(last) - at;
    return true;
  };
  std::vector<Entry> entries;
  uint32_t firstNumber = 0, firstAt = 0;
  uint32_t longestGap = 0;
  size_t previous = 0;  // pages before the first entry's page count from page 0
  bool any = false;
  for (const auto& [page, objects] : thumbnailObjects_) {
    uint32_t number, at, length;
    // A single broken run makes the whole table useless, so nothing is returned and the caller
    // leaves the table out.
    if (!span(objects, number, at, length)) return std::string();
    if (!any) firstNumber = number, firstAt = at;
    Entry e;
    // Counts the pages without a thumbnail since the last entry. With thumbnails on pages 2 and 5
    // the first entry has 2 and the second 5 - 3 = 2.
    e.skipped = static_cast<uint32_t>(page - (any ? previous + 1 : 0));
    e.objects = static_cast<uint32_t>(objects.size());
    e.length = length;
    longestGap = std::max(longestGap, e.skipped);
    entries.push_back(e);
    previous = page;
    any = true;
  }
  // The pages after the last thumbnail count too: with 10 pages and the last one at index 5, four
  // follow, so the field must be wide enough for 4.
  longestGap = std::max<uint32_t>(longestGap, static_cast<uint32_t>(pageRefs_.size() - 1 - previous));
  // The differences taken below need at least one entry, which holds because BuildHintStream calls
  // this only when there are thumbnail objects.
  uint32_t leastObjects = UINT32_MAX, mostObjects = 0, leastLength = UINT32_MAX, mostLength = 0;
  for (const Entry& e : entries) {
    leastObjects = std::min(leastObjects, e.objects), mostObjects = std::max(mostObjects, e.objects);
    leastLength = std::min(leastLength, e.length), mostLength = std::max(mostLength, e.length);
  }
  const int w1 = BitWidth(longestGap), w2 = BitWidth(mostObjects - leastObjects), w3 = BitWidth(mostLength - leastLength);
  uint32_t sharedNumber = 0, sharedAt = 0, sharedLength = 0;
  const bool shared = span(sharedThumbnailObjects_, sharedNumber, sharedAt, sharedLength);
  std::string t;
  Put32(t, firstNumber);
  Put32(t, firstAt);
  Put32(t, static_cast<uint32_t>(entries.size()));
  Put16(t, static_cast<uint32_t>(w1));
  Put32(t, leastLength);
  Put16(t, static_cast<uint32_t>(w3));
  Put32(t, leastObjects);
  Put16(t, static_cast<uint32_t>(w2));
  Put32(t, shared ? sharedNumber : 0);
  Put32(t, shared ? sharedAt : 0);
  Put32(t, shared ? static_cast<uint32_t>(sharedThumbnailObjects_.size()) : 0);
  Put32(t, shared && versionHeader_ >= "%PDF-1.4" ? sharedLength : 0);
  std::vector<uint32_t> c1, c2, c3;
  for (const Entry& e : entries) {
    c1.push_back(e.skipped);
    c2.push_back(e.objects - leastObjects);
    c3.push_back(e.length - leastLength);
  }
  std::string bits;
  PackColumn(bits, w1, c1);
  PackColumn(bits, w2, c2);
  PackColumn(bits, w3, c3);
  return t + bits;
}

// Joins the hint tables into one stream, noting in pos where each begins. The positions count in
// the data before compression. Tables whose objects are missing or do not form an unbroken run are
// left out, and pos then keeps its unset state for them. An empty result means that compression or
// encryption failed.
std::string CPDFOutput::BuildHintStream() {
  HintTablePositions pos;
  std::string data = BuildPageOffsetTable();
  pos.S = static_cast<uint32_t>(data.size());
  data += BuildSharedObjectTable();
  OffsetMap offsets, lengths;
  for (const Placed& p : placed_) {
    offsets[p.number] = static_cast<uint32_t>(p.offset);
    lengths[p.number] = static_cast<uint32_t>(p.length);
  }
  if (!thumbnailObjects_.empty()) {
    std::string t = BuildThumbnailTable(offsets, lengths);
    if (!t.empty()) {
      pos.T = static_cast<uint32_t>(data.size());
      pos.hasThumbnails = true;
      data += t;
    }
  }
  // Outlines: the outline objects the source's catalog leads to.
  std::vector<uint32_t> outline;
  for (const RefKey& k : outlineObjects_) outline.push_back(renum_.at(k).number);
  if (!outline.empty()) {
    const uint32_t first = outline.front();
    uint32_t endOffset = 0;
    // Takes the farthest end over the outline objects, so the length reaches from the first object
    // to the end of the last one written.
    for (uint32_t o : outline) endOffset = std::max(endOffset, offsets[o] + lengths[o]);
    std::string t;
    Put32(t, first);
    Put32(t, offsets[first]);
    Put32(t, static_cast<uint32_t>(outline.size()));
    Put32(t, endOffset - offsets[first]);
    pos.O = static_cast<uint32_t>(data.size());
    data += t;
  }
  // The generic and extended generic tables of the document-level groups, in table order.
  for (char key : {'A', 'E', 'V', 'I', 'C', 'L'}) {
    auto g = std::find_if(hintGroups_.begin(), hintGroups_.end(), [key](const HintGroup& h) { return h.key == key; });
    if (g == hintGroups_.end() || g->objects.empty()) continue;
    std::vector<uint32_t> numbers;
    for (const RefKey& k : g->objects) numbers.push_back(renum_.at(k).number);
    // One run of consecutive numbers, each object written directly.
    bool run = true;
    // The table holds only a first number and a count, so the numbers must rise by one each time.
    // A group broken up by other sections gets no table.
    for (size_t i = 0; i < numbers.size(); ++i)
      run = run && numbers[i] == numbers[0] + i && offsets.count(numbers[i]);
    if (!run) continue;
    const uint32_t first = numbers.front(), last = numbers.back();
    std::string t;
    Put32(t, first);
    Put32(t, offsets[first]);
    Put32(t, static_cast<uint32_t>(numbers.size()));
    Put32(t, offsets[last] + lengths[last] - offsets[first]);
    if (g->extended) {
      Put32(t, 0);  // no shared object references
      Put16(t, 0);
    }
    const uint32_t at = static_cast<uint32_t>(data.size());
    switch (key) {
      case 'A': pos.A = at, pos.hasThreads = true; break;
      case 'E': pos.E = at, pos.hasNames = true; break;
      case 'V': pos.V = at, pos.hasAcroForm = true; break;
      case 'I': pos.I = at, pos.hasInfo = true; break;
      case 'C': pos.C = at, pos.hasStructTree = true; break;
      case 'L': pos.L = at, pos.hasPageLabels = true; break;
    }
    data += t;
  }
  // Taken before compression, because the stream's header needs both the plain and the compressed
  // size.
  const uint32_t total = static_cast<uint32_t>(data.size());
  if (!FlateInPlace(data)) return std::string();
  if (outputEncrypted_ && !Recrypt(data, RefKey{}, false, hintStreamNumber)) return std::string();
  std::string s = BuildHintStreamHeader(hintStreamNumber, static_cast<uint32_t>(data.size()), total, pos,
                                        VersionCode(versionHeader_, 104));
  s += data;
  s += "\nendstream\nendobj\n";
  return s;
}

// The first trailer leads to the catalog, the information and the encryption, and counts up to the
// hint stream; the main one needs only its own size and the identifier. The length depends on the
// digits of prev, which is why the room is measured with UINT32_MAX.
std::string CPDFOutput::BuildTrailerEntries(bool first, uint32_t prev) {
  std::string s;
  if (first) {
    s += "/Size " + FormatUnsigned(hintStreamNumber + 1);
    s += "/Prev " + FormatUnsigned(prev);
    s += "/Root " + FormatUnsigned(catalogNumber) + " 0 R";
    if (infoNumber_) s += "/Info " + FormatUnsigned(infoNumber_) + " 0 R";
    if (encryptNumber_) s += "/Encrypt " + FormatUnsigned(encryptNumber_) + " 0 R";
  } else {
    s += "/Size " + FormatUnsigned(mainCount_ + 1);
  }
  if (!firstId_.empty()) s += "/ID[<" + firstId_ + "><" + secondId_ + ">]";
  return s;
}

// Puts the file together. The front of the file needs offsets that are known only once the body
// and the hint stream exist, so room for it is reserved first, and it is filled last. Returns
// false if the encryption, the compression, the random source or the output stream fails, or if an
// offset passes 32 bits; contradictions in the structure go through Fail.
bool CPDFOutput::WriteLinearizedFile() {
  if (!grouping_ || !source_) return false;
  // The whole source in memory: every object is copied from these bytes.
  source_->clear();
  const int64_t back = Tell(*source_);
  source_->seekg(0, std::ios::beg);
  {
    std::ostringstream all;
    all << source_->rdbuf();
    sourceBytes_ = all.str();
  }
  source_->clear();
  if (back >= 0) SeekTo(*source_, back);

  ApplyCatalogOptions();
  std::string header;
  if (!BuildHeader(versionHeader_, headerComment_, keepHeaderComment, header)) Fail(PDFLINEARIZE_ERR_STRUCTURE);

  // The file identifier, renewed before any length is counted.
  firstId_ = source_->fileInfo.firstIdRaw;
  secondId_ = source_->fileInfo.secondIdRaw;
  // An encrypted output needs one too: readers take a missing one for damage.
  const bool encryptedSource = source_->fileInfo.encryptNum != 0;
  if (!firstId_.empty() || source_->fileInfo.fileIdInvalid || encryptedSource) {
    fpbase::SecureRandom secure;
    fpbase::Random& rnd = random ? *random : secure;
    // A source identifier that was no array of two strings is replaced whole.
    if (firstId_.empty() && !RenewSecondFileId(firstId_, rnd)) return false;
    // The identifiers are written between "<" and ">", so raw bytes have to be turned into digits
    // first.
    if (!IsHexText(firstId_)) HexEncode(firstId_);
    if (!RenewSecondFileId(secondId_, rnd)) return false;
  }

  // Room before the body: header, dictionary, first-page table and trailer.
  xrefOffset_ = FirstPageXrefOffset(header);
  // Comes before LayOut, which looks for an encryption dictionary only when outputEncrypted_ is
  // set, and before the trailer is measured, as firstId_ may be replaced.
  if (!SetUpEncryption()) {
    encryptionRejected = true;
    return false;
  }
  CollectPageTreeAttributes();
  LayOut();
  // The two extra entries are the linearization dictionary and the hint stream.
  const uint64_t entries = firstSectionEnd_ + 2;
  const std::string widestTrailer = "trailer\r\n<<" + BuildTrailerEntries(true, UINT32_MAX) +
                                    ">>\r\nstartxref\r\n0\r\n%%EOF\r\n";
  const std::string widestSubsection = FormatUnsigned(UINT32_MAX) + " " + FormatUnsigned(UINT32_MAX) + "\r\n";
  reserved_ = static_cast<size_t>(
      FirstPageReservation(xrefOffset_, entries, widestTrailer.size() + widestSubsection.size() + 6 + 2));
  if (compressObjects) {
    // The first-page stream has fixed widths, so its widest form is its size.
    reserved_ = xrefOffset_ + BuildFirstPageXrefStream(0, 0, UINT32_MAX).size() + 2;
  }
  if (!WriteObjects()) return false;

  // The main section's table and trailer.
  const size_t mainXrefOffset = body_.size();
  std::string mainTable = "xref\r\n0 " + FormatUnsigned(mainCount_ + 1) + "\r\n";
  // The position of the last byte before the first entry. With the table at 5000 and "xref\r\n0
  // 11\r\n", which is 12 bytes, this is 5011.
  const size_t firstEntryEol = mainXrefOffset + mainTable.size() - 1;

  std::string hint = BuildHintStream();
  if (hint.empty()) return false;
  hintStreamLength = static_cast<uint32_t>(hint.size());
  // The hint stream goes between the front and the body, so what follows moves back by its length.
  // With 1000 bytes reserved and a hint stream of 300, an object at 1200 in body_ stands at 1500
  // in the file.
  const uint64_t shift = hintStreamLength;

  if (compressObjects) {
    mainTable = BuildMainXrefStream(mainXrefOffset, shift);
    if (mainTable.empty()) return false;
  } else {
    mainTable += "0000000000 65535 f\r\n";
    for (uint32_t n = 1; n <= mainCount_; ++n) {
      uint64_t off = placed_[index_.at(n)].offset + shift;
      if (off > UINT32_MAX) return false;
      mainTable += FormatXrefTableEntry(static_cast<uint32_t>(off));
    }
    // The last startxref points back to the first-page table, where a reader starts; that one
    // leads here through its /Prev.
    mainTable += "trailer\r\n<<" + BuildTrailerEntries(false, 0) + ">>\r\nstartxref\r\n" +
                 FormatUnsigned(xrefOffset_) + "\r\n%%EOF\r\n";
  }

  const uint64_t fileLength = body_.size() + shift + mainTable.size();
  if (fileLength > UINT32_MAX) return false;

  LinearizationValues v;
  v.number = catalogNumber - 1;
  v.L = static_cast<uint32_t>(fileLength);
  v.H1 = static_cast<uint32_t>(reserved_);
  v.H2 = hintStreamLength;
  v.O = placed_[firstPagePos_].number;
  // The end of the first-page section is where object 1 starts, because the main section follows
  // it directly and is numbered from 1. Without a main section the cross-reference table follows.
  v.E = static_cast<uint32_t>((mainCount_ ? placed_[index_.at(1)].offset : mainXrefOffset) + shift);
  v.N = static_cast<uint32_t>(pageNumbers_.size());
  // The two forms differ: the stream is named by its own offset, the table by the byte just before
  // its first entry.
  v.T = static_cast<uint32_t>((compressObjects ? mainXrefOffset : firstEntryEol) + shift);
  v.P = firstPageIndex;
  std::string front = header;
  const uint32_t linOffset = static_cast<uint32_t>(front.size());
  front += BuildLinearizationDictionary(v);
  if (front.size() > xrefOffset_ - 2) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  // The padding and the CR LF after it together end exactly at xrefOffset_, the offset that both
  // the closing startxref and the stream form's own entry rely on.
  front.append(xrefOffset_ - 2 - front.size(), ' ');
  if (compressObjects) {
    front += "\r\n" + BuildFirstPageXrefStream(linOffset, shift, static_cast<uint32_t>(mainXrefOffset + shift));
  } else {
  front += "\r\nxref\r\n" + FormatUnsigned(catalogNumber - 1) + " " + FormatUnsigned(static_cast<uint32_t>(entries)) + "\r\n";
  front += FormatXrefTableEntry(linOffset);
  for (uint32_t n = catalogNumber; n < hintStreamNumber; ++n) {
    uint64_t off = placed_[index_.at(n)].offset + shift;
    if (off > UINT32_MAX) return false;
    front += FormatXrefTableEntry(static_cast<uint32_t>(off));
  }
  // The hint stream begins right behind the reserved room, so its offset is not shifted.
  front += FormatXrefTableEntry(static_cast<uint32_t>(reserved_));
  front += "trailer\r\n<<" + BuildTrailerEntries(true, static_cast<uint32_t>(mainXrefOffset + shift)) +
           ">>\r\nstartxref\r\n0\r\n%%EOF\r\n";
  }
  // If the front has outgrown its room, the offsets already computed would be wrong, so this is an
  // error and not something to stretch. What is left over is filled with blanks.
  if (front.size() > reserved_ - 2) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  front.append(reserved_ - 2 - front.size(), ' ');
  front += "\r\n";

  out_.write(front.data(), static_cast<std::streamsize>(front.size()));
  out_.write(hint.data(), static_cast<std::streamsize>(hint.size()));
  // Starts behind the blank room at the head of body_, whose place the front and the hint stream
  // have taken.
  out_.write(body_.data() + reserved_, static_cast<std::streamsize>(body_.size() - reserved_));
  out_.write(mainTable.data(), static_cast<std::streamsize>(mainTable.size()));
  out_.flush();
  return static_cast<bool>(out_);
}

}  // namespace PDF_Linearizer
