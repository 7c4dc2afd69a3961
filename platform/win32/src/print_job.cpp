#include "win32/print_job.h"

#include <cups/cups.h>

namespace fpwin32 {

int SubmitPrintFile(const std::string& destination, const std::string& path, const std::string& title,
                    std::string* error) {
  if (destination.empty()) {
    if (error) *error = "no destination";
    return 0;
  }
  int job = cupsPrintFile(destination.c_str(), path.c_str(), title.c_str(), 0, nullptr);
  if (job == 0 && error) *error = cupsLastErrorString() ? cupsLastErrorString() : "";
  return job;
}

}  // namespace fpwin32
