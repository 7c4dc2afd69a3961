// The message table and the recording of failures in the context.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "pdf_context.h"

namespace {

struct MessageEntry {
  int number;
  const char* text;
};

const MessageEntry kMessages[] = {
    {1, "Parameter type is : "},
    {2, "Invalid Annotation Parameter Error"},
    {3, "Flate Compression Error"},
    {4, "Path Operator State Error"},
    {5, "Unsupported Font Embedding Error"},
    {6, "No Outline Font Embedding Error"},
    {7, "Font embedding fails because of license restriction"},
    {8, "Font name is : "},
    {9, "Function name is : "},
    {10, "File name is : "},
    {11, "File Open Error"},
    {12, "Stream Read Error"},
    {13, "File Write Error"},
    {14, "Stream Write Error"},
    {15, "Invalid Encoding Error"},
    {16, "Invalid Language Type Error"},
    {17, "Empty Font Name Error"},
    {18, "Invalid Color Mode Error"},
    {19, "Invalid Miter Limit Error"},
    {20, "The Color Space is not allowed here"},
    {21, "Invalid White Point Value Error"},
    {22, "Invalid Black Point Value Error"},
    {23, "Invalid Gamma Value Error"},
    {24, "Invalid Range Value Error"},
    {25, "Unsupported ICC Profile Version Error"},
    {26, "Unsupported ICC Profile Version is embedded in image file"},
    {27, "Unsupported ICC Profile Device Class : "},
    {28, "Unsupported ICC Profile Device Class is embedded in image file : "},
    {29, "Unsupported ICC Profile Color Space Error"},
    {30, "Unsupported ICC Profile Color Space is embedded in image file"},
    {31, "Invalid ICC Profile Error"},
    {32, "Empty Color Space Error"},
    {33, "Empty Color Error"},
    {34, "Empty Color Profile Error"},
    {35, "Load ICC Profile Error"},
    {36, "Unsupported Color Space Error"},
    {37, "Invalid Function Parameters Error"},
    {38, "Empty Function Error"},
    {39, "Empty Shading Error"},
    {40, "Invalid Shading Parameters Error"},
    {41, "Empty Pattern Error"},
    {42, "Empty Form Error"},
    {43, "Invalid Paint Mode Operator Error"},
    {44, "Invalid Graphics State Mode Operator Error"},
    {45, "Memory Not Enough Error"},
    {46, "Invalid Text Parameter Error"},
    {47, "User password and master password are same, different passwords required"},
    {48, "Destination names definition is duplicate,duplicated name is : "},
    {49, "Invalid User Password Error"},
    {50, "Invalid Master Password Error"},
    {51, "Empty File Name Error"},
    {52, "Empty Pointer Error"},
    {53, "Unsupported Graphics Type Error"},
    {54, "No LZW license for GIF extraction Error"},
    {55, "Invalid Frame No Error"},
    {56, "Image Data Conversion Error"},
    {57, "Image Data Path Through Error"},
    {58, "Image Data Loading Error"},
    {59, "Image Data White Point Error"},
    {60, "Image Data Processing Error : Invalid image handle"},
    {61, "Error location is : "},
    {62, "FindCmap error, cmap name is : "},
    {63, "Invalid PDF Version Error"},
    {64, "Annotation function call is out of order"},
    {65, "Imported File Error"},
    {66, "Imported Page Error"},
    {67, "Restricted PDF can't be imported"},
    {68, "PDF version setting is lower than that of imported PDF"},
    {69, "PDF can't be imported because of no LZW license"},
    {70, "Imported Page Resource Error"},
    {71, "Imported Page Contents Error"},
    {72, "PDF import function is not supported in pattern definition"},
    {73, "Image can't be colorized because of color space"},
    {74, "Invalid Annotation Icon Error"},
    {75, "Invalid name because it's length is over the limit"},
    {76, "Error because the number of indirect objects is over the limit"},
    {77, "Error because the depth of state nesting is over the limit"},
    {78, "Invalid map between unicode and glyphindex or another unicode"},
    {79, "PKI Encrypt Error"},
    {80, "Invalid Spot Value"},
    {82, "Invalid Field"},
    {83, "Empty Action Error"},
    {84, "Invalid Child Acroform Error"},
    {85, "Invalid Parent Action Error"},
    {86, "Font Module Error : Font Not Found"},
    {87, "Font Module Error : Style Not Found"},
    {88, "Font Module Error : Font Folder Not Found"},
    {89, "Font Module Error : Invalid Language Setting"},
    {90, "Font Module Error : Invalid Font Configuration File"},
    {91, "Font Module Error : Invalid Weight Setting"},
    {92, "Font Module Error : Alias name definition is duplicate"},
    {93, "Font Module Error : Font Configuration File Not Found"},
    {94, "Font Module Error : Font File Not Found"},
    {95, "Font Module Error : Font File Error"},
    {96, "Font Module Error : Can't Get Character Width"},
    {97, "Font Module Error : Can't Get Font Type"},
    {98, "Font Module Error : Can't Get Font Style"},
    {99, "Font Module Error : Can't Get Glyph Index"},
    {100, "Can't get Type1 Font character code"},
    {101, "Glyph not found"},
    {102, "Font Module Error : Font Embedding Status"},
    {103, "Font Module Error : Can't Get Default Character Width"},
    {104, "Font Module Error : Can't Get Encoding Scheme (Type1 AFM or PS nonCID Font)"},
    {105, "Font Module Error : Can't Get Encoding Scheme (Type1 PFM)"},
    {106, "Font Module Error : Can't Get TrueType Font Signature"},
    {107, "Font Module Error : Can't Get Outline Text Metrics"},
    {108, "Font Module Error : Can't Get Embedded Font Information (Type1)"},
    {109, "Font Module Error : Can't Get Embedded Font Information (TrueType)"},
    {110, "Font Module Error : Can't Get Post Script Name"},
    {111, "Font Module Error : Can't Get Font Family Name"},
    {112, "Font Module Error : Can't Get Type1 Character Code Assign Map"},
    {113, "Font Module Error : Group Number Setting"},
    {114, "Font Module Error : Can't Get CIDSystemInfo (OpenType)"},
    {115, "Invalid Thread Error"},
};

const char* kNoText = "";

std::mutex& handleMutex() {
  static std::mutex m;
  return m;
}

std::unordered_set<const C_Pdf*>& liveHandles() {
  static std::unordered_set<const C_Pdf*> s;
  return s;
}

}  // namespace

const char* pdfw_messageText(int number) {
  static const char* table[116] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char*& t : table) t = kNoText;
    for (const MessageEntry& e : kMessages) table[e.number] = e.text;
  });
  if (number < 0 || number > 115) return kNoText;
  return table[number];
}

namespace {

// Bumped whenever a handle comes or goes, so that a thread may trust its last answer meanwhile.
std::atomic<uint64_t> handleGeneration{1};
// Initial-exec: read on every call, without the lookup of the general dynamic model.
__attribute__((tls_model("initial-exec"))) thread_local const C_Pdf* lastLive = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local uint64_t lastGeneration = 0;

}  // namespace

bool pdfw_isLiveHandle(const C_Pdf* pdf) {
  if (!pdf) return false;
  uint64_t gen = handleGeneration.load(std::memory_order_acquire);
  if (pdf == lastLive && gen == lastGeneration) return true;
  std::lock_guard<std::mutex> lock(handleMutex());
  if (liveHandles().count(pdf) == 0) return false;
  lastLive = pdf;
  lastGeneration = handleGeneration.load(std::memory_order_relaxed);
  return true;
}

void pdfw_registerHandle(C_Pdf* pdf) {
  std::lock_guard<std::mutex> lock(handleMutex());
  liveHandles().insert(pdf);
  handleGeneration.fetch_add(1, std::memory_order_release);
}

void pdfw_unregisterHandle(C_Pdf* pdf) {
  std::lock_guard<std::mutex> lock(handleMutex());
  liveHandles().erase(pdf);
  handleGeneration.fetch_add(1, std::memory_order_release);
}

void C_Pdf::assignErrorMessage(const UnicodeString& text) {
  if (!errorMessage.isEmpty()) errorHistory.push_back(errorMessage);
  errorMessage = text;
}

void C_Pdf::setErrorMessage(int message, int location, int label, const UnicodeString& detail) {
  setErrorMessageWithName(message, location, UnicodeString(), label, detail);
}

void C_Pdf::setErrorMessageWithName(int message, int location, const UnicodeString& name,
                                    int label, const UnicodeString& detail) {
  UnicodeString text = UnicodeString::fromUTF8(pdfw_messageText(message));
  if (location > 0) {
    char buf[24];
    std::snprintf(buf, sizeof buf, " (%d)", location);
    text.append(UnicodeString::fromUTF8(buf));
  }
  if (!name.isEmpty()) {
    text.append(UNICODE_STRING_SIMPLE(" : "));
    text.append(name);
  }
  if (label != 0 && !detail.isEmpty()) {
    text.append(static_cast<char16_t>(0x0A));
    text.append(UnicodeString::fromUTF8(pdfw_messageText(label)));
    text.append(detail);
  }
  assignErrorMessage(text);
}

int32_t C_Pdf::fail(int32_t code, int message, int location, int label,
                    const UnicodeString& detail) {
  setErrorMessage(message, location, label, detail);
  errorCode = code;
  return code;
}

void C_Pdf::noteMemoryError(int32_t code) {
  if (code != kErrMemory) return;
  errorCode = kErrMemory;
  setErrorMessage(45);
}
