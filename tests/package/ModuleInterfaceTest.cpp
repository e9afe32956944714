// A host loads the screen module only when it is built for the host's
// interface version; any other module is refused with the reason.
#include <gtest/gtest.h>

#include <string>

#include "platform/hosting/ModuleInterface.h"

using namespace hlv;

namespace {

std::string RefusalOf(const std::string& path) {
    try {
        TModule m = LoadScreenModule(path);
    } catch (const EModuleError& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(ModuleInterface, TheBuiltModuleIsAcceptedAndTellsItsVersion) {
    TModule m = LoadScreenModule(HLV_PACKAGE_PATH);
    ASSERT_TRUE(m.Loaded());
    auto version = m.Function<TModuleInterfaceVersionFn>(kModuleInterfaceVersionSymbol);
    EXPECT_EQ(version(), kModuleInterfaceVersion);
    EXPECT_NE(m.FindSymbol("IniProc"), nullptr);
}

TEST(ModuleInterface, AModuleOfTheNextVersionIsRefusedNamingBothVersions) {
    const std::string why = RefusalOf(HLV_NEXT_INTERFACE_PACKAGE_PATH);
    ASSERT_FALSE(why.empty()) << "the module of another version was accepted";
    EXPECT_NE(why.find(HLV_NEXT_INTERFACE_PACKAGE_PATH), std::string::npos) << why;
    const std::string versions = "interface " + std::to_string(kModuleInterfaceVersion + 1) + "; este programa usa a " +
                                 std::to_string(kModuleInterfaceVersion);
    EXPECT_NE(why.find(versions), std::string::npos) << why;
}

TEST(ModuleInterface, ASharedObjectWithoutAVersionIsRefused) {
    const std::string why = RefusalOf("libc.so.6");
    EXPECT_NE(why.find("não informa a versão da sua interface"), std::string::npos) << why;
}

TEST(ModuleInterface, AMissingFileIsRefusedByTheLoader) {
    const std::string why = RefusalOf("/nonexistent/PKG_HLV30512.so");
    EXPECT_NE(why.find("Não foi possível carregar o módulo /nonexistent/PKG_HLV30512.so"), std::string::npos) << why;
}
