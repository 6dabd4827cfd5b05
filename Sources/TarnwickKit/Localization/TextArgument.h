#pragma once

#include <QString>
#include <QLatin1String>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

// One value filled into a user text: a text, an integer or a floating-point
// number. It converts implicitly from the usual kinds, so callers write
// VorLocalization::text(u"…"_s, {name, count, 2.5}).
class TextArgument {
public:
    using Value = std::variant<QString, std::int64_t, double>;

    TextArgument(const QString& text) : value_(text) {}
    TextArgument(QStringView text) : value_(text.toString()) {}
    TextArgument(QLatin1StringView text) : value_(QString(text)) {}
    TextArgument(const char16_t* text) : value_(QString::fromUtf16(text)) {}
    // Narrow literals in the sources are UTF-8.
    TextArgument(const char* text) : value_(QString::fromUtf8(text)) {}
    TextArgument(std::string_view text) : value_(QString::fromUtf8(text.data(), qsizetype(text.size()))) {}
    TextArgument(const std::string& text) : TextArgument(std::string_view(text)) {}

    template <typename Integer>
        requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && !std::is_same_v<Integer, char>)
    TextArgument(Integer number) : value_(clamped(number)) {}

    template <typename Floating>
        requires std::is_floating_point_v<Floating>
    TextArgument(Floating number) : value_(static_cast<double>(number)) {}

    const Value& value() const { return value_; }

    bool operator==(const TextArgument&) const = default;

private:
    // An unsigned count beyond the signed range is kept at the largest value
    // rather than wrapped into a negative one.
    template <typename Integer>
    static std::int64_t clamped(Integer number) {
        if constexpr (std::is_unsigned_v<Integer>) {
            constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            return static_cast<std::uint64_t>(number) > largest ? std::numeric_limits<std::int64_t>::max()
                                                                 : static_cast<std::int64_t>(number);
        } else {
            return static_cast<std::int64_t>(number);
        }
    }

    Value value_;
};
