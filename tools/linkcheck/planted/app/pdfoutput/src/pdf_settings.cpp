#include "pdfoutput/pdf_settings.h"
