// JSON: json_encode and json_decode. The conversions behind them live in Support/Json.
#pragma once
#include "Files/Code/Code_Function.h"
#include "Files/Support/Json.h"

BUILTIN(F_JsonEncode);
BUILTIN(F_JsonDecode);
