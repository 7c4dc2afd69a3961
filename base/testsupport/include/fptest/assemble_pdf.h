// A small PDF for tests: the objects given, numbered from 1 (the first is the catalog), with
// the cross-reference table and trailer worked out from where each object lands.
#pragma once

#include <string>
#include <vector>

namespace fptest {

// `header` is the file's first lines: the version line and any comment after it.
std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& header = "%PDF-1.4\n");

}  // namespace fptest
