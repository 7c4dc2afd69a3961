// Scripted edit sequences on a formatter: every byte pair is one operation
// (edit, cursor move, selection, attribute, setting, IME step, undo), with
// layout queries between them. The layout must cover the text and undo must
// end without failing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "textpane/eb_command.h"

using namespace QxEditbox;

namespace {
// Exactly sixteen entries, since callers index with arg % 16. They include a surrogate pair, a
// lone lead surrogate and a piece whose first unit is the terminator.
const char16_t* const kPieces[] = {u"あ", u"漢", u"a", u" ", u"\n", u"。", u"(", u"1", u",", u"\U00020B9F",
                                   u"\xD800", u"\u0000", u"\t", u"\r\n", u"ー", u"W"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  EbFormatter f;
  f.setSize(QXSizeT<int32_t>(1200, 3000));
  std::vector<EbCommand> undo;
  // A trailing odd byte is ignored, so the size limit allows at most 1024 operations.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t op = data[i], arg = data[i + 1];
    const int32_t len = f.getLength();
    // The modulus is len + 1 so that the end of the text can be chosen too: with len 4, arg 9
    // gives 9 % 5 = 4.
    const int32_t pos = len ? f.getCharStart(arg % (len + 1)) : 0;
    EbCommand c;
    switch (op % 20) {
      case 0: case 1: case 2: {
        f.setCursorPosition(pos, 0);
        // The command is set up before the edit and ended after it, and only then copied to the
        // undo list.
        c.setCommand(COMMAND_TYPING, f);
        f.inputString(kPieces[arg % 16]);
        c.endCommand(f);
        undo.push_back(c);
        break;
      }
      case 3: {
        EbAttr a;
        // Odd arguments add 1 << 24 to reach huge sizes: arg 3 gives 24 + 16777216. Arg 0 gives
        // size 0.
        a.setFontSize(arg * 8 + (arg & 1 ? 1 << 24 : 0));
        if (arg & 2) a.setFaceName(u"No Such Face");
        f.setCursorPosition(pos, 0);
        c.setCommand(COMMAND_INSERT, f);
        f.insertText(kPieces[arg % 16], a);
        c.endCommand(f);
        undo.push_back(c);
        break;
      }
      case 4:
        if (pos < len) {
          f.setCursorPosition(pos, 0);
          c.setCommand(COMMAND_DELETE, f);
          f.deleteChar();
          undo.push_back(c);
        }
        break;
      case 5:
        // The second end may lie before the first or on it. Before getCharStart, len 10 and arg 5
        // give 5 and 35 % 11 = 2; arg 0 gives 0 twice, hence the isSelected test.
        f.setSelectRange(pos, len ? f.getCharStart((arg * 7) % (len + 1)) : 0);
        if (f.isSelected()) {
          c.setCommand(COMMAND_DELETE_SELECTION, f);
          f.deleteSelectRange();
          undo.push_back(c);
        }
        break;
      case 6: {
        f.setSelectRange(0, pos);
        EbAttr a;
        a.setFontBold(arg & 1);
        a.setFontSize(100 + arg);
        c.setCommand(COMMAND_ATTRIBUTE, f);
        f.setAttr(a, int32_t(arg) * 37);
        undo.push_back(c);
        break;
      }
      case 7: f.onKey(0x23 + arg % 6); break;
      case 8: f.onMouse({int32_t(arg) * 10 - 200, int32_t(arg) * 30 - 100}, arg & 1); break;
      case 9: f.selectWord(); break;
      case 10: f.setWritingMode(QXWritingMode(int32_t(arg % 8))); break;
      case 11: f.setTextAlign(ALIGN(arg % 5)); break;
      case 12: f.setLineAlign(ALIGN(arg % 5)); break;
      case 13: f.setInlineCharCount(arg % 9); break;
      case 14: f.setLinePitch((arg % 4) * 150); break;
      case 15: f.setMargin(QXRectT<int32_t>(arg * 4, arg, arg * 8, 0)); break;
      case 16: f.setSize(QXSizeT<int32_t>(arg * 10, arg * 20)); break;
      case 17: {
        const UnicodeString comp(u"かな漢字");
        // Clause bounds over the four units of comp; when arg % 3 is 0 the first clause is empty.
        std::vector<int32_t> clauses{0, int32_t(arg % 3), 4};
        std::sort(clauses.begin(), clauses.end());
        f.inputImeString(comp, clauses, {0, 1, 1, 0}, clauses[1], arg % 2);
        // Without bit 4 the composition stays open, so later operations run on top of it.
        if (arg & 4) f.cancelImeString(0);
        break;
      }
      case 18:
        if (!undo.empty()) {
          undo.back().undo(f);
          undo.pop_back();
        }
        break;
      default: f.setAreaExpandable(arg & 1); break;
    }
    f.getCaret();
    f.getInvalidatePosition(arg % 4);
  }
  f.cancelImeString(0);
  const int32_t n = f.getLineCount();
  int32_t next = 0;
  for (const EbLine& l : f.getLines()) {
    // Each line must start where the previous one ended; with the length test below, this rules
    // out gaps and overlaps. Even an empty text must have one line.
    if (l.m_start != next) std::abort();
    next = l.nextLineStart();
  }
  if (n < 1 || next != f.getLength()) std::abort();
  f.getExpandSize();
  return 0;
}
