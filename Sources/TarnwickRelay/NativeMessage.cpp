/*
 * Reads a payload in two ways. decode parses the JSON in full and converts the known members,
 * giving nothing if that fails. sender is the fallback: it walks the same bytes with ObjectScan
 * and recovers just the type and the request ID, enough to address a refusal. The scanner's small
 * readers share the position at_ and move it past what they accept. A failed eat or word moves
 * nothing, so alternatives can be tried in turn; other failures end the scan.
 */
#include "NativeMessage.h"

#include "Codec/JsonCodec.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Reads the members of one JSON object as text without building its values:
// as strict about the grammar as the full parser, but indifferent to how
// deep values nest, how large numbers are and whether escaped surrogates
// pair up, which the full parser refuses as a whole.
class ObjectScan {
public:
    // Keeps pointers into the payload, not a copy, so the payload must outlive the scan.
    explicit ObjectScan(const QByteArray& payload) : at_(payload.constData()), end_(at_ + payload.size()) {}

    // Each member's key, and its value as text when it is a string; false
    // when the payload is not one JSON object.
    bool members(const std::function<void(const QString& key, const std::optional<QString>& text)>& member) {
        // Members are reported as they are read, so `member` may have been called before an error
        // further on returns false. The caller must check the result before using what it
        // gathered.
        space();
        if (!eat('{')) {
            return false;
        }
        space();
        if (!eat('}')) {
            for (;;) {
                const auto key = string();
                space();
                if (!key || !eat(':')) {
                    return false;
                }
                space();
                if (peek('"')) {
                    const auto text = string();
                    if (!text) {
                        return false;
                    }
                    member(*key, text);
                } else if (skipValue()) {
                    member(*key, std::nullopt);
                } else {
                    return false;
                }
                space();
                if (eat('}')) {
                    break;
                }
                if (!eat(',')) {
                    return false;
                }
                // The loop now demands another key, so a trailing comma as in {"a":1,} is refused.
                space();
            }
        }
        space();
        // Only white space may follow the closing brace.
        return at_ == end_;
    }

private:
    // The end of input counts as no match, which spares eat and its callers a bounds test of their
    // own.
    bool peek(char c) const { return at_ < end_ && *at_ == c; }
    bool eat(char c) {
        if (!peek(c)) {
            return false;
        }
        ++at_;
        return true;
    }
    void space() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) {
            ++at_;
        }
    }
    bool digits() {
        const char* begin = at_;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9') {
            ++at_;
        }
        return at_ != begin;
    }
    bool word(std::string_view text) {
        // The length is tested first so that the comparison stays inside the payload.
        if (std::size_t(end_ - at_) < text.size() || std::string_view(at_, text.size()) != text) {
            return false;
        }
        at_ += text.size();
        return true;
    }
    int hex() {
        if (at_ >= end_) {
            return -1;
        }
        const char c = *at_++;
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        // Setting bit 0x20 folds capitals to small letters: 'F' (0x46) becomes 'f' (0x66) and
        // gives 15.
        if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            return (c | 0x20) - 'a' + 10;
        }
        return -1;
    }
    // The four hex digits after "\u"; -1 when they are not.
    int unit() {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex();
            if (digit < 0) {
                return -1;
            }
            // For "00e9" the value goes 0, 0, 14, 14 * 16 + 9 = 233.
            value = value * 16 + digit;
        }
        return value;
    }

    // A string at `at_`, its escapes resolved; a surrogate without its pair
    // and a byte that is not UTF-8 each read as U+FFFD.
    std::optional<QString> string() {
        if (!eat('"')) {
            return std::nullopt;
        }
        // Plain bytes collect here and are converted together, since a UTF-8 character can span
        // several of them. `raw` is empty whenever a high surrogate is pending: flush runs before
        // one is stored, and unpaired runs before a byte is added. That keeps replacements in
        // their right place in the text.
        QByteArray raw;
        QString text;
        const auto flush = [&] { text += QString::fromUtf8(std::exchange(raw, {})); };
        char16_t pendingHigh = 0;
        const auto unpaired = [&] {
            if (std::exchange(pendingHigh, 0) != 0) {
                text += QChar::ReplacementCharacter;
            }
        };
        for (;;) {
            if (at_ >= end_) {
                return std::nullopt;
            }
            const char c = *at_++;
            if (c == '"') {
                unpaired();
                flush();
                return text;
            }
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                unpaired();
                raw += c;
                continue;
            }
            if (at_ >= end_) {
                return std::nullopt;
            }
            const char escaped = *at_++;
            if (escaped != 'u') {
                unpaired();
                // The two strings run in parallel: 'n' is at index 5 in `from`, and index 5 in
                // `to` is the line feed.
                static constexpr std::string_view from = "\"\\/bfnrt";
                static constexpr std::string_view to = "\"\\/\b\f\n\r\t";
                const auto found = from.find(escaped);
                if (found == std::string_view::npos) {
                    return std::nullopt;
                }
                raw += to[found];
                continue;
            }
            const int value = unit();
            if (value < 0) {
                return std::nullopt;
            }
            flush();
            const auto code = char16_t(value);
            if (QChar::isLowSurrogate(code) && pendingHigh != 0) {
                text += QChar(std::exchange(pendingHigh, 0));
                text += QChar(code);
            } else {
                unpaired();
                if (QChar::isHighSurrogate(code)) {
                    pendingHigh = code;
                } else {
                    text += QChar::isLowSurrogate(code) ? QChar(QChar::ReplacementCharacter) : QChar(code);
                }
            }
        }
    }

    bool number() {
        eat('-');
        // A leading zero must stand alone: for 01 this accepts the 0, and the caller then fails on
        // the 1, where it expects a comma or a closer.
        if (!eat('0') && !digits()) {
            return false;
        }
        if (eat('.') && !digits()) {
            return false;
        }
        if (eat('e') || eat('E')) {
            if (!eat('+')) {
                eat('-');
            }
            return digits();
        }
        return true;
    }

    bool scalar() {
        // Strings in skipped values are still read in full, so a bad escape inside one fails the
        // scan.
        if (peek('"')) {
            return string().has_value();
        }
        if (peek('-') || (at_ < end_ && *at_ >= '0' && *at_ <= '9')) {
            return number();
        }
        return word("true") || word("false") || word("null");
    }

    bool key() {
        space();
        if (!string()) {
            return false;
        }
        space();
        return eat(':');
    }

    // Any value, nested to any depth without recursion.
    bool skipValue() {
        // The closers still owed, innermost last. For [1,{"a":2}] it holds ], then ] and }, and
        // empties again as each closer is met. Depth costs heap memory here, not call stack.
        std::vector<char> closers;
        for (;;) {
            space();
            if (eat('{')) {
                space();
                if (!eat('}')) {
                    closers.push_back('}');
                    if (!key()) {
                        return false;
                    }
                    // The key is read, so the next turn reads its value. An empty object or array
                    // does not get here and counts as a finished value below.
                    continue;
                }
            } else if (eat('[')) {
                space();
                if (!eat(']')) {
                    closers.push_back(']');
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // A value ended: close what ends with it, or go on to the next element.
            for (;;) {
                if (closers.empty()) {
                    return true;
                }
                space();
                if (eat(',')) {
                    // In an object a comma must be followed by a key, in an array by a value
                    // directly. For [1,] the next turn finds no value at the bracket and fails.
                    if (closers.back() == '}' && !key()) {
                        return false;
                    }
                    break;
                }
                if (!eat(closers.back())) {
                    return false;
                }
                closers.pop_back();
            }
        }
    }

    const char* at_;
    const char* end_;
};

}  // namespace

std::optional<NativeMessage> NativeMessage::decode(const QByteArray& payload) {
    using namespace JsonCodec;
    try {
        const QJsonObject object = decodeObject(parse(payload));
        // The values are given by position, so their order must follow NativeMessage's. A decoding
        // error in one member gives up the whole message, never a half-filled one.
        return NativeMessage{
            required(object, QStringLiteral("type"), decodeString),
            optional(object, QStringLiteral("requestID"), decodeString),
            optional(object, QStringLiteral("index"), decodeInteger),
            optional(object, QStringLiteral("totalBytes"), decodeInteger),
            optional(object, QStringLiteral("data"), decodeString),
            optional(object, QStringLiteral("width"), decodeInteger),
            optional(object, QStringLiteral("height"), decodeInteger),
            optional(object, QStringLiteral("error"), decodeString),
        };
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

std::optional<NativeMessage::Sender> NativeMessage::sender(const QByteArray& payload) {
    std::optional<QString> type;
    std::optional<QString> requestID;
    // Like the parser, the last of two members of one name counts.
    const bool object = ObjectScan(payload).members([&](const QString& key, const std::optional<QString>& text) {
        // A value that is not a string overwrites too: after "type":"captureEnd","type":5 there is
        // no type, and no sender is returned.
        if (key == QLatin1String("type")) {
            type = text;
        } else if (key == QLatin1String("requestID")) {
            requestID = text;
        }
    });
    // Checking `object` discards members collected before a syntax error further on.
    if (!object || !type || !requestID) {
        return std::nullopt;
    }
    return Sender{*type, *requestID};
}
