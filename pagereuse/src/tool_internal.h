// Private records of the page tool.
#pragma once
#include "pagereuse/pdftool_page.h"
#include "value_finder.h"

namespace PDF_TOOL {

struct OutputIntentRecord {
  FoundValues found;
};

}  // namespace PDF_TOOL
