#pragma once
#include "pdfoutput/pdf_settings.h"
