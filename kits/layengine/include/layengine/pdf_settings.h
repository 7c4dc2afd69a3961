// The PDF output settings of a formatting run, as the PDF device reads them.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

namespace QelEngine {

class PDFSettings {
public:
  // 0 to 4: PDF 1.3 to 1.7; then the PDF/X conformance levels.
  enum PDFVERSION : int32_t {
    PDF13 = 0, PDF14 = 1, PDF15 = 2, PDF16 = 3, PDF17 = 4,
    PDFX1a_2001 = 5, PDFX3_2002 = 6, PDFX1a_2003 = 7, PDFX3_2003 = 8, PDFX4_2008 = 9,
  };
  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit, 3 AES 256-bit.
  enum ENCRYPTLEVEL : int32_t { ENCRYPT_40 = 0, ENCRYPT_128 = 1, ENCRYPT_AES128 = 2, ENCRYPT_AES256 = 3 };
  // Fonts embedded: 0 only those listed, 1 all, 2 all with the standard fonts.
  enum EMBEDALLFONT : int32_t { EMBED_LISTED = 0, EMBED_ALL = 1, EMBED_ALL_STANDARD = 2 };
  // RGB colours as written: 0 unchanged, 1 black as gray, 2 grays as gray, 3 all gray, 4 CMYK.
  enum RGBCONVERSION : int32_t { RGB_NONE = 0, RGB_BLACK = 1, RGB_GRAYS = 2, RGB_ALL_GRAY = 3, RGB_CMYK = 4 };

  // Image compression of the writer's single option: 0 automatic, 1 JPEG, 2 Flate.
  enum IMAGECOMPRESSION : int32_t { IMAGE_AUTO = 0, IMAGE_JPEG = 1, IMAGE_FLATE = 2 };

  // The plain version (0 to 4) a conformance level is based on.
  static int32_t getPDFBaseVersion(int32_t version);
  static bool isPDFX(int32_t version) { return version >= PDFX1a_2001 && version <= PDFX4_2008; }
  // Transparency groups and soft masks: PDF 1.4 and later, PDF/X-4.
  static bool isSupportTransparency(int32_t version);
  // Passwords and permissions: not under PDF/X.
  static bool isControlPermission(int32_t version) { return !isPDFX(version); }

  int32_t getPDFVersion() const { return m_version; }
  void setPDFVersion(int32_t v) { m_version = v; }

  // Encryption: off unless a password is given.
  int32_t getEncryptLevel() const { return m_encryptLevel; }
  void setEncryptLevel(int32_t level) { m_encryptLevel = level; }
  const icu::UnicodeString& getUserPassword() const { return m_userPassword; }
  void setUserPassword(const icu::UnicodeString& p) { m_userPassword = p; }
  const icu::UnicodeString& getOwnerPassword() const { return m_ownerPassword; }
  void setOwnerPassword(const icu::UnicodeString& p) { m_ownerPassword = p; }
  // 0 no printing, 1 low resolution, 2 high resolution.
  int32_t getPrintAllowed() const { return m_print; }
  void setPrintAllowed(int32_t p) { m_print = p; }
  // Prohibitions, in the order modify, copy, annotate, fill in forms, extract for accessibility,
  // assemble.
  enum PROHIBITION : int32_t {
    NO_MODIFY = 0, NO_COPY = 1, NO_ANNOTATE = 2, NO_FILL_FORMS = 3, NO_ACCESSIBILITY = 4, NO_ASSEMBLE = 5,
  };
  bool getProhibition(PROHIBITION p) const { return m_prohibit[p]; }
  void setProhibition(PROHIBITION p, bool on) { m_prohibit[p] = on; }

  int32_t getEmbedAllFont() const { return m_embedAll; }
  void setEmbedAllFont(int32_t kind) { m_embedAll = kind; }
  // Comma-separated families embedded with EMBED_LISTED.
  const icu::UnicodeString& getEmbedFont() const { return m_embedFonts; }
  void setEmbedFont(const icu::UnicodeString& list) { m_embedFonts = list; }
  // A font that is to be embedded and may not be is an error (and the same under PDF/X).
  bool getErrorOnEmbedFault() const { return m_embedError; }
  void setErrorOnEmbedFault(bool on) { m_embedError = on; }
  bool getErrorOnEmbedFaultPDFX() const { return m_embedErrorX; }
  void setErrorOnEmbedFaultPDFX(bool on) { m_embedErrorX = on; }
  // The encoding of the standard fonts ("WinAnsiEncoding" or empty).
  const icu::UnicodeString& getStandardFontEncoding() const { return m_standardEncoding; }
  void setStandardFontEncoding(const icu::UnicodeString& e) { m_standardEncoding = e; }

  bool isTextCompression() const { return m_textCompression; }
  void setTextCompression(bool on) { m_textCompression = on; }
  bool isObjectCompression() const { return m_objectCompression; }
  void setObjectCompression(bool on) { m_objectCompression = on; }

  // Image compression by colour class: colour and grey 0 automatic, 1 JPEG, 2 Flate,
  // 3 automatic with JPEG 2000, with a quality of 0 to 100; monochrome 0 CCITT G4,
  // 1 CCITT G3, 2 run length, 3 Flate, 4 LZW.
  enum IMAGECLASS : int32_t { IMAGE_COLOR = 0, IMAGE_GRAY = 1, IMAGE_MONO = 2 };
  int32_t getImageCompression(IMAGECLASS c) const { return m_imageCompression[c]; }
  void setImageCompression(IMAGECLASS c, int32_t kind) { m_imageCompression[c] = kind; }
  int32_t getImageQuality(IMAGECLASS c) const { return m_imageQuality[c]; }
  void setImageQuality(IMAGECLASS c, int32_t quality) { m_imageQuality[c] = quality; }
  // Down-sampling by colour class: method 0 off, 1 average, 2 bicubic, 3 nearest; images
  // above the threshold resolution are brought to the target (pixels per inch).
  int32_t getDownSamplingMethod(IMAGECLASS c) const { return m_downSampling[c][0]; }
  int32_t getDownSamplingThreshold(IMAGECLASS c) const { return m_downSampling[c][1]; }
  int32_t getDownSamplingResolution(IMAGECLASS c) const { return m_downSampling[c][2]; }
  void setDownSampling(IMAGECLASS c, int32_t method, int32_t threshold, int32_t resolution) {
    m_downSampling[c][0] = method, m_downSampling[c][1] = threshold, m_downSampling[c][2] = resolution;
  }
  // Colour profiles of images are written with them.
  bool isImageColorProfile() const { return m_imageProfile; }
  void setImageColorProfile(bool on) { m_imageProfile = on; }
  // 1: characters no font shows are reported.
  int32_t getMissingGlyph() const { return m_missingGlyph; }
  void setMissingGlyph(int32_t v) { m_missingGlyph = v; }
  // GIF data is written as it is.
  bool isGifPassThrough() const { return m_gifPassThrough; }
  void setGifPassThrough(bool on) { m_gifPassThrough = on; }
  // 3D annotations of imported pages are kept, and activated.
  bool isImport3DAnnotation() const { return m_import3D; }
  void setImport3DAnnotation(bool on) { m_import3D = on; }
  bool isActivate3DAnnotation() const { return m_activate3D; }
  void setActivate3DAnnotation(bool on) { m_activate3D = on; }

  int32_t getRGBConversion() const { return m_rgbConversion; }
  void setRGBConversion(int32_t c) { m_rgbConversion = c; }
  bool isPageLabel() const { return m_pageLabel; }
  void setPageLabel(bool on) { m_pageLabel = on; }
  bool isDrawTestBorder() const { return m_testBorder; }
  void setDrawTestBorder(bool on) { m_testBorder = on; }
  const icu::UnicodeString& getTransparencyColorSpace() const { return m_transparencySpace; }
  void setTransparencyColorSpace(const icu::UnicodeString& s) { m_transparencySpace = s; }
  // Relative links of no action type open files (launch) rather than URIs.
  bool isLaunchRelativeLinks() const { return m_launchRelative; }
  void setLaunchRelativeLinks(bool on) { m_launchRelative = on; }
  // Files attached to annotations: only from under the document's base
  // folder or a folder of the allow-list, and none at all for input that is
  // not trusted.
  bool isAttachmentAllowed() const { return m_attachments; }
  void setAttachmentAllowed(bool on) { m_attachments = on; }
  const std::vector<icu::UnicodeString>& getAttachmentFolders() const { return m_attachmentFolders; }
  void setAttachmentFolders(const std::vector<icu::UnicodeString>& folders) { m_attachmentFolders = folders; }
  bool isPageOrder() const { return m_pageOrder; }
  void setPageOrder(bool reversed) { m_pageOrder = reversed; }
  // How EPS graphics are converted: the processor (0 Ghostscript), the Ghostscript program
  // (empty: the graphic loader's), options added to its command line, a job options file.
  int32_t getEPSProcessor() const { return m_epsProcessor; }
  void setEPSProcessor(int32_t processor) { m_epsProcessor = processor; }
  const icu::UnicodeString& getGhostscript() const { return m_ghostscript; }
  void setGhostscript(const icu::UnicodeString& program) { m_ghostscript = program; }
  const icu::UnicodeString& getGsAddOptions() const { return m_gsAddOptions; }
  void setGsAddOptions(const icu::UnicodeString& options) { m_gsAddOptions = options; }
  const icu::UnicodeString& getJoboptions() const { return m_joboptions; }
  void setJoboptions(const icu::UnicodeString& file) { m_joboptions = file; }

private:
  int32_t m_version = PDF14;
  int32_t m_encryptLevel = ENCRYPT_128;
  icu::UnicodeString m_userPassword, m_ownerPassword;
  int32_t m_print = 2;
  bool m_prohibit[6] = {false, false, false, false, false, false};
  int32_t m_embedAll = EMBED_ALL;
  icu::UnicodeString m_embedFonts;
  bool m_embedError = false, m_embedErrorX = true;
  icu::UnicodeString m_standardEncoding;
  bool m_textCompression = true;
  bool m_objectCompression = false;
  int32_t m_imageCompression[3] = {0, 0, 0};
  int32_t m_imageQuality[3] = {75, 75, 0};
  int32_t m_downSampling[3][3] = {{0, 225, 150}, {0, 225, 150}, {0, 450, 300}};
  bool m_imageProfile = true;
  int32_t m_missingGlyph = 0;
  bool m_gifPassThrough = false;
  bool m_import3D = false, m_activate3D = false;
  int32_t m_rgbConversion = RGB_NONE;
  bool m_pageLabel = false;
  bool m_testBorder = false;
  icu::UnicodeString m_transparencySpace{u"DeviceRGB"};
  bool m_pageOrder = false;
  int32_t m_epsProcessor = 0;
  icu::UnicodeString m_ghostscript, m_gsAddOptions, m_joboptions;
  bool m_launchRelative = false;
  bool m_attachments = true;
  std::vector<icu::UnicodeString> m_attachmentFolders;
};

}  // namespace QelEngine
