// Colour spaces: each painted path of a page gets the space and operands the outside
// reader lists (`mutool draw -F trace`) and the RGB worked by the fixture script (ICC
// colours by lcms2's transicc); conversions and the space reader's edge cases.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

#include <cmath>
#include <cstring>
#include <sstream>

#include "colour.h"
#include "content.h"
#include "pdf_builder.h"
#include "qpdf_json.h"
#include "test_support.h"
#include "trace_reader.h"

namespace {

struct PagePaths {
  std::vector<PdfItemTD> items;
};

// The page is left open on return, so the caller reads what it needs from the items and then calls
// Pdf_PageEnd. The items come in drawing order, and the tests rely on that to match them to
// fixture entries by position.
std::vector<PdfItemTD> pathItems(PdfDocTD* doc, int32_t number) {
  std::vector<PdfItemTD> out;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can't be used in a function that
  // returns a value.
  EXPECT_EQ(Pdf_PageBegin(doc, &number, 0), 0);
  PdfItemTD item{};
  int32_t index = 0;
  // The loop never changes index itself: Pdf_GetContent has to move it on. The guard turns a
  // reader that never reports an end into a finished loop instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    // A failed call ends the list just as an end item does and reports nothing here, so a list cut
    // short shows only in the caller's check of its size.
    if (Pdf_GetContent(doc, &item, &index) != 0 || item.kind == PDF_ITEM_PAGE_END || item.kind == PDF_ITEM_LAST_END)
      break;
    if (item.kind == PDF_ITEM_PATH) out.push_back(item);
  }
  return out;
}

// An operand is kept as the bit pattern of a float from words[2] on, after the space's id in
// words[0] and the operand count in words[1]. Copying the bytes reads it without an aliasing cast.
// The index i must be below words[1].
float colourValue(const PdfColorTD& c, int i) {
  float f;
  std::memcpy(&f, &c.words[2 + i], sizeof f);
  return f;
}

// The space name the outside reader prints for a kind (CIE-based and ICC spaces as
// the device space they are drawn in).
std::string traceSpaceOf(const PdfColorTD& c) {
  // The names that end in an open parenthesis are prefixes: the reader prints the space's details
  // after them, so the caller compares only as many characters as are returned here. An ICC colour
  // has no name of its own and is told by its operand count, one being gray.
  switch (c.space) {
    case PDF_CS_GRAY: case PDF_CS_CALGRAY: return "DeviceGray";
    case PDF_CS_RGB: case PDF_CS_CALRGB: return "DeviceRGB";
    case PDF_CS_CMYK: return "DeviceCMYK";
    case PDF_CS_LAB: return "Lab";
    case PDF_CS_ICC: return c.words[1] == 1 ? "DeviceGray" : "DeviceRGB";
    case PDF_CS_INDEXED: return "Indexed(";
    case PDF_CS_SEPARATION: return "Separation(";
    case PDF_CS_DEVICEN: return "DeviceN(";
    default: return "?";
  }
}

// Three lists are walked in step: the page's path items, the trace entries and the fixture's lines
// of kind, red, green and blue. Nothing but position ties them together, so a difference in size
// or kind stops the test before unrelated colours are compared.
TEST(Colour, PathsEqualTheOutsideReaderAndTheFormulas) {
  auto open = pstest::openFile(pstest::dataPath("colour/spaces.pdf"));
  ASSERT_EQ(open->rc, 0);
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  const auto trace = pstest::readTrace(pstest::readFile(pstest::dataPath("colour/spaces.trace")));
  ASSERT_EQ(trace.size(), 1u);
  std::istringstream rgbIn(pstest::readFile(pstest::dataPath("colour/spaces.rgb")));
  const auto items = pathItems(open->doc, 1);
  ASSERT_EQ(items.size(), trace[0].size());
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& t = trace[0][i];
    // Declared afresh for each path: if the fixture runs out of lines, the kind stays empty and
    // the comparison with the trace's kind stops the test.
    std::string kind;
    float rgb[3];
    rgbIn >> kind >> rgb[0] >> rgb[1] >> rgb[2];
    ASSERT_EQ(kind, t.kind) << i;
    const PdfGraphicTD& g = items[i].body.path;
    const PdfColorTD& c = kind == "fill" ? g.state.fill : g.state.stroke;
    const std::string space = traceSpaceOf(c);
    EXPECT_EQ(t.space.compare(0, space.size(), space), 0) << i << ": " << t.space << " for kind " << c.space;
    // Fatal, because the loop below reads one operand from the item for each one in the trace.
    ASSERT_EQ(static_cast<size_t>(c.words[1]), t.colour.size()) << i;
    for (size_t k = 0; k < t.colour.size(); ++k) {
      float v = colourValue(c, static_cast<int>(k));
      // The reader lists an index, clamped to the table, divided by 255.
      if (c.space == PDF_CS_INDEXED) v = std::min(v, std::stof(t.space.substr(8))) / 255.0f;
      // and a and b of Lab clamped to the range.
      if (c.space == PDF_CS_LAB && k > 0) v = std::min(std::max(v, -128.0f), 127.0f);
      EXPECT_NEAR(v, t.colour[k], 1e-4) << i;
    }
    // The converted colour gets a wider tolerance than the operands, yet one still below a single
    // 8-bit level (1/255 is about 0.0039).
    EXPECT_NEAR(c.red, rgb[0], 0.003) << i;
    EXPECT_NEAR(c.green, rgb[1], 0.003) << i;
    EXPECT_NEAR(c.blue, rgb[2], 0.003) << i;
  }
  Pdf_PageEnd(open->doc);
}

// The colour-space records the caller gets for the paths' colours, field by field
// against qpdf's view of the resources (spaces.qpdf).
int32_t kindOfFamily(const std::string& name) { return Pdf_ColourSpaceKind(name.substr(1)); }

// Takes the number of every item without looking at its kind, so it is meant for arrays that hold
// only numbers.
std::vector<float> numbersOf(const pstest::Jv& v) {
  std::vector<float> out;
  for (const auto& i : v.items) out.push_back(static_cast<float>(i.number));
  return out;
}

// The expected list sets how many values are compared: got must hold at least that many, and an
// empty list checks nothing.
void expectFloats(const float* got, const std::vector<float>& want, const char* what) {
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " #" << i;
}

// The dump is loaded into two maps, spaces by resource name and objects by number. Each painted
// path then gives a space id, Pdf_GetColorSpace turns the id into a record, and the record is
// compared with the JSON of the resource painted at that position. The tint functions and the
// lookups of unusual ids follow while the page is still open.
TEST(Colour, SpaceRecordsEqualQpdf) {
  std::map<std::string, pstest::Jv> spaces;
  std::map<int, pstest::Jv> objects;
  {
    std::istringstream in(pstest::readFile(pstest::dataPath("colour/spaces.qpdf")));
    std::string what, key, rest;
    // Each line is a word, a key and JSON up to the end of the line. Only the word "space" has a
    // name as its key; with any other word the key must be an object number, or stoi throws.
    while (in >> what >> key && std::getline(in, rest)) {
      if (what == "space") spaces[key] = pstest::parseJson(rest);
      else objects[std::stoi(key)] = pstest::parseJson(rest);
    }
  }
  ASSERT_EQ(spaces.size(), 12u);
  // The resource each path of the page paints in, in drawing order.
  const char* const kPaintSpaces[] = {"CS0", "CS1", "CS2", "CS3", "CS3", "CS4", "CS5",
                                      "CS6", "CS6", "CS7", "CS8", "CS9", "CS10", "CS11"};
  auto open = pstest::openFile(pstest::dataPath("colour/spaces.pdf"));
  ASSERT_EQ(Pdf_FileBegin(open->doc, nullptr), 0);
  const auto items = pathItems(open->doc, 1);
  // There are 14 paths for 12 spaces, since CS3 and CS6 are each painted twice.
  ASSERT_EQ(items.size(), std::size(kPaintSpaces));
  std::map<std::string, int32_t> idOf;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string name = kPaintSpaces[i];
    SCOPED_TRACE(name);
    const PdfPathStateTD& st = items[i].body.path.state;
    // The page alternates fills and strokes, starting with a fill. CS3, at positions 3 and 4, is
    // therefore seen once as a stroke and once as a fill, and both must name the same record.
    const PdfColorTD& c = i % 2 == 0 ? st.fill : st.stroke;
    // One record per space: both paths of a space name the same one.
    if (idOf.count(name)) {
      EXPECT_EQ(idOf[name], c.words[0]);
    }
    idOf[name] = c.words[0];
    int32_t kind = -1;
    PdfColorSpaceTD cs;
    ASSERT_EQ(Pdf_GetColorSpace(open->doc, c.words[0], &kind, &cs), 0);
    // A copy, because a reference is replaced below by the array it points to, and the rest of the
    // loop then treats both forms alike.
    pstest::Jv v = spaces[name];
    if (v.isRef()) {
      // A space object: its number identifies it.
      EXPECT_EQ(c.words[0], v.refNumber());
      v = *pstest::jsonFind(objects[v.refNumber()], "value");
    } else {
      EXPECT_GT(c.words[0], 31);  // written in place: above every object
    }
    ASSERT_EQ(v.kind, pstest::Jv::kArray);
    EXPECT_EQ(kind, kindOfFamily(v.items[0].text));
    EXPECT_EQ(cs.kind, kind);
    // qpdf writes names with their slash and the record holds them without it, so the slash is
    // added here and kindOfFamily drops it.
    EXPECT_EQ(std::string("/") + cs.family, v.items[0].text);
    EXPECT_EQ(cs.objNum, c.words[0]);
    switch (kind) {
      case PDF_CS_SEPARATION: {
        EXPECT_EQ(std::string("/") + cs.separation.colorant, v.items[1].text);
        EXPECT_EQ(cs.separation.alternateKind, kindOfFamily(v.items[2].text));
        // A tint function written inside the array has no object number, and the record then gives
        // 0.
        EXPECT_EQ(cs.separation.tintTransform[0], v.items[3].isRef() ? v.items[3].refNumber() : 0);
        break;
      }
      case PDF_CS_DEVICEN: {
        // Fatal, since the count bounds the loop over both lists. The array names one alternate
        // space and one tint function for all its colorants, so each component has to repeat the
        // same two values.
        ASSERT_EQ(cs.deviceN.componentCount, static_cast<int32_t>(v.items[1].items.size()));
        for (int32_t k = 0; k < cs.deviceN.componentCount; ++k) {
          EXPECT_EQ(std::string("/") + cs.deviceN.components[k].name, v.items[1].items[static_cast<size_t>(k)].text);
          EXPECT_EQ(cs.deviceN.components[k].alternateKind, kindOfFamily(v.items[2].text));
          EXPECT_EQ(cs.deviceN.components[k].tintTransform[0], v.items[3].refNumber());
        }
        break;
      }
      case PDF_CS_LAB: case PDF_CS_CALRGB: case PDF_CS_CALGRAY: {
        const pstest::Jv& d = v.items[1];
        const float* white = kind == PDF_CS_LAB ? cs.lab.whitePoint : kind == PDF_CS_CALRGB ? cs.calRgb.whitePoint
                                                                                             : cs.calGray.whitePoint;
        expectFloats(white, numbersOf(*pstest::jsonFind(d, "/WhitePoint")), "WhitePoint");
        if (kind == PDF_CS_LAB) expectFloats(cs.lab.range, numbersOf(*pstest::jsonFind(d, "/Range")), "Range");
        if (kind == PDF_CS_CALRGB) {
          expectFloats(cs.calRgb.gamma, numbersOf(*pstest::jsonFind(d, "/Gamma")), "Gamma");
          expectFloats(cs.calRgb.matrix, numbersOf(*pstest::jsonFind(d, "/Matrix")), "Matrix");
        }
        if (kind == PDF_CS_CALGRAY) {
          EXPECT_NEAR(cs.calGray.gamma, pstest::jsonFind(d, "/Gamma")->number, 1e-5);
        }
        break;
      }
      case PDF_CS_ICC: {
        const pstest::Jv& stream = *pstest::jsonFind(objects[v.items[1].refNumber()], "stream");
        const pstest::Jv& d = *pstest::jsonFind(stream, "dict");
        EXPECT_EQ(cs.icc.components, static_cast<int32_t>(pstest::jsonFind(d, "/N")->number));
        const pstest::Jv* alt = pstest::jsonFind(d, "/Alternate");
        // With no /Alternate in the stream's dictionary, the expected alternate follows from the
        // component count: gray for one, RGB otherwise.
        EXPECT_EQ(cs.icc.alternateKind, alt ? kindOfFamily(alt->text) : cs.icc.components == 1 ? PDF_CS_GRAY : PDF_CS_RGB);
        const std::string profile = pstest::decodeBase64(pstest::jsonFind(stream, "data")->text);
        // The lengths must agree before memcmp, which would otherwise read past the shorter
        // buffer.
        ASSERT_EQ(cs.icc.profile.length, static_cast<int32_t>(profile.size()));
        EXPECT_EQ(std::memcmp(cs.icc.profile.data, profile.data(), profile.size()), 0);
        break;
      }
      case PDF_CS_INDEXED: {
        EXPECT_EQ(cs.indexed.hival, static_cast<int32_t>(v.items[2].number));
        // The record's table has four bytes per entry whatever the base space, and hival is the
        // last index rather than the count: a hival of 1 means two entries and 8 bytes.
        ASSERT_EQ(cs.indexed.lookup.length, 4 * (cs.indexed.hival + 1));
        // The table qpdf shows (a hex string, or a stream), as blue, green, red entries.
        std::string table;
        const pstest::Jv& l = v.items[3];
        if (l.isRef()) {
          table = pstest::decodeBase64(pstest::jsonFind(*pstest::jsonFind(objects[l.refNumber()], "stream"), "data")->text);
        } else {
          // The digits start after a two-character prefix and are taken in pairs, so FF00 becomes
          // the bytes 255 and 0.
          for (size_t k = 2; k + 1 < l.text.size(); k += 2) table += static_cast<char>(std::stoi(l.text.substr(k, 2), nullptr, 16));
        }
        const pstest::Jv& base = v.items[1];
        if (base.isRef()) {
          EXPECT_EQ(cs.indexed.baseObject, base.refNumber());
          int32_t baseKind = 0;
          PdfColorSpaceTD b;
          ASSERT_EQ(Pdf_GetColorSpace(open->doc, base.refNumber(), &baseKind, &b), 0);
          EXPECT_EQ(baseKind, cs.indexed.baseKind);
          // A tint-transformed table: index 0 is tint 1 (0xFF) through C1 [1], index 1 tint 0 through C0 [0.25].
          EXPECT_EQ(cs.indexed.lookup.data[0], 255);
          // 0.25 * 255 is 63.75, which rounds to 64. Byte 4 is where entry 1 begins.
          EXPECT_EQ(cs.indexed.lookup.data[4], 64);
          // Goes on to the next path, not just out of the switch: the source table holds tints
          // here, which the RGB and CMYK arithmetic below can't convert.
          continue;
        }
        EXPECT_EQ(cs.indexed.baseKind, kindOfFamily(base.text));
        for (int32_t e = 0; e <= cs.indexed.hival; ++e) {
          const unsigned char* p = cs.indexed.lookup.data + 4 * e;
          float rgb[3];
          if (cs.indexed.baseKind == PDF_CS_RGB) {
            for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(table[static_cast<size_t>(3 * e + k)]) / 255.0f;
          } else {
            const auto* q = reinterpret_cast<const uint8_t*>(table.data()) + 4 * e;
            // Ink and black combine as c + k - c * k, the same as 1 - (1 - c)(1 - k). With both
            // bytes at 51 that is 51 + 51 - 10.2 = 91.8, or 0.36 of 255, which leaves 0.64 = 0.8 *
            // 0.8.
            for (int k = 0; k < 3; ++k) rgb[k] = 1 - std::min(1.0f, (q[k] + q[3] - q[k] * q[3] / 255.0f) / 255.0f);
          }
          // The entry is stored blue first, so red is compared with byte 2 and blue with byte 0.
          // One level of difference is allowed for rounding.
          EXPECT_NEAR(p[2], rgb[0] * 255, 1) << e;
          EXPECT_NEAR(p[1], rgb[1] * 255, 1) << e;
          EXPECT_NEAR(p[0], rgb[2] * 255, 1) << e;
          EXPECT_EQ(p[3], 0);
        }
        break;
      }
      default:
        ADD_FAILURE() << kind;
    }
  }
  // The calculator tint transforms by their objects: the program qpdf decodes.
  for (int number : {20, 21}) {
    SCOPED_TRACE(number);
    const pstest::Jv& stream = *pstest::jsonFind(objects[number], "stream");
    const pstest::Jv& d = *pstest::jsonFind(stream, "dict");
    int32_t type = -1;
    PdfFunctionBlockTD f;
    ASSERT_EQ(Pdf_GetFunction(open->doc, number, 0, &type, &f), 0);
    EXPECT_EQ(type, 4);
    const auto domain = numbersOf(*pstest::jsonFind(d, "/Domain")), range = numbersOf(*pstest::jsonFind(d, "/Range"));
    // /Domain and /Range hold a low and a high bound for each value, so four numbers in /Domain
    // mean two inputs.
    EXPECT_EQ(f.calculator.inputs, static_cast<int32_t>(domain.size() / 2));
    EXPECT_EQ(f.calculator.outputs, static_cast<int32_t>(range.size() / 2));
    expectFloats(f.calculator.domain, domain, "Domain");
    expectFloats(f.calculator.range, range, "Range");
    // Built with an explicit length, so that the whole program is compared even if it holds a zero
    // byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.calculator.program.data), f.calculator.program.length),
              pstest::decodeBase64(pstest::jsonFind(stream, "data")->text));
  }
  // Ids no record has, and the handle's checks.
  int32_t kind = 7;
  PdfColorSpaceTD none;
  // An id without a record isn't an error: the call returns 0 and reports kind 0. The 7 put into
  // kind beforehand shows that the call really wrote the 0.
  EXPECT_EQ(Pdf_GetColorSpace(open->doc, 0, &kind, &none), 0);
  EXPECT_EQ(kind, 0);
  kind = 7;
  EXPECT_EQ(Pdf_GetColorSpace(open->doc, 29, &kind, &none), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(none.kind, 0);
  EXPECT_EQ(Pdf_GetColorSpace(nullptr, 30, &kind, &none), PDF_ERR_ARGUMENT);
  // A function's number: kind 11 over DeviceRGB with that number.
  ASSERT_EQ(Pdf_GetColorSpace(open->doc, 20, &kind, &none), 0);
  // Object 20 is one of the tint functions checked above, not a colour space.
  EXPECT_EQ(kind, PDF_CS_PATTERN);
  EXPECT_EQ(none.pattern.baseKind, PDF_CS_RGB);
  EXPECT_EQ(none.pattern.baseObject, 20);
  EXPECT_EQ(none.pattern.scales[0], 1.0f);
  Pdf_PageEnd(open->doc);
}

TEST(Colour, ConversionFormulas) {
  float rgb[3];
  Pdf_CmykToRgb(0, 0, 0, 0, rgb);
  EXPECT_FLOAT_EQ(rgb[0] + rgb[1] + rgb[2], 3);
  // Full cyan leaves no red. Green and blue have no ink of their own and lose only to black: (1 -
  // 0) * (1 - 0.5) = 0.5.
  Pdf_CmykToRgb(1, 0, 0, 0.5f, rgb);
  EXPECT_FLOAT_EQ(rgb[0], 0);
  EXPECT_FLOAT_EQ(rgb[1], 0.5f);
  EXPECT_FLOAT_EQ(rgb[2], 0.5f);
  // These are the XYZ coordinates of the D65 white point, which is white in sRGB, so all three
  // channels come out as 1.
  Pdf_XyzToSrgb(0.9505f, 1.0f, 1.089f, rgb, true);
  for (float v : rgb) EXPECT_NEAR(v, 1, 0.001);
  // A negative X drives red and blue below 0 but raises green, so only red and blue show the clamp
  // at zero.
  Pdf_XyzToSrgb(-1, 0, 0, rgb, true);
  EXPECT_EQ(rgb[0], 0);  // out of gamut: clamped
  EXPECT_EQ(rgb[2], 0);
  // Names are matched whole and with their case; a name that isn't known gives 0.
  EXPECT_EQ(Pdf_ColourSpaceKind("DeviceCMYK"), 3);
  EXPECT_EQ(Pdf_ColourSpaceKind("CMYK"), 0);
  EXPECT_EQ(Pdf_ColourSpaceKind("devicecmyk"), 0);
  EXPECT_EQ(Pdf_ColourSpaceKind("NChannel"), 12);
}

// Spaces read from a document's object 10.
struct SpaceDoc {
  std::unique_ptr<pstest::OpenDoc> open;
  // The builder is taken by value, so the caller's copy isn't changed. Objects 1 and 2 are
  // overwritten with a catalog and an empty page tree, which leaves numbers from 3 up for the
  // spaces under test.
  explicit SpaceDoc(pstest::PdfBuilder b) {
    b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    b.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    open = std::make_unique<pstest::OpenDoc>(b.bytes());
  }
  // Wraps the number in an indirect reference of generation 0, so the reader has to resolve the
  // object itself, as it would for a space named from a resource dictionary.
  int read(int number, std::shared_ptr<const PdfColourSpaceTD>& cs) {
    PdfValueTD ref;
    ref.kind = PdfValueTD::kRef;
    ref.ref = {number, 0};
    return Pdf_ReadColourSpace(open->doc, ref, cs);
  }
};

TEST(Colour, SpaceReaderCases) {
  pstest::PdfBuilder b;
  b.objects[10] = "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]";
  // The doubled backslashes leave single ones in the PDF, where the octal escapes stand for the
  // bytes 255, 0, 0: one entry, matching a top index of 0.
  b.objects[11] = "[/Indexed [/CalRGB << /Gamma [1 1 1] >>] 0 (\\377\\000\\000)]";
  b.objects[12] = "[/Indexed /DeviceGray 255 13 0 R]";
  std::string gray;
  for (int i = 0; i < 256; ++i) gray.push_back(static_cast<char>(i));
  b.stream(13, "", gray);
  b.objects[14] = "[/Indexed 14 0 R 1 <0000>]";                       // its own base
  b.objects[15] = "[/Indexed /DeviceRGB 3 <FF0000>]";                 // a short table
  // Four RGB entries need 12 bytes and only three are given. Index 3 starts at byte 9, so all of
  // its bytes are missing.
  b.objects[16] = "[/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]";
  b.objects[17] = "[/ICCBased 18 0 R]";
  b.stream(18, "/N 4", "not a profile");                              // refused: the CMYK alternate
  b.objects[19] = "[/Pattern /DeviceRGB]";
  b.objects[20] = "[/Frobnicate]";
  SpaceDoc d(b);
  std::shared_ptr<const PdfColourSpaceTD> cs;
  float rgb[3];
  ASSERT_EQ(d.read(10, cs), 0);
  // Index 1 selects the second entry, 00FF00, which is pure green.
  const float one = 1;
  ASSERT_EQ(Pdf_ColourToRgb(*cs, &one, 1, rgb), 0);
  EXPECT_EQ(rgb[1], 1);
  EXPECT_EQ(rgb[0], 0);
  ASSERT_EQ(d.read(11, cs), 0);
  EXPECT_EQ(cs->base->kind, PDF_CS_CALRGB);
  ASSERT_EQ(d.read(12, cs), 0);
  // Entry i of the gray table holds the byte i, so index 128 has to come out as 128/255.
  const float idx = 128;
  ASSERT_EQ(Pdf_ColourToRgb(*cs, &idx, 1, rgb), 0);
  EXPECT_NEAR(rgb[0], 128 / 255.0f, 1e-6);
  EXPECT_NE(d.read(14, cs), 0);
  ASSERT_EQ(d.read(15, cs), 0);
  const float three = 3;
  ASSERT_EQ(Pdf_ColourToRgb(*cs, &three, 1, rgb), 0);  // past the data: zeros
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  ASSERT_EQ(d.read(16, cs), 0);
  // A result of 1 is neither success with a colour nor a failed conversion, so callers have to
  // tell it apart from 0.
  EXPECT_EQ(Pdf_ColourToRgb(*cs, &one, 1, rgb), 1);    // /None paints nothing
  ASSERT_EQ(d.read(17, cs), 0);
  // Black ink alone gives black. Four operands being accepted shows that the CMYK alternate is in
  // use.
  const float c[4] = {0, 0, 0, 1};
  ASSERT_EQ(Pdf_ColourToRgb(*cs, c, 4, rgb), 0);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  ASSERT_EQ(d.read(19, cs), 0);
  EXPECT_EQ(cs->base->kind, PDF_CS_RGB);
  EXPECT_EQ(d.read(20, cs), kPdfFunctionUnsupported);
  // An object is read once however often it is named.
  std::shared_ptr<const PdfColourSpaceTD> again;
  ASSERT_EQ(d.read(10, cs), 0);
  ASSERT_EQ(d.read(10, again), 0);
  // cs still holds the first result, so its memory can't have been reused, and equal addresses
  // mean the same object.
  EXPECT_EQ(cs.get(), again.get());
}

TEST(Colour, ContentOperators) {
  // sc in a named space that is no resource falls back on the operand count; a pattern
  // name in the Pattern space gives kind 11 and the pattern's object.
  pstest::PdfBuilder b;
  b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
                 "/ColorSpace << /U [/Pattern /DeviceRGB] >> /Pattern << /P1 9 0 R >> >> >>";
  // Four paths, each after a different change of colour. The first has three operands and so
  // becomes RGB. The second takes pattern /P1 alone. The third gives 1 0 0 in the pattern space's
  // base before the name. In the fourth, k replaces the pattern with plain yellow.
  b.stream(4, "", "/Nope cs 0 0 1 sc 0 0 5 5 re f /Pattern cs /P1 scn 0 0 5 5 re f "
                  "/U cs 1 0 0 /P1 scn 0 0 5 5 re f 0 0 1 0 k 0 0 5 5 re f");
  b.objects[9] = "<< /PatternType 1 >>";
  pstest::OpenDoc open(b.bytes());
  ASSERT_EQ(Pdf_FileBegin(open.doc, nullptr), 0);
  const auto items = pathItems(open.doc, 1);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].body.path.state.fill.space, PDF_CS_RGB);
  EXPECT_EQ(items[0].body.path.state.fill.blue, 1);
  EXPECT_EQ(items[1].body.path.state.fill.space, PDF_CS_PATTERN);
  // For a pattern colour, words[0] carries the pattern's object number rather than the id of a
  // space.
  EXPECT_EQ(items[1].body.path.state.fill.words[0], 9);
  EXPECT_EQ(items[2].body.path.state.fill.space, PDF_CS_PATTERN);
  // The red comes from the operands before the name, converted through the DeviceRGB base,
  // although the colour's space is still Pattern.
  EXPECT_EQ(items[2].body.path.state.fill.red, 1);
  EXPECT_EQ(items[3].body.path.state.fill.space, PDF_CS_CMYK);
  EXPECT_EQ(items[3].body.path.state.fill.red, 1);
  EXPECT_EQ(items[3].body.path.state.fill.blue, 0);
  Pdf_PageEnd(open.doc);
}

}  // namespace

namespace {

// Operators of a one-page document under the caller's profiles: the fill of each path.
std::vector<PdfColorTD> fillsUnder(const char* content, const std::vector<std::pair<int, std::string>>& profiles,
                                   std::vector<int32_t>* results = nullptr) {
  // The page has no resources, so the content may use only operators that need none. Profiles are
  // set in the order given, before Pdf_FileBegin, and each setter's result goes to results when
  // the caller asks for it.
  pstest::PdfBuilder b;
  b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>";
  b.stream(4, "", content);
  pstest::OpenDoc open(b.bytes());
  for (const auto& [slot, bytes] : profiles) {
    std::stringstream in(bytes);
    using Setter = int32_t (*)(PdfDocTD*, std::istream*);
    // The slot number in each pair indexes this table: 0 to 2 are the gray, RGB and CMYK inputs, 3
    // the RGB output.
    const Setter setters[4] = {Pdf_SetUserInputColorSpaceGray, Pdf_SetUserInputColorSpaceRGB,
                               Pdf_SetUserInputColorSpaceCMYK, Pdf_SetUserOutputColorSpaceRGB};
    const int32_t rc = setters[slot](open.doc, &in);
    if (results) results->push_back(rc);
  }
  EXPECT_EQ(Pdf_FileBegin(open.doc, nullptr), 0);
  std::vector<PdfColorTD> out;
  for (const auto& item : pathItems(open.doc, 1)) out.push_back(item.body.path.state.fill);
  Pdf_PageEnd(open.doc);
  return out;
}

TEST(Colour, UserProfilesConvertDeviceColours) {
  const std::string adobe = pstest::readFile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
  const std::string srgb = pstest::readFile("/usr/share/color/icc/colord/sRGB.icc");
  const std::string gray = pstest::readFile("/usr/share/color/icc/Gray.icc");
  // The profiles come from the system's colour directories, so the test needs them installed
  // there. An empty one stops it here, before it could pass for a conversion error.
  ASSERT_FALSE(adobe.empty() || srgb.empty() || gray.empty());
  const char* content = "0.2 0.4 0.8 rg 0 0 5 5 re f 0.6 g 0 0 5 5 re f 0 0 0 1 k 0 0 5 5 re f";
  // Input set after the output, and before it: the same colours; transicc's for AdobeRGB
  // (0.2 0.4 0.8) and Gray (0.6) (the fixture's spaces.rgb, lines 11 and 12).
  for (bool outputFirst : {true, false}) {
    std::vector<std::pair<int, std::string>> p = {{1, adobe}, {0, gray}};
    if (outputFirst) p.insert(p.begin(), {3, srgb});
    else p.push_back({3, srgb});
    const auto fills = fillsUnder(content, p);
    ASSERT_EQ(fills.size(), 3u);
    // This AdobeRGB colour lies outside sRGB, so its red ends at 0 instead of near the 0.2 given
    // in the content.
    EXPECT_NEAR(fills[0].red, 0.0f, 0.01);
    EXPECT_NEAR(fills[0].green, 0.4006f, 0.01);
    EXPECT_NEAR(fills[0].blue, 0.8168f, 0.01);
    EXPECT_NEAR(fills[1].red, 0.7977f, 0.01);
    EXPECT_EQ(fills[0].space, PDF_CS_RGB);  // the operands and kind stay
    EXPECT_FLOAT_EQ(fills[2].red, 0);       // no CMYK profile: the formula
  }
  // An input profile alone changes nothing; a refused profile is an error.
  std::vector<int32_t> rcs;
  // The second and third calls are refused: one passes text that is no profile, the other a gray
  // profile for CMYK. The empty stream at the end is accepted and leaves no output profile in
  // force, so red stays at the 0.2 of the content.
  auto fills = fillsUnder(content, {{1, adobe}, {3, "not a profile"}, {2, gray}, {3, ""}}, &rcs);
  EXPECT_EQ(rcs, (std::vector<int32_t>{0, PDF_ERR_PROFILE, PDF_ERR_PROFILE, 0}));
  EXPECT_FLOAT_EQ(fills[0].red, 0.2f);
  EXPECT_EQ(Pdf_SetUserOutputColorSpaceRGB(nullptr, nullptr), PDF_ERR_ARGUMENT);
}

// Image samples in device gray and RGB go through the same profiles: transicc's colours
// as above, in the BMP item's pixel.
TEST(Colour, UserProfilesConvertImageSamples) {
  const std::string adobe = pstest::readFile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
  const std::string srgb = pstest::readFile("/usr/share/color/icc/colord/sRGB.icc");
  const std::string gray = pstest::readFile("/usr/share/color/icc/Gray.icc");
  ASSERT_FALSE(adobe.empty() || srgb.empty() || gray.empty());
  pstest::PdfBuilder b;
  b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
                 " /Resources << /XObject << /A 5 0 R /G 6 0 R >> >> >>";
  b.stream(4, "", "q 10 0 0 10 0 0 cm /A Do Q q 10 0 0 10 20 0 cm /G Do Q");
  // The bytes 51, 102 and 204 are 0.2, 0.4 and 0.8 of 255, and the gray image's byte 153 is 0.6,
  // the same colours as in the fill test.
  b.stream(5, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
           std::string("\x33\x66\xCC", 3));
  b.stream(6, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
           std::string("\x99", 1));
  pstest::OpenDoc open(b.bytes());
  for (const auto& [setter, bytes] : std::vector<std::pair<int32_t (*)(PdfDocTD*, std::istream*), std::string>>{
           {Pdf_SetUserInputColorSpaceRGB, adobe}, {Pdf_SetUserInputColorSpaceGray, gray},
           {Pdf_SetUserOutputColorSpaceRGB, srgb}}) {
    std::stringstream in(bytes);
    ASSERT_EQ(setter(open.doc, &in), 0);
  }
  ASSERT_EQ(Pdf_FileBegin(open.doc, nullptr), 0);
  int32_t page = 1;
  ASSERT_EQ(Pdf_PageBegin(open.doc, &page, 0), 0);
  std::vector<std::array<int, 3>> pixels;
  auto item = std::make_unique<PdfItemTD>();
  // The index moves only through Pdf_GetContent, which is why the loop has no step of its own and
  // the continue below can't repeat an item.
  for (int32_t index = 0; index < 50;) {
    ASSERT_EQ(Pdf_GetContent(open.doc, item.get(), &index), 0);
    if (item->kind >= 254) break;
    if (item->kind != PDF_ITEM_IMAGE) continue;
    const PdfBufferTD& f = item->body.image.data;
    // A BMP begins with a 14-byte file header and a 40-byte info header, so anything up to 54
    // bytes would have no pixel.
    ASSERT_GT(f.length, 54);
    ASSERT_EQ(f.data[28], 24);  // a 24-bit BMP: the colours are no longer gray levels
    // Bytes 10 to 13 give the offset of the pixel data, lowest byte first. The top byte is made
    // unsigned before the shift so that it can't run into the sign bit of an int.
    const uint32_t at = f.data[10] | f.data[11] << 8 | f.data[12] << 16 | static_cast<uint32_t>(f.data[13]) << 24;
    // BMP pixels are stored blue, green, red, so they are turned round here. The image is a single
    // pixel, which makes the first one the whole picture.
    pixels.push_back({f.data[at + 2], f.data[at + 1], f.data[at]});
  }
  ASSERT_EQ(pixels.size(), 2u);
  const float want[2][3] = {{0.0f, 0.4006f, 0.8168f}, {0.7977f, 0.7977f, 0.7977f}};
  // The pixels follow the order of the Do operators, RGB image first. Three levels of tolerance
  // cover 8-bit rounding in the conversion: 0.7977 * 255 is about 203.4.
  for (size_t i = 0; i < 2; ++i)
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(pixels[i][c], want[i][c] * 255.0f, 3.0) << i << " " << c;
  Pdf_PageEnd(open.doc);
}

}  // namespace
