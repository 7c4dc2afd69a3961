#pragma once
#include "pdfwriter/pdf_settings.h"
