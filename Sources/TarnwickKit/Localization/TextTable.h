#pragma once

#include "Localization/TextArgument.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One language's texts: simplified-Chinese source literals mapped to what the
// user sees. A key the table lacks shows as itself.
class TextTable {
public:
    static constexpr const char* bundleName = "Tarnwick_TarnwickKit.bundle";

    TextTable() = default;
    explicit TextTable(QHash<QString, QString> entries) : entries_(std::move(entries)) {}

    // The table of a language code, from the first text bundle that exists
    // (see bundleCandidates()); empty when there is none, when the bundle has
    // no "<language>.json", or when that file is not a JSON object of texts.
    static TextTable load(const QString& language);

    // The file's table; empty when it cannot be read or is not a JSON object
    // whose values are all texts.
    static TextTable read(const QString& path);

    // Where the text bundle is looked for, first existing folder wins: the
    // application folder's Resources (VORLANE_BUNDLE_DIR or two levels above
    // the executable), the Resources two levels above the executable itself,
    // and the build's own copy.
    static QStringList bundleCandidates();

    bool isEmpty() const { return entries_.isEmpty(); }
    qsizetype size() const { return entries_.size(); }

    // The translation of the key, or the key itself.
    QString lookup(const QString& key) const;

    // The looked-up text, formatted with the arguments; with no arguments the
    // text is returned as it is, "%" included.
    QString text(const QString& key, const QList<TextArgument>& arguments = {}) const;

private:
    QHash<QString, QString> entries_;
};
