// Colour spaces, ICC profiles, functions, shadings and patterns.
#ifndef PDFMAKER_PL_COLOUR_H
#define PDFMAKER_PL_COLOUR_H

#include "pdfmaker/pl_types.h"

#endif
