// One 300 dpi colour page of the test backend's largest area (200 x 200 mm;
// the backend offers no A4 length) read through DSM_Entry, alternated with
// scanimage reading the same page with its output discarded; both as whole
// processes (ours: this program again with --scan).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "twain/source_manager.h"
#include "../common/bench_run.h"

using namespace fptwain;
using Clock = std::chrono::steady_clock;

namespace {

double ours(DSMENTRYPROC entry, ScriptedTwainHost& host) {
  TW_IDENTITY app{}, source{};
  std::strcpy(source.ProductName, "test:0");
  std::vector<TW_WINMSG> messages;
  host.onMessage = [&](const TW_WINMSG& m) { messages.push_back(m); };
  host.dialogs = {[](ScanSettings& s) {
    s.mode = "Color";
    s.resolution = 300;
    s.options = {{"br-x", "200"}, {"br-y", "200"}};
    return true;
  }};
  const auto start = Clock::now();
  entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
  entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source);
  TW_USERINTERFACE ui{1, 1, nullptr};
  entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  host.RunUntil([&] { return !messages.empty(); }, 60000);
  TW_HANDLE dib = nullptr;
  const bool got = entry(&app, &source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib) == TWRC_XFERDONE;
  if (!got) std::fprintf(stderr, "no page\n");
  const double seconds = got ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
  GlobalFree(dib);
  TW_PENDINGXFERS pending{};
  entry(&app, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
  entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = fpbench::MakeTempFolder("scan-bench");
  if (dir.empty()) return 1;
  std::ofstream(dir + "/dll.conf") << "test\n";
  setenv("SANE_CONFIG_DIR", dir.c_str(), 1);
  void* library = nullptr;
  DSMENTRYPROC entry = LoadSourceManager(&library);
  if (!entry) {
    std::fprintf(stderr, "libsane missing\n");
    return 1;
  }
  int rc = 0;
  if (argc == 2 && std::string(argv[1]) == "--scan") {
    ScriptedTwainHost host;
    SetTwainHost(&host);
    rc = ours(entry, host) > 0 ? 0 : 1;
    SetTwainHost(nullptr);
  } else {
    fpbench::Rounds rounds;
    const std::string self = fpbench::Self();
    if (rounds.Run(
            5, [&](bool& ok) { return fpbench::Seconds({self, "--scan"}, ok, fpbench::kNoOutput); },
            [&](bool& ok) {
              return fpbench::Seconds(
                  {"scanimage", "-d", "test:0", "--mode", "Color", "--resolution", "300", "-x", "200", "-y", "200"},
                  ok, fpbench::kNoOutput);
            }))
      fpbench::Report("one 300 dpi colour page, 200 x 200 mm, from the test backend:", "scanimage", rounds,
                      fpbench::Footing::kProcesses, 1.5);
    else
      rc = 1, std::fprintf(stderr, "the scan or scanimage failed\n");
  }
  FreeSourceManager(library);
  std::filesystem::remove_all(dir);
  return rc;
}
