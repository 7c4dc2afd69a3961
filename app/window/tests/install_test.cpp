// The installed program: it runs from its prefix, its desktop entry is
// valid, and the file type names projects (and only them).
#include <cstdio>
#include <filesystem>
#include <string>

#include "window_test_util.h"
#include "fptest/run_command.h"

namespace install_test {

struct Ran {
  int status;
  std::string out;
};

Ran Shell(const std::string& command) {
  // Error output is merged into the text, so a check on the output also sees warnings.
  const fptest::CommandOutput ran = fptest::RunCommand(command + " 2>&1");
  return Ran{ran.status, ran.text};
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TEST(Install, ThePrefixHoldsARunningProgramItsEntryAndItsFileType) {
  // mkdtemp writes the final name into this array, so it must be writable. The space in it makes
  // any unquoted use of the prefix fail.
  char tmpl[] = "/tmp/formpen installXXXXXX";
  const std::string prefix = ::mkdtemp(tmpl);
  Ran install = Shell(Quote(FORMPEN_CMAKE) + " --install " + Quote(FORMPEN_BUILD_DIR) + " --prefix " + Quote(prefix));
  ASSERT_EQ(install.status, 0) << install.out;

  // With the display variables removed, the help must print without a window system.
  Ran help = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(prefix + "/bin/formpen") + " -h");
  EXPECT_EQ(help.status, 0) << help.out;
  EXPECT_EQ(help.out, wintest::utf8(FormpenLoadString(23000)) + "\n");

  const std::string entry = prefix + "/share/applications/formpen.desktop";
  Ran valid = Shell("desktop-file-validate " + Quote(entry));
  EXPECT_EQ(valid.status, 0) << valid.out;
  EXPECT_EQ(valid.out, "");
  EXPECT_TRUE(std::filesystem::exists(prefix + "/share/icons/hicolor/scalable/apps/formpen.svg"));

  // The type database must be built before gio is asked, or the installed type would not be known.
  Ran mime = Shell("update-mime-database " + Quote(prefix + "/share/mime"));
  ASSERT_EQ(mime.status, 0) << mime.out;
  const std::string example = FORMPEN_SOURCE_DIR "/examples/order_form.fpjx";
  // The same bytes under another name: only the file name can make the two types differ.
  std::filesystem::copy_file(example, prefix + "/plain.zip");
  // The prefix is searched before the system's types, and the empty user folder keeps a person's
  // own types out.
  const std::string gio = "env XDG_DATA_DIRS=" + Quote(prefix + "/share:/usr/share") + " XDG_DATA_HOME=" +
                          Quote(prefix + "/no-user-data") + " gio info -a standard::content-type ";
  struct Case {
    std::string file, type;
  };
  for (const Case& c : {Case{example, "application/x-formpen-project"}, Case{prefix + "/plain.zip", "application/zip"}}) {
    Ran typed = Shell(gio + Quote(c.file));
    EXPECT_EQ(typed.status, 0) << typed.out;
    // The closing line break stops a longer type name from matching.
    EXPECT_NE(typed.out.find("standard::content-type: " + c.type + "\n"), std::string::npos) << typed.out;
  }
  std::error_code ec;
  std::filesystem::remove_all(prefix, ec);
}

}  // namespace install_test
