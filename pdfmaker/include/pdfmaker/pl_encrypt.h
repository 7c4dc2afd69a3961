// Encryption of the written document.
#ifndef PDFMAKER_PL_ENCRYPT_H
#define PDFMAKER_PL_ENCRYPT_H

#include "pdfmaker/pl_types.h"

#endif
