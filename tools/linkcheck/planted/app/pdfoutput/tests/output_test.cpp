#include "pdfoutput/output.h"
#include "commands/merge.h"
