// The content interpreter: runs the operators of a decoded content buffer against the
// graphics-state stack and leaves paths and clips in the page's display lists.
#include <cstring>

#include "content.h"
#include "fonts.h"
#include "image.h"

namespace {

// Runs a content buffer token by token. Names and numbers are gathered as operands, and an
// operator then uses them to change the current graphics state, record an item or call the text,
// form, image or path code. Tokens come through Pdf_ContentToken, which hands out a held-back
// token before it reads on from pos. Colour operators share one routine, which also needs the last
// name and the numbers that stood before it. An error code that is passed on ends the run and
// leaves earlier changes in place.
bool ciIsNumber(const std::string& t) { return !t.empty() && Pdf_IsNumberToken(t); }

// Steps over a literal string whose "(" was read: nested parentheses, escapes.
void ciSkipLiteral(PdfBufferTD* buffer, int32_t& pos) {
  int depth = 1;
  while (pos < buffer->length && depth > 0) {
    const unsigned char c = buffer->data[pos++];
    // The escaped byte is stepped over uncounted, so \( and \) leave the depth alone; a backslash
    // as the last byte moves pos past the end, hence the clamp below.
    if (c == '\\') ++pos;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
  }
  if (pos > buffer->length) pos = buffer->length;
}

bool ciWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Inline images are decoded by the image layer; here BI ... ID data EI is stepped over
// so that the data is never read as operators.
int ciSkipInlineImage(PdfDocTD* doc, PdfPageContentTD& page, PdfBufferTD* buffer, int32_t& pos) {
  std::string token;
  for (;;) {
    if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
    if (token.empty()) return 0;
    if (token == "ID") break;
    // An ID inside a string value must not end the dictionary.
    if (token == "(") ciSkipLiteral(buffer, pos);
  }
  for (; pos + 1 < buffer->length; ++pos) {
    // EI counts only with white space before it and white space or the end after it, since image
    // data may hold the same two letters.
    if (buffer->data[pos] == 'E' && buffer->data[pos + 1] == 'I' && pos > 0 && ciWhite(buffer->data[pos - 1]) &&
        (pos + 2 >= buffer->length || ciWhite(buffer->data[pos + 2]))) {
      pos += 2;
      return 0;
    }
  }
  pos = buffer->length;
  return 0;
}

// Tc, Tw, TL, Tr, Ts and Tf outside a text object act on the state; the rest do not.
void ciTextStateOperator(PdfDocTD* doc, PdfGStateTD& s, const std::string& op, PdfOperandsTD& ops) {
  if (ops.count <= 0) return;
  if (op == "Tf") {
    const int32_t index = Pdf_FindFont(doc, ops.name());
    // Reading the name reset the operand count, so the size that follows it stands in slot 0: /F1
    // 12 Tf gives 12.
    s.fontSize = Pdf_OperandFloat(ops.slots[0]);
    s.fontName = ops.name().substr(0, 63);
    s.fontIndex = index;
    if (const PdfFontEntryTD* f = index >= 0 ? Pdf_FontAt(doc, index) : nullptr)
      if (!f->baseFont.empty()) s.fontName = f->baseFont;
    return;
  }
  const std::string& v = ops.slots[0];
  // Leading is stored negated: 14 TL gives -14. Operators without a branch here, such as Tz,
  // change nothing.
  if (op == "Tc") s.charSpacing = Pdf_OperandFloat(v);
  else if (op == "Tw") s.wordSpacing = Pdf_OperandFloat(v);
  else if (op == "TL") s.leading = -Pdf_OperandFloat(v);
  else if (op == "Tr") s.renderMode = Pdf_OperandInt(v);
  else if (op == "Ts") s.rise = Pdf_OperandFloat(v);
}

// Td, Tj and the like are listed too, so that outside a text object their operands are dropped and
// they do not replace the current name as unknown operators do.
bool ciIsTextStateOperator(const std::string& t) {
  static const char* const kOps[] = {"Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts", "Td", "TD", "Tm", "T*", "Tj", "TJ"};
  if (t.size() != 2 || t[0] != 'T') return false;
  for (const char* o : kOps)
    if (t == o) return true;
  return false;
}

// Stores a colour's operands (the first four) and its RGB in the given space.
void ciSpaceColour(PdfColorStateTD& colour, const PdfColourSpaceTD& cs, const float* v, int32_t n) {
  // Starts from the present colour, so a failed conversion keeps the old RGB while the space,
  // component count and operands still change.
  float rgb[3] = {colour.red, colour.green, colour.blue};
  if (Pdf_ColourToRgb(cs, v, n, rgb) == 0) colour.red = rgb[0], colour.green = rgb[1], colour.blue = rgb[2];
  colour.kind = cs.kind;
  colour.number = cs.identifier;
  colour.components = n;
  for (int i = 0; i < 4; ++i) colour.values[i] = i < n ? v[i] : 0;
}

// Works on the stroke or the fill half of the current state, chosen by the operator. Device
// operators set space and colour together, cs and CS set the space with its initial colour, and
// the sc family keeps the space and reads its operands by it. A device operator without operands
// changes no colour.
void ciColour(PdfDocTD* doc, PdfPageContentTD& page, const std::string& op, PdfOperandsTD& ops,
              std::string& lastName, const PdfOperandsTD& beforeName) {
  PdfGStateTD& s = page.state();
  const bool stroke = Pdf_IsStrokeColorOperator(op);
  PdfColorStateTD& colour = stroke ? s.stroke : s.fill;
  std::string& space = stroke ? s.strokeSpace : s.fillSpace;
  std::shared_ptr<const PdfColourSpaceTD>& cs = stroke ? s.strokeCs : s.fillCs;
  const int32_t n = std::min(ops.count, 8);
  float v[8] = {};
  for (int32_t i = 0; i < n; ++i) v[i] = Pdf_OperandFloat(ops.slots[static_cast<size_t>(i)]);
  const bool sc = op == "sc" || op == "scn" || op == "SC" || op == "SCN";
  // Device colours, through the caller's profiles when set.
  auto device = [&]() {
    Pdf_SetColorValues(colour, v, n);
    float rgb[3];
    if ((n == 1 || n == 3 || n == 4) && Pdf_ConvertUserColour(doc, v, n, rgb))
      colour.red = rgb[0], colour.green = rgb[1], colour.blue = rgb[2];
  };
  if (n > 0 && !sc) {
    device();
    if (op == "rg" || op == "RG") space = "DeviceRGB";
    else if (op == "g" || op == "G") space = "DeviceGray";
    else if (op == "k" || op == "K") space = "DeviceCMYK";
    if (n == 1 || n == 3 || n == 4) cs = Pdf_DeviceColourSpace(n == 1 ? PDF_CS_GRAY : n == 3 ? PDF_CS_RGB : PDF_CS_CMYK);
    ops.name().clear();
  } else if (sc) {
    if (cs && cs->kind == PDF_CS_PATTERN) {
      // A pattern by name; an uncoloured one takes its colour in the base space.
      const int32_t m = std::min(beforeName.count, 8);
      // In 0.2 0.4 0.6 /P1 scn the numbers were copied to beforeName when /P1 was read and the
      // operand count was reset, so they are taken from there.
      float u[8] = {};
      for (int32_t i = 0; i < m; ++i) u[i] = Pdf_OperandFloat(beforeName.slots[static_cast<size_t>(i)]);
      if (m > 0 && cs->base) ciSpaceColour(colour, *cs->base, u, m);
      // Set after the base colour, because ciSpaceColour stores the base space's kind and number.
      colour.kind = PDF_CS_PATTERN;
      colour.number = lastName.empty() ? 0 : Pdf_LookupPatternNumber(page, lastName);
    } else if (n > 0 && cs && cs->kind > PDF_CS_CMYK) {
      ciSpaceColour(colour, *cs, v, n);
    } else if (n > 0) {
      // Device spaces, and names that are no colour space: by the operand count.
      device();
    }
  } else if (op == "cs" || op == "CS") {
    if (!lastName.empty()) {
      // The name is stored even if the lookup finds no space; the colour then stays as it was, and
      // a later sc goes by its operand count.
      space = lastName;
      cs = Pdf_LookupColourSpace(doc, page, lastName);
      if (cs && cs->kind != PDF_CS_PATTERN) {
        float init[32];
        const int32_t count = Pdf_InitialColour(*cs, init);
        if (cs->kind <= PDF_CS_CMYK) Pdf_SetColorValues(colour, init, count);
        else ciSpaceColour(colour, *cs, init, count);
      } else if (cs) {
        colour.kind = PDF_CS_PATTERN;
        colour.number = 0;
      }
    }
  }
  lastName.clear();
  ops.count = 0;
}

}  // namespace

int Pdf_ContentToken(PdfDocTD* doc, PdfPageContentTD& page, PdfBufferTD* buffer, int32_t& pos,
                     std::string& token) {
  if (page.hasPending) {
    token = std::move(page.pendingToken);
    page.pendingToken.clear();
    page.hasPending = false;
    return 0;
  }
  return Pdf_NextContentToken(doc, buffer, pos, token);
}

int Pdf_InterpretContent(PdfDocTD* doc, PdfBufferTD* buffer) {
  if (!buffer || buffer->length <= 0) return 0;
  PdfPageContentTD& page = Pdf_PageContent(doc);
  PdfOperandsTD ops, beforeName;
  std::string lastName, token;
  int32_t pos = 0;
  int result = 0;
  const bool paths = !(page.pageFlags & 0x200);
  while (pos < buffer->length || page.hasPending) {
    if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
    if (token.empty()) break;
    if (token.size() >= kPdfMaxContentToken) {
      // Passed over: operands before it are dropped, the content goes on.
      ops.clear();
      continue;
    }
    if (token[0] == '/') {
      std::string name = token.size() == 1 ? std::string("/") : token.substr(1, 255);
      // The numbers before a pattern name are its colour in an uncoloured pattern.
      beforeName = ops;
      // The name is kept three times: for the next operator, for a Do that finds ops.name() empty,
      // and in lastName for colours and gs.
      ops.name() = name;
      page.currentName = name;
      lastName = name;
      ops.slots[0].clear();
      ops.count = 0;
    } else if (token == "(") {
      ciSkipLiteral(buffer, pos);
      ops.count = 0;
    } else if (ciIsNumber(token)) {
      if (ops.count >= 8) return 1002;
      ops.slots[static_cast<size_t>(ops.count++)] = token.substr(0, 255);
    } else if (ciIsTextStateOperator(token)) {
      ciTextStateOperator(doc, page.state(), token, ops);
      ops.count = 0;
      ops.slots[0].clear();
    } else if (token == "q" || token == "Q") {
      if (page.transformMode) {
        page.transforms.push_back(PdfTransformRecordTD{});
        Pdf_RecordListMark(page, token == "q" ? 23 : 22, static_cast<int32_t>(page.transforms.size()) - 1);
      }
      // A Q with nothing saved, or a q beyond the depth limit, ends the run with 7000.
      if (int rc = token == "q" ? Pdf_PushGState(doc, page) : Pdf_PopGState(doc, page)) return rc;
    } else if (token == "BT") {
      // A text object never stops the page.
      Pdf_InterpretTextObject(doc, buffer, pos);
      ops.clear();
    } else if (token == "Do") {
      if (ops.name().empty()) {
        ops.name() = page.currentName;
        page.currentName.clear();
      }
      int rc = Pdf_ExpandFormXObject(doc, ops.name());
      // 5: not a form: an image, or nothing.
      if (rc == 5) rc = Pdf_DrawImageXObject(doc, ops.name());
      if (rc != 0 && rc != 5) return rc;
      ops.name().clear();
      lastName.clear();
      ops.count = 0;
    } else if (token == "cm") {
      if (int rc = Pdf_ConcatMatrix(page, page.state(), ops)) return rc;
      ops.count = 0;
    } else if ((token == "d0" || token == "d1") && ops.count > 0) {
      // A Type 3 glyph's width (and box): wx wy, or wx wy llx lly urx ury.
      for (int32_t i = 0; i < std::min(ops.count, 6); ++i)
        page.glyphMetrics[i] = Pdf_OperandFloat(ops.slots[static_cast<size_t>(i)]);
      ops.count = 0;
    } else if (token == "[") {
      // Flattens a dash array and its phase into the slots: [3 2] 1 gives 3, 2, 1 and a count of
      // 3. The first token that is no number ends the array, and so does the end of the data,
      // since ciIsNumber refuses an empty token.
      int32_t n = 0;
      for (;;) {
        if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
        if (token.size() >= kPdfMaxContentToken) continue;
        if (!ciIsNumber(token)) break;
        if (n <= 7) ops.slots[static_cast<size_t>(n)] = token.substr(0, 255);
        else if (n == 8) ops.slots[8] = token.substr(0, 255);
        ++n;
      }
      if (int rc = Pdf_ContentToken(doc, page, buffer, pos, token)) return rc;
      if (ciIsNumber(token) && token.size() < 256) {
        if (n <= 8) ops.slots[static_cast<size_t>(n)] = token;
        ++n;
      }
      // More than eight values, phase included, drop them all; a d that follows then finds no
      // operands and the old dash stays.
      if (n > 8) ops.clear();
      else ops.count = n;
    } else if (token == "BI") {
      // A held-back token comes next, so the image is stepped over through Pdf_ContentToken, which
      // delivers that token first.
      if (page.hasPending) {
        if (int rc = ciSkipInlineImage(doc, page, buffer, pos)) return rc;
      } else if (int rc = Pdf_DrawInlineImage(doc, buffer, pos)) {
        return rc;
      }
      ops.clear();
    } else if (token == "gs" || token == "ri") {
      // The returned code is ignored, so an ExtGState that fails to read does not stop the page.
      if (token == "gs") Pdf_ApplyExtGState(doc, ops.name().empty() ? lastName : ops.name());
      ops.name().clear();
      lastName.clear();
      ops.count = 0;
    } else if ((Pdf_IsFillColorOperator(token) && token != "sh") || Pdf_IsStrokeColorOperator(token)) {
      ciColour(doc, page, token, ops, lastName, beforeName);
      // Used once: a later scn without a name would otherwise take these numbers again.
      beforeName.count = 0;
    } else if (token == "d" && ops.count > 0) {
      PdfGStateTD& s = page.state();
      std::fill(s.dash, s.dash + 6, 0.0f);
      // The last operand is the phase and the ones before it are dashes, of which six are kept: 3
      // 2 1 gives dashes 3 and 2, phase 1.
      const int32_t n = std::min(ops.count - 1, 6);
      for (int32_t i = 0; i < n; ++i) s.dash[i] = Pdf_OperandFloat(ops.slots[static_cast<size_t>(i)]);
      s.dashCount = std::max(n, 0);
      s.dashPhase = Pdf_OperandFloat(ops.slots[static_cast<size_t>(std::min(ops.count, 8) - 1)]);
      ops.count = 0;
    } else if (token == "j" || token == "J" || token == "i" || token == "w" || token == "M") {
      PdfGStateTD& s = page.state();
      const std::string& v = ops.slots[0];
      if (token == "j") s.lineJoin = Pdf_OperandInt(v);
      else if (token == "J") s.lineCap = Pdf_OperandInt(v);
      else if (token == "i") s.flatness = Pdf_OperandFloat(v);
      else if (token == "w") s.lineWidth = Pdf_OperandFloat(v);
      else s.miterLimit = Pdf_OperandFloat(v);
      ops.count = 0;
    } else if (Pdf_IsPathOperator(token)) {
      if (paths) {
        // The size tells whether this operator added a path; if it did not, no order number is
        // used up.
        const size_t before = page.graphics.size();
        Pdf_BuildPath(doc, buffer, token, pos, ops);
        if (page.graphics.size() > before)
          page.graphics.back().orderNumber =
              Pdf_RecordListMark(page, PDF_ITEM_PATH, static_cast<int32_t>(page.graphics.size()) - 1);
      }
      ops.name() = token.substr(0, 255);
      ops.slots[0].clear();
      lastName.clear();
      ops.count = 0;
    } else {
      // An operator not handled above ends nothing: its operands are dropped and its text becomes
      // the current name.
      ops.name() = token.substr(0, 255);
      page.currentName = ops.name();
      ops.slots[0].clear();
      ops.count = 0;
    }
  }
  return result;
}
