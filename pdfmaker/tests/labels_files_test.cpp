// Page labels (judged by qpdf and pdfinfo) and embedded files (judged by pdfdetach).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corelib/qxcrypto.h"
#include "pdf_context.h"
#include "test_support.h"

namespace labels_files_test {

namespace {

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path goes to an outside tool.
std::string Save(const TempDir& dir, const std::string& bytes, const std::string& name = "l.pdf") {
  std::string path = dir.path(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void ExpectValid(const std::string& path) {
  ToolResult r = RunTool({"qpdf", "--check", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The /PageLabels entry of the catalog as written.
std::string LabelsText(const std::string& pdf) {
  // The entry runs through the first "] >>\n" after the key, and the 5 is the length of that
  // closing text. The inner dictionaries end in ">> ]", so they do not stop the search early. A
  // file without the key gives an empty string, which is what the ignored-label case expects.
  size_t at = pdf.find("/PageLabels");
  if (at == std::string::npos) return std::string();
  return pdf.substr(at, pdf.find("] >>\n", at) + 5 - at);
}

struct LabelCase {
  const char* name;
  int pages;
  std::function<void(C_Pdf*)> setup;
  // Exact bytes expected from LabelsText; an empty string means that no /PageLabels entry may be
  // written.
  const char* text;
};

// Page indexes count from 0. A first range that starts later still gets an empty entry for page 0,
// a start of 1 is left out, and a start of 0 is written as /St 0. A range at index 10 in a
// five-page file is dropped.
const LabelCase kLabels[] = {
    {"lower roman from page 3", 3,
     [](C_Pdf* p) { pl_PutPageLabelOpt(p, 2, PL_LABEL_ROMAN_LOWER, nullptr, 1); },
     "/PageLabels\n<< /Nums [ 0 << >>\n2 << /S /r >> ] >>\n"},
    {"prefix only, start 0", 1,
     [](C_Pdf* p) { pl_PutPageLabelOpt(p, 0, PL_LABEL_NONE, u"A-", 0); },
     "/PageLabels\n<< /Nums [ 0 << /P (A-) /St 0 >> ] >>\n"},
    {"second definition wins", 2,
     [](C_Pdf* p) {
       // Both calls name page 0, so only the later style and start may remain: /S /D /St 5.
       pl_PutPageLabelOpt(p, 0, PL_LABEL_ROMAN_UPPER, nullptr, 1);
       pl_PutPageLabelOpt(p, 0, PL_LABEL_DECIMAL, nullptr, 5);
     },
     "/PageLabels\n<< /Nums [ 0 << /S /D /St 5 >> ] >>\n"},
    {"beyond the pages", 5,
     [](C_Pdf* p) { pl_PutPageLabelOpt(p, 10, PL_LABEL_DECIMAL, nullptr, 1); },
     "/PageLabels\n<< /Nums [ 0 << >> ] >>\n"},
    {"style 0 without prefix is ignored", 2,
     [](C_Pdf* p) { pl_PutPageLabelOpt(p, 0, PL_LABEL_NONE, u"", 3); }, ""},
};

TEST(PageLabels, NumberTreeText) {
  for (const LabelCase& c : kLabels) {
    SCOPED_TRACE(c.name);
    std::string file = WriteToString(c.pages, nullptr, DocOptions(), c.setup);
    EXPECT_EQ(LabelsText(file), c.text);
    TempDir dir;
    ExpectValid(Save(dir, file));
  }
}

TEST(PageLabels, ReadersShowTheLabels) {
  // The three ranges label the five pages i, ii, 付-1, 付-2 and B. The last range starts at 2, so
  // its first letter is B.
  std::string file = WriteToString(5, nullptr, DocOptions(), [](C_Pdf* p) {
    pl_PutPageLabelOpt(p, 0, PL_LABEL_ROMAN_LOWER, nullptr, 1);
    pl_PutPageLabelOpt(p, 2, PL_LABEL_DECIMAL, u"\u4ed8-", 1);
    pl_PutPageLabelOpt(p, 4, PL_LABEL_LETTER_UPPER, nullptr, 2);
  });
  TempDir dir;
  std::string path = Save(dir, file);
  ExpectValid(path);
  std::string json = RunTool({"qpdf", "--json=2", "--json-key=pages", path}).output;
  // In this JSON form qpdf marks a text string with "u:", so the prefix is compared as decoded
  // text, not as the bytes in the file.
  for (const char* label : {"\"label\": {", "\"/S\": \"/r\"", "\"/P\": \"u:\u4ed8-\"",
                            "\"/S\": \"/A\"", "\"/St\": 2"})
    EXPECT_NE(json.find(label), std::string::npos) << label << "\n" << json;
}

TEST(PageLabels, NullHandle) {
  EXPECT_EQ(pl_PutPageLabelOpt(nullptr, 0, PL_LABEL_DECIMAL, nullptr, 1), kErrEmptyPointer);
}

// Backslashes become slashes and colons are dropped. Only a drive path gains a leading slash:
// C:\docs becomes /C/docs, while docs\a:b.txt stays relative as docs/ab.txt.
TEST(FileSpec, PathForm) {
  EXPECT_EQ(pdfw_toPdfFilePath(u"C:\\docs\\a.txt"), UnicodeString(u"/C/docs/a.txt"));
  EXPECT_EQ(pdfw_toPdfFilePath(u"docs\\a:b.txt"), UnicodeString(u"docs/ab.txt"));
  EXPECT_EQ(pdfw_toPdfFilePath(u"/tmp/a.txt"), UnicodeString(u"/tmp/a.txt"));
}

// A one-page document with a file attachment annotation whose /Filespec embeds `file`.
struct Attached {
  std::string pdf;
  // The first failure from writing the file specification or from ending its object; 0 if both
  // succeeded.
  PL_ERROR error = 0;
  std::string message;
};

Attached Attach(const std::string& file, bool compress = false, bool objectStreams = false) {
  Attached a;
  std::ostringstream out;
  C_Pdf* pdf = nullptr;
  pl_Initial(&pdf, 5);
  // Version and object stream settings go in before the open call, because the header is already
  // in the stream when that call returns.
  if (objectStreams) {
    pl_SetPdfVersion(pdf, 5);
    pl_SetObjOpt(pdf, true);
  }
  if (compress) {
    PL_CompressOptionTD c{0, 1, 80};
    pl_PutCompressOpt(pdf, &c);
  }
  pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 200, 200);
  pl_CreatePage(pdf);
  pl_ClosePage(pdf, true, false);
  // The second field comes back as /CreationDate and the third as /ModDate, so the two dates must
  // differ for the detach test to tell them apart.
  AttachmentRecord rec{UnicodeString::fromUTF8(file), pdf->currentDateText(), "D:20200101000000Z"};
  // Both numbers are taken before either object is written. The specification is written first, so
  // a failure there skips the annotation and no reference to a failed object is left behind.
  int32_t annot = pdf->newObjectNumber();
  int32_t spec = pdf->newObjectNumber();
  {
    ObjectScope obj(*pdf, 1212, spec);
    a.error = pdf->writeFileSpec(rec);
    if (!a.error) a.error = obj.end();
  }
  if (!a.error) {
    ObjectScope obj(*pdf, 1200, annot);
    pdf->putRaw("<</Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS ");
    pdf->putRef(spec, 0);
    pdf->putToken(">>", 'r');
    obj.end();
    // The document has a single page, so the first entry belongs to it. The container must not be
    // empty here, which relies on the page having been closed above.
    pdf->deferredAnnotArrays.begin()->second.second.push_back(ObjRef{annot, 0});
  }
  std::string msg;
  // Read before closing, since a later error would move this message into the history, and before
  // pl_Finish, which sets the handle to null.
  pl_GetErrorMessage2(pdf, 0).toUTF8String(msg);
  a.message = msg;
  pl_ClosePdf(pdf);
  pl_Finish(&pdf);
  a.pdf = out.str();
  return a;
}

std::string Md5Literal(const std::string& bytes) {
  unsigned char d[16];
  QXCommonNS::MD5_CTX md5;
  md5.Update(bytes.data(), bytes.size());
  md5.Final(d);
  std::string hex;
  char buf[3];
  // The loop variable must be unsigned. A negative char such as 0x9a would widen to ffffff9a, and
  // the three-byte buffer would keep only "ff".
  for (unsigned char c : d) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    hex += buf;
  }
  return hex;
}

TEST(FileSpec, DetachReturnsTheSameBytes) {
  if (!HaveTool("pdfdetach")) GTEST_SKIP() << "pdfdetach missing";
  FixedEnvironment env;
  std::string bytes;
  // Since 7 is odd, the pattern runs through all 256 byte values before repeating, so zero bytes,
  // line ends and bytes above 0x7F are all covered.
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>((i * 7) & 0xFF));
  const struct {
    const char* name;
    std::string data;
    bool compress;
    bool objectStreams;
  } kFiles[] = {{"data.bin", bytes, false, false},
                {"\u30c7\u30fc\u30bf.bin", bytes, true, false},
                {"empty.txt", std::string(), false, false},
                {"packed.bin", bytes, true, true}};
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.name);
    TempDir dir;
    std::string src = dir.path(f.name);
    std::ofstream(src, std::ios::binary) << f.data;
    Attached a = Attach(src, f.compress, f.objectStreams);
    ASSERT_EQ(a.error, 0) << a.message;
    std::string path = Save(dir, a.pdf);
    ExpectValid(path);
    std::string list = RunTool({"pdfdetach", "-list", path}).output;
    EXPECT_NE(list.find(f.name), std::string::npos) << list;
    std::string saved = dir.path("saved");
    ToolResult r = RunTool({"pdfdetach", "-save", "1", "-o", saved, path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(saved), f.data);
    std::string json = RunTool({"qpdf", "--json=2", "--json-key=qpdf", path}).output;
    // Size and checksum describe the file before compression, so the compressed cases expect the
    // same values as the plain one.
    EXPECT_NE(json.find("\"/Size\": " + std::to_string(f.data.size())), std::string::npos);
    EXPECT_NE(json.find("\"/CheckSum\": \"b:" + Md5Literal(f.data) + "\""), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"/CreationDate\": \"u:D:20240305160809+09'00'\""), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"/ModDate\": \"u:D:20200101000000Z\""), std::string::npos);
    EXPECT_NE(json.find(std::string("\"/UF\": \"u:") + src), std::string::npos) << json;
  }
}

TEST(FileSpec, MissingFileIsAnError) {
  TempDir dir;
  Attached a = Attach(dir.path("absent.bin"));
  EXPECT_EQ(a.error, kErrFileOpen);
  EXPECT_NE(a.message.find("File Open Error"), std::string::npos) << a.message;
  EXPECT_NE(a.message.find("absent.bin"), std::string::npos) << a.message;
  // A folder opens but cannot be read as a file.
  Attached folder = Attach(dir.path(""));
  // Whether a folder fails at the open or at the first read depends on the platform, so either
  // code passes.
  EXPECT_TRUE(folder.error == kErrFileOpen || folder.error == kErrStreamRead) << folder.error;
}

}  // namespace

}  // namespace labels_files_test
