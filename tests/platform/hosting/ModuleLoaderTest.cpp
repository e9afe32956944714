/*
 * Loads shared libraries and looks up their functions, checking the error for a library that does
 * not exist and both ways of asking for a missing symbol.
 */
#include <gtest/gtest.h>

#include "platform/hosting/ModuleLoader.h"

TEST(ModuleLoader, ExplainsAModuleThatCannotBeLoaded) {
    try {
        hlv::TModule m("/nonexistent/PKG_NONE.so");
        FAIL() << "expected an error";
    } catch (const hlv::EModuleError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/PKG_NONE.so"), std::string::npos);
    }
}

TEST(ModuleLoader, FindsExportsAndNamesAMissingOne) {
    hlv::TModule libc("libc.so.6");
    ASSERT_TRUE(libc.Loaded());
    auto strlenFn = libc.Function<unsigned long (*)(const char*)>("strlen");
    EXPECT_EQ(strlenFn("receita"), 7u);
    // FindSymbol answers a missing name with null, while Symbol throws for the same name.
    EXPECT_EQ(libc.FindSymbol("IniProc_not_here"), nullptr);
    EXPECT_THROW(libc.Symbol("IniProc_not_here"), hlv::EModuleError);
}
