/*
 * Checks how URIs are built, resolved, edited and opened. A QXUri is made from a text and a kind,
 * and the kind decides, for one, whether a percent sign is a plain character or starts an escape.
 * Text, local path and file name are then read from the same object and must agree after each
 * change to it. Resolving takes a base and a reference, and most of its cases are rows in tables.
 * The stream tests work on real files in folders named after the process ID, while data URIs are
 * decoded from their own text.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "corelib/qxuri.h"

namespace uri_test {

using namespace QXCommonNS;
namespace fs = std::filesystem;

namespace {

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

UnicodeString u8(const char* s) { return UnicodeString::fromUTF8(s); }

// Copies all that is left in the stream, line ends included. An empty stream gives an empty
// string, as inserting nothing merely sets the fail flag of s.
std::string readAll(std::istream& in) {
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(QXUri, PathsBecomeFileUrisAndBack) {
  // An empty local means that no file on this machine is named, as with http or a file URI on
  // another host; "localhost" counts as this machine.
  struct Case { const char* text; int type; const char* uri; const char* local; };
  // A "#" in a path must become %23, or the rest would be read as a fragment. Characters outside
  // ASCII stay as they are. A relative path gets its escapes but no scheme. Outer spaces are cut
  // off the http text, while the space inside it stays.
  const Case cases[] = {
      {"/home/u/My Files/a.xml", QXUri::FILE_PATH, "file:///home/u/My%20Files/a.xml", "/home/u/My Files/a.xml"},
      {"/home/u/My Files/a.xml", QXUri::URI_STRING, "file:///home/u/My%20Files/a.xml", "/home/u/My Files/a.xml"},
      {"/tmp/日本語#1.txt", QXUri::AUTO_STRING, "file:///tmp/日本語%231.txt", "/tmp/日本語#1.txt"},
      {"file:///tmp/a%20b.ttf", QXUri::AUTO_STRING, "file:///tmp/a%20b.ttf", "/tmp/a b.ttf"},
      {"file://localhost/tmp/x", QXUri::URI_STRING, "file://localhost/tmp/x", "/tmp/x"},
      {"fonts/a b.ttf", QXUri::FILE_PATH, "fonts/a%20b.ttf", "fonts/a b.ttf"},
      {"a%20b.png", QXUri::URI_STRING, "a%20b.png", "a b.png"},
      {"  http://host/a b  ", QXUri::URI_STRING, "http://host/a b", ""},
      {"file://server/share/x", QXUri::URI_STRING, "file://server/share/x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QXUri u(u8(c.text), c.type);
    EXPECT_EQ(utf8(u.toString()), c.uri);
    EXPECT_EQ(utf8(u.getLocalPath()), c.local);
  }
}

TEST(QXUri, Classification) {
  EXPECT_TRUE(QXUri(u8("/usr/share/fonts"), 0).isAbsolute());
  EXPECT_TRUE(QXUri(u8("/usr/share/fonts"), 0).isFile());
  EXPECT_FALSE(QXUri(u8("fonts"), 0).isAbsolute());
  // A relative name counts as a file even though it is not absolute.
  EXPECT_TRUE(QXUri(u8("fonts"), 0).isFile());
  EXPECT_FALSE(QXUri(u8("http://h/a"), 0).isFile());
  // The scheme is matched without regard to case, but getScheme() returns it as written, "HTTP"
  // below.
  EXPECT_TRUE(QXUri(u8("FILE:///a"), 0).isFile());
  EXPECT_TRUE(QXUri(u8("data:text/plain,hi"), 0).isDataScheme());
  EXPECT_FALSE(QXUri(u8("data:text/plain,hi"), 0).isFile());
  EXPECT_TRUE(QXUri().isEmpty());
  EXPECT_TRUE(QXUri(u8("   "), 0).isEmpty());
  EXPECT_EQ(utf8(QXUri(u8("HTTP://h"), 0).getScheme()), "HTTP");
  // A name with a colon in its first segment stays a relative file name.
  QXUri odd(u8("c:x.ttf"), QXUri::FILE_PATH);
  EXPECT_FALSE(odd.isAbsolute());
  EXPECT_EQ(utf8(odd.getFileName()), "c:x.ttf");
}

TEST(QXUri, ResolvesAgainstABase) {
  struct Case { const char* base; const char* ref; int type; const char* result; };
  // The base loses its last segment and query before the reference is added: /doc/sub/a.xml with
  // ../img/b.png becomes /doc/sub/, then /doc/, then /doc/img/b.png. Steps up beyond the root stop
  // there. A bare "#top" keeps the base's file name, and an empty reference gives an empty URI,
  // not the base.
  const Case cases[] = {
      {"file:///doc/a.xml", "b.png", 0, "file:///doc/b.png"},
      {"file:///doc/sub/a.xml", "../img/b.png", 0, "file:///doc/img/b.png"},
      {"file:///doc/a.xml", "../../../b.png", 0, "file:///b.png"},
      {"file:///doc/a.xml", "img/b c.png", QXUri::FILE_PATH, "file:///doc/img/b%20c.png"},
      {"file:///doc/a.xml", "/etc/x", QXUri::AUTO_STRING, "file:///etc/x"},
      {"file:///doc/a.xml", "#top", 0, "file:///doc/a.xml#top"},
      {"http://host/dir/page?q=1", "../../x.css", 0, "http://host/x.css"},
      {"dir/a.xml", "x", 0, "dir/x"},
      {"a.xml", "x", 0, "x"},
      {"file:///doc/a.xml", "", 0, ""},
      {"file:///fonts/", "ipag.ttf", QXUri::AUTO_STRING, "file:///fonts/ipag.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
    EXPECT_EQ(utf8(QXUri(QXUri(u8(c.base), 0), u8(c.ref), c.type).toString()), c.result);
  }
}

// A file name joined to a folder: the plain names and folders the font folders
// hold, and the ones next to them that resolving must still mend.
TEST(QXUri, JoinsANameToAFolder) {
  struct Case { const char* base; const char* name; int type; const char* uri; const char* local; const char* file; };
  // The kind applies to the name: as a path, a%41.ttf keeps its percent sign, written %25 in the
  // URI; as a URI string, %41 is decoded and the file is aA.ttf. Dot segments are resolved in the
  // base as well as in the name, but "..x.ttf" merely starts with dots and stays. The base "/f"
  // has no closing slash, so f is taken for a file and replaced, which gives /x.ttf.
  const Case cases[] = {
      {"/usr/share/fonts/", "DejaVuSans.ttf", QXUri::FILE_PATH, "file:///usr/share/fonts/DejaVuSans.ttf",
       "/usr/share/fonts/DejaVuSans.ttf", "DejaVuSans.ttf"},
      {"/f/", "a+b_c~(1).otf", QXUri::URI_STRING, "file:///f/a+b_c~(1).otf", "/f/a+b_c~(1).otf", "a+b_c~(1).otf"},
      {"/f/", "..", QXUri::FILE_PATH, "file:///", "/", ""},
      {"/f/", ".", QXUri::FILE_PATH, "file:///f/", "/f/", ""},
      {"/f/", "..x.ttf", QXUri::FILE_PATH, "file:///f/..x.ttf", "/f/..x.ttf", "..x.ttf"},
      {"/f/./g/", "x.ttf", QXUri::FILE_PATH, "file:///f/g/x.ttf", "/f/g/x.ttf", "x.ttf"},
      {"/f/../g/", "x.ttf", QXUri::FILE_PATH, "file:///g/x.ttf", "/g/x.ttf", "x.ttf"},
      {"/my fonts/", "x.ttf", QXUri::FILE_PATH, "file:///my%20fonts/x.ttf", "/my fonts/x.ttf", "x.ttf"},
      {"/f/", "a b.ttf", QXUri::FILE_PATH, "file:///f/a%20b.ttf", "/f/a b.ttf", "a b.ttf"},
      {"/f/", "a%41.ttf", QXUri::FILE_PATH, "file:///f/a%2541.ttf", "/f/a%41.ttf", "a%41.ttf"},
      {"/f/", "a%41.ttf", QXUri::URI_STRING, "file:///f/a%41.ttf", "/f/aA.ttf", "aA.ttf"},
      {"/f/", "c:x.ttf", QXUri::FILE_PATH, "file:///f/c:x.ttf", "/f/c:x.ttf", "c:x.ttf"},
      {"/f/", "sub/x.ttf", QXUri::FILE_PATH, "file:///f/sub/x.ttf", "/f/sub/x.ttf", "x.ttf"},
      {"/f/", "\xc3\xa9.ttf", QXUri::FILE_PATH, "file:///f/\xc3\xa9.ttf", "/f/\xc3\xa9.ttf", "\xc3\xa9.ttf"},
      {"/f", "x.ttf", QXUri::FILE_PATH, "file:///x.ttf", "/x.ttf", "x.ttf"},
      {"http://h/f/", "x.ttf", QXUri::FILE_PATH, "http://h/f/x.ttf", "", "x.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.name);
    // Bases that start with a slash are read as paths; the http base must be read as a URI.
    const int baseType = c.base[0] == '/' ? QXUri::FILE_PATH : QXUri::URI_STRING;
    const QXUri u(QXUri(u8(c.base), baseType), u8(c.name), c.type);
    EXPECT_EQ(utf8(u.toString()), c.uri);
    EXPECT_EQ(utf8(u.getLocalPath()), c.local);
    EXPECT_EQ(utf8(u.getFileName()), c.file);
    // Dropping the extension answers as the text without it does.
    QXUri bare(u);
    // Without an argument setExtension() removes the extension; in both forms it returns the old
    // one.
    const UnicodeString old = bare.setExtension();
    // Parsed afresh from the text, so it shows up a path or name in bare that was not brought up
    // to date with the edit.
    const QXUri again(bare.toString(), QXUri::URI_STRING);
    EXPECT_EQ(utf8(bare.toString()), utf8(again.toString()));
    EXPECT_EQ(utf8(bare.getLocalPath()), utf8(again.getLocalPath()));
    EXPECT_EQ(utf8(bare.getFileName()), utf8(again.getFileName()));
    // Nothing may be lost in the cut: "DejaVuSans" and ".ttf" must add up to the first name again.
    // Rows without a file name add two empty strings.
    EXPECT_EQ(utf8(bare.getFileName() + old), c.file);
    // So does a new extension (one that needs escaping too).
    for (const char* ext : {".pfb", ".a b"}) {
      // A copy, so that both extensions start from the bare name.
      QXUri other(bare);
      other.setExtension(u8(ext));
      const QXUri text(other.toString(), QXUri::URI_STRING);
      EXPECT_EQ(utf8(other.toString()), utf8(text.toString()));
      EXPECT_EQ(utf8(other.getLocalPath()), utf8(text.getLocalPath()));
      EXPECT_EQ(utf8(other.getFileName()), utf8(text.getFileName()));
    }
  }
  QXUri afm(u8("/f/a.afm"), QXUri::FILE_PATH);
  EXPECT_EQ(utf8(afm.setExtension(u8(".pfb"))), ".afm");
  EXPECT_EQ(utf8(afm.toString()), "file:///f/a.pfb");
  EXPECT_EQ(utf8(afm.getLocalPath()), "/f/a.pfb");
  EXPECT_EQ(utf8(afm.getFileName()), "a.pfb");
  // The extension returned is the one set just before, not the first one. Its replacement has a
  // space, written %20 in the URI and plain in the local path.
  EXPECT_EQ(utf8(afm.setExtension(u8(".a b"))), ".pfb");
  EXPECT_EQ(utf8(afm.toString()), "file:///f/a.a%20b");
  EXPECT_EQ(utf8(afm.getLocalPath()), "/f/a.a b");
}

TEST(QXDataUri, DataPosition) {
  struct Case {
    const char16_t* text;
    int32_t pos;
  } cases[] = {
      {u"data:image/png;base64,iVBORw0KGgo=", 22}, {u"data:,abc", 6},       {u"DATA:text/plain,x", 16},
      {u"data:image/png;base64", -1},              {u"file:///a,b.png", -1}, {u"a,b.png", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(QXDataUri(UnicodeString(c.text)).getDataPos(), c.pos);
  }
  // Resolving against a base leaves the data as it is.
  const QXDataUri resolved(QXUri(UnicodeString(u"file:///docs/a.fo")), UnicodeString(u"data:image/png;base64,a/b+/../c=="));
  // The data contains "/../" on purpose: tidied like a path, a/b+/../c== would shrink to a/c== and
  // decode to other bytes. The two-argument constructor takes the text from that position on.
  EXPECT_EQ(UnicodeString(resolved.toString(), resolved.getDataPos()), UnicodeString(u"a/b+/../c=="));
}

TEST(QXUri, FileNameExtensionAndFolder) {
  QXUri u(u8("/d/My Files/a.tar.gz"), QXUri::FILE_PATH);
  EXPECT_EQ(utf8(u.getFileName()), "a.tar.gz");
  // The last dot decides, so a.tar.gz has the extension .gz and keeps .tar in its name.
  EXPECT_EQ(utf8(u.getExtension()), ".gz");
  // For a local file the folder comes as a plain path, spaces unescaped; for http, below, it comes
  // as URI text. Both end in a slash.
  EXPECT_EQ(utf8(u.getBaseString()), "/d/My Files/");
  EXPECT_EQ(utf8(u.setExtension(u8(".pfb"))), ".gz");
  EXPECT_EQ(utf8(u.getLocalPath()), "/d/My Files/a.tar.pfb");
  u.setExtension();
  EXPECT_EQ(utf8(u.getFileName()), "a.tar");
  // The dot is in the folder's name, which must not be taken for an extension of the file.
  EXPECT_EQ(utf8(QXUri(u8("/d.x/readme"), 1).getExtension()), "");
  EXPECT_EQ(utf8(QXUri(u8("/d/"), 1).getExtension()), "");
  EXPECT_EQ(utf8(QXUri(u8("http://h/x/y.css"), 0).getBaseString()), "http://h/x/");
  // The slash in "image/png" does not make the rest of a data URI a file name.
  EXPECT_EQ(utf8(QXUri(u8("data:image/png;base64,AAAA"), 0).getFileName()), "");

  QXUri dir(u8("/fonts"), QXUri::FILE_PATH);
  EXPECT_EQ(utf8(dir.toDirectory().toString()), "file:///fonts/");
  // Asked a second time, it must not add a second slash.
  EXPECT_EQ(utf8(dir.toDirectory().toString()), "file:///fonts/");
  UnicodeString folder = u8("C:\\fonts");
  // This form works on a plain string, with the separator given by the caller.
  EXPECT_EQ(utf8(QXUri::toDirectory(folder, u'\\')), "C:\\fonts\\");
}

// The path and name follow every change of the text, in the object changed only.
TEST(QXUri, PathAndNameFollowTheText) {
  QXUri dir(u8("/fonts/a%20b"), QXUri::FILE_PATH);
  // A copy taken before the change; it must keep its own name when dir gets its slash.
  const QXUri before = dir;
  // Built as a path, so %20 is three plain characters of the name and not a space.
  EXPECT_EQ(utf8(dir.getFileName()), "a%20b");
  dir.toDirectory();
  EXPECT_EQ(utf8(dir.getFileName()), "");
  EXPECT_EQ(utf8(dir.getLocalPath()), "/fonts/a%20b/");
  EXPECT_EQ(utf8(before.getFileName()), "a%20b");
  QXUri other(u8("http://h/x/y%20z.css"), QXUri::URI_STRING);
  // For an http URI the name is returned with its escapes, unlike the decoded names of file URIs.
  EXPECT_EQ(utf8(other.getFileName()), "y%20z.css");
  EXPECT_EQ(utf8(other.getLocalPath()), "");
  // Path and name have just been read from the http URI; assignment must replace those answers
  // along with the text.
  other = before;
  EXPECT_EQ(utf8(other.getLocalPath()), "/fonts/a%20b");
  other.setExtension(u8(".ttf"));
  EXPECT_EQ(utf8(other.getFileName()), "a%20b.ttf");
  // This reference is decoded: %C3%A9 are the two UTF-8 bytes of é.
  EXPECT_EQ(utf8(QXUri(other, u8("c%C3%A9.otf")).getLocalPath()), "/fonts/c\xc3\xa9.otf");
  EXPECT_EQ(utf8(QXUri().getLocalPath()), "");
}

TEST(QXUri, StreamsOnFiles) {
  // The process ID keeps test runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("qxuri-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path file = dir / "日本 語.txt";
  QXUri u(UnicodeString::fromUTF8(file.string()), QXUri::FILE_PATH);
  EXPECT_FALSE(u.isFileExists());
  {
    // The block destroys the stream, which flushes and closes the file before it is opened again.
    std::unique_ptr<std::ostream> out(u.getOStream(true));
    ASSERT_TRUE(out);
    *out << "hello";
  }
  {
    // With false the text already in the file is kept and the new text goes after it.
    std::unique_ptr<std::ostream> out(u.getOStream(false));
    ASSERT_TRUE(out);
    *out << " world";
  }
  EXPECT_TRUE(u.isFileExists());
  EXPECT_TRUE(QXUri::isFileExists(UnicodeString::fromUTF8(file.string())));
  QXUri::ContentInfo info;
  UnicodeString err;
  // The caller owns the stream returned, so it goes straight into a unique_ptr.
  std::unique_ptr<std::istream> in(u.getIStream(&info, &err));
  ASSERT_TRUE(in);
  // "hello" and " world" make 5 + 6 = 11 bytes.
  EXPECT_EQ(info.contentLength, 11);
  EXPECT_EQ(readAll(*in), "hello world");

  // A folder and a missing file give no stream and a reason.
  QXUri folder(UnicodeString::fromUTF8(dir.string()), QXUri::FILE_PATH);
  // On Linux a folder can be opened for reading and fails only when read, so opening alone does
  // not tell it from a file.
  EXPECT_EQ(folder.getIStream(nullptr, &err), nullptr);
  EXPECT_FALSE(err.isEmpty());
  // Emptied so that the next check sees a new reason and not this one.
  err.remove();
  EXPECT_EQ(QXUri(u8("/no/such/file"), 1).getIStream(nullptr, &err), nullptr);
  EXPECT_FALSE(err.isEmpty());
  fs::remove_all(dir);
}

TEST(QXUri, NoNetworkSchemesAreOpened) {
  UnicodeString err;
  // The refusal comes as a null stream, with the reason in err.
  EXPECT_EQ(QXUri(u8("http://127.0.0.1:1/x"), 0).getIStream(nullptr, &err), nullptr);
  EXPECT_NE(utf8(err).find("no network"), std::string::npos);
  EXPECT_EQ(QXUri(u8("http://127.0.0.1:1/x"), 0).getOStream(true), nullptr);
  // A file URI on another host is not read as a local path.
  EXPECT_EQ(QXUri(u8("file://evil/etc/passwd"), 0).getIStream(nullptr, &err), nullptr);
}

TEST(QXUri, DataUrisDecode) {
  struct Case { const char* text; const char* bytes; const char* type; };
  // With base64 the data is decoded as such, otherwise its percent escapes are: a%20b%2C gives "a
  // b,". A URI that names no type gets text/plain;charset=US-ASCII, even when ";base64" is
  // present.
  const Case cases[] = {
      {"data:image/png;base64,aGVsbG8=", "hello", "image/png"},
      {"data:text/plain,a%20b%2C", "a b,", "text/plain"},
      {"data:,x", "x", "text/plain;charset=US-ASCII"},
      {"data:;base64,aGk=", "hi", "text/plain;charset=US-ASCII"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QXUri::ContentInfo info;
    std::unique_ptr<std::istream> in(QXUri(u8(c.text), 0).getIStream(&info));
    ASSERT_TRUE(in);
    EXPECT_EQ(readAll(*in), c.bytes);
    // The length counts decoded bytes: the eight characters aGVsbG8= give 5.
    EXPECT_EQ(info.contentLength, static_cast<int64_t>(std::strlen(c.bytes)));
    EXPECT_EQ(utf8(info.contentType), c.type);
  }
  UnicodeString err;
  // No comma means no data part, so there is nothing to open, not even an empty stream.
  EXPECT_EQ(QXUri(u8("data:text/plain"), 0).getIStream(nullptr, &err), nullptr);
  // Characters outside the base64 alphabet refuse the whole URI.
  EXPECT_EQ(QXUri(u8("data:;base64,@@@"), 0).getIStream(nullptr, &err), nullptr);
}

// Needs the C++ runtime to be a shared library, since its folder is where the file name is placed.
TEST(QXUri, ModuleUriLandsBesideTheLibrary) {
  // The test links the C++ runtime; its folder is found by a Windows-style name.
  QXUri u = QXUri::getModuleUri("stdc++.dll", u8("font-config.xml"));
  EXPECT_EQ(utf8(u.getFileName()), "font-config.xml");
  std::string folder = utf8(u.getBaseString());
  EXPECT_TRUE(fs::exists(folder));
  bool found = false;
  for (const auto& e : fs::directory_iterator(folder)) {
    // Tests for a name that begins with this text, so a version after ".so" does not matter.
    if (e.path().filename().string().rfind("libstdc++.so", 0) == 0) found = true;
  }
  EXPECT_TRUE(found) << folder;
  // Absolute names stay; an unknown module falls back to the executable's folder.
  EXPECT_EQ(utf8(QXUri::getModuleUri("Glyphsvc.dll", u8("/etc/fc.xml")).getLocalPath()), "/etc/fc.xml");
  QXUri fallback = QXUri::getModuleUri("NoSuchModule.dll", u8("x.xml"));
  // On Linux this link leads to the running program, which gives its folder without relying on the
  // working directory.
  EXPECT_EQ(fs::path(utf8(fallback.getLocalPath())).parent_path(), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(QXUri, GzipStreamsDecompressOrPassThrough) {
  fs::path dir = fs::temp_directory_path() / ("qxgz-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string text;
  // 5000 lines come to 48,890 bytes, enough to make the decoder work through far more than a few
  // kilobytes.
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  std::string plainPath = (dir / "a.txt").string();
  { std::ofstream(plainPath, std::ios::binary) << text; }
  std::string cmd = "gzip -c '" + plainPath + "' > '" + (dir / "a.txt.gz").string() + "'";
  // Runs the gzip command, so the tool must be installed; without the compressed file the rest of
  // the test has no input.
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  QXUri gz(UnicodeString::fromUTF8((dir / "a.txt.gz").string()), QXUri::FILE_PATH);
  std::unique_ptr<std::istream> in(gz.getGzipStream());
  ASSERT_TRUE(in);
  EXPECT_EQ(readAll(*in), text);

  std::istringstream plain("not compressed");
  plain.get();  // the wrapper starts from the beginning
  // Data that is not gzip must come through byte for byte.
  std::unique_ptr<std::istream> pass(QXUri::getGzipStream(plain));
  EXPECT_EQ(readAll(*pass), "not compressed");

  // Truncated gzip data gives what could be decoded, without failing hard.
  std::string gzBytes;
  {
    std::ifstream f((dir / "a.txt.gz").string(), std::ios::binary);
    gzBytes = readAll(f);
  }
  // Half of the compressed bytes, so the data breaks off before gzip's closing checksum and
  // length.
  std::istringstream cut(gzBytes.substr(0, gzBytes.size() / 2));
  std::unique_ptr<std::istream> part(QXUri::getGzipStream(cut));
  std::string got = readAll(*part);
  EXPECT_LT(got.size(), text.size());
  // What does come out must be the true start of the text, with no wrong bytes at the break.
  EXPECT_EQ(text.compare(0, got.size(), got), 0);
  // A file that cannot be opened gives null, not a stream without data.
  EXPECT_EQ(QXUri(u8("/no/such.gz"), 1).getGzipStream(), nullptr);
  fs::remove_all(dir);
}

}  // namespace uri_test
