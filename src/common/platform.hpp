#pragma once

// Compiler, OS and architecture as function-like macros that are always
// defined: TALVORIN_OS(WINDOWS) is 0 or 1, and a misspelt name such as
// TALVORIN_OS(WINDOW) is a compile error instead of a silent 0.
#define TALVORIN_OS(name) TALVORIN_PRIVATE_OS_##name()
#define TALVORIN_ARCH(name) TALVORIN_PRIVATE_ARCH_##name()
#define TALVORIN_COMPILER(name) TALVORIN_PRIVATE_COMPILER_##name()

#if defined(_WIN32)
#define TALVORIN_PRIVATE_OS_WINDOWS() 1
#else
#define TALVORIN_PRIVATE_OS_WINDOWS() 0
#endif

#if defined(__linux__)
#define TALVORIN_PRIVATE_OS_LINUX() 1
#else
#define TALVORIN_PRIVATE_OS_LINUX() 0
#endif

#if defined(__APPLE__) && defined(__MACH__)
#define TALVORIN_PRIVATE_OS_MACOS() 1
#else
#define TALVORIN_PRIVATE_OS_MACOS() 0
#endif

#if defined(__x86_64__) || defined(_M_X64) || defined(_M_AMD64)
#define TALVORIN_PRIVATE_ARCH_X86_64() 1
#else
#define TALVORIN_PRIVATE_ARCH_X86_64() 0
#endif

#if defined(__aarch64__) || defined(_M_ARM64)
#define TALVORIN_PRIVATE_ARCH_ARM64() 1
#else
#define TALVORIN_PRIVATE_ARCH_ARM64() 0
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define TALVORIN_PRIVATE_COMPILER_MSVC() 1
#else
#define TALVORIN_PRIVATE_COMPILER_MSVC() 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TALVORIN_PRIVATE_COMPILER_GNU_LIKE() 1
#else
#define TALVORIN_PRIVATE_COMPILER_GNU_LIKE() 0
#endif
