// The embedding decision: which faces have their programs put into the output, kept per face in
// two sets (faces embedded, faces not embedded) for the whole document.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include <unicode/unistr.h>

using icu::UnicodeString;

// Embedding facts of a face.
enum : int32_t {
  kFactEmbeddable = 0x1,
  kFactLicence = 0x2,
  kFactRestricted = 0x4,
  kFactNoOutline = 0x8,
  kFactStandardName = 0x10,
  kFactSymbolic = 0x20,
};

// The face a decision is about; style bit 0x2 (or 0x100, 0x200) asks for the italic.
struct EmbeddingRequest {
  UnicodeString family;
  int32_t style = 0;
  int32_t weight = 0;
  int32_t usage = 0;
};

// A face as the font service knows it: file type, its name (family name for TrueType,
// collection and dfont files, else the PostScript name), the face's own style and weight, and
// the usage of the request.
struct FontIdentity {
  int32_t fileType = 0;
  UnicodeString name;
  int32_t style = 0;  // 2 italic
  bool bold = false;
  int32_t weight = 0;
  int32_t usage = 0;
  bool operator<(const FontIdentity& o) const;
};

struct EmbeddingEntry {
  int32_t mode = 0;
  int32_t facts = 0;
  bool listed = false;  // a face of a family listed in the options that may not be embedded
};

using EmbeddingSet = std::map<FontIdentity, EmbeddingEntry>;

struct EmbeddingSets {
  EmbeddingSet embedded, notEmbedded;
};

struct EmbeddingDecision {
  int32_t mode = 0;
  int32_t facts = 0;
  bool listed = false;
  bool embedded = false;  // found in or placed into the embed set
};

// A found embed-set entry's mode as a request of the type takes it.
void pdfw_takeEmbeddingEntry(EmbeddingEntry& entry, bool embedSet, int32_t requestType);

// Looks the face up; a hit takes the request type's adjustment of its mode, which is kept.
bool pdfw_findEmbeddingEntry(EmbeddingSet& set, bool embedSet, const FontIdentity& identity,
                             int32_t requestType, EmbeddingEntry* out);

// The mode of a face that may not be embedded (symbolic faces by file type).
int32_t pdfw_notEmbeddedMode(int32_t facts, int32_t fileType);
