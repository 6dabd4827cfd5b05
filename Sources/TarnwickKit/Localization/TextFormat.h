#pragma once

#include "Localization/TextArgument.h"

#include <QList>
#include <QString>

// The printf-style formatting of user texts, in the C locale whatever the
// process locale is, so a decimal separator is always a full stop.
//
// A placeholder is "%" [position "$"] [flags "-+ #0"] [width] ["." precision]
// [length "hh" "h" "l" "ll" "q" "L" "z" "t" "j"] conversion, where conversion
// is "@" or "s" (the argument as text), "d" "i" "u" "o" "x" "X" "c" (integer),
// "f" "F" "e" "E" "g" "G" "a" "A" (floating point). "%1$@" takes the first
// argument, a placeholder without a position the next one in order; "%%" is
// one percent sign. The length only documents the caller's intent: every
// integer is formatted at its full 64-bit value.
//
// An argument that ends a sentence itself ("." "。" "!" "?" "！" "？" "…")
// takes the place of a full stop ("." or "。") right after its placeholder,
// so a message put into a sentence does not end in two stops.
//
// Formatting never fails: a placeholder whose argument is missing stays as
// written, a malformed one ("%", "%y", "%n", "%*d") stays as written, and an
// argument of another kind is converted (an integer for "%f", a whole-number
// part for "%d") or, when it is a text, written as that text.
namespace TextFormat {

QString format(const QString& format, const QList<TextArgument>& arguments);

// The argument as "%@" writes it: texts unchanged, integers in decimal,
// doubles in their shortest exact form (2.5, 1e+21).
QString plainText(const TextArgument& argument);

}  // namespace TextFormat
