/*
 * Copies a text and puts a word joiner wherever two katakana letters meet.
 */
#include "Widgets/KatakanaWords.h"

namespace KatakanaWords {

namespace {

constexpr char16_t wordJoiner = 0x2060;

}  // namespace

bool isKatakanaLetter(QChar character) {
    const char16_t code = character.unicode();
    // The last two ranges are the small phonetic extensions and the halfwidth forms.
    return (code >= 0x30A1 && code <= 0x30FA) || code == 0x30FC || (code >= 0x31F0 && code <= 0x31FF)
        || (code >= 0xFF66 && code <= 0xFF9F);
}

QString keptWhole(const QString& text) {
    QString kept;
    kept.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Four letters in a row gain three joiners; a lone letter gains none.
        if (i > 0 && isKatakanaLetter(text[i - 1]) && isKatakanaLetter(text[i])) {
            kept.append(QChar(wordJoiner));
        }
        kept.append(text[i]);
    }
    return kept;
}

}  // namespace KatakanaWords
