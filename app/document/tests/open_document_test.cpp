// Opening documents: papers copied into the internal file, projects (also
// those carried in a PDF's header comment), pictures, passwords asked and
// refused, link files, the messages and exit codes of failures, and the
// repair of a malformed header and footer title.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "corelib/qxtempfile.h"
#include "corelib/qxutil.h"
#include "doc_test_util.h"
#include "document/open_document.h"
#include "document/project_package.h"
#include "pageobjects/pw_object.h"
#include "pdfmaker/pl_api.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"

namespace open_document_test {

using doctest::FakeApp;
using doctest::RunTool;
using doctest::TempDir;

namespace {

std::string Paper(const std::string& name) { return std::string(FORMPEN_SOURCE_DIR) + "/kits/pagectl/tests/data/" + name; }

icu::UnicodeString U(const std::string& s) { return icu::UnicodeString::fromUTF8(s); }

std::string S(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Digest(const std::string& path) { return RunTool("sha256sum < '" + path + "'").output; }

// A window-mode run whose message boxes and password dialog are scripted.
struct OpenRun : FakeApp {
  std::vector<std::string> messages;
  std::vector<std::string> answers;
  size_t asked = 0;
  std::ostringstream err;

  explicit OpenRun(uint32_t batchFlags = 0) {
    CUXError::SetStringLoader(FormpenLoadString);
    context.batchFlags = batchFlags;
    context.errorStream = &err;
    context.showMessage = [this](const icu::UnicodeString& text) { messages.push_back(S(text)); };
    context.askPassword = [this](const icu::UnicodeString&, icu::UnicodeString& typed) {
      if (asked >= answers.size()) return false;
      typed = U(answers[asked++]);
      return true;
    };
  }
  bool Open(const std::string& path) { return doc->OnOpenDocument(U(path)); }
};

CPWObject* AddRect(CPenwickDoc& doc, int32_t page, RECT frame) {
  CPWObject* o = doc.NewPWObject2(-1, 4, frame, {}, 0, 0);
  doc.GetPage(page).push_back(o);
  return o;
}

std::string ProjectXmlOf(const std::string& package) {
  CPWPackageReader reader;
  std::string xml;
  if (!reader.Open(package) || !reader.ExtractToString(ProjectEntryName("project.xml"), xml)) return std::string();
  return xml;
}

// A one-page PDF written by the PDF writer with the comment in its header.
std::string WritePdfWithComment(const TempDir& dir, const std::string& name, const std::string& comment) {
  const std::string path = dir.file(name);
  C_Pdf* pdf = nullptr;
  EXPECT_EQ(pl_Initial(&pdf, 2), 0);
  pl_SetHeaderComment(pdf, comment.data(), static_cast<int32_t>(comment.size()));
  EXPECT_EQ(pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 400, 300), 0);
  EXPECT_EQ(pl_CreatePages(pdf), 0);
  EXPECT_EQ(pl_CreatePage(pdf), 0);
  EXPECT_EQ(pl_ClosePage(pdf, false, false), 0);
  EXPECT_EQ(pl_ClosePages(pdf), 0);
  EXPECT_EQ(pl_ClosePdf(pdf), 0);
  EXPECT_EQ(pl_Finish(&pdf), 0);
  return path;
}

std::string EditInfoComment(const std::string& packageBytes) {
  const std::string b64 =
      QXCommonNS::QXUtil::encodeBase64(reinterpret_cast<const uint8_t*>(packageBytes.data()), packageBytes.size());
  return std::string("%%") + kEditInfoKey + " " + std::to_string(b64.size()) + " " + b64;
}

}  // namespace

TEST(OpenDocument, PlainPdfOpensOnAWritableCopyAndLeavesTheUsersFileAlone) {
  TempDir dir;
  const std::string user = dir.file("form.pdf");
  std::filesystem::copy_file(Paper("boxes.pdf"), user);
  ::chmod(user.c_str(), 0444);
  const std::string before = Digest(user);

  OpenRun run;
  ASSERT_TRUE(run.Open(user)) << ::testing::PrintToString(run.messages);
  CPenwickDoc& doc = *run.doc;
  EXPECT_EQ(doc.m_openKind, 4);
  EXPECT_EQ(doc.m_internalFileType, 4);
  EXPECT_EQ(doc.m_sourcePath, U(user));
  ASSERT_TRUE(doc.m_pPdfDocument && doc.m_pPdfDocument->isOpen());
  EXPECT_EQ(doc.m_pPdfDocument->getPageCount(), 3);
  EXPECT_EQ(doc.GetPageCount(), 3);
  const std::string internal = S(doc.GetTempFileName());
  EXPECT_NE(internal, user);
  EXPECT_EQ(S(doc.m_pPdfDocument->getDocumentPath()), internal);
  EXPECT_EQ(::access(internal.c_str(), W_OK), 0);
  EXPECT_EQ(ReadAll(internal), ReadAll(user));
  EXPECT_EQ(Digest(user), before);
  // The file's rotations fill both maps.
  EXPECT_EQ((std::map<int32_t, int32_t>{{1, 0}, {2, 90}, {3, 180}}), doc.m_pageToOrgRotMap);
  EXPECT_EQ(doc.m_pageToRotMap, doc.m_pageToOrgRotMap);
  EXPECT_TRUE(run.messages.empty());
}

TEST(OpenDocument, Pdf20PaperOpensAsAPdf) {
  const std::string paper = Paper("boxes20.pdf");
  ASSERT_EQ(ReadAll(paper).substr(0, 8), "%PDF-2.0");
  OpenRun run;
  ASSERT_TRUE(run.Open(paper)) << ::testing::PrintToString(run.messages);
  CPenwickDoc& doc = *run.doc;
  EXPECT_EQ(doc.m_openKind, 4);
  EXPECT_EQ(doc.m_internalFileType, 4);
  ASSERT_TRUE(doc.m_pPdfDocument && !doc.m_pPdfDocument->isImage());
  const std::string info = RunTool("pdfinfo -box '" + paper + "'").output;
  EXPECT_NE(info.find("Pages:           " + std::to_string(doc.m_pPdfDocument->getPageCount()) + "\n"),
            std::string::npos)
      << info;
  EXPECT_EQ(doc.GetPageCount(), 3);
  // The first page's boxes as pdfinfo prints them.
  const char* names[] = {"MediaBox:", "CropBox:", "BleedBox:", "TrimBox:", "ArtBox:"};
  for (int k = 0; k < 5; ++k) {
    const Viewkit::FloatRect r = doc.m_pPdfDocument->getPageBox(1, k);
    char line[96];
    std::snprintf(line, sizeof line, "%-16s%9.2f %8.2f %8.2f %8.2f", names[k], r.left, r.top, r.right, r.bottom);
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  }
}

// The sample opened and saved twice: the two saves are the same file, and
// the faces keep the names the sample gave them.
TEST(OpenDocument, ASavedProjectSavesAgainUnchanged) {
  TempDir dir;
  const std::string one = dir.file("one.fpjx"), two = dir.file("two.fpjx");
  {
    OpenRun run;
    ASSERT_TRUE(run.Open(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx")) << ::testing::PrintToString(run.messages);
    ASSERT_TRUE(run.doc->SaveToXml(U(one)));
  }
  {
    OpenRun run;
    ASSERT_TRUE(run.Open(one)) << ::testing::PrintToString(run.messages);
    ASSERT_TRUE(run.doc->SaveToXml(U(two)));
  }
  const std::string first = ProjectXmlOf(one), second = ProjectXmlOf(two);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  auto faces = [](const std::string& xml) {
    std::set<std::string> out;
    for (size_t at = 0; (at = xml.find("style=\"'", at)) != std::string::npos;) {
      at += 8;
      out.insert(xml.substr(at, xml.find('\'', at) - at));
    }
    return out;
  };
  const std::set<std::string> original = faces(ProjectXmlOf(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx"));
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(faces(first), original);
}

TEST(OpenDocument, PageArraysFollowThePaper) {
  OpenRun run;
  CPenwickDoc& doc = *run.doc;
  // More pages than arrays: empty arrays are added.
  doc.AddPage();
  AddRect(doc, 1, RECT{0, 0, 100, 100});
  doc.OpenInternalFile(true, U(Paper("boxes.pdf")), false);
  ASSERT_EQ(doc.GetPageCount(), 3);
  EXPECT_EQ(doc.GetPage(1).size(), 1u);
  EXPECT_TRUE(doc.GetPage(3).empty());
  // Fewer: the trailing pages go with their objects.
  for (int i = 0; i < 2; ++i) doc.AddPage();
  CPWObject* last = AddRect(doc, 5, RECT{0, 0, 10, 10});
  const int32_t lastId = last->GetId();
  doc.OpenInternalFile(true, U(Paper("plain.pdf")), false);
  EXPECT_EQ(doc.GetPageCount(), 1);
  EXPECT_EQ(doc.FindObjectById(lastId), nullptr);
  EXPECT_EQ(doc.GetPage(1).size(), 1u);
}

TEST(OpenDocument, RotatedPaperAndRotationsStoredInAProject) {
  TempDir dir;
  OpenRun run;
  ASSERT_TRUE(run.Open(Paper("rotated.pdf")));
  EXPECT_EQ(run.doc->m_pageToOrgRotMap.at(1), 90);
  EXPECT_EQ(run.doc->m_pageToRotMap.at(1), 90);
  // The user turns the page further; the project keeps it.
  run.doc->m_pageToRotMap[1] = 270;
  AddRect(*run.doc, 1, RECT{100, 100, 900, 600});
  const std::string project = dir.file("turned.fpjx");
  ASSERT_TRUE(run.doc->SaveToXml(U(project)));

  OpenRun again;
  ASSERT_TRUE(again.Open(project)) << ::testing::PrintToString(again.messages);
  EXPECT_EQ(again.doc->m_openKind, 2);
  EXPECT_EQ(again.doc->m_pageToRotMap.at(1), 270);
  EXPECT_EQ(again.doc->m_pageToOrgRotMap.at(1), 90);
  EXPECT_EQ(again.doc->m_pPdfDocument->getPageRotation(1), 270);
  EXPECT_EQ(again.doc->GetPage(1).size(), 1u);
}

TEST(OpenDocument, ZipNamedPdfOpensAsProject) {
  TempDir dir;
  OpenRun run;
  ASSERT_TRUE(run.Open(Paper("plain.pdf")));
  AddRect(*run.doc, 1, RECT{0, 0, 500, 500});
  const std::string disguised = dir.file("project.pdf");
  ASSERT_TRUE(run.doc->SaveToXml(U(disguised)));
  ASSERT_EQ(ReadAll(disguised).substr(0, 2), "PK");
  OpenRun again(1);  // a batch run: only projects may open
  ASSERT_TRUE(again.Open(disguised)) << again.err.str();
  EXPECT_EQ(again.doc->m_openKind, 2);
  EXPECT_EQ(again.doc->GetPage(1).size(), 1u);
  EXPECT_EQ(again.context.exitCode, 0);
}

TEST(OpenDocument, PicturesOpenAsOnePagePapers) {
  for (const char* ext : {"png", "jpg", "tif", "bmp", "gif"}) {
    SCOPED_TRACE(ext);
    OpenRun run;
    ASSERT_TRUE(run.Open(Paper(std::string("picture.") + ext))) << ::testing::PrintToString(run.messages);
    EXPECT_EQ(run.doc->m_openKind, 5);
    EXPECT_EQ(run.doc->m_internalFileType, 5);
    EXPECT_TRUE(run.doc->m_pPdfDocument->isImage());
    EXPECT_EQ(run.doc->GetPageCount(), 1);
  }
}

TEST(OpenDocument, PaperPasswords) {
  for (const char* name : {"encrypted40.pdf", "encrypted128.pdf", "encrypted256.pdf"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    {  // a batch run reaches the paper through a project, which keeps no paper password
      OpenRun author;
      author.answers = {"u"};
      ASSERT_TRUE(author.Open(Paper(name)));
      ASSERT_TRUE(author.doc->SaveToXml(U(dir.file("locked.fpjx"))));
    }
    {  // batch without a password
      OpenRun run(1);
      EXPECT_FALSE(run.Open(dir.file("locked.fpjx")));
      EXPECT_EQ(run.context.exitCode, 22002);
      EXPECT_NE(run.err.str().find("このファイルは保護されています。"), std::string::npos);
    }
    {  // batch with the user password
      OpenRun run(1);
      run.context.commandLinePassword = U("u");
      ASSERT_TRUE(run.Open(dir.file("locked.fpjx"))) << run.err.str();
      EXPECT_EQ(run.doc->m_pPdfDocument->getPageCount(), 1);
      EXPECT_EQ(run.context.exitCode, 0);
    }
    {  // a wrong password, then the right one
      OpenRun run;
      run.answers = {"wrong", "u"};
      ASSERT_TRUE(run.Open(Paper(name)));
      EXPECT_EQ(run.asked, 2u);
      EXPECT_EQ(run.messages, std::vector<std::string>{"パスワードが正しくありません。"});
      EXPECT_EQ(run.doc->GetPageCount(), 1);
    }
    {  // cancelled
      OpenRun run;
      EXPECT_FALSE(run.Open(Paper(name)));
      ASSERT_EQ(run.messages.size(), 1u);
      EXPECT_EQ(run.messages[0], "ファイルオープンに失敗しました。\n"
                                 "このファイルは保護されています。正しいパスワードを指定してください。: " +
                                     Paper(name));
    }
  }
}

TEST(OpenDocument, FailuresAndTheirMessages) {
  TempDir dir;
  const std::string empty = dir.file("empty.pdf");
  WriteAll(empty, "");
  struct Case {
    std::string path;
    std::string message;  // the start of the window-mode message
  };
  const std::string failed = "ファイルオープンに失敗しました。\n";
  const Case cases[] = {
      {empty, failed + "0バイトのファイルです。: " + empty},
      {Paper("not_a_paper.txt"), failed + "サポートされていないファイル形式です。: " + Paper("not_a_paper.txt")},
      {Paper("truncated.pdf"), failed + "ファイル読み込みエラーです。: " + Paper("truncated.pdf") + "\n"},
      {Paper("loop.pdf"), failed + "ファイル読み込みエラーです。: " + Paper("loop.pdf") + "\n"},
      {Paper("huge.pdf"), failed + "ファイル読み込みエラーです。: " + Paper("huge.pdf") + "\n"},
      {dir.file("missing.pdf"), failed + dir.file("missing.pdf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OpenRun run;
    EXPECT_FALSE(run.Open(c.path));
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].substr(0, c.message.size()), c.message);
    EXPECT_FALSE(run.doc->m_pPdfDocument);
  }
  // The damaged PDF's message carries the kit's own text after the path.
  OpenRun damaged;
  EXPECT_FALSE(damaged.Open(Paper("truncated.pdf")));
  EXPECT_GT(damaged.messages.at(0).size(), failed.size() + Paper("truncated.pdf").size() + 40);
}

TEST(OpenDocument, BatchRunOnAPlainPdfWritesTheErrorAndSetsTheExitCode) {
  OpenRun run(1);
  EXPECT_FALSE(run.Open(Paper("plain.pdf")));
  EXPECT_EQ(run.context.exitCode, 22007);
  EXPECT_EQ(run.err.str(), "エラー:ファイルオープンに失敗しました。\nFormpen ファイルではありません。: " +
                               Paper("plain.pdf") + "\n");
  EXPECT_TRUE(run.messages.empty());
}

TEST(OpenDocument, LinkFiles) {
  TempDir dir;
  const std::string link = dir.file("form.ridura");
  WriteAll(link, Paper("plain.pdf") + "\r\nignored second line\r\n");
  OpenRun run;
  ASSERT_TRUE(run.Open(link));
  EXPECT_EQ(run.doc->m_sourcePath, U(Paper("plain.pdf")));
  EXPECT_EQ(run.context.linkFilePath, U(link));
  // Opening the same link file again opens the remembered target.
  WriteAll(link, "/nowhere.pdf\n");
  ASSERT_TRUE(run.Open(link));

  // A relative target lies beside the link file, in UTF-16 too.
  std::filesystem::copy_file(Paper("plain.pdf"), dir.file("紙.pdf"));
  const std::string wide = dir.file("wide.ridura");
  std::string bytes = "\xFF\xFE";
  for (char16_t c : std::u16string(u"紙.pdf\r\n")) bytes += char(c & 0xFF), bytes += char(c >> 8);
  WriteAll(wide, bytes);
  OpenRun utf16;
  ASSERT_TRUE(utf16.Open(wide)) << ::testing::PrintToString(utf16.messages);
  EXPECT_EQ(utf16.doc->m_sourcePath, U(dir.file("紙.pdf")));

  const std::string blank = dir.file("blank.RIDURA");
  WriteAll(blank, "\nplain.pdf\n");
  OpenRun empty;
  EXPECT_FALSE(empty.Open(blank));
  EXPECT_EQ(empty.messages, std::vector<std::string>{"ファイルオープンに失敗しました。\n" + blank});

  // One that cannot be read is opened itself, and fails as no paper.
  const std::string dangling = dir.file("gone.ridura");
  std::filesystem::create_symlink(dir.file("nothing"), dangling);
  OpenRun unreadable;
  EXPECT_FALSE(unreadable.Open(dangling));
  EXPECT_EQ(unreadable.messages.size(), 1u);
}

// A FIFO with no writer, named by a link file's line, asked for itself or
// standing as the link file, is refused at once in the window and in batch.
TEST(OpenDocument, AFifoIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  const std::string fifo = dir.file("fifo.pdf"), fifoLink = dir.file("fifo.ridura");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifoLink.c_str(), 0600), 0);
  const std::string naming = dir.file("names.ridura");
  WriteAll(naming, fifo + "\n");
  // Should a reading wait after all, a writer comes along and ends it.
  std::atomic<bool> done{false};
  std::thread rescue([&] {
    for (int i = 0; i < 300 && !done; ++i) ::usleep(10 * 1000);
    for (const std::string& f : {fifo, fifoLink})
      if (const int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK); w >= 0) ::close(w);
  });
  struct Case {
    std::string path;
    std::string named;  // the path the failure names
  };
  for (const Case& c : {Case{fifo, fifo}, Case{naming, fifo}, Case{fifoLink, fifoLink}}) {
    for (uint32_t batch : {0u, 1u}) {
      SCOPED_TRACE(c.path + (batch ? " batch" : " window"));
      OpenRun run(batch);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(run.Open(c.path));
      // A blocking open waits for ever: a generous bound holds on a loaded machine.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
      if (batch) {
        EXPECT_EQ(run.context.exitCode, 22006);
        EXPECT_EQ(run.err.str(), "エラー:ファイルオープンに失敗しました。\n " + c.named + "\n");
      } else {
        EXPECT_EQ(run.messages, std::vector<std::string>{"ファイルオープンに失敗しました。\n" + c.named});
      }
    }
  }
  done = true;
  rescue.join();
}

// A project, a paper or a link file reached through another user's link in a
// folder others may write is not read, the link named; root's are followed.
TEST(OpenDocument, ALinkOfAnotherUserInASharedFolderIsNotOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user (nobody)";
  TempDir dir;
  const std::string shared = dir.file("shared");
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::filesystem::copy_file(Paper("plain.pdf"), dir.file("mine.pdf"));
  ASSERT_EQ(::chmod(dir.file("mine.pdf").c_str(), 0600), 0);
  WriteAll(dir.file("mine.ridura"), dir.file("mine.pdf") + "\n");
  auto plant = [](const std::string& to, const std::string& link, uid_t owner) {
    std::filesystem::create_symlink(to, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  };
  plant(dir.file("mine.pdf"), shared + "/theirs.pdf", 65534);
  plant(dir.file("mine.ridura"), shared + "/theirs.ridura", 65534);
  plant(dir.file("mine.pdf"), shared + "/root.pdf", 0);
  WriteAll(dir.file("through.ridura"), shared + "/theirs.pdf\n");
  struct Case {
    std::string path;
    std::string link;  // the link refused; empty: opened
    std::string named;
  };
  const Case cases[] = {{shared + "/theirs.pdf", shared + "/theirs.pdf", shared + "/theirs.pdf"},
                        {shared + "/theirs.ridura", shared + "/theirs.ridura", shared + "/theirs.ridura"},
                        {dir.file("through.ridura"), shared + "/theirs.pdf", shared + "/theirs.pdf"},
                        {shared + "/root.pdf", "", ""}};
  for (const Case& c : cases) {
    for (uint32_t batch : {0u, 1u}) {
      SCOPED_TRACE(c.path + (batch ? " batch" : " window"));
      OpenRun run(batch);
      if (c.link.empty()) {
        EXPECT_TRUE(run.Open(c.path) || batch) << run.err.str();  // batch takes projects only
        EXPECT_EQ(run.context.exitCode, batch ? 22007 : 0);
        continue;
      }
      EXPECT_FALSE(run.Open(c.path));
      const std::string detail = c.named + " (他のユーザーが置いたシンボリックリンクです: " + c.link + ")";
      if (batch) {
        EXPECT_EQ(run.context.exitCode, 22006);
        EXPECT_EQ(run.err.str(), "エラー:ファイルオープンに失敗しました。\n " + detail + "\n");
      } else {
        EXPECT_EQ(run.messages, std::vector<std::string>{"ファイルオープンに失敗しました。\n" + detail});
      }
    }
  }
}

// A protected project is read without a named copy of it in the clear: while
// its objects are read, the temporary folder holds the paper and nothing of the
// deciphered package nor of its project.xml, and the reading leaves nothing.
TEST(OpenDocument, AProtectedProjectIsReadThroughNamelessWorkFiles) {
  TempDir dir;
  const std::string locked = dir.file("locked.fpjx");
  {
    OpenRun author;
    ASSERT_TRUE(author.Open(Paper("plain.pdf")));
    for (int i = 0; i < 3000; ++i) AddRect(*author.doc, 1, RECT{i % 500, 0, i % 500 + 10, 10});
    author.doc->m_projectPassword = U("secret");
    ASSERT_TRUE(author.doc->SaveToXml(U(locked)));
  }
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous ? previous : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  std::vector<std::string> seen;  // the first bytes of each file, at each progress report
  {
    OpenRun run;
    run.answers = {"secret"};
    run.context.loadProgress = [&](uint64_t, uint64_t) {
      for (const auto& e : std::filesystem::directory_iterator(tmp)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string head(5, '\0');
        in.read(head.data(), 5);
        seen.push_back(head.substr(0, static_cast<size_t>(in.gcount())));
      }
      return true;
    };
    const bool opened = run.Open(locked);
    EXPECT_TRUE(opened) << ::testing::PrintToString(run.messages);
    if (opened) { EXPECT_EQ(run.doc->GetPage(1).size(), 3000u); }
  }
  if (previous)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_FALSE(seen.empty());
  for (const std::string& head : seen) EXPECT_EQ(head, "%PDF-");
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST(OpenDocument, EditInformationCarriesTheProject) {
  TempDir dir;
  OpenRun author;
  ASSERT_TRUE(author.Open(Paper("boxes.pdf")));
  AddRect(*author.doc, 1, RECT{100, 100, 2000, 1000});
  AddRect(*author.doc, 3, RECT{50, 50, 500, 500});
  author.doc->m_pageToRotMap[2] = 0;
  // The project as saved beside the PDF, and as the PDF output carries it: a
  // package written to a temporary file and read back from another one, so
  // that its relative paths hold wherever the paper lies.
  const std::string package = dir.file("embedded.fpjx");
  ASSERT_TRUE(author.doc->SaveToXml(U(package)));
  QXCommonNS::QXTempFile carried(nullptr, u"PW", u".zip");
  ASSERT_TRUE(author.doc->SaveToXml(carried.getFileName()));
  const std::string pdf =
      WritePdfWithComment(dir, "output.pdf", EditInfoComment(ReadAll(S(carried.getFileName()))));
  ASSERT_EQ(RunTool("qpdf --check '" + pdf + "'").exitCode, 0);
  ASSERT_FALSE(ReadHeaderComment(U(pdf)).empty());

  OpenRun run;
  ASSERT_TRUE(run.Open(pdf)) << ::testing::PrintToString(run.messages);
  CPenwickDoc& doc = *run.doc;
  EXPECT_EQ(doc.m_openKind, 3);
  EXPECT_EQ(doc.m_saveType, 1);
  ASSERT_EQ(doc.GetPageCount(), 3);
  EXPECT_EQ(doc.GetPage(1).size(), 1u);
  EXPECT_EQ(doc.GetPage(3).size(), 1u);
  // The paper is the embedded one (three pages), not the one-page output.
  EXPECT_EQ(doc.m_pPdfDocument->getPageCount(), 3);
  EXPECT_EQ(doc.m_pPdfDocument->getPageRotation(2), 0);
  EXPECT_EQ(S(doc.m_sourcePath), S(author.doc->m_sourcePath));
  const std::string again = dir.file("again.fpjx");
  ASSERT_TRUE(doc.SaveToXml(U(again)));
  // The pages and their objects, the paper and the header and footer come
  // back as they were embedded.
  const std::string first = ProjectXmlOf(package), second = ProjectXmlOf(again);
  for (const char* part : {"<pw:pages>", "<pw:internal-file", "<pw:hf-settings", "source-path="}) {
    SCOPED_TRACE(part);
    const size_t a = first.find(part), b = second.find(part);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    const size_t end = std::string(part) == "<pw:pages>" ? std::string::npos : 200;
    EXPECT_EQ(second.substr(b, end), first.substr(a, end));
  }

  // Edit information whose data is no project: the read error, and no paper.
  const std::string bogus = WritePdfWithComment(dir, "bogus.pdf", EditInfoComment("not a project package"));
  OpenRun failing;
  EXPECT_FALSE(failing.Open(bogus));
  ASSERT_EQ(failing.messages.size(), 1u);
  EXPECT_EQ(failing.messages[0].rfind("ファイルオープンに失敗しました。\nファイル読み込みエラーです。: ", 0), 0u)
      << failing.messages[0];
  EXPECT_FALSE(failing.doc->m_pPdfDocument);
}

TEST(OpenDocument, EditInformationThatDoesNotHoldOpensAPlainPdf) {
  TempDir dir;
  const std::string key = std::string("%%") + kEditInfoKey;
  const std::string b64 = "UEsDBA==";
  struct Case {
    const char* name;
    std::string comment;
  };
  const Case cases[] = {
      {"beyond1280.pdf", std::string(1300, 'x') + key + " 8 " + b64},
      {"elevendigits.pdf", key + " 00000000008 " + b64},
      {"pastend.pdf", key + " 9999999999 " + b64},
      {"notanumber.pdf", key + " 8x " + b64},
      {"nospace.pdf", key + " 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = WritePdfWithComment(dir, c.name, c.comment);
    ASSERT_NE(ReadAll(pdf).find(c.comment), std::string::npos);
    EXPECT_TRUE(ReadHeaderComment(U(pdf)).empty());
    OpenRun run;
    ASSERT_TRUE(run.Open(pdf)) << ::testing::PrintToString(run.messages);
    EXPECT_EQ(run.doc->m_openKind, 4);
    EXPECT_EQ(run.doc->m_saveType, 0);
  }
}

TEST(OpenDocument, FindEditInfoBounds) {
  const std::string key = std::string("%%") + kEditInfoKey;
  struct Case {
    std::string head;
    uint64_t fileSize;
    bool found;
    uint64_t offset, length;
  };
  const Case cases[] = {
      {key + " 4 abcd", 100, true, key.size() + 3, 4},
      {key + "X12 ab", 100, true, key.size() + 4, 12},  // any byte separates the key
      {key + " 4 ab", key.size() + 5, false, 0, 0},     // the data would run past the end
      {key + " 4 abcd", key.size() + 7, true, key.size() + 3, 4},
      {key + " 9999999999 ", 20000000000ull, true, key.size() + 12, 9999999999ull},
      {key + " 99999999999 ", 200000000000ull, false, 0, 0},
      {key + " -4 abcd", 100, false, 0, 0},
      {key + "  abcd", 100, false, 0, 0},
      {key + " 0 ", 100, false, 0, 0},
      {key, 100, false, 0, 0},
      {"%" + key.substr(2), 100, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EditInfoLocation where;
    EXPECT_EQ(FindEditInfo(c.head.data(), c.head.size(), c.fileSize, where), c.found);
    if (c.found) {
      EXPECT_EQ(where.offset, c.offset);
      EXPECT_EQ(where.length, c.length);
    }
  }
}

namespace {

// A package whose project.xml was changed by the caller.
std::string RepackWithXml(const TempDir& dir, const std::string& package, const std::string& name,
                          const std::function<void(std::string&)>& change) {
  CPWPackageReader reader;
  EXPECT_TRUE(reader.Open(package));
  CPWPackageWriter writer;
  const std::string target = dir.file(name);
  EXPECT_TRUE(writer.Open(target));
  for (const std::string& entry : reader.GetEntryNames()) {
    std::string bytes;
    EXPECT_TRUE(reader.ExtractToString(entry, bytes));
    if (entry == ProjectEntryName("project.xml")) change(bytes);
    EXPECT_TRUE(writer.AddBytes(entry, bytes.data(), bytes.size()));
  }
  EXPECT_TRUE(writer.Close());
  return target;
}

}  // namespace

TEST(OpenDocument, MalformedHeaderFooterTitleIsBlanked) {
  TempDir dir;
  OpenRun author;
  ASSERT_TRUE(author.Open(Paper("plain.pdf")));
  author.doc->m_hfSettings.m_title = U("TITLEMARK");
  AddRect(*author.doc, 1, RECT{0, 0, 100, 100});
  const std::string package = dir.file("titled.fpjx");
  ASSERT_TRUE(author.doc->SaveToXml(U(package)));
  ASSERT_NE(ProjectXmlOf(package).find("title=\"TITLEMARK\""), std::string::npos);

  // A byte no XML parser takes inside the title.
  const std::string broken = RepackWithXml(dir, package, "broken.fpjx", [](std::string& xml) {
    xml.replace(xml.find("TITLEMARK"), 9, "TIT\x01\xFF" "EMARK");
  });
  OpenRun run;
  ASSERT_TRUE(run.Open(broken)) << ::testing::PrintToString(run.messages);
  EXPECT_EQ(run.doc->m_hfSettings.m_title.trim(), U(""));
  EXPECT_EQ(run.doc->GetPage(1).size(), 1u);

  // Broken elsewhere: the repair changes nothing and the load fails once.
  const std::string elsewhere = RepackWithXml(dir, package, "elsewhere.fpjx", [](std::string& xml) {
    xml.replace(xml.find("TITLEMARK"), 9, "");
    xml += "<\x01";
  });
  OpenRun failing(1);
  EXPECT_FALSE(failing.Open(elsewhere));
  EXPECT_EQ(failing.context.exitCode, 22003);

  // Broken in the title and elsewhere: one repair, one more parse, then 22003.
  const std::string both = RepackWithXml(dir, package, "both.fpjx", [](std::string& xml) {
    xml.replace(xml.find("TITLEMARK"), 9, "\x01");
    xml += "<\x01";
  });
  OpenRun twice(1);
  EXPECT_FALSE(twice.Open(both));
  EXPECT_EQ(twice.context.exitCode, 22003);
}

// A project.xml the XML loader refuses: the batch run and the window both give the read error
// with the path and, on the next line, the loader's reason.
TEST(OpenDocument, ProjectsTheXmlLoaderRefusesAreReportedMalformed) {
  TempDir dir;
  OpenRun author;
  ASSERT_TRUE(author.Open(Paper("plain.pdf")));
  AddRect(*author.doc, 1, RECT{0, 0, 100, 100});
  const std::string package = dir.file("good.fpjx");
  ASSERT_TRUE(author.doc->SaveToXml(U(package)));
  // An entity declared before the root, its references just inside the root.
  auto withEntity = [](const std::string& value, int references) {
    return [=](std::string& xml) {
      std::string refs;
      for (int i = 0; i < references; ++i) refs += "&e;";
      const size_t root = xml.find("<pw:root");
      xml.insert(xml.find('>', root) + 1, refs);
      xml.insert(root, "<!DOCTYPE pw:root [<!ENTITY e \"" + value + "\">]>");
    };
  };
  std::string elements;
  for (int i = 0; i < 20000; ++i) elements += "<pw:z/>";
  auto attributes = [](int count) {
    std::string a;
    for (int i = 0; i < count; ++i) a += " a" + std::to_string(i) + "='v'";
    return a;
  };
  const struct {
    const char* name;
    std::function<void(std::string&)> change;
    const char* reason;
  } cases[] = {
      {"elements.fpjx", withEntity(elements, 3000), "Entity expansion is too large."},
      {"prefix.fpjx", withEntity("<a:b/>", 1), "XML parse error: Namespace prefix a on b is not defined"},
      {"unclosed.fpjx", [](std::string& xml) { xml.erase(xml.rfind("</pw:root>")); }, "XML parse error: "},
      {"attributes.fpjx", [=](std::string& xml) { xml.insert(xml.find("<pw:root") + 8, attributes(1025)); },
       "XML parse error: too many attributes on one element (line 2)"},
      {"entity-attributes.fpjx", withEntity("<pw:z" + attributes(1025) + "/>", 0),
       "XML parse error: too many attributes on one element"},
  };
  const std::string failed = "ファイルオープンに失敗しました。\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = RepackWithXml(dir, package, c.name, c.change);
    const std::string start = failed + "ファイル読み込みエラーです。: " + path + "\n" + c.reason;
    OpenRun batch(1);
    EXPECT_FALSE(batch.Open(path));
    EXPECT_EQ(batch.context.exitCode, 22003);
    EXPECT_EQ(batch.err.str().rfind("エラー:" + start, 0), 0u) << batch.err.str();
    EXPECT_TRUE(batch.messages.empty());
    OpenRun window;
    EXPECT_FALSE(window.Open(path));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].rfind(start, 0), 0u) << window.messages[0];
    EXPECT_FALSE(window.doc->m_pPdfDocument);
  }
}

TEST(OpenDocument, BlankHeaderFooterTitleCases) {
  const std::string pad(120, ' ');
  struct Case {
    std::string xml;
    bool changed;
    std::string result;
  };
  const Case cases[] = {
      {pad + "<pw:hf-settings title=\"ab\x01\" x=\"1\"/>", true, pad + "<pw:hf-settings title=\"   \" x=\"1\"/>"},
      {pad + "<pw:hf-settings title=\"\"/>", false, pad + "<pw:hf-settings title=\"\"/>"},
      {pad + "<pw:hf-settings title=\"   \"/>", false, pad + "<pw:hf-settings title=\"   \"/>"},
      // Only from byte 118 on, and only the first.
      {"<hf-settings title=\"a\"/>" + pad, false, "<hf-settings title=\"a\"/>" + pad},
      {pad + "hf-settings title=\"a\" hf-settings title=\"b\"", true, pad + "hf-settings title=\" \" hf-settings title=\"b\""},
      // No closing quote: blanked to the end.
      {pad + "hf-settings title=\"abc", true, pad + "hf-settings title=\"   "},
  };
  for (const Case& c : cases) {
    std::string xml = c.xml;
    EXPECT_EQ(BlankHeaderFooterTitle(xml), c.changed) << c.xml;
    EXPECT_EQ(xml, c.result);
  }
}

TEST(OpenDocument, FileKinds) {
  struct Case {
    std::string bytes;
    int32_t kind;
  };
  const Case cases[] = {
      {std::string("\x02\x01\x00\xFF", 4) + "rest", 3}, {"PK\x03\x04", 4}, {"P4\x02\xFA more", 100}, {"P4\x02\xFB more", 100},
      {"%PDF-1.4", 0}, {"PK", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.bytes);
    in.seekg(std::min<std::streamoff>(2, static_cast<std::streamoff>(c.bytes.size())));
    EXPECT_EQ(GetFileKind(in), c.kind);
    EXPECT_EQ(in.tellg(), 0);
  }
}

// The page view's mapping, filled from the kit, puts a page point on the
// pixel where the kit draws it, at every rotation.
TEST(OpenDocument, KitPageMappingMatchesTheRenderedPage) {
  OpenRun run;
  ASSERT_TRUE(run.Open(Paper("plain.pdf")));
  Viewkit::PDFCtrlDocument& kit = *run.doc->m_pPdfDocument;
  // The red square of the paper: PDF (30, 30)-(150, 110) on a 400 x 300 page;
  // its centre in twips from the top-left corner.
  const POINT red{90 * 20, (300 - 70) * 20};
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    kit.setPageRotation(1, rotation);
    const Viewkit::PageMapping m = kit.getPageMapping(1, 1.5, 96, 96);
    ViewMapping view;
    view.zoom = m.zoom, view.dpiX = m.dpiX, view.dpiY = m.dpiY, view.origin = m.origin;
    view.rotation = m.rotation, view.pageWidth = m.pageWidth, view.pageHeight = m.pageHeight;
    const POINT px = view.LogicalToDevice(red);
    cairo_surface_t* s = kit.renderPage(1, 1.5, 96);
    ASSERT_NE(s, nullptr);
    ASSERT_LT(px.x, cairo_image_surface_get_width(s));
    ASSERT_LT(px.y, cairo_image_surface_get_height(s));
    const unsigned char* p = cairo_image_surface_get_data(s) + px.y * cairo_image_surface_get_stride(s) + px.x * 4;
    EXPECT_GT(p[2], 150);  // red
    EXPECT_LT(p[1], 80);
    EXPECT_LT(p[0], 80);
    cairo_surface_destroy(s);
  }
}

TEST(OpenDocument, LinkFileFirstLines) {
  struct Case {
    std::string bytes;
    bool line;
    std::u16string target;
  };
  const Case cases[] = {
      {"/a/b.pdf\nnext", true, u"/a/b.pdf"},
      {"\xEF\xBB\xBF/\xE7\xB4\x99.pdf\r\n", true, u"/紙.pdf"},       // UTF-8 with its mark
      {"/\x8E\x86.pdf\r\n", true, u"/紙.pdf"},                        // Shift_JIS
      {std::string("\xFE\xFF\0/\0x\0\n", 8), true, u"/x"},            // UTF-16, big-endian
      {"  /padded.pdf  \n", true, u"/padded.pdf"},
      {"\r\n/second.pdf", true, u""},
      {"", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    icu::UnicodeString target(u"stale");
    EXPECT_EQ(ParseLinkFile(c.bytes.data(), c.bytes.size(), target), c.line);
    EXPECT_EQ(target, icu::UnicodeString(c.target.data(), static_cast<int32_t>(c.target.size())));
  }
}

}  // namespace open_document_test
