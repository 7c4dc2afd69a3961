// File-kind services around converted documents: OLE link sources and cached pictures,
// whether a file can be printed, MacBinary files, and
// image sizes through the image service.
#pragma once
#include <cstdint>

extern "C" {

// An OLE object's compound file, read from its own streams (no COM here). The link
// source's display name and that of its first component, from the composite source
// moniker of "\1Ole" (outputs of 1024 and 260 UTF-16 units; longer names are refused):
// 0, 21 no path, 2 no outputs, 4001 not a compound file, 4002 it may not be read, 4003
// no object in it, 4000 no composite link.
int32_t OleGetLinkInfo(const char* path, char16_t* displayName, char16_t* firstComponent);
// The object's content picture of "\2OlePres000" (and its followers) written to the output
// as a plain metafile: 0, 21, 22 no output path or it cannot be written, 4001 to 4003 as
// above, 4000 no cached metafile.
int32_t OleGetCacheToWMF(const char* path, const char* output);

// 1 when an application here can print the file: no class or file association can be
// asked for here, so the answer is 0.
int32_t LwFindApplicationIsPrint(const char* path);

// The 128-byte header, checked, its fork lengths in host order: 0, 21 cannot open, 24
// shorter than 128 bytes, 12 not a MacBinary header.
int32_t LwGetMacBinHeader(uint8_t* header, const char* path);
// Writes the data fork: 0, 21, 24, 12 as above, 23 a short write, 2 no memory.
int32_t LwAnalyzeMacBin(const char* path, const char* output);

// The image service stands in for the image library: 1 once started.
int32_t LwInitImageXp(void);
void LwEndImageXp(void);
// Width and height in pixels: 0; 1 without a path, an output or a start; another
// non-zero value when the file is no image the service reads.
int32_t LwGetImageSize(const char* path, uint32_t* width, uint32_t* height);
int32_t ImageSizeGet(const char* path, uint32_t* width, uint32_t* height);

}  // extern "C"

namespace miscfuncs {
// The header check on 128 bytes (fork lengths turned to host order in place).
bool checkMacBinHeader(uint8_t* header);
}  // namespace miscfuncs
