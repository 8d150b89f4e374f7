#pragma once

// The Windows API for the platform files that call it, without the parts of
// <windows.h> that none of them uses.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
