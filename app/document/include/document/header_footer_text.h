// The program's header and footer text objects: real text boxes measured by
// the text engine, on pages sized as the paper shows them.
#pragma once

// Installs the text object maker and the page sizes of the header and footer
// (once; the program's output set-up calls it).
void InstallHeaderFooterText();
