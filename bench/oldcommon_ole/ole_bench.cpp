// Every stream of a 20 MB xls written by LibreOffice read through OleStream against
// python3-olefile's openstream of every stream; each side runs as a whole process (ours is this
// program again with a switch), the sides alternate, and the medians and the ratio ours / peer are
// printed. The workbook is made from a generated flat spreadsheet by LibreOffice headless.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_run.h"
#include "oldcommon/olecompfile.h"

namespace {

// Walks the directory entries, opens each stream by its own name and reads it to the end, adding
// up the bytes. The result becomes the exit code of the child process: 0 once at least one byte
// was read, 1 if the file did not open or gave nothing.
int readAll(const char* path) {
  QelCommon::OleCompFile file;
  if (!file.OLEopen(path)) return 1;
  uint64_t total = 0;
  std::vector<unsigned char> buffer(1 << 16);
  for (const QelCommon::OleDirInfo& e : file.getDirVec()) {
    if (!e.isStream()) continue;
    std::string name;
    e.getName().toUTF8String(name);
    QelCommon::OleDirPath p;
    p.count = 1;
    p.names[0] = name.c_str();
    QelCommon::OleStream* s = file.OLEopenStream(&p);
    // A stream that does not open is left out of the total and does not end the run.
    if (!s) continue;
    // A read may fill only part of the 65536-byte buffer, so only a count of 0 ends the loop.
    for (unsigned n; (n = s->OLEread(buffer.data(), static_cast<unsigned>(buffer.size()))) > 0;) total += n;
    file.OLEcloseStream(s);
  }
  return total > 0 ? 0 : 1;
}

// Sheets of 60000 rows (the format holds 65536 a sheet).
void makeSheet(const std::string& path, size_t sheets) {
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body><office:spreadsheet>"
         "";
  for (size_t sheet = 0; sheet < sheets; ++sheet) {
  out << "<table:table table:name=\"S" << sheet << "\">";
  // Row numbers run on from sheet to sheet: sheet 1 holds 60000 to 119999.
  for (size_t i = sheet * 60000; i < (sheet + 1) * 60000; ++i) {
    // The text number scatters the rows and keeps the strings varied: row 1 gives 7919, row 13
    // gives 102947 % 100003 = 2944. As 100003 is prime, no text repeats until row 100003.
    out << "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" << i << "\"><text:p>" << i
        << "</text:p></table:table-cell><table:table-cell><text:p>品名 " << i * 7919 % 100003
        << " text</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"" << i * 0.25
        << "\"><text:p>x</text:p></table:table-cell></table:table-row>";
  }
  out << "</table:table>";
  }
  out << "</office:spreadsheet></office:body></office:document>";
}

}  // namespace

int main(int argc, char** argv) {
  // Handled first, so that a timed child only reads and never builds a workbook of its own.
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return readAll(argv[2]);
  const std::string dir = fpbench::TempFolder("oldcommon_ole");
  const std::string fods = dir + "/big.fods", xls = dir + "/big.xls";
  makeSheet(fods, 5);
  bool ok = true;
  fpbench::Run({"soffice", "--headless", "--convert-to", "xls", "--outdir", dir, fods}, fpbench::kNoStdout);
  // The exit code of the conversion is not looked at; the presence of big.xls, named after the
  // input, decides.
  if (!std::filesystem::exists(xls)) {
    std::printf("OLE: LibreOffice made no workbook; nothing measured\n");
    fpbench::RemoveTempFolder(dir);
    return 0;
  }
  const std::string script = dir + "/read.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(script) << "import sys, olefile\n"
                           "ole = olefile.OleFileIO(sys.argv[1])\n"
                           "total = sum(len(ole.openstream(e).read()) for e in ole.listdir() if ole.get_type(e) == olefile.STGTY_STREAM)\n"
                           "sys.exit(0 if total else 1)\n";
  fpbench::Rounds rounds;
  ok = rounds.Run(
      5, [&](bool& good) { return fpbench::Seconds({fpbench::Self(), "--read", xls}, good, fpbench::kNoStdout); },
      [&](bool& good) { return fpbench::Seconds({fpbench::kPython, script, xls}, good, fpbench::kNoStdout); });
  char what[128];
  // Needs the workbook still on disk, so the folder is removed only after the report. 20971520
  // bytes print as 20.0 MB.
  std::snprintf(what, sizeof what, "OLE, every stream of a %.1f MB xls%s",
                static_cast<double>(std::filesystem::file_size(xls)) / (1 << 20), ok ? "" : " (a run failed)");
  fpbench::Report(what, "olefile", rounds, fpbench::Footing::kProcesses, 1.0);
  fpbench::RemoveTempFolder(dir);
  return 0;
}
