// The page being taken from the source: what it gathers, and the copier of
// every gathered object that is not an annotation.
#pragma once
#include <string>
#include <vector>

#include "object_model.h"

namespace PDF_TOOL {

class CPage : public CObj {
public:
  // A /Group dictionary longer than this is not captured.
  static constexpr size_t kMaxGroupText = 4096;

  CPage() { flags = kLoadByNumber; }
  explicit CPage(const ObjId& id) {
    flags = kLoadByNumber;
    setId(id);
  }

  // May throw the int 1000: a page object met where an object is gathered.
  bool parse(CSourFile& source) override;
  bool copyBody(CDestFile& dest, CSourFile& source) override;
  bool write(CDestFile& dest, CSourFile& source) override;

  static bool inheritedResources(CSourFile& source, const ObjId& node, ObjId& resources,
                                 std::vector<ObjId>& refs);
  static bool gatherContents(CSourFile& source, const ObjId& contents, int32_t roles);

  std::string groupText;
  bool parsed = false;
};

}  // namespace PDF_TOOL
