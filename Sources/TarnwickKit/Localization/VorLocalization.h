#pragma once

#include "Localization/TextArgument.h"

#include <QList>
#include <QString>
#include <QStringList>

// The text lookup every user-visible string goes through. The key is the
// simplified-Chinese text itself; the result is its translation in the
// language fixed for this process, or the key when the table has none.
//
// Write each call with the key as a literal directly inside the call, so the
// test that keeps the five text tables whole finds it:
//
//     VorLocalization::text(u"图片无法读取。"_s)
//     VorLocalization::text(QStringLiteral("已保存到 %1$@"), {folder})
//     VorLocalization::text("第 %1$@ 张，共 %2$@ 张", {index, count})
//
// The scan recognises the qualified name "VorLocalization::text(" (or
// "VorLocalization::textKey(") followed, across any line breaks or comments,
// by a string literal ("…", u"…", u8"…", u"…"_s, adjacent literals joined) or
// by QStringLiteral("…") / QString::fromUtf8("…"), and then "," or ")"; each
// branch of a conditional key (pinned ? u"已固定"_s : u"倒计时已关闭"_s) is
// seen too. Calls through a variable are not seen: where a key is chosen by a
// table or passed along, wrap each literal in VorLocalization::textKey(…) at
// the place it is written. A key made of a literal and more (u"…"_s + name)
// can never be in a table and fails the test.
namespace VorLocalization {

// The defaults key of the language choice: "system" or a language code.
inline constexpr const char* preferenceKey = "VorlaneLanguage";

// The environment variable that overrides the choice, for the helper programs
// and for tests.
inline constexpr const char* environmentVariable = "VORLANE_LANGUAGE";

// The languages of the interface, in this order.
QStringList supportedLanguages();

// The key's text in the process language, formatted with the arguments when
// there are any ("%1$@", "%2$@", "%d", "%.1f", ... as TextFormat describes).
// Callable from any thread.
QString text(const QString& key, const QList<TextArgument>& arguments = {});

// Marks a literal as a lookup key where it is written (a table of keys, a
// case of a switch) and returns it unchanged.
inline QString textKey(const QString& key) {
    return key;
}

// The language code of this process, fixed on first use.
QString language();

// A requested value (a code, "system" or anything else) against the preferred
// languages, most preferred first; one of the supported codes. Pure.
QString resolve(const QString& requested, const QStringList& preferredLanguages);

// The system's preferred languages as language identifiers ("zh-TW", "en"):
// the entries of LANGUAGE, then LC_ALL, LC_MESSAGES and LANG.
QStringList systemPreferredLanguages();

// A POSIX locale name as a language identifier: "zh_TW.UTF-8" is "zh-TW",
// "sr_RS@latin" is "sr-RS"; empty for "C", "POSIX" and empty names.
QString languageIdentifier(const QString& posixName);

// The language as the process would fix it now, without the caching of
// language(): VORLANE_LANGUAGE, else the stored choice, else "system",
// resolved against the system's preferred languages.
QString currentLanguage();

}  // namespace VorLocalization
