#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The addresses of the online guide and of its page on web captures.
namespace HelpDestination {

// The product website built into the program, used whenever the information
// file names none that can serve.
inline constexpr const char* builtInWebsite = "https://vorlane.app";

// True when `website` can be the base of the guide: it parses as a URL whose
// scheme is exactly "https" and whose host is not empty.
bool isUsableWebsite(const QString& website);

// The guide on `website` (or the built-in one): /guide/ for a language
// starting with "zh", /en/guide/ for any other, with "web-capture/" appended
// for the web-capture page. Only scheme, host and port of the base are kept.
// No separate development address exists; `development` changes nothing and
// every caller passes false.
QUrl guide(const std::optional<QString>& website, const QString& language, bool webCapture, bool development);

}  // namespace HelpDestination
