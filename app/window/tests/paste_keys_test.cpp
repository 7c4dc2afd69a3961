// Paste with the keys. Objects copied from one project and pasted into
// another carry every picture and ink data file they name, named there by that
// project's own ids; pasted into their own project they share its pictures. A
// picture from the clipboard passes through a private file of the run's
// temporary folder only. Read from the saved packages, from the PDF the batch
// program makes of them and from the file system's own record of the folders.
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window_test_util.h"

namespace paste_keys_test {
namespace {

namespace fs = std::filesystem;
using fptest::ShellQuote;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Attribute(const std::string& attributes, const std::string& name) {
  std::smatch m;
  const std::regex re("(^| )" + name + "=\"([^\"]*)\"");
  return std::regex_search(attributes, m, re) ? m[2].str() : std::string();
}

// A saved project as its package holds it: the pictures and ink data by id,
// and the page objects (cells left out) with the ids they name.
struct Package {
  struct Object {
    std::string type;
    int picture = 0;
    int ink = 0;
  };
  std::map<int, std::string> pictures, inks;
  std::vector<Object> objects;

  std::vector<const Object*> OfType(const std::string& type) const {
    std::vector<const Object*> out;
    for (const Object& o : objects)
      if (o.type == type) out.push_back(&o);
    return out;
  }
  // The file an object names of that kind, by its size and a digest of its
  // bytes; "<none>" when the id names no file.
  std::string Named(const Object& o, bool ink) const {
    const auto& files = ink ? inks : pictures;
    const auto it = files.find(ink ? o.ink : o.picture);
    if (it == files.end()) return "<none>";
    return std::to_string(it->second.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(it->second));
  }
};

Package Unpack(const std::string& project, const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  EXPECT_TRUE(fptest::RunCommand("unzip -q -o " + ShellQuote(project) + " -d " + ShellQuote(folder)).ok());
  const fs::path doc = fs::path(folder) / "Formpen" / "Doc000";
  const std::string xml = Bytes(doc / "project.xml");
  Package p;
  const std::regex entry("<pw:(image|inktooldata) ([^>]*)/>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string attrs = (*it)[2].str();
    auto& files = (*it)[1].str() == "image" ? p.pictures : p.inks;
    files[std::stoi(Attribute(attrs, "id"))] = Bytes(doc / Attribute(attrs, "path"));
  }
  const size_t pages = xml.find("<pw:pages");
  const std::regex object("<pw:object ([^>]*)>");
  for (auto it = std::sregex_iterator(xml.begin() + static_cast<std::ptrdiff_t>(pages), xml.end(), object);
       it != std::sregex_iterator(); ++it) {
    const std::string attrs = (*it)[1].str();
    Package::Object o{Attribute(attrs, "type")};
    if (o.type == "cell") continue;
    if (const std::string id = Attribute(attrs, "image-id"); !id.empty()) o.picture = std::stoi(id);
    if (const std::string id = Attribute(attrs, "inktooldata-id"); !id.empty()) o.ink = std::stoi(id);
    p.objects.push_back(o);
  }
  return p;
}

// The sizes of the pictures the batch program's PDF of the project holds (pdfimages).
std::multiset<std::string> PdfPictures(const std::string& project, const std::string& pdf) {
  const fptest::CommandOutput batch =
      fptest::RunCommand(std::string(FORMPEN_EXE) + " -d " + ShellQuote(project) + " -o " + ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(batch.status, 0) << batch.text;
  std::multiset<std::string> sizes;
  const std::string list = fptest::RunCommand("pdfimages -list " + ShellQuote(pdf)).text;
  const std::regex row("\\n +\\d+ +\\d+ +image +(\\d+) +(\\d+)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it)
    sizes.insert((*it)[1].str() + "x" + (*it)[2].str());
  return sizes;
}

// The main window with the project of every kind of object and the sample
// copied into a folder of their own.
struct PasteWindow {
  PasteWindow() {
    dir = wintest::Environment().root + "/paste-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    source = dir + "/every_object.fpjx";
    target = dir + "/order_form.fpjx";
    fs::copy_file(FORMPEN_SOURCE_DIR "/app/window/tests/data/every_object.fpjx", source);
    fs::copy_file(FORMPEN_SOURCE_DIR "/examples/order_form.fpjx", target);
    frame = wintest::ShownMainFrame();
  }
  ~PasteWindow() {
    frame.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Opens the project and puts the focus in its page view, as a click on the page does.
  CPenwickDoc* Open(const std::string& path) {
    CPenwickDoc* doc = frame->OpenDocumentFile(icu::UnicodeString::fromUTF8(path));
    EXPECT_TRUE(doc);
    CPenwickView* view = frame->GetActiveChild()->GetPenwickView();
    view->setFocus();
    QApplication::processEvents();
    return doc;
  }
  // Every object of the source's page copied with the keys.
  void CopyAllOfTheSource() {
    Open(source);
    QApplication::clipboard()->clear();
    Ctrl(Qt::Key_A);
    Ctrl(Qt::Key_C);
  }
  // Ctrl and a letter as the keyboard gives it to the widget with the focus.
  void Ctrl(Qt::Key key) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::sendKeyEvent(QTest::Click, to, key, QString(QChar(char16_t(key - Qt::Key_A + 1))), Qt::ControlModifier);
    QApplication::processEvents();
  }

  std::string dir, source, target;
  std::unique_ptr<CMainFrame> frame;
};

// What each kind names: the ink's picture and its strokes, the photo, the seal.
struct Named {
  const char* type;
  bool ink;
};
constexpr Named kNamed[] = {{"ink-tool", false}, {"ink-tool", true}, {"image", false}, {"seal", false}};

}  // namespace

TEST(PasteBetweenDocuments, EveryPictureAnObjectNamesGoesWithItUnderTheNewIds) {
  PasteWindow w;
  w.CopyAllOfTheSource();
  w.Open(w.target);
  w.Ctrl(Qt::Key_V);
  w.Ctrl(Qt::Key_S);

  const Package from = Unpack(w.source, w.dir + "/from");
  const Package to = Unpack(w.target, w.dir + "/to");
  for (const Named& n : kNamed) {
    SCOPED_TRACE(std::string(n.type) + (n.ink ? " ink data" : " picture"));
    ASSERT_EQ(from.OfType(n.type).size(), 1u);
    ASSERT_EQ(to.OfType(n.type).size(), 1u);
    const std::string bytes = from.Named(*from.OfType(n.type)[0], n.ink);
    ASSERT_NE(bytes, "<none>");
    EXPECT_EQ(to.Named(*to.OfType(n.type)[0], n.ink), bytes);
  }
  // Three pictures, each under an id of its own.
  EXPECT_EQ(to.pictures.size(), 3u);
  std::set<int> ids;
  for (const char* type : {"ink-tool", "image", "seal"}) ids.insert(to.OfType(type)[0]->picture);
  EXPECT_EQ(ids.size(), 3u);

  // The PDF of the pasted objects holds the pictures the source's PDF holds
  // (both stand on the same paper, which holds none).
  const auto pasted = PdfPictures(w.target, w.dir + "/to.pdf");
  EXPECT_EQ(pasted, PdfPictures(w.source, w.dir + "/from.pdf"));
  EXPECT_EQ(pasted.count("289x94"), 1u);
  wintest::Screenshot(*w.frame, "paste_between_documents");
}

// Pasted into their own project, the copies name the pictures their
// originals name (shared, not added again); the strokes are a copy of their own.
TEST(PasteBetweenDocuments, PastedIntoTheirOwnProjectTheCopiesShareItsPictures) {
  PasteWindow w;
  w.CopyAllOfTheSource();
  w.Ctrl(Qt::Key_V);
  w.Ctrl(Qt::Key_S);

  const Package saved = Unpack(w.source, w.dir + "/saved");
  for (const Named& n : kNamed) {
    SCOPED_TRACE(std::string(n.type) + (n.ink ? " ink data" : " picture"));
    const auto both = saved.OfType(n.type);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(saved.Named(*both[0], n.ink), "<none>");
    EXPECT_EQ(saved.Named(*both[1], n.ink), saved.Named(*both[0], n.ink));
    if (!n.ink) {
      EXPECT_EQ(both[1]->picture, both[0]->picture);
    }
  }
  EXPECT_EQ(saved.pictures.size(), 3u);
  EXPECT_EQ(saved.inks.size(), 2u);
}

// The names made and removed in a folder while the watch lives, as the
// kernel recorded them ("+name", "-name").
struct FolderWatch {
  explicit FolderWatch(const std::string& folder) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd, 0);
    EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM), 0);
  }
  ~FolderWatch() { ::close(fd); }
  std::vector<std::string> Names(const std::string& prefix) {
    std::vector<std::string> out;
    alignas(inotify_event) char events[8192];
    for (ssize_t n; (n = ::read(fd, events, sizeof events)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len && std::string(e->name).rfind(prefix, 0) == 0)
          out.push_back(((e->mask & (IN_CREATE | IN_MOVED_TO)) ? "+" : "-") + std::string(e->name));
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    return out;
  }
  int fd;
};

// A picture on the clipboard pasted with Ctrl+V: its one file is made in the
// run's temporary folder (TMPDIR, which the window points at its run folder),
// not in a folder of its own elsewhere, is gone once the paste is done, and
// the document holds the picture's bytes as the clipboard gave them.
TEST(PastePicture, ItsTemporaryIsMadeInTheRunFolderAndRemoved) {
  PasteWindow w;
  const std::string run = w.dir + "/run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  const char* was = std::getenv("TMPDIR");
  const std::string kept = was ? was : "";
  ::setenv("TMPDIR", run.c_str(), 1);
  w.Open(w.target);

  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(20, 160, 90));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  auto* mime = new QMimeData;
  mime->setImageData(picture);
  mime->setData(QStringLiteral("image/png"), png);
  QApplication::clipboard()->setMimeData(mime);

  FolderWatch inRun(run);
  w.Ctrl(Qt::Key_V);
  const std::vector<std::string> made = inRun.Names("formpen-paste");
  if (was) ::setenv("TMPDIR", kept.c_str(), 1);
  else ::unsetenv("TMPDIR");

  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0][0], '+');
  EXPECT_EQ(made[1], "-" + made[0].substr(1));
  // The window's other temporaries (the paper copy) stay there; the picture's does not.
  for (const auto& entry : fs::directory_iterator(run))
    EXPECT_NE(entry.path().filename().string().rfind("formpen-paste", 0), 0u) << entry.path();

  w.Ctrl(Qt::Key_S);
  const Package saved = Unpack(w.target, w.dir + "/saved");
  const auto images = saved.OfType("image");
  ASSERT_EQ(images.size(), 1u);
  ASSERT_EQ(saved.pictures.count(images[0]->picture), 1u);
  EXPECT_EQ(saved.pictures.at(images[0]->picture), png.toStdString());
}

}  // namespace paste_keys_test
