// The front's annotations: text notes, free text, stamps and file attachments.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "corelib/qxuri.h"
#include "drawout/render_error.h"
#include "drawout/render_pdf.h"
#include "pdfmaker/pl_annot.h"

namespace QelRender {

namespace {

// Copies by length, because the ICU buffer need not be zero-terminated. Callers keep the result in
// a local while the writer's structures point into it.
std::u16string text16(const UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// Whether the file lies under the folder, both taken with links and ".." resolved.
bool isUnder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  // weakly_canonical() also accepts a path whose last parts do not exist. A path that cannot be
  // resolved counts as not under the folder.
  const std::filesystem::path f = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  const std::filesystem::path d = std::filesystem::weakly_canonical(folder, ec);
  if (ec || d.empty()) return false;
  auto fi = f.begin();
  // Whole path components are compared, not characters, so the folder /data/doc does not cover
  // /data/docs/a.txt.
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;
    if (fi == f.end() || *fi != *di) return false;
  }
  return true;
}

std::filesystem::path pathOf(const UnicodeString& s) {
  std::string u;
  s.toUTF8String(u);
  return std::filesystem::path(u);
}

}  // namespace

// Collects the flag bits for words separated by single spaces, in any letter case; unknown words
// add nothing. The last three words count only from a certain version code on: "print locked"
// gives 4 + 128 = 132 with code 4, but just 4 with code 3.
int32_t RenderPDF::PDFCreator::parseAnnotationFlags(const UnicodeString& text) const {
  int32_t flags = 0;
  int32_t start = 0;
  while (start < text.length()) {
    int32_t end = text.indexOf(u' ', start);
    if (end < 0) end = text.length();
    UnicodeString token(text, start, end - start);
    // An empty token, as from two spaces in a row, ends the scan, and words after it are not read.
    if (token.isEmpty()) break;
    token.toLower();
    if (token == u"invisible") flags |= 1;
    else if (token == u"hidden") flags |= 2;
    else if (token == u"print") flags |= 4;
    else if (token == u"nozoom") flags |= 8;
    else if (token == u"norotate") flags |= 16;
    else if (token == u"noview") flags |= 32;
    else if (token == u"readonly") flags |= 64;
    else if (token == u"locked" && m_versionCode > 3) flags |= 128;
    else if (token == u"togglenoview" && m_versionCode > 4) flags |= 256;
    else if (token == u"lockedcontents" && m_versionCode > 6) flags |= 512;
    start = end + 1;
  }
  return flags;
}

// Works out the rectangle and the data common to all types, then writes one annotation by type; an
// unknown type writes nothing. In each branch the checks that can give up come before
// pl_Annot_Bgn(), so no annotation is left begun without its end.
void RenderPDF::PDFCreator::setAnnotation(QXRectT rect, const QelEngine::QLAnnotation* a, const UnicodeString& baseUri,
                                          Formatter* formatter) {
  clearPath();
  if (!m_pdf || !a) return;
  // A width, height or offset that is not finite means it was not given. A given size replaces the
  // right or bottom edge of the area, and the offsets then move the whole rectangle.
  const bool widthGiven = std::isfinite(a->width.getPoints()), heightGiven = std::isfinite(a->height.getPoints());
  if (widthGiven) rect.right = rect.left + a->width;
  if (heightGiven) rect.bottom = rect.top + a->height;
  const float dx = std::isfinite(a->offsetX.getPoints()) ? a->offsetX.getPoints() : 0;
  const float dy = std::isfinite(a->offsetY.getPoints()) ? a->offsetY.getPoints() : 0;
  rect = QXRectT(rect.left + QXLength(dx), rect.top + QXLength(dy), rect.right + QXLength(dx), rect.bottom + QXLength(dy));
  const QXCommonNS::QXRectT<float> r = getDeviceRect(rect);
  PL_CommDataTD c{};
  // The page matrix turns y around, so top and bottom can swap. On an unscaled page 800 high
  // without offsets, an area from 100 to 150 becomes 700 to 650, and y1 has to be 650.
  c.x1 = std::min(r.left, r.right);
  c.y1 = std::min(r.top, r.bottom);
  c.x2 = std::max(r.left, r.right);
  c.y2 = std::max(r.top, r.bottom);
  if (!usable({c.x1, c.y1, c.x2, c.y2})) return;
  if (!a->color.isTransparent()) {
    c.flags |= 1;
    c.color = getPDFColorRGB(a->color);
  }
  UnicodeString contents = a->contents;
  // Line breaks in the contents are handed over as carriage returns.
  contents.findAndReplace(u"\n", u"\r");
  // c.contents points into this string, so it has to live until the annotation is written; title
  // and icon are kept for the same reason.
  const std::u16string contents16 = text16(contents);
  c.contents = contents16.c_str();
  c.flagsF = parseAnnotationFlags(a->flags);
  UnicodeString type = a->type;
  type.toLower();
  std::string icon;
  a->iconName.toUTF8String(icon);
  const char* iconName = icon.empty() ? nullptr : icon.c_str();
  PL_AtPopUpTD popup{c.x1, c.y1, c.x2, c.y2, a->open};
  const std::u16string title = text16(a->title);
  PL_MarkupDataTD markup{};
  // The popup shares the annotation's rectangle and is added only when it starts open or a size
  // was given.
  markup.popup = a->open || widthGiven || heightGiven ? &popup : nullptr;
  markup.title = title.c_str();
  // Free text and file attachments take the same markup data, but without a popup.
  PL_MarkupDataTD plain = markup;
  plain.popup = nullptr;

  if (type == u"text") {
    const PL_AtTextTD t{iconName};
    onCreatorError(pl_Annot_Bgn(m_pdf, PL_ANNOT_TEXT, 0));
    onCreatorError(pl_Annot_SetCommData(m_pdf, &c));
    onCreatorError(pl_Annot_SetText(m_pdf, &t, &markup));
    pl_Annot_End(m_pdf);
  } else if (type == u"stamp") {
    const PL_AtRStampTD t{iconName};
    onCreatorError(pl_Annot_Bgn(m_pdf, PL_ANNOT_STAMP, 0));
    onCreatorError(pl_Annot_SetCommData(m_pdf, &c));
    onCreatorError(pl_Annot_SetStamp(m_pdf, &t, &markup));
    pl_Annot_End(m_pdf);
  } else if (type == u"freetext") {
    // One font serves the whole text, so one script has to be chosen. The first character with a
    // code other than 25 decides; if there is none, 25 stays, and an empty text keeps -1.
    QXCommonNS::QXScript script(-1);
    for (int32_t i = 0; i < contents.length();) {
      const UChar32 ch = contents.char32At(i);
      const QXCommonNS::QXScript s = QXCommonNS::QXScript::getScript(ch);
      if (script.getUScriptCode() == -1 || script.getUScriptCode() == 25) script = s;
      if (s.getUScriptCode() != 25) {
        script = s;
        break;
      }
      // Steps over both halves of a surrogate pair, which char32At() returned as one character.
      i += U16_LENGTH(ch);
    }
    QXCommonNS::QXPtr<QLFont> font;
    try {
      font = formatter->getFontManager()->selectFont(a->fontFamily, 0, script, QXCommonNS::QXLang(), a->fontWeight,
                                                      a->fontStyle);
    } catch (const QXCommonNS::QXError& e) {
      formatter->pushError(e);
      return;
    }
    // The copy into ft.font.face below checks no bound, so an overlong face name is turned away
    // here.
    if (!font || font->getFaceName().length() >= 256) return;
    PL_AtFTextTD ft{};
    const std::u16string family = text16(font->getFaceName());
    std::copy(family.begin(), family.end(), ft.font.face);
    ft.font.style = font->getStyle() == 1 || font->getStyle() == 2 ? PL_FONT_ITALIC : 0;
    ft.font.weight = a->fontWeight;
    ft.font.size = a->fontSize.getPoints();
    // Spot and other colours are sent as RGB. getPDFColor() would give a spot colour as a bare
    // tint, which means nothing without its colour space.
    ft.font.color = a->textColor.isCMYK() || a->textColor.isGray() ? getPDFColor(a->textColor)
                                                                   : getPDFColorRGB(a->textColor);
    const UnicodeString& align = a->textAlign.toString();
    ft.alignment = align == u"center" ? 1 : align == u"right" ? 2 : 0;
    onCreatorError(pl_Annot_Bgn(m_pdf, PL_ANNOT_FREETEXT, 0));
    onCreatorError(pl_Annot_SetCommData(m_pdf, &c));
    onCreatorError(pl_Annot_SetFText(m_pdf, &ft, &plain));
    pl_Annot_End(m_pdf);
  } else if (type == u"fileattachment") {
    if (a->fileName.isEmpty()) {
      pushError(formatter, RENDER_ATTACHMENT_NAME);
      return;
    }
    const QXCommonNS::QXUri uri(QXCommonNS::QXUri(baseUri), a->fileName);
    // A URI that is absolute and not a file has no local path here; the empty result is reported
    // as missing below.
    const UnicodeString local = uri.isFile() || !uri.isAbsolute() ? uri.getLocalPath() : UnicodeString();
    const std::filesystem::path file = pathOf(local);
    std::error_code ec;
    // The overload with an error code is used so that an unreadable path counts as missing instead
    // of throwing.
    if (local.isEmpty() || !std::filesystem::is_regular_file(file, ec)) {
      pushError(formatter, RENDER_ATTACHMENT_MISSING, local);
      return;
    }
    // Only files the document may hand out: under its own folder or a folder
    // the settings allow, and none for input that is not trusted.
    const QelEngine::PDFSettings* s = formatter->getSettings()->getPDFSettings();
    // Stays false unless a check below says otherwise. With attachments switched off in the
    // settings, neither the document's folder nor the listed folders are looked at.
    bool allowed = false;
    if (s->isAttachmentAllowed()) {
      const QXCommonNS::QXUri base(baseUri);
      if (!baseUri.isEmpty() && (base.isFile() || !base.isAbsolute())) {
        std::filesystem::path folder = pathOf(base.getLocalPath());
        // The base may name the document itself: for /docs/a.xml the folder is /docs.
        if (!std::filesystem::is_directory(folder, ec)) folder = folder.parent_path();
        allowed = isUnder(file, folder);
      }
      for (const UnicodeString& f : s->getAttachmentFolders()) allowed = allowed || isUnder(file, pathOf(f));
    }
    if (!allowed) {
      pushError(formatter, RENDER_ATTACHMENT_MISSING, local + u" (not in a folder attachments may come from)");
      return;
    }
    const std::u16string path16 = text16(UnicodeString::fromUTF8(file.string()));
    PL_AtFAttcTD at{};
    at.pathW = path16.c_str();
    at.icon = iconName;
    onCreatorError(pl_Annot_Bgn(m_pdf, PL_ANNOT_FILEATTACHMENT, 0));
    onCreatorError(pl_Annot_SetCommData(m_pdf, &c));
    onCreatorError(pl_Annot_SetAttFile(m_pdf, &at, &plain));
    pl_Annot_End(m_pdf);
  }
}

}  // namespace QelRender
