/*
 * Steps a reader through argument lists: Next moves on, Arg names the current option, and Value or
 * Flag settles whether it takes a value.
 */
#include <gtest/gtest.h>

#include "platform/hosting/CommandLine.h"

using hlv::EUsageError;
using hlv::TArgReader;

TEST(CommandLine, ReadsValuesAfterTheOptionOrAfterAnEqualsSign) {
    const std::vector<std::string> args = {"--db", "a.db", "--server=host:4055", "--demo", "session.script"};
    TArgReader r(args);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Arg(), "--db");
    // Value uses up "a.db", so the following Next lands on --server and not on the value.
    EXPECT_EQ(r.Value(), "a.db");
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Arg(), "--server");
    // Arg stops at the equals sign while Raw keeps the argument whole.
    EXPECT_EQ(r.Raw(), "--server=host:4055");
    EXPECT_EQ(r.Value(), "host:4055");
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Arg(), "--demo");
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
        EXPECT_STREQ(e.what(), "--db needs a value");
    }
    const std::vector<std::string> flag = {"--demo=yes"};
    TArgReader f(flag);
    ASSERT_TRUE(f.Next());
    try {
        // Flag is where "=yes" is refused; Next has accepted the argument before that.
        f.Flag();
        FAIL() << "expected a usage error";
    } catch (const EUsageError& e) {
        EXPECT_STREQ(e.what(), "--demo takes no value");
    }
}
