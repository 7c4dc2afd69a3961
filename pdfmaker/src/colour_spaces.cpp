// Colour spaces: checking, de-duplication, selection, resources and the objects written at close.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "colour_data.h"
#include "doors.h"
#include "pdfmaker/pl_api.h"

// Keeps the document's colour spaces in one table without duplicates, where a space's number is
// its position plus one. Loading checks the caller's description, reduces it to a record in which
// default values are left empty, and finds or adds that record. Selecting a space, making it a
// default or registering it for an image marks it used, and a Pattern base or Separation alternate
// given by number is marked along with a selected space. Resource dictionaries and the objects
// written at close cover used spaces only, so marking has to come before either is written.
void C_Pdf::ColourTablesFree::operator()(ColourTables* t) const { delete t; }

// The tables are created on first access. Code that must not create them, such as the writers at
// close, tests colourTables before calling this.
C_Pdf::ColourTables& C_Pdf::colour() {
  if (!colourTables) colourTables.reset(new ColourTables);
  return *colourTables;
}

// Indexes by distance from kCsRGB, so kNames must keep the order of the family codes: Separation
// is -96, and -96 + 100 = 4 is its place in the list.
const char* pdfw_familyName(int32_t family) {
  static const char* const kNames[] = {"DeviceRGB", "DeviceGray", "DeviceCMYK",
                                       "Pattern",   "Separation", "CalGray",
                                       "CalRGB",    "Lab",        "ICCBased"};
  if (family < kCsRGB || family > kCsICC) return nullptr;
  return kNames[family - kCsRGB];
}

namespace {

// Pattern and ICCBased give 0 because their count depends on the record; colorSpaceComponents
// answers for those.
int32_t familyComponents(int32_t family) {
  switch (family) {
    case kCsRGB:
    case kCsCalRGB:
    case kCsLab: return 3;
    case kCsGray:
    case kCsSeparation:
    case kCsCalGray: return 1;
    case kCsCMYK: return 4;
    default: return 0;
  }
}

// Relies on the codes from kCsPattern to kCsICC being consecutive. Device spaces lie below that
// range, keep object number 0 and are written by name.
bool hasObject(int32_t family) { return family >= kCsPattern && family <= kCsICC; }

// Compares exactly, without the rounding tolerance used when checking input, so lists that differ
// in the last bit make two spaces.
bool sameList(const std::vector<float>& a, const std::vector<float>& b) { return a == b; }

std::string name(const char* prefix, int32_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%d", prefix, static_cast<int>(n));
  return buf;
}

// Needed ahead of range tests, because comparisons with a NaN are false and would let it through.
bool allFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// White point, black point: the first must have X and Z above zero and Y of 1; the second no
// negative value. A black point of zeros is the default and is dropped.
int32_t checkPoints(C_Pdf& p, const float* white, const float* black, int detail,
                    ColorSpaceRecord& r) {
  int dp = p.decimalPlaces;
  float step = pdfw_roundingStep(dp);
  // The tests are written as negated comparisons so that a NaN fails them as well.
  if (!(white[0] > step) || !(white[2] > step) || !pdfw_nearlyEqual(white[1], 1.0f, dp))
    return p.fail(kErrWhitePoint, 21, detail);
  r.whitePoint.assign(white, white + 3);
  bool zero = true;
  for (int i = 0; i < 3; ++i) {
    // Values less than one rounding step below zero are still accepted as zero.
    if (!(black[i] > -step)) return p.fail(kErrBlackPoint, 22, detail);
    zero = zero && pdfw_nearlyEqual(black[i], 0.0f, dp);
  }
  // Leaving the list empty for zeros means the entry is not written, and that an explicit default
  // compares equal to an omitted one.
  if (!zero) r.blackPoint.assign(black, black + 3);
  return 0;
}

int32_t checkSeparation(C_Pdf& p, const PL_ColorSpaceTD& in, ColorSpaceRecord& r) {
  if (!in.colorant) return p.fail(kErrEmptyPointer, 52, 13);
  int32_t comps = 0;
  int32_t alternate = in.alternateFamily;
  // A number takes precedence over the family code. The family of the numbered space is then
  // looked up, so that the test for forbidden alternates covers both ways of naming one.
  if (in.alternateNumber > 0) {
    if (int32_t e = p.findColorSpace(in.alternateNumber)) return e;
    comps = p.colorSpaceComponents(in.alternateNumber);
    alternate = p.colour().spaces[static_cast<size_t>(in.alternateNumber - 1)].family;
    r.alternateNumber = in.alternateNumber;
  } else {
    comps = familyComponents(in.alternateFamily);
  }
  // The alternate must be a space a reader can paint in directly.
  if (alternate == kCsPattern || alternate == kCsSeparation) return p.fail(kErrSpaceNotAllowed, 20, 3);
  r.alternateFamily = in.alternateFamily;
  if (int32_t e = p.findFunction(in.tintFunction)) return e;
  const FunctionRecord& f = p.colour().functions[static_cast<size_t>(in.tintFunction - 1)];
  // The tint function must take one input, the tint, and return one value per component of the
  // alternate: with DeviceCMYK that is m = 1 and n = 4.
  if (f.m != 1 || f.n != comps) return p.fail(kErrSpotValue, 80);
  r.function = in.tintFunction;
  // Converted before the length test because the limit counts bytes, not characters. The test adds
  // one to the size, so 126 bytes of UTF-8 are the most that pass.
  UnicodeString text(in.colorant);
  text.toUTF8String(r.colorant);
  // Names are limited to 127 bytes; refused here rather than when the document is closed.
  if (r.colorant.size() + 1 > 127) return p.fail(kErrNameTooLong, 75);
  return 0;
}

// Fills just the fields that belong to the family and adds nothing to the tables, so a failure
// leaves the document's list of spaces as it was.
int32_t checkColorSpace(C_Pdf& p, const PL_ColorSpaceTD& in, ColorSpaceRecord& r) {
  int dp = p.decimalPlaces;
  float step = pdfw_roundingStep(dp);
  r.family = in.family;
  r.requested = in.family;
  switch (in.family) {
    case kCsRGB:
    case kCsGray:
    case kCsCMYK: return 0;
    case kCsPattern:
      // A Pattern base is refused whether it is given by family here or by number below.
      if (in.baseFamily == kCsPattern) return p.fail(kErrSpaceNotAllowed, 20, 3);
      r.baseFamily = in.baseFamily;
      if (in.baseNumber > 0) {
        if (int32_t e = p.findColorSpace(in.baseNumber)) return e;
        if (p.colour().spaces[static_cast<size_t>(in.baseNumber - 1)].family == kCsPattern)
          return p.fail(kErrSpaceNotAllowed, 20, 3);
        r.baseNumber = in.baseNumber;
      }
      return 0;
    case kCsSeparation: return checkSeparation(p, in, r);
    case kCsCalGray: {
      if (int32_t e = checkPoints(p, in.grayWhitePoint, in.grayBlackPoint, 1, r)) return e;
      if (!(in.grayGamma > step)) return p.fail(kErrGamma, 23, 1);
      // A gamma of 1 within rounding is the PDF default and stays empty; the CalRGB case does the
      // same when all three values are 1.
      if (!pdfw_nearlyEqual(in.grayGamma, 1.0f, dp)) r.gamma.assign(1, in.grayGamma);
      return 0;
    }
    case kCsCalRGB: {
      if (int32_t e = checkPoints(p, in.rgbWhitePoint, in.rgbBlackPoint, 2, r)) return e;
      bool ones = true;
      for (float g : in.rgbGamma) {
        if (!(g > step)) return p.fail(kErrGamma, 23, 2);
        ones = ones && pdfw_nearlyEqual(g, 1.0f, dp);
      }
      if (!ones) r.gamma.assign(in.rgbGamma, in.rgbGamma + 3);
      if (!allFinite(in.rgbMatrix, 9)) return p.fail(kErrRange, 24);
      static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      bool identity = true;
      // The identity test is exact, unlike the one for gamma: a matrix that is merely close to
      // identity is kept and written.
      for (int i = 0; i < 9; ++i) identity = identity && in.rgbMatrix[i] == kIdentity[i];
      if (!identity) r.matrix.assign(in.rgbMatrix, in.rgbMatrix + 9);
      return 0;
    }
    case kCsLab: {
      // The caller's Lab points and range are ignored here. The range of -128 to 127 is stored
      // because it differs from the PDF default of -100 to 100.
      if (in.labUseDefaults == 1) {
        r.whitePoint = {0.9642f, 1.0f, 0.8249f};
        r.range = {-128, 127, -128, 127};
        return 0;
      }
      if (int32_t e = checkPoints(p, in.labWhitePoint, in.labBlackPoint, 3, r)) return e;
      const float* g = in.labRange;
      // Finiteness is tested first since a NaN would pass both comparisons. A minimum may exceed
      // its maximum by up to one rounding step.
      if (!allFinite(g, 4) || g[0] > g[1] + step || g[2] > g[3] + step)
        return p.fail(kErrRange, 24);
      bool standard = g[0] == -100 && g[1] == 100 && g[2] == -100 && g[3] == 100;
      if (!standard) r.range.assign(g, g + 4);
      return 0;
    }
    // The profile number is not checked at this point; fillICCBasedSpace does that if the space
    // turns out to be new.
    case kCsICC: r.profile = in.profile; return 0;
    default: return p.fail(kErrUnsupportedSpace, 36);
  }
}

// ICCBased spaces take the channel count and ranges of their profile when first registered.
int32_t fillICCBasedSpace(C_Pdf& p, ColorSpaceRecord& r) {
  // Has to succeed before the profile number is used as an index below.
  if (int32_t e = p.checkColorProfile(r.profile, p.invalidProfileSetting != 0)) return e;
  ProfileEntry& entry = p.colour().profiles[static_cast<size_t>(r.profile - 1)];
  void* h = entry.profile.get();
  // The count is kept in the record, where colorSpaceComponents and the stream's N entry read it.
  r.channels = pdfw_profileChannelCount(h);
  r.iccRange = pdfw_profileDefaultRange(pdfw_profileColorSpace(h), pdfw_profileVersionClass(h));
  return 0;
}

// Lists the space in the current target's resources but does not mark it used, so a space that is
// loaded and never selected is not written.
int32_t findOrAddColorSpace(C_Pdf& p, ColorSpaceRecord& r, int32_t* number) {
  std::vector<ColorSpaceRecord>& table = p.colour().spaces;
  if (p.currentTarget) {
    // A match among the target's own spaces returns at once, which keeps the number from being
    // listed there twice.
    for (int32_t n : p.currentTarget->resources.colorSpaces) {
      if (table[static_cast<size_t>(n - 1)].sameAs(r)) {
        *number = n;
        return 0;
      }
    }
  }
  int32_t found = 0;
  for (size_t i = 0; i < table.size() && !found; ++i)
    if (table[i].sameAs(r)) found = static_cast<int32_t>(i + 1);
  if (!found) {
    // The profile is checked before an object number is taken and the table grows, so a bad
    // profile leaves neither behind.
    if (r.family == kCsICC)
      if (int32_t e = fillICCBasedSpace(p, r)) return e;
    // The number is reserved now although the object is written at close, so references can be
    // made in the meantime.
    if (hasObject(r.family)) r.ref = ObjRef{p.newObjectNumber(), 0};
    table.push_back(r);
    found = static_cast<int32_t>(table.size());
  }
  if (p.currentTarget) p.currentTarget->resources.colorSpaces.push_back(found);
  *number = found;
  return 0;
}

// A Pattern base or Separation alternate: by number when given, else by family name.
int32_t putBaseOperand(C_Pdf& p, int32_t number, int32_t family) {
  if (number > 0) {
    // A device space given by number has no object of its own: it is named.
    if (int32_t e = p.findColorSpace(number)) return e;
    const ColorSpaceRecord& r = p.colour().spaces[static_cast<size_t>(number - 1)];
    if (!r.ref.number) return p.putName(pdfw_familyName(r.family));
    return p.putRef(r.ref);
  }
  // A family code without a name writes nothing, so a Pattern space with no base becomes just
  // [/Pattern].
  if (const char* n = pdfw_familyName(family)) return p.putName(n);
  return 0;
}

// An empty list stands for the default, so the key is left out altogether.
int32_t putList(C_Pdf& p, const char* key, const std::vector<float>& v) {
  if (v.empty()) return 0;
  if (int32_t e = p.putRaw(key)) return e;
  if (int32_t e = p.putRaw(" [")) return e;
  for (float x : v)
    if (int32_t e = p.putReal(x)) return e;
  return p.putRaw("]\n");
}

// The dictionary of a CIE-based space, in an object of its own.
int32_t writeCieDict(C_Pdf& p, const ColorSpaceRecord& r, int kind, int32_t number) {
  // One routine serves all three CIE-based families: lists that do not belong to a family are
  // empty in its record and putList skips them.
  ObjectScope obj(p, kind, number);
  if (int32_t e = p.putRaw("<<\n")) return e;
  if (int32_t e = putList(p, "/WhitePoint", r.whitePoint)) return e;
  if (int32_t e = putList(p, "/BlackPoint", r.blackPoint)) return e;
  // CalGray takes Gamma as a single number, while CalRGB takes an array of three.
  if (r.family == kCsCalGray && !r.gamma.empty()) {
    if (int32_t e = p.putName("Gamma")) return e;
    if (int32_t e = p.putReal(r.gamma[0])) return e;
    if (int32_t e = p.putNewLine()) return e;
  } else {
    if (int32_t e = putList(p, "/Gamma", r.gamma)) return e;
  }
  if (int32_t e = putList(p, "/Matrix", r.matrix)) return e;
  if (int32_t e = putList(p, "/Range", r.range)) return e;
  if (int32_t e = p.putToken(">>", 'r')) return e;
  return obj.end();
}

int32_t writeICCStream(C_Pdf& p, const ColorSpaceRecord& r) {
  ProfileEntry& entry = p.colour().profiles[static_cast<size_t>(r.profile - 1)];
  // One profile behind several spaces is one stream.
  if (entry.written) return 0;
  ObjectScope obj(p, 11, entry.ref.number);
  if (int32_t e = p.putToken("<<")) return e;
  if (int32_t e = p.putName("N")) return e;
  if (int32_t e = p.putInt(r.channels)) return e;
  // The PDF default range is 0 to 1 for each channel, stored as pairs: even positions are compared
  // with 0 and odd ones with 1. Range is written as soon as one value differs, such as an upper
  // limit of 100.
  bool standard = true;
  for (size_t i = 0; i < r.iccRange.size(); ++i)
    standard = standard && pdfw_nearlyEqual(r.iccRange[i], i % 2 ? 1.0f : 0.0f, p.decimalPlaces);
  if (!standard) {
    if (int32_t e = p.putName("Range")) return e;
    if (int32_t e = p.putToken("[")) return e;
    for (float v : r.iccRange)
      if (int32_t e = p.putReal(v)) return e;
    if (int32_t e = p.putToken("]", 'r')) return e;
  }
  if (int32_t e = p.writeStreamData(entry.bytes, p.documentFilters())) return e;
  if (int32_t e = obj.end()) return e;
  // Set only after the stream is complete, so an error on the way does not count as written.
  entry.written = true;
  return 0;
}

int32_t writeColorSpaceObject(C_Pdf& p, const ColorSpaceRecord& r) {
  // Stays 0 unless the family is CIE-based, and then tells the code after the block which object
  // number the dictionary must get.
  int32_t dict = 0;
  {
    // The inner block finishes the array object before the dictionary or profile stream is begun,
    // because PDF indirect objects cannot be nested.
    ObjectScope obj(p, 10, r.ref.number);
    if (int32_t e = p.putToken("[")) return e;
    if (int32_t e = p.putName(pdfw_familyName(r.family))) return e;
    switch (r.family) {
      case kCsPattern:
        if (int32_t e = putBaseOperand(p, r.baseNumber, r.baseFamily)) return e;
        break;
      case kCsSeparation: {
        if (int32_t e = p.putName(r.colorant)) return e;
        if (int32_t e = putBaseOperand(p, r.alternateNumber, r.alternateFamily)) return e;
        if (int32_t e = p.findFunction(r.function)) return e;
        // Functions are written after the spaces, so marking the tint function here is still in
        // time for it to be included.
        p.markFunctionUsed(r.function);
        if (int32_t e = p.putRef(p.colour().functions[static_cast<size_t>(r.function - 1)].ref))
          return e;
        break;
      }
      case kCsCalGray:
      case kCsCalRGB:
      case kCsLab:
        // The array refers to the dictionary before that exists; writeCieDict must then be called
        // with this same number or the reference would lead nowhere.
        dict = p.newObjectNumber();
        if (int32_t e = p.putRef(dict, 0)) return e;
        break;
      case kCsICC: {
        if (int32_t e = p.findColorProfile(r.profile, false)) return e;
        if (int32_t e = p.putRef(p.colour().profiles[static_cast<size_t>(r.profile - 1)].ref))
          return e;
        break;
      }
      default: break;
    }
    if (int32_t e = p.putToken("]", 'r')) return e;
    if (int32_t e = obj.end()) return e;
  }
  if (dict) {
    int kind = r.family == kCsCalGray ? 1300 : r.family == kCsCalRGB ? 1301 : 1302;
    return writeCieDict(p, r, kind, dict);
  }
  if (r.family == kCsICC) return writeICCStream(p, r);
  return 0;
}

}  // namespace

// Compares what defines the space and leaves out ref, used and the values read from a profile,
// since a fresh candidate does not have these yet. Device spaces match on the first line's fields
// alone.
bool ColorSpaceRecord::sameAs(const ColorSpaceRecord& o) const {
  if (family != o.family || requested != o.requested || kind != o.kind) return false;
  switch (family) {
    case kCsPattern: return baseFamily == o.baseFamily && baseNumber == o.baseNumber;
    case kCsSeparation:
      return colorant == o.colorant && alternateFamily == o.alternateFamily &&
             alternateNumber == o.alternateNumber && function == o.function;
    case kCsCalGray:
    case kCsLab:
      // CalGray is told apart by its gamma and Lab by its range; neither has a matrix.
      return sameList(whitePoint, o.whitePoint) && sameList(blackPoint, o.blackPoint) &&
             sameList(family == kCsLab ? range : gamma, family == kCsLab ? o.range : o.gamma);
    case kCsCalRGB:
      return sameList(whitePoint, o.whitePoint) && sameList(blackPoint, o.blackPoint) &&
             sameList(gamma, o.gamma) && sameList(matrix, o.matrix);
    case kCsICC: return profile == o.profile;
    default: return true;
  }
}

// A space an image refers to: found or added, marked for writing, not listed in any resources.
int32_t C_Pdf::registerColorSpace(ColorSpaceRecord& r, int32_t* number) {
  // On a match r is left without an object reference, so callers should go by the number returned.
  std::vector<ColorSpaceRecord>& table = colour().spaces;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].sameAs(r)) {
      table[i].used = true;
      *number = static_cast<int32_t>(i + 1);
      return 0;
    }
  }
  if (r.family == kCsICC)
    if (int32_t e = fillICCBasedSpace(*this, r)) return e;
  if (hasObject(r.family)) r.ref = ObjRef{newObjectNumber(), 0};
  // Set before push_back, which stores a copy of r.
  r.used = true;
  table.push_back(r);
  *number = static_cast<int32_t>(table.size());
  return 0;
}

// Callers rely on this check before they index the table with number - 1; 0 and negative numbers
// fail too.
int32_t C_Pdf::findColorSpace(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > colour().spaces.size())
    return fail(kErrEmptyColorSpace, 32);
  return 0;
}

// An unknown number gives 0 without raising an error. A Pattern space reports the count of its
// base: 3 over DeviceRGB, 0 with no base.
int32_t C_Pdf::colorSpaceComponents(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > colour().spaces.size()) return 0;
  const ColorSpaceRecord& r = colour().spaces[static_cast<size_t>(number - 1)];
  switch (r.family) {
    case kCsICC: return r.channels;
    // A base given by number is always an earlier entry, so this ends.
    case kCsPattern:
      return r.baseNumber > 0 ? colorSpaceComponents(r.baseNumber) : familyComponents(r.baseFamily);
    default: return familyComponents(r.family);
  }
}

// Works down the chain of spaces. If Separation space 5 has space 2 as its alternate, both are
// marked and listed; otherwise the array written for 5 could refer to an object that is never
// written. Unknown numbers are ignored.
void C_Pdf::addColorSpaceResource(int32_t number) {
  if (number < 1 || static_cast<size_t>(number) > colour().spaces.size()) return;
  ColorSpaceRecord& r = colour().spaces[static_cast<size_t>(number - 1)];
  r.used = true;
  // With no current target the space is still marked for writing, but no resources list it.
  if (currentTarget) {
    std::vector<int32_t>& list = currentTarget->resources.colorSpaces;
    if (std::find(list.begin(), list.end(), number) == list.end()) list.push_back(number);
  }
  int32_t base = r.family == kCsPattern ? r.baseNumber : r.family == kCsSeparation ? r.alternateNumber : 0;
  if (base > 0) addColorSpaceResource(base);
}

// For an operator other than cs and CS the space is added to the resources and no content is
// written.
int32_t C_Pdf::selectColorSpace(int32_t number, int op) {
  addColorSpaceResource(number);
  if (op == PL_OP_cs) return writeFillColorSpace(number);
  if (op == PL_OP_CS) return writeStrokeColorSpace(number);
  return 0;
}

int32_t C_Pdf::writeFillColorSpace(int32_t number) {
  GraphicsState* gs = currentState();
  if (!gs) return 0;
  // Recorded before the early return, so selecting the same space again makes the previous and
  // current space equal.
  gs->prevFillSpace = gs->fillSpace;
  if (gs->fillSpace == number) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_cs, &text)) return e;
  // The state is fetched again so that the update goes to the one in force after beginOperator.
  gs = currentState();
  gs->fillSpace = number;
  gs->fillPattern = 0;  // a new space starts without a pattern
  if (int32_t e = putName(name("CS", number))) return e;
  return writeOperatorToken(text);
}

int32_t C_Pdf::writeStrokeColorSpace(int32_t number) {
  GraphicsState* gs = currentState();
  // A repeated selection writes nothing and leaves prevStrokeSpace as it was.
  if (!gs || gs->strokeSpace == number) return 0;
  const char* text;
  if (int32_t e = beginOperator(PL_OP_CS, &text)) return e;
  gs = currentState();
  gs->prevStrokeSpace = gs->strokeSpace;
  gs->strokeSpace = number;
  gs->strokePattern = 0;
  if (int32_t e = putName(name("CS", number))) return e;
  return writeOperatorToken(text);
}

// Device spaces have no object to refer to, so they are written in place as an array such as
// [/DeviceRGB].
int32_t C_Pdf::putColorSpaceOperand(int32_t number) {
  if (int32_t e = findColorSpace(number)) return e;
  const ColorSpaceRecord& r = colour().spaces[static_cast<size_t>(number - 1)];
  if (r.ref.number) return putRef(r.ref);
  if (int32_t e = putToken("[")) return e;
  if (int32_t e = putName(pdfw_familyName(r.family))) return e;
  return putToken("]");
}

int32_t C_Pdf::writeColourResources(const ResourceRecord& r) {
  // Returns before colour() would create empty tables for a document without colour data.
  if (!colourTables) return 0;
  ColourTables& t = colour();
  // A default space that was never set is 0 and fails the first test, so callers need no separate
  // check.
  auto spaceUsed = [&](int32_t n) {
    return n >= 1 && static_cast<size_t>(n) <= t.spaces.size() && t.spaces[n - 1].used;
  };
  // Looks for a used space first, so that no empty dictionary is written.
  bool anySpace = false;
  for (int32_t n : r.colorSpaces) anySpace = anySpace || spaceUsed(n);
  for (int32_t n : r.defaultSpaces) anySpace = anySpace || spaceUsed(n);
  if (anySpace) {
    if (int32_t e = putRaw("/ColorSpace <<")) return e;
    for (int32_t n : r.colorSpaces) {
      if (!spaceUsed(n)) continue;
      // The name must be built the same way as in writeFillColorSpace and writeStrokeColorSpace:
      // space 3 is CS3 in both the content and the resources.
      if (int32_t e = putName(name("CS", n))) return e;
      if (int32_t e = putColorSpaceOperand(n)) return e;
    }
    // The order matches the index stored by pl_SetDefaultColorSpace: 0 for one component, 1 for
    // three, 2 for four.
    static const char* const kDefaults[] = {"DefaultGray", "DefaultRGB", "DefaultCMYK"};
    for (int i = 0; i < 3; ++i) {
      if (!spaceUsed(r.defaultSpaces[i])) continue;
      if (int32_t e = putName(kDefaults[i])) return e;
      if (int32_t e = putColorSpaceOperand(r.defaultSpaces[i])) return e;
    }
    if (int32_t e = putToken(">>", 'r')) return e;
  }
  // Only objects that will be written are named: used shading patterns and tiling patterns.
  std::vector<std::pair<int32_t, ObjRef>> patterns;
  for (int32_t n : r.patterns) {
    if (n < 1 || static_cast<size_t>(n) > t.patterns.size()) continue;
    const PatternEntry& p = t.patterns[static_cast<size_t>(n - 1)];
    // A shading pattern carries its own object number. A tiling pattern has none in its entry and
    // is looked up in these resources' tilings; a number found in neither place is skipped.
    if (p.ref.number) {
      if (p.used) patterns.emplace_back(n, p.ref);
    } else if (auto it = r.tilings.find(n); it != r.tilings.end()) {
      patterns.emplace_back(n, it->second.ref);
    }
  }
  if (!patterns.empty()) {
    if (int32_t e = putRaw("/Pattern <<")) return e;
    for (const auto& [n, ref] : patterns) {
      if (int32_t e = putName(name("PAT", n))) return e;
      if (int32_t e = putRef(ref)) return e;
    }
    if (int32_t e = putToken(">>", 'r')) return e;
  }
  // A shading counts as used whether it was painted directly or through a shading pattern, as both
  // values of the field are nonzero.
  bool anyShading = false;
  for (int32_t n : r.shadings)
    anyShading = anyShading || (n >= 1 && static_cast<size_t>(n) <= t.shadings.size() &&
                                t.shadings[static_cast<size_t>(n - 1)].used);
  if (anyShading) {
    if (int32_t e = putRaw("/Shading <<")) return e;
    for (int32_t n : r.shadings) {
      const ShadingRecord& s = t.shadings[static_cast<size_t>(n - 1)];
      if (!s.used) continue;
      if (int32_t e = putName(name("SH", n))) return e;
      if (int32_t e = putRef(s.ref)) return e;
    }
    if (int32_t e = putToken(">>", 'r')) return e;
  }
  return 0;
}

// The first error stops the remaining writers and is returned, but the profiles are closed either
// way. Closing comes last because the ICC streams need the profile entries.
int32_t C_Pdf::writeColourObjects() {
  int32_t e = 0;
  if (colourTables) {
    ColourTables& t = colour();
    for (size_t i = 0; i < t.spaces.size() && !e; ++i)
      if (t.spaces[i].used && t.spaces[i].ref.number) e = writeColorSpaceObject(*this, t.spaces[i]);
    if (!e) e = pdfw_writeFunctions(*this);
    if (!e) e = pdfw_writeShadings(*this);
    if (!e) e = pdfw_writeShadingPatterns(*this);
  }
  closeColorProfiles();
  return e;
}

extern "C" {

PL_ERROR pl_LoadColorSpace(C_Pdf* pdf, const PL_ColorSpaceTD* space, int32_t* number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!space || !number) return p.fail(kErrEmptyPointer, 52, 18);
    // The candidate is a local record, and the caller's number is set only once the space has been
    // found or added.
    ColorSpaceRecord r;
    if (int32_t e = checkColorSpace(p, *space, r)) return e;
    return findOrAddColorSpace(p, r, number);
  });
}

PL_ERROR pl_SetColorSpace(C_Pdf* pdf, int32_t number, PL_OperatorE op) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    // Needed here because selectColorSpace passes over an unknown number without an error and
    // would still write an operator naming it.
    if (int32_t e = p.findColorSpace(number)) return e;
    return p.selectColorSpace(number, op);
  });
}

PL_ERROR pl_SetDefaultColorSpace(C_Pdf* pdf, PL_DefaultColorTypeE type, int32_t number) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (int32_t e = p.findColorSpace(number)) return e;
    int32_t family = p.colour().spaces[static_cast<size_t>(number - 1)].family;
    // The component count alone would not keep these out: Lab has three components, as does a
    // Pattern space over DeviceRGB, and both would pass as an RGB default.
    if (family == kCsLab || family == kCsPattern) return p.fail(kErrSpaceNotAllowed, 20, 1);
    static const int32_t kCounts[] = {1, 3, 4};
    // The type is range checked before it indexes kCounts. An ICCBased space with three channels
    // is accepted for type 1 and refused for type 2, which needs four.
    if (type < 0 || type > 2 || p.colorSpaceComponents(number) != kCounts[type])
      return p.fail(kErrSpaceNotAllowed, 20, 2);
    // The arguments are fully checked even without a current target; then there is nowhere to
    // store the default and the call succeeds with no effect.
    if (!p.currentTarget) return 0;
    p.currentTarget->resources.defaultSpaces[type] = number;
    p.addColorSpaceResource(number);
    return 0;
  });
}

}  // extern "C"
