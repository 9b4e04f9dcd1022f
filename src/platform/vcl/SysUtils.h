#pragma once
// The run-time library's number and text conversions the units call.

#include "platform/vcl/Classes.h"

String IntToStr(long long value);
// Decimal with an optional sign, or hexadecimal after '$' or "0x"; surrounding blanks allowed.
// Raises EConvertError "''<text>'' is not a valid integer value" otherwise.
int StrToInt(const String& text);
int StrToIntDef(const String& text, int fallback);
bool TryStrToInt(const String& text, int& value);
String Trim(const String& text);
