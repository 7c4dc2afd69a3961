#include "pfb_file.h"

#include <cstdio>
#include <limits>
#include <memory>

namespace QXFontService_NS {

namespace {

UnicodeString hexDetail(const char* format, unsigned value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return UnicodeString(buf, "ISO-8859-1");
}

// Bytes left in a seekable stream; the largest value when it cannot tell.
std::streamoff bytesLeft(std::istream& in) {
  std::streamoff here = in.tellg();
  if (here < 0) return std::numeric_limits<std::streamoff>::max();
  in.seekg(0, std::ios::end);
  std::streamoff end = in.tellg();
  in.clear();
  in.seekg(here);
  return end < here ? 0 : end - here;
}

}  // namespace

bool FS_Type1PFB::readFont(QXError& error, std::istream* stream) {
  unsigned char h[6];
  if (!stream || stream->peek() == EOF) {
    makeFontError(error, FS_ERR_FONT_READ, UnicodeString());
    return false;
  }
  stream->read(reinterpret_cast<char*>(h), 6);
  if (stream->gcount() != 6) {
    makeFontError(error, FS_ERR_FONT_READ, UnicodeString());
    return false;
  }
  if (h[0] != 0x80) {
    makeFontError(error, FS_ERR_FONT_FILE, hexDetail("Header bad signature: %02X", h[0]));
    return false;
  }
  if (h[1] != 1) {
    makeFontError(error, FS_ERR_FONT_FILE, hexDetail("Header bad segmentType: %02X", h[1]));
    return false;
  }
  const uint32_t length = uint32_t(h[2]) | (uint32_t(h[3]) << 8) | (uint32_t(h[4]) << 16) |
                          (uint32_t(h[5]) << 24);
  // The length is checked against the file before anything is allocated.
  std::string text;
  if (static_cast<std::streamoff>(length) > bytesLeft(*stream)) {
    makeFontError(error, FS_ERR_FONT_FILE, UnicodeString(u"SegmentData read error"));
    return false;
  }
  text.resize(length);
  stream->read(text.data(), static_cast<std::streamsize>(length));
  if (static_cast<uint32_t>(stream->gcount()) != length) {
    makeFontError(error, FS_ERR_FONT_FILE, UnicodeString(u"SegmentData read error"));
    return false;
  }
  std::string failed;
  if (!readClearText(text, failed)) {
    makeFontError(error, FS_ERR_FONT_FILE, UnicodeString(failed.c_str(), "ISO-8859-1"));
    return false;
  }
  return true;
}

bool FS_Type1PFB::loadFont(QXError& error, int, std::istream*) { return loadGlyphTables(error); }

bool FS_Type1PFB::writeType1Font(const char* codes, int count, QXMemStream& out, int& length1,
                                 int& length2, int& length3, const NameMap* selectorNames) {
  std::unique_ptr<std::istream> in(getUri().getIStream());
  if (!in) return false;
  return writeFromPFB(*in, codes, count, out, length1, length2, length3, selectorNames);
}

bool FS_Type1PFA::readFont(QXError& error, std::istream* stream) {
  // The clear text ends with the currentfile eexec line; a file without one
  // is read to its end.
  if (!stream) return true;
  std::string text;
  for (std::string line; std::getline(*stream, line);) {
    text += line;
    text += '\n';
    if (line.find("currentfile") != std::string::npos && line.find("eexec") != std::string::npos)
      break;
  }
  std::string failed;
  (void)error;
  return readClearText(text, failed, true);
}

bool FS_Type1PFA::loadFont(QXError& error, int, std::istream*) { return loadGlyphTables(error); }

bool FS_Type1PFA::writeType1Font(const char* codes, int count, QXMemStream& out, int& length1,
                                 int& length2, int& length3, const NameMap* selectorNames) {
  std::unique_ptr<std::istream> in(getUri().getIStream());
  if (!in) return false;
  return writeFromPFA(*in, codes, count, out, length1, length2, length3, selectorNames);
}

}  // namespace QXFontService_NS
