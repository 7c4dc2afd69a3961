// Progress reporters of long operations: the interface, and the console
// form that writes a status line and a full stop per step to standard output.
// The windowed form over a progress control is in the window target.
#pragma once
#include <iosfwd>

#include <unicode/unistr.h>

namespace QXMFCCommon {

class QMProgressBase {
public:
  // Whether the user asked to stop; never here.
  virtual int CheckCancelButton() { return 0; }
  virtual void SetStatus(const icu::UnicodeString& /*text*/) {}
  // Advances the progress; answers the position before (0 here).
  virtual int OffsetPos(int /*step*/) { return 0; }

protected:
  ~QMProgressBase() = default;
};

class QMProgressCmd : public QMProgressBase {
public:
  // out: where the texts go (null: standard output).
  explicit QMProgressCmd(std::ostream* out = nullptr) : m_out(out) {}
  // A line end, the text and a line end.
  void SetStatus(const icu::UnicodeString& text) override;
  // One full stop, whatever the step.
  int OffsetPos(int step) override;

private:
  std::ostream* m_out;
};

}  // namespace QXMFCCommon
