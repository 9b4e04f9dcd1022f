#pragma once
// The block codec: one pixel block written to or read from an open file at its current position,
// raw or zlib-compressed behind a length word.

#include "platform/kernel/WinTypes.h"

// Mode 0 (and any mode other than 1 and 2): the bytes raw. Mode 2: a 4-byte length L, then L
// bytes of zlib data when L < size, else `size` raw bytes. Mode 1 is refused.
bool WriteBlock(HANDLE file, const void* data, DWORD size, int mode);
bool ReadBlock(HANDLE file, void* data, DWORD size, int mode);
