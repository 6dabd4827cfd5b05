/*
 * Tests TextFormat::format, which fills printf-like and "%1$@"-like placeholders from a list of
 * typed arguments. Each test is a table of format, arguments and expected text, run by
 * expectFormats. Together they fix how arguments are picked, how numbers are written, and what
 * happens when an argument has another type, is missing, or meets a placeholder that can't be
 * read. In those last cases the result is still a readable string, not an error.
 */
#include "Localization/TextFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct FormatCase {
    const char* name;
    QString format;
    QList<TextArgument> arguments;
    QString expected;
};

// EXPECT lets the remaining rows run after a mismatch, and the name in the message tells which row
// failed.
void expectFormats(const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        EXPECT_EQ(TextFormat::format(c.format, c.arguments), c.expected) << c.name;
    }
}

}  // namespace

TEST(TextFormat, fillsPositionalAndSequentialPlaceholders) {
    // Positional placeholders don't advance the sequential count: in "%2$@ %@ %@" the first "%@"
    // after the positional one still takes argument 1, which gives "b a b".
    expectFormats({
        {"batch name", u"%1$@-批量.%2$@"_s, {"photo", "png"}, u"photo-批量.png"_s},
        {"reordered", u"%2$@，然后 %1$@"_s, {"甲", "乙"}, u"乙，然后 甲"_s},
        {"repeated", u"%1$@ / %1$@"_s, {"x"}, u"x / x"_s},
        {"latin-1 and std texts", u"%1$@/%2$@"_s, {QLatin1StringView("a"), std::string("é")}, u"a/é"_s},
        {"third", u"完成 · %1$@ × %2$@ · %3$@"_s, {1600, 900, "86.4 KB"}, u"完成 · 1600 × 900 · 86.4 KB"_s},
        {"sequential", u"系统保存目录连接失败：%@"_s, {u"权限不足"_s}, u"系统保存目录连接失败：权限不足"_s},
        {"sequential after positional", u"%2$@ %@ %@"_s, {"a", "b"}, u"b a b"_s},
        {"percent sign", u"100%% · %1$@"_s, {"ok"}, u"100% · ok"_s},
    });
}

TEST(TextFormat, aMessageThatEndsItsOwnSentenceTakesThePlaceOfTheStopAfterIt) {
    // When a text argument ends with a stop or question mark and a stop follows the placeholder
    // directly, the template's stop is dropped: "Why?" in "%1$@." gives "Why?". With anything else
    // in between, both stay, as in "It. is done.", and a name ending in a dot keeps it before
    // "-批量". The Chinese full stop is treated the same way.
    expectFormats({
        {"a system message", u"Couldn't restore %1$@: %2$@. Its record was kept."_s,
         {"a.png", u"The file “a.png” couldn't be opened."_s},
         u"Couldn't restore a.png: The file “a.png” couldn't be opened. Its record was kept."_s},
        {"a Chinese one", u"无法恢复 %1$@：%2$@。恢复记录已保留。"_s, {"a.png", u"文件无法打开。"_s},
         u"无法恢复 a.png：文件无法打开。恢复记录已保留。"_s},
        {"a question", u"%1$@."_s, {"Why?"}, u"Why?"_s},
        {"a message without a stop", u"Couldn't save: %1$@."_s, {"disk full"}, u"Couldn't save: disk full."_s},
        {"a stop not right after it", u"%1$@ is done."_s, {"It."}, u"It. is done."_s},
        {"a name and its extension", u"%1$@-批量.%2$@"_s, {"photo.", "png"}, u"photo.-批量.png"_s},
    });
}

TEST(TextFormat, formatsNumbersLikePrintfInTheCLocale) {
    // Integers are handled as signed 64-bit values whatever the length modifier. So plain "%d"
    // prints the 64-bit maximum, -1 in hexadecimal has sixteen digits, and a larger unsigned value
    // is clamped to 9223372036854775807. "#" has no effect on "%d", and "%c" takes a Unicode code
    // point, here 0x4E2D.
    expectFormats({
        {"integer", u"%d"_s, {42}, u"42"_s},
        {"long long counter", u"%lld / %lld"_s, {3, 10}, u"3 / 10"_s},
        {"full 64-bit value", u"%d"_s, {std::numeric_limits<std::int64_t>::max()}, u"9223372036854775807"_s},
        {"clock", u"%02d:%02d"_s, {5, 7}, u"05:07"_s},
        {"hours", u"%d:%02d:%02d"_s, {1, 2, 3}, u"1:02:03"_s},
        {"positional numbers", u"%2$02d:%1$.1f"_s, {2.5, 7}, u"07:2.5"_s},
        {"colour", u"#%02X%02X%02X"_s, {255, 8, 171}, u"#FF08AB"_s},
        {"digest byte", u"%02x"_s, {10}, u"0a"_s},
        {"kilobytes", u"%.1f KB"_s, {0.999}, u"1.0 KB"_s},
        {"megabytes", u"%.2f MB"_s, {2.48}, u"2.48 MB"_s},
        {"exponent", u"%e"_s, {12345.678}, u"1.234568e+04"_s},
        {"general", u"%g"_s, {0.0001}, u"0.0001"_s},
        {"signs and alternate form", u"%+d %#x %#d"_s, {5, 255, 5}, u"+5 0xff 5"_s},
        {"negative in hexadecimal", u"%x"_s, {-1}, u"ffffffffffffffff"_s},
        {"text width", u"[%5@|%-5@]"_s, {"ab", "cd"}, u"[   ab|cd   ]"_s},
        {"character", u"%c"_s, {0x4E2D}, u"中"_s},
        {"unsigned beyond range is clamped", u"%@"_s, {std::numeric_limits<std::uint64_t>::max()},
         u"9223372036854775807"_s},
    });
}

TEST(TextFormat, convertsArgumentsOfAnotherKindInsteadOfFailing) {
    // The argument's own type wins when a conversion makes no sense. Doubles are cut towards zero,
    // so -2.9 gives -2, but 1e300 and NaN fit no integer and are written as text. Text in a
    // numeric placeholder appears unchanged, with its precision ignored: "%.2f" prints "abc" in
    // full. A number that is no code point becomes U+FFFD.
    expectFormats({
        {"double as integer", u"%d"_s, {2.9}, u"2"_s},
        {"negative double as integer", u"%d"_s, {-2.9}, u"-2"_s},
        {"integer as double", u"%.1f"_s, {3}, u"3.0"_s},
        {"double as text", u"%@"_s, {2.5}, u"2.5"_s},
        {"integer as text", u"%1$@ 张"_s, {12}, u"12 张"_s},
        {"text as integer", u"共 %d 张"_s, {u"十二"_s}, u"共 十二 张"_s},
        {"text as double", u"%.2f"_s, {"abc"}, u"abc"_s},
        {"huge double as integer", u"%d"_s, {1e300}, u"1e+300"_s},
        {"not a number as integer", u"%d"_s, {std::nan("")}, u"nan"_s},
        {"invalid character", u"%c"_s, {-1}, u"\uFFFD"_s},
    });
}

TEST(TextFormat, leavesMissingAndMalformedPlaceholdersAsWritten) {
    // A placeholder that can't be filled stays in the output as written, and scanning goes on
    // behind it, so "%y %1$@" still fills the second one. Positions count from 1, which leaves
    // "%0$@" unmatched. Widths and positions too long for an int must not overflow, and a
    // precision of 5000 is refused although it would fit. "%*d" stays even though two arguments
    // are there, because a width is not taken from the arguments.
    expectFormats({
        {"missing second", u"%1$@ 和 %2$@"_s, {"甲"}, u"甲 和 %2$@"_s},
        {"missing sequential", u"%@ %@ %d"_s, {"a"}, u"a %@ %d"_s},
        {"position beyond", u"%5$@"_s, {"a"}, u"%5$@"_s},
        {"position zero", u"%0$@"_s, {"a"}, u"%0$@"_s},
        {"trailing percent", u"100%"_s, {1}, u"100%"_s},
        {"percent before prose", u"50% 折扣 %1$@"_s, {"x"}, u"50% 折扣 x"_s},
        {"unknown conversion", u"%y %1$@"_s, {"x"}, u"%y x"_s},
        {"write-back is never honoured", u"%n"_s, {1}, u"%n"_s},
        {"star width", u"%*d"_s, {5, 1}, u"%*d"_s},
        {"absurd width", u"%99999999999d"_s, {1}, u"%99999999999d"_s},
        {"absurd precision", u"%.5000f"_s, {1.0}, u"%.5000f"_s},
        {"absurd position", u"%99999999999$@"_s, {1}, u"%99999999999$@"_s},
        {"no arguments at all", u"%1$@ %d %.1f"_s, {}, u"%1$@ %d %.1f"_s},
    });
}
