// The tests' line connection itself: lines cut anywhere by TCP come out
// whole, a read that times out leaves the connection usable, a closed peer
// is told apart from a slow one, and the failures the tests rely on raise.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/LoopbackLines.h"

using hlv::test::LineConnection;
using hlv::test::LoopbackListener;
using namespace std::chrono_literals;

namespace {

// A client and the server side of its connection.
struct Pair {
    LoopbackListener listener;
    LineConnection client{listener.Port()};
    LineConnection server = Accepted();

    LineConnection Accepted() {
        auto conn = listener.Accept(hlv::test::kLineTimeout);
        if (!conn) throw std::runtime_error("no connection accepted");
        return std::move(*conn);
    }
};

std::vector<std::string> ReadAll(LineConnection& conn) {
    std::vector<std::string> lines;
    while (auto line = conn.ReadLine()) lines.push_back(*line);
    return lines;
}

TEST(LoopbackLines, LinesCutAnywhereComeOutWholeAndInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> sends;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one send", {"um\n"}, {"um"}},
        {"a line in three sends", {"u", "m", "\n"}, {"um"}},
        {"two lines in one send", {"um\ndois\n"}, {"um", "dois"}},
        {"a cut inside the second line", {"um\ndo", "is\ntr", "es\n"}, {"um", "dois", "tres"}},
        {"empty lines are lines", {"\n\num\n"}, {"", "", "um"}},
        {"an unfinished last line is no line", {"um\ndois"}, {"um"}},
        {"a line longer than a read", {std::string(200000, 'x') + "\n"}, {std::string(200000, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        for (const std::string& s : c.sends) p.client.SendRaw(s);
        p.client.ShutdownWrite();
        EXPECT_EQ(ReadAll(p.server), c.lines);
        EXPECT_TRUE(p.server.Closed());
    }
}

TEST(LoopbackLines, AReadThatTimesOutLeavesTheConnectionUsable) {
    Pair p;
    EXPECT_EQ(p.server.ReadLine(20ms), std::nullopt);
    EXPECT_FALSE(p.server.Closed());
    // A half line does not end the wait early either.
    p.client.SendRaw("meia");
    EXPECT_EQ(p.server.ReadLine(20ms), std::nullopt);
    EXPECT_FALSE(p.server.Closed());
    // The next read waits its own, longer time: a line sent later than the
    // short timeout above is still read.
    std::thread late([&] {
        std::this_thread::sleep_for(200ms);
        p.client.SendLine(" linha");
    });
    EXPECT_EQ(p.server.ReadLine(), "meia linha");
    late.join();
}

TEST(LoopbackLines, AClosedConnectionIsToldApartFromASlowOne) {
    Pair p;
    p.server.SendLine("antes");
    p.server.SendLine("do fim");
    p.server.Close();
    // Nothing more comes on the side that closed, at once.
    EXPECT_TRUE(p.server.Closed());
    EXPECT_EQ(p.server.ReadLine(), std::nullopt);
    EXPECT_EQ(p.client.ReadLine(), "antes");
    EXPECT_FALSE(p.client.Closed());
    EXPECT_TRUE(p.client.ClosedByPeer());  // drops "do fim"
    EXPECT_EQ(p.client.ReadLine(), std::nullopt);

    Pair slow;
    slow.server.SendLine("ainda aqui");
    EXPECT_FALSE(slow.client.ClosedByPeer(50ms));
    EXPECT_FALSE(slow.client.Closed());
}

TEST(LoopbackLines, ARoundTripSendsOneLineAndReturnsTheAnswer) {
    for (const char* request : {"pedido", "pedido\n"}) {
        SCOPED_TRACE(request);
        Pair p;
        std::thread answer([&] {
            if (auto line = p.server.ReadLine()) p.server.SendLine("resposta a " + *line);
        });
        EXPECT_EQ(p.client.RoundTrip(request), "resposta a pedido");
        answer.join();
        p.client.ShutdownWrite();
        EXPECT_TRUE(ReadAll(p.server).empty()) << "nothing beyond the one line";
    }
}

TEST(LoopbackLines, FailuresRaise) {
    // Nothing listens.
    EXPECT_THROW(LineConnection(hlv::test::UnusedLoopbackPort()), std::runtime_error);
    // No answer: the peer closes.
    {
        Pair p;
        p.server.Close();
        EXPECT_THROW(p.client.RoundTrip("pedido"), std::runtime_error);
    }
    // No answer in time.
    {
        Pair p;
        EXPECT_THROW(p.client.RoundTrip("pedido", 20ms), std::runtime_error);
    }
    // Writing to a peer that is gone: the first sends may still be taken by
    // the system, then the reset comes back as an error.
    {
        Pair p;
        p.server.Close();
        EXPECT_THROW(
            for (int i = 0; i < 1000; ++i) {
                p.client.SendRaw(std::string(4096, 'x'));
                std::this_thread::sleep_for(1ms);
            },
            std::runtime_error);
    }
}

TEST(LoopbackLines, AListenerWithoutClientsAcceptsNothing) {
    LoopbackListener listener;
    EXPECT_GT(listener.Port(), 0);
    EXPECT_EQ(listener.Accept(20ms), std::nullopt);
    LineConnection client(listener.Port());
    EXPECT_NE(listener.Accept(hlv::test::kLineTimeout), std::nullopt);
}

}  // namespace
