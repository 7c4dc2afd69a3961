/*
 * Checks the command line parser and the validation that follows it, then the texts and exit
 * statuses their errors lead to. A table runs argument lists through both steps on a fresh
 * CPWCommandLineInfo and compares flags, first error, decision to proceed, file name and exact
 * stream output. Further tests read parsed values without validating, and tie message ids to their
 * texts and to process statuses.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/resource_strings.h"

namespace command_line_test {

namespace {

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

struct Case {
  std::vector<std::string> args;
  uint32_t flags;
  unsigned error;  // the first error after checking (parse or validation)
  bool proceed;
  // Empty when parsing itself fails. An error found by validation comes too late to clear it: -d
  // p.fpjx alone reports 21903 yet keeps the name.
  const char* file;  // the file handed to the base record by the parser
};

// Flags add up bit by bit: -d is 0x1, -o 0x2, -f 0x4 and -p 0x8, so -d, -p and -o give 0xB. A bare
// file name sets 0x2000, and -w sets both 0x8000 and 0x2000. A switch sets its bit even when its
// argument is missing, and parsing goes on after an unknown switch, while help discards what was
// gathered and leaves 0x1000. -QXCmdLunch is accepted only as the first argument and in this
// spelling.
const Case kCases[] = {
    {{"-d", "p.fpjx", "-o", "out.pdf"}, 0x3, 0, true, "p.fpjx"},
    {{"-o", "/tmp/out.pdf", "-d", "/tmp/p.fpjx"}, 0x3, 0, true, "/tmp/p.fpjx"},
    {{"/D", "p.fpjx", "/O", "out.pdf"}, 0x3, 0, true, "p.fpjx"},
    {{"-D", "p.fpjx", "-F", "d.csv", "-O", "out.pdf"}, 0x7, 0, true, "p.fpjx"},
    {{"-d", "p.fpjx"}, 0x1, 21903, false, "p.fpjx"},
    {{"-d", "p.fpjx", "-p", "@PDF"}, 0x9, 21903, false, "p.fpjx"},
    {{"-d", "p.fpjx", "-p", "@pdf", "-o", "o.pdf"}, 0xB, 0, true, "p.fpjx"},
    {{"-d", "p.fpjx", "-p", "Queue"}, 0x9, 0, true, "p.fpjx"},
    {{"-o", "o.pdf"}, 0x2, 21903, false, ""},
    {{"-d", "a.fpjx", "-d", "b.fpjx", "-o", "o.pdf"}, 0x3, 21905, false, ""},
    {{"-d", "p.fpjx", "-o"}, 0x3, 21904, false, ""},
    {{"-o", "o.pdf", "-d"}, 0x3, 21904, false, ""},
    {{"-x", "-d", "p.fpjx", "-o", "o.pdf"}, 0x3, 21903, false, ""},
    {{"-dd", "p.fpjx"}, 0x0, 21903, false, ""},
    {{"-w", "-f", "data.csv"}, 0xA004, 21905, false, ""},
    {{"-w", "-d", "p.fpjx"}, 0xA001, 0, true, "p.fpjx"},
    {{"-h", "-z"}, 0x1000, 0, false, ""},
    {{"-h", "anything", "-d"}, 0x1000, 0, false, ""},
    {{"-x", "-d", "p", "-?"}, 0x1000, 0, false, ""},
    {{"-QXCmdLunch", "-d", "p.fpjx", "-o", "o.pdf"}, 0x4003, 0, true, "p.fpjx"},
    {{"/QXCmdLunch", "-d", "p.fpjx", "-o", "o.pdf"}, 0x4003, 0, true, "p.fpjx"},
    {{"-d", "p.fpjx", "-QXCmdLunch", "-o", "o.pdf"}, 0x3, 21903, false, ""},
    {{"-QXCmdLunch", "arg"}, 0x0, 21903, false, ""},
    {{"-qxcmdlunch", "-d", "p.fpjx", "-o", "o.pdf"}, 0x3, 21903, false, ""},
    {{"a.fpjx", "b.fpjx"}, 0x2000, 21905, false, ""},
    {{"-d", "p.fpjx", "-o", "o.pdf", "x.fpjx"}, 0x2003, 21905, false, ""},
    {{"a.fpjx"}, 0x2000, 0, true, "a.fpjx"},
    {{}, 0x0, 0, true, ""},
    {{"-v", "x", "-d", "p.fpjx", "-o", "o.pdf"}, 0x23, 21903, false, ""},
    {{"-q", "-k", "pw", "-d", "p.fpjx", "-o", "o.pdf"}, 0x143, 0, true, "p.fpjx"},
};

TEST(CommandLine, SwitchTable) {
  for (const Case& c : kCases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    CPWCommandLineInfo info;
    info.ParseCommandLine(c.args);
    std::string out, err;
    // Validation can set the first error too, so the fields are compared after it has run.
    bool proceed = ValidateCommandLine(info, out, err);
    EXPECT_EQ(info.m_nFlags, c.flags);
    EXPECT_EQ(info.m_nFirstError, c.error);
    EXPECT_EQ(proceed, c.proceed);
    EXPECT_EQ(utf8(info.m_strFileName), c.file);
    // Three outcomes: an error writes its message to err alone, help stops without an error and
    // prints the usage to out, and a run that proceeds writes nothing.
    if (c.error) {
      EXPECT_EQ(err, "エラー:" + utf8(FormpenLoadString(c.error)) + "\n");
      EXPECT_EQ(out, "");
    } else if (!c.proceed) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(out, utf8(FormpenLoadString(23000)) + "\n");
    } else {
      EXPECT_EQ(out + err, "");
    }
  }
}

TEST(CommandLine, ArgumentsAndModes) {
  CPWCommandLineInfo info;
  info.ParseCommandLine({"-d", "/a/p.fpjx", "-f", "/a/d.csv", "-o", "/a/o.pdf", "-k", "pw", "-p", "Q"});
  EXPECT_EQ(utf8(info.m_strProjectPath), "/a/p.fpjx");
  EXPECT_EQ(utf8(info.m_strDataSourcePath), "/a/d.csv");
  EXPECT_EQ(utf8(info.m_strOutputPath), "/a/o.pdf");
  EXPECT_EQ(utf8(info.m_strPassword), "pw");
  EXPECT_EQ(utf8(info.m_strPrinterName), "Q");
  EXPECT_EQ(info.m_nShellCommand, CPWCommandLineInfo::FileOpen);
  EXPECT_FALSE(info.IsWindowMode());

  // No arguments at all select window mode and a new document; -w selects window mode even with a
  // project named by -d.
  CPWCommandLineInfo none;
  none.ParseCommandLine({});
  EXPECT_TRUE(none.IsWindowMode());
  EXPECT_EQ(none.m_nShellCommand, CPWCommandLineInfo::FileNew);
  CPWCommandLineInfo window;
  window.ParseCommandLine({"-w", "-d", "p.fpjx"});
  EXPECT_TRUE(window.IsWindowMode());
}

TEST(CommandLine, UsageAndMessagesAreTheProgramsTexts) {
  std::string usage = utf8(FormpenLoadString(23000));
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test.
  EXPECT_EQ(usage.rfind("使用法:\nFormpenCmd { /D <filepath> [/F <filepath>] /O <filepath>", 0), 0u);
  EXPECT_NE(usage.find("\n\t@STDPRNを指定すると通常使うプリンタから印刷をおこないます。\n"), std::string::npos);
  // The text ends without a newline, which is why the expected help output appends one.
  EXPECT_EQ(usage.substr(usage.size() - std::string("  /H\tヘルプを表示します。").size()),
            "  /H\tヘルプを表示します。");
  EXPECT_EQ(utf8(FormpenLoadString(21903)), "指定したオプションに誤りがあります。");
  EXPECT_EQ(utf8(FormpenLoadString(21904)), "指定されたオプションに必要な引数がありません。");
  EXPECT_EQ(utf8(FormpenLoadString(21905)), "不正な引数が指定されています。");
}

TEST(CommandLine, ExitStatusPerCode) {
  // Each code has its own status, and every code of a failure has a message.
  const int32_t codes[] = {21903, 21904, 21905, 22000, 22001, 22002, 22003, 22005, 22006, 22007, 22009};
  std::vector<int> seen;
  for (int32_t code : codes) {
    SCOPED_TRACE(code);
    int status = ExitStatusOfCode(code);
    // The status is the code's distance from 21900: 21903 gives 3 and 22009 gives 109.
    EXPECT_EQ(status, code - 21900);
    EXPECT_GT(status, kExitAlreadyRunning);
    // A process status keeps eight bits, so 256 would reach the caller as 0, success.
    EXPECT_LT(status, 256);
    EXPECT_TRUE(FormpenHasString(code));
    EXPECT_FALSE(utf8(FormpenLoadString(code)).empty());
    for (int s : seen) EXPECT_NE(s, status);
    seen.push_back(status);
  }
  EXPECT_EQ(ExitStatusOfCode(0), 0);
  // Codes of no table are system errors (1 is the start-up's own).
  EXPECT_EQ(ExitStatusOfCode(-5), 100);
  // The catch-all status 100 is also what 22000 maps to.
  EXPECT_EQ(ExitStatusOfCode(40000), 100);
}

}  // namespace

}  // namespace command_line_test
