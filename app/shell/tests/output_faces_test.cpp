// The faces a batch output sets text in when the font service has no
// configuration file: each Windows face of a project is drawn with an
// installed face of its kind, as pdffonts reads the output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object_factory.h"
#include "pageobjects/pw_text_object.h"
#include "foundation/cux_error.h"
#include "foundation/resource_strings.h"
#include "shell_test_util.h"
#include "textpane/eb_attr.h"
#include "fptest/run_command.h"

namespace output_faces_test {

using namespace shelltest;

namespace {

std::string Capture(const std::string& command, int* status = nullptr) {
  fptest::CommandOutput r = fptest::RunCommand(command);
  if (status) *status = r.status;
  return r.text;
}

// The font names pdffonts lists, one a line, without their subset tags.
std::vector<std::string> FontNames(const std::string& pdf) {
  std::istringstream lines(Capture("pdffonts '" + pdf + "'"));
  std::vector<std::string> names;
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::string name = line.substr(0, line.find(' '));
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    names.push_back(name);
  }
  return names;
}

}  // namespace

TEST(OutputFaces, WindowsFacesAreSetInInstalledFacesOfTheirKind) {
  TestHome home;
  const std::string project = home.root + "/faces.fpjx", out = home.root + "/faces.pdf";
  {
    RegisterShapeClasses();
    CUXError::SetStringLoader(FormpenLoadString);
    AppContext context;
    std::ostringstream err;
    context.errorStream = &err;
    ScopedAppContext scope(context);
    CPenwickDoc doc;
    context.activeDoc = &doc;
    ASSERT_TRUE(doc.OnOpenDocument(icu::UnicodeString::fromUTF8(FORMPEN_SOURCE_DIR "/examples/order_form_paper.pdf")))
        << err.str();
    const char16_t* faces[] = {u"ＭＳ 明朝", u"ＭＳ ゴシック", u"ＭＳ Ｐ明朝", u"Arial", u"Times New Roman"};
    int row = 0;
    for (const char16_t* face : faces) {
      const RECT box{1000, 2000 + row * 1200, 9000, 2900 + row * 1200};
      ++row;
      auto* text = dynamic_cast<CPWTextObject*>(doc.NewPWObject2(-1, PWOBJ_TEXT, box, {}, 0, 0));
      ASSERT_NE(text, nullptr);
      text->SetText(row <= 3 ? u"Face 漢字かな" : u"Face text", false);
      QxEditbox::EbFormatter& f = text->GetFormatter();
      f.selectAll();
      QxEditbox::EbAttr a;
      a.setFaceName(face);
      f.setAttr(a, QxEditbox::ATTR_FACE);
      f.clearSelect();
      doc.GetPage(1).push_back(text);
    }
    ASSERT_TRUE(doc.SaveToXml(icu::UnicodeString::fromUTF8(project)));
    context.activeDoc = nullptr;
  }
  int status = -1;
  const std::string said = Capture("env -u QXFS10_FONT_CONFIGFILE -u DISPLAY -u WAYLAND_DISPLAY timeout 120 '" FORMPEN_EXE
                               "' -d '" + project + "' -o '" + out + "' 2>&1",
                               &status);
  ASSERT_EQ(status, 0) << said;
  const std::vector<std::string> names = FontNames(out);
  auto has = [&](const std::string& prefix) {
    for (const std::string& n : names)
      if (n.rfind(prefix, 0) == 0) return true;
    return false;
  };
  SCOPED_TRACE(::testing::PrintToString(names));
  // Serif CJK for the Mincho boxes, sans for the Gothic one, no Gothic face
  // standing in for a Mincho one.
  EXPECT_TRUE(has("IPAMincho"));
  EXPECT_TRUE(has("IPAPMincho"));
  EXPECT_TRUE(has("IPAGothic"));
  EXPECT_FALSE(has("IPAexGothic"));
  // The Latin faces are fontconfig's matches for the Windows names.
  for (const char* latin : {"Arial", "Times New Roman"}) {
    std::string family = Capture(std::string("fc-match -f '%{postscriptname}' '") + latin + "'");
    EXPECT_TRUE(has(family)) << latin << " -> " << family;
  }
}

}  // namespace output_faces_test
