#include "win32/print_job.h"

#include "cups_calls.h"

namespace fpwin32 {

int SubmitPrintFile(const std::string& destination, const std::string& path, const std::string& title,
                    std::string* error) {
  if (destination.empty()) {
    if (error) *error = "no destination";
    return 0;
  }
  std::string loadError;
  const cups::Calls* c = cups::Load(&loadError);
  if (!c) {
    if (error) *error = loadError;
    return 0;
  }
  int job = c->printFile(destination.c_str(), path.c_str(), title.c_str(), 0, nullptr);
  if (job == 0 && error) *error = c->lastErrorString() ? c->lastErrorString() : "";
  return job;
}

}  // namespace fpwin32
