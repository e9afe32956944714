#pragma once
// The screen resource files, compiled into the library (cmake/EmbedResource.cmake
// writes them into a generated source at build time).

#include <string>
#include <vector>

namespace hlv30512 {

struct TEmbeddedFile {
    const char* path;  // relative to screen/resource, e.g. "frmReceitaBruta.json"
    const char* data;
    unsigned long size;
};

// The table of files, ended by an entry with a null path.
const TEmbeddedFile* EmbeddedFiles();

// The content of the resource file at path; throws std::out_of_range naming
// the path when there is none.
std::string ResourceText(const std::string& path);
// The relative paths of every resource file, sorted.
std::vector<std::string> ResourcePaths();

}  // namespace hlv30512
