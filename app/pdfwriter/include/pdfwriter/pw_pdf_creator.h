// The program's adapter over the PDF writer for one output: it owns the
// writer handle, turns the PDF settings into the writer's document options,
// opens the output at the size of the first paper page, starts pages with the
// paper page's boxes, sets the page's coordinate system (y down from the top
// of the page, in points), places images, imports pages of existing PDFs,
// keeps the first failure with the writer's message, and finishes the file.
//
// Every operation that calls the writer passes the writer's result through
// SetupError and answers its yes/no; without a writer handle an operation
// answers false at once unless its comment says otherwise. Paths of images
// and imported files are narrow (UTF-8) file-system paths.
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>

#include <unicode/unistr.h>

#include "corelib/qxtempfile.h"
#include "pdfmaker/pl_types.h"

class C_Pdf;
class C_ImpPdf;
class CPWAllPageBounds;
class CPWPdfSettings;

class CPWPdfCreator {
public:
  // Neither is owned; both must outlive the creator. The handle starts null.
  CPWPdfCreator(CPWAllPageBounds* bounds, CPWPdfSettings* settings);
  CPWPdfCreator(const CPWPdfCreator&) = delete;
  CPWPdfCreator& operator=(const CPWPdfCreator&) = delete;
  // Finish with no import handle.
  virtual ~CPWPdfCreator();

  // --- Life cycle ---

  // A new writer handle (5 decimal places) with its fonts prepared; clears the
  // page-tree flag. A handle still held is abandoned first.
  bool Initialize();
  // General, security, open view and information options in this order, each
  // only after the previous succeeded; then, whatever the result, every
  // annotation of imported pages is copied. The chain's result.
  bool SetupDocument();
  // The bytes from the stream's position to its end become a comment line of
  // the file header ("%" + bytes + CR LF). Before OpenPdf.
  bool SetHeaderComment(std::istream& in);
  // Opens the output at the size of paper page 1 (top-left origin) and sets
  // the open action. With linearization set, the writer writes into the
  // creator's temporary file and path becomes the final path. Throws
  // std::out_of_range when there is no paper page.
  bool OpenPdf(const icu::UnicodeString& path);
  // The page tree on the first call, else closes the previous page; then a new
  // page with the boxes of paper page `page`. The result of the page start.
  bool AddPage(int page);
  // Closes the page, the page tree and the file; the result of the last.
  bool ClosePdf();
  // A PDF of `count` empty pages of width x height points at path. The first
  // failure ends it with false.
  bool WriteBlankPdf(const icu::UnicodeString& path, int count, float width, float height);
  // Frees the import handle (when given; *import is cleared), the fonts and
  // the writer handle, which puts the file in place. With a final path the
  // file is then handed to the linearizer. False without a handle.
  bool Finish(C_ImpPdf** import = nullptr);
  // Abandons the handle after a failure: no output file is kept.
  void Abort();

  // --- Settings (called by SetupDocument) ---

  bool SetupGeneral();
  bool SetupSecurity();
  bool SetupOpen();
  bool SetupInfo();
  // Image kinds 0 at quality 80; text and line art compressed by m_bTlComp.
  void SetCompressOption();
  // Every font that may be embedded is.
  bool SetEmbedFontOption();
  // The standard security handler with the two passwords (printable ASCII, at
  // most 32 bytes each) and the permissions of the security settings; RC4
  // before PDF 1.6, AES-128 from it.
  bool SetEncryption(const icu::UnicodeString& user, const icu::UnicodeString& owner);
  void SetPageLayout();
  void SetPageMode();
  bool SetViewPreferences();
  bool SetDocInfo();
  // The open action: page `page` (1-based) shown by magnification index
  // `magnification` (0 DEF, 1 ALL, 2 WIDTH, 3 HEIGTH). Throws std::out_of_range
  // for a page outside the paper.
  void SetOpenAction(int page, int magnification);

  // --- Drawing (the page objects' PDF canvas) ---

  // Components 0..255.
  bool SetStrokeColor(int red, int green, int blue);
  bool SetFillColor(int red, int green, int blue);
  // Ends the path: b, B, s, S, f or n by the three flags. Nothing without a
  // handle (answers true).
  bool Paint(bool fill, bool close, bool stroke);
  bool PaintPath(bool fill, bool close, bool stroke) { return Paint(fill, close, stroke); }
  // cap: PL_LineCapE (0 butt, 1 round, 2 square); kind 0 solid, 1 dotted,
  // 2 dashed; width in points.
  bool SetLineType(int cap, int kind, float width);
  bool SetLinePattern(int cap, int kind, float width) { return SetLineType(cap, kind, width); }
  // The fill alpha (ca) through an extended graphics state.
  bool SetFillOpacity(float opacity);
  // Places an image file at (x, y, width, height) of the page system: embedded
  // when the writer takes it (tested quietly), else through ImportImage.
  bool PutImage(const char* path, float x, float y, float width, float height);
  bool PutImageFile(const char* path, float x, float y, float width, float height) {
    return PutImage(path, x, y, width, height);
  }
  // A two-colour PNG seal mask placed as a stencil in its ink colour and
  // opacity. Not available yet: answers false and records nothing, so callers
  // fall back to placing the file as an ordinary image.
  bool PutImageMask(const char* path, float x, float y, float width, float height);
  // A picture the writer does not take, turned into a one-page PDF by the
  // viewer kit and imported at the rectangle. A picture the kit cannot read
  // records "ImageDocument::openDocument error = ..." and answers false.
  bool ImportImage(const char* path, float x, float y, float width, float height);

  // --- Page import ---

  // Whether the paper PDF can be imported as it is; otherwise mask gets 2
  // (the paper has security) or 4 (the output's version is lower than the
  // paper's). False with mask 0 when the file cannot be opened.
  bool CheckImportable(const char* path, int& mask);
  // Opens a PDF for page import; *import stays null when it cannot be opened.
  bool InitImportImpl(const char* path, C_ImpPdf** import);
  // Places source page `page` (1-based) at (x, y, width, height) of the page
  // system.
  bool DoImport(int page, float x, float y, float width, float height, C_ImpPdf* import);

  // --- Coordinates ---

  // The page system of paper page `page` turned by `rotation` (0, 90, 180,
  // 270): points, y down from the top of the page. Throws std::out_of_range
  // for a page outside the paper.
  bool SetPageTransform(int page, int rotation);
  // The five boxes of paper page `page` on the current page.
  void SetPageBoxes(int page);
  // "1.0" .. "1.7" give 0 .. 7 (the writer's PL_Version); anything else 6.
  static int GetPdfVersionIndex(const icu::UnicodeString& text);

  // --- Errors ---

  // True for code 0. Otherwise, unless quiet, keeps the first failure: its
  // code and the writer's message followed by detail (a code without a
  // message is kept with a text naming the code). False.
  bool SetupError(PL_ERROR code, const icu::UnicodeString& detail = icu::UnicodeString());
  // A failure was recorded (a code, or a text an operation set).
  bool HasError() const { return m_nErrorCode != 0 || !m_strError.isEmpty(); }
  const icu::UnicodeString& GetError() const { return m_strError; }
  int32_t GetErrorCode() const { return m_nErrorCode; }
  C_Pdf* GetPdf() const { return m_pPdf; }
  // The name of the temporary file written when the output is linearized.
  icu::UnicodeString GetTempFileName() const;

  // Rewrites the finished file at source into dest for fast web view with the
  // output's password; false with error set on failure. Set by the linearizer
  // gateway; while none is set, a linearized output fails with a message and
  // the plain file is put at the final path.
  using LinearizeHook = std::function<bool(const icu::UnicodeString& source, const icu::UnicodeString& dest,
                                           const icu::UnicodeString& password, icu::UnicodeString& error)>;
  static void SetLinearizeHook(LinearizeHook hook);

  CPWPdfSettings* m_pSettings;
  CPWAllPageBounds* m_pBounds;
  C_Pdf* m_pPdf = nullptr;
  int32_t m_nErrorCode = 0;
  icu::UnicodeString m_strError;
  bool m_bQuiet = false;
  bool m_bPagesCreated = false;
  icu::UnicodeString m_strFinalPath;
  QXCommonNS::QXTempFile m_tempFile;

private:
  bool Linearize();
};

// A length in a unit read back in twips, truncated.
int ToInternalLength(double value, int32_t unit);
