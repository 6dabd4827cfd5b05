/*
 * Builds the address of the online guide from a configured website, or from the built-in one when
 * that is missing or does not pass the check. The check and the building share one parser, so a
 * website reported as usable is also one that guide() uses.
 */
#include "Appearance/HelpDestination.h"

namespace {

QUrl parsedWebsite(const QString& website)
{
    const QUrl url(website, QUrl::StrictMode);
    // QUrl lower-cases the scheme it parses, so the exact spelling is checked on the text.
    if (!url.isValid() || !website.startsWith(QLatin1String("https:")) || url.scheme() != QLatin1String("https") ||
        url.host().isEmpty()) {
        return {};
    }
    return url;
}

}  // namespace

namespace HelpDestination {

bool isUsableWebsite(const QString& website)
{
    return !parsedWebsite(website).isEmpty();
}

QUrl guide(const std::optional<QString>& website, const QString& language, bool webCapture, bool development)
{
    Q_UNUSED(development);
    QUrl base = website ? parsedWebsite(*website) : QUrl();
    if (base.isEmpty()) {
        base = QUrl(QString::fromLatin1(builtInWebsite));
    }

    // "zh-Hant" gives "/guide/", and "ja" with the web-capture page gives
    // "/en/guide/web-capture/".
    QString path = language.startsWith(QLatin1String("zh")) ? QStringLiteral("/") : QStringLiteral("/en/");
    path += QLatin1String("guide/");
    if (webCapture) {
        path += QLatin1String("web-capture/");
    }

    QUrl result;
    result.setScheme(base.scheme());
    result.setHost(base.host());
    // A base without a port yields -1, which setPort() takes as no port.
    result.setPort(base.port());
    result.setPath(path);
    return result;
}

}  // namespace HelpDestination
