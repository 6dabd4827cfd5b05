/*
 * Counts change signals from the system clipboard and places an image on it in one or two formats.
 */
#include "Platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

Clipboard::Clipboard(QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // The signal also comes for the mouse selection and the find buffer; marking text must not
        // look like a copy.
        if (mode == QClipboard::Clipboard) {
            ++changeCount_;
        }
    });
}

void Clipboard::putImage(const QByteArray& png, const std::optional<QByteArray>& jpeg) {
    auto* contents = new QMimeData;
    if (jpeg) {
        contents->setData(QLatin1String(jpegType), *jpeg);
    }
    contents->setData(QLatin1String(pngType), png);
    // The clipboard takes the data; setting it replaces everything it held.
    QGuiApplication::clipboard()->setMimeData(contents, QClipboard::Clipboard);
}
