#pragma once

#include <QString>

// Qt breaks Japanese lines between any two characters, which cuts a loanword
// written in katakana ("コン / ピュータ") in two.
namespace KatakanaWords {

// `text` with a word joiner (U+2060, invisible) between the letters of each
// run of katakana, so that lines break around such a word, never inside it.
QString keptWhole(const QString& text);

// Whether the character is a katakana letter or the long vowel mark; the
// middle dot between words is not.
bool isKatakanaLetter(QChar character);

}  // namespace KatakanaWords
