/*
 * Builds and reads the text of an autostart desktop entry. Writing goes through execValue, which
 * quotes each argument, joins them, doubles percent signs and applies the string escapes last.
 * Reading runs the same layers backwards in commandOf: string escapes first, then splitting and
 * unquoting, then the percent signs. The two directions must stay mirror images, because parse
 * reads back what make wrote. No state is kept between calls.
 */
#include "Platform/AutostartEntry.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace AutostartEntry {

namespace {

// Characters that make an argument need quotes.
const QString reservedCharacters = u" \t\n\"'\\><~|&;$*?#()`"_s;
// Characters escaped by a backslash inside quotes.
const QString quotedEscapes = u"\"`$\\"_s;

// The outermost layer of an Exec value. It doubles even the backslashes that quotedArgument added,
// so a$b becomes "a\$b" after quoting and "a\\$b" in the file.
QString escapeString(const QString& value) {
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': escaped += u"\\\\"_s; break;
        case u'\n': escaped += u"\\n"_s; break;
        case u'\t': escaped += u"\\t"_s; break;
        case u'\r': escaped += u"\\r"_s; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The string escapes undone; an unknown escape stays as written, as readers
// of hand-made entries expect.
QString unescapeString(const QString& value) {
    QString plain;
    plain.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it stands.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            plain += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u's': plain += u' '; break;
        case u'n': plain += u'\n'; break;
        case u't': plain += u'\t'; break;
        case u'r': plain += u'\r'; break;
        case u'\\': plain += u'\\'; break;
        // Both characters are kept, so \q stays \q. This also lets a hand-written "\$" reach
        // commandOf with its backslash intact.
        default: plain += u'\\'; plain += next;
        }
    }
    return plain;
}

bool isTrue(const QString& value) {
    return value == u"true"_s;
}

QString quotedArgument(const QString& argument) {
    // An empty argument must be written as "", or it would vanish between the joining spaces and
    // commandOf would return one argument fewer.
    const bool needsQuotes = argument.isEmpty()
        || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reservedCharacters.contains(c); });
    if (!needsQuotes) {
        return argument;
    }
    QString quoted = u"\""_s;
    for (const QChar c : argument) {
        if (quotedEscapes.contains(c)) {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted + u'"';
}

}  // namespace

QString execValue(const QString& program, const QStringList& arguments) {
    QStringList quoted {quotedArgument(program)};
    for (const QString& argument : arguments) {
        quoted.append(quotedArgument(argument));
    }
    // The order matters: percent signs are doubled in the joined text, whether quoted or not, and
    // escapeString comes last because it is the first layer a reader removes. An argument 50% is
    // written as 50%%.
    return escapeString(quoted.join(u' ').replace(u"%"_s, u"%%"_s));
}

std::optional<QStringList> commandOf(const QString& execValue) {
    const QString line = unescapeString(execValue);
    QStringList command;
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) {
            ++i;
        }
        // Reached after skipping blanks, so trailing spaces add no empty argument.
        if (i == line.size()) {
            break;
        }
        QString argument;
        if (line[i] == u'"') {
            bool closed = false;
            // Starts after the opening quote. On the closing quote, i is moved past it before the
            // break, so the outer loop goes on with the text behind it.
            for (++i; i < line.size(); ++i) {
                if (line[i] == u'"') {
                    closed = true;
                    ++i;
                    break;
                }
                // A backslash is dropped only before one of the four quotedEscapes characters;
                // before any other it is part of the argument.
                if (line[i] == u'\\' && i + 1 < line.size() && quotedEscapes.contains(line[i + 1])) {
                    ++i;
                }
                argument += line[i];
            }
            if (!closed) {
                return std::nullopt;
            }
        } else {
            for (; i < line.size() && line[i] != u' ' && line[i] != u'\t'; ++i) {
                argument += line[i];
            }
        }
        // Done per argument after unquoting. Only doubled signs change: 50%% gives 50%, while a
        // field code such as %U is kept as written.
        command.append(argument.replace(u"%%"_s, u"%"_s));
    }
    // An Exec of "" parses to one empty argument, which names no program and so counts as no
    // command.
    if (command.isEmpty() || command.front().isEmpty()) {
        return std::nullopt;
    }
    return command;
}

std::optional<QString> programOf(const QString& execValue) {
    const auto command = commandOf(execValue);
    return command ? std::optional(command->front()) : std::nullopt;
}

QByteArray make(const QString& program) {
    const QStringList lines {
        u"[Desktop Entry]"_s,
        u"Type=Application"_s,
        u"Name=Vorlane"_s,
        u"Exec="_s + execValue(program, {QString::fromLatin1(backgroundArgument)}),
        u"Terminal=false"_s,
        u"X-GNOME-Autostart-enabled=true"_s,
    };
    return (lines.join(u'\n') + u'\n').toUtf8();
}

Contents parse(const QByteArray& bytes) {
    Contents contents;
    bool inMainGroup = false;
    bool sawExec = false;
    for (QString line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // The trimmed copy serves only to classify the line; key and value are cut from the
        // untrimmed one, so blanks at the end of a value survive.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            // Any other group header switches this off, so an Exec inside an action group is
            // ignored.
            inMainGroup = trimmed == u"[Desktop Entry]"_s;
            continue;
        }
        // The first equals sign separates key and value; later ones, as in --mode=x, belong to the
        // value.
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1);
        while (value.startsWith(u' ') || value.startsWith(u'\t')) {
            value.remove(0, 1);
        }
        // The first Exec decides, even when its quoting is broken: sawExec is set before commandOf
        // runs, so a later Exec cannot supply the program. For the other two keys the last line
        // wins.
        if (key == u"Exec"_s && !sawExec) {
            sawExec = true;
            if (const auto command = commandOf(value)) {
                contents.program = command->front();
                contents.arguments = command->mid(1);
            }
        } else if (key == u"Hidden"_s) {
            contents.hidden = isTrue(value);
        } else if (key == u"X-GNOME-Autostart-enabled"_s) {
            contents.autostartDisabled = value == u"false"_s;
        }
    }
    return contents;
}

}  // namespace AutostartEntry
