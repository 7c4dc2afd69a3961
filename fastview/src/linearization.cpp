// Readers of an existing linearization: the parameter dictionary near the
// start of the file and the hint stream it names.
#include <cstdlib>

#include "source_file.h"

namespace PDF_Linearizer {

bool CLPD::ReadBody(std::istream& in) {
  valid = false;
  // An earlier read may have left the end-of-file state set, and a seek on a failed stream does
  // nothing.
  in.clear();
  in.seekg(0, std::ios::end);
  const int64_t fileLength = static_cast<int64_t>(in.tellg());
  if (!SeekTo(in, 0)) return false;
  int keys = 0;
  std::string t;
  try {
    while (Tell(in) >= 0 && Tell(in) <= 1023) {
      ReadToken(in, t);
      // The token just read must also end by byte 1023. A key that crosses that limit is not
      // counted, even though reading it began inside the window.
      if (Tell(in) > 1023) break;
      if (t == "endobj" || t == "endstream" || t == "stream") break;
      if (t == "/H") {
        ReadToken(in, t);
        if (t != "[") return false;
        if (!ReadI32(in, params.H[0]) || !ReadI32(in, params.H[1])) return false;
        ReadToken(in, t);
        // /H holds two or four numbers. This token was read as the possible closing bracket, so
        // when it is a number it has already left the stream and is converted from its text: in "[
        // 500 120 9000 60 ]" it is 9000, and 60 follows. The bracket after it is left to the outer
        // loop, which passes over it.
        if (t != "]") {
          params.H[2] = std::atoi(t.c_str());
          ReadToken(in, t);
          params.H[3] = std::atoi(t.c_str());
          params.fourNumbers = true;
        }
        ++keys;
      } else if (t == "/Linearized") {
        if (!ReadFloat(in, params.linearized)) return false;
        ++keys;
      } else if (t == "/L") {
        // A file that grew after it was linearized, for instance by an appended update, no longer
        // has the length in /L. Its offsets can't be relied on then, so the whole dictionary is
        // refused.
        if (!ReadI32(in, params.L) || params.L != fileLength) return false;
        ++keys;
      } else if (t == "/O" || t == "/E" || t == "/N" || t == "/T" || t == "/P") {
        int32_t& f = t == "/O" ? params.O : t == "/E" ? params.E : t == "/N" ? params.N : t == "/T" ? params.T : params.P;
        if (!ReadI32(in, f)) return false;
        ++keys;
      }
    }
  } catch (PDFLinearizeErr) {
    // The start of a file too short to hold the dictionary.
    in.clear();
    return false;
  }
  in.clear();
  valid = keys == 7;
  return valid;
}

// Must run before ReadBody, which takes the hint stream's offset from these parameters. A version
// text outside the table leaves version at 0; "%PDF-1.4" is at index 4 and gives 1.4.
void CHintStream::SetParameters(const std::string& text, const LinearizationParams& p) {
  versionText = text;
  params = p;
  version = 0;
  static const char* kTexts[] = {"%PDF-1.0", "%PDF-1.1", "%PDF-1.2", "%PDF-1.3",
                                 "%PDF-1.4", "%PDF-1.5", "%PDF-1.6", "%PDF-1.7"};
  for (int i = 0; i < 8; ++i) {
    if (text == kTexts[i]) version = 1.0f + static_cast<float>(i) / 10.0f;
  }
}

// Goes over the object twice. The first pass collects the length and the table positions, the
// second sets up the filter and reads the data, because the length must be known before the data
// can be read wherever /Length stands.
bool CHintStream::ReadBody(std::istream& in) {
  valid = false;
  if (params.H[0] <= 0) return false;
  in.clear();
  if (!SeekTo(in, params.H[0])) return false;
  CStreamType blk;
  blk.source = GetSource();
  // The object's number gives the key of encrypted hint data.
  uint32_t num = 0, gen = 0;
  if (ReadU32(in, num) && ReadU32(in, gen)) {
    blk.objNum = num;
    blk.genNum = gen;
  }
  in.clear();
  SeekTo(in, params.H[0]);
  std::string t;
  for (;;) {
    ReadToken(in, t);
    // Stopping at "stream" keeps the binary data from being read as tokens.
    if (t == "endobj" || t == "stream") break;
    if (t == "/Length") {
      int64_t p = Tell(in);
      uint32_t rn = 0, rg = 0;
      if (!blk.ReadLength(in, length, rn, rg)) return false;
      // Back to just after the key: the value is then scanned again as plain tokens, which match
      // no key here.
      SeekTo(in, p);
    } else if (t.size() == 2 && t[0] == '/') {
      int32_t* f = nullptr;
      switch (t[1]) {
        case 'S': f = &S; break;
        case 'T': f = &T; break;
        case 'O': f = &O; break;
        case 'A': f = &A; break;
        case 'E': f = &E; break;
        case 'V': f = &V; break;
        case 'I': f = &I; break;
        case 'C': f = &C; break;
        case 'L': f = &L; break;
        case 'R': f = &R; break;
        case 'B': f = &B; break;
        default: break;
      }
      // A value that is not a number leaves the stream failed. Clearing it lets the scan go on
      // with the next key, so the check below does not throw.
      if (f && !ReadI32(in, *f)) in.clear();
    }
    if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  }
  if (!SeekTo(in, params.H[0])) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  blk.length = length;
  for (;;) {
    ReadToken(in, t);
    if (t == "endobj" || t == "endstream") break;
    if (t == "/Filter") {
      if (!blk.ReadFilter(in)) return false;
    } else if (t == "stream") {
      if (!blk.ReadStreamData(in)) return false;
      int32_t len = static_cast<int32_t>(blk.data.size());
      // len goes in as the number of bytes read and comes back as the decoded size, which the copy
      // below uses instead of the size of the buffer.
      if (blk.Decode(blk.data, len) != 0) return false;
      decoded.assign(blk.data.data(), static_cast<size_t>(len));
      break;
    }
    if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  }
  valid = true;
  return true;
}

}  // namespace PDF_Linearizer
