#include "emfmaker/emf.h"
#include <glib/poppler.h>
