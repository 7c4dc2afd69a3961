// viewkit/doc.h in a comment is no include
#include "pdfmaker/viewkit.h"
