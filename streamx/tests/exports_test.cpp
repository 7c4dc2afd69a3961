#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

// The entry points are found by name in the library file, as a loader would.
TEST(StreamxExports, EntryPointsAreVisible) {
  void* lib = dlopen(STREAMX_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto version = reinterpret_cast<int (*)()>(dlsym(lib, "_ZN9QelCommon13getLibVersionEv"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 402);
  for (const char* symbol : {
           "_ZN9QelCommon7cleanupEv",
           "_ZN9QelCommon7SVGName8toQLNameENS_11SVGNameEnumE",
           "_ZN9QelCommon7SVGName7cleanupEv",
           "_ZN9QelCommon6QLLangC1ERKN10QXCommonNS6QXLangE",
           "_ZN9QelCommon6QLLangC1ERKN6icu_726LocaleE",
           "_ZN9QelCommon6QLSideC1EN10QXCommonNS10QXNameEnumE",
           "_ZN9QelCommon6QLChar11isHardBreakEi",
           "_ZN9QelCommon14QLCustomStreamC1EPNS_24QLCustomStreamControllerE",
           "_ZTVN9QelCommon17QLCustomStreamBufE",
       }) {
    SCOPED_TRACE(symbol);
    EXPECT_NE(dlsym(lib, symbol), nullptr);
  }
  dlclose(lib);
}

}  // namespace
