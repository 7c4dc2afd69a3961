// Catalog and page tree of a source, and the reference closure shared by the
// readers that gather the objects of a page.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acro_form.h"
#include "names.h"
#include "object_model.h"

namespace PDF_TOOL {

// Boxes in the order MediaBox, CropBox, BleedBox, TrimBox, ArtBox; each x1 y1 x2 y2
// as the file gives them.
struct PageRecord {
  float boxes[5][4] = {};
  int32_t rotation = 0;
};

struct InheritedValues {
  float boxes[5][4] = {};
  bool hasBox[5] = {};
  int32_t rotation = 0;
  bool hasRotation = false;
  ObjId resources, font, xobject;
};

class CMarkInfo : public CObj {
public:
  bool parse(CSourFile& source) override;
  bool marked = false;
};

class CCatalog : public CObj {
public:
  CCatalog() { flags = kLoadByNumber; }
  bool parse(CSourFile& source) override;
  bool write(CDestFile& dest, CSourFile& source) override;

  int32_t pagesNo = 0;
  int32_t pagesGen = 0;
  int32_t metadataNo = 0;
  int32_t metadataGen = 0;
  // The /AcroForm and /Names references (number 0: direct or absent); the
  // same ids as acroForm.id() and names.id().
  ObjId acroFormRef;
  bool hasAcroForm = false;
  ObjId namesRef;
  CNames names;
  CAcroForm acroForm;
  CMarkInfo markInfo;
  bool namesPending = false;

  // Output side: the form and name dictionaries written for a whole document.
  ObjId outputPagesRoot;
};

class CPages : public CObj {
public:
  CPages() { flags = kLoadByNumber; }
  explicit CPages(const std::string& type) {
    flags = kLoadByNumber;
    typeText = type;
  }
  bool parse(CSourFile& source) override;
  bool write(CDestFile& dest, CSourFile& source) override;

  std::vector<ObjId> kids;
  int32_t count = 0;
  ObjId ownResources;
  std::vector<ObjId> inlineResourceRefs;
  ObjId parent;
  bool hasResources = false;  // own /Resources, direct or indirect

  // Own values of the node, read by parse.
  float boxes[5][4] = {};
  bool hasBox[5] = {};
  int32_t rotation = 0;
  bool hasRotation = false;
  ObjId fontRef, xobjectRef;

private:
  bool readDirectResources(CSourFile& source);
};

// One step of the reference closure: the reader is positioned after the
// object's header; the step appends ids to follow to the work list.
using ClosureStep = std::function<bool(CSourFile& reader, const ObjId& id, std::vector<ObjId>& work)>;

// Runs step on each queued object in order, breadth-first. skipMissingAnnots:
// an object whose position is below 1 is skipped when its roles have
// AnnotArray or Annotation.
bool followReferences(CSourFile& source, std::vector<ObjId>& work, const ClosureStep& step,
                      bool skipMissingAnnots);

// Walks the page tree from the catalog's /Pages into pageList and pageRecords.
// 0, or 1000.
int walkPageTree(CSourFile& source);

}  // namespace PDF_TOOL
