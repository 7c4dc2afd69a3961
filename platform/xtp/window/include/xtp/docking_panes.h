// The main window's docking panes over QDockWidget: panes by id, docked on a
// side with a size, closed and shown again, and a named layout kept in an
// XML file of our own:
//
//   <DockingPaneLayouts>
//     <Layout name="Current">
//       <Pane id="21000" side="left" width="180" height="400" closed="0"
//             floating="0" x="0" y="0" order="0"/>
//     </Layout>
//   </DockingPaneLayouts>
#pragma once
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QDockWidget;
class QMainWindow;
class QWidget;

namespace xtp {

enum class DockSide { kLeft, kRight, kTop, kBottom };

class DockingPaneManager {
public:
  explicit DockingPaneManager(QMainWindow* frame);

  // A new pane docked on the side, width x height; with neighbour, in the
  // neighbour's area on that side of it.
  QDockWidget* CreatePane(uint32_t id, const QString& title, DockSide side, int width, int height,
                          QDockWidget* neighbour = nullptr);
  QDockWidget* FindPane(uint32_t id) const;
  // Ids in the order the panes were made.
  std::vector<uint32_t> GetPaneIds() const;
  void ClosePane(uint32_t id);
  void ShowPane(uint32_t id);
  bool IsClosed(uint32_t id) const;
  void SetTitle(uint32_t id, const QString& title);
  // A docked pane's size across its side (the width on the left or right).
  void ResizePane(uint32_t id, int size);
  // Puts the window into the pane (the pane owns it).
  void AttachView(uint32_t id, QWidget* view);
  // The pane's window; null when it has none.
  QWidget* GetView(uint32_t id) const;
  DockSide GetSide(uint32_t id) const;
  // Whether the user may drag the panes elsewhere (every pane, and those made later).
  void SetPanesMovable(bool movable);
  bool ArePanesMovable() const { return m_movable; }

  // Reads the named layout: the panes it lists are made as it says (titles
  // empty until set). False, with nothing changed, when the file is missing,
  // unreadable or without that layout.
  bool LoadState(const std::string& path, const QString& name);
  // Writes the panes as the named layout (the file is replaced whole, only
  // once it is complete); false when it could not be written.
  bool SaveState(const std::string& path, const QString& name) const;

private:
  struct Pane {
    QDockWidget* dock;
    int order;
  };
  QMainWindow* m_frame;
  std::map<uint32_t, Pane> m_panes;
  int m_next = 0;
  bool m_movable = true;
};

}  // namespace xtp
