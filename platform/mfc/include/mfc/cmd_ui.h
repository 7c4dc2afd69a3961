// What an update handler is given for one menu item or tool bar button: it
// enables or disables and checks or clears it. Headless callers read the
// result back.
#pragma once
#include <cstdint>

class CCmdUI {
public:
  explicit CCmdUI(uint32_t id = 0) : m_nID(id) {}
  virtual ~CCmdUI() = default;

  virtual void Enable(bool on = true) { m_bEnabled = on; }
  // 0 unchecked, 1 checked, 2 indeterminate.
  virtual void SetCheck(int check = 1) { m_nCheck = check; }

  uint32_t m_nID;
  bool m_bEnabled = true;
  int m_nCheck = 0;
};
