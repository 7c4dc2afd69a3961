// The document information dictionary and its interface record; PDF dates.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "fpbase/environment.h"
#include "source_file.h"

namespace PDF_Linearizer {

namespace {

const fpbase::Clock* gClock = nullptr;

const fpbase::Clock& ClockInUse(const fpbase::Clock* c) {
  static const fpbase::SystemClock system;
  if (c) return *c;
  if (gClock) return *gClock;
  return system;
}

}  // namespace

void SetInfoClock(const fpbase::Clock* clock) { gClock = clock; }

void MakeNowDate(std::string& out, const fpbase::Clock* clock) {
  const fpbase::Clock& c = ClockInUse(clock);
  std::time_t now = c.now();
  int offsetMinutes = c.utcOffsetMinutes(now);
  std::time_t local = now + static_cast<std::time_t>(offsetMinutes) * 60;
  std::tm tm{};
  gmtime_r(&local, &tm);
  long secondsWest = -static_cast<long>(offsetMinutes) * 60;
  int hours = static_cast<int>(-secondsWest / 3600);
  int minutes = static_cast<int>((secondsWest < 0 ? -secondsWest : secondsWest) / 60 % 60);
  char mark = 'Z';
  if (hours > 0) {
    mark = '+';
  } else if (hours < 0) {
    mark = '-';
    hours = -hours;
  }
  char buf[256];
  std::snprintf(buf, sizeof buf, "D:%04i%02i%02i%02i%02i%02i%c%02i'%02i'", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, mark, hours, minutes);
  out = buf;
}

CInfo::CInfo() {
  MakeNowDate(CreationDate);
  ModDate = CreationDate;
}

namespace {

// The string value at the stream position into the field; FF FE texts are turned to FE FF.
void ReadStringInto(std::istream& in, CStringType& s, std::string& field) {
  std::string t;
  ReadToken(in, t);
  if (t != "<" && t != "(") return;
  s.isHex = t == "<";
  s.ReadBody(in);
  const std::string& b = s.decodedBytes;
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE) {
    field.assign(b.size(), '\0');
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
      field[i] = b[i + 1];
      field[i + 1] = b[i];
    }
    if (b.size() % 2) field.back() = b.back();
  } else {
    field = b;
  }
}

}  // namespace

bool CInfo::ReadTextValue(std::istream& in, std::string& field) {
  CStringType s(Ref());
  s.source = source;
  ObjRef r;
  if (!TryReference(in, r)) {
    ReadStringInto(in, s, field);
    return true;
  }
  // A value given by reference is read from its object, with that object's key.
  if (!source) return true;
  const XrefEntry* e = source->FindXref(r.num, r.gen);
  if (!e || e->offset == 0) return true;
  CObj holder(r, kBlockIndirect);
  holder.source = source;
  s.objNum = r.num;
  s.genNum = r.gen;
  if (e->type() == 2) {
    auto mem = WrapObjectFromStream(holder, *e);
    if (mem && holder.ReadObjectHeader(*mem)) ReadStringInto(*mem, s, field);
    return true;
  }
  std::istream& file = *source;
  std::ios::iostate state = file.rdstate();
  int64_t back = Tell(file);
  file.clear();
  if (SeekTo(file, e->offset) && holder.ReadObjectHeader(file)) ReadStringInto(file, s, field);
  file.clear();
  SeekTo(file, back);
  file.setstate(state);
  return true;
}

bool CInfo::ReadBody(std::istream& in) {
  std::string t;
  while (in.good()) {
    ReadToken(in, t);
    if (t == "endobj" || t == ">>") break;
    std::string* text = nullptr;
    if (t == "/Title") text = &Title;
    else if (t == "/Author") text = &Author;
    else if (t == "/Subject") text = &Subject;
    else if (t == "/Keywords") text = &Keywords;
    else if (t == "/Creator") text = &Creator;
    else if (t == "/Producer") text = &Producer;
    else if (t == "/GTS_PDFXVersion") text = &GTS_PDFXVersion;
    else if (t == "/GTS_PDFXConformance") text = &GTS_PDFXConformance;
    if (text) {
      ReadTextValue(in, *text);
    } else if (t == "/CreationDate" || t == "/ModDate") {
      std::string& date = t == "/CreationDate" ? CreationDate : ModDate;
      std::string value;
      ReadTextValue(in, value);
      date = value;
    } else if (t == "/Trapped") {
      ReadToken(in, Trapped);
    }
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return true;
}

namespace {

void TextToUnits(const std::string& text, char16_t* units) {
  size_t n = 0;
  for (size_t i = 0; i < text.size() && n < kInfoTextUnits; i += 2) {
    unsigned lo = static_cast<unsigned char>(text[i]);
    unsigned hi = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    units[n++] = static_cast<char16_t>(lo | (hi << 8));
  }
  for (; n < kInfoTextUnits; ++n) units[n] = 0;
}

void UnitsToText(char16_t* units, std::string& text) {
  size_t n = 0;
  while (n < kInfoTextUnits && units[n] != 0) ++n;
  if (n == kInfoTextUnits) {
    units[kInfoTextUnits - 1] = 0;
    n = kInfoTextUnits - 1;
  }
  const bool marked = n > 0 && (units[0] == 0xFFFE || units[0] == 0xFEFF);
  if (marked) {
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
  }
  text.clear();
  for (size_t i = 0; i < n; ++i) {
    text.push_back(static_cast<char>(units[i] & 0xff));
    // A byte text of odd length packs its last byte alone; no zero byte is added for it.
    if (!marked && i + 1 == n && (units[i] >> 8) == 0) break;
    text.push_back(static_cast<char>(units[i] >> 8));
  }
}

}  // namespace

void CInfo::GetInfoDic(PdfInfoDic& d) const {
  TextToUnits(Author, d.Author);
  TextToUnits(Creator, d.Creator);
  TextToUnits(Producer, d.Producer);
  TextToUnits(Title, d.Title);
  TextToUnits(Subject, d.Subject);
  TextToUnits(Keywords, d.Keywords);
  TextToUnits(GTS_PDFXVersion, d.GTS_PDFXVersion);
  TextToUnits(GTS_PDFXConformance, d.GTS_PDFXConformance);
  if (Trapped == "/Unknown") d.Trapped = 1;
  else if (Trapped == "/False") d.Trapped = 0;
  if (!CreationDate.empty() && CreationDate.size() <= 255) d.CreationDate = ParseDate(CreationDate);
  if (!ModDate.empty() && ModDate.size() <= 255) d.ModDate = ParseDate(ModDate);
}

void CInfo::SetFromInfoDic(PdfInfoDic& d) {
  UnitsToText(d.Author, Author);
  UnitsToText(d.Creator, Creator);
  UnitsToText(d.Producer, Producer);
  UnitsToText(d.Title, Title);
  UnitsToText(d.Subject, Subject);
  UnitsToText(d.Keywords, Keywords);
  UnitsToText(d.GTS_PDFXVersion, GTS_PDFXVersion);
  UnitsToText(d.GTS_PDFXConformance, GTS_PDFXConformance);
  if (d.Trapped == 1) Trapped = "/Unknown";
  else if (d.Trapped == 0) Trapped = "/False";
  MakeNowDate(CreationDate);
  ModDate = CreationDate;
  filled = true;
}

PdfDateTD CInfo::ParseDate(const std::string& s) {
  PdfDateTD d;
  // The prefix "D:" may be missing; the fields then start at the text's beginning.
  if (s.compare(0, 2, "D:") != 0) return ParseDate("D:" + s);
  auto part = [&](size_t at, size_t n) { return std::atoi(s.substr(at, n).c_str()); };
  if (s.size() < 6) return d;
  int year = part(2, 4);
  if (year < 1601) return d;
  d.year = year;
  struct Step { size_t need, at, n; int lo, hi; int32_t* field; };
  const Step steps[] = {
      {8, 6, 2, 1, 12, &d.month},     {10, 8, 2, 0, 31, &d.day},      {12, 10, 2, 0, 23, &d.hour},
      {14, 12, 2, 0, 59, &d.minute},  {16, 14, 2, 0, 59, &d.second},
  };
  for (const Step& st : steps) {
    if (s.size() < st.need) return d;
    int v = part(st.at, st.n);
    if (v < st.lo || v > st.hi) return d;
    *st.field = v;
  }
  if (s.size() < 17) return d;
  char mark = s[16];
  if (mark != '+' && mark != '-' && mark != 'Z') return d;
  d.relation = mark;
  if (s.size() < 19) return d;
  int h = part(17, 2);
  if (h < 0 || h > 23) return d;
  d.offsetHours = h;
  if (s.size() < 21) return d;
  int m = part(20, 2);
  if (m < 0 || m > 59) return d;
  d.offsetMinutes = m;
  return d;
}

void CInfo::Assign(const CInfo& o) {
  blockFlags = o.blockFlags;
  source = o.source;
  objNum = o.objNum;
  genNum = o.genNum;
  refFlags = o.refFlags;
  hdrObjNum = o.hdrObjNum;
  hdrGenNum = o.hdrGenNum;
  Title = o.Title;
  Author = o.Author;
  Subject = o.Subject;
  Keywords = o.Keywords;
  Creator = o.Creator;
  Producer = o.Producer;
  Trapped = o.Trapped;
  CreationDate = o.CreationDate;
  ModDate = o.ModDate;
  GTS_PDFXVersion = o.GTS_PDFXVersion;
  GTS_PDFXConformance = o.GTS_PDFXConformance;
  filled = o.filled;
  infoDic = o.infoDic;
  furtherFlag = o.furtherFlag;
}

}  // namespace PDF_Linearizer
