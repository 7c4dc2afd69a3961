/*
 * Keeps per-command flags in a map keyed by command id, with one shared registry for the whole
 * process. Looking up an id that was not set gives a default state and adds no entry.
 */
#include "xtp/command_states.h"

namespace xtp {

CommandState CommandStateRegistry::Get(uint32_t id) const {
  auto it = m_states.find(id);
  return it == m_states.end() ? CommandState{} : it->second;
}

// Each setter creates the entry on first use, so the flags it doesn't touch start at their
// defaults.
void CommandStateRegistry::SetEnabled(uint32_t id, bool enabled) { m_states[id].enabled = enabled; }
void CommandStateRegistry::SetChecked(uint32_t id, bool checked) { m_states[id].checked = checked; }
void CommandStateRegistry::SetHasButton(uint32_t id, bool hasButton) { m_states[id].hasButton = hasButton; }
void CommandStateRegistry::Set(uint32_t id, const CommandState& state) { m_states[id] = state; }

bool CommandStateRegistry::IsButtonChecked(uint32_t id) const {
  CommandState s = Get(id);
  return s.hasButton && s.checked;
}

void CommandStateRegistry::ForEach(const std::function<void(uint32_t, const CommandState&)>& visit) const {
  for (const auto& [id, state] : m_states) visit(id, state);
}

CommandStateRegistry& GetCommandStates() {
  static CommandStateRegistry registry;
  return registry;
}

}  // namespace xtp
