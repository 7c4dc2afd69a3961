// A generated 500-page form file (four text fields, a link and a note per page, one
// outline item per page): every annotation, field and outline item through QXPDF, against
// "qpdf --json" (acroform, outlines and pages) on the same file. Both sides run as whole
// processes (ours: this program again, with --read FILE), alternately; prints the medians
// and the time ratio ours / qpdf against its goal.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fptest/assemble_pdf.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfdestination.h"
#include "pdfcore/qxpdfpage.h"
#include "../common/bench_run.h"
#include "pdf_file.h"

using namespace QXPDFNS;

namespace {

// Run without arguments, the program builds the form file in memory, writes it to a temporary
// folder and times child processes over it. Our child walks pages, then form fields, then the
// outline, and checks the totals against the same constants that built the file. A child that
// reads too little therefore exits with 1 instead of giving a fast time.
constexpr int kPages = 500;
// The block layout in FormPdf has room for exactly four widgets. With five, the last would take
// object b + 6, which the link then overwrites.
constexpr int kFieldsPerPage = 4;

const std::string& Folder() { return fpbench::TempFolder("pdfcore_interactive_bench"); }

// Objects: 1 catalog, 2 pages, 3 outlines, 4 form; per page p (from 0) a block of 8:
// page, contents, four widgets, link, outline item.
std::string FormPdf() {
  // Object n is stored at bodies[n - 1]. Page 0 has b = 5: page 5, contents 6, widgets 7 to 10,
  // link 11, outline item 12.
  std::vector<std::string> bodies(4 + 8 * kPages);
  auto base = [](int p) { return 5 + 8 * p; };
  std::string kids, fields;
  for (int p = 0; p < kPages; ++p) {
    const int b = base(p);
    kids += std::to_string(b) + " 0 R ";
    std::string annots;
    for (int f = 0; f < kFieldsPerPage; ++f) {
      const int w = b + 2 + f;
      annots += std::to_string(w) + " 0 R ";
      fields += std::to_string(w) + " 0 R ";
      // Field and widget share one dictionary, so the same reference goes into both /Annots and
      // /Fields. Page 3, field 2 gets the name p3f2, the value 32 and a /Rect from y 620 to 640.
      bodies[w - 1] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (p" + std::to_string(p) + "f" + std::to_string(f) +
                      ") /V (value " + std::to_string(p * 10 + f) + ") /Rect [72 " + std::to_string(700 - 40 * f) +
                      " 300 " + std::to_string(720 - 40 * f) + "] /F 4 /DA (/Helv 10 Tf 0 g) /P " + std::to_string(b) +
                      " 0 R >>";
    }
    // The note is written directly into the array and takes no object number, which keeps the
    // block at eight.
    annots += std::to_string(b + 6) + " 0 R << /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>";
    bodies[b - 1] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(b + 1) +
                    " 0 R /Annots [" + annots + "] >>";
    bodies[b] = "<< /Length 0 >>\nstream\n\nendstream";
    // Each link goes to the next page, and the last page's link wraps round to the first, so every
    // target exists.
    bodies[b + 5] = "<< /Type /Annot /Subtype /Link /Rect [72 100 200 120] /Border [0 0 0] /Dest [" +
                    std::to_string(base((p + 1) % kPages)) + " 0 R /Fit] >>";
    std::string item = "<< /Title (Page " + std::to_string(p + 1) + ") /Parent 3 0 R /Dest [" + std::to_string(b) +
                       " 0 R /XYZ 0 792 0]";
    // The first item has no /Prev and the last no /Next; the missing /Next is what ends the
    // sibling walk in Read.
    if (p > 0) item += " /Prev " + std::to_string(base(p - 1) + 7) + " 0 R";
    if (p + 1 < kPages) item += " /Next " + std::to_string(base(p + 1) + 7) + " 0 R";
    bodies[b + 6] = item + " >>";
  }
  bodies[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /AcroForm 4 0 R >>";
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  // The outline is flat: /First is object 12 and /Last is object 4004, the last body.
  bodies[2] = "<< /Type /Outlines /First " + std::to_string(base(0) + 7) + " 0 R /Last " +
              std::to_string(base(kPages - 1) + 7) + " 0 R /Count " + std::to_string(kPages) + " >>";
  bodies[3] = "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>";
  return fptest::AssemblePdf(bodies, "%PDF-1.7\n");
}

// Returns 0 only when everything was found. A bad link stops it at once, while a bad field or
// outline item just goes uncounted and makes the total fall short.
int Read(const char* path) {
  fpbench::PdfFile file(path);
  QXPtr<QXPDF>& pdf = file.pdf;
  try {
    if (file.begin() != 0) return 1;
    int annotations = 0, fields = 0, items = 0;
    for (int p = 1; p <= pdf->getPageCount(); ++p) {
      QXPtr<QXPDFPage> page = pdf->getPage(p);
      for (int i = 0; i < page->getAnnotationCount(); ++i) {
        QXPtr<QXPDFAnnotation> a = page->getAnnotation(i);
        if (!a) return 1;
        ++annotations;
        if (auto* link = dynamic_cast<QXPDFAnnotationLink*>(a.get())) {
          // The file gives links a /Dest and no action dictionary, yet a go-to action is expected
          // here. Page numbers start at 1, so 0 means the target was not found.
          auto* go = dynamic_cast<QXPDFActionGoTo*>(link->getAction());
          if (!go || !go->getDestination() || go->getDestination()->getPageNumber(*pdf) == 0) return 1;
        }
      }
    }
    QXPtr<QXPDFAcroForm> form = pdf->getAcroForm();
    for (const auto& f : *form->getFields()) {
      fields += f->getWidget() && !f->getFullyQualifiedName().empty() ? 1 : 0;
    }
    QXPtr<QXPDFDocumentOutline> outline = pdf->getDocumentOutline();
    // Following siblings alone reaches every item, as none has children.
    for (QXPDFOutlineItem* i = outline->getTopItem()->getFirstChildItem(); i; i = i->getNextItem()) {
      auto* go = dynamic_cast<QXPDFActionGoTo*>(i->getAction());
      if (go && go->getDestination() && go->getDestination()->getPageNumber(*pdf) > 0) ++items;
    }
    std::printf("%d annotations, %d fields, %d outline items\n", annotations, fields, items);
    // Expects 3000 annotations (four widgets, a link and a note on each page), 2000 fields and 500
    // items.
    return annotations == kPages * (kFieldsPerPage + 2) && fields == kPages * kFieldsPerPage && items == kPages ? 0 : 1;
  } catch (const QXPDFError&) {
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the file is made, or each child would start a benchmark of its own.
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return Read(argv[2]);
  const std::string file = Folder() + "/form.pdf";
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // child opens it.
  std::ofstream(file, std::ios::binary) << FormPdf();
  const std::string self = fpbench::Self();
  constexpr int kRounds = 7;
  fpbench::Rounds rounds;
  const bool ok = rounds.Run(
      kRounds, [&](bool& k) { return fpbench::Seconds({self, "--read", file}, k, fpbench::kNoStdout); },
      [&](bool& k) {
        return fpbench::Seconds(
            {"qpdf", "--json=2", "--json-key=acroform", "--json-key=outlines", "--json-key=pages", file}, k,
            fpbench::kNoStdout);
      });
  if (ok) {
    const std::string what = std::to_string(kPages) + " pages, every annotation, field and outline item:";
    // The goal: the cost this reading had before every field's missing font made a stand-in.
    fpbench::Report(what.c_str(), "qpdf --json", rounds, fpbench::Footing::kProcesses, 0.37,
                    "the peer also writes what it reads as JSON; ours reads each item into its object");
  } else {
    std::fprintf(stderr, "the library or qpdf failed\n");
  }
  fpbench::RemoveTempFolder(Folder());
  // The status tells whether the runs worked, not whether the goal was met.
  return ok ? 0 : 1;
}
