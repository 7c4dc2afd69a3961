// The object list report: a document of A4 landscape pages, one per listed page.
#include "commands/object_list_output.h"

bool OutputObjectListReport(const icu::UnicodeString&, const CPWObjectListTables&, CPenwickDoc&, bool,
                            const icu::UnicodeString&, const std::vector<int>&) {
  return false;  // TODO before landing
}
