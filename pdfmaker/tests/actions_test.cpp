// Action dictionaries: the entries of each kind, their encodings and the /Next chain, as written
// and as qpdf reads them.
#include <gtest/gtest.h>

#include <fstream>

#include "actions.h"
#include "test_support.h"

namespace actions_test {

namespace {

struct Written {
  std::string pdf;
  std::vector<int32_t> numbers;
  std::vector<int32_t> errors;
};

// Writes each action as an object of a one-page document.
Written WriteActions(const std::vector<std::pair<PF_ActionRecord, std::vector<ObjRef>>>& actions) {
  Written w;
  w.pdf = WriteToString(1, [&](C_Pdf* p, int) {
    for (const auto& [record, next] : actions) {
      int32_t n = p->newObjectNumber();
      w.numbers.push_back(n);
      w.errors.push_back(pdfw_writeActionObject(*p, n, record, next));
    }
  });
  return w;
}

// The body of object n as written.
std::string Body(const std::string& pdf, int32_t n) {
  std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  size_t at = pdf.find(head);
  if (at == std::string::npos) return std::string();
  at += head.size();
  return pdf.substr(at, pdf.find("endobj", at) - at);
}

struct ActionCase {
  const char* name;
  PF_ActionRecord record;
  const char* body;
};

const ActionCase kCases[] = {
    {"uri", PF_ActionUriTD{u"http://example.org/a b", true},
     "<< /S /URI /URI(http://example.org/a b) /IsMap true>>\r"},
    {"uri beyond ascii", PF_ActionUriTD{u"http://example.org/\u00e9", false},
     "<< /S /URI /URI(http://example.org/\\303\\251) /IsMap false>>\r"},
    {"named with a space", PF_ActionNamedTD{u"Next Page"}, "<< /S /Named /N /Next#20Page>>\r"},
    {"javascript", PF_ActionJspTD{u"app.alert(1)"},
     "<< /S /JavaScript /JS (app.alert\\(1\\))\n>>\r"},
    {"empty javascript", PF_ActionJspTD{u""}, "<< /S /JavaScript>>\r"},
    {"launch", PF_ActionLaunchTD{u"run.txt"}, "<< /S /Launch /F(run.txt)>>\r"},
    {"import data", PF_ActionImpDataTD{u"d.fdf"}, "<< /S /ImportData /F(d.fdf)>>\r"},
    {"hide", PF_ActionSHFieldTD{u"f1", false}, "<< /S /Hide /T(f1) /H false>>\r"},
    {"movie", PF_ActionMovieTD{u"m", 2}, "<< /S /Movie /T(m) /Operation 2>>\r"},
    {"thread", PF_ActionThreadTD{u"t.pdf", 1, 3}, "<< /S /Thread /F(t.pdf) /D 1 /B 3>>\r"},
    {"sound", PF_ActionSoundTD{u"s", 0.5f, true, false, true},
     "<< /S /Sound /Volume 0.5 /Sound(s) /Synchronous true /Repeat false /Mix true>>\r"},
    {"submit form", PF_ActionSubmitFormTD{u"http://h/s", {u"a", u"b"}, 4},
     "<< /S /SubmitForm /F<< /FS /URL /F(http://h/s)>>\r/Flags 4 /Fields[(a)(b)] >>\r"},
    {"reset form without fields", PF_ActionResetFormTD{{}, 1},
     "<< /S /ResetForm /Flags 1 /Fields[] >>\r"},
    {"go to a page", PF_ActionGotoTD{u"", PF_DestTD{5, 0, 0, 1, kDestNull, 700, 0, 0, 1, false}},
     "<< /S /GoTo /D [ 3 0 R /XYZ null 700 null ]\n>>\r"},
    {"go to a name, the destination ignored",
     PF_ActionGotoTD{u"Chapter 1", PF_DestTD{5, 0, 0, 2, 0, 0, 0, 0, 1, false}},
     "<< /S /GoTo /D (Chapter 1)\n>>\r"},
    {"go to another file",
     PF_ActionGotoRTD{u"other.pdf", u"", PF_DestTD{5, 0, 0, 3, 500, 0, 0, 0, 5, true}, true},
     "<< /S /GoToR /F(other.pdf) /D [ 4 /FitH 500 ]\n/NewWindow true>>\r"},
    {"go to a name in another file",
     PF_ActionGotoRTD{u"o.pdf", u"\u65e5", PF_DestTD{}, false},
     "<< /S /GoToR /F(o.pdf) /D (\xfe\xff" "e\\345)\n/NewWindow false>>\r"},
};

TEST(Actions, EntriesOfEachKind) {
  std::vector<std::pair<PF_ActionRecord, std::vector<ObjRef>>> all;
  for (const ActionCase& c : kCases) all.push_back({c.record, {}});
  Written w = WriteActions(all);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(w.errors[i], 0);
    EXPECT_EQ(Body(w.pdf, w.numbers[i]), kCases[i].body);
  }
  TempDir dir;
  std::string path = dir.path("a.pdf");
  std::ofstream(path, std::ios::binary) << w.pdf;
  ToolResult check = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  ToolResult uri = RunTool({"qpdf", "--show-object=" + std::to_string(w.numbers[1]), path});
  EXPECT_NE(uri.output.find("/URI (http://example.org/\u00e9)"), std::string::npos)
      << uri.output;
  ToolResult submit = RunTool(
      {"qpdf", "--json=2", "--json-object=" + std::to_string(w.numbers[11]), path});
  EXPECT_NE(submit.output.find("\"/Fields\": [\n"), std::string::npos) << submit.output;
  EXPECT_NE(submit.output.find("\"/FS\": \"/URL\""), std::string::npos) << submit.output;
}

TEST(Actions, NextChain) {
  Written one = WriteActions({{PF_ActionUriTD{u"u", false}, {ObjRef{7, 0}}}});
  EXPECT_EQ(Body(one.pdf, one.numbers[0]), "<< /S /URI /URI(u) /IsMap false /Next 7 0 R>>\r");
  Written three = WriteActions({{PF_ActionUriTD{u"u", false},
                                 {ObjRef{7, 0}, ObjRef{8, 0}, ObjRef{9, 0}}}});
  EXPECT_EQ(Body(three.pdf, three.numbers[0]),
            "<< /S /URI /URI(u) /IsMap false /Next[ 7 0 R 8 0 R 9 0 R] >>\r");
}

TEST(Actions, NamedActionNameTooLong) {
  Written w = WriteActions({{PF_ActionNamedTD{UnicodeString(200, u'x', 200)}, {}}});
  EXPECT_EQ(w.errors[0], kErrNameTooLong);
}

}  // namespace

}  // namespace actions_test
