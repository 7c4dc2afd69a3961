// FOP's area tree of a 200-page FO document (tools/fixtures/drawout_fop/make_fixtures.py
// --pages 200, laid out once by fop -at before the rounds) written as PDF by tools/atrender
// (our reader, painter and PDF device) against fop -atin on the same tree with the same
// faces; whole processes, alternating. Prints the medians, the time and size ratios, and both
// sides less their fixed cost (a two-page tree), which for FOP is mostly the JVM's start-up.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/bench_run.h"

int main() {
  namespace fs = std::filesystem;
  const std::string dir = fpbench::TempFolder("fop_tree");
  const std::string root = SOURCE_ROOT;
  const std::string config = root + "/tools/fixtures/drawout_fop/fop.xconf";
  const std::string fo = dir + "/long.fo", tree = dir + "/long.at.xml";
  const std::string ours = dir + "/ours.pdf", peer = dir + "/fop.pdf";
  if (fpbench::Run({fpbench::kPython, root + "/tools/fixtures/drawout_fop/make_fixtures.py", "--pages", "200", dir}) != 0 ||
      fpbench::Run({"fop", "-q", "-c", config, "-nocs", "-fo", fo, "-at", "application/pdf", tree},
                   fpbench::kNoOutput) != 0) {
    std::fprintf(stderr, "the area tree could not be made (is fop installed?)\n");
    fpbench::RemoveTempFolder(dir);
    return 1;
  }
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      5, [&](bool& good) { return fpbench::Seconds({ATRENDER_PATH, tree, ours}, good, fpbench::kNoOutput); },
      [&](bool& good) {
        return fpbench::Seconds({"fop", "-q", "-c", config, "-nocs", "-atin", tree, "-pdf", peer}, good,
                                fpbench::kNoOutput);
      });
  if (!ok) {
    std::fprintf(stderr, "ours or the peer failed\n");
    fpbench::RemoveTempFolder(dir);
    return 1;
  }
  // The fixed cost of a process, from the two-page fixture tree: for FOP the JVM's start, class
  // loading, the font files and the warm-up, which its side pays in every round.
  const std::string small = root + "/drawout/tests/data/fop/text.at.xml";
  fpbench::Rounds fixed;
  fixed.Run(
      5, [&](bool& good) { return fpbench::Seconds({ATRENDER_PATH, small, dir + "/small.pdf"}, good, fpbench::kNoOutput); },
      [&](bool& good) {
        return fpbench::Seconds({"fop", "-q", "-c", config, "-nocs", "-atin", small, "-pdf", dir + "/small.fop.pdf"},
                                good, fpbench::kNoOutput);
      });
  const double sizeOurs = static_cast<double>(fs::file_size(ours));
  const double sizePeer = static_cast<double>(fs::file_size(peer));
  fpbench::Report("FOP's area tree of a 200-page document written as PDF:", "fop -atin", rounds,
                  fpbench::Footing::kProcesses, 0);
  std::printf("  size ours %.0f bytes, fop %.0f bytes, ratio ours/peer %.2f\n", sizeOurs, sizePeer,
              sizePeer > 0 ? sizeOurs / sizePeer : 0);
  const double oursWork = rounds.Ours() - fixed.Ours(), peerWork = rounds.Peer() - fixed.Peer();
  std::printf("  a two-page tree takes ours %.3g s, fop %.3g s (start-up and fixed costs); less those, ours %.3g s,\n"
              "  fop %.3g s for the other 198 pages, ratio %.2f\n",
              fixed.Ours(), fixed.Peer(), oursWork, peerWork, peerWork > 0 ? oursWork / peerWork : 0);
  fpbench::RemoveTempFolder(dir);
  return 0;
}
