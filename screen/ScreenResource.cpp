#include "screen/ScreenResource.h"

#include <stdexcept>

namespace hlv30512 {

std::string ResourceText(const std::string& path) {
    for (const TEmbeddedFile* f = EmbeddedFiles(); f->path; ++f)
        if (path == f->path) return std::string(f->data, f->size);
    throw std::out_of_range("screen resource '" + path + "' is not in the module");
}

std::vector<std::string> ResourcePaths() {
    std::vector<std::string> paths;
    for (const TEmbeddedFile* f = EmbeddedFiles(); f->path; ++f) paths.emplace_back(f->path);
    return paths;
}

}  // namespace hlv30512
