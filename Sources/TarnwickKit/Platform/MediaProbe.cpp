#include "Platform/MediaProbe.h"

#include "Platform/MediaHelperProcess.h"
#include "Platform/MediaHelperProtocol.h"
#include "Platform/PosixFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// A helper that says nothing for this long is taken to be stuck on a
// hostile file; a frame near the start of a recording takes well under a second.
constexpr int answerTimeoutMilliseconds = 60000;

[[noreturn]] void fail(const QString& what) {
    throw MediaProbeError(what.toStdString());
}

// Why recordings cannot be read is told once per reason, not for every retry.
void tellOnce(const QString& problem) {
    static std::mutex mutex;
    static QHash<QString, bool> told;
    const std::lock_guard lock(mutex);
    if (!told.contains(problem)) {
        told.insert(problem, true);
        qWarning("Recordings cannot be read: %s", qUtf8Printable(problem));
    }
}

// FFmpeg reads whatever part of a cut movie header it finds; a recording is
// only complete when every top-level box of the file ends within it.
bool hasCompleteBoxes(const QString& path) {
    QFile file;
    if (PosixFile::openRegularFile(file, path) != 0) {
        return false;
    }
    const qint64 fileSize = file.size();
    qint64 offset = 0;
    for (int count = 0; offset < fileSize && count < 100000; ++count) {
        uchar header[16];
        if (!file.seek(offset) || file.read(reinterpret_cast<char*>(header), 8) != 8) {
            return false;
        }
        quint64 size = qFromBigEndian<quint32>(header);
        qint64 headerLength = 8;
        if (size == 1) {
            if (file.read(reinterpret_cast<char*>(header + 8), 8) != 8) {
                return false;
            }
            size = qFromBigEndian<quint64>(header + 8);
            headerLength = 16;
        } else if (size == 0) {
            return true;  // the last box runs to the end of the file
        }
        if (size < static_cast<quint64>(headerLength) || size > static_cast<quint64>(fileSize - offset)) {
            return false;
        }
        offset += static_cast<qint64>(size);
    }
    return true;
}

// The length in bytes of an EBML variable-length number, from its first
// byte; 0 when that byte is zero.
int vintLength(uchar first) {
    for (int length = 1; length <= 8; ++length) {
        if (first & (0x80 >> (length - 1))) {
            return length;
        }
    }
    return 0;
}

// The Matroska form of the same rule: every top-level element (the EBML
// header, the segment) states its size and ends within the file. A recorder
// writes the segment's size only once it has finished, so a recording still
// being written, or cut short, fails here.
bool hasCompleteElements(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 fileSize = file.size();
    qint64 offset = 0;
    bool sawSegment = false;
    for (int count = 0; offset < fileSize && count < 100000; ++count) {
        uchar header[16];
        const qint64 available = std::min<qint64>(sizeof header, fileSize - offset);
        if (!file.seek(offset) || file.read(reinterpret_cast<char*>(header), available) != available) {
            return false;
        }
        const int idLength = vintLength(header[0]);
        if (idLength == 0 || idLength > 4 || idLength >= available) {
            return false;
        }
        quint32 id = 0;
        for (int i = 0; i < idLength; ++i) {
            id = id << 8 | header[i];
        }
        const int sizeLength = vintLength(header[idLength]);
        if (sizeLength == 0 || idLength + sizeLength > available) {
            return false;
        }
        quint64 size = header[idLength] & (0xFF >> sizeLength);
        bool unknown = size == (0xFFu >> sizeLength);
        for (int i = 1; i < sizeLength; ++i) {
            size = size << 8 | header[idLength + i];
            unknown = unknown && header[idLength + i] == 0xFF;
        }
        const qint64 headerLength = idLength + sizeLength;
        if (unknown || size > static_cast<quint64>(fileSize - offset - headerLength)) {
            return false;
        }
        sawSegment = sawSegment || id == 0x18538067;
        offset += headerLength + static_cast<qint64>(size);
    }
    return sawSegment;
}

}  // namespace

struct MediaProbe::State {
    std::unique_ptr<MediaHelperProcess> helper;
    MediaHelperProtocol::Facts facts;
    // Why no frame can be had at all, when the helper is not there.
    QString problem;
    bool readable = false;
    bool playable = false;
    // One request at a time goes over the channel.
    std::mutex channel;
};

MediaProbe::MediaProbe(const QString& path) : state_(std::make_unique<State>()) {
    // The helper reads through a descriptor of a regular file: a FIFO or a
    // device put in the watched folder must not block or never end the probe.
    const PosixFile::Descriptor file = PosixFile::openRegularFile(path).first;
    if (!file.isOpen()) {
        return;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool matroskaName = suffix == QLatin1String("mkv") || suffix == QLatin1String("webm");
    state_->helper = MediaHelperProcess::start(file.get(), matroskaName, state_->problem);
    if (!state_->helper) {
        tellOnce(state_->problem);
        return;
    }
    MediaHelperProtocol::Facts facts;
    if (!state_->helper->receive(&facts, sizeof facts, answerTimeoutMilliseconds)) {
        state_->problem = QStringLiteral("the media helper %1 ended without an answer").arg(MediaHelperProcess::program());
        state_->helper.reset();
        return;
    }
    state_->facts = facts;
    if (!facts.opened || !facts.analysed || !(facts.matroska ? hasCompleteElements(path) : hasCompleteBoxes(path))) {
        state_->helper.reset();
        return;
    }
    state_->readable = true;
    state_->playable = facts.videoPlayable || facts.audioPlayable;
    if (!facts.hasVideo) {
        state_->helper.reset();  // no frame will be asked of it
    }
}

MediaProbe::~MediaProbe() = default;

bool MediaProbe::isReadable() const {
    return state_->readable;
}

bool MediaProbe::isPlayable() const {
    return state_->playable;
}

bool MediaProbe::hasVideoTrack() const {
    return state_->readable && state_->facts.hasVideo;
}

double MediaProbe::duration() const {
    return state_->readable ? state_->facts.duration : std::numeric_limits<double>::quiet_NaN();
}

QSize MediaProbe::naturalSize() const {
    if (!hasVideoTrack()) {
        return {};
    }
    return {state_->facts.width, state_->facts.height};
}

QTransform MediaProbe::preferredTransform() const {
    if (!hasVideoTrack()) {
        return {};
    }
    const double* m = state_->facts.matrix;
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

QImage MediaProbe::frame(double seconds, QSize maximumSize) const {
    const std::lock_guard lock(state_->channel);
    if (!state_->problem.isEmpty()) {
        fail(state_->problem);
    }
    if (!hasVideoTrack()) {
        fail(QStringLiteral("no video track"));
    }
    // A helper that died or answered out of turn is done with: later
    // requests get the same reason instead of reading from the middle of a reply.
    State& state = *state_;
    const auto broken = [&state](const QString& reason) {
        state.helper.reset();
        state.problem = reason;
        fail(reason);
    };
    MediaHelperProcess& helper = *state.helper;
    const MediaHelperProtocol::FrameRequest request {seconds, maximumSize.width(), maximumSize.height()};
    MediaHelperProtocol::FrameReply reply;
    if (!helper.send(&request, sizeof request) || !helper.receive(&reply, sizeof reply, answerTimeoutMilliseconds)) {
        broken(QStringLiteral("the media helper ended while decoding"));
    }
    if (reply.width == 0) {
        if (reply.reasonLength < 0 || reply.reasonLength > 4096) {
            broken(QStringLiteral("the media helper answered out of turn"));
        }
        QByteArray reason(reply.reasonLength, Qt::Uninitialized);
        if (!helper.receive(reason.data(), size_t(reason.size()), answerTimeoutMilliseconds)) {
            broken(QStringLiteral("the media helper ended while decoding"));
        }
        fail(QString::fromUtf8(reason));
    }
    // The picture fits the asked size, or the frame's own bounds turned when none was asked.
    const qint64 width = reply.width;
    const qint64 height = reply.height;
    if (width <= 0 || height <= 0 || width > 4 * maximumSide || height > 4 * maximumSide
        || width * height > 4 * maximumPixels) {
        broken(QStringLiteral("the media helper answered out of turn"));
    }
    QImage image(int(width), int(height), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        broken(QStringLiteral("cannot allocate a %1x%2 picture").arg(width).arg(height));
    }
    for (int y = 0; y < image.height(); ++y) {
        if (!helper.receive(image.scanLine(y), size_t(width) * 4, answerTimeoutMilliseconds)) {
            broken(QStringLiteral("the media helper ended while decoding"));
        }
    }
    return image;
}
