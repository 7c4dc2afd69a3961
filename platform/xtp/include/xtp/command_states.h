// The command bars' view of each command: whether it is enabled, whether its
// button or menu item is checked, and whether a bar (tool bar or menu) holds it.
// Toggle commands read their old state from here; update handlers write it.
#pragma once
#include <cstdint>
#include <functional>
#include <map>

namespace xtp {

struct CommandState {
  bool enabled = true;
  bool checked = false;
  bool hasButton = false;
};

class CommandStateRegistry {
public:
  // The state of a command never mentioned is the default one (enabled,
  // unchecked, no button).
  CommandState Get(uint32_t id) const;
  bool IsEnabled(uint32_t id) const { return Get(id).enabled; }
  bool IsChecked(uint32_t id) const { return Get(id).checked; }
  bool HasButton(uint32_t id) const { return Get(id).hasButton; }

  void SetEnabled(uint32_t id, bool enabled);
  void SetChecked(uint32_t id, bool checked);
  // A tool bar or menu gains (true) or loses a control for the command.
  void SetHasButton(uint32_t id, bool hasButton);
  void Set(uint32_t id, const CommandState& state);

  // The checked state of the command's tool bar button: false when no tool
  // bar shows one (the toggle then starts from unchecked).
  bool IsButtonChecked(uint32_t id) const;

  void Clear() { m_states.clear(); }
  size_t GetCount() const { return m_states.size(); }
  void ForEach(const std::function<void(uint32_t, const CommandState&)>& visit) const;

private:
  std::map<uint32_t, CommandState> m_states;
};

// The process's registry (the main window's command bars).
CommandStateRegistry& GetCommandStates();

}  // namespace xtp
