// The binary projects of the earlier generations: the embedded PDF is copied
// out as the paper and every object record becomes a current page object.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/utf8_text.h"
#include "corelib/qxstring.h"
#include "document/former_projects.h"
#include "document/open_document.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "foundation/cux_error.h"
#include "foundation/cux_value.h"

using fpcore::Utf8;

using icu::UnicodeString;

namespace {

// Block size for Open's copy of the embedded PDF, so the memory used stays at 10240 bytes however
// large the paper is.
constexpr size_t kCopyBlock = 10240;
// Byte length of a stored text format. The size check in CPWIOFField::Read counts with it too, so
// both must follow the same layout.
constexpr size_t kTextFormatSize = 52;

// Text ends at the first zero byte or, without one, at the end of the buffer: the five bytes "AB",
// 0, "CD" give "AB".
UnicodeString FromAnsi(const std::string& bytes) {
  const size_t end = bytes.find('\0');
  const size_t n = end == std::string::npos ? bytes.size() : end;
  return QXCommonNS::QXCStr::fromBytes(bytes.data(), n, "cp932");
}

}  // namespace

// --- the file -------------------------------------------------------------

bool CPWIOFCFile::Open(const UnicodeString& path) {
  m_in.open(Utf8(path), std::ios::binary);
  if (!m_in) return false;
  // The error_code form reports failure without throwing. The size is taken once here and later
  // bounds checks rest on it, so the file must not shrink while it is open.
  std::error_code ec;
  const auto size = std::filesystem::file_size(Utf8(path), ec);
  if (ec) {
    m_in.close();
    return false;
  }
  m_length = size;
  m_position = 0;
  return true;
}

// A position past the end is recorded but the stream stays where it was. Otherwise clear() has to
// come first, because a stream left in a failed state by an earlier read would ignore seekg.
void CPWIOFCFile::Seek(uint64_t position) {
  m_position = position;
  if (position <= m_length) {
    m_in.clear();
    m_in.seekg(static_cast<std::streamoff>(position));
  }
}

// All or nothing: a request beyond the remaining bytes throws before the stream is touched, and
// m_position moves on after a complete read.
void CPWIOFCFile::Read(void* buffer, size_t n) {
  if (n > BytesLeft()) throw CPWIOFFileException();
  m_in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(n));
  if (static_cast<size_t>(m_in.gcount()) != n) throw CPWIOFFileException();
  m_position += n;
}

int32_t CPWIOFCFile::ReadInt() {
  uint8_t b[4];
  Read(b, 4);
  // Little-endian, put together byte by byte so the host's byte order plays no part: 08 00 00 00
  // gives 8, FF FF FF FF gives -1. The casts keep the shift by 24 out of the sign bit of an int.
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

float CPWIOFCFile::ReadFloat() {
  const int32_t bits = ReadInt();
  float f;
  // Copies the bit pattern; a pointer cast would break the aliasing rules.
  std::memcpy(&f, &bits, 4);
  return f;
}

uint8_t CPWIOFCFile::ReadByte() {
  uint8_t b;
  Read(&b, 1);
  return b;
}

// A count is accepted if that many items of the least possible size still fit in the file. With
// 100 bytes left and itemSize 8, 12 passes and 13 throws. Dividing the bytes left, not multiplying
// the count, rules out overflow. Callers can then loop or allocate by the result.
uint32_t CPWIOFCFile::ReadCount(uint64_t itemSize) {
  const int32_t n = ReadInt();
  if (n < 0 || (itemSize > 0 && static_cast<uint64_t>(n) > BytesLeft() / itemSize)) throw CPWIOFFileException();
  return static_cast<uint32_t>(n);
}

namespace {

// A text: a byte count, then the bytes in the Japanese code page up to the
// first zero.
UnicodeString ReadString(CPWIOFCFile& f) {
  const int32_t n = f.ReadInt();
  // Zero and negative counts both mean an empty text, with no further bytes consumed. The check
  // that follows comes before the allocation, so a damaged count cannot ask for gigabytes.
  if (n < 1) return UnicodeString();
  if (static_cast<uint64_t>(n) > f.BytesLeft()) throw CPWIOFFileException();
  std::string bytes(static_cast<size_t>(n), '\0');
  f.Read(bytes.data(), bytes.size());
  return FromAnsi(bytes);
}

CPWIOFTextFormat ReadTextFormat(CPWIOFCFile& f) {
  uint8_t b[kTextFormatSize];
  f.Read(b, sizeof b);
  CPWIOFTextFormat tf;
  tf.Parse(b);
  return tf;
}

// The order and widths of these reads are the file layout: flags take one byte, numbers four, and
// the two texts bring their own lengths. Moving a line shifts whatever follows it.
CPWIOFGdi ReadGdiV2(CPWIOFCFile& f) {
  CPWIOFGdi g;
  g.lineColor = f.ReadInt();
  g.lineWidthClass = f.ReadInt();
  g.lineStyle = f.ReadInt();
  g.lineCount = f.ReadInt();
  g.noFill = f.ReadByte() != 0;
  g.fillColor = f.ReadInt();
  g.textColor = f.ReadInt();
  g.fontHeight = f.ReadInt();
  g.fontWeight = f.ReadInt();
  g.italic = f.ReadByte() != 0;
  g.strikeOut = f.ReadByte() != 0;
  g.underline = f.ReadByte() != 0;
  g.faceName = ReadString(f);
  g.text = ReadString(f);
  return g;
}

// A run or a column: int32 (not used), int32 size Z, the attributes, and the
// next part Z bytes after the size.
CPWIOFGdi ReadSizedGdiV2(CPWIOFCFile& f) {
  f.ReadInt();
  const int32_t size = f.ReadInt();
  if (size < 0) throw CPWIOFFileException();
  const uint64_t at = f.GetPosition();
  CPWIOFGdi g = ReadGdiV2(f);
  // The declared size decides where the next part starts, not the number of bytes ReadGdiV2 used,
  // so extra data at the end of a part is skipped.
  f.Seek(at + static_cast<uint64_t>(size));
  return g;
}

// First generation attributes keep separate fills and borders for text boxes and shapes. ToV2
// carries over the shape side; CPWIOFText::Read puts the text side in its place afterwards.
struct GdiV1 {
  int32_t color = 0, textFill = 0, textBorder = 0, shapeFill = 0, lineClass = 1, borderClass = 1;
  int32_t fontHeight = 0, fontWeight = 400;
  UnicodeString face;
  bool italic = false, strikeOut = false, underline = false, textNoFill = false, textNoBorder = false,
       shapeNoFill = false;
};

GdiV1 ReadGdiV1(CPWIOFCFile& f) {
  GdiV1 g;
  g.color = f.ReadInt();
  g.textFill = f.ReadInt();
  g.textBorder = f.ReadInt();
  g.shapeFill = f.ReadInt();
  g.lineClass = f.ReadInt();
  g.borderClass = f.ReadInt();
  g.fontHeight = f.ReadInt();
  g.fontWeight = f.ReadInt();
  // Unused, but it must be consumed for the face name's length to be read from the right place.
  f.ReadInt();
  g.face = ReadString(f);
  g.italic = f.ReadByte() != 0;
  g.strikeOut = f.ReadByte() != 0;
  g.underline = f.ReadByte() != 0;
  g.textNoFill = f.ReadByte() != 0;
  g.textNoBorder = f.ReadByte() != 0;
  g.shapeNoFill = f.ReadByte() != 0;
  return g;
}

// The first generation's attributes as the second's (shapes).
CPWIOFGdi ToV2(const GdiV1& v) {
  CPWIOFGdi g;
  g.lineColor = v.color;
  // Class 0 is kept because CreatePWObject turns it into an object without a line; values outside
  // 0 to 3, such as 7 or -1, fall back to 1.
  g.lineWidthClass = v.lineClass >= 0 && v.lineClass <= 3 ? v.lineClass : 1;
  g.lineStyle = 0;
  // This generation stores neither a line style nor a line count, so style 0 and a single line are
  // filled in.
  g.lineCount = 1;
  g.noFill = v.shapeNoFill;
  g.fillColor = v.shapeFill;
  g.textColor = v.color;
  g.fontHeight = former::V1FontPoints(v.fontHeight);
  g.fontWeight = v.fontWeight;
  g.italic = v.italic;
  g.strikeOut = v.strikeOut;
  g.underline = v.underline;
  g.faceName = v.face;
  return g;
}

// --- records ----------------------------------------------------------------

// Where the conversion's objects come from and what they need to know.
struct ConvertContext {
  // Not owned. The context is copied into each record, so the document has to outlive the records
  // made from it.
  CPenwickDoc* doc;
  int32_t dpi;
  int64_t fileTime;
  UnicodeString projectFolder;
  bool batch;
};

class CPWIOFObject {
public:
  CPWIOFObject(int32_t type, const ConvertContext& cx) : m_type(type), m_cx(cx) {}
  virtual ~CPWIOFObject() = default;
  // 1 when the body was read; short reads throw.
  virtual int Read(CPWIOFCFile& f) {
    m_x = f.ReadFloat(), m_y = f.ReadFloat(), m_width = f.ReadFloat(), m_height = f.ReadFloat();
    m_scale = f.ReadFloat();
    return 0;
  }
  virtual void Convert(CPWObjectArray&) {}

protected:
  // The common part: frame, scale and the generation's attributes, passed
  // over to the end the record gives for it.
  void ReadCommon(CPWIOFCFile& f, bool second) {
    f.ReadInt();
    // The size counts from just after itself, which is why the position is taken after this read.
    const int32_t size = f.ReadInt();
    if (size < 0) throw CPWIOFFileException();
    const uint64_t at = f.GetPosition();
    m_x = f.ReadFloat(), m_y = f.ReadFloat(), m_width = f.ReadFloat(), m_height = f.ReadFloat();
    m_scale = f.ReadFloat();
    f.ReadInt(), f.ReadInt();
    // Either way m_gdi ends up filled in second generation form, so Convert needs no case for the
    // generation. m_gdi1 keeps the original values for the text boxes that still need them.
    if (second) m_gdi = ReadGdiV2(f);
    else m_gdi1 = ReadGdiV1(f), m_gdi = ToV2(m_gdi1);
    // Puts the file at the start of the subclass's own fields, whatever the common part held
    // beyond what was read.
    f.Seek(at + static_cast<uint64_t>(size));
  }
  // Uses the record's own scale, so it gives right results only after Read has filled m_scale.
  int32_t T(float v) const { return former::ToTwips(v, m_scale, m_cx.dpi); }
  RECT Frame() const {
    const LONG left = T(m_x), top = T(m_y);
    // Width and height are converted by themselves and added to the corner, so records of equal
    // size and scale get equal frames wherever they stand.
    return RECT{left, top, left + T(m_width), top + T(m_height)};
  }
  // A new object in the record's frame, with the record's line and fill.
  CPWObject* CreatePWObject(int32_t type, bool attributes) {
    // Can return null, which the callers check. The caller puts the result in the page's array,
    // whose objects ImportPages deletes when a page is given again.
    CPWObject* o = m_cx.doc->NewPWObject2(-1, type, Frame(), {}, 0, -1);
    if (!o) return nullptr;
    o->SetCreateTime(m_cx.fileTime);
    if (attributes) {
      // Line class 0 becomes colour -1, meaning no line, and the next statement then sets width 1.
      // Class 2 keeps its colour and gets width 2.
      o->SetLineColor(m_gdi.lineWidthClass == 0 ? -1 : m_gdi.lineColor);
      o->SetLineWidth(m_gdi.lineWidthClass >= 1 && m_gdi.lineWidthClass <= 3 ? m_gdi.lineWidthClass : 1);
      // The numbering differs between file and page object: 1 becomes 2, 2 becomes 1, and other
      // values become 0.
      o->SetLineStyle(m_gdi.lineStyle == 1 ? 2 : m_gdi.lineStyle == 2 ? 1 : 0);
      o->SetFillColor(m_gdi.noFill ? -1 : m_gdi.fillColor);
    }
    return o;
  }

  int32_t m_type;
  ConvertContext m_cx;
  float m_x = 0, m_y = 0, m_width = 0, m_height = 0, m_scale = 1;
  GdiV1 m_gdi1;
  CPWIOFGdi m_gdi;
};

// Rectangles, ellipses, correction tape and check marks.
class CPWIOFShape : public CPWIOFObject {
public:
  // One class serves several shapes: CreateRecord passes the page object type to make, and
  // extraInt for the records that carry one more integer after the common part.
  CPWIOFShape(int32_t type, const ConvertContext& cx, int32_t objectType, bool extraInt)
      : CPWIOFObject(type, cx), m_objectType(objectType), m_extraInt(extraInt) {}
  int Read(CPWIOFCFile& f) override {
    // Type numbers above 100 belong to the second generation, so 104 is read with the newer
    // attributes and 4 with the older ones.
    ReadCommon(f, m_type > 100);
    if (m_extraInt) f.ReadInt();
    return 1;
  }
  void Convert(CPWObjectArray& page) override {
    if (CPWObject* o = CreatePWObject(m_objectType, true)) page.push_back(o);
  }

private:
  int32_t m_objectType;
  bool m_extraInt;
};

// Three record forms lead to one line object. Type 5 gives a frame and a direction, type 7 a frame
// whose middle height is the line, and type 105 both end points and the arrows. Convert first
// brings the first two into end points.
class CPWIOFLine : public CPWIOFObject {
public:
  using CPWIOFObject::CPWIOFObject;
  int Read(CPWIOFCFile& f) override {
    ReadCommon(f, m_type > 100);
    if (m_type == 5) m_direction = f.ReadInt();
    else if (m_type == 7) f.ReadInt();
    else {
      m_x1 = f.ReadFloat(), m_y1 = f.ReadFloat(), m_x2 = f.ReadFloat(), m_y2 = f.ReadFloat();
      m_startArrow = f.ReadInt() != 0;
      m_endArrow = f.ReadInt() != 0;
    }
    return 1;
  }
  void Convert(CPWObjectArray& page) override {
    const float l = m_x, t = m_y, r = m_x + m_width, b = m_y + m_height;
    if (m_type == 5) {
      // Only four directions exist; any other makes no line.
      switch (m_direction) {
        // The first pair is the start and the second the end, so direction 1 runs from the top
        // right corner to the bottom left.
        case 0: m_x1 = l, m_y1 = t, m_x2 = r, m_y2 = b; break;
        case 1: m_x1 = r, m_y1 = t, m_x2 = l, m_y2 = b; break;
        case 2: m_x1 = l, m_y1 = b, m_x2 = r, m_y2 = t; break;
        case 3: m_x1 = r, m_y1 = b, m_x2 = l, m_y2 = t; break;
        default: return;
      }
    } else if (m_type == 7) {
      m_x1 = l, m_x2 = r;
      // With y 10 and height 4 both ends lie at 12, a level line across the frame.
      m_y1 = m_y2 = m_y + m_height * 0.5f;
    }
    auto* line = dynamic_cast<CPWLineObject*>(CreatePWObject(5, true));
    if (!line) return;
    // Replaces the frame given at creation. Left and top hold the start, right and bottom the end,
    // so right may be smaller than left; sorting the corners would turn the line round.
    line->SetRect(RECT{T(m_x1), T(m_y1), T(m_x2), T(m_y2)}, false);
    line->SetLineCount(m_gdi.lineCount == 2 ? 1 : 0);
    // Arrow codes: 3 for both ends, 2 for the start alone, 1 for the end alone, 0 for none.
    line->SetArrowDir(m_startArrow && m_endArrow ? 3 : m_startArrow ? 2 : m_endArrow ? 1 : 0);
    line->SetStartArrowType(2);
    line->SetEndArrowType(2);
    page.push_back(line);
  }

private:
  int32_t m_direction = 0;
  float m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
  bool m_startArrow = false, m_endArrow = false;
};

// An image file named by a record is read only from the project's folder,
// or with the user's consent (never in batch runs).
bool ImageFileAllowed(const UnicodeString& path, const ConvertContext& cx) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Resolving links and ".." parts before comparing means the path is judged by where it leads,
  // not by how it is written. A path that cannot be resolved is refused.
  const fs::path file = fs::weakly_canonical(fs::path(Utf8(path)), ec);
  if (ec) return false;
  const fs::path folder = fs::weakly_canonical(fs::path(Utf8(cx.projectFolder)), ec);
  if (!ec && !folder.empty()) {
    // For folder /p, the file /p/a/b.png gives a/b.png and is allowed, while /q/b.png gives
    // ../q/b.png and needs consent. An empty result means the two paths have no common base, which
    // also needs consent.
    const fs::path rel = file.lexically_relative(folder);
    if (!rel.empty() && *rel.begin() != "..") return true;
  }
  if (cx.batch) return false;
  CPWImageFileConsent* consent = GetImageFileConsent();
  // With no consent handler installed the answer is no.
  return consent && consent->AllowImageFile(path);
}

class CPWIOFImage : public CPWIOFObject {
public:
  using CPWIOFObject::CPWIOFObject;
  int Read(CPWIOFCFile& f) override {
    ReadCommon(f, m_type > 100);
    m_path = ReadString(f);
    return 1;
  }
  void Convert(CPWObjectArray& page) override {
    if (m_path.isEmpty()) return;
    UnicodeString path = m_path;
    // The records may use backslashes; with forward slashes the test for a leading slash and the
    // joining to the project folder work on one form.
    path.findAndReplace(u"\\", u"/");
    if (!path.startsWith(u"/")) {
      std::filesystem::path p = std::filesystem::path(Utf8(m_cx.projectFolder)) / Utf8(path);
      path = UnicodeString::fromUTF8(p.lexically_normal().string());
    }
    // Must stay ahead of AddImage, which is handed the path; a refused image leaves neither a list
    // entry nor a page object.
    if (!ImageFileAllowed(path, m_cx)) return;
    CPenwickDoc& doc = *m_cx.doc;
    const int32_t id = doc.m_imageList.AddImage(&doc, path);
    if (id == -1) return;
    CPWObject* o = CreatePWObject(7, true);
    if (!o) return;
    RECT r;
    o->GetRect(r, 0);
    const LONG W = r.right - r.left, H = r.bottom - r.top;
    CPWImageHolder* holder = doc.m_imageList.GetImageHolder(id);
    const SIZE size = holder ? holder->GetImageSize() : SIZE{0, 0};
    if (size.cx > 0 && size.cy > 0) {
      // Fits the image into the frame with its proportions kept, then centres it. A 400 by 100
      // image in a 200 by 100 frame gets the scale 0.5 and the size 200 by 50, and its top moves
      // down by 25. If the size is unknown the frame is used as it is.
      const float s = std::min(static_cast<float>(W) / size.cx, static_cast<float>(H) / size.cy);
      const LONG w = static_cast<LONG>(std::trunc(size.cx * s)), h = static_cast<LONG>(std::trunc(size.cy * s));
      if (w != W) r.left += (W - w) / 2, r.right = r.left + w;
      if (h != H) r.top += (H - h) / 2, r.bottom = r.top + h;
    }
    o->SetRect(r, false);
    o->SetImageId(id);
    page.push_back(o);
  }

private:
  UnicodeString m_path;
};

// The text format of a record applied to a text, field box or cell object.
void ApplyTextFormat(CPWTextObject& o, const CPWIOFTextFormat& tf, std::vector<UnicodeString>& runs) {
  if (std::optional<UnicodeString> format = former::MakeDisplayFormat(tf, runs)) o.SetDisplayFormat(*format);
  if (tf.vertical) o.SetVerticalText(true);
  int32_t h = 0, v = 0;
  former::MapAlignment(tf, h, v);
  o.SetHorizontalAlign(h);
  o.SetVerticalAlign(v);
  // Vertical text swaps the two margins. With horizontal 4 and vertical 10, a vertical text gets
  // 10 as its horizontal margin and 4 as its vertical one, before the halving below.
  const int32_t hm = tf.vertical ? tf.verticalMargin : tf.horizontalMargin;
  const int32_t vm = tf.vertical ? tf.horizontalMargin : tf.verticalMargin;
  o.SetHorizontalMargin(CUXValue(static_cast<float>(hm * 0.5), 7).GetValue());
  o.SetVerticalMargin(CUXValue(static_cast<float>(vm * 0.5), 7).GetValue());
  // A stored 0 or negative count becomes 1, so the pitch is at least 1.
  o.SetHorizontalPitch(std::max(1, tf.charsPerLine));
  o.SetVerticalPitch(std::max(1, tf.linesPerBlock));
}

class CPWIOFText : public CPWIOFObject {
public:
  using CPWIOFObject::CPWIOFObject;
  int Read(CPWIOFCFile& f) override {
    if (m_type == 3) {
      ReadCommon(f, false);
      std::string bytes;
      // This text has no length in front; it runs to a zero byte after the common part. If the
      // file ends first, ReadByte throws and ends the loop.
      for (uint8_t b; (b = f.ReadByte()) != 0;) bytes.push_back(static_cast<char>(b));
      // The first generation: the frame drawn 8 pixels inside, the border as
      // the line, one run of the text.
      m_x += 8 * m_scale, m_y += 8 * m_scale, m_width -= 16 * m_scale, m_height -= 16 * m_scale;
      // ReadCommon has already filled m_gdi with the shape's fill and line, so these assignments
      // must come after it to give the text box its own.
      m_gdi.lineColor = m_gdi1.textBorder;
      m_gdi.lineWidthClass =
          m_gdi1.textNoBorder ? 0 : (m_gdi1.borderClass >= 1 && m_gdi1.borderClass <= 3 ? m_gdi1.borderClass : 1);
      m_gdi.noFill = m_gdi1.textNoFill;
      m_gdi.fillColor = m_gdi1.textFill;
      // The run starts as a copy of the record's attributes, which is how it gets its font and
      // text colour. m_format keeps its defaults, as this generation stores none.
      CPWIOFGdi run = m_gdi;
      run.text = FromAnsi(bytes);
      m_runs.push_back(run);
      return 1;
    }
    ReadCommon(f, true);
    f.ReadInt(), f.ReadInt();
    m_format = ReadTextFormat(f);
    // A run takes at least its two integers.
    const uint32_t count = f.ReadCount(8);
    for (uint32_t i = 0; i < count; ++i) m_runs.push_back(ReadSizedGdiV2(f));
    return 1;
  }
  void Convert(CPWObjectArray& page) override {
    auto* text = dynamic_cast<CPWTextObject*>(CreatePWObject(1, true));
    if (!text) return;
    // Handed to the page before the formatting, so an exception further down does not lose the
    // object.
    page.push_back(text);
    std::vector<UnicodeString> texts;
    // The loop below takes texts from this copy and attributes from m_runs by the same index.
    // ApplyTextFormat gets the copy by mutable reference, so the records themselves stay as read.
    for (const CPWIOFGdi& r : m_runs) texts.push_back(r.text);
    ApplyTextFormat(*text, m_format, texts);
    // Neighbouring runs of equal attributes become one piece of text.
    QxEditbox::EbFormatter& formatter = text->GetFormatter();
    // There is no increment because i jumps to the first run not yet used. Runs "ab" and "c" with
    // equal attributes followed by "d" with others give two pieces, "abc" and "d".
    for (size_t i = 0; i < texts.size();) {
      const QxEditbox::EbAttr attr = m_runs[i].ToEbAttr();
      UnicodeString joined = texts[i];
      size_t j = i + 1;
      while (j < texts.size() && m_runs[j].ToEbAttr() == attr) joined += texts[j++];
      formatter.appendText(joined, attr);
      i = j;
    }
  }

private:
  CPWIOFTextFormat m_format;
  std::vector<CPWIOFGdi> m_runs;
};

class CPWIOFFixed : public CPWIOFObject {
public:
  using CPWIOFObject::CPWIOFObject;
  int Read(CPWIOFCFile& f) override {
    ReadCommon(f, true);
    m_format = ReadTextFormat(f);
    m_sequence = f.ReadInt();
    return 1;
  }
  void Convert(CPWObjectArray& page) override {
    // Made without the record's line and fill; the attributes are used for the text alone.
    auto* field = dynamic_cast<CPWTextObject*>(CreatePWObject(10, false));
    if (!field) return;
    page.push_back(field);
    field->SetSequenceNumber(m_sequence, false);
    std::vector<UnicodeString> none;
    ApplyTextFormat(*field, m_format, none);
    // The field has no text yet; the empty piece is there to hand its attributes to the formatter.
    field->GetFormatter().appendText(UnicodeString(), m_gdi.ToEbAttr());
  }

private:
  CPWIOFTextFormat m_format;
  int32_t m_sequence = 0;
};

class CPWIOFField : public CPWIOFObject {
public:
  using CPWIOFObject::CPWIOFObject;
  int Read(CPWIOFCFile& f) override {
    ReadCommon(f, true);
    f.ReadInt();
    m_sequence = f.ReadInt();
    // Each column brings a position, two integers, its attributes and a
    // text format; each row a position.
    const uint32_t columns = f.ReadCount(4 + 8 + kTextFormatSize);
    // Each count is checked alone here, then both together below. The sum includes one more
    // position than there are columns and rows: 2 columns and 3 rows need 2 * 64 + 4 * 4 + 4 = 148
    // bytes.
    const uint32_t rows = f.ReadCount(4);
    if (static_cast<uint64_t>(columns) * (4 + 8 + kTextFormatSize) + (rows + 1ull) * 4 + 4 > f.BytesLeft())
      throw CPWIOFFileException();
    for (uint32_t i = 0; i <= columns; ++i) m_columnPositions.push_back(f.ReadInt());
    for (uint32_t i = 0; i <= rows; ++i) m_rowPositions.push_back(f.ReadInt());
    for (uint32_t i = 0; i < columns; ++i) {
      Column c;
      // The attributes must be read first: their declared size fixes where the text format begins.
      c.gdi = ReadSizedGdiV2(f);
      c.format = ReadTextFormat(f);
      m_columns.push_back(std::move(c));
    }
    return 1;
  }
  void Convert(CPWObjectArray& page) override {
    // Positions are edges, one more than the rows they bound, hence the minus one.
    const int rows = static_cast<int>(m_rowPositions.size()) - 1, columns = static_cast<int>(m_columns.size());
    // A table has at least one cell, and no more than a table read from any
    // file may have.
    if (rows < 1 || columns < 1 || rows > CPWTableObject::kMaxCount || columns > CPWTableObject::kMaxCount ||
        static_cast<int64_t>(rows) * columns > CPWTableObject::kMaxCells)
      return;
    auto* table = dynamic_cast<CPWTableObject*>(CreatePWObject(11, false));
    if (!table) return;
    page.push_back(table);
    table->SetSequenceNumber(m_sequence, false);
    table->SetRowCount(rows);
    table->SetColumnCount(columns);
    // Turns edges into sizes. Positions 0, 30, 70 give 30 and 40 before conversion to twips. The
    // first size is measured from 0, not from the first stored position. Subtracting as floats
    // avoids integer overflow with extreme values.
    auto sizes = [this](const std::vector<int32_t>& positions) {
      std::vector<int> out;
      for (size_t i = 1; i < positions.size(); ++i)
        out.push_back(T(static_cast<float>(positions[i]) - static_cast<float>(i == 1 ? 0 : positions[i - 1])));
      return out;
    };
    table->SetRowHeights(sizes(m_rowPositions));
    table->SetColumnWidths(sizes(m_columnPositions));
    // Fetched after the row and column counts are set, since the loop below addresses cells by the
    // final column count.
    const std::vector<CPWObject*>* cells = table->GetMemberObjects();
    if (!cells) return;
    for (int c = 0; c < columns; ++c) {
      // A text object that belongs to no page takes the column's format once; its settings are
      // then copied to the cells of that column. The unique_ptr frees it at the end of each round.
      std::unique_ptr<CPWObject> probe(CPenwickDoc::NewPWObject3(false, RECT{0, 0, 0, 0}, 1, 0, 0, {}, 0));
      auto* model = dynamic_cast<CPWTextObject*>(probe.get());
      if (!model) return;
      std::vector<UnicodeString> none;
      ApplyTextFormat(*model, m_columns[c].format, none);
      const QxEditbox::EbAttr attr = m_columns[c].gdi.ToEbAttr();
      for (int r = 0; r < rows; ++r) {
        // Cells are stored row by row: with 3 columns, row 1 and column 2 give index 5.
        const size_t index = static_cast<size_t>(r) * columns + c;
        if (index >= cells->size()) break;
        auto* cell = dynamic_cast<CPWTextObject*>((*cells)[index]);
        if (!cell) continue;
        cell->SetDisplayFormat(model->GetDisplayFormat());
        cell->SetVerticalText(model->IsVerticalText());
        cell->SetHorizontalAlign(model->GetHorizontalAlign());
        cell->SetVerticalAlign(model->GetVerticalAlign());
        cell->SetHorizontalMargin(model->GetHorizontalMargin());
        cell->SetVerticalMargin(model->GetVerticalMargin());
        cell->SetHorizontalPitch(model->GetHorizontalPitch());
        cell->SetVerticalPitch(model->GetVerticalPitch());
        cell->GetFormatter().setAttr(attr);
      }
    }
  }

private:
  struct Column {
    CPWIOFGdi gdi;
    CPWIOFTextFormat format;
  };
  int32_t m_sequence = 0;
  std::vector<int32_t> m_columnPositions, m_rowPositions;
  std::vector<Column> m_columns;
};

// The generations do not pair up by adding 100: the first generation's 8 matches 107, 9 matches
// 108, and both 5 and 7 became 105.
std::unique_ptr<CPWIOFObject> CreateRecord(int32_t type, const ConvertContext& cx) {
  switch (type) {
    case 3:
    case 103: return std::make_unique<CPWIOFText>(type, cx);
    case 4: return std::make_unique<CPWIOFShape>(type, cx, 4, false);
    case 6: return std::make_unique<CPWIOFShape>(type, cx, 2, false);
    case 8: return std::make_unique<CPWIOFShape>(type, cx, 8, true);
    case 104: return std::make_unique<CPWIOFShape>(type, cx, 4, false);
    case 106: return std::make_unique<CPWIOFShape>(type, cx, 2, false);
    case 107: return std::make_unique<CPWIOFShape>(type, cx, 8, true);
    case 112: return std::make_unique<CPWIOFShape>(type, cx, 3, false);
    case 5:
    case 7:
    case 105: return std::make_unique<CPWIOFLine>(type, cx);
    case 9:
    case 108: return std::make_unique<CPWIOFImage>(type, cx);
    case 109: return std::make_unique<CPWIOFField>(type, cx);
    case 110: return std::make_unique<CPWIOFFixed>(type, cx);
    default: return std::make_unique<CPWIOFObject>(type, cx);
  }
}

}  // namespace

// --- the reader ---------------------------------------------------------------

CPWImportOfFormer::~CPWImportOfFormer() {
  // State 1 is set by a successful Open; its failing paths close the file themselves.
  if (m_state == 1) m_file.Close();
}

// The header is the integer 8 followed by eight characters, 12 bytes together. The file is left at
// position 0 whatever the answer; one shorter than the header makes Read throw, which counts as
// no.
bool CPWImportOfFormer::IsFormerFile(CPWIOFCFile& file) {
  file.Seek(0);
  try {
    uint8_t head[12];
    file.Read(head, sizeof head);
    file.Seek(0);
    static const uint8_t kLength[4] = {8, 0, 0, 0};
    return std::memcmp(head, kLength, 4) == 0 &&
           (std::memcmp(head + 4, "WBKPRJ01", 8) == 0 || std::memcmp(head + 4, "WBKPRJ02", 8) == 0);
  } catch (const CPWIOFFileException&) {
    file.Seek(0);
    return false;
  }
}

bool CPWImportOfFormer::IsFormerFile(const UnicodeString& path) {
  CPWIOFCFile f;
  return f.Open(path) && IsFormerFile(f);
}

// Copies the PDF to pdfPath and leaves the file at the first page block, where ImportPages goes
// on. It must therefore succeed before ImportPages is called, and a second call on an open reader
// returns false.
bool CPWImportOfFormer::Open(const UnicodeString& path, const UnicodeString& pdfPath) {
  if (m_state == 1) return false;
  if (!m_file.Open(path)) return false;
  if (!IsFormerFile(m_file)) {
    m_file.Close();
    return false;
  }
  m_path = path;
  std::ofstream pdf;
  try {
    m_file.Seek(12);
    m_file.ReadInt(), m_file.ReadInt();
    m_password = ReadString(m_file);
    m_file.ReadInt(), m_file.ReadInt();
    pdf.open(Utf8(pdfPath), std::ios::binary | std::ios::trunc);
    if (!pdf) throw CPWIOFFileException();
    const uint32_t length = m_file.ReadCount(1);
    // A paper of 25000 bytes is copied as 10240, 10240 and 4520.
    std::vector<char> block(std::min<size_t>(length, kCopyBlock));
    for (uint32_t left = length; left > 0;) {
      const size_t n = std::min<size_t>(left, kCopyBlock);
      m_file.Read(block.data(), n);
      pdf.write(block.data(), static_cast<std::streamsize>(n));
      if (!pdf) throw CPWIOFFileException();
      left -= static_cast<uint32_t>(n);
    }
    pdf.close();
    // Buffered bytes may reach the disk only at close, so a full disk can first show here.
    if (!pdf) throw CPWIOFFileException();
  } catch (const CPWIOFFileException&) {
    // Closed before removal, since some platforms refuse to delete an open file. The half-written
    // paper goes, and the removal's own error is ignored.
    pdf.close();
    std::error_code ec;
    std::filesystem::remove(Utf8(pdfPath), ec);
    m_file.Close();
    return false;
  }
  m_state = 1;
  return true;
}

// Reads page blocks up to the end of the file. Damaged data throws with the document partly
// filled, and the caller has to clean up, as ImportFormerProject does.
bool CPWImportOfFormer::ImportPages(CPenwickDoc& doc) {
  if (m_state != 1) return false;
  AppContext& app = GetAppContext();
  ConvertContext cx{&doc, static_cast<int32_t>(app.screenDpiX), doc.m_openFileTime,
                    UnicodeString::fromUTF8(std::filesystem::path(Utf8(m_path)).parent_path().string()),
                    app.IsBatchMode()};
  const uint64_t length = m_file.GetLength();
  while (m_file.GetPosition() < length) {
    // Page numbers count from 1, and missing pages up to this one are added below.
    const int32_t number = m_file.ReadInt();
    // Each record takes at least its type and size.
    const uint32_t count = m_file.ReadCount(8);
    // A page beyond the file's byte count cannot be one of its paper's.
    if (number < 1 || static_cast<uint64_t>(number) > length) throw CPWIOFFileException();
    while (doc.GetPageCount() < number) doc.AddPage();
    CPWObjectArray& page = doc.GetPage(number);
    // A page given twice: the later block's objects replace the earlier's.
    for (CPWObject* o : page) delete o;
    // The objects have just been deleted, so the array must not keep their pointers.
    page.clear();
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t type = m_file.ReadInt();
      const int32_t size = m_file.ReadInt();
      if (size < 0) throw CPWIOFFileException();
      const uint64_t at = m_file.GetPosition();
      std::unique_ptr<CPWIOFObject> record = CreateRecord(type, cx);
      if (record->Read(m_file) == 1) record->Convert(page);
      // A record at 100 with size 60 is followed by the next at 160, however much of it Read used.
      // This is what lets unknown types be passed over.
      m_file.Seek(at + static_cast<uint64_t>(size));
    }
  }
  return true;
}

namespace {

bool IsFormerProject(const UnicodeString& path) { return CPWImportOfFormer::IsFormerFile(path); }

// False means the file was not recognised or its paper could not be copied, and the document is
// untouched. Damage found later, in the pages, empties the document and throws. The password is
// handed out on success alone.
bool ImportFormerProject(CPenwickDoc& doc, const UnicodeString& path, const UnicodeString& paperPath,
                         UnicodeString& paperPassword) {
  CPWImportOfFormer reader;
  if (!reader.Open(path, paperPath)) return false;
  try {
    reader.ImportPages(doc);
  } catch (const CPWIOFFileException&) {
    doc.DeleteContents();
    throw CUXError(22003, path);
  } catch (...) {
    // Other failures, such as lack of memory, also leave an empty document but keep their own
    // exception.
    doc.DeleteContents();
    throw;
  }
  paperPassword = reader.GetPassword();
  return true;
}

}  // namespace

void InstallLegacyArchiveReader();  // legacy_archive.cpp

void InstallFormerProjectReaders() {
  InstallLegacyArchiveReader();
  // Held by reference, so the assignments change the shared table and not a copy.
  CPWFormerProjectReaders& readers = GetFormerProjectReaders();
  readers.isFormerProject = IsFormerProject;
  readers.importFormerProject = ImportFormerProject;
}
