#include "document/doc.h"
#include "commands/merge.h"
#include "pdfwriter/pdf_settings.h"
#include "pdfoutput/output.h"
