// Base64 as the import's files travel: the standard alphabet with padding,
// every byte value, and what is not base64 refused.

#include <gtest/gtest.h>

#include "platform/data/Base64.h"

namespace hlv {
namespace {

TEST(Base64, KnownTextsAndPadding) {
    struct Case {
        std::string bytes, text;
    };
    // RFC 4648's test vectors.
    const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase64(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, EveryByteGoesAndComesBack) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (std::size_t n : {all.size(), all.size() - 1, all.size() - 2}) {
        const std::string bytes = all.substr(0, n);
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << n;
    }
}

TEST(Base64, WhatIsNotBase64IsRefused) {
    for (const char* text : {"Zm9", "Zm9v!A==", "não é base64", "Zm9v\nYmFy", " Zm9v", "Zm9v====", "=Zm9"})
        EXPECT_FALSE(DecodeBase64(text)) << text;
}

}  // namespace
}  // namespace hlv
