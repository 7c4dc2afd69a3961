// The linearizer's run against outside checkers: qpdf's linearization and
// structure checks, pdfinfo, and pdftoppm renderings of every page.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "fastview/pdf_linearizer.h"
#include "fpbase/environment.h"
#include "fptest/regex.h"
#include "fptest/run_command.h"
#include "pdf_output.h"
#include "test_support.h"

namespace writer_test {

using namespace fvtest;
namespace fs = std::filesystem;

namespace {

struct ToolResult {
  int status = -1;
  std::string output;
};

// The command's status with its standard output and errors together.
ToolResult RunTool(const std::string& command) {
  fptest::CommandOutput r = fptest::RunCommand(command + " 2>&1");
  return {r.status, std::move(r.text)};
}

// A path as one shell word, whatever folder the checkout lives in.
std::string Q(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One folder for the run's outputs, removed at exit.
struct Folder {
  Folder() {
    char t[] = "/tmp/fvwriterXXXXXX";
    const char* d = mkdtemp(t);
    path = d ? d : "/tmp";
  }
  ~Folder() {
    if (path != "/tmp") fs::remove_all(path);
  }
  std::string path;
};

std::string TempDir() {
  static Folder folder;
  return folder.path;
}

struct Options {
  uint32_t firstPage = 0;
  bool comments = false;
  bool compress = false;  // object and cross-reference streams, at version 1.5 at least
};

// Opens a source and writes its linearized copy to a path; the run's state, or -1 when it did not open.
int Linearize(const std::string& source, const std::string& password, const std::string& out,
              const Options& o = {}) {
  PDFSTATE state;
  CPDFLinearizer lin(source.c_str(), state, password.empty() ? nullptr : password.c_str());
  if (state != PDFSTATE_OPENED && state != PDFSTATE_LINEARIZED) return -1;
  fpbase::FixedClock clock(1700000000);
  fpbase::SeededRandom random(11);
  lin.SetEnvironment(&clock, &random);
  lin.SetFirstPage(o.firstPage);
  bool comments = o.comments;
  lin.SetOutputCommentMode(comments);
  bool compress = o.compress;
  lin.SetObjectCompress(compress);
  if (compress) lin.SetPDFVersion("%PDF-1.5");
  return lin.DoLinearizePDF(out.c_str());
}

std::vector<std::pair<std::string, std::string>> Corpus(bool encrypted) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& l : Lines(ReadFile(DataPath("corpus/manifest.txt")))) {
    std::istringstream in(l);
    std::string name, password;
    int code, pages;
    if (!(in >> name >> code >> pages >> password)) continue;
    if (code != kReadNotLinearized && code != kReadLinearized) continue;
    if (password == "-") password.clear();
    const bool enc = name.find("rc4") != std::string::npos || name.find("aes") != std::string::npos;
    if (enc == encrypted) out.emplace_back(name, password);
  }
  return out;
}

// qpdf finds nothing to object to in the linearization or the structure, and pdfinfo calls it optimized.
void ExpectCleanLinearization(const std::string& path, const std::string& password = "") {
  const std::string pw = password.empty() ? "" : " --password='" + password + "'";
  // One run: --check of a linearized file runs the same linearization check as
  // --check-linearization, and any warning of it makes the status 3.
  ToolResult check = RunTool("qpdf" + pw + " --check " + Q(path));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("\nFile is linearized\n"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // Poppler takes no password past 32 bytes, so it judges only the others.
  if (password.size() > 32) return;
  const std::string ppw = password.empty() ? "" : " -opw '" + password + "' -upw '" + password + "'";
  ToolResult info = RunTool("pdfinfo" + ppw + " " + Q(path));
  EXPECT_NE(info.output.find("Optimized:       yes"), std::string::npos) << info.output;
}

// Every page of the output renders exactly as the source's page (each opened
// with its own password).
void ExpectSameRenderingAs(const std::string& source, const std::string& sourcePassword, const std::string& out,
                           const std::string& password) {
  if (password.size() > 32 || sourcePassword.size() > 32) return;
  auto opt = [](const std::string& p) { return p.empty() ? std::string() : " -opw '" + p + "' -upw '" + p + "'"; };
  const std::string a = out + ".src", b = out + ".out";
  ASSERT_EQ(RunTool("pdftoppm -r 72" + opt(sourcePassword) + " " + Q(source) + " " + Q(a)).status, 0);
  ASSERT_EQ(RunTool("pdftoppm -r 72" + opt(password) + " " + Q(out) + " " + Q(b)).status, 0);
  int pages = 0;
  for (const auto& e : fs::directory_iterator(fs::path(out).parent_path())) {
    const std::string f = e.path().string();
    if (f.rfind(a + "-", 0) != 0) continue;
    ++pages;
    const std::string g = b + f.substr(a.size());
    ASSERT_TRUE(fs::exists(g)) << g;
    // Both are pdftoppm's PPM files: the same bytes are the same pixels.
    const std::string pa = ReadFile(f), pb = ReadFile(g);
    EXPECT_FALSE(pa.empty()) << f;
    EXPECT_TRUE(pa == pb) << f << " and " << g << " differ";
  }
  EXPECT_GT(pages, 0);
}

void ExpectSameRendering(const std::string& source, const std::string& out, const std::string& password = "") {
  ExpectSameRenderingAs(source, password, out, password);
}

std::string PageObject(const std::string& path, int page) {
  ToolResult r = RunTool("qpdf --show-pages " + Q(path));
  std::istringstream in(r.output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("page " + std::to_string(page) + ": ", 0) == 0) {
      std::istringstream l(line.substr(line.find(':') + 1));
      std::string num;
      l >> num;
      return num;
    }
  }
  return "";
}

}  // namespace

TEST(FastviewWriter, CorpusIsLinearizedAndRendersTheSame) {
  for (const auto& [name, password] : Corpus(false)) {
    SCOPED_TRACE(name);
    const std::string src = DataPath("corpus/" + name + ".pdf");
    const std::string out = TempDir() + "/" + name + ".pdf";
    ASSERT_EQ(Linearize(src, password, out), PDFLINEARIZE_DONE);
    ExpectCleanLinearization(out);
    ExpectSameRendering(src, out);
  }
}

TEST(FastviewWriter, StreamFormForEveryCorpusFile) {
  Options o;
  o.compress = true;
  for (bool encrypted : {false, true}) {
    for (const auto& [name, password] : Corpus(encrypted)) {
      SCOPED_TRACE(name);
      const std::string src = DataPath("corpus/" + name + ".pdf");
      const std::string out = TempDir() + "/stream_" + name + ".pdf";
      ASSERT_EQ(Linearize(src, password, out, o), PDFLINEARIZE_DONE);
      ExpectCleanLinearization(out, password);
      ExpectSameRendering(src, out, password);
      const std::string bytes = ReadFile(out);
      EXPECT_NE(bytes.find("/Type/XRef"), std::string::npos);
      EXPECT_NE(bytes.find("/Type/ObjStm"), std::string::npos);
      EXPECT_EQ(bytes.find("\r\nxref\r\n"), std::string::npos);
    }
  }
}

TEST(FastviewWriter, LongHeaderCommentAndInheritedAttributes) {
  const std::string src = DataPath("writer/long_comment.pdf");
  for (bool comments : {false, true}) {
    SCOPED_TRACE(comments);
    const std::string out = TempDir() + "/long_comment" + std::to_string(comments) + ".pdf";
    Options o;
    o.comments = comments;
    ASSERT_EQ(Linearize(src, "", out, o), PDFLINEARIZE_DONE);
    ExpectCleanLinearization(out);
    ExpectSameRendering(src, out);
    const std::string bytes = ReadFile(out);
    EXPECT_EQ(bytes.find("% comment line 04") != std::string::npos, comments);
    ToolResult info = RunTool("pdfinfo " + Q(out));
    EXPECT_NE(info.output.find("Note (see 4 0 R) and (nested 5 0 R) text"), std::string::npos) << info.output;
  }
}

TEST(FastviewWriter, FirstPageOption) {
  const std::string src = DataPath("corpus/hand_tree.pdf");
  const std::string out = TempDir() + "/first3.pdf";
  Options o;
  o.firstPage = 3;
  ASSERT_EQ(Linearize(src, "", out, o), PDFLINEARIZE_DONE);
  ToolResult show = RunTool("qpdf --show-linearization " + Q(out));
  EXPECT_NE(show.output.find("first_page_object: " + PageObject(out, 3) + "\n"), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("first_page: 2\n"), std::string::npos) << show.output;
  // qpdf's checker takes page 1 as the first page, so it only warns about the hint tables here.
  ToolResult check = RunTool("qpdf --check " + Q(out));
  EXPECT_NE(check.status, 2) << check.output;
  EXPECT_EQ(check.output.find("ERROR"), std::string::npos) << check.output;
  ExpectSameRendering(src, out);
}

TEST(FastviewWriter, PathAndStreamFormsAreIdentical) {
  for (bool compress : {false, true}) {
  SCOPED_TRACE(compress);
  const std::string src = DataPath("corpus/outlines_prefs.pdf");
  const std::string out = TempDir() + "/path_form.pdf";
  Options o;
  o.compress = compress;
  ASSERT_EQ(Linearize(src, "", out, o), PDFLINEARIZE_DONE);
  std::ifstream in(src, std::ios::binary);
  PDFSTATE state;
  CPDFLinearizer lin(in, state, nullptr);
  ASSERT_EQ(state, PDFSTATE_OPENED);
  fpbase::FixedClock clock(1700000000);
  fpbase::SeededRandom random(11);
  lin.SetEnvironment(&clock, &random);
  bool c = compress;
  lin.SetObjectCompress(c);
  if (compress) lin.SetPDFVersion("%PDF-1.5");
  std::ostringstream mem;
  ASSERT_EQ(lin.DoLinearizePDF(&mem), PDFLINEARIZE_DONE);
  EXPECT_EQ(mem.str(), ReadFile(out));
  }
}

TEST(FastviewWriter, RefusesToWriteOverTheSource) {
  const std::string dir = TempDir() + "/same";
  fs::create_directories(dir);
  const std::string src = dir + "/source.pdf";
  fs::copy_file(DataPath("corpus/gs_pages.pdf"), src, fs::copy_options::overwrite_existing);
  const std::string before = ReadFile(src);
  fs::remove(dir + "/link.pdf");
  fs::create_symlink(src, dir + "/link.pdf");
  for (const std::string& other : {dir + "/./source.pdf", dir + "/../same/source.pdf", dir + "/link.pdf"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(Linearize(src, "", other), PDFLINEARIZE_GROUPING_FAILED);
    EXPECT_EQ(ReadFile(src), before);
  }
}

TEST(FastviewWriter, FailedRunKeepsThePreviousFile) {
  // A source cut short after its "trailer" keyword opens but cannot be copied.
  std::string bytes = ReadFile(DataPath("writer/long_comment.pdf"));
  const size_t at = bytes.rfind("trailer");
  ASSERT_NE(at, std::string::npos);
  bytes.resize(at + 7);
  const std::string src = TempDir() + "/broken.pdf";
  std::ofstream(src, std::ios::binary) << bytes;
  const std::string out = TempDir() + "/previous.pdf";
  std::ofstream(out, std::ios::binary) << "previous";
  int result = 0;
  try {
    result = Linearize(src, "", out);
  } catch (PDFLinearizeErr e) {
    result = 100 + e;
  }
  EXPECT_NE(result, PDFLINEARIZE_DONE);
  EXPECT_EQ(ReadFile(out), "previous");
  for (const auto& e : fs::directory_iterator(TempDir()))
    EXPECT_EQ(e.path().filename().string().find("previous.pdf."), std::string::npos) << e.path();
}

TEST(FastviewWriter, ScannerKeepsStringsFromRenumbering) {
  struct Case {
    const char* text;
    std::vector<uint32_t> refs;
    size_t strings;
  };
  const Case cases[] = {
      {"<</A (see 12 0 R) /B 3 0 R>>", {3}, 1},
      {"<</A (a (b 4 0 R) c) /B [5 0 R 6 0 R]>>", {5, 6}, 1},
      {"<</A (esc \\) 7 0 R) /B <41 0 R> /C 8 1 R>>", {8}, 2},
      {"<</A 1 0 R % 9 0 R\n/B 2 0 R>>", {1, 2}, 0},
      // No "endobj": the object ends after its dictionary or array.
      {"<</A 1 0 R>>\n\n8 0 obj\n<</B 9 0 R (s)>>\nendobj", {1}, 0},
      {"[1 0 R] 8 0 obj [9 0 R] endobj", {1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ObjectScan s = ScanObjectText(c.text, 0);
    std::vector<uint32_t> got;
    for (const TextReference& r : s.references) got.push_back(r.num);
    EXPECT_EQ(got, c.refs);
    EXPECT_EQ(s.strings.size(), c.strings);
  }
}

TEST(FastviewWriter, EncryptedSourcesKeepTheirEncryption) {
  for (const auto& [name, password] : Corpus(true)) {
    SCOPED_TRACE(name);
    const std::string src = DataPath("corpus/" + name + ".pdf");
    const std::string out = TempDir() + "/" + name + ".pdf";
    ASSERT_EQ(Linearize(src, password, out), PDFLINEARIZE_DONE);
    ExpectCleanLinearization(out, password);
    ExpectSameRendering(src, out, password);
    auto rev = [](const std::string& path, const std::string& pw) {
      std::string s = RunTool("qpdf --password='" + pw + "' --show-encryption " + Q(path)).output;
      size_t at = s.find("R = ");
      return at == std::string::npos ? std::string() : s.substr(at, 5);
    };
    EXPECT_EQ(rev(out, password), rev(src, password));
    EXPECT_FALSE(rev(out, password).empty());
  }
}

TEST(FastviewWriter, NewEncryptionFollowsTheVersion) {
  struct Case {
    const char* source;
    const char* version;
    const char* revision;
    const char* method;
  };
  const Case cases[] = {
      {"writer/plain13.pdf", nullptr, "R = 2", ""},
      {"writer/long_comment.pdf", "%PDF-1.6", "R = 4", "AESv2"},
      {"writer/long_comment.pdf", "%PDF-1.7", "R = 6", "AESv3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision);
    PDFSTATE state;
    CPDFLinearizer lin(DataPath(c.source).c_str(), state, nullptr);
    ASSERT_EQ(state, PDFSTATE_OPENED);
    if (c.version) lin.SetPDFVersion(c.version);
    EncryptOptionTD o;
    // A long owner password: revision 6 keeps all of it.
    const std::string owner = std::string(70, 'O') + "end", user = "user";
    std::memcpy(o.ownerPassword, owner.data(), owner.size());
    o.ownerPasswordLength = static_cast<int32_t>(owner.size());
    std::memcpy(o.userPassword, user.data(), user.size());
    o.userPasswordLength = static_cast<int32_t>(user.size());
    o.permissions = -44;  // no changes, no annotations
    o.keyLength = 128;
    ASSERT_TRUE(lin.SetDestEncryptOption(o));
    const std::string out = TempDir() + "/enc_" + std::string(c.revision).substr(4) + ".pdf";
    ASSERT_EQ(lin.DoLinearizePDF(out.c_str()), PDFLINEARIZE_DONE);
    const std::string pwOwner = std::string(c.revision) == "R = 6" ? owner : owner.substr(0, 32);
    for (const std::string& pw : {user, pwOwner}) {
      ToolResult show = RunTool("qpdf --password='" + pw + "' --show-encryption " + Q(out));
      EXPECT_NE(show.output.find(c.revision), std::string::npos) << show.output;
      EXPECT_NE(show.output.find(c.method), std::string::npos) << show.output;
      ExpectCleanLinearization(out, pw);
    }
    EXPECT_NE(RunTool("qpdf --password=wrong --show-encryption " + Q(out)).output.find("Incorrect password"),
              std::string::npos);
    ExpectSameRendering(DataPath(c.source), out, user);
  }
}

TEST(FastviewWriter, CatalogOptions) {
  PDFSTATE state;
  CPDFLinearizer lin(DataPath("corpus/gs_pages.pdf").c_str(), state, nullptr);
  ASSERT_EQ(state, PDFSTATE_OPENED);
  PDFPageMode mode = PDFPAGEMODE_USETHUMBS;
  PDFPageLayout layout = PDFPAGELAYOUT_TWOPAGELEFT;
  lin.SetPageMode(mode);
  lin.SetPageLayout(layout);
  ViewPreference prefs;
  prefs.hideToolbar = 1;
  prefs.centerWindow = 1;
  prefs.printScaling = 1;
  prefs.pickTrayByPDFSize = 0;  // no value: the key stays out
  prefs.numCopies = 3;
  ASSERT_TRUE(lin.SetViewPrefer(prefs));
  DisplayPos pos;
  pos.type = 3;
  pos.values[0] = 500;
  ASSERT_TRUE(lin.SetDisplayPos(&pos));
  const char* base = "http://a.example/docs/";
  URIEntry uri{base, static_cast<int32_t>(std::strlen(base)), 0};
  ASSERT_TRUE(lin.SetUriEntry(uri));
  lin.SetFirstPage(2);
  const std::string out = TempDir() + "/options.pdf";
  ASSERT_EQ(lin.DoLinearizePDF(out.c_str()), PDFLINEARIZE_DONE);
  const std::string root = RunTool("mutool show " + Q(out) + " Root").output;
  for (const char* want : {"/PageMode /UseThumbs", "/PageLayout /TwoPageLeft", "/HideToolbar true",
                           "/CenterWindow true", "/PrintScaling /None", "/NumCopies 3", "/FitH 500",
                           "(http://a.example/docs/)"})
    EXPECT_NE(root.find(want), std::string::npos) << want << "\n" << root;
  EXPECT_EQ(root.find("/PickTrayByPDFSize"), std::string::npos) << root;
  EXPECT_NE(root.find("/OpenAction [ " + PageObject(out, 2) + " 0 R"), std::string::npos) << root;
  // Two-page layouts, print scaling and copies need newer versions.
  EXPECT_EQ(ReadFile(out).substr(0, 8), "%PDF-1.7");
  EXPECT_EQ(RunTool("qpdf --check " + Q(out)).output.find("ERROR"), std::string::npos);
}

TEST(FastviewInterface, OptionTables) {
  PDFSTATE state;
  CPDFLinearizer lin(DataPath("corpus/gs_pages.pdf").c_str(), state, nullptr);
  ASSERT_EQ(state, PDFSTATE_OPENED);
  struct Uri {
    const char* text;
    int32_t length, kind;
    bool accepted;
  };
  const Uri uris[] = {{"41 42 4G", 8, 1, false}, {"41 42 4G", 8, 0, true}, {"4142", 4, 1, true},
                      {"x", 0, 0, false}, {"x", -1, 0, false}};
  for (const Uri& u : uris) {
    URIEntry e{u.text, u.length, u.kind};
    EXPECT_EQ(lin.SetUriEntry(e), u.accepted) << u.text << " " << u.kind;
  }
  EXPECT_FALSE(lin.SetDisplayPos(nullptr));
  EncryptOptionTD same;
  std::strcpy(same.ownerPassword, "pw");
  same.ownerPasswordLength = 2;
  std::strcpy(same.userPassword, "pw");
  same.userPasswordLength = 2;
  EXPECT_FALSE(lin.SetDestEncryptOption(same));
  EncryptOptionTD wide;
  std::strcpy(wide.userPassword, "u");
  wide.userPasswordLength = 1;
  wide.keyLength = 300;
  EXPECT_FALSE(lin.SetDestEncryptOption(wide));
  // Refused options are not used: the output stays unencrypted.
  // Information texts gain a byte-order mark; a long one keeps 254 units after it.
  PdfInfoDic info;
  for (int i = 0; i < 255; ++i) info.Title[i] = u'a';
  ASSERT_TRUE(lin.SetDeriDuraDic(info));
  const std::string out = TempDir() + "/titled.pdf";
  ASSERT_EQ(lin.DoLinearizePDF(out.c_str()), PDFLINEARIZE_DONE);
  ToolResult pdfinfo = RunTool("pdfinfo " + Q(out));
  EXPECT_NE(pdfinfo.output.find("Title:           " + std::string(254, 'a') + "\n"), std::string::npos)
      << pdfinfo.output;
}

TEST(FastviewInterface, SourceInformationWithoutMarks) {
  PDFSTATE state;
  CPDFLinearizer lin(DataPath("corpus/outlines_prefs.pdf").c_str(), state, nullptr);
  ASSERT_EQ(state, PDFSTATE_OPENED);
  PdfInfoDic info;
  ASSERT_TRUE(lin.GetSourceInfoDic(info));
  // The Author is UTF-16 with its mark in the file: "Åke".
  EXPECT_EQ(std::u16string(info.Author), u"\u00C5ke");
  EXPECT_EQ(std::u16string(info.Title), u"Outlines and preferences");
  EXPECT_EQ(lin.GetEncryptState(), PWOU_NOT_ENCRYPTED);
}

TEST(FastviewWriter, PageListedTwiceCountsTwice) {
  std::string bytes = ReadFile(DataPath("writer/long_comment.pdf"));
  const std::string kids = "/Kids [4 0 R 5 0 R 6 0 R]";
  const size_t at = bytes.find(kids);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, kids.size(), "/Kids [4 0 R 5 0 R 4 0 R]");
  const std::string src = TempDir() + "/twice.pdf", out = TempDir() + "/twice_out.pdf";
  std::ofstream(src, std::ios::binary) << bytes;
  ASSERT_EQ(Linearize(src, "", out), PDFLINEARIZE_DONE);
  // Readers count the second listing as a page (qpdf makes it a copy); so does the output.
  const std::string written = ReadFile(out);
  EXPECT_NE(written.find("/N 3/T"), std::string::npos) << written.substr(0, 200);
  ExpectCleanLinearization(out);
}

TEST(FastviewWriter, DataThatDoesNotDecryptFailsTheRun) {
  // The last byte of an AES-encrypted content stream breaks its padding.
  std::string bytes = ReadFile(DataPath("corpus/gs_pages_aes128.pdf"));
  size_t end = bytes.find("endstream");
  ASSERT_NE(end, std::string::npos);
  while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r')) --end;
  bytes[end - 1] = static_cast<char>(bytes[end - 1] ^ 0x5A);
  const std::string src = TempDir() + "/badcrypt.pdf", out = TempDir() + "/badcrypt_out.pdf";
  std::ofstream(src, std::ios::binary) << bytes;
  std::ofstream(out, std::ios::binary) << "previous";
  EXPECT_EQ(Linearize(src, "user", out), PDFLINEARIZE_WRITE_FAILED);
  EXPECT_EQ(ReadFile(out), "previous");
}

TEST(FastviewInterface, VersionRequests) {
  struct Case {
    const char* request;
    const char* header;
  };
  const Case cases[] = {{"%PDF-1.5", "%PDF-1.5"}, {"%PDF-1.5 ", "%PDF-1.4"}, {"%PDF-1.2", "%PDF-1.4"},
                        {"%PDF-2.0", "%PDF-1.4"}, {"PDF-1.6", "%PDF-1.4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    PDFSTATE state;
    CPDFLinearizer lin(DataPath("writer/long_comment.pdf").c_str(), state, nullptr);
    ASSERT_EQ(state, PDFSTATE_OPENED);
    lin.SetPDFVersion(c.request);
    std::ostringstream out;
    ASSERT_EQ(lin.DoLinearizePDF(&out), PDFLINEARIZE_DONE);
    EXPECT_EQ(out.str().substr(0, 8), c.header);
  }
}

namespace {

// The raw bytes of the embedded file stream qpdf lists for the attachment.
std::string AttachmentRawBytes(const std::string& path, const std::string& password) {
  const std::string pw = " --password='" + password + "'";
  ToolResult list = RunTool("qpdf" + pw + " --list-attachments " + Q(path));
  size_t arrow = list.output.find("-> ");
  if (arrow == std::string::npos) return "";
  const std::string num = list.output.substr(arrow + 3, list.output.find(',', arrow) - arrow - 3);
  const std::string raw = TempDir() + "/" + fs::path(path).filename().string() + ".att";
  RunTool("qpdf" + pw + " --show-object=" + num + " --raw-stream-data " + Q(path) + " > " + Q(raw));
  return ReadFile(raw);
}

// AES-256-CBC with the leading IV, as openssl deciphers it.
std::string OpensslDecipher(const std::string& sealed, const std::string& keyHex, const std::string& at) {
  if (sealed.size() < 32) return "";
  std::ofstream(at, std::ios::binary) << sealed.substr(16);
  ToolResult r = RunTool("openssl enc -d -aes-256-cbc -K " + keyHex + " -iv " + Hex(sealed.substr(0, 16)) +
                         " -in " + at + " 2>/dev/null");
  return r.status == 0 ? r.output : "";
}

std::string Attached() {
  std::string s;
  for (int i = 0; i < 3; ++i) s += "attached file bytes, kept through linearizing\n";
  return s;
}

}  // namespace

// Encryption for attachments only: strings and page streams stay plain, only
// the embedded file is enciphered, with the file key itself.
TEST(FastviewWriter, AttachmentsOnlyEncryption) {
  const std::string src = DataPath("writer/eff.pdf");
  const std::string fileKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  ASSERT_EQ(OpensslDecipher(AttachmentRawBytes(src, "owner"), fileKey, TempDir() + "/eff_src.bin"), Attached());
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "stream form" : "table form");
    const std::string out = TempDir() + (compress ? "/eff_stream.pdf" : "/eff_table.pdf");
    Options o;
    o.compress = compress;
    ASSERT_EQ(Linearize(src, "", out, o), PDFLINEARIZE_DONE);
    ExpectCleanLinearization(out);
    ToolResult show = RunTool("qpdf --show-encryption " + Q(out));
    for (const char* line : {"R = 6", "P = -1028", "stream encryption method: none",
                             "string encryption method: none", "file encryption method: AESv3"})
      EXPECT_NE(show.output.find(line), std::string::npos) << line << "\n" << show.output;
    // Poppler deciphers the hint stream although streams are plain here (qpdf
    // reads it, above): its complaint on standard error is left out.
    EXPECT_EQ(RunTool("(pdftotext " + Q(out) + " - 2>/dev/null)").output, RunTool("pdftotext " + Q(src) + " -").output);
    EXPECT_NE(RunTool("pdfinfo " + Q(out)).output.find("Title:           Attachments only"), std::string::npos);
    EXPECT_EQ(OpensslDecipher(AttachmentRawBytes(out, "owner"), fileKey, out + ".bin"), Attached());
  }
  // New protection for the whole document: the attachment is deciphered with
  // the source's key and enciphered again like every other stream.
  PDFSTATE state;
  CPDFLinearizer lin(src.c_str(), state, nullptr);
  ASSERT_EQ(state, PDFSTATE_OPENED);
  EncryptOptionTD o;
  std::memcpy(o.userPassword, "u", 1);
  o.userPasswordLength = 1;
  std::memcpy(o.ownerPassword, "o", 1);
  o.ownerPasswordLength = 1;
  o.encryptMetadata = 1;
  ASSERT_TRUE(lin.SetDestEncryptOption(o));
  const std::string out = TempDir() + "/eff_whole.pdf";
  ASSERT_EQ(lin.DoLinearizePDF(out.c_str()), PDFLINEARIZE_DONE);
  ExpectCleanLinearization(out, "u");
  ToolResult show = RunTool("qpdf --password=u --show-encryption " + Q(out));
  EXPECT_NE(show.output.find("stream encryption method: AESv3"), std::string::npos) << show.output;
  EXPECT_EQ(RunTool("qpdf --password=u --show-attachment=notes.txt " + Q(out)).output, Attached());
  EXPECT_EQ(RunTool("pdftotext -upw u " + Q(out) + " -").output, RunTool("pdftotext " + Q(src) + " -").output);
}

// The metadata stream stays plain exactly when the options say so; the
// dictionary and the file key follow.
TEST(FastviewWriter, MetadataEncryptionFollowsTheOption) {
  const std::string xmp = "<dc:format>application/pdf</dc:format>";
  struct Case {
    const char* version;
    int32_t encryptMetadata;
    bool plainMetadata;
  };
  // Revisions 2 and 3 cannot say /EncryptMetadata false: metadata is enciphered there.
  const Case cases[] = {{"%PDF-1.6", 0, true}, {"%PDF-1.6", 1, false}, {"%PDF-1.7", 0, true},
                        {"%PDF-1.7", 1, false}, {nullptr, 0, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version ? c.version : "1.4") + " metadata " + std::to_string(c.encryptMetadata));
    PDFSTATE state;
    CPDFLinearizer lin(DataPath("writer/metadata.pdf").c_str(), state, nullptr);
    ASSERT_EQ(state, PDFSTATE_OPENED);
    if (c.version) lin.SetPDFVersion(c.version);
    EncryptOptionTD o;
    std::memcpy(o.userPassword, "user", 4);
    o.userPasswordLength = 4;
    o.keyLength = 128;
    o.encryptMetadata = c.encryptMetadata;
    ASSERT_TRUE(lin.SetDestEncryptOption(o));
    const std::string out = TempDir() + "/meta" + std::to_string(n++) + ".pdf";
    ASSERT_EQ(lin.DoLinearizePDF(out.c_str()), PDFLINEARIZE_DONE);
    ExpectCleanLinearization(out, "user");
    const std::string bytes = ReadFile(out);
    EXPECT_EQ(bytes.find(xmp) != std::string::npos, c.plainMetadata);
    EXPECT_EQ(bytes.find("/EncryptMetadata false") != std::string::npos, c.plainMetadata);
    // Readers that know the password see the same metadata either way.
    ToolResult dec = RunTool("qpdf --password=user --decrypt " + Q(out) + " " + Q(out) + ".dec");
    ASSERT_EQ(dec.status, 0) << dec.output;
    EXPECT_NE(ReadFile(out + ".dec").find(xmp), std::string::npos);
    EXPECT_EQ(RunTool("pdftotext -upw user " + Q(out) + " -").output,
              RunTool("pdftotext " + Q(DataPath("writer/metadata.pdf")) + " -").output);
  }
}

namespace {

uint32_t Be(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes && at + i < b.size(); ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The number a key of an object's dictionary refers to, as qpdf prints it.
uint32_t RefOf(const std::string& file, const std::string& object, const std::string& key) {
  const std::string text = RunTool("qpdf --show-object=" + object + " " + Q(file)).output;
  size_t at = text.find(key + " ");
  return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(text.substr(at + key.size() + 1)));
}

}  // namespace

// The hint stream's generic tables and thumbnail table locate their groups:
// first object, its place in the file (hint stream left out) and the group's bytes.
TEST(FastviewWriter, DocumentLevelHintTables) {
  struct Case {
    const char* source;
    bool compress;
    std::string keys;  // tables expected in the hint dictionary
  };
  // The form's fields are the page's annotations too, so the form has no group of its own.
  const Case cases[] = {{"outlines_prefs", false, "TOIL"}, {"outlines_prefs", true, "TOIL"}, {"office_form", false, "I"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.compress ? " stream form" : ""));
    const std::string out = TempDir() + "/hints_" + c.source + (c.compress ? "_s" : "") + ".pdf";
    Options o;
    o.compress = c.compress;
    ASSERT_EQ(Linearize(DataPath("corpus/" + std::string(c.source) + ".pdf"), "", out, o), PDFLINEARIZE_DONE);
    ExpectCleanLinearization(out);
    const std::string lin = RunTool("qpdf --show-linearization " + Q(out)).output;
    auto field = [&](const std::string& name) {
      size_t at = lin.find(name + ": ");
      return at == std::string::npos ? 0u : static_cast<uint32_t>(std::stoul(lin.substr(at + name.size() + 2)));
    };
    const uint32_t hOffset = field("H_offset"), hLength = field("H_length");
    ASSERT_GT(hLength, 0u);
    // Object offsets in the file, from qpdf's cross-reference listing.
    std::map<uint32_t, uint32_t> offsetOf;
    for (const std::string& l : Lines(RunTool("qpdf --show-xref " + Q(out)).output)) {
      size_t slash = l.find('/'), eq = l.find("offset = ");
      if (slash != std::string::npos && eq != std::string::npos)
        offsetOf[static_cast<uint32_t>(std::stoul(l))] = static_cast<uint32_t>(std::stoul(l.substr(eq + 9)));
    }
    const std::string bytes = ReadFile(out);
    const std::string hintNumber = bytes.substr(hOffset, bytes.find(' ', hOffset) - hOffset);
    const std::string dict = RunTool("qpdf --show-object=" + hintNumber + " " + Q(out)).output;
    const std::string data = RunTool("qpdf --show-object=" + hintNumber + " --filtered-stream-data " + Q(out)).output;
    std::string found;
    for (char k : std::string("TOAEVICLR"))
      if (dict.find(std::string("/") + k + " ") != std::string::npos) found += k;
    EXPECT_EQ(found, c.keys) << dict;
    // A body offset becomes a file offset past the hint stream.
    auto fileOffset = [&](uint32_t body) { return body >= hOffset ? body + hLength : body; };
    for (char k : found) {
      SCOPED_TRACE(std::string("table ") + k);
      const uint32_t at = RefOf(out, hintNumber, std::string("/") + k);
      ASSERT_LE(at + 16, data.size());
      const uint32_t first = Be(data, at, 4), location = Be(data, at + 4, 4);
      EXPECT_EQ(offsetOf[first], fileOffset(location));
      if (k == 'T') {
        // Pages with thumbnails, then the least length and its width: every
        // thumbnail lies inside the file at its first object's run.
        EXPECT_EQ(Be(data, at + 8, 4), 2u);
        EXPECT_EQ(first, RefOf(out, PageObject(out, 1) + "", "/Thumb"));
        continue;
      }
      const uint32_t count = Be(data, at + 8, 4), length = Be(data, at + 12, 4);
      ASSERT_GT(count, 0u);
      // The group's objects are the run first .. first + count - 1, ending where the length says.
      for (uint32_t n = first; n < first + count; ++n) {
        ASSERT_TRUE(offsetOf.count(n)) << n;
        EXPECT_GE(offsetOf[n], offsetOf[first]);
        EXPECT_LT(offsetOf[n], offsetOf[first] + length);
      }
      if (k == 'I') { EXPECT_EQ(first, RefOf(out, "trailer", "/Info")); }
      const std::string root = std::to_string(RefOf(out, "trailer", "/Root"));
      if (k == 'L') { EXPECT_EQ(first, RefOf(out, root, "/PageLabels")); }
      if (k == 'V') { EXPECT_EQ(first, RefOf(out, root, "/AcroForm")); }
    }
  }
}

// Linearizes a source (with an empty user password) plain and, unless told
// not to, with RC4 (revision 2) and with AES-256, and checks each output:
// qpdf finds nothing wrong, every page renders as the source's, page count
// and text are the source's. The plain output's header must be `header` when
// one is given. Returns the outputs with their passwords.
// An encrypted source (opened with sourcePassword) keeps its encryption in the
// plain output, which then opens with the same password.
std::vector<std::pair<std::string, std::string>> ExpectLinearizedAsSource(const std::string& src,
                                                                          const std::string& header = "",
                                                                          bool newEncryption = true,
                                                                          const std::string& sourcePassword = "") {
  std::vector<std::pair<std::string, std::string>> outputs;
  const std::string name = fs::path(src).stem().string();
  for (const char* version : {"", "%PDF-1.3", "%PDF-1.7"}) {
    if (*version && !newEncryption) break;
    SCOPED_TRACE(version);
    PDFSTATE state;
    CPDFLinearizer lin(src.c_str(), state, sourcePassword.empty() ? nullptr : sourcePassword.c_str());
    EXPECT_EQ(state, PDFSTATE_OPENED);
    if (state != PDFSTATE_OPENED) return outputs;
    fpbase::FixedClock clock(1700000000);
    fpbase::SeededRandom random(11);
    lin.SetEnvironment(&clock, &random);
    std::string user = sourcePassword;
    if (*version) {
      user = "user";
      EncryptOptionTD o;
      const std::string owner = "owner";
      std::memcpy(o.ownerPassword, owner.data(), owner.size());
      o.ownerPasswordLength = static_cast<int32_t>(owner.size());
      std::memcpy(o.userPassword, user.data(), user.size());
      o.userPasswordLength = static_cast<int32_t>(user.size());
      o.permissions = -44;
      o.keyLength = std::string(version) == "%PDF-1.3" ? 40 : 128;
      EXPECT_TRUE(lin.SetDestEncryptOption(o));
    }
    const std::string out = TempDir() + "/" + name + (*version ? std::string(version).substr(5) : "") + ".pdf";
    EXPECT_EQ(lin.DoLinearizePDF(out.c_str()), PDFLINEARIZE_DONE);
    if (!fs::exists(out)) continue;
    if (!*version && !header.empty()) {
      EXPECT_EQ(ReadFile(out).substr(0, 8), header);
    }
    ExpectCleanLinearization(out, user);
    ExpectSameRenderingAs(src, sourcePassword, out, user);
    const std::string pw = user.empty() ? "" : " --password=" + user;
    const std::string spw = sourcePassword.empty() ? "" : " --password=" + sourcePassword;
    // qpdf's warnings on a damaged source aside.
    auto npages = [](const std::string& text) {
      std::string n;
      for (const std::string& l : Lines(text))
        if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos) n = l;
      return n;
    };
    const std::string sourcePages = npages(RunTool("qpdf" + spw + " --show-npages " + Q(src)).output);
    EXPECT_FALSE(sourcePages.empty());
    EXPECT_EQ(sourcePages, npages(RunTool("qpdf" + pw + " --show-npages " + Q(out)).output));
    const std::string text = RunTool("pdftotext -q" + (sourcePassword.empty() ? "" : " -upw " + sourcePassword) +
                                     " " + Q(src) + " -").output;
    EXPECT_EQ(text, RunTool("pdftotext -q" + (user.empty() ? "" : " -upw " + user) + " " + Q(out) + " -").output);
    outputs.emplace_back(out, user);
  }
  return outputs;
}

// Sources people have that the corpus lacks (a 1.8 header; a page tree in an
// object stream, also with comments between its objects, a predictor on the
// cross-reference stream and /Index ranges).
TEST(FastviewWriter, NewerHeadersAndObjectStreamSources) {
  struct Case {
    const char* source;
    const char* header;  // of the plain output
  };
  const Case cases[] = {{"writer/version18.pdf", "%PDF-1.7"},
                        {"writer/objstm_one_page.pdf", "%PDF-1.5"},
                        {"writer/objstm_qdf.pdf", "%PDF-1.5"},
                        {"writer/objstm_predictor2.pdf", "%PDF-1.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ExpectLinearizedAsSource(DataPath(c.source), c.header);
  }
}

// A page that /Kids lists again (also under another node, with other
// inherited attributes, in an object stream and in an encrypted source) is
// written as a page object of its own each time, as readers count it; its
// note keeps its text.
// A node marked /Pages without /Kids is a page to readers and is written so.
TEST(FastviewWriter, PagesListedTwiceAndLeavesMarkedAsNodes) {
  struct Case {
    const char* source;
    int notes;  // pages showing the note
    bool newEncryption;
  };
  for (const Case& c : {Case{"writer/dup_kids.pdf", 3, true}, Case{"writer/dup_kids_rc4.pdf", 3, false},
                        Case{"writer/objstm_dup.pdf", 0, false}, Case{"writer/pages_leaf.pdf", 0, false}}) {
    SCOPED_TRACE(c.source);
    for (const auto& [out, pw] : ExpectLinearizedAsSource(DataPath(c.source), "", c.newEncryption)) {
      SCOPED_TRACE(out);
      const std::string opt = pw.empty() ? "" : " --password=" + pw;
      // Distinct page objects, each typed /Page.
      std::set<std::string> pages;
      for (const std::string& l : Lines(RunTool("qpdf" + opt + " --show-pages " + Q(out)).output))
        if (l.rfind("page ", 0) == 0) pages.insert(l.substr(l.find(':') + 1));
      EXPECT_EQ(std::to_string(pages.size()) + "\n", RunTool("qpdf" + opt + " --show-npages " + Q(out)).output);
      const std::string plain =
          RunTool("qpdf" + opt + " --decrypt --qdf --object-streams=disable " + Q(out) + " -").output;
      auto count = [&plain](const std::string& what) {
        size_t n = 0;
        for (size_t at = plain.find(what); at != std::string::npos; at = plain.find(what, at + 1)) ++n;
        return n;
      };
      EXPECT_EQ(count("(note four)"), static_cast<size_t>(c.notes));
      EXPECT_EQ(count("/Type /Page\n"), pages.size());
    }
  }
}

// An outline root given as a direct dictionary of the catalog is written as
// an object of its own, first of the outline hint table's objects; the
// outlines read as the source's, and the catalog keys after it are kept.
TEST(FastviewWriter, DirectOutlineDictionary) {
  const std::string src = DataPath("writer/outline_direct.pdf");
  auto outline = [](const std::string& path, const std::string& pw) {
    std::string text;
    for (const std::string& l : Lines(RunTool("mutool show" + (pw.empty() ? "" : " -p " + pw) + " " + Q(path) +
                                              " outline").output))
      if (l.rfind("warning", 0) != 0) text += l + "\n";
    return text;
  };
  const std::string expected = outline(src, "");
  ASSERT_NE(expected.find("Second"), std::string::npos);
  auto outputs = ExpectLinearizedAsSource(src);
  const std::string streamForm = TempDir() + "/outline_direct_streams.pdf";
  Options o;
  o.compress = true;
  ASSERT_EQ(Linearize(src, "", streamForm, o), PDFLINEARIZE_DONE);
  ExpectCleanLinearization(streamForm);
  outputs.emplace_back(streamForm, "");
  for (const auto& [out, pw] : outputs) {
    SCOPED_TRACE(out);
    EXPECT_EQ(outline(out, pw), expected);
    const std::string opt = pw.empty() ? "" : " --password=" + pw;
    const std::string lin = RunTool("qpdf" + opt + " --show-linearization " + Q(out)).output;
    EXPECT_NE(lin.find("nobjects: 3\n"), std::string::npos) << lin;
    EXPECT_NE(RunTool("qpdf" + opt + " --show-object=trailer " + Q(out)).output.find("/Root"), std::string::npos);
    const std::string catalog = RunTool("qpdf" + opt + " --decrypt --qdf --object-streams=disable " + Q(out) + " -").output;
    EXPECT_NE(catalog.find("/PageLayout /OneColumn"), std::string::npos);
  }
}

// Objects whose "endobj" is missing end after their dictionary, as readers
// end them: the copy takes in nothing of the next object, so the lengths of
// the page and shared-object hint tables are those readers find.
TEST(FastviewWriter, ObjectsWithoutEndobj) {
  const std::string src = DataPath("writer/no_endobj.pdf");
  ASSERT_NE(RunTool("qpdf --check " + Q(src)).output.find("expected endobj"), std::string::npos);
  ExpectLinearizedAsSource(src);
  const std::string streamForm = TempDir() + "/no_endobj_streams.pdf";
  Options o;
  o.compress = true;
  ASSERT_EQ(Linearize(src, "", streamForm, o), PDFLINEARIZE_DONE);
  ExpectCleanLinearization(streamForm);
  ExpectSameRendering(src, streamForm);
}

// A linearized file names its first page; qpdf refuses an empty page tree
// too ("no pages found"). The run does not open, and writes nothing.
// The same for page trees readers cannot walk: one that loops back to its
// root, and one whose root is a page (qpdf refuses both).
TEST(FastviewWriter, SourceWithoutPagesIsRefused) {
  for (const char* name : {"no_pages", "tree_loop", "page_root"}) {
    SCOPED_TRACE(name);
    const std::string src = DataPath(std::string("writer/") + name + ".pdf");
    const std::string out = TempDir() + "/" + name + "_out.pdf";
    PDFSTATE state;
    CPDFLinearizer lin(src.c_str(), state, nullptr);
    EXPECT_EQ(state, PDFSTATE_NOT_PDF);
    EXPECT_NE(lin.DoLinearizePDF(out.c_str()), PDFLINEARIZE_DONE);
    EXPECT_FALSE(fs::exists(out));
  }
}

// Sources today's writers make and damage readers recover
// (newer/manifest.txt): each linearizes as the source reads, keeping its
// version (header, and a catalog /Version where it has one) and its
// encryption; outputs of sources without a password also take new
// encryption. A trailer /ID that is no array of two strings is replaced by a
// valid one.
TEST(FastviewWriter, NewerAndRecoveredSources) {
  std::istringstream manifest(ReadFile(DataPath("newer/manifest.txt")));
  std::string name, user, owner;
  int count = 0;
  while (manifest >> name >> user >> owner) {
    SCOPED_TRACE(name);
    ++count;
    if (user == "-") user.clear();
    if (owner == "-") owner.clear();
    const std::string src = DataPath("newer/" + name + ".pdf");
    const std::string header = ReadFile(src).substr(0, 8);
    const bool encrypted = !owner.empty();
    const std::string pdftotext = "pdftotext -q" + (user.empty() ? "" : " -upw " + user) + " " + Q(src) + " -";
    EXPECT_NE(RunTool(pdftotext).output.find_first_not_of(" \n\f"), std::string::npos) << "no text in the source";
    for (const auto& [out, pw] : ExpectLinearizedAsSource(src, header, !encrypted, user)) {
      SCOPED_TRACE(out);
      const std::string opt = pw.empty() ? "" : " --password=" + pw;
      const std::string trailer = RunTool("qpdf" + opt + " --show-object=trailer " + Q(out)).output;
      const fptest::Regex id("/ID \\[ *<[0-9a-f]{32}> *<[0-9a-f]{32}> *\\]");
      // A source without /ID gets none unless the output is encrypted.
      if (!pw.empty() || ReadFile(src).find("/ID ") != std::string::npos) {
        EXPECT_TRUE(id.search(trailer)) << trailer;
      }
      if (name == "signed_restricted") {
        // The signature's bytes, which are never encrypted, are kept as they were.
        const std::string plain =
            RunTool("qpdf" + opt + " --decrypt --qdf --object-streams=disable " + Q(out) + " -").output;
        EXPECT_NE(plain.find("/Contents <3082" + std::string(252, '0') + ">"), std::string::npos);
      }
      if (name == "v20_catalog") {
        const std::string catalog = RunTool("qpdf" + opt + " --show-object=" +
                                            "$(qpdf" + opt + " --show-object=trailer " + Q(out) +
                                            " | sed -n 's|.*/Root \\([0-9]*\\) .*|\\1|p') " + Q(out)).output;
        EXPECT_NE(catalog.find("/Version /2.0"), std::string::npos) << catalog;
      }
    }
  }
  EXPECT_GE(count, 26);
}

// qpdf's own test file (data/qpdf): outline items whose /Parent is a null
// object under a direct outline dictionary. The null object is no object, so
// the first page's and the outline hint tables count what qpdf counts.
TEST(FastviewWriter, QpdfDirectOutlinesWithNullParent) {
  const std::string src = DataPath("qpdf/direct-outlines.pdf");
  ExpectLinearizedAsSource(src);
  const std::string out = TempDir() + "/direct_outlines_streams.pdf";
  Options o;
  o.compress = true;
  ASSERT_EQ(Linearize(src, "", out, o), PDFLINEARIZE_DONE);
  ExpectCleanLinearization(out);
}

// Sources qpdf reads and poppler does not (newer/qpdf_only.txt: object
// streams whose entries' indices do not count the stream listing itself, or
// lie past /N): each object is found by its number, the output passes qpdf's
// checks, and its pages and text are those of qpdf's own rewrite of the source.
TEST(FastviewWriter, SourcesQpdfReadsByObjectNumber) {
  int count = 0;
  for (const std::string& name : Lines(ReadFile(DataPath("newer/qpdf_only.txt")))) {
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    ++count;
    const std::string src = DataPath("newer/" + name + ".pdf");
    const std::string out = TempDir() + "/" + name + "_out.pdf";
    const std::string rewrite = TempDir() + "/" + name + "_qpdf.pdf";
    ASSERT_EQ(Linearize(src, "", out), PDFLINEARIZE_DONE);
    ExpectCleanLinearization(out);
    RunTool("qpdf --object-streams=disable " + Q(src) + " " + Q(rewrite));
    EXPECT_EQ(RunTool("qpdf --show-npages " + Q(out)).output, RunTool("qpdf --show-npages " + Q(rewrite)).output);
    const std::string text = RunTool("pdftotext -q " + Q(rewrite) + " -").output;
    EXPECT_NE(text.find("Second page text"), std::string::npos) << text;
    EXPECT_EQ(RunTool("pdftotext -q " + Q(out) + " -").output, text);
  }
  EXPECT_GE(count, 2);
}

// A page written as a stream is a page to readers, who see none of its
// entries: the output has the same pages, that one blank in its parent's
// media box, and qpdf finds nothing to object to in the linearization.
TEST(FastviewWriter, PageThatIsAStreamIsWrittenBlank) {
  const std::string src = DataPath("writer/page_stream.pdf");
  const std::string out = TempDir() + "/page_stream_out.pdf";
  ASSERT_EQ(Linearize(src, "", out), PDFLINEARIZE_DONE);
  ExpectCleanLinearization(out);
  EXPECT_EQ(RunTool("qpdf --show-npages " + Q(out)).output, "3\n");
  const std::string pages = RunTool("qpdf --show-pages " + Q(out)).output;
  const fptest::Regex blank("page 2: [0-9]+ 0 R\n  content:\npage 3");
  EXPECT_TRUE(blank.search(pages)) << pages;
  EXPECT_NE(RunTool("pdfinfo -f 2 -l 2 " + Q(out)).output.find("Page    2 size:  400 x 600 pts"), std::string::npos);
  EXPECT_EQ(RunTool("pdftotext -q -f 1 -l 1 " + Q(out) + " -").output,
            RunTool("pdftotext -q -f 1 -l 1 " + Q(src) + " -").output);
}

// AES sources encrypted by qpdf (crypt/manifest.txt: revisions 4 to 6, the
// user password equal to the owner password, owner or user password only,
// long and Unicode passwords, cleartext metadata), each opened with each of
// its passwords: the output keeps the source's protection, qpdf finds nothing
// to object to opening it with either password, the pages are the source's,
// and metadata left in clear stays in clear.
TEST(FastviewWriter, PasswordTableOfAesSources) {
  std::istringstream manifest(ReadFile(DataPath("crypt/manifest.txt")));
  std::string name, user, owner;
  int count = 0;
  while (manifest >> name >> user >> owner) {
    ++count;
    if (user == "-") user.clear();
    if (owner == "-") owner.clear();
    const std::string src = DataPath("crypt/" + name + ".pdf");
    std::vector<std::string> passwords{user};
    if (owner != user) passwords.push_back(owner);
    const std::string pages = RunTool("qpdf --password=" + Q(owner) + " --show-npages " + Q(src)).output;
    ASSERT_EQ(pages, "3\n") << name;
    for (size_t i = 0; i < passwords.size(); ++i) {
      SCOPED_TRACE(name + " opened with " + passwords[i]);
      const std::string out = TempDir() + "/crypt_" + name + "_" + std::to_string(i) + ".pdf";
      ASSERT_EQ(Linearize(src, passwords[i], out), PDFLINEARIZE_DONE);
      for (const std::string& check : passwords) {
        const ToolResult r = RunTool("qpdf --password=" + Q(check) + " --check " + Q(out));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("\nFile is linearized\n"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
        EXPECT_EQ(RunTool("qpdf --password=" + Q(check) + " --show-npages " + Q(out)).output, pages);
      }
      const bool clear = name.find("clearmeta") != std::string::npos;
      EXPECT_EQ(ReadFile(out).find("<x:xmpmeta") != std::string::npos, clear);
    }
  }
  EXPECT_GE(count, 12);
}

// Encrypted sources whose key was made without a valid /ID (none, or a
// string): the output gets a new identifier and the key and /U made for it,
// so that either password opens it; opened with the owner password too.
TEST(FastviewWriter, EncryptedSourceWithoutIdGetsOneAndItsKey) {
  for (const char* name : {"id_missing_rc4", "id_string_rc4"}) {
    for (const char* password : {"u1", "own"}) {
      SCOPED_TRACE(std::string(name) + " " + password);
      const std::string out = TempDir() + "/" + name + "_" + password + ".pdf";
      ASSERT_EQ(Linearize(DataPath(std::string("newer/") + name + ".pdf"), password, out), PDFLINEARIZE_DONE);
      for (const char* open : {"u1", "own"}) {
        ExpectCleanLinearization(out, open);
        EXPECT_EQ(RunTool("qpdf --password=" + std::string(open) + " --show-npages " + Q(out)).output, "3\n");
      }
      const fptest::Regex id("/ID \\[ *<[0-9a-f]{32}> *<[0-9a-f]{32}> *\\]");
      EXPECT_TRUE(id.search(RunTool("qpdf --password=u1 --show-object=trailer " + Q(out)).output));
      EXPECT_NE(RunTool("pdftotext -q -upw u1 " + Q(out) + " -").output.find("Second page text"), std::string::npos);
    }
  }
}

// AES-256 revision 6 with a user and an owner password: either one gives the
// file key qpdf gives.
TEST(FastviewReader, RevisionSixKeyOfBothPasswordsIsQpdfs) {
  const std::string path = DataPath("newer/r6_pair.pdf");
  for (const char* password : {"user", "owner"}) {
    SCOPED_TRACE(password);
    CSourFile src(path);
    src.passwordText = password;
    ASSERT_EQ(src.ReadDocument(true), kReadNotLinearized);
    std::string ours;
    char hex[3];
    for (int i = 0; i < 32; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", src.fileInfo.encrypt.fileKey[i]);
      ours += hex;
    }
    const std::string shown =
        RunTool("qpdf --password=" + std::string(password) + " --show-encryption-key --show-encryption " + Q(path)).output;
    EXPECT_NE(shown.find("Encryption key = " + ours + "\n"), std::string::npos) << ours << "\n" << shown;
  }
  CSourFile wrong(path);
  wrong.passwordText = "users";
  EXPECT_EQ(wrong.ReadDocument(true), kReadPasswordRefused);
}

}  // namespace writer_test
