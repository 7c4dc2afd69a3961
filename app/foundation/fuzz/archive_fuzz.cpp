// Reads a record of the typed archive the way its owners do: sub-record
// numbers, each followed by one value or a nested record, ended by 0xFFFF.
// Numbers: 1 value record, 2 size record, 3 string, 4 embedded file, 5 two
// words, 6 byte, 7 float, 8 nested record; anything else is skipped. Every
// input is read from memory and from a stream, and must either load or raise
// the archive's error.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "foundation/cux_archive.h"
#include "foundation/cux_value.h"

namespace {

constexpr int kMaxDepth = 16;

void readRecord(CUXArchive& ar, int depth) {
  for (;;) {
    uint16_t field;
    ar.ReadShort(field);
    switch (field) {
      case CUXArchive::kEndMarker:
        return;
      case 1: {
        CUXValue v;
        v.Serialize(ar);
        // What was loaded stores as one full record and loads back the same.
        std::ostringstream out;
        {
          CUXArchive store(out);
          v.Serialize(store);
          store.Close();
        }
        const std::string bytes = out.str();
        if (bytes.size() != 27) std::abort();
        CUXArchive again(bytes.data(), bytes.size());
        CUXValue w;
        w.Serialize(again);
        QXCommonNS::QXValue a = v.GetValue(), b = w.GetValue();
        if (!(a == b) && !(a.isReal() && a.getRealValue(a.getUnitType()) != a.getRealValue(a.getUnitType())))
          std::abort();
        break;
      }
      case 2: {
        CUXSize s;
        s.Serialize(ar);
        break;
      }
      case 3: {
        icu::UnicodeString text;
        ar.ReadString(text);
        break;
      }
      case 4: {
        std::ostringstream file;
        ar.ReadFileData(file);
        break;
      }
      case 5: {
        uint32_t a, b;
        ar.ReadInt64(a, b);
        break;
      }
      case 6: {
        uint8_t b;
        ar.ReadByte(b);
        break;
      }
      case 7: {
        float f;
        ar.ReadFloat(f);
        break;
      }
      case 8:
        if (depth >= kMaxDepth) return;
        readRecord(ar, depth + 1);
        break;
      default:
        ar.SkipValue();
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    CUXArchive ar(data, size);
    readRecord(ar, 0);
  } catch (const CUXError&) {
  }
  try {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CUXArchive ar(in);
    readRecord(ar, 0);
  } catch (const CUXError&) {
  }
  return 0;
}
