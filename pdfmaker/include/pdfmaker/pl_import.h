// Form XObjects and pages imported from existing PDF files.
#ifndef PDFMAKER_PL_IMPORT_H
#define PDFMAKER_PL_IMPORT_H

#include "pdfmaker/pl_types.h"

#endif
