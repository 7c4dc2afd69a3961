/*
 * Checks the Win32 profile calls, the file attribute calls and the per-user data folder against
 * real files on a Linux file system. The fixture gives each of its tests a new temporary folder
 * with one settings path in it, and its helpers share that path. A test can thus plant raw bytes
 * and read them through the API, or write through the API and compare the bytes on disk. For some
 * writes python3 reads the file too, so a mistake shared by the reader and the writer would still
 * show.
 */
#include "win32/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include "fptest/run_command.h"

namespace {

// The length is passed along because the ICU buffer need not end in a NUL. It counts UTF-16 units,
// not characters.
std::u16string U16(const std::string& utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

// toUTF8String appends to out, and an unpaired surrogate comes out as U+FFFD.
std::string Utf8(const std::u16string& s) {
  std::string out;
  icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

class Profile : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/win32_profile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/settings.ini";
    wpath_ = U16(path_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Opening truncates what was there. The stream is a temporary that dies at the end of the
  // statement, so the bytes are flushed and the file closed before a test calls the API.
  void put(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string bytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Reads through the API and checks the terminator too. The buffer starts full of '?', so a NUL
  // at buf[n] must have been put there by the call. The result n leaves out the terminator, so
  // with a size of 256 it reaches 255 at most.
  std::u16string get(const char16_t* section, const char16_t* key, DWORD size = 256,
                     const char16_t* def = u"Invalid-String") {
    std::u16string buf(size, u'?');
    DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), size, wpath_.c_str());
    EXPECT_EQ(buf[n], u'\0');
    return buf.substr(0, n);
  }
  bool write(const char16_t* section, const char16_t* key, const std::u16string& value) {
    return WritePrivateProfileStringW(section, key, value.c_str(), wpath_.c_str()) != 0;
  }
  // python3's configparser as the outside reader: "section key" -> value.
  std::string configparser(const std::string& section, const std::string& key) {
    // interpolation=None keeps a % in a value literal, and optionxform=str stops configparser from
    // lowering the case of keys, so callers must spell a key as the file does. The arguments go to
    // the shell in single quotes and so must hold none themselves.
    std::string cmd = "python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
                      "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
                      "sys.stdout.write(c.get(sys.argv[2], sys.argv[3]))\" '" +
                      path_ + "' '" + section + "' '" + key + "'";
    fptest::CommandOutput r = fptest::RunCommand(cmd);
    EXPECT_EQ(r.status, 0) << cmd;
    return r.text;
  }

  std::string dir_, path_;
  std::u16string wpath_;
};

TEST_F(Profile, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(get(u"General", u"PdfVersion"), u"Invalid-String");
  // A null default reads as an empty string, not as an error.
  EXPECT_EQ(get(u"General", u"PdfVersion", 256, nullptr), u"");
  put("[General]\nPdfVersion=1.4\n");
  EXPECT_EQ(get(u"Other", u"PdfVersion"), u"Invalid-String");
  EXPECT_EQ(get(u"General", u"Missing"), u"Invalid-String");
  EXPECT_EQ(get(u"General", u"Missing", 256, u""), u"");
}

TEST_F(Profile, ReadsWithoutRegardToCaseAndTakesTheFirstOccurrence) {
  // Spaces around the brackets, inside them and around the equals sign are all dropped, so "  [
  // general ]  " matches GENERAL and the value is "1.5". The first key wins over the 1.7 after it
  // and the 1.3 in the second section.
  put("; comment\r\n  [ general ]  \r\nno equals sign\r\n  pdfversion =  1.5  \r\nPDFVERSION=1.7\r\n"
      "=nokey\r\n[General]\r\nLinearize=true\r\nPdfVersion=1.3\r\n");
  EXPECT_EQ(get(u"GENERAL", u"PdfVersion"), u"1.5");
  // Only the first General section counts.
  EXPECT_EQ(get(u"General", u"Linearize"), u"Invalid-String");
  // A line without an equals sign is no key with an empty value: the default comes back.
  EXPECT_EQ(get(u"General", u"no equals sign"), u"Invalid-String");
}

TEST_F(Profile, CutsLongValuesToTheBuffer) {
  std::string title(300, 'x');
  // A size of 256 leaves 255 units beside the terminator, indexes 0 to 254. The 'A' at 253 is the
  // last but one of them, so text cut or shifted by a few places would not compare equal.
  title[253] = 'A';
  put("[Info]\nTitle=" + title + "\n");
  std::u16string v = get(u"Info", u"Title", 256);
  ASSERT_EQ(v.size(), 255u);
  EXPECT_EQ(v, U16(title.substr(0, 255)));
  // A pair cut in half is left out whole.
  put("[Info]\nTitle=ab\xF0\x9F\x98\x80z\n");
  // The four-byte character takes two UTF-16 units, so the value is five units long. Size 4 has
  // room for three and would split the pair, so "ab" is left; size 5 has room for four and drops
  // just the z; size 1 holds the terminator alone.
  EXPECT_EQ(get(u"Info", u"Title", 4), u"ab");
  EXPECT_EQ(get(u"Info", u"Title", 5), U16("ab\xF0\x9F\x98\x80"));
  EXPECT_EQ(get(u"Info", u"Title", 1), u"");
}

TEST_F(Profile, ReadsUtf8AndCp932Files) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The same three characters in each encoding. The last of them is in CP932 but not in plain
  // Shift_JIS, so a plain Shift_JIS decoder would not pass. The UTF-16 text holds NULs and needs
  // its length given: 2 bytes of mark, 14 for the section line, 14 for "Author=", 6 for the value
  // and 2 for the line end make 38.
  const Case cases[] = {
      {"UTF-8", "[Info]\nAuthor=\xE5\xB1\xB1\xE7\x94\xB0\xE2\x91\xA0\n"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF[Info]\nAuthor=\xE5\xB1\xB1\xE7\x94\xB0\xE2\x91\xA0\n"},
      {"CP932", "[Info]\nAuthor=\x8E\x52\x93\x63\x87\x40\n"},
      {"UTF-16LE", std::string("\xFF\xFE[\0I\0n\0f\0o\0]\0\n\0A\0u\0t\0h\0o\0r\0=\0\x71\x5C\x30\x75\x60\x24\n\0", 38)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.bytes);
    EXPECT_EQ(get(u"Info", u"Author"), U16("山田①"));
  }
}

TEST_F(Profile, WritesCreateFileAndSectionAndReplaceInPlace) {
  ASSERT_TRUE(write(u"General", u"PdfVersion", u"1.6"));
  ASSERT_TRUE(write(u"General", u"Linearize", u"false"));
  ASSERT_TRUE(write(u"Info", u"Title", U16("題名 = x")));
  // Key and section match without regard to case. The line is replaced where it stands and takes
  // the new spelling of the key, while the section line keeps its old one.
  ASSERT_TRUE(write(u"general", u"PDFVERSION", u"1.7"));
  EXPECT_EQ(bytes(), "[General]\nPDFVERSION=1.7\nLinearize=false\n[Info]\nTitle=題名 = x\n");
  EXPECT_EQ(configparser("General", "PDFVERSION"), "1.7");
  // The value has an equals sign of its own, so both readers must split the line at the first one.
  EXPECT_EQ(configparser("Info", "Title"), "題名 = x");
  EXPECT_EQ(get(u"General", u"PdfVersion"), u"1.7");

  // Other lines, comments and line ends stay as they were; a new key joins the end of its section.
  put("; kept\r\n[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n");
  // "z=3" lands after the note but before the blank line that sets off [B], and takes the CR LF of
  // the lines around it.
  ASSERT_TRUE(write(u"A", u"z", u"3"));
  ASSERT_TRUE(write(u"B", u"y", u"two"));
  EXPECT_EQ(bytes(), "; kept\r\n[A]\r\nx=1\r\n; note\r\nz=3\r\n\r\n[B]\r\ny=two\r\n");

  // A line break in a value cannot start a key of its own.
  ASSERT_TRUE(write(u"A", u"x", u"a\nPdfVersion=1.3\rb"));
  // The LF and the CR each became a space, so the text stays on the line of x.
  EXPECT_EQ(get(u"A", u"x"), u"a PdfVersion=1.3 b");
  EXPECT_EQ(get(u"A", u"PdfVersion"), u"Invalid-String");
}

TEST_F(Profile, CP932FileIsRewrittenAsUtf8) {
  put("[Info]\nAuthor=\x8E\x52\x93\x63\n");
  ASSERT_TRUE(write(u"Info", u"Title", u"t"));
  // The whole file changes encoding, not just the new line. Adding UTF-8 text to CP932 bytes would
  // leave a file that no single decoder reads.
  EXPECT_EQ(bytes(), "[Info]\nAuthor=山田\nTitle=t\n");
}

TEST_F(Profile, WriteThatChangesNothingLeavesTheFile) {
  put("[General]\nPdfVersion=1.6\n");
  struct stat before{}, after{};
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  // File times can advance in coarse steps, so a pause is needed for a rewrite to show as another
  // time. The inode shows a file put in the old one's place, the time a write into the same file.
  usleep(20000);
  ASSERT_TRUE(write(u"General", u"PdfVersion", u"1.6"));
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(Profile, FailedWritesReportAndKeepTheFile) {
  put("[General]\nPdfVersion=1.6\n");
  // Replacing a file by rename needs a writable folder, not a writable file, so a writer that
  // works that way has to look at this mode itself.
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  EXPECT_FALSE(write(u"General", u"PdfVersion", u"1.3"));
  EXPECT_EQ(bytes(), "[General]\nPdfVersion=1.6\n");
  // A folder that does not exist, a folder in place of the file, null arguments.
  std::u16string missing = U16(dir_ + "/no/such.ini");
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"v", missing.c_str()));
  std::u16string folder = U16(dir_);
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"v", folder.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", nullptr, wpath_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", wpath_.c_str()));
  // Nothing is left beside the file.
  size_t entries = 0;
  // The one entry is settings.ini; a temporary file left by a failed write would make it two.
  for (auto& e : std::filesystem::directory_iterator(dir_)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

// A FIFO at the file's name is no profile: read at once as a missing file, not written.
TEST_F(Profile, AFifoIsNeitherWaitedOnNorWritten) {
  // A plain open of a FIFO for reading blocks until a writer comes, so a reader that does not
  // guard against this would hang the test here.
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(get(u"A", u"k", 256, u"none"), u"none");
  EXPECT_FALSE(write(u"A", u"k", u"v"));
  EXPECT_FALSE(SetFileAttributesW(wpath_.c_str(), FILE_ATTRIBUTE_READONLY));
  struct stat st{};
  // The FIFO must still be there with mode 0600: neither replaced by a regular file nor changed by
  // the attribute call.
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Profile, AttributesAreModes) {
  EXPECT_EQ(GetFileAttributesW(wpath_.c_str()), INVALID_FILE_ATTRIBUTES);
  put("[A]\n");
  // READONLY takes away the write bits, which gives 0444. ARCHIVE without READONLY brings the
  // owner's back, which gives 0644, and each mode reads back as the attribute that set it.
  ASSERT_TRUE(SetFileAttributesW(wpath_.c_str(), FILE_ATTRIBUTE_READONLY));
  struct stat st{};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(GetFileAttributesW(wpath_.c_str()), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesW(wpath_.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(GetFileAttributesW(wpath_.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  std::u16string missing = U16(dir_ + "/none.ini");
  EXPECT_FALSE(SetFileAttributesW(missing.c_str(), FILE_ATTRIBUTE_READONLY));
  // A rewrite keeps the file's mode.
  ASSERT_TRUE(write(u"A", u"k", u"v"));
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(Profile, DamagedFilesReadWithoutFault) {
  std::string longLine(64 * 1024, 'v');
  // The literal is split after \0 because "\05" would be a single octal escape. The 26 is 10 bytes
  // of section line, 13 of "PdfVersion=1.", the NUL, the 5 and the line end; without it the string
  // would stop at the NUL.
  put(std::string("[General]\nPdfVersion=1.\0" "5\n", 26) + "Title=" + longLine + "\n[\n]\n[Open\nDir=RL\n");
  std::u16string v = get(u"General", u"PdfVersion");
  // Just the part before the NUL is fixed; whether the value goes on after it is left open.
  EXPECT_EQ(Utf8(v).substr(0, 2), "1.");
  EXPECT_EQ(get(u"General", u"Title").size(), 255u);
  // "[Open" without its bracket still names the section.
  EXPECT_EQ(get(u"Open", u"Dir"), u"RL");
}

}  // namespace

#include "win32/shell_folders.h"

namespace {

// The settings files live in the per-user data folder.
TEST(UserDataFolder, FollowsXdgDataHome) {
  const char* oldData = std::getenv("XDG_DATA_HOME");
  // A later setenv may invalidate the pointer from getenv, so the text is copied first. After that
  // oldData serves just to tell a variable that was set from one that was not.
  std::string saved = oldData ? oldData : "";
  setenv("XDG_DATA_HOME", "/srv/data/", 1);
  // The slash at the end of the variable is not doubled.
  EXPECT_EQ(fpwin32::GetUserDataFolder(), u"/srv/data/Formpen/");
  // A relative value is not a base folder.
  setenv("XDG_DATA_HOME", "rel", 1);
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // XDG base folders must be absolute, so "rel" is passed over and the default below HOME is used.
  EXPECT_EQ(Utf8(fpwin32::GetUserDataFolder()), home + "/.local/share/Formpen/");
  if (oldData) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

}  // namespace
