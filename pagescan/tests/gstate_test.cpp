// ExtGState records, soft masks and halftones against qpdf's view of the dictionaries
// (gstate.keys, from `qpdf --json`), and the alphas gs gives paths and text against
// `mutool draw -F trace` (gstate.trace).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content.h"
#include "qpdf_json.h"
#include "test_support.h"

namespace {

using pstest::Jv;
using pstest::parseJson;

// gstate.keys: owner ("GS1", "mask 40", ...) -> key -> value, in file order.
std::map<std::string, std::vector<Jv::Entry>> readKeys() {
  // A line is an owner, a key and a JSON value. An owner starting with mask, group or halftone
  // takes the following number into its name, so "mask 40 S ..." is filed under "mask 40" with key
  // S, while "GS1 LW ..." is filed under "GS1".
  std::map<std::string, std::vector<Jv::Entry>> out;
  std::istringstream in(pstest::readFile(pstest::dataPath("gstate/gstate.keys")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string owner, key;
    words >> owner;
    if (owner == "mask" || owner == "group" || owner == "halftone") {
      std::string n;
      words >> n;
      owner += " " + n;
    }
    words >> key;
    // The value may contain spaces, as arrays and dictionaries do, so what is left of the line
    // goes to the JSON parser whole instead of being read word by word.
    std::string rest;
    std::getline(words, rest);
    size_t i = 0;
    out[owner].push_back({key, parseJson(rest, i)});
  }
  return out;
}

// Gives the record's code for a rendering intent: its place in the list plus one, so "/Saturation"
// at index 2 gives 3. A name outside the list gives 0. The order of the list is therefore part of
// the expected values.
int32_t intentCode(const std::string& name) {
  const char* names[] = {"/AbsoluteColorimetric", "/RelativeColorimetric", "/Saturation", "/Perceptual"};
  for (int32_t i = 0; i < 4; ++i)
    if (name == names[i]) return i + 1;
  return 0;
}

// Opens the fixture when constructed; page() then begins the file and one page and gathers its
// paths and text in the order they are handed out. The tests go on using d->doc afterwards for
// lookups, so the object has to outlive them.
struct GstateDoc {
  std::unique_ptr<pstest::OpenDoc> d = pstest::openFile(pstest::dataPath("gstate/gstate.pdf"));
  std::vector<PdfItemTD> items;
  void page(int32_t n) {
    ASSERT_EQ(d->rc, 0);
    ASSERT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
    ASSERT_EQ(Pdf_PageBegin(d->doc, &n, 0), 0);
    items.clear();
    PdfItemTD item;
    // The loop header has no increment because Pdf_GetContent gets index by address and moves it
    // on. The bound of 1000 stops the walk if no end item comes.
    for (int32_t index = 0; index < 1000;) {
      ASSERT_EQ(Pdf_GetContent(d->doc, &item, &index), 0);
      if (item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END) break;
      if (item.kind == PDF_ITEM_PATH || item.kind == PDF_ITEM_TEXT) items.push_back(item);
    }
  }
};

// The page's holder object: ExtGStates written in place in page 1's resources.
constexpr int32_t kPageObject = 10;

// Every page-1 ExtGState read field by field against qpdf's keys.
TEST(Gstate, RecordsEqualQpdfKeys) {
  GstateDoc g;
  g.page(1);
  PdfDocTD* doc = g.d->doc;
  PdfPageContentTD& page = Pdf_PageContent(doc);
  const auto keys = readKeys();
  int checked = 0;
  for (const auto& [owner, list] : keys) {
    // The key file also holds mask, group and halftone owners, which the other tests read; here
    // just the owners that begin with "GS" are compared.
    if (owner.rfind("GS", 0) != 0) continue;
    const PdfExtGStateEntryTD* e = Pdf_FindExtGState(doc, page, owner);
    if (owner == "GS7") {
      // Its halftone has no known type: the dictionary gives no entry.
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr) << owner;
    const PdfExtGStateTD& r = e->record;
    EXPECT_EQ(e->owner, 1) << owner;
    // Collects the flag of each key met in the file, to be compared with the record's own flags
    // once the keys are done.
    uint32_t bits = 0;
    // A function key: (-1, 0) for a name, the object's number, or (page object, n) for
    // one written in place, stored with qpdf's exponent.
    auto expectKey = [&](const PdfFunctionKeyTD& k, const Jv& v) {
      if (v.isName()) {
        EXPECT_EQ(k.number, -1);
        EXPECT_EQ(k.second, 0);
      } else if (v.isRef()) {
        EXPECT_EQ(k.number, v.refNumber());
        EXPECT_EQ(k.second, 0);
      } else {
        // A function written in place has no object number of its own, so its key carries the
        // number of the object that holds it, here the page, and the second number tells apart the
        // functions in that holder.
        EXPECT_EQ(k.number, kPageObject);
        // The caller reaches it by its key.
        int32_t type = -1;
        // The key is tried out by fetching the function with it. Type 2 is PDF's exponential
        // function, and its /N must be the exponent qpdf shows, which proves that the key leads to
        // this function and not to another one of the same holder.
        PdfFunctionBlockTD f;
        ASSERT_EQ(Pdf_GetFunction(doc, k.number, k.second, &type, &f), 0);
        EXPECT_EQ(type, 2);
        for (const auto& [fk, fv] : v.entries)
          if (fk == "/N") { EXPECT_FLOAT_EQ(f.exponential.exponent, fv.number); }
      }
    };
    for (const auto& [key, v] : list) {
      SCOPED_TRACE(owner + " " + key);
      // Counts the keys gone through, including those that no branch below compares.
      ++checked;
      if (key == "LW") {
        EXPECT_FLOAT_EQ(r.lineWidth, v.number);
        bits |= PDF_GS_LW;
      }
      else if (key == "LC") {
        EXPECT_EQ(r.lineCap, v.number);
        bits |= PDF_GS_LC;
      }
      else if (key == "LJ") {
        EXPECT_EQ(r.lineJoin, v.number);
        bits |= PDF_GS_LJ;
      }
      else if (key == "ML") {
        EXPECT_FLOAT_EQ(r.miterLimit, v.number);
        bits |= PDF_GS_ML;
      }
      else if (key == "FL") {
        EXPECT_FLOAT_EQ(r.flatness, v.number);
        bits |= PDF_GS_FL;
      }
      else if (key == "SM") {
        EXPECT_FLOAT_EQ(r.smoothness, v.number);
        bits |= PDF_GS_SM;
      }
      else if (key == "CA") {
        EXPECT_FLOAT_EQ(r.strokeAlpha, v.number);
        bits |= PDF_GS_CA;
      }
      else if (key == "ca") {
        EXPECT_FLOAT_EQ(r.fillAlpha, v.number);
        bits |= PDF_GS_CA_FILL;
      }
      else if (key == "OPM") EXPECT_EQ(r.overprintMode, v.number);
      else if (key == "OP") {
        EXPECT_EQ(r.strokeOverprint, v.number);
        bits |= PDF_GS_OP;
      }
      else if (key == "op") {
        EXPECT_EQ(r.fillOverprint, v.number);
        bits |= PDF_GS_OP_FILL;
      }
      else if (key == "SA") {
        EXPECT_EQ(r.strokeAdjust, v.number);
        bits |= PDF_GS_SA;
      }
      else if (key == "AIS") {
        EXPECT_EQ(r.alphaIsShape, v.number);
        bits |= PDF_GS_AIS;
      }
      else if (key == "TK") {
        EXPECT_EQ(r.textKnockout, v.number);
        bits |= PDF_GS_TK;
      }
      else if (key == "RI") {
        EXPECT_EQ(r.intent, intentCode(v.text));
        bits |= PDF_GS_RI;
      }
      else if (key == "D") {
        const auto& lengths = v.items[0].items;
        // The record keeps at most six dash lengths, so an array of eight is expected as dashCount
        // 6 with its first six values. The assertion also bounds the loop below to entries that
        // exist in both lists.
        ASSERT_EQ(r.dashCount, static_cast<int32_t>(std::min<size_t>(lengths.size(), 6)));
        for (int32_t i = 0; i < r.dashCount; ++i) EXPECT_FLOAT_EQ(r.dash[i], lengths[static_cast<size_t>(i)].number);
        EXPECT_FLOAT_EQ(r.dashPhase, v.items[1].number);
        bits |= PDF_GS_D;
      } else if (key == "Font") {
        if (v.kind == Jv::kArray) {
          EXPECT_EQ(r.fontObject, v.items[0].refNumber());
          EXPECT_FLOAT_EQ(r.fontSize, v.items[1].number);
          // One key sets two flags, since the array gives both the font object and its size.
          bits |= PDF_GS_FONT | PDF_GS_FONT_SIZE;
        }
      } else if (key == "BM") {
        // BM may be one name or an array of names. A name whose code is 0 is left out on both
        // sides, so an array of one unknown and one known name is expected as a single code.
        // substr(1) drops the slash.
        std::vector<int32_t> codes;
        if (v.kind == Jv::kArray) {
          for (const Jv& n : v.items)
            if (int32_t c = Pdf_BlendModeCode(n.text.substr(1))) codes.push_back(c);
        } else if (int32_t c = Pdf_BlendModeCode(v.text.substr(1))) {
          codes.push_back(c);
        }
        ASSERT_TRUE(r.blendModes);
        EXPECT_EQ(*r.blendModes, codes);
        bits |= PDF_GS_BM;
      } else if (key == "SMask") {
        if (v.isName()) {
          // A name in place of a mask dictionary is stored as -1 and sets no flag, so a record can
          // tell it from a key that is absent. HT below follows the same rule.
          EXPECT_EQ(r.softMask, -1);
        } else {
          // A mask written in place is identified by the object that holds it, which for this page
          // is object 10.
          EXPECT_EQ(r.softMask, v.isRef() ? v.refNumber() : kPageObject);
          bits |= PDF_GS_SMASK;
        }
      } else if (key == "HT") {
        if (v.isName()) {
          EXPECT_EQ(r.halftone, -1);
        } else {
          EXPECT_EQ(r.halftone, v.refNumber());
          bits |= PDF_GS_HT;
        }
      } else if (key == "BG" || key == "BG2" || key == "UCR" || key == "UCR2") {
        // The four keys share one check but have separate fields and flags, so a value stored
        // under its neighbour, such as BG2 in the field of BG, shows up as a wrong key or a wrong
        // flag.
        const PdfFunctionKeyTD k = key == "BG" ? r.blackGeneration : key == "BG2" ? r.blackGeneration2
                                   : key == "UCR" ? r.undercolour : r.undercolour2;
        expectKey(k, v);
        bits |= key == "BG" ? PDF_GS_BG : key == "BG2" ? PDF_GS_BG2 : key == "UCR" ? PDF_GS_UCR : PDF_GS_UCR2;
      } else if (key == "TR") {
        ASSERT_TRUE(r.transfer);
        // A single function or name is treated as a list of one, so the loop below serves both
        // forms.
        std::vector<Jv> elements = v.kind == Jv::kArray ? v.items : std::vector<Jv>{v};
        // The key file gives just the reference for this value, so the elements are written out
        // here. They are made as strings in qpdf's notation, which lets expectKey ask them for a
        // name or a reference like parsed values.
        if (v.isRef() && v.refNumber() == 63) {
          // An array object of functions: qpdf's view of object 63.
          elements.clear();
          for (const char* t : {"60 0 R", "61 0 R", "/Identity", "62 0 R"}) {
            Jv e;
            e.kind = Jv::kString;
            e.text = t;
            elements.push_back(e);
          }
        }
        // Transfer keys are stored in groups of four: the count is rounded up, so 1 element gives
        // (1 + 3) / 4 * 4 = 4 entries and 5 would give 8. The entries past the last element must
        // be (0, 0), which differs from the (-1, 0) of a name.
        ASSERT_EQ(r.transfer->size(), (elements.size() + 3) / 4 * 4);
        for (size_t i = 0; i < r.transfer->size(); ++i) {
          SCOPED_TRACE(i);
          if (i < elements.size()) {
            expectKey((*r.transfer)[i], elements[i]);
          } else {
            EXPECT_EQ((*r.transfer)[i].number, 0);
            EXPECT_EQ((*r.transfer)[i].second, 0);
          }
        }
        bits |= PDF_GS_TR;
      } else if (key == "TR2") {
        ASSERT_TRUE(r.transfer2);
        ASSERT_EQ(r.transfer2->size(), 4u);
        for (const PdfFunctionKeyTD& k : *r.transfer2) EXPECT_EQ(k.number, -1);
        bits |= PDF_GS_TR2;
      }
    }
    // An exact comparison: a flag set without its key fails just as a missing one does. OPM adds
    // no bit above, so it must not raise a flag of its own.
    EXPECT_EQ(r.flags, bits) << owner;
    // Without CA or ca in the dictionary the alpha must read as fully opaque, not as zero.
    if (!(bits & PDF_GS_CA)) { EXPECT_FLOAT_EQ(r.strokeAlpha, 1.0f) << owner; }
    if (!(bits & PDF_GS_CA_FILL)) { EXPECT_FLOAT_EQ(r.fillAlpha, 1.0f) << owner; }
  }
  // Guards against a pass with nothing compared, as an empty or wrongly split key file would give.
  EXPECT_GT(checked, 40);
}

TEST(Gstate, SoftMasksEqualQpdfKeys) {
  GstateDoc g;
  g.page(1);
  PdfDocTD* doc = g.d->doc;
  PdfPageContentTD& page = Pdf_PageContent(doc);
  // The states that carry a mask are looked up before the tables are counted, so that their masks
  // have been read by then.
  for (const char* n : {"GS2", "GS4", "GS5", "GS9"}) ASSERT_NE(Pdf_FindExtGState(doc, page, n), nullptr) << n;
  const auto keys = readKeys();
  const auto& tables = Pdf_GStateTables(doc);
  // GS2 and GS4 share mask 40; GS9 names 43; GS5 holds one in place.
  int shared = 0;
  // Adds 1 for each record of object 40. Two states name it, so a sum of 2 would mean that it was
  // stored once per use.
  for (const auto& m : tables.softMasks) shared += m.identifier == 40;
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(tables.softMasks.size(), 3u);
  // Compares one mask with its keys, first through the public call and then through the internal
  // record, which also holds the group's attributes and stream. holder is the object that a
  // transfer function written in place is filed under.
  auto check = [&](int32_t id, const std::vector<Jv::Entry>& list, const PdfRefTD& holder) {
    SCOPED_TRACE(id);
    PdfSoftMaskTD sm;
    // 99 is a marker: if it is still there after the call, the record was not filled in.
    sm.subtype = 99;
    ASSERT_EQ(Pdf_GetSoftMask(doc, id, &sm), 0);
    EXPECT_NE(sm.subtype, 99);
    // Stays (-1, -1) when the mask has no TR. Otherwise the first number is the function's object,
    // or the holder's when it is written in place, and the second is 0.
    int32_t transfer[2] = {-1, -1};
    for (const auto& [key, v] : list) {
      if (key == "S") EXPECT_EQ(sm.subtype, v.text == "/Alpha" ? 1 : 2);
      else if (key == "G") EXPECT_EQ(sm.groupObject, v.refNumber());
      else if (key == "TR") transfer[0] = v.isRef() ? v.refNumber() : holder.objectNumber, transfer[1] = 0;
      else if (key == "BC") {
        ASSERT_EQ(sm.backdropCount, static_cast<int32_t>(v.items.size()));
        for (size_t i = 0; i < v.items.size() && i < 4; ++i) EXPECT_FLOAT_EQ(sm.backdropComponents[i], v.items[i].number);
        // The backdrop is also kept as three components. Three values are taken as they are and
        // one gray value is repeated, so [0.5] gives 0.5, 0.5, 0.5; any other count is expected as
        // zeros.
        for (int i = 0; i < 3; ++i) {
          const double want = v.items.size() == 3 ? v.items[static_cast<size_t>(i)].number
                              : v.items.size() == 1 ? v.items[0].number : 0;
          EXPECT_FLOAT_EQ(sm.backdrop[i], want);
        }
      }
    }
    EXPECT_EQ(sm.transferObject[0], transfer[0]);
    EXPECT_EQ(sm.transferObject[1], transfer[1]);
    // The group's attributes, box, matrix and stream.
    const PdfSoftMaskRecTD* rec = nullptr;
    for (const auto& m : tables.softMasks)
      if (m.identifier == id) rec = &m;
    ASSERT_NE(rec, nullptr);
    const auto& group = keys.at("group " + std::to_string(sm.groupObject));
    int32_t knockout = 0, isolated = 0;
    for (const auto& [key, v] : group) {
      if (key == "S") EXPECT_EQ("/" + rec->groupSubtype, v.text);
      else if (key == "CS") EXPECT_EQ("/" + rec->groupColourSpace, v.text);
      else if (key == "K") knockout = static_cast<int32_t>(v.number);
      else if (key == "I") isolated = static_cast<int32_t>(v.number);
    }
    EXPECT_EQ(rec->knockout, knockout);
    EXPECT_EQ(rec->isolated, isolated);
    const std::string stream(rec->groupStream.begin(), rec->groupStream.end());
    // The stream is compared as plain text, so the record must hold the group's content already
    // decoded.
    EXPECT_EQ(stream, sm.groupObject == 41 ? "0 0 100 50 re f" : "0 0 10 10 re f");
    if (sm.groupObject == 41) {
      EXPECT_FLOAT_EQ(rec->groupBox[2], 100);
      // Element 4 of a PDF matrix is the horizontal shift.
      EXPECT_FLOAT_EQ(rec->groupMatrix[4], 5);
    } else {
      EXPECT_EQ(rec->groupDictionary.objectNumber, 44);  // /Group by reference
    }
  };
  check(40, keys.at("mask 40"), {40, 0});
  check(43, keys.at("mask 43"), {43, 0});
  // GS5's mask stands in the page object; its keys came with GS5's value.
  std::vector<Jv::Entry> inPlace;
  for (const auto& [key, v] : keys.at("GS5"))
    if (key == "SMask") inPlace = v.entries;
  // Keys inside a JSON value keep their slash, while the keys that stand on lines of their own
  // have none. Dropping it lets check() match "S", "G" and the rest in both cases.
  for (auto& [key, v] : inPlace) key = key.substr(1);
  check(kPageObject, inPlace, {kPageObject, 0});
  // Nothing for an unknown identifier: the record is left.
  PdfSoftMaskTD untouched;
  // The call reports success for an unknown identifier, so the marker 7 is the one way to see that
  // nothing was written.
  untouched.subtype = 7;
  EXPECT_EQ(Pdf_GetSoftMask(doc, 999, &untouched), 0);
  EXPECT_EQ(untouched.subtype, 7);
  EXPECT_EQ(Pdf_GetSoftMask(nullptr, 40, &untouched), PDF_ERR_ARGUMENT);
}

TEST(Gstate, HalftonesEqualQpdfKeys) {
  GstateDoc g;
  g.page(1);
  PdfDocTD* doc = g.d->doc;
  PdfPageContentTD& page = Pdf_PageContent(doc);
  // Looking up the states reads the halftones they name. The results are not checked here because
  // GS7 gives no entry, although its halftone still lands in the table examined at the end.
  for (const char* n : {"GS2", "GS4", "GS6", "GS7", "GS8", "GS9", "GS10"}) Pdf_FindExtGState(doc, page, n);
  const auto keys = readKeys();
  for (int id : {50, 51, 52, 53, 55, 56, 57}) {
    SCOPED_TRACE(id);
    // No halftone type is negative, so a type that the call left alone cannot match the file.
    int32_t type = -5;
    PdfHalftoneTD h;
    ASSERT_EQ(Pdf_GetHalftone(doc, id, &type, &h), 0);
    std::map<std::string, Jv> k;
    for (const auto& [key, v] : keys.at("halftone " + std::to_string(id))) k[key] = v;
    ASSERT_EQ(type, k.at("HalftoneType").number);
    auto name = [&](const char* got) {
      // HalftoneName is a string, not a name: the two characters dropped are the marker qpdf puts
      // before a string's text. A halftone without the key must give an empty name.
      const std::string want = k.count("HalftoneName") ? k.at("HalftoneName").text.substr(2) : "";
      EXPECT_STREQ(got, want.c_str());
    };
    auto transfer = [&](const int32_t* t) {
      // Just a reference gives a number here; a name such as /Identity and a missing key both read
      // as 0.
      const bool ref = k.count("TransferFunction") && k.at("TransferFunction").isRef();
      EXPECT_EQ(t[0], ref ? k.at("TransferFunction").refNumber() : 0);
      EXPECT_EQ(t[1], 0);
    };
    if (type == 1) {
      name(h.type1.name);
      EXPECT_FLOAT_EQ(h.type1.frequency, k.at("Frequency").number);
      EXPECT_FLOAT_EQ(h.type1.angle, k.at("Angle").number);
      const Jv& spot = k.at("SpotFunction");
      // A spot function given by name is stored as its code; one given as a function object leaves
      // the code at 0.
      EXPECT_EQ(h.type1.spotFunction, spot.isName() ? Pdf_SpotFunctionCode(spot.text.substr(1)) : 0);
      EXPECT_EQ(h.type1.accurateScreens, k.count("AccurateScreens") ? k.at("AccurateScreens").number : 0);
      transfer(h.type1.transfer);
    } else if (type == 5) {
      name(h.type5.name);
      ASSERT_EQ(h.type5.componentCount, 3);
      for (int i = 0; i < 3; ++i) {
        const PdfHalftoneComponentTD& c = h.type5.components[i];
        // The colorant's name comes from the record and is looked up in the dictionary, so the
        // order of components is free, but a name that the file does not have throws and fails the
        // test. A halftone written in place has object number 0.
        const Jv& v = k.at(c.colorant);
        EXPECT_EQ(c.objectNumber, v.isRef() ? v.refNumber() : 0) << c.colorant;
      }
      // Default is kept apart from the components, which is why the count above is 3 without it.
      EXPECT_EQ(h.type5.defaultObject, k.at("Default").refNumber());
    } else if (type == 6) {
      name(h.type6.name);
      EXPECT_EQ(h.type6.width, k.at("Width").number);
      EXPECT_EQ(h.type6.height, k.at("Height").number);
      transfer(h.type6.transfer);
    } else if (type == 10) {
      name(h.type10.name);
      EXPECT_EQ(h.type10.xSquare, k.at("Xsquare").number);
      EXPECT_EQ(h.type10.ySquare, k.at("Ysquare").number);
    } else if (type == 16) {
      name(h.type16.name);
      EXPECT_EQ(h.type16.width, k.at("Width").number);
      EXPECT_EQ(h.type16.height2, k.at("Height2").number);
      EXPECT_EQ(h.type16.width2, k.at("Width2").number);
    }
  }
  // Each object once: 50 is named by GS2 and GS4; 54 (no known type) stays with type 0.
  int count50 = 0, type54 = -1;
  for (const auto& h : Pdf_GStateTables(doc).halftones) {
    count50 += h.objectNumber == 50;
    if (h.objectNumber == 54) type54 = h.type;
  }
  EXPECT_EQ(count50, 1);
  EXPECT_EQ(type54, 0);
}

// Alphas of the painted paths and text outside soft-mask groups, page by page.
std::vector<std::vector<float>> traceAlphas() {
  std::vector<std::vector<float>> pages;
  std::istringstream in(pstest::readFile(pstest::dataPath("gstate/gstate.trace")));
  std::string line;
  int maskDepth = 0;
  while (std::getline(in, line)) {
    // On a blank line the search gives npos, which substr would answer with an exception; the
    // minimum turns it into the line's length and so into an empty string.
    const std::string t = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (t.rfind("<page ", 0) == 0) pages.emplace_back();
    // A depth and not a switch, because masks can nest: painting counts again only when the
    // outermost one has closed.
    if (t.rfind("<clip_mask", 0) == 0) ++maskDepth;
    if (t.rfind("</clip_mask", 0) == 0) --maskDepth;
    if (maskDepth == 0 && (t.rfind("<fill_path", 0) == 0 || t.rfind("<fill_text", 0) == 0)) {
      const size_t at = t.find(" alpha=\"");
      // A missing attribute means opaque. Otherwise the number starts 8 characters on, the length
      // of the text searched for, and strtof stops at the closing quote.
      pages.back().push_back(at == std::string::npos ? 1.0f : std::strtof(t.c_str() + at + 8, nullptr));
    }
  }
  return pages;
}

TEST(Gstate, GsGivesPathsAndTextTheAlphasAnOutsideReaderShows) {
  const auto alphas = traceAlphas();
  ASSERT_EQ(alphas.size(), 3u);
  // The trace has three pages; the third paints through a pattern and has its own test below.
  for (int32_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    GstateDoc g;
    g.page(n);
    // Drawing order: paths and text as painted.
    std::sort(g.items.begin(), g.items.end(), [](const PdfItemTD& a, const PdfItemTD& b) {
      return a.itemNumber < b.itemNumber;
    });
    const auto& want = alphas[static_cast<size_t>(n - 1)];
    ASSERT_EQ(g.items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const PdfItemTD& it = g.items[i];
      float fill;
      if (it.kind == PDF_ITEM_TEXT) {
        fill = it.body.text.state.scales[1];
      } else {
        // words holds integers, and this one carries the bits of the fill alpha, so they are
        // copied into a float; a cast would convert the integer's value instead. For text the
        // alpha is a float already.
        std::memcpy(&fill, &it.body.path.state.words[3], sizeof fill);
      }
      // In a form the outside reader replaces the alpha; here the form's alpha multiplies
      // into the one in force where it was invoked (0.25), once however often gs runs.
      const bool inForm = n == 1 && (i == 10 || i == 11);
      // For the two paths inside the form, a trace value of 0.5 is expected here as 0.25 * 0.5 =
      // 0.125.
      EXPECT_NEAR(fill, inForm ? 0.25f * want[i] : want[i], 1e-5) << i;
    }
  }
}

TEST(Gstate, PathsCarryTheSoftMaskAndBlendModes) {
  GstateDoc g;
  g.page(1);
  // Paths after GS1 GS0 GS2 GS3 GS4 GS5: soft mask, blend-mode count and first code.
  const int32_t want[6][3] = {{0, 1, 2}, {0, 1, 2}, {40, 1, 3}, {-1, 0, 0}, {40, 0, 0}, {kPageObject, 1, 16}};
  for (int i = 0; i < 6; ++i) {
    const PdfPathStateTD& st = g.items[static_cast<size_t>(i)].body.path.state;
    EXPECT_EQ(st.words[5], want[i][0]) << i;
    EXPECT_EQ(st.words[6], want[i][1]) << i;
    EXPECT_EQ(st.words[7], want[i][2]) << i;
  }
  // GS7 reads as nothing: its stroke alpha 0.1 never arrives (GS4's 0.75 stays).
  float strokeAlpha;
  std::memcpy(&strokeAlpha, &g.items[7].body.path.state.words[2], sizeof strokeAlpha);
  EXPECT_FLOAT_EQ(strokeAlpha, 0.75f);
}

}  // namespace

namespace {

// A tiling cell's gs names the cell's own ExtGState: the alpha the outside reader
// paints the tile with.
TEST(Gstate, PatternCellTakesItsOwnExtGState) {
  const auto alphas = traceAlphas();
  ASSERT_EQ(alphas.size(), 3u);
  // The trace shows the tile's fill as the single painted path of page 3.
  ASSERT_EQ(alphas[2].size(), 1u);
  GstateDoc g;
  g.page(3);
  ASSERT_EQ(g.items.size(), 1u);
  EXPECT_EQ(g.items[0].body.path.state.fill.space, 11);
  // Turns content reading to the cell of pattern object 70: the same Pdf_GetContent that gave the
  // page's items now gives the cell's, until Pdf_PatternEnd. The index starts again from 0 for it.
  ASSERT_EQ(Pdf_PatternBegin(g.d->doc, 70), 0);
  PdfItemTD item;
  std::vector<float> fills;
  for (int32_t index = 0; index < 100;) {
    ASSERT_EQ(Pdf_GetContent(g.d->doc, &item, &index), 0);
    if (item.kind >= 254) break;
    float fill;
    std::memcpy(&fill, &item.body.path.state.words[3], sizeof fill);
    if (item.kind == PDF_ITEM_PATH) fills.push_back(fill);
  }
  ASSERT_EQ(fills.size(), 2u);
  // The cell paints two paths, and the second is the one matched with the trace.
  EXPECT_FLOAT_EQ(fills[1], alphas[2][0]);
  EXPECT_EQ(Pdf_PatternEnd(g.d->doc), 0);
}

}  // namespace
