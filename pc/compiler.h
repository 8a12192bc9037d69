// Compiler attributes beyond standard C++, behind one macro each, so that a
// compiler without them builds the same code.
#pragma once

// Checks a printf-style call: the format is parameter number `formatAt`,
// the values start at parameter number `valuesAt` (from 1).
#if defined(__GNUC__) || defined(__clang__)
#define QM_PRINTF_FORMAT(formatAt, valuesAt) __attribute__((format(printf, formatAt, valuesAt)))
#else
#define QM_PRINTF_FORMAT(formatAt, valuesAt)
#endif
