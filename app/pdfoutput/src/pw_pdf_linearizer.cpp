/*
 * Rewrites a PDF file in linearized form through the PDF_Linearizer library and turns each known
 * failure into a message from the string resources. Install registers a hook with CPWPdfCreator,
 * and each hook call runs Linearize on a new object. Failures arrive by three routes, the state
 * set on opening, the result of the rewrite and exceptions, and the text ends up in m_strError,
 * which the hook copies out.
 */
#include "pdfoutput/pw_pdf_linearizer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fastview/pdf_linearizer.h"
#include "pdfwriter/pw_pdf_creator.h"
#include "foundation/resource_strings.h"

using icu::UnicodeString;

namespace {

// File names and passwords reach the library as UTF-8 bytes.
std::string Bytes(const UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  return s;
}

UnicodeString Message(unsigned int id) { return FormpenLoadString(id); }

// Puts the number behind the general failure text, so 5 adds "(ErrNo=5)".
UnicodeString WithErrorNumber(int n) {
  const std::string text = Bytes(Message(22351));
  char number[32];
  std::snprintf(number, sizeof number, "(ErrNo=%d)", n);
  return UnicodeString::fromUTF8(text + number);
}

}  // namespace

bool CPWPdfLinearizer::Linearize(const UnicodeString& source, const UnicodeString& dest,
                                 const UnicodeString& password) {
  using namespace PDF_Linearizer;
  try {
    // The library reads the source through a stream and cannot tell that the
    // destination names the same file (by another spelling or a link).
    std::error_code ec;
    // The error_code overload does not throw for a missing file: a destination that does not exist
    // yet compares as false and the work goes on.
    if (std::filesystem::equivalent(Bytes(source), Bytes(dest), ec) && !ec) {
      m_strError = Message(22351);
      return false;
    }
    std::ifstream in(Bytes(source), std::ios::binary);
    const std::string pw = Bytes(password);
    // The constructor reports through state, so it is checked before any rewriting. The stream and
    // password are declared ahead of lin and therefore outlive it.
    PDFSTATE state = PDFSTATE_OPENED;
    CPDFLinearizer lin(in, state, pw.c_str());
    if (state == PDFSTATE_OPENED) {
      const std::string out = Bytes(dest);
      switch (lin.DoLinearizePDF(out.c_str())) {
        case PDFLINEARIZE_DONE:
          return true;
        case PDFLINEARIZE_GROUPING_FAILED:
          m_strError = Message(22351);
          break;
        case PDFLINEARIZE_WRITE_FAILED:
          m_strError = Message(22352);
          break;
        case PDFLINEARIZE_ENCRYPTION_REJECTED:
          m_strError = Message(22353);
          break;
        default:
          break;
      }
      return false;
    }
    switch (state) {
      case PDFSTATE_UNSUPPORTED_VERSION: m_strError = Message(22347); break;
      case PDFSTATE_NOT_PDF: m_strError = Message(22346); break;
      // An already linearized source counts as a failure and shares its message with a failed
      // grouping.
      case PDFSTATE_LINEARIZED: m_strError = Message(22351); break;
      case PDFSTATE_SECURITY_ERROR: m_strError = Message(22348); break;
      case PDFSTATE_PASSWORD_ERROR: m_strError = Message(22350); break;
      default: break;
    }
    return false;
  } catch (PDFLinearizeErr n) {
    m_strError = WithErrorNumber(static_cast<int>(n));
  } catch (...) {
    // Also catches exceptions from the path and string conversions above, not just the library's.
    m_strError = WithErrorNumber(PDFLINEARIZE_ERR_OTHER);
  }
  return false;
}

void CPWPdfLinearizer::Install() {
  CPWPdfCreator::SetLinearizeHook([](const UnicodeString& source, const UnicodeString& dest,
                                     const UnicodeString& password, UnicodeString& error) {
    CPWPdfLinearizer lin;
    const bool ok = lin.Linearize(source, dest, password);
    // The caller's error text is written only on failure.
    if (!ok) error = lin.m_strError;
    return ok;
  });
}
