// ExtGState dictionaries with the halftones, transfer functions and soft masks they
// name, read once per object into the document's tables, and gs.
#include "ext_gstate.h"

#include <algorithm>
#include <cstring>

#include "content.h"

namespace {

// Deepest chain of type 5 halftones naming further halftones.
constexpr int kEgMaxHalftoneDepth = 8;
// Most components of a type 5 halftone, most /BC components, most transfer keys.
constexpr size_t kEgMaxComponents = 256;

// State of one ExtGState read, handed down to the helpers. The counter is raised for a transfer
// entry whether it is a reference or written in place, so an in-place function's number follows
// its position: BG by reference, then a TR dictionary, gives the TR function the key (self, 2).
struct EgReadContext {
  PdfDocTD* doc;
  PdfRefTD self;     // the ExtGState's object (the holder when written in place)
  int32_t counter;   // numbers the functions written in place
};

bool egIsName(const PdfValueTD& v, const char* a, const char* b = nullptr) {
  return v.kind == PdfValueTD::kName && (v.text == a || (b && v.text == b));
}

// "true" 1, "false" 0, anything else keeps the old value.
void egBool(const PdfValueTD& v, int32_t& field) {
  // A boolean's value is held in number, so any nonzero number there means true.
  if (v.kind == PdfValueTD::kBool) field = v.number != 0 ? 1 : 0;
}

// Cuts the name to capacity - 1 bytes and ends it with a zero; a 256-byte field keeps 255 bytes.
// The capacity must be at least 1, since 0 - 1 would wrap to a huge size.
void egCopyName(char* to, size_t capacity, const std::string& from) {
  const size_t n = std::min(from.size(), capacity - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// A function written in place, stored under (ExtGState object, counter).
void egDirectFunction(EgReadContext& c, const PdfValueTD& dict, PdfFunctionKeyTD& key) {
  // The key is set before the function is read, so it stands even when the read fails; this call
  // then stores no function under it.
  key = {c.self.objectNumber, c.counter};
  std::shared_ptr<const PdfFunctionTD> f;
  if (Pdf_ReadFunction(c.doc, dict, f) == 0 && f)
    Pdf_KeepDirectFunction(c.doc, key.number, key.second, f);
}

// BG, BG2, UCR, UCR2: a function object, one in place, or Default / Identity.
void egTransferKey(EgReadContext& c, const PdfValueTD& v, PdfFunctionKeyTD& key) {
  // The result of the read is not looked at: the key names the object whether or not its function
  // could be read. A value of any other kind than those tested here leaves the key as it was.
  if (v.kind == PdfValueTD::kRef && v.ref.objectNumber > 0) {
    std::shared_ptr<const PdfFunctionTD> f;
    Pdf_ReadFunction(c.doc, v, f);
    key = {v.ref.objectNumber, v.ref.generation};
  } else if (egIsName(v, "Default", "Identity")) {
    // Object number -1 marks Default and Identity, apart from real objects, whose numbers are
    // above 0.
    key = {-1, 0};
  } else if (v.kind == PdfValueTD::kDict) {
    egDirectFunction(c, v, key);
  }
}

// Puts a key in the first slot that still equals a default key. Growth stops once the array has
// 256 slots, and further keys are dropped.
void egAppendKey(PdfFunctionKeysTD& keys, const PdfFunctionKeyTD& key) {
  if (keys.size() >= kEgMaxComponents) return;
  // The array holds four keys, grown by four for a fifth, ninth ...
  size_t used = 0;
  while (used < keys.size() && !(keys[used] == PdfFunctionKeyTD{})) ++used;
  if (used == keys.size()) keys.resize(keys.size() + 4);
  keys[used] = key;
}

// TR, TR2: a function, an array of functions, or Default / Identity.
std::shared_ptr<const PdfFunctionKeysTD> egTransferArray(EgReadContext& c, const PdfValueTD& v) {
  // Starts with four default keys, so a single function fills slot 0 and leaves the other three at
  // their default.
  auto keys = std::make_shared<PdfFunctionKeysTD>(4);
  size_t next = 0;
  // Writes by position while slots remain and grows the array only at its end: the fifth key takes
  // the size from 4 to 8, and the sixth to eighth then go straight into the new slots.
  auto put = [&](const PdfFunctionKeyTD& k) {
    if (next < keys->size()) (*keys)[next] = k;
    else egAppendKey(*keys, k);
    ++next;
  };
  // An element that is a function or one of the two names takes the next slot. Anything else takes
  // no slot, so the element after it moves up one place.
  auto element = [&](const PdfValueTD& e) {
    if (e.kind == PdfValueTD::kRef && e.ref.objectNumber > 0) {
      ++c.counter;
      std::shared_ptr<const PdfFunctionTD> f;
      Pdf_ReadFunction(c.doc, e, f);
      put({e.ref.objectNumber, e.ref.generation});
    } else if (egIsName(e, "Default", "Identity")) {
      put({-1, 0});
    } else if (e.kind == PdfValueTD::kDict) {
      ++c.counter;
      PdfFunctionKeyTD k;
      egDirectFunction(c, e, k);
      put(k);
    }
  };
  if (v.kind == PdfValueTD::kRef && v.ref.objectNumber > 0) {
    // An array object of functions, or one function.
    PdfValueTD object;
    // The object is read as a tree first, because only its kind tells an array of functions from a
    // single function. If that read fails, the reference is treated as a single function and its
    // key is still recorded.
    if (Pdf_ReadObjectTree(c.doc, v.ref, object) == 0 && object.kind == PdfValueTD::kArray) {
      for (const PdfValueTD& e : object.items) element(e);
    } else {
      ++c.counter;
      std::shared_ptr<const PdfFunctionTD> f;
      Pdf_ReadFunction(c.doc, v, f);
      put({v.ref.objectNumber, v.ref.generation});
    }
  } else if (egIsName(v, "Default", "Identity")) {
    ++c.counter;
    put({-1, 0});
  } else if (v.kind == PdfValueTD::kDict) {
    // Raised before the key is made, so the functions of a TR or TR2 are numbered from 1 upward,
    // not from 0.
    ++c.counter;
    PdfFunctionKeyTD k;
    egDirectFunction(c, v, k);
    put(k);
  } else if (v.kind == PdfValueTD::kArray) {
    for (const PdfValueTD& e : v.items) element(e);
  }
  return keys;
}

// Declared ahead because this function and egHalftoneKeys call each other for the components of
// type 5 halftones.
int egReadHalftone(EgReadContext& c, const PdfValueTD& value, const PdfRefTD& holder, int depth, int32_t& id);

// The keys of one halftone into the entry at `at`.
int egHalftoneKeys(EgReadContext& c, size_t at, const PdfValueTD& dict, const PdfRefTD& where, int depth) {
  // The entry is addressed by index and not by reference, because reading components appends
  // further entries to the same table.
  PdfGStateTablesTD& tables = Pdf_GStateTables(c.doc);
  int32_t type = 0;
  if (const PdfValueTD* t = dict.find("HalftoneType")) type = t->toInt(0);
  // A dictionary without HalftoneType leaves type at 0 and ends here too. The code goes up through
  // egReadHalftone and makes the whole ExtGState read fail.
  if (type != 1 && type != 5 && type != 6 && type != 10 && type != 16) return 7000;
  tables.halftones[at].type = type;
  PdfHalftoneTD r;
  // The type is written to each variant, so the one picked later by type carries it whichever it
  // is.
  r.type1.type = r.type6.type = r.type10.type = r.type16.type = r.type5.type = type;
  std::vector<PdfHalftoneComponentTD> components;
  std::vector<PdfRefTD> componentRefs;
  // Points into the variant that matches the type, so the loop below can handle the keys shared by
  // the types without repeating them for each.
  char* name = type == 1 ? r.type1.name : type == 5 ? r.type5.name : type == 6 ? r.type6.name
               : type == 10 ? r.type10.name : r.type16.name;
  // Type 5 has no transfer field here; the null pointer keeps the TransferFunction branch from
  // writing one.
  int32_t* transfer = type == 1 ? r.type1.transfer : type == 6 ? r.type6.transfer
                      : type == 10 ? r.type10.transfer : type == 16 ? r.type16.transfer : nullptr;
  int result = 0;
  // A break out of this loop does not discard the record: what was read up to then is stored
  // before the result is returned.
  for (const PdfValueEntryTD& e : dict.entries) {
    const std::string& k = e.first;
    const PdfValueTD& v = e.second;
    if (k == "Type") {
      if (!egIsName(v, "Halftone")) {
        result = 2001;
        break;
      }
    } else if (k == "HalftoneType") {
      // read above
    } else if (k == "HalftoneName") {
      if (v.kind == PdfValueTD::kString) egCopyName(name, 256, v.text);
    } else if (k == "TransferFunction" && transfer) {
      if (v.kind == PdfValueTD::kRef && v.ref.objectNumber > 0) {
        // The number is recorded before the function is read, so it stays even if the function
        // turns out to be of an unsupported kind.
        transfer[0] = v.ref.objectNumber;
        transfer[1] = 0;
        std::shared_ptr<const PdfFunctionTD> f;
        const int rc = Pdf_ReadFunction(c.doc, v, f);
        // A function of no known kind leaves the halftone as it is.
        if (rc != 0 && rc != kPdfFunctionUnsupported) {
          result = rc;
          break;
        }
      }
    } else if (type == 1) {
      if (k == "Frequency") r.type1.frequency = v.toFloat(0);
      else if (k == "Angle") r.type1.angle = v.toFloat(0);
      else if (k == "SpotFunction" && v.kind == PdfValueTD::kName) {
        // Code 0 means an unknown name, and the field then keeps the value it had.
        if (int32_t code = Pdf_SpotFunctionCode(v.text)) r.type1.spotFunction = code;
      } else if (k == "AccurateScreens") {
        r.type1.accurateScreens = v.kind == PdfValueTD::kBool && v.number != 0 ? 1 : 0;
      }
    } else if (type == 6) {
      if (k == "Width") r.type6.width = v.toInt(0);
      else if (k == "Height") r.type6.height = v.toInt(0);
    } else if (type == 10) {
      if (k == "Xsquare") r.type10.xSquare = v.toInt(0);
      else if (k == "Ysquare") r.type10.ySquare = v.toInt(0);
    } else if (type == 16) {
      if (k == "Width") r.type16.width = v.toInt(0);
      else if (k == "Height") r.type16.height = v.toInt(0);
      else if (k == "Width2") r.type16.width2 = v.toInt(0);
      else if (k == "Height2") r.type16.height2 = v.toInt(0);
    } else if (type == 5 && components.size() < kEgMaxComponents) {
      // Every other key names a colorant with its halftone.
      if (v.kind == PdfValueTD::kRef || v.kind == PdfValueTD::kDict) {
        // A component in place gets object number 0, which tells the consumer that it has no
        // object of its own. The Default component is also noted in defaultObject, besides its
        // place in the list.
        PdfHalftoneComponentTD comp;
        egCopyName(comp.colorant, sizeof comp.colorant, k);
        comp.objectNumber = v.kind == PdfValueTD::kRef ? v.ref.objectNumber : 0;
        if (k == "Default") r.type5.defaultObject = comp.objectNumber;
        components.push_back(comp);
        // References are only collected here and followed after the loop, once this halftone's own
        // record is in the table.
        if (v.kind == PdfValueTD::kRef) componentRefs.push_back(v.ref);
      }
    }
  }
  tables.halftones[at].components = std::move(components);
  tables.halftones[at].record = r;
  if (result) return result;
  // A component given by reference is an entry of its own; one in place stands in this
  // halftone's object.
  for (const PdfRefTD& ref : componentRefs) {
    // The reference is wrapped as a value so that a component takes the same path as HT itself,
    // including the search for entries already read. Its identifier is not needed, as the
    // component list already holds the object number.
    PdfValueTD v;
    v.kind = PdfValueTD::kRef;
    v.ref = ref;
    int32_t ignored = -1;
    if (int rc = egReadHalftone(c, v, where, depth + 1, ignored)) return rc;
  }
  return 0;
}

// HT: a halftone dictionary or stream, a reference, or Default. `id` is the entry's
// identifier (its object number) or -1.
int egReadHalftone(EgReadContext& c, const PdfValueTD& value, const PdfRefTD& holder, int depth, int32_t& id) {
  id = -1;
  // HT itself is read at depth 0 and its components at 1, so depth 8 is still read and depth 9
  // returns with id -1 and no error.
  if (depth > kEgMaxHalftoneDepth) return 0;
  PdfValueTD dict;
  PdfRefTD where = {0, 0};
  if (int rc = Pdf_ResolveValue(c.doc, value, dict, &where)) return rc;
  if (dict.kind != PdfValueTD::kDict) return 0;  // Default, or nothing readable
  // A halftone written in place has no object, so it is filed under the one that holds it: in
  // ExtGState object 12 it gets identifier 12.
  if (where.objectNumber < 1) where = holder;
  PdfGStateTablesTD& tables = Pdf_GStateTables(c.doc);
  // An object is read once per document. As entries are appended before their keys are read, this
  // search also ends a type 5 halftone that names itself, directly or through others.
  for (const PdfHalftoneEntryTD& h : tables.halftones)
    if (h.objectNumber == where.objectNumber && h.generation == where.generation) {
      id = h.objectNumber;
      return 0;
    }
  PdfHalftoneEntryTD entry;
  entry.objectNumber = where.objectNumber;
  entry.generation = where.generation;
  // This must come before egHalftoneKeys, which writes to the entry and may come back to the same
  // object through a component.
  tables.halftones.push_back(std::move(entry));
  id = where.objectNumber;
  return egHalftoneKeys(c, tables.halftones.size() - 1, dict, where, depth);
}

// G: the group form's box, matrix, /Group and decoded stream.
int egReadGroup(PdfDocTD* doc, PdfSoftMaskRecTD& mask, const PdfValueTD& value) {
  // Only a reference is accepted, because the group's stream is later read by object number.
  // Anything else leaves the mask without a group and is no error.
  if (value.kind != PdfValueTD::kRef || value.ref.objectNumber < 1) return 0;
  mask.summary.groupObject = value.ref.objectNumber;
  PdfValueTD form;
  if (int rc = Pdf_ReadObjectTree(doc, value.ref, form)) return rc;
  if (form.kind != PdfValueTD::kDict) return 0;
  // A box that cannot be resolved is passed over. With fewer than four numbers the first fields
  // are filled and the rest keep their values.
  if (const PdfValueTD* b = form.find("BBox")) {
    PdfValueTD box;
    if (Pdf_ResolveValue(doc, *b, box) == 0) {
      const std::vector<float> n = Pdf_ValueNumbers(box);
      for (size_t i = 0; i < 4 && i < n.size(); ++i) mask.groupBox[i] = n[i];
    }
  }
  if (const PdfValueTD* m = form.find("Matrix")) {
    PdfValueTD matrix;
    if (Pdf_ResolveValue(doc, *m, matrix) == 0) {
      const std::vector<float> n = Pdf_ValueNumbers(matrix);
      // Unlike the box, the matrix is taken whole or not at all: with fewer than six numbers
      // groupMatrix keeps its value.
      if (n.size() >= 6) std::copy(n.begin(), n.begin() + 6, mask.groupMatrix);
    }
  }
  if (const PdfValueTD* g = form.find("Group")) {
    PdfValueTD group;
    PdfRefTD where = {0, 0};
    // A failure here is returned, while one in BBox or Matrix is ignored.
    if (int rc = Pdf_ResolveValue(doc, *g, group, &where)) return rc;
    // A Group dictionary written in place is recorded under the form's own object.
    mask.groupDictionary = where.objectNumber > 0 ? where : value.ref;
    if (group.kind == PdfValueTD::kDict) {
      for (const PdfValueEntryTD& e : group.entries) {
        const PdfValueTD& v = e.second;
        // A colour space may be a name or an array that starts with its family name: from
        // [/ICCBased 5 0 R] the text is "ICCBased". Other kinds give an empty text.
        const std::string text = v.kind == PdfValueTD::kName ? v.text
                                 : v.kind == PdfValueTD::kArray && !v.items.empty() && v.items[0].kind == PdfValueTD::kName
                                     ? v.items[0].text
                                     : std::string();
        if (e.first == "S") mask.groupSubtype = text;
        else if (e.first == "CS") mask.groupColourSpace = text;
        else if (e.first == "I") mask.isolated = v.kind == PdfValueTD::kBool && v.number != 0;
        else if (e.first == "K") mask.knockout = v.kind == PdfValueTD::kBool && v.number != 0;
      }
    }
  }
  if (form.isStream) {
    PdfBufferTD data{};
    // A stream that does not decode leaves the group's stream empty.
    if (Pdf_ReadStreamObject(doc, value.ref.objectNumber, value.ref.generation, &data) == 0 && data.length > 0)
      mask.groupStream.assign(data.data, data.data + data.length);
    // Runs whether or not the stream was read, so the bytes must have been copied into groupStream
    // before this point.
    Pdf_FreeBuffer(&data);
  }
  return 0;
}

// SMask: a soft-mask dictionary, a reference, or None. `id` is the record's identifier
// or -1.
int egReadSoftMask(EgReadContext& c, const PdfValueTD& value, const PdfRefTD& holder, int32_t& id) {
  id = -1;
  PdfValueTD dict;
  PdfRefTD where = {0, 0};
  if (int rc = Pdf_ResolveValue(c.doc, value, dict, &where)) return rc;
  if (dict.kind != PdfValueTD::kDict) return 0;  // None
  // A mask written in place takes the number of the object that holds it, as halftones do.
  if (where.objectNumber < 1) where = holder;
  PdfGStateTablesTD& tables = Pdf_GStateTables(c.doc);
  // A mask object read before is reused, so several ExtGStates that name the same object share one
  // record.
  for (const PdfSoftMaskRecTD& m : tables.softMasks)
    if (m.identifier == where.objectNumber && m.generation == where.generation) {
      id = m.identifier;
      return 0;
    }
  // Built apart and appended only after the loop. An error in G or BC still lets the record be
  // stored, with what was read before it, and is returned afterwards.
  PdfSoftMaskRecTD mask;
  mask.identifier = where.objectNumber;
  mask.generation = where.generation;
  id = mask.identifier;
  int result = 0;
  for (const PdfValueEntryTD& e : dict.entries) {
    const PdfValueTD& v = e.second;
    if (e.first == "Type") {
      if (!egIsName(v, "Mask")) break;  // the record keeps what was read
    } else if (e.first == "S") {
      if (egIsName(v, "Alpha")) mask.summary.subtype = 1;
      else if (egIsName(v, "Luminosity")) mask.summary.subtype = 2;
    } else if (e.first == "G") {
      if ((result = egReadGroup(c.doc, mask, v))) break;
    } else if (e.first == "BC") {
      PdfValueTD bc;
      if ((result = Pdf_ResolveValue(c.doc, v, bc))) break;
      std::vector<float> n = Pdf_ValueNumbers(bc);
      if (n.size() > kEgMaxComponents) n.resize(kEgMaxComponents);
      mask.backdropAll = n;
      mask.summary.backdropCount = static_cast<int32_t>(n.size());
      // Up to four components also fit into the fixed array of the summary; larger sets are
      // reached through backdropArray only.
      if (n.size() <= 4) std::copy(n.begin(), n.end(), mask.summary.backdropComponents);
      // The three-value backdrop is filled from three components as they stand, or from one
      // repeated: [0.5] gives 0.5, 0.5, 0.5. Any other count leaves it unchanged.
      if (n.size() == 3) std::copy(n.begin(), n.end(), mask.summary.backdrop);
      else if (n.size() == 1) std::fill(mask.summary.backdrop, mask.summary.backdrop + 3, n[0]);
    } else if (e.first == "TR") {
      // Only the object is noted here; the function is not read. A value that is not a reference
      // is recorded under the mask's own object.
      const PdfRefTD t = v.kind == PdfValueTD::kRef ? v.ref : where;
      mask.summary.transferObject[0] = t.objectNumber;
      mask.summary.transferObject[1] = t.generation;
    }
  }
  tables.softMasks.push_back(std::move(mask));
  PdfSoftMaskRecTD& stored = tables.softMasks.back();
  // Set after the record has moved into the table, so that the pointer refers to the stored
  // record's numbers. Five components give a pointer; four or fewer give null, as
  // backdropComponents holds them.
  stored.summary.backdropArray = stored.backdropAll.size() > 4 ? stored.backdropAll.data() : nullptr;
  return result;
}

}  // namespace

// Makes the tables on first use. The exported getters test the pointer themselves instead, so
// asking for a record does not create empty tables.
PdfGStateTablesTD& Pdf_GStateTables(PdfDocTD* doc) {
  if (!doc->gstateTables) doc->gstateTables = std::make_shared<PdfGStateTablesTD>();
  return *doc->gstateTables;
}

int32_t Pdf_BlendModeCode(const std::string& name) {
  // The position in this list plus one is the code: Normal is 1, Multiply 2, Luminosity 16. A name
  // inserted in the middle would change the codes after it, and the loop bound must match the
  // length.
  static const char* const kNames[] = {"Normal",     "Multiply",   "Screen",    "Overlay",    "Darken",
                                       "Lighten",    "ColorDodge", "ColorBurn", "HardLight",  "SoftLight",
                                       "Difference", "Exclusion",  "Hue",       "Saturation", "Color",
                                       "Luminosity"};
  // Compatible is taken as another name for Normal and shares its code.
  if (name == "Compatible") return 1;
  for (int32_t i = 0; i < 16; ++i)
    if (name == kNames[i]) return i + 1;
  return 0;
}

int32_t Pdf_SpotFunctionCode(const std::string& name) {
  // The codes are positions plus one, from SimpleDot 1 through Round 11 to Diamond 21; 0 is left
  // for unknown names.
  static const char* const kNames[] = {
      "SimpleDot", "InvertedSimpleDot", "DoubleDot", "InvertedDoubleDot", "CosineDot", "Double",
      "InvertedDouble", "Line", "LineX", "LineY", "Round", "Ellipse", "EllipseA", "InvertedEllipseA",
      "EllipseB", "EllipseC", "InvertedEllipseC", "Square", "Cross", "Rhomboid", "Diamond"};
  for (int32_t i = 0; i < 21; ++i)
    if (name == kNames[i]) return i + 1;
  return 0;
}

// Reads the dictionary key by key and sets a flag for the fields it gave. An error from resolving
// the value, HT or SMask ends the read; failures in transfer functions do not. Unknown keys are
// passed over.
int Pdf_ReadExtGState(PdfDocTD* doc, const PdfValueTD& value, const PdfRefTD& holder, PdfExtGStateTD& out) {
  PdfValueTD dict;
  PdfRefTD where = {0, 0};
  if (int rc = Pdf_ResolveValue(doc, value, dict, &where)) return rc;
  // Only these fields are reset. The others keep what the record held, and egBool leaves them so
  // for a value that is not a boolean, so the caller should pass a fresh record as
  // Pdf_FindExtGState does.
  out.flags = 0;
  out.lineWidth = 0;
  out.overprintMode = 0;
  out.halftone = -1;
  out.softMask = -1;
  out.transfer = out.transfer2 = nullptr;
  out.blendModes = nullptr;
  out.strokeAlpha = out.fillAlpha = 1.0f;
  out.overprintModeSet = out.softMaskNone = false;
  if (dict.kind != PdfValueTD::kDict) return 0;
  // Functions, halftones and masks written in place are filed under this object, which is the
  // holder when the ExtGState itself has none.
  EgReadContext c{doc, where.objectNumber > 0 ? where : holder, 0};
  for (const PdfValueEntryTD& e : dict.entries) {
    const std::string& k = e.first;
    const PdfValueTD& v = e.second;
    if (k == "LW") {
      // The flag tells that the key was present, not that its value was usable: a value that is
      // not a number gives 0 with the flag set.
      out.lineWidth = v.toFloat(0);
      out.flags |= PDF_GS_LW;
    } else if (k == "LC") {
      out.lineCap = v.toInt(0);
      out.flags |= PDF_GS_LC;
    } else if (k == "LJ") {
      out.lineJoin = v.toInt(0);
      out.flags |= PDF_GS_LJ;
    } else if (k == "ML") {
      out.miterLimit = v.toFloat(0);
      out.flags |= PDF_GS_ML;
    } else if (k == "D") {
      // The value is an array of lengths followed by a phase: [[3 2] 1] gives dashCount 2, lengths
      // 3 and 2, and phase 1. Lengths after the sixth are dropped, as dash holds six.
      out.dashCount = 0;
      out.dashPhase = 0;
      std::fill(out.dash, out.dash + 6, 0.0f);
      if (v.kind == PdfValueTD::kArray && !v.items.empty()) {
        const std::vector<float> lengths = Pdf_ValueNumbers(v.items[0]);
        out.dashCount = static_cast<int32_t>(std::min<size_t>(lengths.size(), 6));
        std::copy(lengths.begin(), lengths.begin() + out.dashCount, out.dash);
        if (v.items.size() > 1) out.dashPhase = v.items[1].toFloat(0);
      }
      out.flags |= PDF_GS_D;
    } else if (k == "RI") {
      static const char* const kIntents[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation",
                                             "Perceptual"};
      // The intent codes are positions plus one, AbsoluteColorimetric 1 to Perceptual 4. An
      // unknown name leaves intent unchanged, though the flag is set.
      for (int32_t i = 0; i < 4; ++i)
        if (egIsName(v, kIntents[i])) out.intent = i + 1;
      out.flags |= PDF_GS_RI;
    } else if (k == "OP") {
      egBool(v, out.strokeOverprint);
      out.flags |= PDF_GS_OP;
    } else if (k == "op") {
      egBool(v, out.fillOverprint);
      out.flags |= PDF_GS_OP_FILL;
    } else if (k == "OPM") {
      out.overprintMode = v.toInt(0);
      // This key has a marker of its own instead of a flag bit, as a mode of 0 must be told apart
      // from no OPM at all.
      out.overprintModeSet = true;
    } else if (k == "Font") {
      if (v.kind == PdfValueTD::kArray && !v.items.empty() && v.items[0].kind == PdfValueTD::kRef &&
          v.items[0].ref.objectNumber >= 0) {
        // Only the font's object number is kept. The size has a separate flag because the array
        // may end after the font.
        out.fontObject = v.items[0].ref.objectNumber;
        out.flags |= PDF_GS_FONT;
        if (v.items.size() > 1) {
          out.fontSize = v.items[1].toFloat(0);
          out.flags |= PDF_GS_FONT_SIZE;
        }
      }
    } else if (k == "BG" || k == "BG2" || k == "UCR" || k == "UCR2") {
      ++c.counter;
      PdfFunctionKeyTD& key = k == "BG" ? out.blackGeneration : k == "BG2" ? out.blackGeneration2
                              : k == "UCR" ? out.undercolour : out.undercolour2;
      egTransferKey(c, v, key);
      out.flags |= k == "BG" ? PDF_GS_BG : k == "BG2" ? PDF_GS_BG2 : k == "UCR" ? PDF_GS_UCR : PDF_GS_UCR2;
    } else if (k == "TR" || k == "TR2") {
      (k == "TR" ? out.transfer : out.transfer2) = egTransferArray(c, v);
      out.flags |= k == "TR" ? PDF_GS_TR : PDF_GS_TR2;
    } else if (k == "HT") {
      int32_t id = -1;
      if (int rc = egReadHalftone(c, v, c.self, 0, id)) return rc;
      // Default gives -1 and no flag, so gs then leaves the halftone of the current state in
      // place.
      out.halftone = id;
      if (id >= 0) out.flags |= PDF_GS_HT;
    } else if (k == "FL") {
      out.flatness = v.toFloat(0);
      out.flags |= PDF_GS_FL;
    } else if (k == "SM") {
      out.smoothness = v.toFloat(0);
      out.flags |= PDF_GS_SM;
    } else if (k == "SA") {
      egBool(v, out.strokeAdjust);
      out.flags |= PDF_GS_SA;
    } else if (k == "BM") {
      auto codes = std::make_shared<std::vector<int32_t>>();
      auto add = [&](const PdfValueTD& n) {
        if (n.kind != PdfValueTD::kName) return;
        // Unknown names are skipped, so [/Foo /Multiply] gives the single code 2. If no name is
        // known the list is empty, yet the flag is still set and gs installs the empty list.
        if (int32_t code = Pdf_BlendModeCode(n.text)) codes->push_back(code);
      };
      if (v.kind == PdfValueTD::kArray) {
        for (const PdfValueTD& n : v.items)
          if (codes->size() < kEgMaxComponents) add(n);
      } else {
        add(v);
      }
      out.blendModes = codes;
      out.flags |= PDF_GS_BM;
    } else if (k == "SMask") {
      int32_t id = -1;
      if (int rc = egReadSoftMask(c, v, c.self, id)) return rc;
      out.softMask = id;
      // Only the name None asks for the mask to be turned off. Another value that gives no mask
      // sets neither flag nor marker, and gs then keeps the mask in force.
      if (id >= 0) out.flags |= PDF_GS_SMASK;
      else out.softMaskNone = egIsName(v, "None");
    } else if (k == "CA") {
      // A value that is not a number counts as 1, fully opaque. Numbers are taken as given,
      // without limiting them to 0 to 1.
      out.strokeAlpha = v.toFloat(1);
      out.flags |= PDF_GS_CA;
    } else if (k == "ca") {
      out.fillAlpha = v.toFloat(1);
      out.flags |= PDF_GS_CA_FILL;
    } else if (k == "AIS") {
      egBool(v, out.alphaIsShape);
      out.flags |= PDF_GS_AIS;
    } else if (k == "TK") {
      egBool(v, out.textKnockout);
      out.flags |= PDF_GS_TK;
    }
  }
  return 0;
}

const PdfExtGStateEntryTD* Pdf_FindExtGState(PdfDocTD* doc, PdfPageContentTD& page, const std::string& name) {
  PdfGStateTablesTD& tables = Pdf_GStateTables(doc);
  // Scopes are searched from the innermost form out to the page. The first one that has the name
  // decides: if its dictionary cannot be read, the outer scopes are not tried.
  for (auto it = page.resources.rbegin(); it != page.resources.rend(); ++it) {
    auto found = it->extGStates.find(name);
    if (found == it->extGStates.end()) continue;
    auto read = it->extGStatesRead.find(name);
    // The outcome is remembered per scope, failures included as -1, so a gs repeated in the
    // content does not read a broken dictionary again.
    if (read != it->extGStatesRead.end())
      return read->second >= 0 ? &tables.extGStates[static_cast<size_t>(read->second)] : nullptr;
    const PdfValueTD& value = found->second;
    // A dictionary written in place has object 0, which skips the search below, since it cannot be
    // recognised by number.
    const int32_t object = value.kind == PdfValueTD::kRef ? value.ref.objectNumber : 0;
    int32_t index = -1;
    // An object met before is not read again.
    for (size_t i = 0; object > 0 && i < tables.extGStates.size(); ++i)
      if (tables.extGStates[i].objectNumber == object) {
        if (tables.extGStates[i].name == name && tables.extGStates[i].owner == it->owner) {
          index = static_cast<int32_t>(i);
        } else {
          // The same object under another name or owner gets an entry of its own with the same
          // record. The copy is made first, as appending directly from an element of the growing
          // table would be risky.
          PdfExtGStateEntryTD copy = tables.extGStates[i];
          copy.name = name;
          copy.owner = it->owner;
          tables.extGStates.push_back(std::move(copy));
          index = static_cast<int32_t>(tables.extGStates.size()) - 1;
        }
        break;
      }
    if (index < 0) {
      // Reading the dictionary moves the stream and may change the current object, whose key
      // decrypts strings. Both are put back below, after a failed read too, so that the caller
      // goes on where it was.
      const int64_t back = Pdf_TellStream(doc->stream);
      const PdfRefTD saved = doc->currentObject;
      PdfExtGStateEntryTD entry;
      entry.name = name;
      entry.owner = it->owner;
      entry.objectNumber = object;
      // A dictionary that does not read leaves no entry: gs with its name does nothing.
      if (Pdf_ReadExtGState(doc, value, it->holder, entry.record) == 0) {
        tables.extGStates.push_back(std::move(entry));
        index = static_cast<int32_t>(tables.extGStates.size()) - 1;
      }
      Pdf_SeekStream(doc->stream, back, 0);
      doc->currentObject = saved;
    }
    // An index is remembered and not a pointer, because later lookups append to the table.
    it->extGStatesRead[name] = index;
    return index >= 0 ? &tables.extGStates[static_cast<size_t>(index)] : nullptr;
  }
  return nullptr;
}

// Carries out gs: finds the entry through the scopes and copies the marked fields into the current
// graphics state. A name that is not found or not readable changes nothing and still returns 0.
int Pdf_ApplyExtGState(PdfDocTD* doc, const std::string& name) {
  PdfPageContentTD& page = Pdf_PageContent(doc);
  const PdfExtGStateEntryTD* entry = Pdf_FindExtGState(doc, page, name);
  if (!entry) return 0;
  const PdfExtGStateTD& r = entry->record;
  PdfGStateTD& s = page.state();
  PdfExtGStateParamsTD& p = s.ext;
  // Only the keys the dictionary has change the state.
  const uint32_t f = r.flags;
  // The flags gather over successive gs operators: a bit set by one stays set when the next
  // dictionary lacks that key.
  p.flags |= f;
  if (f & PDF_GS_OP) p.strokeOverprint = r.strokeOverprint;
  if (f & PDF_GS_OP_FILL) p.fillOverprint = r.fillOverprint;
  if (r.overprintModeSet) p.overprintMode = r.overprintMode;
  if (f & PDF_GS_BG) p.blackGeneration = r.blackGeneration;
  if (f & PDF_GS_BG2) p.blackGeneration2 = r.blackGeneration2;
  if (f & PDF_GS_UCR) p.undercolour = r.undercolour;
  if (f & PDF_GS_UCR2) p.undercolour2 = r.undercolour2;
  if (f & PDF_GS_TR) p.transfer = r.transfer;
  if (f & PDF_GS_TR2) p.transfer2 = r.transfer2;
  if (f & PDF_GS_HT) p.halftone = r.halftone;
  if (f & PDF_GS_SM) p.smoothness = r.smoothness;
  if (f & PDF_GS_SA) p.strokeAdjust = r.strokeAdjust;
  if (f & PDF_GS_BM) p.blendModes = r.blendModes;
  if (f & PDF_GS_SMASK) p.softMask = r.softMask;
  else if (r.softMaskNone) p.softMask = -1;  // SMask /None turns the soft mask off
  if (f & PDF_GS_AIS) p.alphaIsShape = r.alphaIsShape;
  if (f & PDF_GS_TK) p.textKnockout = r.textKnockout;
  // Inside a form the alphas multiply into those in force where the form was invoked
  // (a gs met twice does not compound).
  const float strokeBase = page.formAlphas.empty() ? 1.0f : page.formAlphas.back()[0];
  const float fillBase = page.formAlphas.empty() ? 1.0f : page.formAlphas.back()[1];
  // The product starts from the alpha at the form's invocation, not from the current one: with 0.5
  // there and CA 0.5 the result is 0.25, and still 0.25 when the same gs comes again. Outside
  // forms the base is 1.
  if (f & PDF_GS_CA) s.strokeAlpha = strokeBase * r.strokeAlpha;
  if (f & PDF_GS_CA_FILL) s.fillAlpha = fillBase * r.fillAlpha;
  return 0;
}

extern "C" {

// Looks up by identifier alone and copies the first match. An unknown identifier also returns 0
// and leaves out untouched, so the caller must preset it to notice. The copied backdropArray still
// points into the document's table and is not the caller's to free.
PDF_API int32_t Pdf_GetSoftMask(PdfDocTD* doc, int32_t identifier, PdfSoftMaskTD* out) {
  if (!doc) return PDF_ERR_ARGUMENT;
  if (!out || !doc->gstateTables) return 0;
  for (const PdfSoftMaskRecTD& m : doc->gstateTables->softMasks)
    if (m.identifier == identifier) {
      *out = m.summary;
      return 0;
    }
  return 0;
}

// Works like Pdf_GetSoftMask: the result is 0 even when nothing matches, and then neither type nor
// out is written. With a null out, type is not written either.
PDF_API int32_t Pdf_GetHalftone(PdfDocTD* doc, int32_t identifier, int32_t* type, PdfHalftoneTD* out) {
  if (!doc) return PDF_ERR_ARGUMENT;
  if (!out || !doc->gstateTables) return 0;
  for (const PdfHalftoneEntryTD& h : doc->gstateTables->halftones) {
    if (h.objectNumber != identifier) continue;
    switch (h.type) {
      case 1: out->type1 = h.record.type1; break;
      case 6: out->type6 = h.record.type6; break;
      case 10: out->type10 = h.record.type10; break;
      case 16: out->type16 = h.record.type16; break;
      case 5:
        out->type5 = h.record.type5;
        // The components are kept beside the record, so their count and address are filled in at
        // each call. The address points into the document's entry; a halftone without components
        // gives null and 0.
        out->type5.componentCount = static_cast<int32_t>(h.components.size());
        out->type5.components = h.components.empty() ? nullptr : h.components.data();
        break;
      default: break;
    }
    if (type) *type = h.type;
    return 0;
  }
  return 0;
}

}  // extern "C"
