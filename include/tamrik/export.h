#pragma once

// TAMRIK_API marks what the library exports. The shared library is built
// with hidden visibility, so only what carries it is seen from outside; a
// Windows program using the DLL compiles with TAMRIK_BMP_DLL (the package's
// targets and pkg-config file set it), the DLL itself with
// TAMRIK_BMP_BUILDING_DLL. The static library exports nothing of its own
// accord: the module that links it exports VEC2BMP alone.

#if defined(_WIN32)
#if defined(TAMRIK_BMP_BUILDING_DLL)
#define TAMRIK_API __declspec(dllexport)
#elif defined(TAMRIK_BMP_DLL)
#define TAMRIK_API __declspec(dllimport)
#else
#define TAMRIK_API
#endif
#elif defined(__GNUC__)
#define TAMRIK_API __attribute__((visibility("default")))
#else
#define TAMRIK_API
#endif
