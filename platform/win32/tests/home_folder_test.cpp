// The user's home and the XDG folders below it: an unset or relative HOME
// falls back to the account's home, never to the root or the working folder.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "win32/shell_folders.h"

namespace {

class EnvironmentValue {
public:
  EnvironmentValue(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvironmentValue() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HomeFolder, UnsetOrRelativeHomeIsTheAccountsHome) {
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  const std::string account = pw->pw_dir;
  struct Case {
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {{std::nullopt, account}, {"", account}, {"rel/dir", account}, {"/h/x/", "/h/x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    EnvironmentValue home("HOME", c.home);
    EnvironmentValue config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(fpwin32::GetHomeFolder(), c.expected);
    EXPECT_EQ(fpwin32::GetXdgFolder("XDG_CONFIG_HOME", "/.config"), c.expected + "/.config");
  }
  EnvironmentValue config("XDG_DATA_HOME", "/x/data/");
  EXPECT_EQ(fpwin32::GetXdgFolder("XDG_DATA_HOME", "/.local/share"), "/x/data");
}

}  // namespace
