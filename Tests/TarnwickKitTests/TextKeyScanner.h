#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Finds the literal keys a C++ source passes to the text lookup. It reads the
// source as tokens (comments, character and number literals skipped), so a
// call may span lines and hold comments. A call is
//     VorLocalization::text( KEY [, arguments] )   or   VorLocalization::textKey( KEY )
// where KEY is one or more adjacent string literals ("…", u"…", u8"…", L"…",
// R"(…)", with a suffix such as _s) or such literals inside QStringLiteral(…),
// QString(…), QString::fromUtf8(…) or QLatin1String(…). Each branch of a
// conditional first argument ("pinned ? u"甲"_s : u"乙"_s") counts as a key.
// A first argument that is a variable is not a literal key; one that starts
// with a literal and goes on ("u"前缀"_s + name") is reported as a problem,
// since no table can hold such a key.
struct TextKeyUse {
    QString key;
    QString file;
    int line = 0;
};

struct TextKeyScan {
    std::vector<TextKeyUse> uses;
    // Literals the scanner could not decode (an unknown escape), with their place.
    QStringList problems;
};

TextKeyScan scanTextKeys(const QString& source, const QString& file);

// Every .h and .cpp file below the folder.
TextKeyScan scanTextKeysInFolder(const QString& folder);
