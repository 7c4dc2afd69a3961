// CMap programs: the sections of a CMap into a QXPDFCMap.
#include <algorithm>

#include "pdfcore/qxpdfcmap.h"
#include "pdfcore/qxpdfparser.h"
#include "pdfcore/qxpdftextutil.h"

namespace QXPDFNS {

namespace {

// Counts before a section never grow a table past what the program could still hold.
constexpr int64_t kMaxRangeCodes = int64_t(1) << 24;

// A begin keyword leaves itself on the stack as a marker; this is the test by which the matching
// end keyword finds it again.
bool isKeyword(const QXPDFObjectPtr& o, QXPDFNameEnum atom) {
  return o && o->isKeyword() && o->getKeyword() == QXPDFName(atom);
}

// Null counts as a mismatch here and in isIntegerObject, because the section reader passes null
// for a position below the bottom of the stack.
bool isStringObject(const QXPDFObjectPtr& o) { return o && o->isString(); }
bool isIntegerObject(const QXPDFObjectPtr& o) { return o && o->isInteger(); }

// Any atom that begins no section gives QXPDFN_empty, and the parser uses that result as its test
// for a begin keyword.
QXPDFNameEnum endOf(QXPDFNameEnum begin) {
  switch (begin) {
    case QXPDFN_begincodespacerange: return QXPDFN_endcodespacerange;
    case QXPDFN_begincidchar: return QXPDFN_endcidchar;
    case QXPDFN_begincidrange: return QXPDFN_endcidrange;
    case QXPDFN_beginnotdefchar: return QXPDFN_endnotdefchar;
    case QXPDFN_beginnotdefrange: return QXPDFN_endnotdefrange;
    case QXPDFN_beginbfchar: return QXPDFN_endbfchar;
    case QXPDFN_beginbfrange: return QXPDFN_endbfrange;
    default: return QXPDFN_empty;
  }
}

// Inverts endOf by trying each begin keyword, so a new kind of section has to be added to this
// list as well as to the switch above. An atom that ends no section gives QXPDFN_empty.
QXPDFNameEnum beginOf(QXPDFNameEnum end) {
  for (QXPDFNameEnum b : {QXPDFN_begincodespacerange, QXPDFN_begincidchar, QXPDFN_begincidrange,
                          QXPDFN_beginnotdefchar, QXPDFN_beginnotdefrange, QXPDFN_beginbfchar,
                          QXPDFN_beginbfrange})
    if (endOf(b) == end) return b;
  return QXPDFN_empty;
}

// The range cut to 2^24 codes.
void capRange(const QXPDFCodeBytes& low, QXPDFCodeBytes& high) {
  // Bounds of unequal length are left as written, since no offset is taken between them.
  if (low.size() != high.size()) return;
  // The offset is one less than the number of codes, hence >= here and the minus 1 below. For
  // <00000000> to <FFFFFFFF> the offset is 4294967295, so high becomes <00FFFFFF> and 16777216
  // codes remain.
  if (high.offsetFrom(low) >= static_cast<uint64_t>(kMaxRangeCodes)) {
    QXPDFCodeBytes cut;
    if (low.advanced(kMaxRangeCodes - 1, cut)) high = cut;
  }
}

// True when low is the code right after prevHigh. When advanced reports that there is no next
// code, nothing can follow.
bool follows(const QXPDFCodeBytes& prevHigh, const QXPDFCodeBytes& low) {
  QXPDFCodeBytes next;
  return prevHigh.size() == low.size() && prevHigh.advanced(1, next) && next == low;
}

// Widens a over b when b starts right after a and continues its numbering. With a = <10>-<1F> from
// CID 100 and b = <20>-<2F>, b.low lies 16 past a.low, so b must start at CID 116; a then covers
// <10>-<2F>. The sum is taken in 64 bits, so CID 65535 is not joined to a following CID 0. On
// false, a is unchanged.
bool mergeCID(QXPDFCMap::CIDRange& a, const QXPDFCMap::CIDRange& b) {
  if (a.low.size() != b.low.size() || !follows(a.high, b.low)) return false;
  if (uint64_t(a.cid) + b.low.offsetFrom(a.low) != b.cid) return false;
  a.high = b.high;
  return true;
}

// The same test as mergeCID, with firstCode as the running number. A range that carries strings is
// kept apart, because its texts cannot be derived from an offset.
bool mergeUnicode(QXPDFCMap::UnicodeRange& a, const QXPDFCMap::UnicodeRange& b) {
  if (a.strings || b.strings || a.low.size() != b.low.size() || !follows(a.high, b.low)) return false;
  if (uint64_t(a.firstCode) + b.low.offsetFrom(a.low) != b.firstCode) return false;
  a.high = b.high;
  return true;
}

// The sort key of a table entry: ranges have low, single codes have code. The choice is made at
// compile time, so one sort function serves both kinds of table.
template <class T>
QXPDFCodeBytes lowOf(const T& e) {
  if constexpr (requires { e.low; }) return e.low;
  else return e.code;
}

// Sorts the whole table, but only after finding a step down in it. The seam between the older
// entries and those from index from on is compared in either case; neighbours inside the new part
// are compared only with everyPair, and otherwise their order is taken as given.
template <class T>
void sortIfNeeded(std::vector<T>& list, size_t from, bool everyPair) {
  bool unsorted = false;
  if (from > 0 && from < list.size() && QXPDFCodeBytes::compare(lowOf(list[from]), lowOf(list[from - 1])) < 0)
    unsorted = true;
  if (everyPair)
    for (size_t i = from + 1; i < list.size() && !unsorted; ++i)
      if (QXPDFCodeBytes::compare(lowOf(list[i]), lowOf(list[i - 1])) < 0) unsorted = true;
  // A stable sort leaves entries with equal codes in the order in which the program gave them.
  if (unsorted)
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
      return QXPDFCodeBytes::compare(lowOf(a), lowOf(b)) < 0;
    });
}

}  // namespace

// Runs the program as a stack machine: operands are pushed, and keywords consume them. A begin
// keyword pushes a marker, and the matching end keyword reads entries from the top of the stack
// down to that marker, so the last entry is met first. Errors are reported and parsing goes on;
// the result is null only if no keyword called for a CMap.
QXPtr<QXPDFObjectCMap> QXPDFParser::parseCMapProgram(uint32_t position, bool toUnicode) {
  setMode(PROGRAM_MODE);
  QXPtr<QXPDFCMap> cmap;
  // The begin keyword of the section being read, or QXPDFN_empty between sections.
  QXPDFNameEnum open = QXPDFN_empty;
  size_t sectionStart = 0;  // first slot (or first entry) of the open section
  size_t fill = 0;          // next slot, from the end, of a grown table
  bool listWarned = false, crossWarned = false;
  QXPDFReporter* r = reporter();
  auto w1194 = [&](int32_t pos, const std::string& text) {
    if (r) r->reportError(1194, pos, text);
  };
  auto create = [&] {
    if (!cmap) cmap = new QXPDFCMap();
  };

  for (;;) {
    const int32_t kind = lexer_->nextToken(QXPDFLexer::SKIP_COMMENTS);
    const int32_t pos = lexer_->getTokenPosition();
    if (kind == QXPDFTokenEnd || kind == QXPDFTokenNone) break;
    switch (kind) {
      case QXPDFTokenParenOpen: pushObject(parseLiteralString(pos)); continue;
      case QXPDFTokenLess: pushObject(parseHexString(pos)); continue;
      case QXPDFTokenBracketOpen: pushObject(parseArray(pos)); continue;
      case QXPDFTokenDictOpen: pushObject(parseDictionary(pos)); continue;
      case QXPDFTokenSlash: pushObject(parseName(pos, false)); continue;
      case QXPDFTokenDoubleSlash: pushObject(parseName(pos, true)); continue;
      case QXPDFTokenInteger: pushObject(new QXPDFObjectInteger(lexer_->getIntegerValue(), pos)); continue;
      case QXPDFTokenReal: pushObject(new QXPDFObjectReal(lexer_->getRealValue(), pos)); continue;
      case QXPDFTokenPercent: lexer_->skipLine(); continue;
      case QXPDFTokenKeyword: break;
      default:
        if (kind < QXPDFTokenNone && kind != QXPDFTokenDictClose) {
          if (kind == QXPDFTokenMalformed || kind == QXPDFTokenNameTooLong) w1194(pos, lexer_->tokenText());
          if (lexer_->bytesLeft() <= 0) break;
          continue;
        }
        // A stray '>>', for example, is reported here and dropped without touching the stack.
        w1194(pos, lexer_->tokenText());
        continue;
    }
    const std::string word = lexer_->tokenText();
    const QXPDFNameEnum atom = static_cast<QXPDFNameEnum>(QXPDFName(word));
    const QXPDFNameEnum sectionEnd = endOf(atom);
    const QXPDFNameEnum sectionBegin = beginOf(atom);

    if (sectionEnd != QXPDFN_empty) {  // a begin keyword
      // A section ahead of begincmap is reported but still read, into a CMap made for it.
      if (!cmap) {
        w1194(pos, word);
        create();
      }
      // Sections do not nest. The open one stays open, and the count given for the second stays on
      // the stack as an ordinary operand.
      if (open != QXPDFN_empty) {
        w1194(pos, word);
        continue;
      }
      open = atom;
      listWarned = crossWarned = false;
      // Without a count the section holds nothing, but it is still a section of its own:
      // an earlier section's slots are never filled from it.
      int64_t count = 0;
      if (stack_.empty()) warn(1191, 0);
      else count = popObject()->getInteger();
      // An entry takes at least one byte of program text, so the bytes left bound the count:
      // 2000000000 with 500 bytes to go adds at most 500 slots.
      count = std::min<int64_t>(count, lexer_->bytesLeft());
      // Makes the slots at once and fills them backwards, because the stack yields the last entry
      // first. With 10 entries present and a count of 3, sectionStart is 10 and fill starts at 13,
      // so entries go to slots 12, 11 and 10. A count of zero or less adds no slots.
      auto grow = [&](auto& table) {
        sectionStart = table.size();
        if (count > 0) table.resize(table.size() + static_cast<size_t>(count));
        fill = table.size();
      };
      switch (atom) {
        case QXPDFN_begincodespacerange: grow(cmap->codespaceRanges); break;
        case QXPDFN_begincidchar: grow(cmap->cidChars); break;
        case QXPDFN_beginnotdefchar: grow(cmap->notdefChars); break;
        case QXPDFN_beginnotdefrange: grow(cmap->notdefRanges); break;
        case QXPDFN_beginbfchar: grow(cmap->unicodeChars); break;
        // CID ranges and, below, Unicode ranges get no slots in advance: neighbours may merge, so
        // their number is known only at the end of the section.
        case QXPDFN_begincidrange: sectionStart = cmap->cidRanges.size(); break;
        default: sectionStart = cmap->unicodeRanges.size(); break;
      }
      // The marker goes on after the count has been popped, so that just the section's own
      // operands lie above it.
      pushObject(new QXPDFObjectKeyword(QXPDFName(atom), pos));
      continue;
    }

    if (sectionBegin != QXPDFN_empty) {  // an end keyword
      // An end keyword that does not match the open section is ignored, and the section stays
      // open.
      if (!cmap || open != sectionBegin) {
        w1194(pos, word);
        continue;
      }
      std::vector<QXPDFCMap::CIDRange> cidRanges;
      std::vector<QXPDFCMap::UnicodeRange> unicodeRanges;
      for (;;) {
        // The marker is gone, for instance because an operator inside the section popped it. The
        // entries read so far are kept.
        if (stack_.empty()) {
          w1194(pos, word);
          break;
        }
        if (isKeyword(stack_.back(), open)) {
          popObject();
          break;
        }
        const size_t n = stack_.size();
        // Counts from the top, 1 being the topmost object. It indexes with the n taken before the
        // entry is removed, so every at() must come before truncateObjects.
        auto at = [&](size_t fromTop) { return fromTop <= n ? stack_[n - fromTop] : QXPDFObjectPtr(); };
        bool ok = false;
        switch (open) {
          case QXPDFN_begincodespacerange:
            // The fill test ends the section when it holds more entries than its count allowed;
            // without it, --fill would run into the slots of earlier sections.
            ok = isStringObject(at(2)) && isStringObject(at(1)) && fill > sectionStart;
            if (ok) {
              auto& e = cmap->codespaceRanges[--fill];
              e.low.assign(at(2)->getString());
              e.high.assign(at(1)->getString());
              truncateObjects(static_cast<int32_t>(n - 2));
            }
            break;
          case QXPDFN_begincidchar:
          case QXPDFN_beginnotdefchar:
            ok = isStringObject(at(2)) && isIntegerObject(at(1)) && fill > sectionStart;
            if (ok) {
              auto& e = (open == QXPDFN_begincidchar ? cmap->cidChars : cmap->notdefChars)[--fill];
              e.code.assign(at(2)->getString());
              // The CID keeps its low 16 bits, so 65537 is stored as 1.
              e.cid = static_cast<uint16_t>(at(1)->getInteger());
              truncateObjects(static_cast<int32_t>(n - 2));
            }
            break;
          case QXPDFN_beginnotdefrange:
          case QXPDFN_begincidrange:
            // CID ranges are collected in a local list and need no free slot; notdef ranges go
            // straight into the grown table.
            ok = isStringObject(at(3)) && isStringObject(at(2)) && isIntegerObject(at(1)) &&
                 (open == QXPDFN_begincidrange || fill > sectionStart);
            if (ok) {
              QXPDFCMap::CIDRange e;
              e.low.assign(at(3)->getString());
              e.high.assign(at(2)->getString());
              e.cid = static_cast<uint16_t>(at(1)->getInteger());
              capRange(e.low, e.high);
              if (open == QXPDFN_begincidrange) cidRanges.push_back(std::move(e));
              else cmap->notdefRanges[--fill] = std::move(e);
              truncateObjects(static_cast<int32_t>(n - 3));
            }
            break;
          case QXPDFN_beginbfchar:
            ok = isStringObject(at(2)) && isStringObject(at(1)) && fill > sectionStart;
            if (ok) {
              auto& e = cmap->unicodeChars[--fill];
              e.code.assign(at(2)->getString());
              e.text = decodeUTF16BE(at(1)->getString());
              truncateObjects(static_cast<int32_t>(n - 2));
            }
            break;
          default: {  // bfrange
            QXPDFObjectPtr dst = at(1);
            ok = isStringObject(at(3)) && isStringObject(at(2)) && dst && (dst->isString() || dst->isArray());
            // Leaves the switch with ok still false, so the check after it reports the entry and
            // ends the section.
            if (!ok) break;
            QXPDFCMap::UnicodeRange e;
            e.low.assign(at(3)->getString());
            e.high.assign(at(2)->getString());
            capRange(e.low, e.high);
            bool keep = true;
            if (dst->isString()) {
              const UnicodeString text = decodeUTF16BE(dst->getString());
              // At most one code point can be stored as a number and counted up over the range.
              // Code points are counted, not UTF-16 units: <D83DDE00> is the single character
              // U+1F600, while <00660069> is two and is kept as a text. An empty text gives 0.
              if (text.countChar32() < 2) {
                e.firstCode = text.isEmpty() ? 0 : static_cast<uint32_t>(text.char32At(0));
              } else {
                e.strings = std::make_shared<std::vector<UnicodeString>>(1, text);
              }
            } else {
              const QXPDFObjectArray* array = static_cast<const QXPDFObjectArray*>(dst.get());
              // An empty array maps nothing, so the range is dropped, but its three operands are
              // still removed and the section goes on.
              if (array->size() == 0) {
                if (!listWarned) w1194(pos, word);
                listWarned = true;
                keep = false;
              } else {
                // The list holds no more texts than the array gives.
                e.strings = std::make_shared<std::vector<UnicodeString>>();
                // Stops at the first item that is not a string. The texts before it are kept, and
                // the range keeps its full bounds.
                for (int i = 0; i < array->size(); ++i) {
                  QXPDFObjectPtr item = array->getAt(i);
                  if (!item || !item->isString()) {
                    if (!listWarned) w1194(pos, word);
                    listWarned = true;
                    break;
                  }
                  e.strings->push_back(decodeUTF16BE(item->getString()));
                }
              }
            }
            // Reports a two-byte range whose first byte changes, such as <00F0> to <0110>, once
            // per section. The range is kept all the same.
            if (toUnicode && e.low.size() == 2 && e.high.size() == 2 && e.low.at(0) != e.high.at(0) &&
                !crossWarned) {
              w1194(pos, "endbfrange");
              crossWarned = true;
            }
            if (keep) unicodeRanges.push_back(std::move(e));
            truncateObjects(static_cast<int32_t>(n - 3));
            break;
          }
        }
        // An entry of the wrong shape ends the section. Entries already read are kept; the rest,
        // with the marker, stay on the stack.
        if (!ok) {
          w1194(pos, word);
          break;
        }
      }
      // Ranges were collected topmost first: append them in program order.
      if (open == QXPDFN_begincidrange) {
        // The size test comes first for two reasons: it keeps back() from being called on an empty
        // table, and it keeps the first range of a section from merging into an earlier section.
        auto& table = cmap->cidRanges;
        for (auto it = cidRanges.rbegin(); it != cidRanges.rend(); ++it)
          if (table.size() <= sectionStart || !mergeCID(table.back(), *it) || table.empty())
            table.push_back(std::move(*it));
        sortIfNeeded(table, sectionStart, false);
      } else if (open == QXPDFN_beginbfrange) {
        // Here a range may also merge into the last range of an earlier section. If all of them
        // do, the table does not grow past sectionStart and no sort takes place.
        auto& table = cmap->unicodeRanges;
        for (auto it = unicodeRanges.rbegin(); it != unicodeRanges.rend(); ++it)
          if (table.empty() || !mergeUnicode(table.back(), *it)) table.push_back(std::move(*it));
        sortIfNeeded(table, sectionStart, true);
      } else if (open == QXPDFN_begincidchar) {
        sortIfNeeded(cmap->cidChars, sectionStart, false);
      } else if (open == QXPDFN_beginbfchar) {
        sortIfNeeded(cmap->unicodeChars, sectionStart, true);
      } else if (open == QXPDFN_begincodespacerange) {
        // Code-space ranges keep program order.
      }
      open = QXPDFN_empty;
      continue;
    }

    switch (atom) {
      case QXPDFN_begincmap:
        // A second begincmap is reported and changes nothing, so the tables built so far survive.
        if (cmap) {
          w1194(pos, word);
          continue;
        }
        create();
        pushObject(new QXPDFObjectKeyword(QXPDFName(atom), pos));
        continue;
      case QXPDFN_endcmap: {
        if (!cmap) {
          w1194(pos, word);
          continue;
        }
        // Remembered so that an empty stack is reported once and not again by the checks below.
        const bool wasEmpty = stack_.empty();
        if (wasEmpty) w1194(pos, word);
        bool found = false;
        while (!stack_.empty())
          if (isKeyword(popObject(), QXPDFN_begincmap)) {
            found = true;
            break;
          }
        // The stack is now empty and held no begincmap, so the dictionary is not consulted.
        if (!wasEmpty && !found) {
          w1194(pos, word);
          continue;
        }
        // The CMap's name and writing mode come from the dictionary that is current at endcmap, so
        // the definitions must have run by then.
        if (QXPtr<QXPDFObjectDictionary> dict = currentDictionary()) {
          QXPDFObjectPtr name = context_ ? context_->getDictionaryValue(dict.get(), QXPDFN_CMapName)
                                         : dict->get(QXPDFN_CMapName);
          if (name && !name->getQXName().isEmpty()) cmap->cmapName = name->getQXName();
          QXPDFObjectPtr wmode = context_ ? context_->getDictionaryValue(dict.get(), QXPDFN_WMode)
                                          : dict->get(QXPDFN_WMode);
          if (wmode) cmap->wmode = wmode->isTrue() ? 1 : 0;
        } else if (!wasEmpty) {
          w1194(pos, word);
        }
        continue;
      }
      // Records the name of the other CMap and loads nothing here. A later usecmap replaces the
      // name; an operand without a name is reported and leaves it as it was.
      case QXPDFN_usecmap: {
        if (!cmap) {
          w1194(pos, word);
          create();
        }
        if (stack_.empty()) {
          warn(1191, 0);
          continue;
        }
        QXPDFObjectPtr operand = popObject();
        if (operand->getQXName().isEmpty()) w1194(pos, word);
        else cmap->useCMapName = QXPDFName(operand->getQXName());
        continue;
      }
      case QXPDFN_beginrearrangedfont:
      case QXPDFN_endrearrangedfont:
      case QXPDFN_beginusematrix:
      case QXPDFN_endusematrix:
      case QXPDFN_usefont:
        if (r) r->reportError(2999, pos, QXPDFName(atom));
        continue;
      // Stays on the stack as an operand instead of being run, as in the usual closing line
      // "CMapName currentdict /CMap defineresource pop".
      case QXPDFN_CMapName:
        pushObject(new QXPDFObjectKeyword(QXPDFName(atom), pos));
        continue;
      case QXPDFN_CIDSystemInfo:
        // Handles CIDSystemInfo written without its slash right after begincmap. Everything up to
        // a bare CMapName is skipped, and that word is pushed as a name, as if it had its slash.
        if (!stack_.empty() && isKeyword(stack_.back(), QXPDFN_begincmap)) {
          if (strict()) w1194(pos, word);
          bool found = false;
          for (;;) {
            const int32_t k = lexer_->nextToken(QXPDFLexer::SKIP_COMMENTS);
            if (k == QXPDFTokenEnd || k == QXPDFTokenNone) break;
            // Strings and names are read whole, so that "CMapName" inside a string or after a
            // slash does not end the skip.
            if (k == QXPDFTokenParenOpen) lexer_->readLiteralString(false);
            else if (k == QXPDFTokenLess) lexer_->readHexString();
            else if (k == QXPDFTokenSlash) lexer_->readName();
            else if (k == QXPDFTokenKeyword && lexer_->tokenText() == "CMapName") {
              pushObject(new QXPDFObjectName(std::string("CMapName"), lexer_->getTokenPosition()));
              found = true;
              break;
            }
          }
          if (!found) w1194(lexer_->getTokenPosition(), "CIDSystemInfo");
          continue;
        }
        break;
      default:
        break;
    }
    // All other words, such as those that build the dictionary, go to the parser's general
    // operators.
    if (!executeOperator(word, pos, true)) w1194(pos, word);
  }
  if (!cmap) return nullptr;
  return new QXPDFObjectCMap(QXPtr<QXRCObject>(cmap.get()), position);
}

}  // namespace QXPDFNS
