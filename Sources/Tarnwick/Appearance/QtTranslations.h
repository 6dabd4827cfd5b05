#pragma once

#include <QLocale>
#include <QString>

#include <memory>

class QTranslator;

// Qt's own texts (the file panels' labels and buttons, the standard buttons
// of a question) in the interface language, from the catalogues the desktop's
// Qt translations package installs.
namespace QtTranslations {

// The suffix of Qt's catalogue for an interface language ("ja", "zh_CN",
// "zh_TW", "ko"); empty for English, which Qt speaks by itself.
QString catalogueSuffix(const QString& language);

// Qt's base catalogue for the language, or nothing when it needs none or none
// is installed.
std::unique_ptr<QTranslator> load(const QString& language);

// Loads the catalogue into the application, which keeps it; false when there is none.
bool install(const QString& language);

// The locale Qt's panels format with: the system's own while it speaks the
// interface language (its regional forms kept), else the language's.
QLocale interfaceLocale(const QString& language, const QLocale& system);

// Makes interfaceLocale() the application's default, so that file type
// names and what formats with QLocale() follow the interface language.
void applyLocale(const QString& language);

}  // namespace QtTranslations
