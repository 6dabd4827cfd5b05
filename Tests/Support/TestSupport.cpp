#include "TestSupport.h"

#include "Localization/VorLocalization.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

TestHome::TestHome() {
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    setEnvironment("HOME", path());
    setEnvironment("XDG_CONFIG_HOME", configHome());
    setEnvironment("XDG_DATA_HOME", dataHome());
    setEnvironment("TARNWICK_DATA_DIR", std::nullopt);
    setEnvironment("VORLANE_BUNDLE_DIR", vorlaneDirectory());
}

TestHome::~TestHome() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            qputenv(name.c_str(), *value);
        } else {
            qunsetenv(name.c_str());
        }
    }
}

void TestHome::setEnvironment(const char* name, const std::optional<QString>& value) {
    if (!saved_.contains(name)) {
        saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    if (value) {
        qputenv(name, value->toLocal8Bit());
    } else {
        qunsetenv(name);
    }
}

void TestHome::clearLanguageEnvironment() {
    for (const char* name : {"VORLANE_LANGUAGE", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        setEnvironment(name, std::nullopt);
    }
}

void TestHome::useLanguage(const QString& code) {
    clearLanguageEnvironment();
    setEnvironment("VORLANE_LANGUAGE", code);
    ASSERT_EQ(VorLocalization::language(), code) << "the language was fixed before this test";
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    const rlimit limited {bytes, saved_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
}

void FileSizeLimit::applyInChild(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QByteArray encodedImage(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QString vorlaneDirectory() {
    return QStringLiteral(VORLANE_DIR);
}

QString sourceDirectory() {
    return QStringLiteral(TARNWICK_SOURCE_DIR);
}

int main(int argc, char** argv) {
    // Widgets and fonts need a platform; tests never need a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
