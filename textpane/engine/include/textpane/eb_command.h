// An undo record of one edit of an EbFormatter: the window records it around
// the change (setCommand before, endCommand after) and undo reverses it.
#pragma once
#include <cstdint>
#include <vector>

#include "textpane/eb_formatter.h"

namespace QxEditbox {

enum COMMANDTYPE : int32_t {
  COMMAND_NONE = 0,
  COMMAND_DELETE = 1,
  COMMAND_BACKSPACE = 2,
  COMMAND_DELETE_SELECTION = 3,
  COMMAND_INSERT = 4,
  COMMAND_REINSERT = 5,
  COMMAND_REMOVE = 6,
  COMMAND_TYPING = 7,
  COMMAND_ATTRIBUTE = 8,
};

class EbCommand {
public:
  EbCommand() = default;
  EbCommand(const EbCommand&) = default;
  EbCommand& operator=(const EbCommand&) = default;
  virtual ~EbCommand() = default;

  void setCommand(COMMANDTYPE type, EbFormatter& formatter);
  void endCommand(EbFormatter& formatter);
  void undo(EbFormatter& formatter);
  COMMANDTYPE getCommand() const { return m_type; }
  int32_t getStart() const { return m_start; }
  int32_t getEnd() const { return m_end; }
  const UnicodeString& getText() const { return m_text; }
  const std::vector<EbAttr>& getAttrs() const { return m_attrs; }

private:
  void reinsert(EbFormatter& formatter) const;

  COMMANDTYPE m_type = COMMAND_NONE;
  UnicodeString m_text;
  std::vector<EbAttr> m_attrs;
  int32_t m_start = -1;
  int32_t m_end = -1;
};

}  // namespace QxEditbox
