// URIs: normalisation, resolution (RFC 3986's examples beside Python's urljoin), local paths,
// and streams from files, nested zip archives and a local HTTP server.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "fptest/run_command.h"
#include "unicode_print.h"
#include "oldcommon/qluri.h"
#include "local_http_server.h"

namespace uri_test {

using namespace QelCommon;
namespace fs = std::filesystem;

// Follows a QLUri from its text to its bytes. Tables first fix how input is normalised, turned
// into local paths and resolved against a base, with Python's urljoin as a second opinion. The
// UriFiles tests then open streams on real files, on archives inside archives and on a local HTTP
// server, and compare the bytes with what was stored or what other tools read. The reference
// resolver is shared by the process and is asked before the network, so a test that sets one must
// take it out again before real requests.
std::string narrow(const UnicodeString& s) {
  std::string out;
  return s.toUTF8String(out);
}

UnicodeString u(const std::string& s) { return UnicodeString::fromUTF8(s); }

TEST(QLUri, Normalisation) {
  const struct {
    const char* input;
    // The type decides how a percent sign is read. As URISTR_URI, "a%20b.png" is already escaped
    // and stays. "a%20b c.png" also has a raw blank, so it counts as plain text and its percent
    // sign becomes %25. URISTR_AUTO takes even the first as plain text.
    QLUri::URISTRTYPE type;
    const char* text;
    // The local path undoes the escaping and uses the style of its target: backslashes for drives
    // and for a server share, slashes for other files.
    const char* localPath;
  } cases[] = {
      {"C:\\My Files\\a.xml", QLUri::URISTR_URI, "file:///C:/My%20Files/a.xml", "C:\\My Files\\a.xml"},
      {"\\\\server\\share\\f.xml", QLUri::URISTR_FILEPATH, "file://server/share/f.xml", "\\\\server\\share\\f.xml"},
      {"/dir/x y.xml", QLUri::URISTR_FILEPATH, "file:///dir/x%20y.xml", "/dir/x y.xml"},
      {"/dir/x", QLUri::URISTR_AUTO, "file:///dir/x", "/dir/x"},
      {"url('images/a b.png')", QLUri::URISTR_PROPERTY, "images/a%20b.png", "images/a b.png"},
      {"URL(x.png)", QLUri::URISTR_PROPERTY, "URL(x.png)", "URL(x.png)"},
      {"url(C:\\a.png)", QLUri::URISTR_PROPERTY, "C:%5Ca.png", "C:\\a.png"},
      {"a%20b.png", QLUri::URISTR_URI, "a%20b.png", "a b.png"},
      {"a%20b c.png", QLUri::URISTR_URI, "a%2520b%20c.png", "a%20b c.png"},
      {"a%20b.png", QLUri::URISTR_AUTO, "a%2520b.png", "a%20b.png"},
      {"http://host/a b", QLUri::URISTR_URI, "http://host/a b", "http://host/a b"},
      {"'quoted.xml'", QLUri::URISTR_PROPERTY, "quoted.xml", "quoted.xml"},
      {"  'spaced.xml'  ", QLUri::URISTR_PROPERTY, "'spaced.xml'", "'spaced.xml'"},
      {"'", QLUri::URISTR_PROPERTY, "", ""},
      {"file:/dir/x", QLUri::URISTR_URI, "file:/dir/x", "/dir/x"},
      {"file://server/share/x", QLUri::URISTR_URI, "file://server/share/x", "\\\\server\\share\\x"},
      {"file:C:/x", QLUri::URISTR_URI, "file:C:/x", "C:\\x"},
      {"日本/x.xml", QLUri::URISTR_FILEPATH, "日本/x.xml", "日本/x.xml"},
  };
  for (const auto& c : cases) {
    const QLUri uri(u(c.input), c.type);
    EXPECT_EQ(narrow(uri.toString()), c.text) << c.input;
    EXPECT_EQ(narrow(uri.getLocalPath()), c.localPath) << c.input;
  }
  // The three escapes are the UTF-8 bytes of a single character, so they have to be decoded
  // together.
  EXPECT_EQ(QLUri::unescape(u"%E3%81%82"), u"\u3042");
  // A percent sign without two hex digits behind it stays as written: "%41%4" becomes "A%4".
  EXPECT_EQ(QLUri::unescape(u"100%"), u"100%");
  EXPECT_EQ(QLUri::unescape(u"%zz"), u"%zz");
  EXPECT_EQ(QLUri::unescape(u"%41%4"), u"A%4");
  EXPECT_TRUE(QLUri(u"images/a.png", QLUri::URISTR_URI).isFile());
  EXPECT_TRUE(QLUri(u"FILE:///C:/a", QLUri::URISTR_URI).isFile());
  EXPECT_FALSE(QLUri(u"http://h/a", QLUri::URISTR_URI).isFile());
  // The file is only the container here; the URI itself names an entry inside it.
  EXPECT_FALSE(QLUri(u"jar:file:///C:/a.zip!/b", QLUri::URISTR_URI).isFile());
  EXPECT_EQ(QLUri(u"HTTP://h", QLUri::URISTR_URI).getScheme(), u"HTTP");
  // A letter and a colon are a drive, never a scheme.
  EXPECT_EQ(QLUri(u"C:/x", QLUri::URISTR_URI).toString(), u"file:///C:/x");
  EXPECT_FALSE(QLUri(u"x.xml", QLUri::URISTR_URI).isAbsolute());
  QLUri fragment(u"a.xml#p2", QLUri::URISTR_URI);
  // The removed part is returned with its '#'.
  EXPECT_EQ(fragment.removeFragment(), u"#p2");
  EXPECT_EQ(fragment.toString(), u"a.xml");
  QLUri onlyFragment(u"#top", QLUri::URISTR_URI);
  onlyFragment.removeFragment();
  EXPECT_TRUE(onlyFragment.isEmpty());
}

TEST(QLUri, Resolution) {
  // A reference replaces everything after the base's last slash, its query included. Leading ".."
  // steps stop at the root, which is the drive for C: and the archive's top for a jar entry. A
  // relative base has no known parent, so "../x" on dir/a.xml stays in dir. "file:x.xml" is
  // treated as relative although it has a scheme, and an empty reference gives an empty URI
  // instead of the base.
  const struct {
    const char* base;
    const char* reference;
    QLUri::URISTRTYPE type;
    const char* result;
  } cases[] = {
      {"file:///C:/doc/a.xml", "b.png", QLUri::URISTR_URI, "file:///C:/doc/b.png"},
      {"file:///C:/doc/a.xml", "../img/b.png", QLUri::URISTR_URI, "file:///C:/img/b.png"},
      {"file:///C:/doc/a.xml", "../../../b.png", QLUri::URISTR_URI, "file:///C:/b.png"},
      {"file:///C:/doc/a.xml", "/b.png", QLUri::URISTR_URI, "file:///C:/b.png"},
      {"file:///C:/doc/a.xml", "img\\b c.png", QLUri::URISTR_FILEPATH, "file:///C:/doc/img/b%20c.png"},
      {"http://host/dir/page?q=1", "x.css", QLUri::URISTR_URI, "http://host/dir/x.css"},
      {"http://host/dir/page?q=1", "../../x.css", QLUri::URISTR_URI, "http://host/x.css"},
      {"jar:file:///C:/a.zip!/dir/x.xml", "../y.xml", QLUri::URISTR_URI, "jar:file:///C:/a.zip!/y.xml"},
      {"file:///C:/d/a.xml", "#top", QLUri::URISTR_URI, "file:///C:/d/#top"},
      {"a.xml", "x", QLUri::URISTR_URI, "x"},
      {"dir/a.xml", "x", QLUri::URISTR_URI, "dir/x"},
      {"dir/a.xml", "../x", QLUri::URISTR_URI, "dir/x"},
      {"dir/a.xml", "a b", QLUri::URISTR_AUTO, "dir/a b"},
      {"file:///any/a.xml", "file:/C:/x.xml", QLUri::URISTR_URI, "file:///C:/x.xml"},
      {"file:///C:/d/a.xml", "file:x.xml", QLUri::URISTR_URI, "file:///C:/d/x.xml"},
      {"file:///home/u/doc/a.xml", "../img/b.png", QLUri::URISTR_URI, "file:///home/u/img/b.png"},
      {"file:///home/u/doc/a.xml", "/etc/b.png", QLUri::URISTR_URI, "file:///etc/b.png"},
      {"file:///home/u/a.xml", "../../../../b", QLUri::URISTR_URI, "file:///b"},
      {"file://localhost/home/a.xml", "b", QLUri::URISTR_URI, "file:///home/b"},
      {"file:///x/a.xml", "file:/dir/y", QLUri::URISTR_URI, "file:///dir/y"},
      {"file:///x/a.xml", "jar:inner.zip!/e", QLUri::URISTR_URI, "jar:file:///x/inner.zip!/e"},
      {"file:///x/a.xml", "", QLUri::URISTR_URI, ""},
  };
  for (const auto& c : cases) {
    const QLUri base(u(c.base), QLUri::URISTR_URI);
    EXPECT_EQ(narrow(QLUri(base, u(c.reference), c.type).toString()), c.result) << c.base << " + " << c.reference;
  }
}

// RFC 3986 section 5.4: every example beside Python's urljoin; where this library's rules give
// another answer, the table says so.
TEST(QLUri, Rfc3986ExamplesBesidePython) {
  const char* refs[] = {"g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x",
                        "g;x?y#s", "", ".", "./", "..", "../", "../g", "../..", "../../", "../../g",
                        "../../../g", "../../../../g", "/./g", "/../g", "g.", ".g", "g..", "..g", "./../g",
                        "./g/.", "g/./h", "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g?y/../x",
                        "g#s/./x", "g#s/../x", "http:g"};
  // Python prints one answer per line in the order of its arguments, and the loop below relies on
  // that to pair each line with its reference.
  std::string command = "/usr/bin/python3 -c \"from urllib.parse import urljoin\nimport sys\n"
                        "for r in sys.argv[1:]: print(urljoin('http://a/b/c/d;p?q', r))\"";
  // The quotes keep the shell from acting on ; ? and #, and preserve the empty reference as an
  // argument of its own.
  for (const char* r : refs) command += std::string(" '") + r + "'";
  const fptest::CommandOutput out = fptest::RunCommand(command);
  ASSERT_TRUE(out.ok());
  // Ours where it differs: a one-letter scheme is a drive, a network-path reference is joined as a path, a query or fragment
  // alone replaces the last segment, an empty reference is empty, and dot segments that do not
  // lead the reference stay as written.
  const std::map<std::string, std::string> differences = {
      {"g:h", "file:///g:h"},            {"//g", "http://a/b/c///g"},       {"?y", "http://a/b/c/?y"},      {"#s", "http://a/b/c/#s"},
      {"", ""},                          {"../..", "http://a/b/.."},      {"/./g", "http://a/./g"},
      {"/../g", "http://a/../g"},        {"./g/.", "http://a/b/c/g/."},   {"g/./h", "http://a/b/c/g/./h"},
      {"g/../h", "http://a/b/c/g/../h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/./y"},
      {"g;x=1/../y", "http://a/b/c/g;x=1/../y"}, {"./../g", "http://a/b/g"}, {"http:g", "http:g"},
  };
  const QLUri base(u"http://a/b/c/d;p?q", QLUri::URISTR_URI);
  std::istringstream lines(out.text);
  int same = 0;
  for (const char* r : refs) {
    std::string python;
    // A line is read for each reference, even one listed in the table, or the later pairs would
    // slip out of step.
    std::getline(lines, python);
    const std::string ours = narrow(QLUri(base, u(r), QLUri::URISTR_URI).toString());
    auto d = differences.find(r);
    // A reference missing from the table has to match Python exactly.
    if (d == differences.end()) {
      EXPECT_EQ(ours, python) << "'" << r << "'";
      ++same;
    } else {
      EXPECT_EQ(ours, d->second) << "'" << r << "' (Python: " << python << ")";
    }
  }
  // Keeps the table from growing until little is compared: 42 references less 15 entries leave 27
  // that are checked against Python.
  EXPECT_GT(same, 20);
}

// Gives each test a folder of its own, named after the test and the process ID so that parallel
// runs do not meet, along with helpers for running shell commands in it and draining a stream.
class UriFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("oldcommon_uri_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The resolver is a shared raw pointer to an object on a test's stack, so it must not remain
    // set once the test is over, even after an early exit.
    QLUri::setUriReferenceResolver(nullptr);
    fs::remove_all(dir);
  }
  std::string run(const std::string& command) const {
    // A failing command is reported but does not stop the test; whatever it printed is still
    // returned.
    const fptest::CommandOutput out = fptest::RunCommand("cd '" + dir.string() + "' && " + command);
    EXPECT_TRUE(out.ok()) << command;
    return out.text;
  }
  static std::string readAll(std::istream& in) {
    std::string out;
    // The last block is usually short, which makes read() fail although bytes arrived; gcount()
    // saves them. 2500 bytes come as 1000, 1000 and 500, and the next read gets nothing and ends
    // the loop.
    char block[1000];
    while (in.read(block, sizeof block) || in.gcount() > 0) out.append(block, static_cast<size_t>(in.gcount()));
    return out;
  }
  fs::path dir;
};

TEST_F(UriFiles, FilesAndNestedArchives) {
  // Builds one archive inside another: x.xml goes into sub.zip, which is then stored uncompressed
  // in a.zip beside top.txt. The step into sub gives the entry the bare name x.xml.
  run("mkdir -p sub && printf '<x>inner</x>' > sub/x.xml && printf 'top' > top.txt && "
      "(cd sub && zip -q -9 ../sub.zip x.xml) && zip -q -0 a.zip sub.zip top.txt && "
      "printf 'plain text' > 'a b.txt' && printf 'gz' | gzip > g.gz");
  // The folder's path begins with a slash, so two slashes here make the three of a local file URI.
  const std::string base = "file://" + dir.string() + "/";
  // What to expect from an archive comes from unzip, so the library is not measured against
  // itself. A jar URI without an entry gives the bytes of the archive itself.
  const struct {
    std::string uri;
    std::string expected;
  } cases[] = {
      {base + "a%20b.txt", "plain text"},
      {"jar:" + base + "a.zip!/top.txt", run("unzip -p a.zip top.txt")},
      {"jar:" + base + "a.zip!/sub.zip!/x.xml", run("unzip -p a.zip sub.zip > inner.zip && unzip -p inner.zip x.xml")},
      {"jar:" + base + "a.zip", run("cat a.zip")},
  };
  for (const auto& c : cases) {
    UnicodeString type(u"unset");
    // The caller owns the returned stream and has to delete it.
    std::unique_ptr<std::istream> in(QLUri(u(c.uri), QLUri::URISTR_URI).getStream(&type));
    ASSERT_NE(in, nullptr) << c.uri;
    EXPECT_EQ(readAll(*in), c.expected) << c.uri;
  }
  // Five ways to fail, each giving null: no such file, no such entry, a file that is no archive,
  // an entry that is no archive, and a folder.
  for (const std::string& missing : {base + "none.txt", "jar:" + base + "a.zip!/none", "jar:" + base + "top.txt!/x",
                                     "jar:" + base + "a.zip!/top.txt!/x", base})
    EXPECT_EQ(QLUri(u(missing), QLUri::URISTR_URI).getStream(), nullptr) << missing;
  // The blank in the reference has to be escaped on resolving and restored on opening for the file
  // to be found.
  const QLUri relative(QLUri(u(base + "doc.xml"), QLUri::URISTR_URI), u"a b.txt", QLUri::URISTR_AUTO);
  std::unique_ptr<std::istream> in(relative.getStream());
  ASSERT_NE(in, nullptr);

  const QLUri gz(u(base + "g.gz"), QLUri::URISTR_URI);
  EXPECT_TRUE(gz.isGzip());
  EXPECT_FALSE(QLUri(u(base + "top.txt"), QLUri::URISTR_URI).isGzip());
  std::unique_ptr<std::istream> unzipped(gz.getGzipStream());
  ASSERT_NE(unzipped, nullptr);
  EXPECT_EQ(readAll(*unzipped), "gz");
  std::istringstream empty;
  // Reading from the empty stream sets its end and fail flags, so isGzip gets a stream that can
  // give nothing more and has to answer false.
  empty.get();
  EXPECT_FALSE(QLUri::isGzip(empty));

  QLUri writer;
  std::ostream* out = writer.createOStream(u(dir.string() + "/made.txt"));
  ASSERT_NE(out, nullptr);
  *out << "written";
  // Released before the file is read back, because until then the text may still sit in the
  // stream's buffer.
  writer.releaseOStream(out);
  std::ifstream made(dir / "made.txt");
  std::string word;
  made >> word;
  EXPECT_EQ(word, "written");
  // Only local targets are written here; an HTTP address gives null.
  EXPECT_EQ(writer.createOStream(u"http://127.0.0.1/x"), nullptr);
}

// Stands in for an application's resolver: it answers any URI with a fixed text in a new stream
// and remembers the URI it was asked for.
struct Fixed : QLUriReferenceResolver {
  std::istream* resolveStream(const UnicodeString& uri) override {
    seen = uri;
    return new std::istringstream("from the resolver");
  }
  UnicodeString seen;
};

TEST_F(UriFiles, ResolverAndHttp) {
  Fixed resolver;
  // Setting a resolver returns the previous one, here none. The second call below gets this one
  // back and clears the way for real requests.
  EXPECT_EQ(QLUri::setUriReferenceResolver(&resolver), nullptr);
  // The .invalid domain is reserved and does not resolve, so this text cannot have come over the
  // network.
  std::unique_ptr<std::istream> r(QLUri(u"http://example.invalid/x", QLUri::URISTR_URI).getStream());
  EXPECT_EQ(readAll(*r), "from the resolver");
  EXPECT_EQ(resolver.seen, u"http://example.invalid/x");
  EXPECT_EQ(QLUri::setUriReferenceResolver(nullptr), &resolver);

  fptest_http::LocalHttpServer server(std::string(FORMPEN_SOURCE_DIR) + "/platform/wininet/tests/http_server.py");
  ASSERT_GT(server.port(), 0);
  // Reused by the calls below. A success leaves the error empty and fills in the content type.
  UnicodeString type, error;
  std::unique_ptr<std::istream> big(QLUri(u(server.url("/big")), QLUri::URISTR_URI).getStream(&type, &error));
  ASSERT_NE(big, nullptr) << error;
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(type, u"application/octet-stream");
  std::string bytes;
  char c;
  int putBack = 0;
  while (big->get(c)) {
    bytes += c;
    // Sixteen characters are put back and read again after each 100000. They are not appended a
    // second time, so the total stays right while the stream steps back over whatever refill lies
    // there.
    if (bytes.size() % 100000 == 0) {  // 16 bytes can be put back, across refills too
      for (int i = 0; i < 16; ++i) putBack += big->unget() ? 1 : 0;
      for (int i = 0; i < 16; ++i) big->get(c);
    }
  }
  // 1048576 bytes contain ten multiples of 100000, so 160 steps back must have worked.
  EXPECT_EQ(putBack, 10 * 16);
  ASSERT_EQ(bytes.size(), 1u << 20);
  // The byte at position i follows from i alone, so lost or repeated data shows up. At 997 it is
  // (6979 + 3) % 256 = 70. Every 997th byte is sampled.
  for (size_t i = 0; i < bytes.size(); i += 997) ASSERT_EQ(static_cast<unsigned char>(bytes[i]), (i * 7 + i / 251) % 256);

  std::unique_ptr<std::istream> html(QLUri(u(server.url("/html")), QLUri::URISTR_URI).getStream(&type, &error));
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(type, u"text/html");
  EXPECT_EQ(readAll(*html), "<p>hi</p>");
  std::unique_ptr<std::istream> empty(QLUri(u(server.url("/empty")), QLUri::URISTR_URI).getStream(&type, &error));
  ASSERT_NE(empty, nullptr);
  // An empty answer is still a success: there is a stream, and its first read meets the end.
  EXPECT_EQ(empty->get(), EOF);
  EXPECT_EQ(QLUri(u(server.url("/missing")), QLUri::URISTR_URI).getStream(&type, &error), nullptr);
  // An HTTP failure gives no stream, and the reason is passed on as text.
  EXPECT_EQ(error, u"HTTP status is 404");
  // Finds a port where nobody answers. The port in the address is 0, so bind() lets the system
  // choose a free one, getsockname() tells which, and closing the socket leaves it without a
  // listener.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  // The port is kept in network byte order and must be converted before it is printed.
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  EXPECT_EQ(QLUri(u(closed), QLUri::URISTR_URI).getStream(&type, &error), nullptr);
  EXPECT_EQ(error, u"Cannot open URL: 2EFD");
  // The archive has to be fetched before its entry can be looked up, so a missing archive also
  // gives null.
  std::unique_ptr<std::istream> archive(
      QLUri(u("jar:" + server.url("/missing") + "!/x"), QLUri::URISTR_URI).getStream(&type, &error));
  EXPECT_EQ(archive, nullptr);
  // A data: URI is not decoded; it fails like an address that cannot be opened.
  EXPECT_EQ(QLUri(u"data:text/plain,abc", QLUri::URISTR_URI).getStream(&type, &error), nullptr);
  EXPECT_EQ(error, u"Cannot open URL: 2EE6");
}

}  // namespace uri_test
