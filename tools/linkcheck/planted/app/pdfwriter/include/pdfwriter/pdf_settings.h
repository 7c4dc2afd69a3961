#pragma once
#include "commands/merge.h"
