/*
 * Checks temporary files that live as long as their holder. Constructing a QXTempFile with name
 * parts creates the file at once, and destruction removes it unless releaseFileName() has handed
 * it over. setFileName() moves the holder to a new file and deletes the old one. Tests that create
 * files declare a TempFolder before the holder, so the holder is destroyed first and the folder is
 * cleared last.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "corelib/qxerror.h"
#include "corelib/qxtempfile.h"

using namespace QXCommonNS;
namespace fs = std::filesystem;

namespace {

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A folder with a unique name, removed with whatever is still in it, so files left by a failed
// check do not stay behind.
class TempFolder {
public:
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "qxtempfile-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs a writable string of
    // its own.
    path_ = ::mkdtemp(t.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  UnicodeString upath() const { return UnicodeString::fromUTF8(path_); }

private:
  std::string path_;
};

}  // namespace

TEST(QXTempFile, CreatesAnEmptyPrivateFileAndRemovesItOnDestruction) {
  TempFolder dir;
  std::string name;
  {
    QXTempFile tmp(dir.upath(), UnicodeString(u"wbk"), UnicodeString(u".img"));
    name = utf8(tmp.getFileName());
    ASSERT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.path()));
    std::string base = fs::path(name).filename().string();
    // rfind with position 0 can match at the start alone, so this reads as "begins with wbk".
    EXPECT_EQ(base.rfind("wbk", 0), 0u);
    EXPECT_EQ(fs::path(name).extension(), ".img");
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // The mask keeps the permission bits; 0600 lets the owner read and write and gives others
    // nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The narrow form is the file-system name.
    EXPECT_EQ(std::string(tmp.getFileName().c_str()), name);
  }
  EXPECT_FALSE(fs::exists(name));
}

TEST(QXTempFile, ManyAtOnceGetDistinctNames) {
  TempFolder dir;
  // Keeping the holders makes all 200 files exist together; a file dropped in between would free
  // its name for use again.
  std::vector<std::unique_ptr<QXTempFile>> files;
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    files.push_back(std::make_unique<QXTempFile>(dir.upath(), UnicodeString(u"PW"), UnicodeString(u".zip")));
    names.insert(utf8(files.back()->getFileName()));
  }
  EXPECT_EQ(names.size(), 200u);
}

TEST(QXTempFile, NoFolderMeansTheSystemTemporaryFolder) {
  TempFolder dir;
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  {
    // A null folder asks for the system one, which has to follow TMPDIR.
    QXTempFile tmp(nullptr, UnicodeString(u"wbk"), UnicodeString(u".pdf"));
    EXPECT_EQ(fs::path(utf8(tmp.getFileName())).parent_path(), fs::path(dir.path()));
  }
  // The variable belongs to the whole process, so later tests need it as it was, including not set
  // at all.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST(QXTempFile, ReleasedFileSurvivesTheHolder) {
  TempFolder dir;
  QXCStr kept;
  {
    QXTempFile tmp(dir.upath(), UnicodeString(u"ink"), UnicodeString(u".bin"));
    // From here the holder has nothing to remove, and deleting the file is up to the caller.
    kept = tmp.releaseFileName();
    EXPECT_FALSE(tmp.isTempFile());
  }
  EXPECT_TRUE(fs::exists(utf8(kept)));
  EXPECT_TRUE(QXTempFile::removeTempFile(kept.c_str()));
  EXPECT_FALSE(fs::exists(utf8(kept)));
  EXPECT_TRUE(QXTempFile::removeTempFile(kept.c_str()));  // already gone
}

TEST(QXTempFile, SetFileNameMovesToANewFile) {
  TempFolder dir;
  QXTempFile tmp(dir.upath(), UnicodeString(u"a"), UnicodeString(u".x"));
  std::string first = utf8(tmp.getFileName());
  UnicodeString folder = dir.upath();
  tmp.setFileName(&folder, UnicodeString(u"b"), UnicodeString(u".y"));
  std::string second = utf8(tmp.getFileName());
  EXPECT_NE(first, second);
  // The first file goes during the move and does not wait for the holder's end.
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  // remove() deletes the file and keeps the name; twice is fine.
  EXPECT_TRUE(tmp.remove());
  EXPECT_TRUE(tmp.remove());
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(utf8(tmp.getFileName()), second);
}

TEST(QXTempFile, SetFileNameCanHandOverTheOpenDescriptor) {
  TempFolder dir;
  UnicodeString folder = dir.upath();
  QXTempFile tmp(dir.upath(), UnicodeString(u"a"), UnicodeString(u".x"));
  const std::string first = utf8(tmp.getFileName());
  int fd = -1;
  // The last argument receives an open descriptor, which the caller must close.
  tmp.setFileName(&folder, UnicodeString(u"b"), UnicodeString(u".y"), fd);
  const std::string second = utf8(tmp.getFileName());
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(fs::exists(first));
  // The descriptor is the new file's, open for writing; the file is still private.
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(fs::file_size(second), 3u);
  struct stat st;
  ASSERT_EQ(::stat(second.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A failure leaves the held file and the descriptor alone.
  UnicodeString missing(u"/nonexistent-folder-for-qxtempfile");
  int none = -7;
  // The old file may be given up only after the new one exists; otherwise this failure would leave
  // the holder with neither.
  EXPECT_THROW(tmp.setFileName(&missing, UnicodeString(u"c"), UnicodeString(), none), QXError);
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(utf8(tmp.getFileName()), second);
}

TEST(QXTempFile, NamePartsCannotLeaveTheFolder) {
  TempFolder dir;
  // Both parts contain a slash. Joined as they stand, "../x" would put the file in the parent of
  // dir.
  QXTempFile tmp(dir.upath(), UnicodeString(u"../x"), UnicodeString(u"/.bin"));
  EXPECT_EQ(fs::path(utf8(tmp.getFileName())).parent_path(), fs::path(dir.path()));
}

TEST(QXTempFile, MissingFolderRaisesAnError) {
  try {
    QXTempFile tmp(UnicodeString(u"/nonexistent-folder-for-qxtempfile"), UnicodeString(u"x"), UnicodeString());
    FAIL() << "no error";
  } catch (const QXError& e) {
    // The constructor reports the failure by throwing, so no holder without a file comes out of
    // it.
    EXPECT_EQ(e.getErrorCode(), 4110);
  }
}

TEST(QXTempFile, DefaultHolderHoldsNothing) {
  QXTempFile tmp;
  EXPECT_FALSE(tmp.isTempFile());
  // With nothing to remove, remove() still counts as a success.
  EXPECT_TRUE(tmp.remove());
}
