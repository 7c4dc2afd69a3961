// The print server's client library is loaded by the first call that needs it, not by every
// process that links this library.
#include "win32/winspool.h"

#include <gtest/gtest.h>

#include <link.h>

#include <string>

namespace print_library_test {

namespace {

bool Loaded(const char* prefix) {
  struct Search {
    std::string prefix;
    bool found = false;
  } search{prefix};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.rfind(s->prefix, 0) == 0) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace

TEST(PrintLibrary, LoadedAtTheFirstListingOfPrinters) {
  EXPECT_FALSE(Loaded("libcups.")) << "loaded at start";
  fpwin32::GetPrinterDestinations();
  EXPECT_TRUE(Loaded("libcups."));
}

}  // namespace print_library_test
