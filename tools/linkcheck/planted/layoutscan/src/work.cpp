#include "emfmaker/emf.h"
