// Text sources through convert2csv: whatever their character set, the CSV bytes
// of one text are the same, and the text is normalised into the loader's shape.
#include "support.h"

#include <sheet2csv/convert.h>

#include <miscfuncs/pathutil.h>

#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace sheet2csv;
using namespace s2ctest;



// The CSV of a text file (kind 0, as the loader calls); code is the result.
std::string recoded(const std::string& path, int& code, uint32_t* lost = nullptr) {
  // convert2csv writes the path of the CSV it made into this buffer, and the caller deletes that
  // file once its bytes are read.
  char csv[kPathBuffer];
  code = convert2csv(csv, path.c_str(), 0, 1, -1, 0, 0);
  // The count comes from a separate call without arguments, so it is read before another
  // conversion can run, and also when this one failed.
  if (lost) *lost = convert2csv_substituted();
  // A failure looks like an empty CSV, which is a valid result for an empty file, so callers must
  // check code as well.
  if (code != 0) return std::string();
  std::string bytes = Slurp(csv);
  std::remove(csv);
  return bytes;
}

// Python's cp932 codec, an encoder no one here wrote.
std::string pythonCp932(const Scratch& s, const std::string& utf8) {
  const std::string in = s.write("oracle.utf8", utf8);
  // newline='' turns off Python's line-end translation. Without it each \r\n would be read as \n
  // and the expected bytes would no longer match.
  ToolResult r = RunTool("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1], encoding='utf-8', "
                         "newline='').read().encode('cp932'))\" " +
                         Quote(in));
  EXPECT_EQ(r.exitCode, 0);
  return r.out;
}

struct Shape {
  const char* name;
  const char* text;
  const char* csv;
};
// A form feed becomes \r\n\f\r\n, even after a finished row, which leaves a blank line before it.
// Unnamed sheets are numbered by position: in "s\r\na,b\r\n\fx,y\r\n" the first sheet is s, and
// the second is still Sheet2.
const Shape kShapes[] = {
    {"a first data line gets a sheet name", "a,b,c\r\n", "Sheet1\r\na,b,c\r\n"},
    {"a first line without a comma names the sheet", "Customers\r\nx,y\r\n", "Customers\r\nx,y\r\n"},
    {"trailing empty fields go", "Sheet1\r\na,b,,,\r\na,,b\r\n", "Sheet1\r\na,b\r\na,,b\r\n"},
    {"a last line without its end loses its trailing commas", "s\r\na,b,", "s\r\na,b"},
    {"a form feed before data starts a sheet with a name", "s\r\na,b\r\n\fx,y\r\n",
     "s\r\na,b\r\n\r\n\f\r\nSheet2\r\nx,y\r\n"},
    {"a form feed before a name line starts that sheet", "s\r\na,b\r\n\fOrders\r\nx,y\r\n",
     "s\r\na,b\r\n\r\n\f\r\nOrders\r\nx,y\r\n"},
    {"the third sheet is Sheet3", "a,b\fc,d\fe,f\n", "Sheet1\r\na,b\r\n\f\r\nSheet2\r\nc,d\r\n\f\r\nSheet3\r\ne,f\n"},
    {"a doubled quote stays as it is", "s\r\n\"say \"\"hi\"\"\",2\r\n", "s\r\n\"say \"\"hi\"\"\",2\r\n"},
    {"a quoted comma and line end stay in their field", "\"a,b\nc\",d\r\n", "Sheet1\r\n\"a,b\nc\",d\r\n"},
    // Tab-separated text: its first row is data, a quoted field ends at a tab.
    {"a first line with a tab is data", "name\tqty\r\n\"Aoki, K.\"\t3\r\n", "Sheet1\r\nname\tqty\r\n\"Aoki, K.\"\t3\r\n"},
    {"a name line after a form feed", "a\tb\fOrders\r\nx\ty\r\n", "Sheet1\r\na\tb\r\n\f\r\nOrders\r\nx\ty\r\n"},
    {"an empty file", "", ""},
    {"a single line without comma or line end", "lonely", ""},
    {"a form feed with nothing after it ends the data", "s\r\na,b\r\n\flast", "s\r\na,b\r\n\r\n\f\r\n"},
};

TEST(Recode, NormalisesIntoTheLoadersShape) {
  Scratch s;
  for (const Shape& c : kShapes) {
    SCOPED_TRACE(c.name);
    // Starts at a value that is no success, so the check below cannot pass unless recoded has set
    // it.
    int code = -1;
    EXPECT_EQ(recoded(s.write("data.dat", c.text), code), c.csv);
    EXPECT_EQ(code, 0);
  }
}

TEST(Recode, EveryCharacterSetOfOneTextGivesTheSameBytes) {
  Scratch s;
  const std::string text =
      "顧客一覧\r\n氏名,住所,金額,,\r\n山田太郎,東京都千代田区,１２３４\r\n\"カタカナ, 漢字\",\"改\n行\",ー\r\n"
      "\f田中,大阪,5\r\n";
  // Written out by hand: 金額 loses its two trailing commas, the quoted comma and bare \n stay, and
  // the row after the form feed gets Sheet2 as its name.
  const std::string normalised =
      "顧客一覧\r\n氏名,住所,金額\r\n山田太郎,東京都千代田区,１２３４\r\n\"カタカナ, 漢字\",\"改\n行\",ー\r\n"
      "\r\n\f\r\nSheet2\r\n田中,大阪,5\r\n";
  const std::string want = pythonCp932(s, normalised);
  ASSERT_FALSE(want.empty());
  const std::string utf8 = s.write("text.utf8", text);
  // The call names no character set, so the converter has to work from the file itself.
  for (const char* set : {"UTF-8", "SHIFT_JIS", "EUC-JP", "ISO-2022-JP", "UTF-16"}) {
    SCOPED_TRACE(set);
    const std::string copy = s.path(std::string("text.") + set);
    ASSERT_EQ(RunTool("iconv -f UTF-8 -t " + std::string(set) + " " + Quote(utf8) + " > " + Quote(copy)).exitCode, 0);
    int code = -1;
    EXPECT_EQ(recoded(copy, code), want);
    EXPECT_EQ(code, 0);
  }
}

TEST(Recode, RefusalsLeaveNoFile) {
  Scratch s;
  const std::set<std::string> before = TempFolderFiles();
  // The length is given because the bytes contain NULs; built from the bare literal, the string
  // would stop after five bytes.
  std::string pk("PK\x03\x04\x14\0\0\0\x08\0\x9c\x01\xff\x00", 14);
  const std::string cases[] = {
      s.write("quote.dat", "a,\"b\"c,d\r\n"),  // a closing quote followed by a letter
      s.write("book.xlsx", pk),
      FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf",
      FORMPEN_SOURCE_DIR "/examples/order_form.xls",  // a workbook given as text
      s.path("missing.dat"),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    char csv[kPathBuffer];
    EXPECT_EQ(convert2csv(csv, path.c_str(), 0, 1, -1, 0, 0), 1);
    // Compared after each path, so a leftover file is reported under the input that caused it.
    EXPECT_EQ(TempFolderFiles(), before);
  }
}

TEST(Recode, CharactersWindows31JLacksAreCounted) {
  Scratch s;
  int code = -1;
  uint32_t lost = 0;
  EXPECT_EQ(recoded(s.write("accents.dat", "Caf\xC3\xA9,na\xC3\xAFve,\xF0\x9F\x98\x80\r\n"), code, &lost),
            "Sheet1\r\nCaf\x81\xAC,na\x81\xACve,\x81\xAC\r\n");
  // Counted per character, not per byte: é and ï take two UTF-8 bytes and the emoji four, yet each
  // gives one \x81\xAC and adds one.
  EXPECT_EQ(lost, 3u);
  // A second conversion without losses shows that the count starts again from zero.
  recoded(s.write("plain.dat", "a,b\r\n"), code, &lost);
  EXPECT_EQ(lost, 0u);
}

}  // namespace
