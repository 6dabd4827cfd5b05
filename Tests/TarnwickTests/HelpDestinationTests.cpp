#include "Appearance/AppInformation.h"
#include "Appearance/HelpDestination.h"

#include "Platform/PropertyList.h"

#include "TestSupport.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

TEST(HelpDestination, guideKeepsOnlySchemeHostAndPortOfAnHttpsWebsite)
{
    struct Case {
        std::optional<QString> website;
        QString language;
        bool webCapture;
        QString expected;
    };
    const Case cases[] = {
        {u"https://user:secret@docs.example.org:8443/manual/index.html?ref=app#top"_s, u"zh-Hant"_s, false,
         u"https://docs.example.org:8443/guide/"_s},
        {u"https://docs.example.org:8443/manual/?ref=app"_s, u"zh-Hans"_s, true,
         u"https://docs.example.org:8443/guide/web-capture/"_s},
        {u"https://example.org"_s, u"en"_s, false, u"https://example.org/en/guide/"_s},
        {u"https://example.org/"_s, u"ja"_s, true, u"https://example.org/en/guide/web-capture/"_s},
        {std::nullopt, u"ko"_s, false, u"https://vorlane.app/en/guide/"_s},
        {std::nullopt, u"ko"_s, true, u"https://vorlane.app/en/guide/web-capture/"_s},
        {std::nullopt, u"zh-Hans"_s, false, u"https://vorlane.app/guide/"_s},
        // Anything but an https address with a host falls back to the built-in site.
        {u"http://example.org/"_s, u"zh-Hans"_s, false, u"https://vorlane.app/guide/"_s},
        {u"HTTPS://example.org/"_s, u"en"_s, false, u"https://vorlane.app/en/guide/"_s},
        {u"https:///guide"_s, u"en"_s, false, u"https://vorlane.app/en/guide/"_s},
        {u"https:example.org"_s, u"en"_s, false, u"https://vorlane.app/en/guide/"_s},
        {u"example.org"_s, u"en"_s, false, u"https://vorlane.app/en/guide/"_s},
        {u"https://exa mple.org/"_s, u"en"_s, false, u"https://vorlane.app/en/guide/"_s},
        {u""_s, u"en"_s, false, u"https://vorlane.app/en/guide/"_s},
        {u"ftp://example.org/"_s, u"en"_s, true, u"https://vorlane.app/en/guide/web-capture/"_s},
    };
    for (const Case& c : cases) {
        const QUrl url = HelpDestination::guide(c.website, c.language, c.webCapture, false);
        EXPECT_EQ(url.toString().toStdString(), c.expected.toStdString())
            << (c.website ? c.website->toStdString() : "(none)") << " in " << c.language.toStdString();
        EXPECT_TRUE(url.query().isEmpty() && url.fragment().isEmpty() && url.userInfo().isEmpty());
    }
}

TEST(AppInformation, builtFileCarriesTheProjectVersionAndAUsableWebsite)
{
    TestHome home;
    const QRegularExpression projectLine(uR"(project\(Vorlane\s+VERSION\s+([0-9.]+))"_s);
    const QRegularExpressionMatch match =
        projectLine.match(QString::fromUtf8(readFile(sourceDirectory() + u"/CMakeLists.txt"_s)));
    ASSERT_TRUE(match.hasMatch());
    const QString version = match.captured(1);

    EXPECT_EQ(AppInformation::path(), vorlaneDirectory() + u"/Info.plist"_s);
    EXPECT_EQ(AppInformation::value(u"CFBundleShortVersionString"_s), QVariant(version));
    EXPECT_EQ(AppInformation::value(u"CFBundleVersion"_s), QVariant(version));
    const std::optional<QString> website = AppInformation::websiteURL();
    ASSERT_TRUE(website.has_value());
    EXPECT_TRUE(HelpDestination::isUsableWebsite(*website)) << website->toStdString();
}

TEST(AppInformation, websiteIsATextOrNothing)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> file;  // nothing: no information file
        std::optional<QString> website;
    };
    QVariantMap numberWebsite{{u"VorlaneWebsiteURL"_s, QVariant::fromValue(quint64(7))}};
    QVariantMap textWebsite{{u"VorlaneWebsiteURL"_s, u"https://mirror.example.net/docs"_s}};
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"not a property list", QByteArray("VorlaneWebsiteURL=https://example.org"), std::nullopt},
        {"an array at the top",
         PropertyList::serialize(QVariantList{u"https://example.org"_s}, PropertyList::Format::xml), std::nullopt},
        {"no such key", PropertyList::serialize(QVariantMap{{u"CFBundleVersion"_s, u"1"_s}}, PropertyList::Format::xml),
         std::nullopt},
        {"a number", PropertyList::serialize(numberWebsite, PropertyList::Format::binary), std::nullopt},
        {"a text in binary form", PropertyList::serialize(textWebsite, PropertyList::Format::binary),
         u"https://mirror.example.net/docs"_s},
    };
    for (const Case& c : cases) {
        TestHome home;
        home.setEnvironment("VORLANE_BUNDLE_DIR", home.path());
        if (c.file) {
            writeFile(home.path() + u"/Info.plist"_s, *c.file);
        }
        EXPECT_EQ(AppInformation::websiteURL(), c.website) << c.name;
    }
}
