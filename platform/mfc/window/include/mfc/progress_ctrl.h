// A progress control: range, position and step as the common control keeps
// them, shown through a QProgressBar once Create has made its window. The
// values live here, so the control answers the same before and after.
#pragma once
#include <cstdint>

class QProgressBar;
class QWidget;

class CProgressCtrl {
public:
  CProgressCtrl() = default;
  virtual ~CProgressCtrl();
  CProgressCtrl(const CProgressCtrl&) = delete;
  CProgressCtrl& operator=(const CProgressCtrl&) = delete;

  // Makes the window, hidden unless visible, as a child of parent.
  bool Create(QWidget* parent, bool visible = false);
  void DestroyWindow();
  QProgressBar* GetSafeHwnd() const { return m_bar; }

  // The 16-bit range of the older message: each bound sign-extended.
  void SetRange(int16_t lower, int16_t upper) { SetRange32(lower, upper); }
  void SetRange32(int32_t lower, int32_t upper);
  void GetRange(int32_t& lower, int32_t& upper) const;
  int32_t GetPos() const { return m_pos; }
  // Each answers the position before; positions outside the range stop at it.
  int32_t SetPos(int32_t pos);
  int32_t OffsetPos(int32_t step);
  // Answers the step before.
  int32_t SetStep(int32_t step);
  // Advances by the step, starting over from the lower bound past the upper.
  int32_t StepIt();

  void ShowWindow(bool show);
  bool IsWindowVisible() const;

private:
  void Sync();

  QProgressBar* m_bar = nullptr;
  int32_t m_lower = 0;
  int32_t m_upper = 100;
  int32_t m_pos = 0;
  int32_t m_step = 10;
};
