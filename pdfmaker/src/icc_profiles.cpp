// ICC colour profiles: the document's profile table, the checks against the output version and the
// facts callers may ask for. Profiles are read with Little CMS only for their header.
#include <fstream>
#include <istream>

#include "colour_data.h"
#include "doors.h"
#include "fpbase/reader.h"
#include "pdfmaker/pl_api.h"

namespace {

// Larger profiles are refused before they are read into memory.
constexpr size_t kMaxProfileSize = size_t{64} << 20;
// The number of tags follows directly after the header, so the shortest possible profile has 128 +
// 4 = 132 bytes.
constexpr size_t kHeaderSize = 128;

// Packs four characters into one number, first character highest: "RGB " becomes 0x52474220. The
// array size of 5 makes the compiler reject texts of another length, so the trailing space in "RGB
// " cannot be forgotten. Being constexpr, the result can serve as a case label.
constexpr uint32_t sig(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The header's size field and every tag of the tag table must lie inside the bytes.
bool profileBoundsHold(const uint8_t* data, size_t size) {
  if (!data || size < kHeaderSize + 4) return false;
  fpbase::Reader r(data, size);
  uint32_t declared = 0, count = 0;
  // The declared size may be smaller than the data, which allows extra bytes at the end, but not
  // larger. All later limits use the declared size.
  if (!r.u32be(declared) || declared < kHeaderSize + 4 || declared > size) return false;
  if (!r.seek(kHeaderSize) || !r.u32be(count)) return false;
  // Each tag entry takes 12 bytes, so two tags need 128 + 4 + 24 = 156. The sum is made in 64 bits
  // because a count of 357913942 times 12 would wrap to 8 in 32 bits and appear to fit.
  uint64_t tableEnd = kHeaderSize + 4 + uint64_t{count} * 12;
  if (tableEnd > declared) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t tag, offset, length;
    if (!r.u32be(tag) || !r.u32be(offset) || !r.u32be(length)) return false;
    // Again added in 64 bits, since an offset near the top of the 32-bit range plus a length would
    // wrap to a small number. No tag may start inside the header; a length of 0 is accepted.
    if (offset < kHeaderSize || uint64_t{offset} + length > declared) return false;
  }
  return true;
}

// The reverse of sig, used to show an unknown signature in an error message.
std::string signatureText(uint32_t s) {
  std::string t;
  for (int shift = 24; shift >= 0; shift -= 8) t.push_back(static_cast<char>((s >> shift) & 0xFF));
  return t;
}

// The rest of a stream, bounded; 3303 when it cannot be read.
int32_t readStream(C_Pdf& p, std::istream& in, std::string& out, bool report) {
  out.clear();
  char buf[8192];
  while (in.good()) {
    in.read(buf, sizeof buf);
    // The last block is usually short and sets the fail and end marks, but its bytes are still
    // valid. They are counted and kept before the loop looks at the stream again.
    std::streamsize got = in.gcount();
    if (got > 0) {
      // Tested before appending, so the text never grows past the limit.
      if (out.size() + static_cast<size_t>(got) > kMaxProfileSize)
        return report ? p.fail(kErrLoadProfile, 35) : kErrLoadProfile;
      out.append(buf, static_cast<size_t>(got));
    }
  }
  if (in.bad()) return report ? p.fail(kErrStreamRead, 12, 1) : kErrStreamRead;
  // Reading to the end always sets these two marks; removing them hands the stream back to its
  // owner in a usable state.
  in.clear(in.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
  return 0;
}

// With report false just the error code is returned and no message is recorded. A missing path, an
// empty one and a file that does not open all give the same error.
int32_t readFile(C_Pdf& p, const char* path, std::string& out, bool report) {
  auto openFailed = [&]() -> int32_t {
    if (!report) return kErrFileOpen;
    return p.fail(kErrFileOpen, 11, 0, 10, UnicodeString::fromUTF8(path ? path : ""));
  };
  if (!path || !*path) return openFailed();
  std::ifstream in(path, std::ios::binary);
  if (!in) return openFailed();
  return readStream(p, in, out, report);
}

int32_t fromBuffer(C_Pdf& p, const uint8_t* bytes, int32_t length, std::string& out) {
  // A length of 0 is let through and gives an empty text, which the size check refuses when the
  // profile is opened.
  if (length < 0 || (length > 0 && !bytes)) return p.fail(kErrEmptyPointer, 52);
  out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  return 0;
}

int32_t loadReported(C_Pdf& p, const std::string& bytes, const UnicodeString* source) {
  int32_t handle = 0;
  // The error has already been recorded by loadColorProfile, so here it is only turned into 0.
  // Handles start at 1, which leaves 0 free to mean failure.
  if (p.loadColorProfile(bytes, &handle, source, true)) return 0;
  return handle;
}

// The lenient check: registered like a loaded profile, then only the colour space can fail.
int32_t checkLenient(C_Pdf& p, const std::string& bytes) {
  int32_t handle = 0;
  if (int32_t e = p.loadColorProfile(bytes, &handle, nullptr, false)) return e;
  return p.checkColorProfile(handle, false);
}

}  // namespace

ProfileHandle pdfw_openProfileFromBytes(const uint8_t* data, size_t size) {
  // The bounds are checked before Little CMS sees the data. Both a failed check and a failed open
  // give an empty handle, so callers have one case to test.
  if (!profileBoundsHold(data, size)) return ProfileHandle();
  return ProfileHandle(cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)));
}

uint32_t pdfw_profileColorSpace(void* profile) {
  return static_cast<uint32_t>(cmsGetColorSpace(profile));
}

int32_t pdfw_profileChannelCount(void* profile) {
  return static_cast<int32_t>(cmsChannelsOf(cmsGetColorSpace(profile)));
}

uint32_t pdfw_profileDeviceClass(void* profile) {
  return static_cast<uint32_t>(cmsGetDeviceClass(profile));
}

int32_t pdfw_profileVersionClass(void* profile) {
  uint32_t v = cmsGetEncodedICCversion(profile);
  auto bit = [v](int b) { return (v >> b) & 1u; };
  if (bit(25)) return bit(20) ? 2 : bit(21) ? 3 : 2;
  if (bit(24)) return 4;
  if (bit(26)) return 5;
  if (bit(20)) return 6;
  if (bit(21)) return 7;
  return 2;
}

// The numbers are pairs of minimum and maximum, one pair for each channel. An unknown colour space
// gives an empty list.
std::vector<float> pdfw_profileDefaultRange(uint32_t colorSpace, int32_t versionClass) {
  switch (colorSpace) {
    case sig("GRAY"): return {0, 1};
    case sig("RGB "): return {0, 1, 0, 1, 0, 1};
    case sig("CMYK"): return {0, 1, 0, 1, 0, 1, 0, 1};
    case sig("Lab "):
      // The older 16-bit encoding of Lab reaches 65535 / 256 - 128 = 127.996, the newer one stops
      // at 127.
      if (versionClass >= 5) return {0, 100, -128, 127, -128, 127};
      return {0, 100, -128, 127.996f, -128, 127.996f};
    default: return {};
  }
}

int32_t C_Pdf::loadColorProfile(const std::string& bytes, int32_t* handle,
                                const UnicodeString* source, bool report) {
  ProfileHandle h = pdfw_openProfileFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size());
  if (!h) {
    if (!report) return kErrLoadProfile;
    if (source && !source->isEmpty()) return fail(kErrLoadProfile, 35, 0, 10, *source);
    return fail(kErrLoadProfile, 35);
  }
  // Profiles with identical bytes share one entry, so loading the same file twice returns the same
  // handle and takes no second object number. The profile just opened is then closed as h goes out
  // of scope.
  std::vector<ProfileEntry>& table = colour().profiles;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].bytes == bytes) {
      *handle = static_cast<int32_t>(i + 1);
      return 0;
    }
  }
  ProfileEntry entry;
  entry.profile = std::move(h);
  entry.bytes = bytes;
  // The object number is reserved at registration, before anything of the profile is written. The
  // handle is the position in the table plus one, so entries must not be moved or removed singly.
  entry.ref = ObjRef{newObjectNumber(), 0};
  table.push_back(std::move(entry));
  *handle = static_cast<int32_t>(table.size());
  return 0;
}

int32_t C_Pdf::findColorProfile(int32_t handle, bool report) {
  const std::vector<ProfileEntry>& table = colour().profiles;
  if (handle >= 1 && static_cast<size_t>(handle) <= table.size() && table[handle - 1].profile)
    return 0;
  return report ? fail(kErrEmptyProfile, 34, 1) : kErrEmptyProfile;
}

// With report false only the handle and the colour space are tested; version and class are looked
// at in the full check alone.
int32_t C_Pdf::checkColorProfile(int32_t handle, bool report) {
  if (int32_t e = findColorProfile(handle, report)) return e;
  void* h = colour().profiles[static_cast<size_t>(handle - 1)].profile.get();
  if (report) {
    int32_t out = version & 0xFF;
    if (out > 7) out = 7;
    int32_t needed = pdfw_profileVersionClass(h);
    // Output 1.3 takes ranks up to 2, output 1.4 up to 3, and from 1.5 on the rank may equal the
    // output version. A 4.0 profile with rank 5 is refused for 1.4 and accepted for 1.5. Below 1.3
    // nothing is compared.
    bool tooNew = (out == 3 && needed > 2) || (out == 4 && needed > 3) || (out >= 5 && needed > out);
    if (tooNew) return fail(kErrProfileVersion, 25);
    uint32_t cls = pdfw_profileDeviceClass(h);
    // Display, output, input and colour space profiles are accepted; others, such as device links,
    // are not.
    if (cls != sig("mntr") && cls != sig("prtr") && cls != sig("scnr") && cls != sig("spac")) {
      // The message ends with the signature that was found, so message and code are set by hand
      // here instead of through fail.
      assignErrorMessage(UnicodeString::fromUTF8(pdfw_messageText(27)) +
                         UnicodeString::fromUTF8(signatureText(cls)));
      errorCode = kErrProfileClass;
      return kErrProfileClass;
    }
  }
  uint32_t space = pdfw_profileColorSpace(h);
  if (space != sig("CMYK") && space != sig("GRAY") && space != sig("Lab ") && space != sig("RGB "))
    return report ? fail(kErrProfileSpace, 29) : kErrProfileSpace;
  return 0;
}

void C_Pdf::closeColorProfiles() {
  // Looks at the pointer itself, so a document without colour tables is left as it is. Afterwards
  // every earlier handle is unknown to findColorProfile.
  if (colourTables) colourTables->profiles.clear();
}

extern "C" {

int32_t pl_LoadColorProfile(C_Pdf* pdf, const char* path) {
  int32_t handle = 0;
  // The door returns an error code while this function returns a handle, so the handle leaves the
  // lambda by reference. It stays 0 when any step fails.
  pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    std::string bytes;
    if (int32_t e = readFile(p, path, bytes, true)) return e;
    // path cannot be null here, because readFile has already refused that.
    UnicodeString source = UnicodeString::fromUTF8(path);
    handle = loadReported(p, bytes, &source);
    return 0;
  });
  return handle;
}

int32_t pl_LoadColorProfile_Buffer(C_Pdf* pdf, const uint8_t* bytes, int32_t length) {
  int32_t handle = 0;
  pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    std::string b;
    if (int32_t e = fromBuffer(p, bytes, length, b)) return e;
    handle = loadReported(p, b, nullptr);
    return 0;
  });
  return handle;
}

PL_ERROR pl_CheckColorProfile(C_Pdf* pdf, const char* path) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    std::string bytes;
    if (int32_t e = readFile(p, path, bytes, false)) return e;
    return checkLenient(p, bytes);
  });
}

PL_ERROR pl_CheckColorProfile_Buffer(C_Pdf* pdf, const uint8_t* bytes, int32_t length) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    std::string b;
    if (int32_t e = fromBuffer(p, bytes, length, b)) return e;
    return checkLenient(p, b);
  });
}

PL_ERROR pl_GetColorProfileInformation(C_Pdf* pdf, int32_t profile, int32_t parts,
                                       PL_ColorProfileInfoTD* info) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!info) return p.fail(kErrEmptyPointer, 52);
    // The answer is built locally and copied out even when the handle is unknown, so the caller
    // gets defined values: -1 for class and colour space, 0 for the rest.
    PL_ColorProfileInfoTD out{};
    out.deviceClass = -1;
    out.colorSpace = -1;
    int32_t e = p.findColorProfile(profile, true);
    if (!e) {
      void* h = p.colour().profiles[static_cast<size_t>(profile - 1)].profile.get();
      if (parts & PL_CPINFO_VERSION) out.version = static_cast<int32_t>(cmsGetEncodedICCversion(h));
      if (parts & PL_CPINFO_CLASS) out.deviceClass = static_cast<int32_t>(pdfw_profileDeviceClass(h));
      if (parts & PL_CPINFO_COLORSPACE)
        out.colorSpace = static_cast<int32_t>(pdfw_profileColorSpace(h));
      if (parts & PL_CPINFO_CHANNELS) out.channels = pdfw_profileChannelCount(h);
      if (parts & PL_CPINFO_RANGE) {
        std::vector<float> range =
            pdfw_profileDefaultRange(pdfw_profileColorSpace(h), pdfw_profileVersionClass(h));
        // Three limits apply: the numbers known, two per channel, and the 8 places of the result;
        // RGB copies 6 and CMYK 8. The channel count is filled in only if PL_CPINFO_CHANNELS was
        // requested in the same call, so a request for the range needs that flag as well.
        size_t n = std::min<size_t>({range.size(), size_t(2) * std::max(out.channels, 0), 8});
        for (size_t i = 0; i < n; ++i) out.range[i] = range[i];
      }
    }
    *info = out;
    return e;
  });
}

}  // extern "C"

// Reads from the stream's current position to its end, and stands outside the extern "C" block
// because its parameter is a C++ reference to a stream.
int32_t pl_LoadColorProfile_Stream(C_Pdf* pdf, std::istream& in) {
  int32_t handle = 0;
  pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    std::string bytes;
    if (int32_t e = readStream(p, in, bytes, true)) return e;
    handle = loadReported(p, bytes, nullptr);
    return 0;
  });
  return handle;
}

PL_ERROR pl_CheckColorProfile_Stream(C_Pdf* pdf, std::istream& in) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    std::string bytes;
    if (int32_t e = readStream(p, in, bytes, false)) return e;
    return checkLenient(p, bytes);
  });
}
