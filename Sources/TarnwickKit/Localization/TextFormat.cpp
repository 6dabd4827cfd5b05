/*
 * Expands printf-style texts in one pass. TextFormat::format() looks for percent signs,
 * parsePlaceholder() turns each into a Placeholder, and formatArgument() picks the route from the
 * conversion and the argument's kind. Texts are cut and padded here as QStrings, while numbers go
 * to snprintf under a temporary C locale. The caller's format string itself never reaches
 * snprintf: numberSpec() builds a fresh one, whose length and conversion must match the type of
 * the value passed along.
 */
#include "Localization/TextFormat.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <optional>
#include <string>

namespace {

// Widths and precisions beyond this are taken as a malformed placeholder
// instead of a request for megabytes of padding.
constexpr int largestField = 1000;

// What parsePlaceholder() read from one placeholder. An unset precision is not the same as 0:
// unset leaves a text whole, 0 cuts it to nothing.
struct Placeholder {
    std::optional<int> position;  // 1-based
    bool leftAlign = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    std::optional<int> width;
    std::optional<int> precision;
    char16_t conversion = 0;
    qsizetype end = 0;  // index just past the conversion character
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Reads digits at index; nullopt when there are none or the number is too large.
std::optional<int> readNumber(const QString& text, qsizetype& index) {
    const qsizetype start = index;
    long long value = 0;
    while (index < text.size() && isDigit(text[index])) {
        value = value * 10 + (text[index].unicode() - u'0');
        // Tested after each digit, so the value cannot overflow however long the run of digits is.
        if (value > largestField) {
            return std::nullopt;
        }
        ++index;
    }
    if (index == start) {
        return std::nullopt;
    }
    return int(value);
}

// Parses the placeholder whose "%" is at start; nullopt when it is malformed.
std::optional<Placeholder> parsePlaceholder(const QString& text, qsizetype start) {
    Placeholder result;
    qsizetype index = start + 1;

    // A leading number may be a position or a width, so it is read with a separate probe first. In
    // "%2$@" the probe stops at "$" and 2 becomes the position; in "%12d" it does not, index stays
    // put and 12 is read again below as the width. A leading 0 is left to the flag loop, which is
    // why a position is at least 1.
    if (index < text.size() && isDigit(text[index]) && text[index] != u'0') {
        qsizetype probe = index;
        const std::optional<int> number = readNumber(text, probe);
        if (probe < text.size() && text[probe] == u'$') {
            if (!number) {
                return std::nullopt;
            }
            result.position = *number;
            index = probe + 1;
        }
    }

    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c == u'-') {
            result.leftAlign = true;
        } else if (c == u'+') {
            result.plusSign = true;
        } else if (c == u' ') {
            result.spaceSign = true;
        } else if (c == u'#') {
            result.alternate = true;
        } else if (c == u'0') {
            result.zeroPad = true;
        } else {
            break;
        }
    }

    if (index < text.size() && isDigit(text[index])) {
        result.width = readNumber(text, index);
        if (!result.width) {
            return std::nullopt;
        }
    }
    if (index < text.size() && text[index] == u'.') {
        ++index;
        if (index < text.size() && isDigit(text[index])) {
            result.precision = readNumber(text, index);
            if (!result.precision) {
                return std::nullopt;
            }
        } else {
            // A point without digits means precision 0, as in printf: "%.f" writes 2.7 as 3.
            result.precision = 0;
        }
    }

    // Length modifiers: accepted, then ignored.
    while (index < text.size()) {
        const QChar c = text[index];
        if (c == u'h' || c == u'l' || c == u'q' || c == u'L' || c == u'z' || c == u't' || c == u'j') {
            ++index;
        } else {
            break;
        }
    }
    if (index >= text.size()) {
        return std::nullopt;
    }

    char16_t conversion = text[index].unicode();
    // Old spellings of the long forms.
    if (conversion == u'D') {
        conversion = u'd';
    } else if (conversion == u'U') {
        conversion = u'u';
    } else if (conversion == u'O') {
        conversion = u'o';
    } else if (conversion == u'S') {
        conversion = u's';
    } else if (conversion == u'C') {
        conversion = u'c';
    }
    static const QString known = QStringLiteral("@sdiuoxXcfFeEgGaA");
    // Also refuses "n" and "*", which would make snprintf write to memory or expect a further
    // argument.
    if (!known.contains(QChar(conversion))) {
        return std::nullopt;
    }
    result.conversion = conversion;
    result.end = index + 1;
    return result;
}

bool isFloatConversion(char16_t c) {
    return c == u'f' || c == u'F' || c == u'e' || c == u'E' || c == u'g' || c == u'G' || c == u'a' || c == u'A';
}

// The width is a minimum counted in UTF-16 units, and a longer text is not cut: "%5@" puts three
// spaces before "ab", "%-5@" puts them after. The zero flag has no effect here; texts are filled
// with spaces.
QString padded(QString text, const Placeholder& placeholder) {
    if (placeholder.width && text.size() < *placeholder.width) {
        const QString fill(*placeholder.width - text.size(), u' ');
        text = placeholder.leftAlign ? text + fill : fill + text;
    }
    return text;
}

// Truncates to the precision without splitting a surrogate pair.
QString truncated(QString text, const Placeholder& placeholder) {
    if (placeholder.precision && text.size() > *placeholder.precision) {
        qsizetype length = *placeholder.precision;
        // A character outside the basic plane takes two units, so precision 1 on such a character
        // gives an empty text rather than half of it.
        if (length > 0 && text[length - 1].isHighSurrogate()) {
            --length;
        }
        text.truncate(length);
    }
    return text;
}

// The C library formats numbers exactly as printf does; it runs under the C
// locale so that the process locale (which Qt sets from the environment)
// never turns the decimal point into a comma.
class CLocaleScope {
public:
    CLocaleScope() {
        // Created once and kept for the life of the process, as every scope shares it. uselocale()
        // changes only the calling thread, so other threads keep their own locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // If the locale could not be created, nothing is switched and the destructor has nothing
        // to restore.
        previous_ = cLocale ? uselocale(cLocale) : locale_t(nullptr);
    }
    ~CLocaleScope() {
        if (previous_) {
            uselocale(previous_);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

template <typename Value>
QString printNumber(const std::string& spec, Value value) {
    CLocaleScope scope;
    // The first call only measures, the second writes. The buffer has one byte more for the
    // terminating null, which the resize then drops.
    const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (length < 0) {
        return {};
    }
    std::string buffer(std::size_t(length) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
    buffer.resize(std::size_t(length));
    return QString::fromLatin1(buffer);
}

// Flags and fields for the C library, keeping only the flags that are defined
// for the conversion.
std::string numberSpec(const Placeholder& placeholder, const char* length, char conversion) {
    // "+" and a space are defined only for signed conversions, and "#" is not defined for "d" and
    // "u". So "%+#08x" becomes "%#08llx", which writes 255 as 0x0000ff.
    const bool isSigned = conversion == 'd' || isFloatConversion(char16_t(conversion));
    const bool alternateAllowed = conversion != 'd' && conversion != 'u';
    std::string spec = "%";
    if (placeholder.leftAlign) {
        spec += '-';
    }
    if (placeholder.plusSign && isSigned) {
        spec += '+';
    }
    if (placeholder.spaceSign && isSigned) {
        spec += ' ';
    }
    if (placeholder.alternate && alternateAllowed) {
        spec += '#';
    }
    if (placeholder.zeroPad) {
        spec += '0';
    }
    if (placeholder.width) {
        spec += std::to_string(*placeholder.width);
    }
    if (placeholder.precision) {
        spec += '.';
        spec += std::to_string(*placeholder.precision);
    }
    spec += length;
    spec += conversion;
    return spec;
}

QString formatInteger(const Placeholder& placeholder, std::int64_t value) {
    char conversion = char(placeholder.conversion);
    // numberSpec() knows only "d" as the signed integer form; an "i" passed on would lose its "+"
    // and space flags.
    if (conversion == 'i') {
        conversion = 'd';
    }
    if (conversion == 'd') {
        return printNumber(numberSpec(placeholder, "ll", conversion), static_cast<long long>(value));
    }
    // Unsigned forms show a negative value in 64-bit two's complement.
    return printNumber(numberSpec(placeholder, "ll", conversion), static_cast<unsigned long long>(value));
}

QString formatCharacter(const Placeholder& placeholder, std::int64_t value) {
    // Negative numbers, surrogates and values past the last code point are not characters and
    // become U+FFFD; 65 gives "A".
    const bool valid = value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    const char32_t codePoint = valid ? char32_t(value) : char32_t(0xFFFD);
    return padded(QString::fromUcs4(&codePoint, 1), placeholder);
}

// The whole-number part of a double, when it has one that fits.
std::optional<std::int64_t> wholePart(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    // The upper bound is exclusive: 2^63 is one more than the largest 64-bit integer, while -2^63
    // still fits. Converting a double outside this range would be undefined behaviour.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

QString formatArgument(const Placeholder& placeholder, const TextArgument& argument) {
    const char16_t conversion = placeholder.conversion;
    const TextArgument::Value& value = argument.value();

    // The precision cuts the text first and the width pads what is left, so "%5.2@" writes "abcd"
    // as three spaces and "ab".
    if (conversion == u'@' || conversion == u's') {
        return padded(truncated(TextFormat::plainText(argument), placeholder), placeholder);
    }
    // A text under a numeric conversion is only padded; its precision is ignored. Past this point
    // the value is an integer or a double, which the std::get calls below rely on.
    if (const auto* text = std::get_if<QString>(&value)) {
        return padded(*text, placeholder);
    }

    if (isFloatConversion(conversion)) {
        const double number = std::holds_alternative<double>(value) ? std::get<double>(value)
                                                                     : static_cast<double>(std::get<std::int64_t>(value));
        return printNumber(numberSpec(placeholder, "", char(conversion)), number);
    }

    std::optional<std::int64_t> integer;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        integer = *whole;
    } else {
        integer = wholePart(std::get<double>(value));
    }
    if (!integer) {
        // Not a number, infinity and doubles beyond 64 bits have no whole part to show, so they
        // are written as "%@" would write them.
        return padded(TextFormat::plainText(argument), placeholder);
    }
    if (conversion == u'c') {
        return formatCharacter(placeholder, *integer);
    }
    return formatInteger(placeholder, *integer);
}

bool isFullStop(QChar c) {
    return c == u'.' || c == u'\u3002';
}

bool endsSentence(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    const QChar last = text.back();
    return isFullStop(last) || last == u'!' || last == u'?' || last == u'\uFF01' || last == u'\uFF1F' ||
           last == u'\u2026';
}

}  // namespace

namespace TextFormat {

QString plainText(const TextArgument& argument) {
    const TextArgument::Value& value = argument.value();
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return QString::number(*integer);
    }
    return QString::number(std::get<double>(value), 'g', QLocale::FloatingPointShortest);
}

QString format(const QString& format, const QList<TextArgument>& arguments) {
    QString result;
    result.reserve(format.size());
    // Advances only for placeholders without a position, so "%2$@ %@" with the arguments a and b
    // gives "b a".
    qsizetype nextSequential = 0;
    qsizetype index = 0;
    while (index < format.size()) {
        const qsizetype percent = format.indexOf(u'%', index);
        if (percent < 0) {
            result += QStringView(format).mid(index);
            break;
        }
        result += QStringView(format).mid(index, percent - index);

        // Must come before parsing: otherwise the second percent sign would start a placeholder of
        // its own, and "%%d" would consume an argument.
        if (percent + 1 < format.size() && format[percent + 1] == u'%') {
            result += u'%';
            index = percent + 2;
            continue;
        }
        const std::optional<Placeholder> placeholder = parsePlaceholder(format, percent);
        if (!placeholder) {
            // Not a placeholder: the percent sign is plain text.
            result += u'%';
            // Steps over the percent sign alone, so the characters after it are scanned again. In
            // "5% %@" the first sign fails to parse, but the "%@" behind it is still found.
            index = percent + 1;
            continue;
        }
        const qsizetype argumentIndex = placeholder->position ? *placeholder->position - 1 : nextSequential++;
        if (argumentIndex < arguments.size()) {
            const QString text = formatArgument(*placeholder, arguments[argumentIndex]);
            // The inserted text is not scanned again, so a percent sign inside an argument stays
            // as it is.
            result += text;
            // A message put into a sentence often ends with its own stop already.
            if (endsSentence(text) && placeholder->end < format.size() && isFullStop(format[placeholder->end])) {
                // Skips the stop in the format as well: "Failed: %@." with "Disk full!" gives
                // "Failed: Disk full!".
                index = placeholder->end + 1;
                continue;
            }
        } else {
            result += QStringView(format).mid(percent, placeholder->end - percent);
        }
        index = placeholder->end;
    }
    return result;
}

}  // namespace TextFormat
