// The server's log lines: what a client sent is written escaped, so it can
// neither forge a line nor hide the rest of one, and no line passes its cap.

#include <gtest/gtest.h>

#include "platform/data/Utf8.h"
#include "server/base/Log.h"

namespace hlv::server {
namespace {

TEST(ServerLog, ControlCharactersAreWrittenEscaped) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"refused GetEmpresa\n2026-01-01 00:00:00 hlv-server: forged", "refused GetEmpresa\\n2026-01-01 00:00:00 hlv-server: forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("before\0after", 12), "before\\x00after"},
        {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"csi \xc2\x9b" "31m", "csi \\u009b31m"},                        // U+009B, an 8-bit escape
        {"Compõe Receita (+) não cadastrada", "Compõe Receita (+) não cadastrada"},  // text as it is
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},                               // U+00A0 is no control
    };
    for (const Case& c : cases) EXPECT_EQ(SanitizeLogLine(c.in), c.out) << c.in;
}

TEST(ServerLog, ALongLineIsCutAndSaysHowMuchIsLeftOut) {
    std::string line = "conn 1: error -32601 " + std::string(100000, 'x');
    std::string out = SanitizeLogLine(line);
    EXPECT_LE(out.size(), kMaxLogLineBytes + 40);
    EXPECT_EQ(out.substr(0, 21), "conn 1: error -32601 ");
    std::string tail = "... (" + std::to_string(line.size() - kMaxLogLineBytes) + " more bytes)";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);

    // Escapes count in the cap, and the cut never splits a character.
    std::string mixed;
    for (int i = 0; i < 3000; ++i) mixed += "ç\n";
    std::string cut = SanitizeLogLine(mixed);
    EXPECT_LE(cut.size(), kMaxLogLineBytes + 40);
    EXPECT_TRUE(IsValidUtf8(cut));
    EXPECT_EQ(cut.find('\n'), std::string::npos);
}

TEST(ServerLog, LogLineWritesTheSanitizedText) {
    std::vector<std::string> lines;
    SetLogSink([&](const std::string& l) { lines.push_back(l); });
    LogLine(std::string("x\ny\0z", 5));
    SetLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "x\\ny\\x00z");
}

TEST(ServerLog, ClientTextIsCutOnACharacterBoundary) {
    EXPECT_EQ(ClientText("GetEmpresa"), "GetEmpresa");
    EXPECT_EQ(ClientText("abcdef", 4), "abcd...");
    EXPECT_EQ(ClientText("aççç", 4), "aç...");  // "ç" is two bytes: the second one would split
    EXPECT_EQ(ClientText(std::string(kMaxLoggedClientText, 'a')), std::string(kMaxLoggedClientText, 'a'));
}

}  // namespace
}  // namespace hlv::server
