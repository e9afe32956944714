#pragma once
// What the user named for an import, as a list of files: plain files, every
// .xml file under a folder (recursively, in name order), and the .xml entries
// of .zip archives (read with libzip). Files are read one by one when their
// turn comes, so a large batch does not sit in memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hlv::import {

struct ImportSource {
    std::string name;                   // as the summary shows it: path, or archive.zip:entry
    std::string path;                   // the file, or the archive
    std::optional<std::uint64_t> entry; // index of the entry in the archive
    std::uint64_t size = 0;             // bytes
};

// A path that cannot be used; the message is for the user, in Portuguese.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Expands the paths given; throws SourceError for a path that does not exist
// or an archive that cannot be opened.
std::vector<ImportSource> CollectSources(const std::vector<std::string>& paths);

// Reads the sources' bytes, keeping the last archive open between calls.
class SourceReader {
public:
    SourceReader();
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Throws SourceError when the file or entry cannot be read.
    std::string Read(const ImportSource& source);

private:
    struct Archive;
    std::unique_ptr<Archive> archive_;
};

}  // namespace hlv::import
