#include "document/doc.h"
#include "commands/merge.h"
#include "pdfoutput/pdf_settings.h"
#include "pdfoutput/output.h"
