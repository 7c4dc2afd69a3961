#include "commands/merge.h"
