#include "window/about_dlg.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "window/product_picture.h"
#include "view/qt_text.h"

namespace {

struct Notice {
  // The closing dot is part of the match: "libz." fits libz.so.1 but not libzstd.so.1, so a new
  // entry needs one too.
  const char* soname;  // the start of the library's file name
  const char* text;
};

// One notice per library the program links, in the words its licence asks for.
const Notice kNotices[] = {
    {"libjpeg.", "JPEG: libjpeg-turbo. This software is based in part on the work of the Independent JPEG Group."},
    {"libtiff.", "TIFF: LibTIFF. Copyright (c) 1988-1997 Sam Leffler, Copyright (c) 1991-1997 Silicon Graphics, "
                 "Inc. Used under the LibTIFF licence."},
    {"libpng16.", "PNG: libpng, the PNG reference library, used under the PNG Reference Library License version 2."},
    {"libopenjp2.", "JPEG 2000: OpenJPEG, used under the 2-clause BSD licence."},
    {"libz.", "zlib: Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler, used under the zlib licence."},
    {"libdeflate.", "libdeflate: Copyright 2016 Eric Biggers, used under the MIT licence."},
    {"libminizip.", "minizip: Copyright (C) 1998-2010 Gilles Vollant and contributors, used under the zlib licence."},
    {"libfreetype.", "Portions of this software are copyright (C) The FreeType Project (www.freetype.org). All "
                     "rights reserved. Used under the FreeType License."},
    {"libfontconfig.", "Fontconfig, used under its MIT-style licence."},
    {"libharfbuzz.", "HarfBuzz: used under its MIT-style (\"Old MIT\") licence."},
    {"libicuuc.", "ICU, International Components for Unicode: Copyright (C) Unicode, Inc., used under the Unicode "
                  "License."},
    {"libicui18n.", "ICU i18n: part of ICU, used under the Unicode License."},
    {"libxml2.", "libxml2: used under the MIT licence."},
    {"liblcms2.", "Little CMS: Copyright (c) Marti Maria Saguer, used under the MIT licence."},
    {"libcairo.", "cairo: used under the GNU Lesser General Public License version 2.1."},
    {"libX11.", "Xlib (libX11): used under the MIT licence of the X Consortium and its contributors."},
    {"libpixman-1.", "pixman: used under the MIT licence."},
    {"libgsf-1.", "libgsf: used under the GNU Lesser General Public License version 2.1."},
    {"libcrypto.", "OpenSSL: used under the Apache License 2.0."},
    {"libcups.", "CUPS: used under the Apache License 2.0."},
    {"libglib-2.0.", "GLib: used under the GNU Lesser General Public License version 2.1 or later."},
    {"libgobject-2.0.", "GObject: part of GLib, used under the GNU Lesser General Public License version 2.1 or later."},
    {"libpoppler-glib.", "Poppler: used under the GNU General Public License version 2 or later; its source is "
                         "available from the distribution."},
    {"libQt6Core.", "Qt 6: used under the GNU Lesser General Public License version 3."},
    {"libQt6Gui.", "Qt 6 GUI: part of Qt 6, used under the GNU Lesser General Public License version 3."},
    {"libQt6Widgets.", "Qt 6 Widgets: part of Qt 6, used under the GNU Lesser General Public License version 3."},
};

// Added once after the whole table, so the MIT entries there need only name their licence.
const char kPermission[] =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of the software parts under the "
    "MIT licence, to deal in them without restriction, provided that the copyright notice and this permission "
    "notice are included in all copies. THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR "
    "IMPLIED.";
const char kTrademarks[] = "記載されている会社名、製品名は、各社の商標または登録商標です。";

}  // namespace

icu::UnicodeString CAboutDlg::NoticeOfLibrary(const std::string& soname) {
  // Compares the start of the name only, so libpng16.so.16 finds "libpng16." whatever follows the
  // dot, while a path in front of the name finds nothing. No entry is the start of another, so
  // their order does not matter. An unlisted library gives an empty string.
  for (const Notice& n : kNotices)
    if (soname.rfind(n.soname, 0) == 0) return icu::UnicodeString::fromUTF8(n.text);
  return {};
}

// Keeps the table's order with a blank line after each notice; the trademark line comes last and
// has no break after it.
icu::UnicodeString CAboutDlg::BuildNotices() {
  icu::UnicodeString text;
  for (const Notice& n : kNotices) {
    text += icu::UnicodeString::fromUTF8(n.text);
    text += u"\r\n\r\n";
  }
  text += icu::UnicodeString::fromUTF8(kPermission);
  text += u"\r\n\r\n";
  text += icu::UnicodeString::fromUTF8(kTrademarks);
  return text;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("100");
  setWindowTitle("バージョン情報");
  // The box's own background: RGB(245, 244, 235).
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(245, 244, 235));
  setPalette(p);
  setAutoFillBackground(true);

  m_picture = new QLabel(this);
  m_picture->setObjectName("1170");

  m_version = new QLabel(this);
  m_version->setObjectName("1103");
  m_copyright = new QLabel(this);
  m_copyright->setObjectName("1199");
  m_notices = new QPlainTextEdit(this);
  m_notices->setObjectName("1099");
  m_notices->setReadOnly(true);
  // Drawn as a static text on white.
  QPalette white = m_notices->palette();
  white.setColor(QPalette::Base, Qt::white);
  m_notices->setPalette(white);
  m_ok = new QPushButton("OK", this);
  m_ok->setObjectName("1");
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

  m_strVersion = u"5.2.3";
  m_strCopyright = u"Copyright (C) Formpen の開発者";
  m_strNotices = BuildNotices();
  m_version->setText("Version " + pwwindow::ToQString(m_strVersion));
  m_copyright->setText(pwwindow::ToQString(m_strCopyright));
  QString notices = pwwindow::ToQString(m_strNotices);
  // Only the shown copy loses its carriage returns; m_strNotices keeps the CR LF pairs.
  notices.remove('\r');
  m_notices->setPlainText(notices);
  resize(520, 440);
  // A dialog not yet shown gets its resize event only on showing, so the first placement is called
  // here.
  PlaceControls();
}

// The OK button goes first because the picture and the notices are measured from it. At the
// starting 520 x 440 its corner is at 430, 406.
void CAboutDlg::PlaceControls() {
  const int w = width(), h = height();
  m_ok->setGeometry(w - 90, h - 34, 80, 26);
  // The picture fills what is above and left of the OK button, 10 in.
  const QRect ok = m_ok->geometry();
  // QRect::right() is the last column inside the button, hence the + 1: 509 + 1 - 10 makes the
  // picture 500 wide, and 406 - 10 makes it 396 high.
  m_picture->setGeometry(10, 5, ok.right() + 1 - 10, ok.top() - 10);
  // Painted at its size, the name above the version lines (which start at 120).
  const QSize size = m_picture->size();
  // With no area left nothing is painted, and the label keeps the pixmap it had.
  if (size.width() > 0 && size.height() > 0)
    m_picture->setPixmap(QPixmap::fromImage(pwwindow::PaintProductPicture(size.width(), size.height(), 110)));
  m_version->setGeometry(24, 120, w - 48, 20);
  m_copyright->setGeometry(24, 142, w - 48, 20);
  // Ends 10 above the button, 228 high at the starting size, and never gets lower than 40.
  m_notices->setGeometry(24, 168, w - 48, std::max(40, ok.top() - 10 - 168));
  // The texts lie over the picture, so it must stay at the bottom of the stacking order.
  m_picture->lower();
}

void CAboutDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceControls();
}
