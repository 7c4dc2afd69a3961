// A generated 50 MB document (namespaces, attributes, references, CDATA, comments, Japanese
// text) read with the pull parser's `next` to the end against `xmllint --stream --noout`; each
// side runs as a whole process (ours is this program again with a switch), the sides
// alternate, and the medians and the ratio ours / peer are reported against the goal.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_run.h"
#include "oldcommon/qlxmlparser.h"

namespace {

int readXml(const char* path) {
  std::ifstream in(path, std::ios::binary);
  QelCommon::QLPtr<QelCommon::QLXmlParser> p = QelCommon::createXmlParserImpl();
  p->setInput(in, icu::UnicodeString(), icu::UnicodeString());
  uint64_t events = 0;
  try {
    while (p->next() != QelCommon::QLXmlParser::END_DOCUMENT) ++events;
  } catch (const QelCommon::QLError&) {
    return 1;
  }
  return events > 0 ? 0 : 1;
}

void makeFile(const std::string& path, size_t size) {
  std::mt19937 rng(7);
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders xmlns=\"urn:orders\" xmlns:x=\"urn:extra\">\n";
  static const char* const texts[] = {"plain text", "受注番号と数量", "a &amp; b &lt; c", "<![CDATA[raw <b>]]>",
                                      "&#x3042;&#12356;", "<!-- note -->more"};
  while (s.size() < size) {
    s += "  <order id=\"" + std::to_string(rng()) + "\" x:state=\"open\">\n";
    for (int i = 0; i < 4; ++i)
      s += "    <item qty=\"" + std::to_string(rng() % 100) + "\" name='part " + std::to_string(i) + "'>" +
           texts[rng() % 6] + "</item>\n";
    s += "    <x:empty/>\n  </order>\n";
  }
  s += "</orders>\n";
  std::ofstream(path, std::ios::binary) << s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readXml(argv[2]);
  // The input alone, for profiling the reading side.
  if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
    makeFile(argv[2], 50u << 20);
    return 0;
  }
  const std::string dir = fpbench::TempFolder("oldcommon_xml");
  const std::string file = dir + "/orders.xml";
  makeFile(file, 50u << 20);
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      5, [&](bool& good) { return fpbench::Seconds({fpbench::Self(), "--read", file}, good, fpbench::kNoStdout); },
      [&](bool& good) { return fpbench::Seconds({"xmllint", "--stream", "--noout", file}, good, fpbench::kNoStdout); });
  fpbench::Report(ok ? "XML, 50 MB read with next to the end" : "XML, 50 MB read with next to the end (a run failed)",
                  "xmllint --stream --noout", rounds, fpbench::Footing::kProcesses, 0.8);
  fpbench::RemoveTempFolder(dir);
  return 0;
}
