#include <cstdio>
  #  include "viewkit/doc.h"
