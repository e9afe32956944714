// Which of Qt's messages the Qt programs keep out of the terminal.
#include <gtest/gtest.h>

#include "tools/report/QtMessages.h"

namespace {

TEST(QtMessagesTest, OnlyTheRuntimeFolderDefaultIsNoise) {
    struct Case {
        const char* message;
        bool noise;
    };
    const Case cases[] = {
        {"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", true},
        {"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-maria'", true},
        // Other runtime-folder problems are the user's to fix: they stay.
        {"QStandardPaths: wrong permissions on runtime directory /run/user/1000, 0755 instead of 0700", false},
        {"QStandardPaths: runtime directory '/run/user/1000' is not owned by UID 1000, but a directory permissions 0700 owned by UID 0 GID 0", false},
        {"Unknown scale factor rounding policy: Bogus. Supported values are: Round, Ceil, Floor, RoundPreferFloor, PassThrough.", false},
        {"could not connect to display", false},
        {"", false},
        {" QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hlv::IsQtNoise(QString::fromUtf8(c.message)), c.noise) << c.message;
}

}  // namespace
