#pragma once
// What hlv_data shows to the programs and the module that use it. The library is
// built with hidden symbols (cmake/ProjectOptions.cmake); the classes and
// functions of its headers carry this mark, everything else stays inside.
#define HLV_DATA_API __attribute__((visibility("default")))
