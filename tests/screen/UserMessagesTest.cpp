// What the user reads when the server's answer is broken or the server
// fails inside: a Portuguese sentence, never the data layer's, the
// protocol's or the database's own (English) text.
#include <gtest/gtest.h>

#include "platform/net/testing/FakeAppServer.h"
#include "platform/ui/Application.h"
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

class UserMessages : public ScreenFixture {};

bool HasEnglish(const std::string& text) {
    for (const char* word : {"packet", "lacks", "field", "Internal error", "database", "Invalid"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

TEST_F(UserMessages, BrokenOrFailedAnswersReachTheUserInPortuguese) {
    struct Case {
        const char* name;
        TFakeAnswer answer;
        std::string startsWith;
    };
    DataPacket wrongLayout = TabelaSNPacket({{"00001", "ANEXO I"}});  // not the company's columns
    const Case cases[] = {
        {"a packet without the set's fields", TFakeAnswer::Data(wrongLayout), kUnexpectedError},
        {"the server's internal error", TFakeAnswer::RpcError(-32603, "Internal error"),
         "O servidor de aplicação"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearHost();
        Server().Queue("GetEmpresa", c.answer);
        ASSERT_TRUE(Type(frm->medEmpresa, "1"));
        EXPECT_FALSE(Focus(frm->medTabelaSN));
        ASSERT_EQ(HostErrors().size(), 1u);
        EXPECT_EQ(HostErrors()[0].rfind(c.startsWith, 0), 0u) << HostErrors()[0];
        EXPECT_FALSE(HasEnglish(HostErrors()[0])) << HostErrors()[0];
    }
}

}  // namespace
