#include "pdfoutput/output.h"
#include "document/doc.h"
#include "pdfwriter/pdf_settings.h"
#include "commands/merge.h"
