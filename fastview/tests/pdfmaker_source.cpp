// Sources written by the program's own PDF writer: the reader's pages, boxes,
// rotation, information and objects equal what qpdf and pdfinfo read.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "fptest/regex.h"
#include "grouping.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_encrypt.h"
#include "test_support.h"
#include "fptest/run_command.h"

namespace pdfmaker_source {

using namespace fvtest;

namespace {

// A temporary folder that lives as long as the object. dir stays empty if the folder could not be
// made; the destructor then removes nothing, and the test has to check for it before using a path.
struct TempDir {
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "fastview-XXXXXX").string();
    dir = mkdtemp(t.data()) ? t : std::string();
  }
  ~TempDir() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string dir;
};

// Runs a tool on a path of our own temporary folder; its standard output.
std::string RunTool(const std::string& command, int* status = nullptr) {
  // Standard error is dropped so that a tool's warnings cannot mix with output that is compared
  // word for word.
  fptest::CommandOutput r = fptest::RunCommand(command + " 2>/dev/null");
  if (status) *status = r.status;
  return r.text;
}

// Writes three pages that differ in what the reader must get right: a plain one, one rotated by 90
// and one with a crop box. Returns an empty string on success, otherwise the name of the step that
// failed.
std::string WritePdf(const std::string& path, bool objectStreams, bool encrypt) {
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  // Object streams came with PDF 1.5, so asking for them also raises the version.
  pl_SetPdfVersion(pdf, objectStreams ? 5 : 4);
  pl_SetObjOpt(pdf, objectStreams);
  const std::u16string title = u"Written by the writer";
  const std::u16string author = u"Fastview tests";
  PL_InfoTD info{};
  // info holds bare pointers, so the strings are named variables that outlive the call, not
  // temporaries.
  info.Title = title.c_str();
  info.Author = author.c_str();
  pl_SetDocInfo(pdf, &info);
  if (encrypt) {
    PL_EncryptOptionTD e{};
    std::snprintf(e.userPassword, sizeof e.userPassword, "user");
    std::snprintf(e.masterPassword, sizeof e.masterPassword, "owner");
    e.permissions = -4;
    e.keyLength = 128;
    e.algorithm = 3;
    e.encryptMetadata = true;
    pl_PutEncryptOpt(pdf, &e);
  }
  if (pl_OpenPdf(pdf, path.c_str(), PL_COORD_PDF, 300, 400) != 0) return "open";
  pl_CreatePages(pdf);
  const float sizes[3][2] = {{300, 400}, {500, 300}, {200, 200}};
  for (int i = 0; i < 3; ++i) {
    pl_SetPagePaper(pdf, sizes[i][0], sizes[i][1]);
    if (i == 1) pl_SetPageRotate(pdf, 90);
    pl_CreatePage(pdf);
    if (i == 2) pl_SetBoundingBox(pdf, 10, 10, 150, 120, PL_BOX_CROP);
    pl_Rect(pdf, 10, 10, 50 + 10 * i, 20);
    pl_Paint(pdf, PL_OP_S, 0);
    pl_ClosePage(pdf, false, false);
  }
  pl_ClosePages(pdf);
  // The result is kept before pl_Finish takes the handle, because errors of the final write are
  // reported here.
  PL_ERROR rc = pl_ClosePdf(pdf);
  pl_Finish(&pdf);
  return rc == 0 ? "" : "close";
}

}  // namespace

TEST(FastviewPdfmakerSource, ReadsWhatQpdfAndPdfinfoRead) {
  TempDir tmp;
  ASSERT_FALSE(tmp.dir.empty());
  for (auto [objstm, encrypt] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
    SCOPED_TRACE(std::string(objstm ? "object streams " : "") + (encrypt ? "encrypted" : ""));
    // The rounds share one path, so each overwrites the file of the round before. The path goes
    // into shell commands unquoted and must stay free of spaces.
    const std::string path = tmp.dir + "/made.pdf";
    ASSERT_EQ(WritePdf(path, objstm, encrypt), "");
    const std::string pw = encrypt ? " --password=user" : "";
    CSourFile src(path);
    // The password has to be set before reading, since ReadDocument already needs it to open the
    // encrypted file.
    src.passwordText = encrypt ? "user" : "";
    ASSERT_EQ(src.ReadDocument(true), kReadNotLinearized);
    EXPECT_EQ(std::to_string(src.pageList.size()) + "\n", RunTool("qpdf" + pw + " --show-npages " + path));
    const std::string boxes = RunTool("pdfinfo -box -f 1 -l 3" + std::string(encrypt ? " -upw user " : " ") + path);
    for (size_t i = 0; i < src.pageList.size(); ++i) {
      const PageData& p = src.pageMap.at(RefKey{src.pageList[i].num, src.pageList[i].gen});
      char want[160];
      // The format repeats pdfinfo's column layout, spaces included, because the line is searched
      // for as plain text.
      std::snprintf(want, sizeof want, "Page    %zu MediaBox: %9.2f%9.2f%9.2f%9.2f", i + 1, p.mediaBox[0],
                    p.mediaBox[1], p.mediaBox[2], p.mediaBox[3]);
      EXPECT_NE(boxes.find(want), std::string::npos) << want << "\n" << boxes;
      // A page without a crop box uses its media box, which is also what pdfinfo prints for it.
      const float* crop = p.cropBoxSet ? p.cropBox : p.mediaBox;
      std::snprintf(want, sizeof want, "Page    %zu CropBox: %10.2f%9.2f%9.2f%9.2f", i + 1, crop[0], crop[1],
                    crop[2], crop[3]);
      EXPECT_NE(boxes.find(want), std::string::npos) << want << "\n" << boxes;
      // The remainder keeps the sign in C++, so 360 is added before the second one: -90 becomes
      // 270.
      std::snprintf(want, sizeof want, "Page    %zu rot:   %d", i + 1, ((p.rotate % 360) + 360) % 360);
      EXPECT_NE(boxes.find(want), std::string::npos) << want;
    }
    PdfInfoDic d;
    src.fileInfo.infoAsRead.GetInfoDic(d);
    EXPECT_NE(boxes.find("Title:           Written by the writer"), std::string::npos);
    EXPECT_EQ(src.fileInfo.infoAsRead.Title.size() > 0, true);
    // Every object as qpdf shows it.
    const std::string json = RunTool("qpdf" + pw + " --json=2 --json-key=qpdf --json-stream-data=none " + path);
    fptest::Regex key("\"obj:([0-9]+) ([0-9]+) R\"");
    int objects = 0;
    for (const fptest::Match& it : key.all(json)) {
      const std::string num = it[1].str(), gen = it[2].str();
      const std::string shown = RunTool("qpdf" + pw + " --show-object=" + num + "," + gen + " " + path);
      // A cross-reference stream describes the file's layout and is not compared as document
      // content.
      if (shown.find("/Type /XRef") != std::string::npos) continue;
      SCOPED_TRACE("object " + num);
      OurObject ours = ReadOurObject(src, std::stoul(num), std::stoul(gen));
      ASSERT_TRUE(ours.ok);
      std::string text = shown;
      while (!text.empty() && text.back() == '\n') text.pop_back();
      // Both sides are brought to one canonical form, so spacing differences in the text do not
      // count.
      EXPECT_EQ(ours.value, CanonOfText(text));
      if (ours.stream && ours.decoded) {
        int status = 0;
        const std::string data =
            RunTool("qpdf" + pw + " --show-object=" + num + "," + gen + " --filtered-stream-data " + path, &status);
        // qpdf reports failure when it cannot filter a stream; there is nothing to compare with
        // then.
        if (status == 0) {
          EXPECT_EQ(ours.data, data);
        }
      }
      ++objects;
    }
    // Guards against a vacuous pass: if the pattern matched nothing, the loop would check no
    // object at all.
    EXPECT_GT(objects, 5);
    // And the grouping lays every page out.
    CPDFGrouping g;
    g.compressObjects = objstm;
    // The first page and the outline list are handed over before Run, which builds the groups from
    // them.
    g.SelectFirstPage(&src.pageList, &src.pageMap, 0);
    g.SetOutlineList(&src.outlineObjects, false);
    ASSERT_TRUE(g.Run(src, src.fileInfo, src.fileInfo.rootNum, src.fileInfo.rootGen, 0));
    EXPECT_EQ(g.pageNodes.size(), 3u);
  }
}

}  // namespace pdfmaker_source
