// Script runs of the text splitter: shared characters join the run before them (or the first
// run with a script when they lead), runs change where a script does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layengine/ql_text.h"

namespace text_splitter_test {

TEST(TextSplitter, RunsOfOneScript) {
  struct Case {
    const char16_t* text;
    std::vector<std::pair<UScriptCode, int>> runs;  // script, limit
  } cases[] = {
      {u"", {}},
      {u"123 ", {{USCRIPT_COMMON, 4}}},
      {u"Hello, 日本語", {{USCRIPT_LATIN, 7}, {USCRIPT_HAN, 10}}},
      {u"123 日本 abc", {{USCRIPT_HAN, 7}, {USCRIPT_LATIN, 10}}},
      {u"Ωmega", {{USCRIPT_GREEK, 1}, {USCRIPT_LATIN, 5}}},
      {u"\U00020000x", {{USCRIPT_HAN, 2}, {USCRIPT_LATIN, 3}}},
  };
  for (const Case& c : cases) {
    QelText::QLTextSplitter splitter;
    splitter.setString(icu::UnicodeString(c.text));
    std::vector<std::pair<UScriptCode, int>> got;
    while (splitter.splitText()) got.emplace_back(splitter.getScript().getUScriptCode(), splitter.getLimit());
    EXPECT_EQ(got, c.runs) << icu::UnicodeString(c.text).length();
  }
}

}  // namespace text_splitter_test
