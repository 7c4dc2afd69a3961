// Images embedded as data URIs, copied and converted into the copy folder, or
// linked; checked with base64, cmp and identify, and the errors of bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../src/base64.h"
#include "corelib/qxxml.h"
#include "fptest/run_command.h"
#include "layengine/ql_graphic_image.h"
#include "svg_dom.h"
#include "svgout/svg_creator.h"
#include "temp_folder.h"

namespace images_test {

using namespace SVGCreatorNS;
using QelGraphic::QLGraphicImage;
using QXCommonNS::QXDocument;
using QXCommonNS::QXElement;
using QXCommonNS::QXNode;
using QXCommonNS::QXPtr;
using svgdom::all;
using svgdom::attr;
using svgdom::hasAttr;
using svgscene::TempFolder;
namespace fs = std::filesystem;

// Ends in a slash, so a fixture's bare file name can be appended. The joined path is also the
// default name of an image, and the names in the copy folder are derived from it.
const std::string kImages = std::string(FORMPEN_TEST_DATA) + "/images/";

// A file that cannot be opened gives an empty string and no error, so a missing file shows up only
// in the comparison that uses the result.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream is flushed and closed when the function returns, so a
// command started afterwards reads the whole content; binary mode keeps line feeds as they are.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// An image of a fixture (or of given bytes), named after its file unless told otherwise.
QXPtr<QLGraphicImage> image(const std::string& file, int32_t type = QelGraphic::GRAPHIC_UNKNOWN,
                            const std::string& name = "*", const std::string* bytes = nullptr) {
  // Given bytes take the place of the file's content, so an image can carry one file's data under
  // another file's path. The name "*" stands for the fixture's own path; an empty name is passed
  // on as empty.
  const std::string data = bytes ? *bytes : readFile(kImages + file);
  return QXPtr<QLGraphicImage>(new QLGraphicImage(std::vector<uint8_t>(data.begin(), data.end()),
                                                  UnicodeString::fromUTF8(name == "*" ? kImages + file : name),
                                                  type));
}



// A document written to out.svg in a folder of its own, with a copy folder "img".
struct Doc {
  // The creator is handed the addresses of config and pages, so both must outlive it. Members are
  // destroyed in reverse order of declaration, which is why they stand before it.
  TempFolder dir;
  SVGConfig config;
  SVGPageUri pages;
  std::unique_ptr<SVGCreator> c;
  QXPtr<QXDocument> dom;

  // Leaves the creator inside page 1 of a 600 x 400 canvas, so a test can draw at once. The
  // configuration and the output name are set first, because the creator is built on them;
  // finish() closes what is opened here.
  explicit Doc(const char* processing = "embed-all", const char* conversion = "auto") {
    // The folder is made under the temporary one, while the configuration gets the bare name
    // "img". References such as img/grey.png are therefore relative to the folder of out.svg.
    fs::create_directory(dir.file("img"));
    config.setStreamOut(false);
    config.setMultiplePage(true);
    config.setImageProcessingType(QXName(processing));
    config.setImageConversion(QXName(conversion));
    config.setImageCopyPath(u"img");
    pages.setInitialUrl(UnicodeString::fromUTF8(dir.file("out.svg")));
    c = std::make_unique<SVGCreator>(&config, &pages);
    c->initRootSvg(pages.getInitialUri().toString());
    c->setCanvasSize(QXLength(600.0f), QXLength(400.0f));
    c->startPage(1, QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(600.0f), QXLength(400.0f)));
  }
  // The type passed on is the image's own, so a test makes type and data disagree by giving
  // image() a false type. Width and height come before the position.
  void draw(QLGraphicImage* img, float w = 40, float h = 20, float x = 0, float y = 0) {
    c->drawImage(img, img->getType(), QXLength(w), QXLength(h), QXLength(x), QXLength(y));
  }
  // Closes the page, then the root, then the creator, and parses the written file back, so the
  // checks see what reached the disk. The returned root belongs to dom and is valid only as long
  // as this object keeps that document.
  QXElement* finish() {
    c->endPage();
    c->finishRootSvg();
    c->finish();
    dom = QXPtr<QXDocument>(new QXDocument());
    // A single page keeps the name of the output file.
    file = fs::exists(dir.file("out1.svg")) ? dir.file("out1.svg") : dir.file("out.svg");
    dom->loadXml(UnicodeString::fromUTF8(readFile(file)));
    return dom->getDocumentElement();
  }
  // Every local reference names an element or a non-empty file.
  void expectLinksResolve() {
    // Needs the path that finish() stores in file, so it can only be called after it. The script's
    // error output is merged into its text, which the failure message then shows.
    const fptest::CommandOutput r =
        fptest::RunCommand("/usr/bin/python3 " + fptest::ShellQuote(FORMPEN_TEST_DATA "/../tools/check_links.py") + " " +
                           fptest::ShellQuote(file) + " 2>&1");
    EXPECT_TRUE(r.ok()) << r.text;
  }
  std::string file;
  // Takes the errors out of the creator while reading them: a second call gives an empty list
  // unless new errors came in. Compare the whole list in one go.
  std::vector<int> errors() {
    std::vector<int> codes;
    while (c->hasError()) codes.push_back(c->popError().getErrorCode());
    return codes;
  }
};

// The bytes of a data URI ("data:image/KIND;base64,\n" and the text), decoded by base64.
std::string dataBytes(const std::string& href, const TempFolder& dir, std::string* kind = nullptr) {
  // For "data:image/png;base64,\n" the prefix has 11 characters and the marker starts at 14, so
  // the kind is the 3 characters "png" and the text begins 9 further on, at 23. Anything of
  // another form, such as a plain file reference, gives an empty string and leaves kind untouched.
  const size_t comma = href.find(";base64,\n");
  if (href.rfind("data:image/", 0) != 0 || comma == std::string::npos) return std::string();
  if (kind) *kind = href.substr(11, comma - 11);
  writeFile(dir.file("b64.txt"), href.substr(comma + 9));
  return fptest::RunCommand("base64 -d " + dir.file("b64.txt")).text;
}

// Error output is dropped, so the result is just a text like "PNG 40x20". It is read from the data
// itself, not from the file's extension.
std::string identify(const std::string& path) {
  return fptest::RunCommand("identify -format '%m %wx%h' '" + path + "' 2>/dev/null").text;
}

// Lengths 0 to 300 meet every remainder modulo 3, and so each form of padding, as well as the ends
// of the first five full lines. 3073 adds a longer run of 53 full lines and 52 bytes.
TEST(Base64, AgreesWithCoreutils) {
  TempFolder dir;
  std::vector<int> lengths;
  for (int n = 0; n <= 300; ++n) lengths.push_back(n);
  lengths.push_back(3073);
  for (int n : lengths) {
    std::string bytes;
    // 131 is odd, so 256 steps in a row produce each byte value once, zero and values above 127
    // included. Adding n makes the data differ between neighbouring lengths.
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>((i * 131 + n) & 0xFF));
    writeFile(dir.file("in"), bytes);
    // 76 characters hold 57 bytes, which is why the line feed is judged by n % 57. At 57 bytes the
    // line is full and keeps its line feed; at 58 the second line is short and loses it.
    std::string want = fptest::RunCommand("base64 -w 76 " + dir.file("in")).text;
    // A last line shorter than a full one carries no line feed.
    if (n % 57 != 0 && !want.empty()) want.pop_back();
    std::istringstream in(bytes);
    // The buffer starts full of 'x', so the comparison below holds only if the encoder ends its
    // text with a NUL inside it. The promised size must therefore count that NUL too.
    std::vector<char> out(static_cast<size_t>(base64EncodedSize(n)), 'x');
    ASSERT_EQ(base64EncodeStream(in, out.data(), out.size()), 0);
    EXPECT_EQ(std::string(out.data()), want) << n;
    EXPECT_LE(want.size() + 1, out.size()) << n;
  }
  std::istringstream abc("abc");
  char out[8];
  base64EncodeStream(abc, out, sizeof out);
  EXPECT_STREQ(out, "YWJj");
}

// Four draws of three images must give three definitions and four uses, because the grey one is
// drawn twice. The rectangle at the end shows that writing a definition does not leave later
// content inside defs.
TEST(EmbeddedImages, PngsKeepTheirBytesUnderAutoAndOneDefinitionServesTwoUses) {
  Doc d;
  QXPtr<QLGraphicImage> grey = image("grey.png"), palette = image("palette.png"), rgba = image("rgba.png");
  d.draw(grey, 40, 20, 1, 2);
  d.draw(palette);
  d.draw(rgba);
  d.draw(grey, 80, 40, 5, 6);
  d.c->drawRect(QXLength(1.0f), QXLength(1.0f), QXLength(2.0f), QXLength(2.0f), QXLength(0.0f), QXLength(0.0f),
                PAINT_FILL);
  QXElement* root = d.finish();
  d.expectLinksResolve();
  // What is drawn after an image lands in the page, not in defs.
  ASSERT_EQ(all(root, "rect").size(), 1u);
  EXPECT_NE(all(root, "rect")[0]->getParentNode()->getLocalName(), QXName("defs"));
  std::vector<QXElement*> defs = all(root, "defs");
  ASSERT_EQ(defs.size(), 1u);
  std::vector<QXElement*> images = all(defs[0], "image");
  ASSERT_EQ(images.size(), 3u);
  const char* files[] = {"grey.png", "palette.png", "rgba.png"};
  for (int i = 0; i < 3; ++i) {
    std::string kind;
    EXPECT_EQ(dataBytes(attr(images[i], "xlink:href"), d.dir, &kind), readFile(kImages + files[i])) << files[i];
    EXPECT_EQ(kind, "png");
    EXPECT_EQ(attr(images[i], "preserveAspectRatio"), "none meet");
    // The definition fills whatever box it is used in, so one definition can serve draws of
    // different sizes.
    EXPECT_EQ(attr(images[i], "width"), "100%");
  }
  std::vector<QXElement*> uses = all(root, "use");
  ASSERT_EQ(uses.size(), 4u);
  // Uses follow drawing order: the first and the fourth are the two draws of the grey image and
  // must name the same definition.
  EXPECT_EQ(attr(uses[0], "xlink:href"), "#" + attr(images[0], "id"));
  EXPECT_EQ(attr(uses[3], "xlink:href"), "#" + attr(images[0], "id"));
  // Size and position belong to the element around the use, so the second grey draw has its own 80
  // wide box at 5, 6.
  QXElement* second = static_cast<QXElement*>(uses[3]->getParentNode());
  EXPECT_EQ(attr(second, "width"), "80");
  EXPECT_EQ(attr(second, "x"), "5");
  EXPECT_EQ(attr(second, "y"), "6");
  EXPECT_TRUE(d.errors().empty());
}

// Covers three situations: inside a pushed state, after the pop, and after a shape that shares the
// opacity. The second image must show neither the matrix nor the opacity of the first.
TEST(EmbeddedImages, PlacedWithTheStateTransformAndOpacity) {
  Doc d;
  d.c->pushState();
  d.c->setTransMatrix(SVGMatrix(2, 0, 0, 2, 10, 20));
  d.c->setOpacity(0.25f, OPACITY_FILL);
  d.draw(image("grey.png"), 40, 20, 3, 4);
  d.c->popState();
  d.draw(image("palette.png"), 40, 20, 3, 4);
  // A shape group before the image has already committed the opacity: the image still says it.
  d.c->setOpacity(0.5f, OPACITY_FILL);
  d.c->drawRect(QXLength(1.0f), QXLength(1.0f), QXLength(2.0f), QXLength(2.0f), QXLength(0.0f), QXLength(0.0f),
                PAINT_FILL);
  d.draw(image("rgba.png"), 40, 20, 3, 4);
  QXElement* root = d.finish();
  std::vector<QXElement*> uses = all(root, "use");
  ASSERT_EQ(uses.size(), 3u);
  EXPECT_EQ(attr(uses[2], "opacity"), "0.5");
  // Drawing order is kept: the rectangle before the third image.
  const std::string text = readFile(d.file);
  // There is one rectangle, and the last use is that of the third image. If the rectangle were
  // missing, find would return npos, which is not less than any position, and the check would
  // fail.
  EXPECT_LT(text.find("<rect"), text.rfind("<use")) << text;
  EXPECT_EQ(attr(uses[0], "opacity"), "0.25");
  // Two levels up: the use lies in the element with its size and position, and that one lies in
  // the group that carries the transform.
  QXNode* g = uses[0]->getParentNode()->getParentNode();
  EXPECT_EQ(g->getLocalName(), QXName("g"));
  EXPECT_NE(attr(g, "transform").find("matrix(2"), std::string::npos) << attr(g, "transform");
  EXPECT_FALSE(svgdom::hasAttr(uses[1], "opacity"));
  EXPECT_EQ(attr(uses[1]->getParentNode()->getParentNode(), "transform"), "");
}

// Without a downsampling setting the 800 x 400 sources keep all their pixels although they are
// drawn at 40 x 20. The MIME kind and the decoded data are checked apart, so a label that does not
// fit its data is noticed.
TEST(EmbeddedImages, ConversionKindsAndPlannedSizes) {
  struct Case {
    const char* file;
    const char* conversion;
    const char* kind;      // MIME subtype of the data
    const char* identify;  // what identify says of the decoded data
  } cases[] = {
      {"wide.png", "jpg-all", "jpeg", "JPEG 800x400"},
      {"photo.jpg", "auto", "jpeg", "JPEG 800x400"},
      {"flag.gif", "auto", "png", "PNG 40x20"},
      {"flag.gif", "jpg", "jpeg", "JPEG 40x20"},
      {"picture.tif", "auto", "jpeg", "JPEG 40x20"},
      {"picture.tif", "png", "png", "PNG 40x20"},
      {"picture.bmp", "auto", "jpeg", "JPEG 40x20"},
      {"picture.jp2", "png", "png", "PNG 40x20"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.file) + " " + k.conversion);
    Doc d("embed-all", k.conversion);
    d.draw(image(k.file));
    QXElement* root = d.finish();
    std::vector<QXElement*> images = all(root, "image");
    ASSERT_EQ(images.size(), 1u);
    std::string kind;
    writeFile(d.dir.file("decoded"), dataBytes(attr(images[0], "xlink:href"), d.dir, &kind));
    EXPECT_EQ(kind, k.kind);
    EXPECT_EQ(identify(d.dir.file("decoded")), k.identify);
  }
  // 800 x 400 pixels drawn at 400 x 200 points and 72 dpi: planned 400 x 200, bounded by the maximum.
  struct Plan {
    // The bound applies to the longer side and keeps the proportions: 400 x 200 with a maximum of
    // 100 gives 100 x 50. Zero means no bound, and with 1 the height of one half still becomes a
    // whole pixel, not 0.
    int maxPixel;
    const char* identify;
  } plans[] = {{100, "JPEG 100x50"}, {0, "JPEG 400x200"}, {1, "JPEG 1x1"}};
  for (const Plan& p : plans) {
    Doc d("embed-all", "jpg-all");
    // The creator holds a pointer to this configuration, so settings changed after its
    // construction still count for images drawn later.
    d.config.setImageDownsamplingDPI(72);
    d.config.setImageDownsamplingMaxPixel(p.maxPixel);
    d.draw(image("wide.png"), 400, 200);
    QXElement* root = d.finish();
    std::vector<QXElement*> images = all(root, "image");
    ASSERT_EQ(images.size(), 1u);
    writeFile(d.dir.file("decoded"), dataBytes(attr(images[0], "xlink:href"), d.dir));
    EXPECT_EQ(identify(d.dir.file("decoded")), p.identify) << p.maxPixel;
  }
}

TEST(CopiedImages, NamesCopiesAndConversions) {
  Doc d("copy");
  // A second source with the same stem elsewhere.
  fs::create_directory(d.dir.file("other"));
  fs::copy_file(kImages + "palette.png", d.dir.file("other/grey.png"));
  const std::string other = readFile(kImages + "palette.png");
  d.draw(image("grey.png"));
  // The palette's bytes under the path other/grey.png: the stem is taken but the source is
  // another, so the copy becomes grey1.png instead of replacing the first.
  d.draw(image("grey.png", QelGraphic::GRAPHIC_UNKNOWN, d.dir.file("other/grey.png"), &other));
  d.draw(image("grey.png"));  // the same source again: its first name
  d.draw(image("flag.gif"));
  d.draw(image("picture.tif"));
  d.draw(image("drawing.svg"));
  QXElement* root = d.finish();
  std::vector<QXElement*> images = all(root, "image");
  ASSERT_EQ(images.size(), 6u);
  // The first and third draws share one file. The GIF becomes a PNG and the TIFF a JPEG, each with
  // the extension of its new format, while the SVG is copied as it stands.
  const char* hrefs[] = {"img/grey.png", "img/grey1.png", "img/grey.png", "img/flag.png", "img/picture.jpg",
                         "img/drawing.svg"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(attr(images[i], "xlink:href"), hrefs[i]);
  EXPECT_EQ(readFile(d.dir.file("img/grey.png")), readFile(kImages + "grey.png"));
  EXPECT_EQ(readFile(d.dir.file("img/grey1.png")), readFile(kImages + "palette.png"));
  EXPECT_EQ(readFile(d.dir.file("img/drawing.svg")), readFile(kImages + "drawing.svg"));
  EXPECT_EQ(identify(d.dir.file("img/flag.png")), "PNG 40x20");
  EXPECT_EQ(identify(d.dir.file("img/picture.jpg")), "JPEG 40x20");
  EXPECT_EQ(attr(images[0], "preserveAspectRatio"), "none meet");
  EXPECT_TRUE(d.errors().empty());
  d.expectLinksResolve();

  // This local name hides the helper function all, so the call further down has to be qualified.
  // With an empty prefix the files are named by number alone.
  Doc all("copy-all");
  all.config.setImagePrefix(u"");
  all.draw(image("grey.png"));
  all.draw(image("rgba.png"));
  all.draw(image("grey.png"));
  root = all.finish();
  std::vector<QXElement*> numbered = svgdom::all(root, "image");
  ASSERT_EQ(numbered.size(), 3u);
  EXPECT_EQ(attr(numbered[0], "xlink:href"), "img/1.png");
  EXPECT_EQ(attr(numbered[1], "xlink:href"), "img/2.png");
  // Three draws but two sources: the repeated grey image uses up no number.
  EXPECT_EQ(all.config.getImageNumber(), 2);
}

TEST(BadImages, ErrorsAndNoElementForWhatWasNotWritten) {
  std::string random;
  // A fixed sequence, the same on every run. It starts with the bytes 13 and 252, which is not how
  // a PNG begins, so the declared type cannot be borne out by the data.
  for (int i = 0; i < 500; ++i) random.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
  {
    Doc d;
    d.draw(image("x.bin", QelGraphic::GRAPHIC_PNG, "", &random));
    d.draw(image("drawing.svg", QelGraphic::GRAPHIC_PNG));  // an SVG handed in as a PNG
    QXElement* root = d.finish();
    EXPECT_TRUE(all(root, "image").empty());
    EXPECT_TRUE(all(root, "use").empty());
    // One error for each bad image, and the second is still tried after the first has failed.
    EXPECT_EQ(d.errors(), (std::vector<int>{16929, 16929}));
  }
  {
    // Reported as a GIF, decoded as a PNG: copied once as it is, with 16933.
    Doc d("copy");
    d.draw(image("grey.png", QelGraphic::GRAPHIC_GIF));
    QXElement* root = d.finish();
    std::vector<QXElement*> images = all(root, "image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(attr(images[0], "xlink:href"), "img/grey.png");
    EXPECT_EQ(readFile(d.dir.file("img/grey.png")), readFile(kImages + "grey.png"));
    EXPECT_EQ(d.errors(), (std::vector<int>{16933}));
  }
  {
    // Copy targets that cannot be written (folders in their way): 16931 and no element, and what
    // stood there is left alone.
    Doc d("copy");
    fs::create_directories(d.dir.file("img/grey.png/inner"));
    // The GIF is converted, so its target is flag.png. This folder is empty and a plain remove
    // would succeed on it, hence the check below that it still exists.
    fs::create_directory(d.dir.file("img/flag.png"));
    d.draw(image("grey.png"));
    d.draw(image("flag.gif"));
    QXElement* root = d.finish();
    EXPECT_TRUE(all(root, "image").empty());
    EXPECT_EQ(d.errors(), (std::vector<int>{16931, 16931}));
    d.expectLinksResolve();
    EXPECT_TRUE(fs::is_directory(d.dir.file("img/flag.png")));
  }
  {
    // A cut PNG embedded from its own bytes is what the source holds; converted, it fails cleanly.
    Doc d("embed-all", "jpg-all");
    d.draw(image("cut.png"));
    QXElement* root = d.finish();
    EXPECT_TRUE(all(root, "image").empty());
    EXPECT_EQ(d.errors(), (std::vector<int>{16929}));
  }
}

// The reference is derived from the image's name, not from its bytes. A file in a subfolder gets a
// leading "./", one beside the SVG file just its name, and one outside its folder keeps the
// absolute path.
TEST(LinkedImages, ReferencesRelativeToTheSvgFile) {
  Doc d("link");
  fs::create_directories(d.dir.file("pics/sub"));
  fs::copy_file(kImages + "grey.png", d.dir.file("pics/sub/g.png"));
  fs::copy_file(kImages + "grey.png", d.dir.file("g.png"));
  d.draw(image("grey.png", QelGraphic::GRAPHIC_PNG, d.dir.file("pics/sub/g.png")));
  d.draw(image("grey.png", QelGraphic::GRAPHIC_PNG, d.dir.file("g.png")));
  d.c->setOpacity(0.5f, OPACITY_FILL);
  d.draw(image("grey.png", QelGraphic::GRAPHIC_PNG, "/g.png"));
  QXElement* root = d.finish();
  std::vector<QXElement*> images = all(root, "image");
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(attr(images[0], "xlink:href"), "./pics/sub/g.png");
  EXPECT_EQ(attr(images[1], "xlink:href"), "g.png");
  EXPECT_EQ(attr(images[2], "xlink:href"), "/g.png");
  // A linked image has no definition and no use, so the opacity stands on the image element
  // itself.
  EXPECT_EQ(attr(images[2], "opacity"), "0.5");
}

}  // namespace images_test

namespace images_test {

// Rendered by rsvg-convert at one pixel per point, embedded and copied images show their sources.
TEST(ImagesRendered, RsvgShowsTheSources) {
  if (!fptest::HaveCommand("rsvg-convert") || !fptest::HaveCommand("compare"))
    GTEST_SKIP() << "librsvg2-bin or imagemagick missing";
  struct Case {
    const char* processing;
    const char* file;
  } cases[] = {{"embed-all", "palette.png"}, {"embed-all", "grey.png"}, {"copy", "palette.png"}, {"copy", "flag.gif"},
               {"link", "grey.png"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.processing) + " " + k.file);
    Doc d(k.processing);
    // Replaces the 600 x 400 canvas of the constructor by the size the image is drawn at, so that
    // the rendering has 40 x 20 pixels and can be compared with the source directly.
    d.c->setCanvasSize(QXLength(40.0f), QXLength(20.0f));
    // A linked image is referred to where it lies, here below the SVG file.
    const bool linked = std::string(k.processing) == "link";
    if (linked) {
      fs::create_directory(d.dir.file("pics"));
      fs::copy_file(kImages + k.file, d.dir.file(std::string("pics/") + k.file));
    }
    d.draw(image(k.file, QelGraphic::GRAPHIC_UNKNOWN, linked ? d.dir.file(std::string("pics/") + k.file) : "*"), 40,
           20, 0, 0);
    d.finish();
    const std::string png = d.dir.file("rendered.png");
    ASSERT_TRUE(fptest::RunCommand("cd " + d.dir.path() + " && rsvg-convert --dpi-x 72 --dpi-y 72 -b white -o " + png +
                                   " " + fptest::ShellQuote(d.file) + " 2>&1")
                    .ok());
    const fptest::CommandOutput psnr =
        fptest::RunCommand("compare -metric PSNR " + fptest::ShellQuote(kImages + k.file) + " " + png + " null: 2>&1");
    // compare prints its figure on the error output, hence the redirection above. Equal pictures
    // give "inf", taken here as a very large value; a message that does not start with a number
    // becomes 0 and fails the limit of 35.
    const double db = psnr.text.rfind("inf", 0) == 0 ? 1e9 : std::atof(psnr.text.c_str());
    EXPECT_GE(db, 35.0) << psnr.text;
  }
}

}  // namespace images_test
