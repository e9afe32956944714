// A file written whole or not at all: a write that fails half way (the file
// size limit standing in for a full disk) leaves the earlier file as it was
// and no temporary file beside it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/program/WholeFile.h"

namespace {

namespace fs = std::filesystem;

// Gives a test an empty folder of its own and deletes it with its contents at scope end, so
// Entries counts only what that test left there.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable string rather than a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "hlv-whole-file-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Writes beyond `bytes` fail with EFBIG instead of raising SIGXFSZ, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // The signal is ignored before the limit drops, since the default action of SIGXFSZ would
        // end the test process.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit changes. The hard one stays, so the destructor may raise the soft
        // limit again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the steps in reverse order, so the low limit is never in force with the earlier
    // signal handling.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

TEST(WholeFile, ANewFileAndAReplacedOneHoldExactlyTheBytes) {
    TempDir t;
    const fs::path file = t.path / "relatório.txt";
    // An empty string means success; on failure the result is the error text.
    EXPECT_EQ(hlv::WriteWholeFile(file.string(), "primeiro\n"), "");
    EXPECT_EQ(Read(file), "primeiro\n");
    // Sets mode 0640 between the writes, to check that the second write carries it over.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(hlv::WriteWholeFile(file.string(), "segundo"), "");
    EXPECT_EQ(Read(file), "segundo");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the replaced file keeps its permissions";
    EXPECT_EQ(Entries(t.path), 1u);
}

TEST(WholeFile, AWriteThatFailsHalfWayLeavesTheEarlierFileAndNoTemporaryOne) {
    TempDir t;
    const fs::path file = t.path / "report.txt";
    ASSERT_EQ(hlv::WriteWholeFile(file.string(), "the earlier report\n"), "");
    std::string error;
    {
        // The 65536 bytes exceed the limit of 4096, so the write can only get part of the way. The
        // limit applies to the whole process, hence the narrow block around this one call.
        FileSizeLimit limit(4096);
        error = hlv::WriteWholeFile(file.string(), std::string(64 * 1024, 'x'));
    }
    EXPECT_NE(error, "") << "a cut write reported as done";
    EXPECT_EQ(Read(file), "the earlier report\n");
    EXPECT_EQ(Entries(t.path), 1u) << "a temporary file was left behind";
}

TEST(WholeFile, FailuresSayTheSystemsReason) {
    TempDir t;
    // The first path fails because its parent folder is missing. The second names a device that
    // can be opened but answers writes with "no space left".
    struct Case {
        const char* what;
        fs::path path;
    } cases[] = {
        {"a folder that does not exist", t.path / "nowhere" / "report.txt"},
        {"a full device", "/dev/full"},
    };
    for (const auto& c : cases) {
        const std::string error = hlv::WriteWholeFile(c.path.string(), "text");
        EXPECT_NE(error, "") << c.what;
    }
    EXPECT_EQ(hlv::WriteWholeFile("/dev/null", "text"), "") << "a device is written in place";
}

}  // namespace
