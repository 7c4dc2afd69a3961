// Encryption options of the written document and destinations of this document's pages.
#pragma once
#include <cstdint>
#include <string>

#include <unicode/unistr.h>

// The caller's encryption choices as the handle keeps them.
struct EncryptOptions {
  std::string userPassword, masterPassword;
  int32_t P = -4;
  int32_t keyLength = 128;  // bits
  int32_t revision = 0;     // 2 to 5 as chosen (5 is written as revision 6); 0 not set
  bool encryptMetadata = true;
  bool useAES = false;
};

// The largest float: "unchanged" in a destination's XYZ values.
constexpr float kDestNull = 3.40282347e38f;

// A destination as the writer keeps it.
struct PF_DestTD {
  int32_t places = 5;
  int32_t pageObject = 0;  // object number of the page (0 when not known yet)
  int32_t pageGeneration = 0;
  int32_t fitType = 2;
  float value1 = 0, value2 = 0, value3 = 0, value4 = 0;
  int32_t page = 0;  // 1-based
  bool remote = false;
};
