// Stream data and filter chains.
#include <cstring>

#include "dest_file.h"
#include "filters/filters.h"
#include "object_model.h"
#include "pdfsecurity/object_crypt.h"
#include "source_file.h"
#include "token_reader.h"

namespace PDF_TOOL {

EFilterKind CFilter::filterKind(const std::string& name) {
  struct Entry { const char* a; const char* b; EFilterKind k; };
  static const Entry kNames[] = {
      {"/FlateDecode", "/Fl", kFilterFlate},       {"/LZWDecode", "/LZW", kFilterLZW},
      {"/ASCIIHexDecode", "/AHx", kFilterASCIIHex}, {"/ASCII85Decode", "/A85", kFilterASCII85},
      {"/RunLengthDecode", "/RL", kFilterRunLength}, {"/CCITTFaxDecode", "/CCF", kFilterCCITTFax},
      {"/DCTDecode", "/DCT", kFilterDCT},
  };
  for (const Entry& e : kNames)
    if (name == e.a || name == e.b) return e.k;
  return kFilterOther;
}

PdfFilterTD CFilter::freshRecord(EFilterKind kind) {
  PdfFilterTD r;
  std::memset(&r, 0, sizeof r);
  r.kind = kind;
  r.para.EarlyChange = 1;
  return r;
}

bool CFilter::parseDecodeParms(CSourFile& source, PdfFilterTD& record) {
  CSourFile& S = source;
  // A parameter dictionary given by reference is read where it is.
  CObjRef ref;
  if (ref.parseStream(S)) {
    PositionKeeper keep(S);
    ObjectCursor cursor;
    if (!S.enter()) return false;
    bool ok = S.locateObject(cursor, ref.ref()) && parseDecodeParms(cursor.reader(), record);
    S.leave();
    return ok;
  }
  std::string t;
  readToken(S, t);
  if (S && t == "null"sv) return true;  // a null entry is an absent one
  if (!S || t != "<<"sv) return false;
  int depth = 1;
  while (S) {
    readToken(S, t);
    if (!S) return false;
    if (t == "<<"sv) {
      ++depth;
    } else if (t == ">>"sv) {
      if (--depth == 0) return true;
    } else if (depth == 1) {
      int32_t* field = nullptr;
      if (t == "/Columns"sv) field = &record.para.Columns;
      else if (t == "/Predictor"sv) field = &record.para.Predictor;
      else if (t == "/Colors"sv) field = &record.para.Colors;
      else if (t == "/BitsPerComponent"sv) field = &record.para.BitsPerComponent;
      else if (t == "/EarlyChange"sv) field = &record.para.EarlyChange;
      else if (t == "/K"sv) field = &record.para.K;
      else if (t == "/Rows"sv) field = &record.para.Rows;
      if (field) {
        if (!readInt(S, *field)) return false;
      } else if (t == "/BlackIs1"sv || t == "/EncodedByteAlign"sv) {
        std::string v;
        readToken(S, v);
        int32_t& flag = t == "/BlackIs1"sv ? record.para.BlackIs1 : record.para.EncodedByteAlign;
        flag = v == "true"sv ? 1 : 0;
      }
    }
  }
  return false;
}

bool CFilter::parseDecodeParmsArray(CSourFile& S) {
  // "[" already read: one entry per filter, a dictionary or null.
  std::string t;
  for (int32_t i = 0; S; ++i) {
    skipComments(S);
    int c = S.peek();
    if (c == ']') {
      S.get();
      return true;
    }
    if (c == EOF) return false;
    auto it = chain.find(i);
    if (c == 'n') {
      readToken(S, t);
      continue;
    }
    PdfFilterTD scratch = freshRecord(kFilterOther);
    if (!parseDecodeParms(S, it != chain.end() ? it->second : scratch)) return false;
  }
  return false;
}

bool CFilter::parseFilter(CSourFile& source, int64_t decodeParmsPos) {
  CSourFile& S = source;
  CObjRef ref;
  if (ref.parseStream(S)) {
    // A filter value given by reference is read where it is; its parameters
    // are still searched in this dictionary.
    const int64_t after = tell(S);
    bool ok;
    {
      PositionKeeper keep(S);
      ObjectCursor cursor;
      if (!S.enter()) return false;
      ok = S.locateObject(cursor, ref.ref()) && parseFilter(cursor.reader(), -1);
      S.leave();
    }
    if (!ok) return false;
    seekTo(S, after);
  } else {
    std::string t;
    readToken(S, t);
    if (!S) return false;
    if (t == "["sv) {
      for (int32_t i = 0;; ++i) {
        readToken(S, t);
        if (!S) return false;
        if (t == "]"sv) break;
        EFilterKind k = filterKind(t);
        if (k == kFilterOther) {
          refused = true;
          return false;
        }
        chain[i] = freshRecord(k);
      }
    } else if (t == "null"sv) {
      chain.clear();  // a null entry is an absent one
    } else {
      EFilterKind k = filterKind(t);
      if (k == kFilterOther) {
        refused = true;
        return false;
      }
      chain[0] = freshRecord(k);
    }
  }
  if (decodeParmsPos < 0) return true;  // the parameters are the caller's business
  // The parameters, whether /DecodeParms stands before /Filter or after it.
  const int64_t back = tell(S);
  if (decodeParmsPos > 0) seekTo(S, decodeParmsPos);
  std::string t;
  bool ok = true;
  int depth = 0;
  while (S) {
    readToken(S, t);
    if (!S || t == "stream"sv || t == "endobj"sv) break;
    if (t == "<<"sv) ++depth;
    if (t == ">>"sv && --depth < 0) break;
    if (t == "/DecodeParms"sv && depth <= 0) {
      skipComments(S);
      if (S.peek() == '[') {
        S.get();
        ok = parseDecodeParmsArray(S);
      } else if (!chain.empty()) {
        ok = parseDecodeParms(S, chain.begin()->second);
      }
      break;
    }
  }
  seekTo(S, back);
  return ok;
}

int CFilter::decodeData(std::string& data, int32_t& length) {
  if (length >= 0 && static_cast<size_t>(length) < data.size()) data.resize(length);
  for (auto& [pos, rec] : chain) {
    FilterParaTD& p = rec.para;
    if (rec.kind == kFilterFlate || rec.kind == kFilterLZW) {
      if (p.Columns <= 0) p.Columns = 1;
      if (p.Colors <= 0) p.Colors = 1;
      if (p.BitsPerComponent <= 0) p.BitsPerComponent = 8;
    }
    if (rec.kind == kFilterCCITTFax && p.Columns <= 0) p.Columns = 1728;
    std::string out;
    const int rc = decodeWithFilter(data, out, rec);
    if (rc != 0) return rc;
    data.swap(out);
  }
  length = static_cast<int32_t>(data.size());
  return 0;
}

// ---- CStreamType ------------------------------------------------------------------

bool CStreamType::parse(CSourFile& source) { return source.readStreamData(*this); }

bool CStreamType::writeData(CDestFile& dest, CSourFile&, int64_t placeholderPos,
                            int64_t placeholderWidth) {
  dest.append("\r\n");
  if (static_cast<size_t>(length) < data.size()) data.resize(static_cast<size_t>(length));
  if (dest.outputEncrypted() && length > 0 && dest.currentObject.num > 0) {
    if (pcrypt::encryptForObject(dest.fileInfo.encryption, dest.currentObject.num,
                                 dest.currentObject.gen, data) != 0)
      return false;
    length = static_cast<int32_t>(data.size());
  }
  if (placeholderWidth > 0 && placeholderPos >= 0 &&
      static_cast<size_t>(placeholderPos + placeholderWidth) <= dest.outputText.size()) {
    dest.outputText.replace(static_cast<size_t>(placeholderPos),
                            static_cast<size_t>(placeholderWidth),
                            " " + intToText(length) + " ");
  }
  dest.streamDataAt = static_cast<int64_t>(dest.outputText.size());
  dest.streamDataSize = length;
  dest.outputText.append(data, 0, static_cast<size_t>(length));
  return true;
}

}  // namespace PDF_TOOL
