// The older converter library's calls (given by ordinal with each), as a face over Commconv's
// conversion: one record per conversion, filled by the caller and the converter in turn.
#pragma once
#include <cstdint>

#include "charconv/commconv.h"

namespace charconv {

struct OldcharconvRecord {
  const uint8_t* source = nullptr;
  uint32_t sourcePosition = 0;  // bytes of the source consumed
  uint32_t sourceLength = 0;    // bytes available in the source
  uint8_t* destination = nullptr;
  uint32_t destinationLength = 0;    // bytes in the destination
  uint32_t destinationCapacity = 0;  // the most bytes one conversion may add
  uint32_t status = 0;               // 1 after a failed conversion
  // The converter's own state.
  CommconvRecord conversion;
  bool first = true;
};

struct OldcharconvDetection {
  const uint8_t* sample = nullptr;
  uint32_t count = 0;
  char name[64] = {};     // the code set found, in this library's names
  uint32_t flag = 0;      // set with a name: the name may be given as the source
};

// 999: the folder of the converter's tables (ICU carries its own; the folder is accepted).
int32_t Oldcharconv_SetTablePath(const char* folder);
// 7003: opens a conversion into the target code set; options are the 72 target words
// (word 0: a byte-order mark before UTF-16 output). 0 on success.
int32_t Oldcharconv_Open(OldcharconvRecord* record, const int32_t* targetOptions, const char* target);
// 7006: the source code set of the open conversion (3 words). 0 on success.
int32_t Oldcharconv_SetSource(OldcharconvRecord* record, const int32_t* sourceOptions, const char* source);
// 7008: converts from the source position, adding at most the capacity; an incomplete sequence
// at the end stays unconsumed. Status 1 marks a failure.
int32_t Oldcharconv_Convert(OldcharconvRecord* record);
// 7004: closes the conversion.
int32_t Oldcharconv_Close(OldcharconvRecord* record);
// 7009: names the code set of a sample (ICU's detector); 1 when one was found.
int32_t Oldcharconv_Detect(OldcharconvDetection* detection);

}  // namespace charconv
