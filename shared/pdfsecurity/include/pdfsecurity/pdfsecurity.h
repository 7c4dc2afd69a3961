// The PDF security library: standard security handler, object encryption,
// ciphers and digests.
#pragma once
#include "pdfsecurity/ciphers.h"
#include "pdfsecurity/handler.h"
#include "pdfsecurity/object_crypt.h"
#include "pdfsecurity/password_text.h"
