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

}  // namespace pwwindow
