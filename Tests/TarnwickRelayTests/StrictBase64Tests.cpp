/*
 * Checks the strict base64 decoder in two ways: a table of accepted and rejected texts, and a
 * round trip against Qt's own encoder. Both decode and decodedSize run on each table entry, so the
 * two cannot disagree about what is valid.
 */
#include "StrictBase64.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// No value in bytes means the text must be rejected; an empty array means it is accepted and
// decodes to nothing.
struct Base64Case {
    const char* name;
    const char* text;
    std::optional<QByteArray> bytes;
    friend void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.name; }
};

class StrictBase64Decoding : public ::testing::TestWithParam<Base64Case> {};

TEST_P(StrictBase64Decoding, decodesOnlyStrictText) {
    const Base64Case& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(StrictBase64::decode(text), c.bytes);
    EXPECT_EQ(StrictBase64::decodedSize(text).has_value(), c.bytes.has_value());
    if (c.bytes) {
        EXPECT_EQ(StrictBase64::decodedSize(text), c.bytes->size());
    }
}

// The nonAscii text is five UTF-8 bytes but four characters once it is a QString, so its length
// alone does not give it away. The last argument turns the case names into test names, which
// therefore have to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictBase64Decoding,
    ::testing::Values(Base64Case{"empty", "", QByteArray()},
                      Base64Case{"noPadding", "TWFu", QByteArray("Man")},
                      Base64Case{"onePad", "TWE=", QByteArray("Ma")},
                      Base64Case{"twoPads", "TQ==", QByteArray("M")},
                      Base64Case{"allLetters", "+/+/", QByteArray("\xfb\xff\xbf")},
                      Base64Case{"lineBreak", "TWFu\nTWFu", std::nullopt},
                      Base64Case{"space", "TW u", std::nullopt},
                      Base64Case{"missingPadding", "TQ", std::nullopt},
                      Base64Case{"paddingInside", "TQ==TWFu", std::nullopt},
                      Base64Case{"threePads", "T===", std::nullopt},
                      Base64Case{"onlyPadding", "====", std::nullopt},
                      Base64Case{"urlAlphabet", "-_-_", std::nullopt},
                      Base64Case{"nonAscii", "TWF\xC3\xBC", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrictBase64, roundTripsEveryByteValue) {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.append(static_cast<char>(i));
    }
    // Seven lengths in a row cover each remainder modulo 3, and so each form of padding: 250 bytes
    // end in two pads, 251 in one, 252 in none. Length 256 includes the byte 255.
    for (qsizetype length = 250; length <= 256; ++length) {
        const QByteArray part = bytes.left(length);
        EXPECT_EQ(StrictBase64::decode(QString::fromLatin1(part.toBase64())), part);
    }
}

}  // namespace
