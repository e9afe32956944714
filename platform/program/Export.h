#pragma once
// What hlv_program shows to the programs that use it. The library is built
// with hidden symbols (cmake/ProjectOptions.cmake); the classes and functions
// of its headers carry this mark, everything else stays inside.
#define HLV_PROGRAM_API __attribute__((visibility("default")))
