// The interactive form dictionary of a source (the catalog's /AcroForm): what
// it refers to is gathered when the file is read; keptFields collects the
// fields that the copied pages keep.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "object_model.h"

namespace PDF_TOOL {

class CAcroForm : public CObj {
public:
  CAcroForm() { flags = kLoadByNumber; }
  // Reads the form dictionary: an indirect object up to "endobj", or a
  // direct dictionary inside the catalog up to its own ">>".
  bool parse(CSourFile& source) override;
  // The form dictionary of a whole output document (/Fields renumbered).
  bool write(CDestFile& dest, CSourFile& source) override;

  // Adds the field, or replaces an entry of the same id (new roles).
  void keepField(const ObjId& field);

  IdSet keptFields;
  std::vector<std::pair<std::string, ObjId>> fontRefs;  // /DR /Font entries
  bool indirect = false;
};

}  // namespace PDF_TOOL
