// Feeds arbitrary bytes to the host as its standard input would: frames are
// cut out, decoded and handled by a real host over a scratch data folder.
#include "NativeFrame.h"
#include "NativeHost.h"
#include "NativeMessage.h"
#include "StrictBase64.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Scratch {
    QTemporaryDir folder{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/relay-fuzz-XXXXXX")
                                                   : QDir::tempPath() + QStringLiteral("/relay-fuzz-XXXXXX")};
    QByteArray output;
    std::unique_ptr<NativeHost> host;
};

Scratch* scratch = nullptr;

// Every answer the host writes must be one whole frame holding a JSON object.
void checkAnswers(const QByteArray& stream) {
    qsizetype offset = 0;
    while (offset < stream.size()) {
        if (stream.size() - offset < 4) {
            std::abort();
        }
        std::uint32_t length = 0;
        std::memcpy(&length, stream.constData() + offset, 4);
        offset += 4;
        if (length > stream.size() - offset || !QJsonDocument::fromJson(stream.mid(offset, length)).isObject()) {
            std::abort();
        }
        offset += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("VORLANE_LANGUAGE", "zh-Hans");
    scratch = new Scratch;
    scratch->host = std::make_unique<NativeHost>(scratch->folder.path(),
                                                 [](const QByteArray& frame) { scratch->output += frame; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype offset = 0;
    FrameReader reader([&](char* buffer, long capacity) -> long {
        const long count = std::min<long>(capacity, static_cast<long>(input.size() - offset));
        std::memcpy(buffer, input.constData() + offset, static_cast<size_t>(count));
        offset += count;
        return count;
    });
    while (const auto payload = reader.next()) {
        if (payload->isEmpty() || payload->size() > NativeFrame::maxIncomingLength) {
            std::abort();
        }
        const auto message = NativeMessage::decode(*payload);
        if (!message) {
            continue;
        }
        if (message->data) {
            const auto size = StrictBase64::decodedSize(*message->data);
            const auto bytes = StrictBase64::decode(*message->data);
            if (size.has_value() != bytes.has_value() || (bytes && *size != bytes->size())) {
                std::abort();
            }
        }
        scratch->host->handle(*message);
    }
    scratch->host->cleanup();
    // Finished captures are taken away, as the application does, so the next
    // input can store its own under the same name.
    const QDir incoming(scratch->host->incoming());
    if (!incoming.isEmpty()) {
        for (const QString& name : incoming.entryList(QDir::Files)) {
            QFile::remove(incoming.filePath(name));
        }
    }
    checkAnswers(scratch->output);
    scratch->output.clear();
    // The clean-up leaves no partial file behind, whatever the input was.
    if (!QDir(scratch->host->bridge() + QStringLiteral("/partial")).isEmpty()) {
        std::abort();
    }
    return 0;
}
