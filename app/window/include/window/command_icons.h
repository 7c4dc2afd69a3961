// The program's own icons, drawn through the GDI layer: the document
// windows' icons by file kind and the tool bar buttons' pictures.
#pragma once
#include <QIcon>
#include <QImage>

#include <cstdint>

namespace pwwindow {

// Document window icons: a PDF that carries its project, and any other.
inline constexpr int32_t kIconProjectPdf = 235;
inline constexpr int32_t kIconDocument = 237;

// The picture of an icon or command id at size x size pixels; a null image
// when the program has no picture for it.
QImage PaintCommandIcon(uint32_t id, int size);
// The icon at 16, 24 and 32 pixels; a null icon when there is no picture.
QIcon CommandIcon(uint32_t id);

// The line icons of the property pane, 37 x 13 pixels on a transparent
// ground: 0 to 5 the line widths, 6 to 8 the line types, 9 and 10 the line
// counts, 11 to 20 the arrow kinds. A null image for another index.
inline constexpr int kLineIconWidth = 37;
inline constexpr int kLineIconHeight = 13;
inline constexpr int kLineIconCount = 21;
QImage PaintLineIcon(int index);
// The picture of a property value: a line icon (0 to 20) or a command's
// icon (alignments, reference points); a null icon for none.
QIcon PropertyValueIcon(int32_t image);

}  // namespace pwwindow
