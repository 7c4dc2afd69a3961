// ICC colour profiles: which profiles are accepted for which output, the ICCBased streams that carry
// them (read back with mutool), the facts handed out, and damaged profile bytes.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "colour_data.h"
#include "colour_support.h"
#include "fptest/regex.h"
#include "pdf_context.h"

namespace icc_profile_test {

using namespace colour_test;

namespace {

// The trailing slash matters, as the cases append file names directly: kIcc + "colord/sRGB.icc".
const std::string kIcc = "/usr/share/color/icc/";

std::string FileBytes(const std::string& path) { return ReadFile(path); }

// A profile of the class and colour space given, with no tags, at the ICC version given.
std::string Placeholder(cmsProfileClassSignature cls, cmsColorSpaceSignature space, double version) {
  // A placeholder saves as the 128-byte ICC header followed by a tag count of zero. That is enough
  // for checks that read class, colour space and version, and it gives CMYK and Lab output
  // profiles without building any transform.
  cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
  cmsSetDeviceClass(h, cls);
  cmsSetColorSpace(h, space);
  cmsSetPCS(h, cmsSigLabData);
  cmsSetProfileVersion(h, version);
  return ProfileBytes(h);
}

// Changes the version on the profile behind h before it is turned into bytes, so one built-in
// profile serves as both a v2 and a v4 case. 4.3 ends up in the header as 0x04300000, the value
// InformationAsAsked reads back.
std::string WithVersion(cmsHPROFILE h, double version) {
  cmsSetProfileVersion(h, version);
  return ProfileBytes(h);
}

std::string GrayV4() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  // The curve can go before the profile is saved, because Little CMS stores its own copy when the
  // tag is written.
  cmsFreeToneCurve(curve);
  return WithVersion(h, 4.3);
}

// Relabels the sRGB profile with another device class and changes nothing else, so a difference
// between the rows made here comes from the class alone.
std::string RgbAsClass(cmsProfileClassSignature cls) {
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  cmsSetDeviceClass(h, cls);
  return ProfileBytes(h);
}

// One profile and the verdicts expected of it, where 0 means accepted. The bytes come from a
// function, so a profile is read or built when a test asks for it and not during static
// initialization.
struct ProfileCase {
  const char* name;
  std::function<std::string()> bytes;
  int lenient;  // pl_CheckColorProfile_Buffer
  int strict13, strict14, strict15;  // ICCBased space with strict checks at PDF 1.3, 1.4, 1.5
  // The /N expected in the stream: 1 for grey, 3 for RGB and Lab, 4 for CMYK. It is 0 in the XYZ
  // rows, which the stream test skips because their lenient result is not 0.
  int channels;
  const char* range;  // /Range of the ICCBased stream, "" when none is written
};

// Lab limits follow the ICC version: v4 encodes a* and b* up to 127, while the 16-bit encoding of
// v2 reaches 127 + 255/256, written as 127.996.
const char* const kLab4Range = "/Range [0 100 -128 127 -128 127]";
const char* const kLab2Range = "/Range [0 100 -128 127.996 -128 127.996]";

// The rows also pin the order of the checks. "v4 abstract Lab" gives 3346 at PDF 1.3 and 1.4 but
// 3347, the device class refusal, at 1.5. The abstract XYZ rows give 3348 only when lenient, so
// with strict checks the colour space is reported last.
const ProfileCase kProfiles[] = {
    // Files of the installed profile packages.
    {"sRGB.icc v2.3 mntr RGB", [] { return FileBytes(kIcc + "sRGB.icc"); }, 0, 0, 0, 0, 3, ""},
    {"Gray.icc v2.3 mntr GRAY", [] { return FileBytes(kIcc + "Gray.icc"); }, 0, 0, 0, 0, 1, ""},
    {"ITULab.icc v2.3 spac Lab", [] { return FileBytes(kIcc + "ITULab.icc"); }, 0, 0, 0, 0, 3,
     kLab2Range},
    {"CineLogCurve.icc abst Lab", [] { return FileBytes(kIcc + "CineLogCurve.icc"); }, 0, 3347,
     3347, 3347, 3, kLab2Range},
    {"LCMSXYZI.ICM mntr XYZ", [] { return FileBytes(kIcc + "LCMSXYZI.ICM"); }, 3348, 3348, 3348,
     3348, 0, ""},
    {"compatibleWithAdobeRGB1998.icc v2.2",
     [] { return FileBytes(kIcc + "compatibleWithAdobeRGB1998.icc"); }, 0, 3346, 0, 0, 3, ""},
    {"colord sRGB.icc v4.4 mntr RGB", [] { return FileBytes(kIcc + "colord/sRGB.icc"); }, 0, 3346,
     3346, 0, 3, ""},
    {"colord Crayons.icc v4 nmcl Lab", [] { return FileBytes(kIcc + "colord/Crayons.icc"); }, 0,
     3346, 3346, 3347, 3, kLab4Range},
    // Made with Little CMS.
    {"v2 display RGB", [] { return WithVersion(cmsCreate_sRGBProfile(), 2.1); }, 0, 0, 0, 0, 3, ""},
    {"v4 display RGB", [] { return WithVersion(cmsCreate_sRGBProfile(), 4.3); }, 0, 3346, 3346, 0,
     3, ""},
    {"v4 display grey", GrayV4, 0, 3346, 3346, 0, 1, ""},
    {"v2 output CMYK", [] { return Placeholder(cmsSigOutputClass, cmsSigCmykData, 2.1); }, 0, 0, 0,
     0, 4, ""},
    {"v4 output CMYK", [] { return Placeholder(cmsSigOutputClass, cmsSigCmykData, 4.3); }, 0, 3346,
     3346, 0, 4, ""},
    {"v4 abstract Lab", [] { return ProfileBytes(cmsCreateLab4Profile(nullptr)); }, 0, 3346, 3346,
     3347, 3, kLab4Range},
    {"v2 abstract Lab", [] { return ProfileBytes(cmsCreateLab2Profile(nullptr)); }, 0, 3347, 3347,
     3347, 3, kLab2Range},
    {"v4 output Lab", [] { return Placeholder(cmsSigOutputClass, cmsSigLabData, 4.3); }, 0, 3346,
     3346, 0, 3, kLab4Range},
    {"v2 output Lab", [] { return Placeholder(cmsSigOutputClass, cmsSigLabData, 2.1); }, 0, 0, 0,
     0, 3, kLab2Range},
    {"v4 abstract XYZ", [] { return ProfileBytes(cmsCreateXYZProfile()); }, 3348, 3346, 3346, 3347,
     0, ""},
    {"v2 abstract XYZ", [] { return WithVersion(cmsCreateXYZProfile(), 2.1); }, 3348, 3347, 3347,
     3347, 0, ""},
    {"v4 abstract RGB", [] { return RgbAsClass(cmsSigAbstractClass); }, 0, 3346, 3346, 3347, 3, ""},
    {"v4 output RGB", [] { return RgbAsClass(cmsSigOutputClass); }, 0, 3346, 3346, 0, 3, ""},
    {"v4 link RGB", [] { return RgbAsClass(cmsSigLinkClass); }, 0, 3346, 3346, 3347, 3, ""},
};

// Loads the profile into an ICCBased space of a one-page document at the PDF version given, with
// the checks of the invalid-profile setting on or off. Returns the load result; *pdfOut the file.
int LoadIccSpace(const std::string& bytes, int version, bool strict, std::string* pdfOut) {
  // Stays -1 only when the page callback never gets to pl_LoadColorSpace, so that case cannot pass
  // for the success value 0.
  int result = -1;
  std::string pdf = WriteToString(
      1,
      [&](C_Pdf* p, int) {
        int32_t h = pl_LoadColorProfile_Buffer(p, reinterpret_cast<const uint8_t*>(bytes.data()),
                                               static_cast<int32_t>(bytes.size()));
        PL_ColorSpaceTD cs{};
        cs.family = PL_CS_ICC_BASED;
        cs.profile = h;
        int32_t n = 0;
        result = pl_LoadColorSpace(p, &cs, &n);
        // Only an accepted space is selected and painted with. A refused one still gives a
        // finished page, just without a reference to a space that was never registered.
        if (result == 0) {
          pl_SetColorSpace(p, n, PL_OP_cs);
          pl_Rect(p, 10, 10, 20, 20);
          pl_Paint(p, PL_OP_f, 0);
        }
      },
      DocOptions(),
      [&](C_Pdf* p) {
        // Version and strictness go into the setup callback because they must be in force when
        // pl_LoadColorSpace judges the profile on the page.
        pl_SetPdfVersion(p, version);
        p->invalidProfileSetting = strict ? 1 : 0;
      });
  if (pdfOut) *pdfOut = pdf;
  return result;
}

// The dictionary of the ICCBased stream as mutool shows it.
std::string IccStreamDict(const std::string& pdf) {
  TempDir dir;
  std::string path = dir.path("i.pdf");
  std::ofstream(path, std::ios::binary) << pdf;
  fptest::Match m;
  // The colour space array is searched in the raw file. For "[/ICCBased 7 0 R]" the first group is
  // 7, the object number handed to mutool.
  fptest::Regex ref("\\[\\s*/ICCBased\\s+(\\d+) 0 R\\s*\\]");
  if (!ref.search(pdf, &m)) return std::string();
  ToolResult r = RunTool({"mutool", "show", path, m[1].str()});
  std::string text = r.output;
  // For a stream object mutool prints the dictionary and then the data, so the text is cut at the
  // word "stream" to keep profile bytes from matching an expectation.
  size_t end = text.find("stream");
  text = end == std::string::npos ? text : text.substr(0, end);
  // One blank between tokens, none inside brackets, as the expectations are written.
  text = fptest::Replace(text, "\\s+", " ");
  text = fptest::Replace(text, "\\[ ", "[");
  return fptest::Replace(text, " \\]", "]");
}

TEST(IccProfiles, AcceptedAndRefusedByOutputVersion) {
  for (const ProfileCase& c : kProfiles) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.bytes();
    // An ICC header alone takes 128 bytes, so anything no longer than that is an empty or cut
    // source. Stopping here keeps such a source from showing up as a wrong verdict.
    ASSERT_GT(bytes.size(), 128u);
    C_Pdf* pdf = nullptr;
    ASSERT_EQ(pl_Initial(&pdf, 5), 0);
    EXPECT_EQ(pl_CheckColorProfile_Buffer(pdf, reinterpret_cast<const uint8_t*>(bytes.data()),
                                          static_cast<int32_t>(bytes.size())),
              c.lenient);
    pl_Finish(&pdf);
    // The second argument is the minor PDF version, so 3, 4 and 5 stand for 1.3, 1.4 and 1.5. Each
    // call writes a new document, and no verdict can lean on a profile loaded earlier.
    EXPECT_EQ(LoadIccSpace(bytes, 3, true, nullptr), c.strict13);
    EXPECT_EQ(LoadIccSpace(bytes, 4, true, nullptr), c.strict14);
    EXPECT_EQ(LoadIccSpace(bytes, 5, true, nullptr), c.strict15);
    // With the setting off only the colour space is judged.
    EXPECT_EQ(LoadIccSpace(bytes, 3, false, nullptr), c.lenient);
  }
}

TEST(IccProfiles, StreamsCarryChannelsAndRange) {
  if (!HaveTool("mutool")) GTEST_SKIP() << "mutool missing";
  for (const ProfileCase& c : kProfiles) {
    if (c.lenient != 0) continue;
    SCOPED_TRACE(c.name);
    std::string pdf;
    // With the strict checks off, abstract and link profiles are let through as well, so their
    // streams are covered here too.
    ASSERT_EQ(LoadIccSpace(c.bytes(), 7, false, &pdf), 0);
    std::string dict = IccStreamDict(pdf);
    EXPECT_NE(dict.find("/N " + std::to_string(c.channels)), std::string::npos) << dict;
    // PDF assumes 0 to 1 for each component of an ICCBased space without /Range. That fits RGB,
    // grey and CMYK but not Lab, so only the Lab rows expect the entry.
    if (*c.range)
      EXPECT_NE(dict.find(c.range), std::string::npos) << dict;
    else
      EXPECT_EQ(dict.find("/Range"), std::string::npos) << dict;
    EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
  }
}

TEST(IccProfiles, OneProfileUsedOftenIsOneStream) {
  std::string path = kIcc + "sRGB.icc";
  std::string bytes = FileBytes(path);
  // The same bytes arrive by path, by buffer and by stream, and again on the second page. Handle 1
  // every time shows that profiles are matched by content and not by the way they came in.
  std::string pdf = WriteToString(2, [&](C_Pdf* p, int page) {
    int32_t a = pl_LoadColorProfile(p, path.c_str());
    int32_t b = pl_LoadColorProfile_Buffer(p, reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<int32_t>(bytes.size()));
    std::istringstream in(bytes);
    int32_t c = pl_LoadColorProfile_Stream(p, in);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 1);
    PL_ColorSpaceTD cs{};
    cs.family = PL_CS_ICC_BASED;
    cs.profile = a;
    int32_t n = 0;
    ASSERT_EQ(pl_LoadColorSpace(p, &cs, &n), 0);
    EXPECT_EQ(n, 1);
    // The first page selects the space for filling and the second for stroking, so both operators
    // must share the single ICCBased array counted below.
    pl_SetColorSpace(p, n, page == 0 ? PL_OP_cs : PL_OP_CS);
    pl_SetColor(p, PL_OP_sc, 0.2f, 0.4f, 0.6f, 0);
    pl_Rect(p, 10, 10, 50, 50);
    pl_Paint(p, PL_OP_f, 0);
  });
  EXPECT_EQ(Count(pdf, "/ICCBased"), 1);
  EXPECT_EQ(Count(pdf, "/N 3"), 1);
  EXPECT_NE(pdf.find("/CS1 cs 0.2 0.4 0.6 sc"), std::string::npos);
  EXPECT_EQ(QpdfCheck(pdf).exitCode, 0);
}

TEST(IccProfiles, InformationAsAsked) {
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  std::string rgb = WithVersion(cmsCreate_sRGBProfile(), 4.3);
  int32_t h = pl_LoadColorProfile_Buffer(pdf, reinterpret_cast<const uint8_t*>(rgb.data()),
                                         static_cast<int32_t>(rgb.size()));
  ASSERT_EQ(h, 1);
  PL_ColorProfileInfoTD info;
  // Facts not asked for are reset, not left alone: deviceClass comes back as -1 here because only
  // bits 8 and 16 were given.
  ASSERT_EQ(pl_GetColorProfileInformation(pdf, h, 8 | 16, &info), 0);
  EXPECT_EQ(info.channels, 3);
  // Low and high for up to four components. RGB fills three pairs with 0 and 1, and the unused
  // fourth pair stays 0 0.
  const float want[8] = {0, 1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(info.range[i], want[i]) << i;
  EXPECT_EQ(info.deviceClass, -1);
  // Bit 16 without bit 8 yields neither channels nor range, so a caller who wants the range has to
  // ask for the channels too.
  ASSERT_EQ(pl_GetColorProfileInformation(pdf, h, 16, &info), 0);
  EXPECT_EQ(info.channels, 0);
  EXPECT_EQ(info.range[1], 0.0f);
  ASSERT_EQ(pl_GetColorProfileInformation(pdf, h, 1 | 2 | 4, &info), 0);
  // The major version sits in the top byte and the minor in the next four bits: 4.3 is 0x04, then
  // 0x3.
  EXPECT_EQ(info.version, 0x04300000);
  EXPECT_EQ(static_cast<uint32_t>(info.deviceClass), static_cast<uint32_t>(cmsSigDisplayClass));
  EXPECT_EQ(static_cast<uint32_t>(info.colorSpace), static_cast<uint32_t>(cmsSigRgbData));
  // 0 is also what a failed load returns. The query is refused, yet info is still reset, so the
  // version and class left by the query before do not survive.
  EXPECT_EQ(pl_GetColorProfileInformation(pdf, 0, 31, &info), 3357);
  EXPECT_EQ(info.version, 0);
  EXPECT_EQ(info.deviceClass, -1);
  EXPECT_EQ(info.colorSpace, -1);
  EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(pdf)), icu::UnicodeString(u"Empty Color Profile Error (1)"));
  pl_Finish(&pdf);
}

TEST(IccProfiles, MessagesOfRefusals) {
  C_Pdf* pdf = nullptr;
  ASSERT_EQ(pl_Initial(&pdf, 5), 0);
  EXPECT_EQ(pl_LoadColorProfile(pdf, "/nonexistent/p.icc"), 0);
  EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(pdf)),
            icu::UnicodeString(u"File Open Error\nFile name is : /nonexistent/p.icc"));
  // The lenient check of a missing file leaves no message.
  pl_ClearErrorMessage(pdf);
  EXPECT_EQ(pl_CheckColorProfile(pdf, "/nonexistent/p.icc"), 3301);
  EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(pdf)), icu::UnicodeString());
  std::string abst = ProfileBytes(cmsCreateLab2Profile(nullptr));
  int32_t h = pl_LoadColorProfile_Buffer(pdf, reinterpret_cast<const uint8_t*>(abst.data()),
                                         static_cast<int32_t>(abst.size()));
  // Strict checking is asked of the context directly, since the buffer check accepts this profile:
  // the "v2 abstract Lab" row has 0 there. The message names the class by its four-character
  // signature.
  EXPECT_EQ(pdf->checkColorProfile(h, true), 3347);
  EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(pdf)),
            icu::UnicodeString(u"Unsupported ICC Profile Device Class : abst"));
  std::string xyz = ProfileBytes(cmsCreateXYZProfile());
  // Without this the device class message from above would still be present and the empty message
  // expected below could not be seen.
  pl_ClearErrorMessage(pdf);
  EXPECT_EQ(pl_CheckColorProfile_Buffer(pdf, reinterpret_cast<const uint8_t*>(xyz.data()),
                                        static_cast<int32_t>(xyz.size())),
            3348);
  EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(pdf)), icu::UnicodeString());
  pl_Finish(&pdf);
}

// Damaged bytes are refused before anything in them is trusted.
TEST(IccProfiles, DamagedBytesAreRefused) {
  std::string good = ProfileBytes(cmsCreate_sRGBProfile());
  // Stores v with the high byte first, as ICC numbers are: 0x7FFFFFF0 becomes 7F FF FF F0. It
  // overwrites four existing bytes and never grows the string.
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
  };
  // Offsets follow the ICC layout: total size at 0, tag count at 128, then 12-byte entries from
  // 132 with the tag's offset at +4 and its size at +8. A count of 0x20000000 times 12 is
  // 0x180000000, which wraps to 0x80000000 in 32 bits, so a bound worked out that narrowly would
  // be wrong.
  const Damage kDamages[] = {
      {"empty", [](std::string& s) { s.clear(); }},
      {"header only", [](std::string& s) { s.resize(100); }},
      {"cut short", [](std::string& s) { s.resize(s.size() / 2); }},
      {"size beyond the bytes", [&](std::string& s) { put32(s, 0, static_cast<uint32_t>(s.size() + 1)); }},
      {"size below the header", [&](std::string& s) { put32(s, 0, 64); }},
      {"huge tag count", [&](std::string& s) { put32(s, 128, 0x20000000); }},
      {"tag past the end", [&](std::string& s) { put32(s, 132 + 8, 0x7FFFFFF0); }},
      {"tag offset in the header", [&](std::string& s) { put32(s, 132 + 4, 16); }},
      {"not a profile", [](std::string& s) { s.assign(4096, 'x'); }},
  };
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    // Every damage starts from a fresh copy of the intact profile, so each case fails for its own
    // reason only.
    std::string bytes = good;
    d.apply(bytes);
    C_Pdf* pdf = nullptr;
    ASSERT_EQ(pl_Initial(&pdf, 5), 0);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // The check and the load must agree on every damage: the check gives 3352, while the load can
    // only signal failure through handle 0 and the message.
    EXPECT_EQ(pl_CheckColorProfile_Buffer(pdf, data, static_cast<int32_t>(bytes.size())), 3352);
    EXPECT_EQ(pl_LoadColorProfile_Buffer(pdf, data, static_cast<int32_t>(bytes.size())), 0);
    EXPECT_EQ(icu::UnicodeString(pl_GetErrorMessage(pdf)), icu::UnicodeString(u"Load ICC Profile Error"));
    pl_Finish(&pdf);
  }
}

}  // namespace

}  // namespace icc_profile_test
