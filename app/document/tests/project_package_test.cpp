// The zip archive of a project package: layout and compression seen by
// Python's zipfile and unzip, replacement by rename, and the reader's refusal
// of hostile archives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "doc_test_util.h"
#include "document/project_package.h"

namespace project_package_test {

using doctest::HaveTool;
using doctest::RunTool;
using doctest::TempDir;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Counts the direct children of dir, folders included, which is how the tests notice a temporary
// file left beside the target.
size_t FileCount(const std::filesystem::path& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++n;
  return n;
}

// Runs a Python snippet that makes an archive at the path in sys.argv[1].
bool MakeZip(const TempDir& dir, const std::string& path, const std::string& body) {
  // The script stays in dir, so it adds one to any later FileCount there, and a second call
  // overwrites it.
  std::string script = dir.file("make.py");
  WriteAll(script, "import sys, zipfile, os\np = sys.argv[1]\n" + body + "\n");
  // The paths go to the shell unquoted, so they must hold no spaces or shell characters.
  return RunTool("python3 " + script + " " + path).exitCode == 0;
}

// Makes several archives in one Python run: body i makes the one at paths[i] (named p).
bool MakeZips(const TempDir& dir, const std::vector<std::string>& paths, const std::vector<std::string>& bodies) {
  std::string script = "import sys, zipfile, os\n";
  for (size_t i = 0; i < bodies.size(); ++i) {
    // A function for each body keeps its variables, such as z and d, apart from those of the
    // others.
    script += "def make" + std::to_string(i) + "(p):\n";
    std::istringstream lines(bodies[i]);
    // The same indent on each line keeps a body's own nesting intact inside its function.
    for (std::string line; std::getline(lines, line);) script += "    " + line + "\n";
  }
  // Archive n goes to function n: enumerate counts from 0, so the first path is passed to make0.
  script += "for n, p in enumerate(sys.argv[1:]): globals()['make%d' % n](p)\n";
  WriteAll(dir.file("make.py"), script);
  // Quotes a path for the shell. A single quote inside closes the string, adds an escaped quote
  // and reopens it: a'b becomes 'a'\''b'.
  auto word = [](const std::string& path) {
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string cmd = "python3 " + word(dir.file("make.py"));
  for (const std::string& p : paths) cmd += " " + word(p);
  // With unequal counts Python isn't started: a surplus path would call a function that doesn't
  // exist, and a surplus body would leave its archive unmade.
  return paths.size() == bodies.size() && RunTool(cmd).exitCode == 0;
}

}  // namespace

TEST(ProjectPackage, LayoutAsZipfileAndUnzipSeeIt) {
  if (!HaveTool("python3") || !HaveTool("unzip")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  std::string paper = dir.file("paper.pdf");
  WriteAll(paper, "%PDF-1.4\n" + std::string(200000, 'x'));
  std::string target = dir.file("p.fpjx");
  {
    // The inner block ends the writer's life before the directory is counted.
    CPWPackageWriter w;
    ASSERT_TRUE(w.Open(target));
    EXPECT_TRUE(w.AddBytes(ProjectEntryName("Files/image_3"), "IMG", 3));
    EXPECT_TRUE(w.AddBytes(ProjectEntryName("Files/inktooldata_1"), "", 0));
    EXPECT_TRUE(w.AddBytes(ProjectEntryName("project.xml"), "<pw:root/>", 10));
    EXPECT_TRUE(w.AddFile(ProjectEntryName("Files/internalfile"), paper));
    ASSERT_TRUE(w.Close());
  }
  EXPECT_EQ(RunTool("unzip -tq " + target).exitCode, 0);
  auto listing = RunTool("python3 -c \"import zipfile;[print(i.filename, i.compress_type) for i in zipfile.ZipFile('" +
                         target + "').infolist()]\"");
  // Method 8 is deflate, expected even for the empty entry. The order is that of the Add calls,
  // not alphabetical.
  EXPECT_EQ(listing.output,
            "Formpen/Doc000/Files/image_3 8\nFormpen/Doc000/Files/inktooldata_1 8\n"
            "Formpen/Doc000/project.xml 8\nFormpen/Doc000/Files/internalfile 8\n");
  EXPECT_EQ(FileCount(dir.path), 2u);  // the paper and the package: no temporary file left
}

TEST(ProjectPackage, ReaderFindsEntriesIgnoringCaseAndChecksThem) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  std::string zip = dir.file("u.zip");
  ASSERT_TRUE(MakeZip(dir, zip,
                      "z = zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED)\n"
                      "z.writestr('FORMPEN/DOC000/PROJECT.XML', '<x/>')\n"
                      "z.writestr('Formpen/Doc000/Files/internalfile', b'paper' * 1000)\nz.close()"));
  CPWPackageReader r;
  ASSERT_TRUE(r.Open(zip));
  std::string bytes;
  // The name asked for is in mixed case, while the archive holds it in capitals.
  EXPECT_TRUE(r.ExtractToString(ProjectEntryName("project.xml"), bytes));
  EXPECT_EQ(bytes, "<x/>");
  std::string out = dir.file("paper.out");
  EXPECT_TRUE(r.Extract(ProjectEntryName("Files/internalfile"), out));
  EXPECT_EQ(ReadAll(out).size(), 5000u);
  // Over a longer file the entry replaces it whole; through a descriptor it lands the same.
  std::ofstream(dir.file("longer.out"), std::ios::binary) << std::string(9000, 'x');
  EXPECT_TRUE(r.Extract(ProjectEntryName("project.xml"), dir.file("longer.out")));
  // If the old file weren't cut to the new length, most of its 9000 x's would remain after the
  // four bytes.
  EXPECT_EQ(ReadAll(dir.file("longer.out")), "<x/>");
  const int fd = ::open(dir.file("fd.out").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(r.Extract(ProjectEntryName("Files/internalfile"), fd));
  // The failed lookup must write nothing to fd, because the file is compared with the good
  // extraction further down.
  EXPECT_FALSE(r.Extract(ProjectEntryName("Files/image_1"), fd));
  EXPECT_EQ(r.LastFailure(), CPWPackageFailure::kMissing);
  // A close that succeeds shows that Extract left the descriptor open: it still belongs to the
  // caller.
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(ReadAll(dir.file("fd.out")), ReadAll(out));
  EXPECT_FALSE(r.HasEntry(ProjectEntryName("Files/image_1")));
  EXPECT_FALSE(r.ExtractToString(ProjectEntryName("Files/image_1"), bytes));
}

TEST(ProjectPackage, HostileArchivesAreRefused) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  TempDir dir;
  struct Case {
    const char* what;
    // Body of a Python function that writes the archive to p. The truncated case drops 30 bytes,
    // which takes the whole 22-byte end record and the tail of the directory before it.
    std::string make;
    bool opens;  // the directory passes; extraction of the first entry must still fail
  } cases[] = {
      {"parent folder", "z = zipfile.ZipFile(p, 'w'); z.writestr('../../x', 'a'); z.close()", false},
      {"inner parent", "z = zipfile.ZipFile(p, 'w'); z.writestr('Formpen/../../x', 'a'); z.close()", false},
      {"absolute", "z = zipfile.ZipFile(p, 'w'); z.writestr('/etc/x', 'a'); z.close()", false},
      {"backslash", "z = zipfile.ZipFile(p, 'w'); z.writestr(zipfile.ZipInfo('a\\\\..\\\\x'), 'a'); z.close()", false},
      {"drive", "z = zipfile.ZipFile(p, 'w'); z.writestr('C:/x', 'a'); z.close()", false},
      {"many entries",
       "z = zipfile.ZipFile(p, 'w')\nfor i in range(1200): z.writestr('e%d' % i, '')\nz.close()", false},
      {"bomb", "z = zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED); z.writestr('b', bytes(8 << 20)); z.close()", false},
      {"not a zip", "open(p, 'wb').write(b'PK\\x03\\x04' + os.urandom(300))", false},
      {"truncated",
       "z = zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED); z.writestr('a', os.urandom(5000)); z.close()\n"
       "d = open(p, 'rb').read(); open(p, 'wb').write(d[:len(d) - 30])", false},
      {"bad crc",
       "z = zipfile.ZipFile(p, 'w', zipfile.ZIP_STORED); z.writestr('a', b'hello world'); z.close()\n"
       "d = bytearray(open(p, 'rb').read()); d[d.find(b'hello')] ^= 1; open(p, 'wb').write(bytes(d))", true},
  };
  // Lowered limits let small archives break them: 1200 entries exceed 1000, and 8 MiB of zeros
  // deflates at far more than 100 to 1.
  CPWPackageLimits limits;
  limits.maxEntries = 1000;
  limits.maxRatio = 100;
  std::vector<std::string> zips, bodies;
  for (const Case& c : cases) {
    // The size before the push is the case's index, so the first archive is h0.zip and zips stays
    // in step with bodies and cases.
    zips.push_back(dir.file("h" + std::to_string(zips.size()) + ".zip"));
    bodies.push_back(c.make);
  }
  ASSERT_TRUE(MakeZips(dir, zips, bodies));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& zip = zips[i];
    // A missing archive would also fail to open, and the cases that expect a refusal would then
    // pass for the wrong reason.
    ASSERT_TRUE(std::filesystem::exists(zip)) << c.what;
    CPWPackageReader r;
    bool opened = r.Open(zip, limits);
    EXPECT_EQ(opened, c.opens) << c.what;
    if (opened) {
      std::string bytes;
      // Reached by the bad crc case: its directory is intact, but flipping one bit turned "hello"
      // into "iello", so the mismatch shows up once the data is read.
      EXPECT_FALSE(r.ExtractToString(r.GetEntryNames().at(0), bytes)) << c.what;
    }
  }
  EXPECT_TRUE(IsSafeEntryName("Formpen/Doc000/Files/image_1"));
  // The names cover an empty part, dot and parent parts, a backslash and a control character.
  for (const char* bad : {"", "a//b", "a/./../b", "..", "x\\y", "a\x01"}) EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
}

TEST(ProjectPackage, AFailedSaveLeavesTheOldFile) {
  TempDir dir;
  std::string target = dir.file("p.fpjx");
  WriteAll(target, "old project");
  {
    CPWPackageWriter w;
    ASSERT_TRUE(w.Open(target));
    EXPECT_TRUE(w.AddBytes(ProjectEntryName("project.xml"), "<x/>", 4));
    // One failed add spoils the whole save: Close must return false as well, although project.xml
    // was added without trouble.
    EXPECT_FALSE(w.AddFile(ProjectEntryName("Files/internalfile"), dir.file("missing.pdf")));
    EXPECT_FALSE(w.Close());
  }
  EXPECT_EQ(ReadAll(target), "old project");
  // Only the target remains, so the failed writer's temporary file is gone too.
  EXPECT_EQ(FileCount(dir.path), 1u);

  // A child whose file size limit is reached in the middle of the archive.
  std::string big = dir.file("big.bin");
  {
    std::ofstream f(big, std::ios::binary);
    uint32_t x = 1;
    // Writes 4 MiB as 1048576 words. Pseudo-random data shrinks little under deflate, so the
    // packed form still passes the child's 1 MiB limit.
    for (int i = 0; i < (4 << 20) / 4; ++i) {
      x = x * 1664525u + 1013904223u;
      f.write(reinterpret_cast<const char*>(&x), 4);
    }
  }
  // The size limit can't be raised again without privilege, so it is set in a child and the test
  // process keeps its own.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal kills the process. Ignored, it makes the write past the limit return
    // an error, which the writer has to handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &lim);
    bool ok = false;
    {
      // The block runs the writer's destructor before _exit, which would skip it.
      CPWPackageWriter w;
      ok = w.Open(target) && w.AddFile(ProjectEntryName("Files/internalfile"), big) && w.Close();
    }
    // _exit leaves the test framework's exit handlers and the buffers copied from the parent
    // alone. Code 7 marks a save that reported failure.
    _exit(ok ? 0 : 7);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Rules out death by a signal, for which WEXITSTATUS has no meaning.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(ReadAll(target), "old project");
  // The target and big.bin, with no partial archive beside them.
  EXPECT_EQ(FileCount(dir.path), 2u);
}

TEST(ProjectPackage, AKilledSaveLeavesTheOldProjectOpening) {
  TempDir dir;
  std::string target = dir.file("p.fpjx");
  {
    CPWPackageWriter w;
    ASSERT_TRUE(w.Open(target));
    ASSERT_TRUE(w.AddBytes(ProjectEntryName("project.xml"), "<old/>", 6));
    ASSERT_TRUE(w.Close());
  }
  const std::string old = ReadAll(target);
  // Filled before the fork, so the child spends its time on saving and the delays fall at
  // different stages of that work. Data that hardly compresses keeps the save long.
  std::string big(24 << 20, '\0');
  uint32_t x = 9;
  // Takes the top byte of each step, since the low bits of such a generator repeat after short
  // periods.
  for (char& c : big) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  for (int delayMs : {0, 20, 80, 200}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      CPWPackageWriter w;
      // project.xml goes in last, so an archive cut off during the large entry would lack it and
      // fail the extraction below.
      bool ok = w.Open(target) && w.AddBytes(ProjectEntryName("Files/internalfile"), big.data(), big.size()) &&
                w.AddBytes(ProjectEntryName("project.xml"), "<new/>", 6) && w.Close();
      _exit(ok ? 0 : 7);
    }
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    // Harmless if the child has already exited: until waitpid collects it, its process id can't be
    // given to another process.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    CPWPackageReader r;
    // Must hold at each delay, whether the kill came before, during or after the save.
    ASSERT_TRUE(r.Open(target)) << delayMs;
    std::string xml;
    ASSERT_TRUE(r.ExtractToString(ProjectEntryName("project.xml"), xml)) << delayMs;
    if (WIFSIGNALED(status)) EXPECT_EQ(ReadAll(target), old) << delayMs;
    else EXPECT_EQ(xml, "<new/>") << delayMs;  // finished before the kill: the new one whole
  }
}

// Packages whose zip64 extra fields say more than their 32-bit fields ask, as unzip reads
// them: an extra of both sizes where no field is all ones opens (its sizes not read as the
// local header's offset), and an entry whose directory gives a compressed size past the file's
// end is checked and copied into a new package by its deflated stream's own length.
TEST(ProjectPackage, Zip64ExtrasAreReadAsUnzipReadsThem) {
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip missing";
  TempDir dir;
  // The samples are read from the source tree; copies go to the temporary folder, so the samples
  // stay unchanged.
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/app/document/tests/data/zip64/";
  const std::string xml = ProjectEntryName("project.xml"), file = ProjectEntryName("Files/internalfile");
  for (const char* name : {"zip64-offset-extra-unasked.fpjx", "zip64-comp-larger-than-file.fpjx", "zip64-valid.fpjx",
                           "z64-central-offset-in-extra.fpjx"}) {
    SCOPED_TRACE(name);
    const std::string path = data + name;
    CPWPackageReader r;
    ASSERT_TRUE(r.Open(path)) << static_cast<int>(r.LastFailure());
    for (const std::string& entry : {xml, file}) {
      std::string bytes;
      ASSERT_TRUE(r.ExtractToString(entry, bytes)) << entry;
      // With -p unzip sends just the entry's bytes to standard output, so they can be compared
      // directly with the extracted ones.
      const auto unzipped = RunTool("unzip -p '" + path + "' '" + entry + "'");
      // unzip returns 1 for a mere warning, so 0 means that it read the sample without complaint.
      EXPECT_EQ(unzipped.exitCode, 0);
      EXPECT_EQ(bytes, unzipped.output) << entry;
    }
    // Each entry copied as it is packed: unzip finds the new package sound and the same, and
    // no entry holds more than its deflated stream.
    const std::string copy = dir.file(std::string("copy-") + name);
    CPWPackageWriter w;
    ASSERT_TRUE(w.Open(copy));
    for (const std::string& entry : {xml, file}) {
      CPWPackedEntry packed;
      ASSERT_TRUE(r.GetPacked(entry, packed)) << entry;
      // Catches a length taken from the directory's oversized field instead of the stream's real
      // end.
      EXPECT_LT(packed.compressed, 4000u) << entry;
      ASSERT_TRUE(w.AddPacked(entry, packed)) << entry;
    }
    // Closing has to come first: unzip and file_size need the finished package at its final path.
    ASSERT_TRUE(w.Close());
    EXPECT_EQ(RunTool("unzip -tq '" + copy + "'").exitCode, 0);
    // The 200 bytes leave room for headers that differ from the source's, but not for stray data
    // copied along with an entry.
    EXPECT_LT(std::filesystem::file_size(copy), std::filesystem::file_size(path) + 200);
    for (const std::string& entry : {xml, file})
      EXPECT_EQ(RunTool("unzip -p '" + copy + "' '" + entry + "'").output,
                RunTool("unzip -p '" + path + "' '" + entry + "'").output)
          << entry;
  }
}

}  // namespace project_package_test
