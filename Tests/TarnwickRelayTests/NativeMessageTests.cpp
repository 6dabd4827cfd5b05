#include "NativeMessage.h"

#include "Codec/JsonCodec.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct DecodeCase {
    const char* name;
    const char* json;
    bool decodes;
    friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class MessageDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MessageDecoding, acceptsOnlyObjectsWithWellTypedFields) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(NativeMessage::decode(QByteArray(c.json)).has_value(), c.decodes) << c.json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageDecoding,
    ::testing::Values(
        DecodeCase{"typeOnly", R"({"type":"x"})", true},
        DecodeCase{"unknownKeysIgnored", R"({"type":"x","extra":[1,{"a":2}]})", true},
        DecodeCase{"nullIsAbsent", R"({"type":"x","index":null,"data":null})", true},
        DecodeCase{"missingType", R"({"index":1})", false},
        DecodeCase{"typeNotString", R"({"type":5})", false},
        DecodeCase{"typeNull", R"({"type":null})", false},
        DecodeCase{"indexAsString", R"({"type":"captureChunk","index":"0"})", false},
        DecodeCase{"indexFraction", R"({"type":"x","index":1.5})", false},
        DecodeCase{"indexBoolean", R"({"type":"x","index":true})", false},
        DecodeCase{"widthHuge", R"({"type":"x","width":1e30})", false},
        DecodeCase{"totalAbove64Bits", R"({"type":"x","totalBytes":9223372036854775808})", false},
        DecodeCase{"totalAtLargest", R"({"type":"x","totalBytes":9223372036854775807})", true},
        DecodeCase{"totalAtSmallest", R"({"type":"x","totalBytes":-9223372036854775808})", true},
        DecodeCase{"dataAsNumber", R"({"type":"x","data":12})", false},
        DecodeCase{"requestIDAsNumber", R"({"type":"x","requestID":12})", false},
        DecodeCase{"errorAsObject", R"({"type":"x","error":{}})", false},
        DecodeCase{"topLevelArray", R"([{"type":"x"}])", false},
        DecodeCase{"truncated", R"({"type":"x")", false},
        DecodeCase{"invalidUtf8", "{\"type\":\"\xff\xfe\"}", false},
        DecodeCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NativeMessage, decodesEveryListedField) {
    const auto message = NativeMessage::decode(
        R"({"type":"captureStart","requestID":"r","index":3,"totalBytes":100,"data":"QQ==","width":7,"height":9,"error":"e"})");
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, (NativeMessage{"captureStart", "r", 3, 100, "QQ==", 7, 9, "e"}));
}

TEST(NativeMessage, takesWholeNumbersWrittenWithAFraction) {
    const auto message = NativeMessage::decode(R"({"type":"x","index":2.0,"width":1e3})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->index, 2);
    EXPECT_EQ(message->width, 1000);
}

struct UUIDCase {
    const char* text;
    bool valid;
    friend void PrintTo(const UUIDCase& c, std::ostream* os) { *os << c.text; }
};

class UUIDText : public ::testing::TestWithParam<UUIDCase> {};

TEST_P(UUIDText, recognisesTheGroupedHexForm) {
    EXPECT_EQ(JsonCodec::isUuidText(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UUIDText,
    ::testing::Values(UUIDCase{"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
                      UUIDCase{"0f8fad5b-d9cb-469f-a165-70867728950e", true},
                      UUIDCase{"abc", false},
                      UUIDCase{"", false},
                      UUIDCase{"0F8FAD5BD9CB469FA16570867728950E", false},
                      UUIDCase{"{0F8FAD5B-D9CB-469F-A165-70867728950E}", false},
                      UUIDCase{"0F8FAD5B-D9CB-469F-A165-70867728950G", false},
                      UUIDCase{"0F8FAD5B-D9CB-469F-A16570-867728950E", false},
                      UUIDCase{"../../../../../../../../../etc/passwd", false},
                      UUIDCase{"0F8FAD5B-D9CB-469F-A165-70867728950\xEF\xBC\xA5", false}));

}  // namespace
