// Arguments: what a by-reference argument points to, what a copy keeps, and
// how the call transcript writes them.

#include <gtest/gtest.h>

#include "platform/net/Param.h"

namespace hlv {
namespace {

ChangePacket DeltaOf(int inserted, int modified, int deleted) {
    ChangePacket d;
    d.columns = {{"CDMES", TFieldType::ftInteger, 0}};
    for (int i = 0; i < inserted; ++i) d.inserted.push_back({Value(std::int32_t{i})});
    for (int i = 0; i < modified; ++i) d.modified.push_back({{Value(std::int32_t{i})}, {Value(std::int32_t{i + 1})}});
    for (int i = 0; i < deleted; ++i) d.deleted.push_back({Value(std::int32_t{i})});
    return d;
}

TEST(NetParam, TranscriptFormsOfEachKind) {
    Value byRef("C");
    struct Case {
        std::vector<TParam> args;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"01"}, R"("01")"},
        {{"01", "T"}, R"("01", "T")"},
        {{TDateTime::Encode(2024, 3, 1)}, "2024-03-01"},
        {{TDateTime::Encode(2024, 3, 1, 10, 30, 5)}, "2024-03-01T10:30:05"},
        {{DeltaOf(1, 2, 3)}, "delta(+1 ~2 -3)"},
        {{ChangePacket{}}, "delta(+0 ~0 -0)"},
        {{std::int32_t{2024}}, "2024"},
        {{1234.5}, "1234.5"},
        {{Null{}}, "null"},
        {{TParam::Ref(byRef)}, R"("C")"},
        {{"Março \"x\"\n"}, R"("Março \"x\"\n")"},
        {{"01", TDateTime::Encode(2024, 12, 1), "00001"}, R"("01", 2024-12-01, "00001")"},
    };
    for (const Case& tc : cases) EXPECT_EQ(FormatArgs(tc.args), tc.text);
    EXPECT_EQ(FormatCall("GetEmpresa", {"01"}), R"(GetEmpresa("01"))");
    EXPECT_EQ(FormatCall("SetTipoOper", {DeltaOf(2, 0, 1)}), "SetTipoOper(delta(+2 ~0 -1))");
}

TEST(NetParam, BrokenUtf8InATranscriptIsReplacedNotThrown) {
    EXPECT_EQ(FormatArgs({std::string("a\xff")}), "\"a\xEF\xBF\xBD\"");
}

TEST(NetParam, ByReferenceSendsTheCurrentValueAndWritesBack) {
    Value month(TDateTime::Encode(2024, 3, 1));
    TParam p = TParam::Ref(month);
    EXPECT_TRUE(p.IsRef());
    month = Value(TDateTime::Encode(2024, 5, 1));  // changed after the argument was made
    EXPECT_EQ(p.Current(), Value(TDateTime::Encode(2024, 5, 1)));

    p.WriteBack(Value(TDateTime::Encode(2024, 6, 1)));
    EXPECT_EQ(month, Value(TDateTime::Encode(2024, 6, 1)));

    // A by-value argument ignores a write-back.
    TParam v("T");
    v.WriteBack(Value("X"));
    EXPECT_EQ(v.Current(), Value("T"));
}

TEST(NetParam, DetachedCopyKeepsTheValueOfTheMoment) {
    Value kind("T");
    TParam d = TParam::Ref(kind).Detached();
    kind = Value("C");
    EXPECT_TRUE(d.IsRef());
    EXPECT_EQ(d.Current(), Value("T"));
    d.WriteBack(Value("Z"));  // no longer linked
    EXPECT_EQ(kind, Value("C"));
}

TEST(NetParam, ChangePacketIsCopiedWhenTheArgumentIsMade) {
    ChangePacket delta = DeltaOf(1, 0, 0);
    TParam p(delta);
    delta.inserted.clear();
    ASSERT_TRUE(p.IsDelta());
    EXPECT_EQ(p.Delta(), DeltaOf(1, 0, 0));
    EXPECT_EQ(p.Current(), Value());
    EXPECT_THROW(TParam("x").Delta(), std::logic_error);
}

TEST(NetParam, EqualityComparesKindAndContent) {
    Value a("01");
    EXPECT_EQ(TParam("01"), TParam(std::string("01")));
    EXPECT_NE(TParam("01"), TParam("02"));
    EXPECT_NE(TParam("01"), TParam::Ref(a));
    EXPECT_EQ(TParam::Ref(a).Detached(), TParam::Ref(a));
    EXPECT_NE(TParam(std::int32_t{1}), TParam(1.0));
    EXPECT_EQ(TParam(DeltaOf(1, 1, 0)), TParam(DeltaOf(1, 1, 0)));
    EXPECT_NE(TParam(DeltaOf(1, 1, 0)), TParam(DeltaOf(1, 0, 1)));
}

}  // namespace
}  // namespace hlv
