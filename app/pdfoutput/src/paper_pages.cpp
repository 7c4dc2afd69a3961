// The paper read for output through the page-view kit's document.
#include <cairo-pdf.h>

#include "pagectl/pdfctrl_document.h"
#include "pdfoutput/document_pdf_output.h"

namespace {

class KitPaperPages : public CPWPaperPages {
public:
  // On failure the document's message is appended to error, not assigned, so pass an empty string.
  bool Open(const std::string& path, const std::string& password, std::string& error) {
    const icu::UnicodeString none;
    if (m_doc.openDocument(icu::UnicodeString::fromUTF8(path), icu::UnicodeString::fromUTF8(password), 0, none,
                           none, none))
      return true;
    m_doc.getErrorMessage().toUTF8String(error);
    return false;
  }

  int32_t GetPageCount() const override { return m_doc.getPageCount(); }

  bool GetPageBox(int32_t page, int32_t kind, float box[4]) const override {
    const Viewkit::FloatRect r = m_doc.getPageBox(page, kind);
    // An empty or inverted box answers false and leaves the caller's array untouched.
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return false;
    box[0] = r.left, box[1] = r.top, box[2] = r.right, box[3] = r.bottom;
    return true;
  }

  int32_t GetPageRotation(int32_t page) const override { return m_doc.getOriginalPageRotation(page); }

  bool MakePdfPage(int32_t page, const std::string& path, std::string& error) override {
    // Pages count from 1, and the last valid number is the page count itself.
    if (page < 1 || page > m_doc.getPageCount()) {
      error = "no such page";
      return false;
    }
    // Drawn as the file has it: the kit's current rotation is the file's own
    // in a document opened for output.
    const SIZE size = m_doc.getRotationPageSize(page);
    // Cairo measures PDF surfaces in points, and the division takes the size as twentieths of a
    // point: 11900 becomes 595.
    const double width = size.cx / 20.0, height = size.cy / 20.0;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
    // Cairo returns an error surface rather than null, so the status has to be asked, and even a
    // failed surface is destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(cairo_surface_status(surface));
      cairo_surface_destroy(surface);
      return false;
    }
    // The version must be set before anything is drawn on the surface.
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
    cairo_t* cr = cairo_create(surface);
    const bool drawn = m_doc.drawPage(page, cr, POINT{0, 0}, 1.0, 72.0, false, m_doc.getOriginalPageRotation(page));
    cairo_show_page(cr);
    // The status is read while the context still exists. Finishing the surface then writes out the
    // rest of the file, which can fail in its own right, so the surface is asked too unless an
    // earlier error is already held.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // Both results are judged after the cairo objects are released, so no failure path leaks them.
    // A failed drawing takes precedence over a cairo error in the message.
    if (!drawn) {
      error = "the page cannot be drawn";
      return false;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(status);
      return false;
    }
    return true;
  }

  bool OutputBookmarks(C_Pdf* pdf, const std::vector<int32_t>& outputPages) override {
    return m_doc.outputBookmarks(pdf, outputPages);
  }

private:
  Viewkit::PDFCtrlDocument m_doc;
};

}  // namespace

// The caller owns the result; null means the document did not open and error has the reason.
std::unique_ptr<CPWPaperPages> OpenPaperPages(const std::string& path, const std::string& password,
                                              std::string& error) {
  auto pages = std::make_unique<KitPaperPages>();
  if (!pages->Open(path, password, error)) return nullptr;
  return pages;
}
