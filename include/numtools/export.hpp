#pragma once
// Marks the public interface of the numtools library, the only part a
// shared build exports. On ELF the library is built with hidden visibility
// and the same attribute serves building and using it. A Windows DLL
// exports what is marked dllexport while it is built (NUMTOOLS_BUILDING_DLL)
// and its users import it (NUMTOOLS_DLL, which the CMake package sets for
// a shared build); a static library needs neither. The attributes are
// GCC's and Clang's spelling of DLL export and import, the compilers the
// Windows builds use.
#if defined(_WIN32)
#if defined(NUMTOOLS_BUILDING_DLL)
#define NUMTOOLS_API __attribute__((dllexport))
#elif defined(NUMTOOLS_DLL)
#define NUMTOOLS_API __attribute__((dllimport))
#else
#define NUMTOOLS_API
#endif
#else
#define NUMTOOLS_API __attribute__((visibility("default")))
#endif
