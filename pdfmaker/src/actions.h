// Action dictionaries: the records the writer keeps for each kind of action and their entries.
#pragma once
#include <cstdint>
#include <variant>
#include <vector>

#include "pdf_context.h"

// Go to a destination of this document, by name when the name is not empty.
struct PF_ActionGotoTD {
  UnicodeString destName;
  PF_DestTD dest;
};
// Go to a destination of another file (the destination's page is an index of that file).
struct PF_ActionGotoRTD {
  UnicodeString file;
  UnicodeString destName;
  PF_DestTD dest;
  bool newWindow = false;
};
struct PF_ActionUriTD {
  UnicodeString uri;
  bool isMap = false;
};
struct PF_ActionNamedTD {
  UnicodeString name;
};
struct PF_ActionJspTD {
  UnicodeString script;
};
struct PF_ActionImpDataTD {
  UnicodeString file;
};
struct PF_ActionSoundTD {
  UnicodeString sound;
  float volume = 1;
  bool synchronous = false, repeat = false, mix = false;
};
struct PF_ActionMovieTD {
  UnicodeString title;
  int32_t operation = 0;
};
struct PF_ActionLaunchTD {
  UnicodeString file;
};
struct PF_ActionSHFieldTD {
  UnicodeString field;
  bool hide = true;
};
struct PF_ActionSubmitFormTD {
  UnicodeString url;
  std::vector<UnicodeString> fields;
  int32_t flags = 0;
};
struct PF_ActionResetFormTD {
  std::vector<UnicodeString> fields;
  int32_t flags = 0;
};
struct PF_ActionThreadTD {
  UnicodeString file;
  int32_t thread = 0;
  int32_t bead = 0;
};

using PF_ActionRecord =
    std::variant<PF_ActionGotoTD, PF_ActionGotoRTD, PF_ActionUriTD, PF_ActionNamedTD, PF_ActionJspTD, PF_ActionImpDataTD,
                 PF_ActionSoundTD, PF_ActionMovieTD, PF_ActionLaunchTD, PF_ActionSHFieldTD,
                 PF_ActionSubmitFormTD, PF_ActionResetFormTD, PF_ActionThreadTD>;

// The entries of the action's dictionary. Every entry is written; the first failure (also
// recorded in the context) is returned.
int32_t pdfw_writeActionEntries(C_Pdf& pdf, const PF_ActionRecord& action);
// /Next with the actions that run after this one (nothing for none).
int32_t pdfw_putNextEntry(C_Pdf& pdf, const std::vector<ObjRef>& next);
// The action as indirect object `number`: "<<", its entries, /Next, ">>".
int32_t pdfw_writeActionObject(C_Pdf& pdf, int32_t number, const PF_ActionRecord& action,
                               const std::vector<ObjRef>& next);
