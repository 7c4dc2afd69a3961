// The up-down control of dialogs: two arrow buttons beside an edit. Before
// each step the owner hears the proposed change (the up arrow moves towards
// the upper end of the range, so with the default range, whose upper end is
// below its lower, it proposes -1) and may take the step over; with an
// integer buddy the control reads the buddy's number first and writes the new
// position into it.
#pragma once
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class CSpinButtonCtrl : public QWidget {
public:
  explicit CSpinButtonCtrl(QWidget* parent = nullptr);

  void SetRange32(int lower, int upper);
  void GetRange32(int& lower, int& upper) const;
  void SetPos32(int position);
  int GetPos32() const { return m_pos; }
  // The buddy shows the position as a base-10 integer.
  void SetBuddy(QLineEdit* buddy) { m_buddy = buddy; }

  // One click of an arrow, as the mouse gives it.
  void Click(bool up);

  // The proposed step (position, delta); true takes it over: the control
  // then leaves its position and buddy alone.
  std::function<bool(int position, int delta)> m_onDeltaPos;

  QToolButton* UpButton() const { return m_up; }
  QToolButton* DownButton() const { return m_down; }

private:
  int m_lower = 100;
  int m_upper = 0;
  int m_pos = 0;
  QLineEdit* m_buddy = nullptr;
  QToolButton* m_up = nullptr;
  QToolButton* m_down = nullptr;
};
