// URI path operations and the loading of modules beside the library.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "unicode_print.h"
#include "oldcommon/qluri.h"

namespace uri_paths_test {

using namespace QelCommon;

// Checks the path side of QLUri, first on text alone and then on the running system. The first two
// tests take URIs apart and relate one to another, for drive paths, Unix paths and HTTP addresses.
// The last one finds a module in the library's own folder, loads it, calls a function in it, and
// then changes where modules are looked for through an environment variable. That lookup switch
// and the variable belong to the whole process, so the test undoes both at its end.
UnicodeString u(const std::string& s) { return UnicodeString::fromUTF8(s); }
QLUri uri(const char* s) { return QLUri(u(s), QLUri::URISTR_URI); }

TEST(QLUriPaths, ExtensionsNamesAndFolders) {
  EXPECT_EQ(uri("file:///C:/d/a.tar.gz").getExtension(), u".gz");
  // The dot belongs to the folder d.x, not to the last segment.
  EXPECT_TRUE(uri("file:///C:/d.x/readme").getExtension().isEmpty());
  EXPECT_TRUE(uri("file:///C:/d/").getExtension().isEmpty());
  QLUri a = uri("a.xml");
  // Returns the extension it replaced, dot included. Null takes the extension off, and a name
  // without one gets the new one appended.
  EXPECT_EQ(a.setExtension(u".pdf"), u".xml");
  EXPECT_EQ(a.toString(), u"a.pdf");
  EXPECT_EQ(a.setExtension(nullptr), u".pdf");
  EXPECT_EQ(a.toString(), u"a");
  QLUri d = uri("dir/a");
  EXPECT_TRUE(d.setExtension(u".xml").isEmpty());
  EXPECT_EQ(d.toString(), u"dir/a.xml");
  EXPECT_EQ(uri("file:///C:/My%20Files/a%20b.xml").getFileName(), u"a b.xml");
  EXPECT_EQ(uri("file:///home/u/a%20b.xml").getFileName(), u"a b.xml");
  // Names are unescaped for file URIs; an HTTP name stays encoded.
  EXPECT_EQ(uri("http://h/a%20b.xml").getFileName(), u"a%20b.xml");
  // The form follows the kind of URI: backslashes for a drive, slashes for a Unix path, an
  // unchanged address for HTTP.
  EXPECT_EQ(uri("file:///C:/d/a.xml").getBaseString(), u"C:\\d\\");
  EXPECT_EQ(uri("file:///home/u/a.xml").getBaseString(), u"/home/u/");
  EXPECT_EQ(uri("http://h/x/y.css").getBaseString(), u"http://h/x/");
  EXPECT_EQ(uri("a.xml").getBaseString(), u"./");
  QLUri empty;
  EXPECT_EQ(empty.toDirectory(), u"/");
  UnicodeString text(u"C:\\d");
  // Changes the string passed in and returns it too.
  EXPECT_EQ(QLUri::toDirectory(text, u'\\'), u"C:\\d\\");
  EXPECT_EQ(text, u"C:\\d\\");
}

TEST(QLUriPaths, RelativeReferencesAndSameFiles) {
  EXPECT_EQ(uri("file:///C:/a/img/b.png").getRelativeUri(u"file:///C:/a/doc.xml"), u"img/b.png");
  EXPECT_EQ(uri("file:///C:/b.png").getRelativeUri(u"file:///C:/a/doc.xml"), u"../b.png");
  // Both share C:/a/. One step up leaves d, and b/c/x.xml leads down again.
  EXPECT_EQ(uri("file:///C:/a/b/c/x.xml").getRelativeUri(u"file:///C:/a/d/e.xml"), u"../b/c/x.xml");
  // No relative path joins two schemes, so the result is empty.
  EXPECT_TRUE(uri("http://h/b.png").getRelativeUri(u"file:///C:/a/doc.xml").isEmpty());
  EXPECT_TRUE(uri("file:///C:/A/B.XML").isSameFile(uri("file:///c:/a/b.xml")));
  EXPECT_FALSE(uri("file:///C:/a.xml").isSameFile(uri("http://h/a.xml")));
  // On Linux each process has this path, so the test needs no file of its own.
  const std::string self = "/proc/self/exe";
  EXPECT_TRUE(QLUri(u(self), QLUri::URISTR_FILEPATH).isFileExists());
  EXPECT_TRUE(QLUri::isFileExists(self.c_str()));
  EXPECT_TRUE(QLUri::isFileExists(u(self).getTerminatedBuffer()));
  EXPECT_FALSE(uri("http://h/a").isFileExists());
  EXPECT_FALSE(QLUri::isFileExists(static_cast<const char*>(nullptr)));
}

TEST(QLUriPaths, ModulesBesideTheLibrary) {
  const QLUri module = QLUri::getModuleUri("oldcommon.dll", "oldcommon_test_module.dll", nullptr);
  const std::string path = [&] {
    std::string s;
    return module.getLocalPath().toUTF8String(s);
  }();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  void* handle = module.loadLibrary();
  ASSERT_NE(handle, nullptr) << path;
  // The lookup returns an untyped address. The cast has to match the module's real function type,
  // as the compiler cannot check it.
  auto answer = reinterpret_cast<int (*)()>(QLUri::getProcAddress(handle, "oldcommon_test_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(QLUri::getProcAddress(handle, "no_such_entry"), nullptr);
  QLUri::freeLibrary(handle);
  QLUri::freeLibrary(nullptr);

  // No module: the library's own folder, never a bare name for the loader to search.
  const QLUri bare = QLUri::getModuleUri(nullptr, "x.dll", nullptr);
  EXPECT_TRUE(bare.getLocalPath().startsWith(u"/")) << bare.toString();
  EXPECT_EQ(bare.getFileName(), u"x.dll");
  // A bare name is refused, so the loader does not go searching for it.
  EXPECT_EQ(QLUri(u"x.dll", QLUri::URISTR_AUTO).loadLibrary(), nullptr);
  const QLUri folder = QLUri::getModuleUri("oldcommon.dll", nullptr, nullptr);
  // Without a file name the result is the folder itself, with no closing slash.
  EXPECT_FALSE(folder.toString().endsWith(u"/"));

  // A folder named by an environment variable counts only once enabled.
  const std::string tmp = std::filesystem::temp_directory_path().string();
  setenv("OLDCOMMON_TEST_FOLDER", tmp.c_str(), 1);
  const QLUri ignored = QLUri::getModuleUri("oldcommon.dll", "data.xml", "OLDCOMMON_TEST_FOLDER");
  // The variable is set already, but must have no effect yet.
  EXPECT_NE(ignored.getBaseString(), u(tmp + "/"));
  QLUri::setModuleFolderVariablesEnabled(true);
  const QLUri used = QLUri::getModuleUri("oldcommon.dll", "data.xml", "OLDCOMMON_TEST_FOLDER");
  EXPECT_EQ(used.getBaseString(), u(tmp + "/"));
  // A folder that does not exist is passed over, and the result is the library's own folder again,
  // where the module was found above.
  setenv("OLDCOMMON_TEST_FOLDER", "/no/such/folder", 1);
  const QLUri fallback = QLUri::getModuleUri("oldcommon.dll", "data.xml", "OLDCOMMON_TEST_FOLDER");
  EXPECT_EQ(fallback.getBaseString(), module.getBaseString());
  QLUri::setModuleFolderVariablesEnabled(false);
  unsetenv("OLDCOMMON_TEST_FOLDER");
}

}  // namespace uri_paths_test
