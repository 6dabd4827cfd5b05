#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Why the engine could not read an image; its message is a user text.
class TextRecognitionFailure : public std::exception {
public:
    // None of the wanted languages has data the engine can load.
    static TextRecognitionFailure missingLanguageData();
    // The engine started but gave up on the image.
    static TextRecognitionFailure engineFailed();

    const QString& errorDescription() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    explicit TextRecognitionFailure(QString description);

    QString description_;
    QByteArray what_;
};
