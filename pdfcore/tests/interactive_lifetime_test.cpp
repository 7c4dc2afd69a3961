// What a page hands out (annotations, their fields, actions, appearances) used after the
// page is gone; the sanitizer build shows any read of the freed page context.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content_render.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdfform.h"
#include "interactive_support.h"

namespace interactive_lifetime_test {

using namespace QXPDFNS;
using interactive_test::Doc;
using interactive_test::utf8;

const std::filesystem::path kTests = std::filesystem::path(FORMPEN_SOURCE_DIR) / "pdfcore/tests/data";
const std::filesystem::path kData = kTests / "interactive";

std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// What an annotation says by value (its field, its default appearance), and with links the
// plain pointers to others of the page's objects (in-reply-to, pop-up parent, field parent
// and widget), which become null once the page is gone.
std::string describe(QXPDFAnnotation* a, bool links = true) {
  std::string out = utf8(a->getTypeName()) + " " + num(a->getRect().left) + "," + num(a->getRect().bottom);
  out += " ap=" + std::to_string(a->getAppearanceSize(QXPDFName(QXPDFN_N)));
  if (QXPtr<QXPDFForm> form = a->getAppearance(QXPDFName(QXPDFN_N), 0)) out += " bbox=" + num(form->getBBox().right);
  const QXPDFDefaultAppearance* da = nullptr;
  if (auto* w = dynamic_cast<QXPDFAnnotationWidget*>(a)) {
    da = &w->getDefaultAppearanceRecord();
    for (QXPDFField* f = w->getField(); f; f = links ? f->getParent() : nullptr) {
      out += " field=" + utf8(f->getFullyQualifiedName());
      if (links && f->getWidget()) out += " widget=" + std::to_string(f->getWidget()->getObjectId().getObjectNum());
    }
    if (w->getAction()) out += " action=" + utf8(w->getAction()->getActionType().toQXString());
  }
  if (auto* f = dynamic_cast<QXPDFAnnotationFreeText*>(a)) da = &f->getDefaultAppearanceRecord();
  if (da) {
    const QXPDFGraphicState::TextState& t = da->content->getGraphicState().getTextState();
    out += " da=" + da->appearance + " size=" + num(t.fontSize) + " font=" + (t.font ? "yes" : "no");
    const auto& fill = da->content->getGraphicState().getColor().nonstroke;
    if (fill) out += " fill=" + std::to_string(fill->getRGB());
  }
  if (auto* m = dynamic_cast<QXPDFAnnotationMarkup*>(a)) {
    if (links && m->getInReplyTo()) out += " irt=" + std::to_string(m->getInReplyTo()->getObjectId().getObjectNum());
    if (m->getPopup()) out += " popup=" + std::to_string(m->getPopup()->getObjectId().getObjectNum());
  }
  if (auto* p = dynamic_cast<QXPDFAnnotationPopup*>(a)) {
    if (links && p->getParent()) out += " parent=" + std::to_string(p->getParent()->getObjectId().getObjectNum());
  }
  if (auto* l = dynamic_cast<QXPDFAnnotationLink*>(a)) {
    if (l->getAction()) out += " action=" + utf8(l->getAction()->getActionType().toQXString());
    if (l->getUriAction()) out += " uri";
  }
  return out;
}

// Every annotation of every page, each page dropped once its annotations are read; the
// descriptions read while the page lived and afterwards.
struct Collected {
  std::vector<QXPtr<QXPDFAnnotation>> annotations;
  std::vector<std::string> before;
};

Collected collect(QXPDF& pdf) {
  Collected c;
  for (int n = 1; n <= pdf.getPageCount(); ++n) {
    QXPtr<QXPDFPage> page = pdf.getPage(n);
    if (!page) continue;
    for (int i = 0; i < page->getAnnotationCount(); ++i) {
      QXPtr<QXPDFAnnotation> a = page->getAnnotation(i);
      if (!a) continue;
      c.annotations.push_back(a);
      c.before.push_back(describe(a.get(), false));
    }
  }
  return c;
}

// The generated form and annotation files: every annotation, fields and appearances
// included, reads the same after its page is gone, and goes after it soundly.
TEST(QXPDFLifetime, AnnotationsOutliveTheirPage) {
  for (const char* stem : {"rl_form", "lo_form", "pk_forms", "pk_annots", "pk_actions"}) {
    SCOPED_TRACE(stem);
    Doc d(Doc::Bytes(), pdfcore_test::slurp(kData / (std::string(stem) + ".pdf")));
    ASSERT_EQ(d.result, 0);
    Collected c = collect(*d.pdf);
    if (std::string(stem) != "pk_actions") { ASSERT_FALSE(c.annotations.empty()); }
    int widgets = 0, appearances = 0;
    for (size_t i = 0; i < c.annotations.size(); ++i) {
      QXPDFAnnotation* a = c.annotations[i].get();
      EXPECT_EQ(describe(a, false), c.before[i]);
      describe(a);
      if (auto* w = dynamic_cast<QXPDFAnnotationWidget*>(a)) {
        ++widgets;
        // The interpreter that played /DA has ended: asked again it gives nothing.
        EXPECT_FALSE(w->getDefaultAppearanceRecord().content->nextOperator(0xFFFFFFFFu));
      }
      if (a->getAppearanceSize(QXPDFName(QXPDFN_N)) > 0) ++appearances;
    }
    if (std::string(stem) == "rl_form" || std::string(stem) == "lo_form") {
      EXPECT_EQ(widgets, 6);
      EXPECT_GT(appearances, 0);
      EXPECT_NE(c.before[0].find(" da="), std::string::npos) << c.before[0];
      EXPECT_NE(c.before[0].find(" field="), std::string::npos) << c.before[0];
    }
    // The page's context is gone; the annotations go last (this was the fault).
    c.annotations.clear();
  }
}

// What an image operator makes of its data, masks included.
std::string imageOutput(QXPDFOperator* op) {
  auto* image = dynamic_cast<QXPDFOperatorXObjectImage*>(op);
  if (!image) return "";
  std::string out = std::to_string(image->getWidth()) + "x" + std::to_string(image->getHeight()) + " kind=" +
                    std::to_string(image->getResultStreamType());
  if (QXPDFBuffer* data = image->getResultStream()) out += " bytes=" + std::to_string(data->size());
  for (QXPtr<QXPDFOperatorXObjectImage> mask : {image->getExplicitMask(), image->getSoftMask()}) {
    if (mask) out += " mask=" + std::to_string(mask->getWidth());
  }
  return out;
}

// The operators of pages (fonts, images and their masks, forms, shadings, inline images)
// read the same once the content and its page are gone, and images make their output then.
TEST(QXPDFLifetime, OperatorsOutliveTheirContentAndPage) {
  int images = 0, operators = 0;
  for (const char* file : {"content/reportlab.pdf", "content/shading.pdf", "content/state.pdf", "images/colorkey.pdf",
                           "images/indexed.pdf", "images/jpeg.pdf", "images/smask.pdf", "images/sep.pdf"}) {
    ASSERT_TRUE(std::filesystem::exists(kTests / file));
    SCOPED_TRACE(file);
    Doc d(Doc::Bytes(), pdfcore_test::slurp(kTests / file));
    ASSERT_EQ(d.result, 0);
    std::vector<QXPtr<QXPDFOperator>> ops;
    std::vector<std::string> before;
    for (int n = 1; n <= d.pdf->getPageCount(); ++n) {
      QXPtr<QXPDFPage> page = d.pdf->getPage(n);
      if (!page) continue;
      QXPtr<QXPDFContent> content = page->beginContent();
      try {
        while (QXPtr<QXPDFOperator> op = content->nextOperator(0x3FFFF)) {
          ops.push_back(op);
          before.push_back(content_render::render(op.get()));
        }
      } catch (const QXPDFError& e) {
        EXPECT_EQ(e.code, 235);
      }
    }
    for (size_t i = 0; i < ops.size(); ++i) {
      EXPECT_EQ(content_render::render(ops[i].get()), before[i]) << i;
      // The image's output is made only now, without its page.
      const std::string output = imageOutput(ops[i].get());
      if (output.empty()) continue;
      ++images;
      EXPECT_NE(output.find(" bytes="), std::string::npos) << output;
      EXPECT_EQ(imageOutput(ops[i].get()), output);
    }
    operators += static_cast<int>(ops.size());
  }
  EXPECT_GT(images, 3);
  EXPECT_GT(operators, 100);
}

// The document lets go of the samples it decoded for an image's result, and hands a result too
// large to be cached over to the caller rather than keeping it; the page's content reader
// decodes an image only when its data are asked for.
TEST(QXPDFLifetime, ImageSamplesAndLargeResultsAreNotKept) {
  constexpr int side = 8192;  // 64 MB of gray samples
  auto image = [](int width, int height, const std::string& samples) {
    const std::string data = pdfcore_test::deflate(samples);
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  Doc d("", "/Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R",
        {"<< /Length 27 >>\nstream\nq 10 0 0 10 0 0 cm /Im Do Q\nendstream",
         image(side, side, std::string(size_t(side) * side, '\0')), image(2, 1, "\x10\x20")});
  ASSERT_EQ(d.result, 0);
  auto streamOf = [&](uint32_t number) {
    QXPDFObjectPtr o = d.main()->resolve(QXPDFObjectPtr(new QXPDFObjectIndirect(QXPDFObjectIdPair(number, 0))));
    return QXPtr<QXPDFObjectStream>(o && o->isStream() ? static_cast<QXPDFObjectStream*>(o.get()) : nullptr);
  };
  QXPtr<QXPDFObjectStream> large = streamOf(5), small = streamOf(6);
  ASSERT_TRUE(large && small);
  // A small result is cached; the samples behind it are not.
  QXPDFBuffer* smallResult = d.impl()->getResultStream(small.get(), true);
  ASSERT_TRUE(smallResult && smallResult->size() > 0);
  EXPECT_FALSE(small->isDecoded());
  EXPECT_EQ(d.impl()->getResultStream(small.get(), true), smallResult);
  // A large one is the caller's alone once handed over.
  QXPtr<QXPDFBuffer> result = d.impl()->takeResultStream(large.get(), true);
  ASSERT_TRUE(result);
  EXPECT_GT(result->size(), int64_t(side) * side);
  EXPECT_EQ(result->getRefCount(), 1);
  EXPECT_FALSE(large->isDecoded());
  // The content reader gives the image undecoded; one that nobody holds when the content ends
  // is never decoded.
  QXPtr<QXPDFPage> page = d.pdf->getPage(1);
  ASSERT_TRUE(page);
  QXPtr<QXPDFContent> content = page->beginContent();
  QXPtr<QXPDFObjectStream> shown;
  int images = 0;
  while (QXPtr<QXPDFOperator> op = content->nextOperator(QXPDFOperator::XObjectImage)) {
    auto* im = dynamic_cast<QXPDFOperatorXObjectImage*>(op.get());
    ASSERT_TRUE(im);
    ++images;
    shown = im->getStreamObject();
    EXPECT_EQ(im->getWidth(), side);
    EXPECT_FALSE(im->isStencilMask());
    EXPECT_FALSE(shown->isDecoded());
  }
  content = nullptr;
  EXPECT_EQ(images, 1);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->isDecoded());
}

// A page whose annotations point at each other and at actions the document keeps.
struct Linked : Doc {
  Linked()
      : Doc("/AcroForm << /Fields [11 0 R] /DA (/Helv 0 Tf 0 g) >>", "/Resources << /Font << /Helv 12 0 R >> >> /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 13 0 R]",
            {
                "<< /Subtype /Text /Rect [0 0 1 1] /IRT 6 0 R /Popup 5 0 R >>",                              // 4
                "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>",                                       // 5
                "<< /Subtype /FreeText /Rect [0 0 1 1] /DA (/Helv 9 Tf 0 0 1 rg) >>",                       // 6
                "<< /Subtype /Link /Rect [0 0 1 1] /A 16 0 R >>",                                         // 7
                "<< /Subtype /Screen /Rect [0 0 1 1] /A 14 0 R >>",                                          // 8
                "<< /Subtype /Widget /Rect [2 2 8 8] /FT /Tx /T (inner) /Parent 11 0 R /DA (/Helv 7 Tf 1 0 0 rg) >>",  // 9
                "<< /S /URI /URI (http://pa/) >>",                                                           // 10
                "<< /T (outer) /Kids [9 0 R] >>",                                                            // 11
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",                                    // 12
                "<< /Subtype /Link /Rect [0 0 1 1] /A 17 0 R >>",                                         // 13
                "<< /S /Rendition /OP 0 /AN 8 0 R >>",                                                       // 14
                "<< /Font << /Other 12 0 R >> >>",                                                           // 15
                "<< /S /Hide /T [6 0 R 9 0 R] /Next 14 0 R >>",                                              // 16
                "<< /S /SubmitForm /F (http://x/) /Fields [9 0 R] >>",                                       // 17
            }) {}
};

// Back pointers into the page's caches, and document-kept actions that name the page's
// annotations and fields: sound after the page goes, and through a second page.
TEST(QXPDFLifetime, LinkedObjectsOutliveTheirPage) {
  Linked d;
  ASSERT_EQ(d.result, 0);
  std::vector<QXPtr<QXPDFAnnotation>> held;
  std::vector<std::string> before, values;
  {
    QXPtr<QXPDFPage> page = d.pdf->getPage(1);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->getAnnotationCount(), 7);
    for (int i = 0; i < 7; ++i) {
      held.push_back(page->getAnnotation(i));
      ASSERT_TRUE(held.back()) << i;
      before.push_back(describe(held.back().get()));
      values.push_back(describe(held.back().get(), false));
    }
  }
  auto* text = static_cast<QXPDFAnnotationText*>(held[0].get());
  auto* popup = static_cast<QXPDFAnnotationPopup*>(held[1].get());
  auto* widget = static_cast<QXPDFAnnotationWidget*>(held[5].get());
  EXPECT_NE(before[0].find("irt=6 popup=5"), std::string::npos) << before[0];
  EXPECT_NE(before[1].find("parent=4"), std::string::npos) << before[1];
  EXPECT_NE(before[2].find("size=9 font=yes fill=255"), std::string::npos) << before[2];
  EXPECT_NE(before[5].find("field=outer.inner widget=9 field=outer da="), std::string::npos) << before[5];
  // Held objects keep what they hold by value; their plain pointers into the page's
  // caches are null now that the caches are gone.
  for (size_t i = 0; i < held.size(); ++i) {
    const std::string now = describe(held[i].get());
    EXPECT_EQ(now, describe(held[i].get(), false)) << i;
    EXPECT_EQ(now, values[i]) << i;
  }
  EXPECT_EQ(text->getInReplyTo(), nullptr);
  EXPECT_EQ(text->getPopup(), popup);
  EXPECT_EQ(popup->getParent(), nullptr);
  ASSERT_TRUE(widget->getField());
  EXPECT_EQ(widget->getField()->getParent(), nullptr);
  EXPECT_EQ(widget->getField()->getWidget(), nullptr);
  EXPECT_EQ(utf8(widget->getField()->getFullyQualifiedName()), "outer.inner");
  EXPECT_NE(describe(widget).find("size=7 font=yes fill=16711680"), std::string::npos) << describe(widget);

  // The actions live in the document, read once through the first page: asked through a
  // new page, what they name is alive, its values whole and its links into the first
  // page's caches null.
  auto checkActions = [&](QXPDFPage& page) {
    auto link = QXPtr<QXPDFAnnotationLink>(page.getAnnotation(3).get());
    ASSERT_TRUE(link && link->getAction());
    auto* hide = dynamic_cast<QXPDFActionHide*>(link->getAction());
    ASSERT_TRUE(hide && hide->getAnnots());
    ASSERT_EQ(hide->getAnnots()->size(), 2u);
    EXPECT_NE(describe((*hide->getAnnots())[0].get()).find("size=9 font=yes fill=255"), std::string::npos);
    EXPECT_NE(describe((*hide->getAnnots())[1].get()).find("field=outer.inner da="), std::string::npos);
    ASSERT_EQ(hide->getNext()->size(), 1u);
    auto* rendition = dynamic_cast<QXPDFActionRendition*>((*hide->getNext())[0].get());
    ASSERT_TRUE(rendition && rendition->data()->screen);
    EXPECT_EQ(rendition->data()->screen->getObjectId().getObjectNum(), 8u);
    EXPECT_EQ(rendition->data()->screen->getAnnotationType(), QXPDFN_Screen);
    auto submit = QXPtr<QXPDFAnnotationLink>(page.getAnnotation(6).get());
    auto* form = submit ? dynamic_cast<QXPDFActionSubmitForm*>(submit->getAction()) : nullptr;
    ASSERT_TRUE(form && form->getFields() && !form->getFields()->empty());
    for (const auto& f : *form->getFields()) {
      EXPECT_EQ(utf8(f->getFullyQualifiedName()), "outer");
      EXPECT_EQ(f->getParent(), nullptr);
      ASSERT_TRUE(f->getKids());
      for (const auto& kid : *f->getKids()) {
        EXPECT_EQ(utf8(kid->getFullyQualifiedName()), "outer.inner");
        EXPECT_EQ(kid->getParent(), nullptr);
      }
    }
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QXPtr<QXPDFPage> page = d.pdf->getPage(1);
    ASSERT_TRUE(page);
    checkActions(*page);
  }
  // The form read in the document's context alongside: its field is whole too.
  QXPtr<QXPDFAcroForm> form = d.pdf->getAcroForm();
  ASSERT_TRUE(form && form->getFields()->size() == 1u);
  EXPECT_EQ(utf8((*form->getFields())[0]->getFullyQualifiedName()), "outer");
  ASSERT_TRUE((*form->getFields())[0]->getKids());
  EXPECT_EQ((*(*form->getFields())[0]->getKids())[0]->getParent(), (*form->getFields())[0].get());
  held.clear();
}

// The page's resources are pushed for /DA only while it plays: resources pushed before the
// annotations are read are innermost again afterwards.
TEST(QXPDFLifetime, DefaultAppearanceLeavesTheResourceStack) {
  Linked d;
  ASSERT_EQ(d.result, 0);
  QXPtr<QXPDFPage> page = d.pdf->getPage(1);
  ASSERT_TRUE(page);
  QXPDFPageImpl* context = page->getContext();
  QXPtr<QXPDFObjectDictionary> own(const_cast<QXPDFObjectDictionary*>(d.object(context, 15)));
  ASSERT_TRUE(own);
  context->pushResources(own);
  EXPECT_EQ(page->getAnnotationCount(), 7);
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(page->getAnnotation(i));
  QXPtr<QXPDFObjectDictionary> fonts = context->findResource(QXPDFName(QXPDFN_Font));
  ASSERT_TRUE(fonts);
  EXPECT_TRUE(fonts->get(QXName(UnicodeString(u"Other"))));
  context->popResources();
  fonts = context->findResource(QXPDFName(QXPDFN_Font));
  ASSERT_TRUE(fonts);
  EXPECT_TRUE(fonts->get(QXName(UnicodeString(u"Helv"))));
}

}  // namespace interactive_lifetime_test
