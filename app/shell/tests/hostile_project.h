// A project as someone else may send it: the read-me's sample with its first
// field box showing pictures, the data path, the source path (empty: the
// sample's) and the one value of its own stored data as the sender chose them.
#pragma once
#include <string>

#include "sample_project.h"

namespace shelltest {

inline void MakeHostileProject(const std::string& path, const std::string& dataPath, const std::string& value,
                               const std::string& sourcePath = "") {
  TextPairs replacements{{"datasource-path=\"\"", "datasource-path=\"" + dataPath + "\""}};
  if (!sourcePath.empty())
    replacements.push_back({"source-path=\"examples/order_form_paper.pdf\"", "source-path=\"" + sourcePath + "\""});
  replacements.push_back({"sequence-number=\"1\" repeat-data=\"true\" image-form=\"false\"",
                          "sequence-number=\"1\" repeat-data=\"true\" image-form=\"true\""});
  replacements.push_back(
      {"<pw:data-source current-sheet-number=\"1\"/>",
       "<pw:data-source current-sheet-number=\"1\"><pw:sheet title=\"Sheet1\" row-start-number=\"0\" "
       "row-end-number=\"0\"><pw:row><pw:col>" +
           value + "</pw:col></pw:row></pw:sheet></pw:data-source>"});
  RewriteSampleProject(path, replacements);
}

}  // namespace shelltest
