// Annotations of a source page: reading the page's /Annots, the filters that
// decide which annotations and widgets go with the page, the gathering of
// what the kept ones refer to, and the copier of annotation objects, which
// rewrites the page reference, destinations and geometry.
//
// What the page reader and the page copy call:
//  - CPage::parse: beginPageAnnots at its start; gatherAnnotArray for an
//    indirect /Annots array; gatherDirectAnnots right after the "[" of a
//    direct one. Both may throw the int 1000 (a page object in the array).
//  - The copy: every gathered id for which copiedAsAnnotation(roles) holds is
//    copied with copyAnnotObject (the /Annots array object too); the others
//    with CPage::copyBody. Destinations: the numbering stores each destList
//    record's new number in destObjNo/destGenNo; buildDestMap turns them into
//    the map the copier reads.
//  - Dictionaries written directly in an /Annots array are read with the same
//    filters and gathering as annotation objects and recorded in
//    source.directAnnots; the numbering gives each kept one a number of its
//    own, copyDirectAnnot copies it, and the copy of its array writes a
//    reference to it in its place (dropped ones are left out).
//  - Form fields: source.catalog.acroForm.keptFields and its objNo.
//  - Named destinations: findNamedDest (names.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "names.h"
#include "object_model.h"

namespace PDF_TOOL {

struct DirectAnnot;

class CAnnot : public CObj {
public:
  CAnnot() { flags = kLoadByNumber; }
  // Reads the /Annots array (the object, or in place after "[" when direct)
  // and runs the annotation closure. May throw the int 1000.
  bool parse(CSourFile& source) override;
  // Copies an annotation object or the /Annots array object.
  bool copyBody(CDestFile& dest, CSourFile& source) override;

  bool direct = false;
  // Copy one dictionary written in the holder's array (the holder's id is this
  // object's), the index-th there, and stop at its end.
  bool oneDictionary = false;
  int32_t firstDictIndex = 0;
  // Set by copyBody when that dictionary, or a direct array, came to its end.
  bool ended = false;
  int32_t pageObjNo = 0;
  int32_t pageGenNo = 0;
  // The destination map of the copy (may be null: every destination null).
  const DestMap* destMap = nullptr;
};

class CAction : public CObj {
public:
  CAction() { flags = kLoadByNumber; }
  bool parse(CSourFile& source) override;

  int32_t actionKind = 8;  // 0 GoTo, 8 any other
  ObjId ownerId;
  int32_t ownerIndex = 0;  // the holder's dictionary index (a direct annotation's place)
  // Actions followed through /Next within one reading.
  static constexpr int kMaxChain = 64;
  int chainDepth = 0;
  IdSet* chainSeen = nullptr;  // the actions of the chain read so far
};

// ---- The page reader's calls ----
void beginPageAnnots(CSourFile& source);
bool gatherAnnotArray(CSourFile& source, const ObjId& arrayId);
// reader is right after the "["; it is put back there afterwards.
bool gatherDirectAnnots(CSourFile& reader, const ObjId& pageId);

// ---- The copy's calls ----
inline bool copiedAsAnnotation(int32_t roles) {
  return (roles & (ERole::AnnotArray | ERole::Annotation)) != 0;
}
// Locates id in source and copies its body into dest with CAnnot::copyBody;
// /P becomes "pageObjNo pageGenNo R". false when it cannot be located or copied.
bool copyAnnotObject(CDestFile& dest, CSourFile& source, const ObjId& id, int32_t pageObjNo,
                     int32_t pageGenNo, const DestMap* destMap);
// Copies a dictionary written directly in an /Annots array as the body of an
// object of its own (without "endobj"). false when it cannot be located or copied.
bool copyDirectAnnot(CDestFile& dest, CSourFile& source, const DirectAnnot& annot,
                     int32_t pageObjNo, int32_t pageGenNo, const DestMap* destMap);
// The copy of a page's direct /Annots array: the copied entries, each by reference.
bool copyDirectAnnotArray(CDestFile& dest, CSourFile& source, int32_t pageObjNo,
                          int32_t pageGenNo, const DestMap* destMap);
// The destination map from the numbers stored in the source's destList.
DestMap buildDestMap(const CSourFile& source, int32_t sourceIndex);

// ---- Filters ----
// Sets ERole::KeptAnnot in roles when the subtype is enabled.
void acceptSubtype(const std::string& subtype, int32_t annotsEnable, int32_t& roles,
                   const std::vector<std::string>& customSubtypes);
// Sets KeptAnnot and KeptField when the widget's field kind is enabled.
void acceptWidget(int32_t fieldFlags, const std::string& fieldType, int32_t formsEnable,
                  int32_t& roles);
// 0 push button, 1 radio, 2 check box, 3 list box, 4 combo box, 5 text,
// 6 signature, 8 other.
int fieldKind(int32_t fieldFlags, const std::string& fieldType);
// The first /FT and an all-digit /Ff of an object; the stream keeps its place.
bool readFieldTypeAndFlags(CSourFile& source, const ObjId& id, std::string& fieldType,
                           int32_t& fieldFlags);

// ---- Geometry ----
struct PointTD {
  double x = 0, y = 0;
};
// (x, y) -> (a x + c y + e, b x + d y + f) for m = [a b c d e f].
void transformPoints(const std::vector<PointTD>& in, const float m[6], std::vector<PointTD>& out);
// A NoRotate annotation's rectangle turned for a page rotated by rotate.
void turnRect(double r[4], int32_t rotate);
// Numbers as the copier writes them: six significant digits (%g).
std::string annotNumber(double v);

}  // namespace PDF_TOOL
