#pragma once
// Marks the public interface of the numtools library: the library is built
// with hidden visibility, so only what is marked is exported from the shared
// library. On ELF the same attribute serves building and using it.
#define NUMTOOLS_API __attribute__((visibility("default")))
