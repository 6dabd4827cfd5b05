#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

// The system clipboard as the copy command needs it: the image types it
// offers, and a count of its changes, so that a copy prepared in the
// background can tell whether anything else was copied meanwhile.
class Clipboard final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* pngType = "image/png";
    static constexpr const char* jpegType = "image/jpeg";

    // Counts from here on; needs a running QGuiApplication.
    explicit Clipboard(QObject* parent = nullptr);

    // Changes of the clipboard (not the selection) seen so far, this
    // object's own writes included.
    quint64 changeCount() const { return changeCount_; }

    // Replaces the whole contents with one image: the export's JPEG bytes
    // first when there are any, then its PNG.
    void putImage(const QByteArray& png, const std::optional<QByteArray>& jpeg);

private:
    quint64 changeCount_ = 0;
};
