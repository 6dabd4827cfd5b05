#include "Platform/MediaProbe.h"

#include "Platform/PosixFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QRectF>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// Decoding past this many packets without reaching the requested time means
// the stream is broken; a frame near the start never needs more.
constexpr int maximumPackets = 1000;

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FramePointer = std::unique_ptr<AVFrame, FrameFreer>;

QString errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

[[noreturn]] void fail(const QString& what) {
    throw MediaProbeError(what.toStdString());
}

[[noreturn]] void fail(const char* what, int code) {
    fail(QStringLiteral("%1: %2").arg(QLatin1String(what), errorText(code)));
}

bool withinBounds(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= MediaProbe::maximumSide && height <= MediaProbe::maximumSide
        && width * height <= MediaProbe::maximumPixels;
}

// FFmpeg's own messages would only repeat what the exceptions carry.
void quietenLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// The deprecated full-range formats scale correctly only when named as their
// plain counterparts with the range given separately.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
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

QTransform linearPart(const QTransform& transform) {
    QTransform linear(transform.m11(), transform.m12(), transform.m21(), transform.m22(), 0, 0);
    const bool finite = std::isfinite(linear.m11()) && std::isfinite(linear.m12()) && std::isfinite(linear.m21())
        && std::isfinite(linear.m22());
    if (!finite || !linear.isInvertible()) {
        return {};
    }
    return linear;
}

QImage toImage(const AVFrame& frame, const QTransform& orientation, QSize maximumSize) {
    if (!withinBounds(frame.width, frame.height)) {
        fail(QStringLiteral("frame size %1x%2 is out of bounds").arg(frame.width).arg(frame.height));
    }
    const QTransform linear = linearPart(orientation);
    // Fit the turned picture, not the stored one, into the maximum size.
    const QRectF turned = linear.mapRect(QRectF(0, 0, frame.width, frame.height));
    double factor = 1.0;
    if (maximumSize.width() > 0 && maximumSize.height() > 0 && turned.width() > 0 && turned.height() > 0) {
        factor = std::min({1.0, maximumSize.width() / turned.width(), maximumSize.height() / turned.height()});
    }
    const int width = std::max(1, static_cast<int>(std::lround(frame.width * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(frame.height * factor)));

    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = plainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
    std::unique_ptr<SwsContext, ScalerFreer> scaler(sws_getContext(frame.width, frame.height, source, width, height,
        AV_PIX_FMT_RGBA, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler) {
        const char* name = av_get_pix_fmt_name(source);
        fail(QStringLiteral("cannot convert pixel format %1").arg(QLatin1String(name ? name : "unknown")));
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(source);
    if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
        int colorspace = frame.colorspace;
        if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB) {
            colorspace = frame.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        }
        const int* coefficients = sws_getCoefficients(colorspace);
        sws_setColorspaceDetails(scaler.get(), coefficients, fullRange ? 1 : 0, sws_getCoefficients(AVCOL_SPC_BT709),
            1, 0, 1 << 16, 1 << 16);
    }

    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        fail(QStringLiteral("cannot allocate a %1x%2 picture").arg(width).arg(height));
    }
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (!linear.isIdentity()) {
        image = image.transformed(linear, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

struct MediaProbe::State {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    AVStream* video = nullptr;
    bool readable = false;
    bool playable = false;
};

MediaProbe::MediaProbe(const QString& path) : state_(std::make_unique<State>()) {
    quietenLibraryLog();
    // Read through a descriptor of a regular file: a FIFO or a device put in
    // the watched folder must not block or never end the probe. The
    // protocol prefix keeps a colon in a file name from naming a protocol.
    const PosixFile::Descriptor file = PosixFile::openRegularFile(path).first;
    if (!file.isOpen()) {
        return;
    }
    const QByteArray url = "file:/proc/self/fd/" + QByteArray::number(file.get());
    // Only the QuickTime family (.mov, .mp4) and Matroska (.mkv, .webm) are
    // read, so only their two readers are tried, the one the name suggests
    // first: left to guess, the library asks every reader it has, which reads
    // megabytes of their code into memory for good.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool matroskaName = suffix == QLatin1String("mkv") || suffix == QLatin1String("webm");
    AVFormatContext* context = nullptr;
    int opened = -1;
    for (const char* family : matroskaName ? std::array {"matroska", "mov"} : std::array {"mov", "matroska"}) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", "mov,matroska", 0);
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        context = nullptr;
        opened = avformat_open_input(&context, url.constData(), av_find_input_format(family), &options);
        av_dict_free(&options);
        if (opened >= 0) {
            break;
        }
    }
    if (opened < 0) {
        return;
    }
    state_->format.reset(context);

    // Stream analysis may decode a frame; the same pixel bound applies there.
    std::vector<AVDictionary*> streamOptions(context->nb_streams, nullptr);
    for (auto& dictionary : streamOptions) {
        av_dict_set_int(&dictionary, "max_pixels", maximumPixels, 0);
        av_dict_set(&dictionary, "threads", "1", 0);
    }
    const int analysed = avformat_find_stream_info(context, streamOptions.empty() ? nullptr : streamOptions.data());
    for (auto& dictionary : streamOptions) {
        av_dict_free(&dictionary);
    }
    const bool matroska = QLatin1String(context->iformat->name).contains(QLatin1String("matroska"));
    if (analysed < 0 || !(matroska ? hasCompleteElements(path) : hasCompleteBoxes(path))) {
        return;
    }
    state_->readable = true;

    for (unsigned index = 0; index < context->nb_streams; ++index) {
        AVStream* stream = context->streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        const bool decodable = avcodec_find_decoder(parameters->codec_id) != nullptr;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            if (!state_->video) {
                state_->video = stream;
                if (decodable && withinBounds(parameters->width, parameters->height)) {
                    state_->playable = true;
                }
            }
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && decodable) {
            state_->playable = true;
        }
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
    return state_->readable && state_->video != nullptr;
}

double MediaProbe::duration() const {
    if (!state_->readable) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (state_->format->duration != AV_NOPTS_VALUE) {
        return static_cast<double>(state_->format->duration) / AV_TIME_BASE;
    }
    if (state_->video && state_->video->duration != AV_NOPTS_VALUE) {
        return static_cast<double>(state_->video->duration) * av_q2d(state_->video->time_base);
    }
    return std::numeric_limits<double>::quiet_NaN();
}

QSize MediaProbe::naturalSize() const {
    if (!hasVideoTrack()) {
        return {};
    }
    return {state_->video->codecpar->width, state_->video->codecpar->height};
}

QTransform MediaProbe::preferredTransform() const {
    if (!hasVideoTrack()) {
        return {};
    }
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(state_->video, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) {
        return {};
    }
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    // Rows (a b u) (c d v) (x y w); a to d and x, y are 16.16 fixed point.
    constexpr double unit = 65536.0;
    return QTransform(matrix[0] / unit, matrix[1] / unit, matrix[3] / unit, matrix[4] / unit, matrix[6] / unit,
        matrix[7] / unit);
}

QImage MediaProbe::frame(double seconds, QSize maximumSize) const {
    if (!hasVideoTrack()) {
        fail(QStringLiteral("no video track"));
    }
    AVStream* stream = state_->video;
    const AVCodecParameters* parameters = stream->codecpar;
    if (!withinBounds(parameters->width, parameters->height)) {
        fail(QStringLiteral("video size %1x%2 is out of bounds").arg(parameters->width).arg(parameters->height));
    }
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        fail(QStringLiteral("no decoder for %1").arg(QLatin1String(avcodec_get_name(parameters->codec_id))));
    }
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder) {
        fail("cannot create decoder", AVERROR(ENOMEM));
    }
    if (const int result = avcodec_parameters_to_context(decoder.get(), parameters); result < 0) {
        fail("cannot configure decoder", result);
    }
    decoder->max_pixels = maximumPixels;
    decoder->thread_count = 1;
    decoder->pkt_timebase = stream->time_base;
    if (const int result = avcodec_open2(decoder.get(), codec, nullptr); result < 0) {
        fail("cannot open decoder", result);
    }

    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1.0e9) : 0.0;
    const int64_t target = start + av_rescale_q(std::llround(clamped * 600), AVRational{1, 600}, stream->time_base);
    AVFormatContext* format = state_->format.get();
    if (av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(decoder.get());
    }

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    FramePointer decoded(av_frame_alloc());
    FramePointer kept(av_frame_alloc());
    if (!packet || !decoded || !kept) {
        fail("cannot allocate", AVERROR(ENOMEM));
    }
    bool haveKept = false;
    bool reached = false;
    // Keeps the last frame at or before the target; the first one after it
    // ends the search (or stands in when nothing came before it).
    const auto drain = [&] {
        while (!reached && avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
            const int64_t pts = decoded->best_effort_timestamp;
            const bool after = pts != AV_NOPTS_VALUE && pts > target;
            if (!after || !haveKept) {
                av_frame_unref(kept.get());
                av_frame_move_ref(kept.get(), decoded.get());
                haveKept = true;
            } else {
                av_frame_unref(decoded.get());
            }
            reached = after;
        }
    };

    int lastError = AVERROR_EOF;
    int packets = 0;
    while (!reached && packets < maximumPackets) {
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            if (read != AVERROR_EOF) {
                lastError = read;
            }
            break;
        }
        if (packet->stream_index == stream->index) {
            ++packets;
            // A damaged packet is skipped, as a player would; later ones may still decode.
            if (const int sent = avcodec_send_packet(decoder.get(), packet.get()); sent < 0 && sent != AVERROR(EAGAIN)) {
                lastError = sent;
            }
            drain();
        }
        av_packet_unref(packet.get());
    }
    if (!reached) {
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    if (!haveKept) {
        fail("no frame could be decoded", lastError);
    }
    return toImage(*kept, preferredTransform(), maximumSize);
}
