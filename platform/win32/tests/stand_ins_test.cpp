// Memory streams (reading, writing past the end, seeking, sizes and counts),
// modules that never load, the version, the clock and the empty message queue.
#include <string>
#include <gtest/gtest.h>

#include <cstring>

#include "win32/com_stream.h"
#include "win32/last_error.h"
#include "win32/module.h"
#include "win32/system_info.h"

namespace stand_ins_test {

// Walks one stream through write, seek, read, resize and release; each step depends on the
// position and size the previous one left.
TEST(ComStream, ReadsWhatWasWritten) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &s), S_OK);
  ULONG done = 0;
  EXPECT_EQ(s->Write("abcdef", 6, &done), S_OK);
  EXPECT_EQ(done, 6u);
  // Starts at a value no seek here yields, so the check fails if Seek does not store the new
  // position.
  uint64_t at = 99;
  // Six bytes written leave the position at 6, and two back is 4.
  EXPECT_EQ(s->Seek(-2, STREAM_SEEK_CUR, &at), S_OK);
  EXPECT_EQ(at, 4u);
  s->Write("XYZ", 3, nullptr);  // overwrites two bytes and grows by one
  s->Seek(0, STREAM_SEEK_SET, nullptr);
  char buf[16] = {};
  EXPECT_EQ(s->Read(buf, sizeof buf, &done), S_OK);
  // Four old bytes plus three new ones; a read shorter than the 16 bytes asked for still succeeds.
  EXPECT_EQ(done, 7u);
  EXPECT_STREQ(buf, "abcdXYZ");
  // At the end a read also returns S_OK, so only the count of 0 tells a caller to stop.
  EXPECT_EQ(s->Read(buf, 4, &done), S_OK);
  EXPECT_EQ(done, 0u);
  // The stream holds 7 bytes, so 8 back from the end would be position -1, which is refused.
  EXPECT_NE(s->Seek(-8, STREAM_SEEK_END, nullptr), S_OK);
  EXPECT_EQ(s->SetSize(3), S_OK);
  s->Seek(0, STREAM_SEEK_END, &at);
  EXPECT_EQ(at, 3u);
  // Creation gave the first reference. The Release that returns 0 is the last permitted use of s.
  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->Release(), 1u);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, 1, nullptr), E_POINTER);
}

TEST(ComStream, StartsFromAGlobalBlock) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
  // A movable block has an address only while locked, so it is filled between GlobalLock and
  // GlobalUnlock.
  std::memcpy(GlobalLock(block), "xyz", 3);
  GlobalUnlock(block);
  IStream* s = nullptr;
  // The 1 asks the stream to free the block at its last Release, so no GlobalFree follows.
  ASSERT_EQ(CreateStreamOnHGlobal(block, 1, &s), S_OK);
  char buf[4] = {};
  ULONG done = 0;
  s->Read(buf, 3, &done);
  EXPECT_STREQ(buf, "xyz");
  s->Release();
}

TEST(Modules, UnregisteredNamesDoNotLoad) {
  EXPECT_EQ(LoadLibraryW(u"kernel32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(u"kernel32.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "GdiplusStartup"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

namespace {
void moduleProbe() {}
// Compares the text, not the pointer, and respects case, unlike the module names below.
FARPROC probeExports(const char* name) {
  return std::string(name) == "Probe" ? reinterpret_cast<FARPROC>(&moduleProbe) : nullptr;
}
}  // namespace

TEST(Modules, BuiltInModuleLoadsCountsAndResolvesByName) {
  win32::registerBuiltinModule(u"probe.dll", probeExports);
  // Not loaded yet: no handle without a load.
  EXPECT_EQ(GetModuleHandleW(u"probe.dll"), nullptr);
  HMODULE a = LoadLibraryW(u"PROBE.DLL");
  ASSERT_NE(a, nullptr);
  // The name matches without its extension and in any case, and this second load returns the same
  // handle while adding to the count.
  EXPECT_EQ(LoadLibraryW(u"probe"), a);
  EXPECT_EQ(GetModuleHandleW(u"Probe.dll"), a);
  EXPECT_EQ(GetProcAddress(a, "Probe"), reinterpret_cast<FARPROC>(&moduleProbe));
  EXPECT_EQ(GetProcAddress(a, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Two loads, two frees; then the handle no longer resolves.
  EXPECT_TRUE(FreeLibrary(a));
  // One load is still outstanding. The GetModuleHandleW calls added none, or two frees would not
  // be enough.
  EXPECT_EQ(GetModuleHandleW(u"probe.dll"), a);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleW(u"probe.dll"), nullptr);
  EXPECT_EQ(GetProcAddress(a, "Probe"), nullptr);
  EXPECT_FALSE(FreeLibrary(a));
}

TEST(SystemInfo, VersionClockAndQueue) {
  OSVERSIONINFOW v{};
  EXPECT_FALSE(GetVersionExW(&v));  // the size field must be set
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(v.dwMajorVersion, 6u);
  const DWORD a = GetTickCount(), b = GetTickCount();
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFFF to 1 gives 2.
  EXPECT_LE(b - a, 1000u);
  MSG m{};
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD));
}

}  // namespace stand_ins_test
