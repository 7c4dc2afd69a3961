#include "pdfwriter/pdf_settings.h"
