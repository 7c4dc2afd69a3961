// Q brings back the text state of its q, so a value set inside q ... Q is written again after it.
#include <gtest/gtest.h>

#include <sstream>

#include "pdf_context.h"
#include "pdfmaker/pl_api.h"
#include "test_support.h"

namespace text_state_restore_test {

namespace {

std::string Squash(const std::string& s) {
  std::istringstream in(s);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

TEST(TextStateRestore, ValuesSetInsideQAreWrittenAgainAfterIt) {
  std::string file = WriteToString(1, [](C_Pdf* p, int) {
    p->writeCharSpacing(1);
    p->endTextObject();
    ASSERT_EQ(pl_PushState(p), 0);
    p->writeCharSpacing(2);
    p->endTextObject();
    ASSERT_EQ(pl_PopState(p), 0);
    p->writeCharSpacing(2);  // the reader is back at 1 Tc
    p->writeCharSpacing(2);  // known now
    p->endTextObject();
    ASSERT_EQ(pl_PopState(p), 0);  // more restores than saves write nothing
    p->writeCharSpacing(2);
  });
  EXPECT_EQ(Squash(NthStreamData(file, 0)), "BT 1 Tc ET q BT 2 Tc ET Q BT 2 Tc ET");
}

}  // namespace

}  // namespace text_state_restore_test
