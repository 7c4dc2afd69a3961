#include "pdfoutput/output.h"
#include "commands/merge.h"
#include "../src/parts.h"
