#pragma once

// The character-code converter: turns a page's bytes, whatever their Japanese or Western
// encoding, into UTF-8. The encoding is taken from a byte order mark, else from a charset the
// page declares, else detected. Not thread-safe as a pair: callers hold
// DownContentThread::s_mutexNkf around SetNkfOption and NkfConvertSafe.

// Selects the output. Only "-w" (UTF-8) is understood; anything else returns false and changes
// nothing.
bool SetNkfOption(const char* option);

// Converts inSize bytes of `in` into `out` (outSize bytes) and sets *written to the bytes
// written. Invalid input bytes become U+FFFD and the conversion goes on. Output that does not
// fit is cut after the last whole character. Never reads or writes outside the two buffers.
// Returns false when the output was cut or an argument is null.
bool NkfConvertSafe(char* out, unsigned long outSize, unsigned long* written, const char* in,
                    unsigned long inSize);
