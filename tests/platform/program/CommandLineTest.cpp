/*
 * Feeds literal text to the option reader and the address parsers and compares the values, or the
 * exact Portuguese error text, that come back. A TArgReader is stepped over an argument vector:
 * Next moves to an argument, and Arg, Value, Raw and Flag then work on the current one. The
 * address tests run tables through parsers that hand back host and port through reference
 * arguments and reject input by throwing EUsageError. UsageErrorOf turns such a throw into an
 * optional string, so a message can be checked in one expectation.
 */
#include <gtest/gtest.h>

#include "platform/program/CommandLine.h"

#include <optional>

using hlv::EUsageError;
using hlv::TArgReader;

namespace {

// The message of the usage error `parse` throws; nullopt when it throws none.
template <typename F>
std::optional<std::string> UsageErrorOf(F parse) {
    // An exception of another type is not caught here; it leaves the helper and fails the calling
    // test.
    try {
        parse();
    } catch (const EUsageError& e) {
        // The text is copied because what() points into the exception, which is gone once the
        // handler ends.
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace

TEST(CommandLine, ReadsValuesAfterTheOptionOrAfterAnEqualsSign) {
    const std::vector<std::string> args = {"--db", "a.db", "--server=host:4055", "--demo", "session.script"};
    TArgReader r(args);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Arg(), "--db");
    // Value takes the following argument, "a.db", as part of --db, so the next call to Next lands
    // on --server.
    EXPECT_EQ(r.Value(), "a.db");
    ASSERT_TRUE(r.Next());
    // Arg stops at the equals sign and Value starts after it, while Raw keeps the argument as
    // typed.
    EXPECT_EQ(r.Arg(), "--server");
    EXPECT_EQ(r.Raw(), "--server=host:4055");
    EXPECT_EQ(r.Value(), "host:4055");
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Arg(), "--demo");
    // Flag accepts --demo because nothing is attached to it, and it leaves "session.script" to be
    // read as an argument of its own.
    EXPECT_NO_THROW(r.Flag());
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Arg(), "session.script");
    EXPECT_FALSE(r.Next());
}

TEST(CommandLine, NamesTheOptionThatLacksOrMisusesAValue) {
    const std::vector<std::string> missing = {"--db"};
    TArgReader r(missing);
    ASSERT_TRUE(r.Next());
    try {
        r.Value();
        FAIL() << "expected a usage error";
    } catch (const EUsageError& e) {
        EXPECT_STREQ(e.what(), "--db precisa de um valor");
    }
    const std::vector<std::string> flag = {"--demo=yes"};
    TArgReader f(flag);
    ASSERT_TRUE(f.Next());
    try {
        f.Flag();
        FAIL() << "expected a usage error";
    } catch (const EUsageError& e) {
        EXPECT_STREQ(e.what(), "--demo não aceita valor");
    }
}

// One parser for every HOST:PORT a program is given: a server to use (port
// 1..65535) or an address to listen on (port 0 picks a free one).
TEST(HostPort, SplitsHostAndPortAndStripsTheBracketsOfAnIpv6Address) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    // The ports stay within 1 to 65535, so both parsers must accept each row. "h:05030" gives
    // 5030: a leading zero does not make the number octal, which would be 2584.
    const Case cases[] = {
        {"fiscal-srv.example:4055", "fiscal-srv.example", 4055},
        {"127.0.0.1:1", "127.0.0.1", 1},
        {"[::1]:65535", "::1", 65535},
        {"[fe80::1%eth0]:5030", "fe80::1%eth0", 5030},
        {"::1:5030", "::1", 5030},  // the last colon ends the host
        {"h:05030", "h", 5030},
    };
    for (const Case& c : cases) {
        std::string host;
        int port = 0;
        hlv::ParseServerAddress(c.text, "--server", host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        hlv::ParseListenAddress(c.text, "--listen", host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(HostPort, NamesWhatIsWrongAndTheOptionItCameFrom) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A text with no colon, or nothing before it, gets the HOST:PORTA message. Port text has two
    // kinds of refusal: "123456" is called no port number, while "65536" is called out of range.
    const Case cases[] = {
        {"semporta", "--server: informe HOST:PORTA, não \"semporta\""},
        {":4055", "--server: informe HOST:PORTA, não \":4055\""},
        {"h:", "--server: \"\" não é um número de porta (de 1 a 65535)"},
        {"h:40x5", "--server: \"40x5\" não é um número de porta (de 1 a 65535)"},
        {"h:-1", "--server: \"-1\" não é um número de porta (de 1 a 65535)"},
        {"h:123456", "--server: \"123456\" não é um número de porta (de 1 a 65535)"},
        {"h:0", "--server: a porta 0 está fora do intervalo de 1 a 65535"},
        {"h:65536", "--server: a porta 65536 está fora do intervalo de 1 a 65535"},
        {"um host:4055", "--server: o nome do servidor \"um host\" tem espaços ou caracteres de controle"},
        {"h\tx:4055", "--server: o nome do servidor \"h\tx\" tem espaços ou caracteres de controle"},
        {"[::1:4055", "--server: endereço IPv6 mal escrito \"[::1\" (escreva [ENDEREÇO]:PORTA)"},
        {"::1]:4055", "--server: endereço IPv6 mal escrito \"::1]\" (escreva [ENDEREÇO]:PORTA)"},
        {"[]:4055", "--server: endereço IPv6 mal escrito \"[]\" (escreva [ENDEREÇO]:PORTA)"},
    };
    for (const Case& c : cases) {
        // Recognisable starting values, so that a parser writing host or port before it throws
        // would show up below.
        std::string host = "antes";
        int port = 7;
        EXPECT_EQ(UsageErrorOf([&] { hlv::ParseServerAddress(c.text, "--server", host, port); }), c.message) << c.text;
        EXPECT_EQ(host, "antes") << "nothing is written on an error: " << c.text;
        EXPECT_EQ(port, 7) << c.text;
    }
}

TEST(HostPort, PortZeroIsAFreePortToListenOnButNoServerToUse) {
    std::string host;
    // Starting at -1 proves that the 0 expected below was written by the parser.
    int port = -1;
    hlv::ParseListenAddress("127.0.0.1:0", "--listen", host, port);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 0);
    EXPECT_EQ(UsageErrorOf([&] { hlv::ParseListenAddress("h:65536", "--listen", host, port); }),
              "--listen: a porta 65536 está fora do intervalo de 0 a 65535");
    // The second argument is only the label put before the message, so a variable name works as
    // well as an option.
    EXPECT_EQ(UsageErrorOf([&] { hlv::ParseServerAddress("h:0", "HLV_SERVER_PORT", host, port); }),
              "HLV_SERVER_PORT: a porta 0 está fora do intervalo de 1 a 65535");
    EXPECT_EQ(UsageErrorOf([&] { hlv::ParseHostPort("h", host, port); }), "--server: informe HOST:PORTA, não \"h\"");
    EXPECT_EQ(hlv::ParsePort("65535", "--port"), 65535);
    EXPECT_EQ(UsageErrorOf([&] { hlv::ParsePort("0", "--port"); }), "--port: a porta 0 está fora do intervalo de 1 a 65535");
}
