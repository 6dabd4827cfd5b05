/*
 * Turns C++ source into a flat list of tokens and searches it for text lookups whose key is a
 * literal. Lexer makes the tokens in one forward pass; the helpers after it address them by index
 * and treat ranges as half-open. scanTextKeys matches the tokens that open a call, finds the end
 * of the first argument, splits it at conditionals and asks literalKey about each piece, which
 * ends as a use, a problem or nothing. scanTextKeysInFolder does this for one file after another
 * and joins the results.
 */
#include "TextKeyScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <optional>
#include <set>
#include <string>

namespace {

// Identifiers and punctuation fill text; strings fill value and undecodable. The kind defaults to
// punctuation, which identifierOrNothing relies on.
struct Token {
    enum class Kind { identifier, string, punctuation };
    Kind kind = Kind::punctuation;
    std::string text;  // identifier or punctuation
    QString value;     // decoded string literal
    bool undecodable = false;
    int line = 0;
};

// Only ASCII letters and the underscore count, so the bytes of a non-ASCII character neither start
// nor continue an identifier.
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// The value of a hexadecimal digit, or -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Writes the code point as UTF-8, the encoding of the rest of the value. 0x4E00 takes the
// three-byte branch and gives E4 B8 80. The caller has already refused anything above 0x10FFFF, so
// four bytes are enough.
void appendCodePoint(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// position_ is the next unread byte and line_ the line it is on. The main loop counts only the
// newlines between tokens, so skipBlockComment, escape and rawStringLiteral count the ones they
// step over themselves.
class Lexer {
public:
    explicit Lexer(const QByteArray& source) : source_(source.toStdString()) {}

    std::vector<Token> tokens() {
        std::vector<Token> result;
        while (position_ < source_.size()) {
            const char c = source_[position_];
            if (c == '\n') {
                ++line_;
                ++position_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\\') {
                // A backslash out here continues a line. It is dropped alone, so the newline
                // behind it is still counted on the next turn.
                ++position_;
            } else if (startsWith("//")) {
                // Stops on the newline, not past it, so that the main loop counts the line.
                while (position_ < source_.size() && source_[position_] != '\n') {
                    ++position_;
                }
            } else if (startsWith("/*")) {
                skipBlockComment();
            } else if (isIdentifierStart(c)) {
                // Words come before quotes, because a literal may begin with a prefix such as u or
                // R that looks like an identifier.
                result.push_back(identifierOrLiteral());
            } else if ((c >= '0' && c <= '9') || (c == '.' && position_ + 1 < source_.size() &&
                                                  source_[position_ + 1] >= '0' && source_[position_ + 1] <= '9')) {
                // Numbers give no token but must be read whole: the separator in 1'000 would
                // otherwise open a character literal and swallow the code after it.
                skipNumber();
            } else if (c == '"') {
                result.push_back(stringLiteral());
            } else if (c == '\'') {
                skipCharacterLiteral();
            } else if (startsWith("::")) {
                // Kept as one token so that operands, which splits at a single ":", does not cut a
                // scoped name in two.
                result.push_back(punctuation("::", 2));
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                ++position_;  // a non-ASCII byte outside a literal
            } else {
                result.push_back(punctuation(std::string(1, c), 1));
            }
        }
        return result;
    }

private:
    // Near the end, compare sees a shorter remainder, which does not match. position_ must not lie
    // beyond the end of the source, where compare throws.
    bool startsWith(const char* text) const { return source_.compare(position_, std::char_traits<char>::length(text), text) == 0; }

    Token punctuation(std::string text, std::size_t length) {
        Token token;
        token.kind = Token::Kind::punctuation;
        token.text = std::move(text);
        token.line = line_;
        position_ += length;
        return token;
    }

    void skipBlockComment() {
        position_ += 2;
        while (position_ < source_.size() && !startsWith("*/")) {
            if (source_[position_] == '\n') {
                ++line_;
            }
            ++position_;
        }
        // An unclosed comment leaves position_ at the end already; the minimum keeps it from going
        // two bytes beyond.
        position_ = std::min(position_ + 2, source_.size());
    }

    void skipNumber() {
        // Digit separators (1'000'000) and exponents (1e-3) stay inside the number.
        while (position_ < source_.size()) {
            const char c = source_[position_];
            // A sign belongs to the number only straight after an exponent letter: 1e-3 is read
            // whole, while 1-3 stops at the minus, which then becomes punctuation.
            if ((c == '+' || c == '-') && position_ > 0) {
                const char before = source_[position_ - 1];
                if (before != 'e' && before != 'E' && before != 'p' && before != 'P') {
                    break;
                }
            } else if (!isIdentifierPart(c) && c != '.' && c != '\'') {
                break;
            }
            ++position_;
        }
    }

    void skipCharacterLiteral() {
        ++position_;
        while (position_ < source_.size() && source_[position_] != '\'' && source_[position_] != '\n') {
            // An escape counts as two bytes, so the quote in '\'' does not close the literal.
            position_ += source_[position_] == '\\' ? 2 : 1;
        }
        ++position_;
    }

    Token identifierOrLiteral() {
        // The whole word is read before deciding, since only a quote directly behind it makes it a
        // prefix: u"x" gives a string token, u = 1 an identifier.
        const std::size_t start = position_;
        while (position_ < source_.size() && isIdentifierPart(source_[position_])) {
            ++position_;
        }
        const std::string name = source_.substr(start, position_ - start);
        const char next = position_ < source_.size() ? source_[position_] : '\0';
        static const std::set<std::string> prefixes = {"u8", "u", "U", "L"};
        static const std::set<std::string> rawPrefixes = {"R", "u8R", "uR", "UR", "LR"};
        if (next == '"' && prefixes.contains(name)) {
            // position_ stands on the quote, as stringLiteral expects. The prefix is dropped, so
            // u"x" and "x" give the same value.
            return stringLiteral();
        }
        if (next == '"' && rawPrefixes.contains(name)) {
            return rawStringLiteral();
        }
        if (next == '\'' && prefixes.contains(name)) {
            skipCharacterLiteral();
            return identifierOrNothing();
        }
        Token token;
        token.kind = Token::Kind::identifier;
        token.text = name;
        token.line = line_;
        return token;
    }

    // A prefixed character literal is no token the matcher needs; stand in
    // with a punctuation mark that matches nothing.
    Token identifierOrNothing() {
        Token token;
        token.text = "'";
        token.line = line_;
        return token;
    }

    // Steps over a suffix such as _s right behind the closing quote. Left in place it would become
    // an identifier token, splitting adjacent literals and making a plain key look as if more
    // followed it.
    void skipSuffix() {
        while (position_ < source_.size() && isIdentifierPart(source_[position_])) {
            ++position_;
        }
    }

    Token stringLiteral() {
        Token token;
        token.kind = Token::Kind::string;
        token.line = line_;
        ++position_;  // opening quote
        std::string value;
        while (true) {
            // A literal cut off by the end of the line or source is kept but marked. The newline
            // is not consumed, so the main loop still counts it.
            if (position_ >= source_.size() || source_[position_] == '\n') {
                token.undecodable = true;
                break;
            }
            const char c = source_[position_];
            if (c == '"') {
                ++position_;
                break;
            }
            if (c != '\\') {
                value += c;
                ++position_;
                continue;
            }
            // A bad escape only marks the token. Reading goes on to the closing quote, so the
            // tokens after the literal stay intact.
            if (!escape(value)) {
                token.undecodable = true;
            }
        }
        skipSuffix();
        // The bytes gathered are UTF-8, because the source was converted with toUtf8, and
        // fromStdString decodes them as such.
        token.value = QString::fromStdString(value);
        return token;
    }

    // Decodes the escape at position_ (a backslash) into value.
    bool escape(std::string& value) {
        // The backslash is consumed even when decoding fails, so the loop in stringLiteral moves
        // on each time.
        ++position_;
        if (position_ >= source_.size()) {
            return false;
        }
        const char c = source_[position_++];
        switch (c) {
        case 'n': value += '\n'; return true;
        case 't': value += '\t'; return true;
        case 'r': value += '\r'; return true;
        case 'a': value += '\a'; return true;
        case 'b': value += '\b'; return true;
        case 'f': value += '\f'; return true;
        case 'v': value += '\v'; return true;
        case '\\': value += '\\'; return true;
        case '"': value += '"'; return true;
        case '\'': value += '\''; return true;
        case '?': value += '?'; return true;
        case '\n': ++line_; return true;  // a continued line
        case 'u':
        case 'U': {
            const std::size_t digits = c == 'u' ? 4 : 8;
            if (position_ + digits > source_.size()) {
                return false;
            }
            char32_t codePoint = 0;
            for (std::size_t i = 0; i < digits; ++i) {
                const int digit = hexValue(source_[position_ + i]);
                // The digits are not consumed here; stringLiteral reads them as ordinary
                // characters of a token it has already marked.
                if (digit < 0) {
                    return false;
                }
                codePoint = codePoint * 16 + char32_t(digit);
            }
            position_ += digits;
            if (codePoint > 0x10FFFF) {
                return false;
            }
            appendCodePoint(value, codePoint);
            return true;
        }
        default:
            // Octal and hexadecimal byte escapes: no user text needs them.
            return false;
        }
    }

    Token rawStringLiteral() {
        Token token;
        token.kind = Token::Kind::string;
        token.line = line_;
        ++position_;  // opening quote
        const std::size_t open = source_.find('(', position_);
        if (open == std::string::npos) {
            token.undecodable = true;
            // With no opening parenthesis there is no telling where the literal ends, so the rest
            // of the source is given up and no token follows. A missing terminator is handled the
            // same way.
            position_ = source_.size();
            return token;
        }
        // Whatever stands between the quote and the parenthesis is the delimiter. R"x(a)x" ends at
        // )x", so a )" inside the text does not close it.
        const std::string terminator = ")" + source_.substr(position_, open - position_) + "\"";
        const std::size_t close = source_.find(terminator, open + 1);
        if (close == std::string::npos) {
            token.undecodable = true;
            position_ = source_.size();
            return token;
        }
        const std::string value = source_.substr(open + 1, close - open - 1);
        // Counted after token.line was set, so the token carries the line it starts on while later
        // tokens get the right ones. The value itself is not decoded: a backslash stays a
        // backslash.
        for (const char c : value) {
            line_ += c == '\n' ? 1 : 0;
        }
        token.value = QString::fromStdString(value);
        position_ = close + terminator.size();
        skipSuffix();
        return token;
    }

    std::string source_;
    std::size_t position_ = 0;
    int line_ = 1;
};

// An index beyond the last token answers false, here and in isIdentifier, so the matchers can look
// ahead without checking the length first.
bool isPunctuation(const std::vector<Token>& tokens, std::size_t index, const char* text) {
    return index < tokens.size() && tokens[index].kind == Token::Kind::punctuation && tokens[index].text == text;
}

bool isIdentifier(const std::vector<Token>& tokens, std::size_t index, std::initializer_list<const char*> names) {
    if (index >= tokens.size() || tokens[index].kind != Token::Kind::identifier) {
        return false;
    }
    for (const char* name : names) {
        if (tokens[index].text == name) {
            return true;
        }
    }
    return false;
}

// line is that of the first piece. end lets the caller tell whether the literal fills its whole
// operand.
struct Literal {
    QString value;
    bool undecodable = false;
    int line = 0;
    std::size_t end = 0;  // index of the token after the literal
};

// Adjacent string literals from index, joined as the compiler joins them.
std::optional<Literal> strings(const std::vector<Token>& tokens, std::size_t index) {
    if (index >= tokens.size() || tokens[index].kind != Token::Kind::string) {
        return std::nullopt;
    }
    Literal literal;
    literal.line = tokens[index].line;
    while (index < tokens.size() && tokens[index].kind == Token::Kind::string) {
        literal.value += tokens[index].value;
        // One piece that cannot be decoded spoils the joined key.
        literal.undecodable = literal.undecodable || tokens[index].undecodable;
        ++index;
    }
    literal.end = index;
    return literal;
}

// A literal key at index: plain literals, or literals inside one of the Qt wrappers.
std::optional<Literal> literalKey(const std::vector<Token>& tokens, std::size_t index) {
    if (auto plain = strings(tokens, index)) {
        return plain;
    }
    std::size_t open = 0;
    // This form goes first: QString is also in the list below, which would then look for the
    // parenthesis at index + 1 and find "::" there.
    if (isIdentifier(tokens, index, {"QString"}) && isPunctuation(tokens, index + 1, "::") &&
        isIdentifier(tokens, index + 2, {"fromUtf8", "fromLatin1", "fromUtf16"})) {
        open = index + 3;
    } else if (isIdentifier(tokens, index, {"QStringLiteral", "QString", "QStringView", "QLatin1String",
                                             "QLatin1StringView", "QUtf8StringView"})) {
        open = index + 1;
    } else {
        return std::nullopt;
    }
    if (!isPunctuation(tokens, open, "(")) {
        return std::nullopt;
    }
    std::optional<Literal> inner = strings(tokens, open + 1);
    // The closing parenthesis must follow the literals directly. QString("a" + name) therefore
    // counts as no literal key and is passed over.
    if (!inner || !isPunctuation(tokens, inner->end, ")")) {
        return std::nullopt;
    }
    // Moves past the wrapper's parenthesis, so that end means the same for wrapped and plain keys.
    inner->end += 1;
    return inner;
}

// The index just past the call's first argument: its top-level "," or ")".
std::size_t firstArgumentEnd(const std::vector<Token>& tokens, std::size_t start) {
    // start lies just inside the call's parenthesis, so a closing bracket at depth 0 is the call's
    // own. In text(f(a, b), c) the comma within f is at depth 1 and the one before c ends the
    // argument. An unclosed call gives tokens.size().
    int depth = 0;
    std::size_t index = start;
    for (; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (token.kind != Token::Kind::punctuation) {
            continue;
        }
        if (token.text == "(" || token.text == "[" || token.text == "{") {
            ++depth;
        } else if (token.text == ")" || token.text == "]" || token.text == "}") {
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (token.text == "," && depth == 0) {
            break;
        }
    }
    return index;
}

// The operands of a top-level conditional in [start, end): a key chosen by
// "condition ? u"甲"_s : u"乙"_s" has both literals seen.
std::vector<std::pair<std::size_t, std::size_t>> operands(const std::vector<Token>& tokens, std::size_t start,
                                                          std::size_t end) {
    // Conditions come out as operands as well: a ? x : y gives a, x and y. This does no harm, as
    // the caller passes over an operand that does not start with a literal.
    std::vector<std::pair<std::size_t, std::size_t>> result;
    int depth = 0;
    std::size_t from = start;
    for (std::size_t index = start; index < end; ++index) {
        const Token& token = tokens[index];
        if (token.kind != Token::Kind::punctuation) {
            continue;
        }
        if (token.text == "(" || token.text == "[" || token.text == "{") {
            ++depth;
        } else if (token.text == ")" || token.text == "]" || token.text == "}") {
            --depth;
        } else if (depth == 0 && (token.text == "?" || token.text == ":")) {
            result.emplace_back(from, index);
            from = index + 1;
        }
    }
    result.emplace_back(from, end);

    // A parenthesised operand is a conditional of its own.
    std::vector<std::pair<std::size_t, std::size_t>> flattened;
    for (const auto& [first, last] : result) {
        // The last test makes sure that the first parenthesis pairs with the last one. (a) + (b)
        // also begins and ends with parentheses, but its first group closes early, so it stays
        // whole.
        if (last - first >= 2 && isPunctuation(tokens, first, "(") && isPunctuation(tokens, last - 1, ")") &&
            firstArgumentEnd(tokens, first + 1) == last - 1) {
            // Each level drops a pair of parentheses, so the range shrinks and the recursion ends.
            const auto inner = operands(tokens, first + 1, last - 1);
            flattened.insert(flattened.end(), inner.begin(), inner.end());
        } else {
            flattened.emplace_back(first, last);
        }
    }
    return flattened;
}

}  // namespace

TextKeyScan scanTextKeys(const QString& source, const QString& file) {
    const std::vector<Token> tokens = Lexer(source.toUtf8()).tokens();
    TextKeyScan scan;
    // Written as i + 3 < size because size - 3 would wrap around for a short list. The index moves
    // by one token even after a match, so a lookup nested in another call's arguments is found
    // too.
    for (std::size_t i = 0; i + 3 < tokens.size(); ++i) {
        if (!isIdentifier(tokens, i, {"VorLocalization"}) || !isPunctuation(tokens, i + 1, "::") ||
            !isIdentifier(tokens, i + 2, {"text", "textKey"}) || !isPunctuation(tokens, i + 3, "(")) {
            continue;
        }
        const std::size_t end = firstArgumentEnd(tokens, i + 4);
        for (const auto& [from, to] : operands(tokens, i + 4, end)) {
            const std::optional<Literal> key = literalKey(tokens, from);
            if (!key) {
                continue;  // a variable or a condition: not a literal key
            }
            // Tokens left over in the operand mean the key is put together at run time: in u"前缀"_s
            // + name the literal ends at the plus. The line reported is the literal's, not the
            // call's.
            if (key->end != to) {
                scan.problems << QStringLiteral("%1:%2: a key built from a literal and more cannot be in the tables")
                                     .arg(file)
                                     .arg(key->line);
            } else if (key->undecodable) {
                scan.problems << QStringLiteral("%1:%2: a key the scan cannot decode").arg(file).arg(key->line);
            } else {
                scan.uses.push_back({key->value, file, key->line});
            }
        }
    }
    return scan;
}

TextKeyScan scanTextKeysInFolder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    // QDirIterator promises no order; sorting makes uses and problems come out the same on each
    // run.
    files.sort();
    TextKeyScan all;
    const QDir root(folder);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Recorded as a problem, so a caller that checks problems learns that the file's keys
            // were not seen.
            all.problems << QStringLiteral("%1: cannot be read").arg(path);
            continue;
        }
        TextKeyScan scan = scanTextKeys(QString::fromUtf8(file.readAll()), root.relativeFilePath(path));
        all.uses.insert(all.uses.end(), scan.uses.begin(), scan.uses.end());
        all.problems << scan.problems;
    }
    return all;
}
