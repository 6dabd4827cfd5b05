/*
 * Opens a recording with FFmpeg, notes the facts of its container and first video track, and
 * decodes single frames into upright pictures. The constructor fills facts_ in stages and returns
 * early when one fails, so the flags tell how far it got, while frame() reports failure by
 * throwing. Each frame() call builds its own decoder but shares the open container, whose read
 * position it moves, so calls must not overlap. The chosen frame goes through toImage, which
 * scales it, converts its colours and turns it by the matrix kept in facts_.
 */
#include "MediaDecoder.h"

#include "Platform/MediaProbe.h"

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
#include <vector>

namespace {

// Decoding past this many packets without reaching the requested time means
// the stream is broken; a frame near the start never needs more.
constexpr int maximumPackets = 1000;

// The library call wants the address of the pointer so that it can null it. Here it nulls only the
// by-value parameter, which is enough because the unique_ptr has already given the pointer up.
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

// The result of av_strerror is not needed: for a code it does not know, it still writes a generic
// text into the buffer.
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

// Zero and negative sides are rejected along with oversized ones. The callers pass int sides, so
// the 64-bit product cannot overflow.
bool withinBounds(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= MediaProbe::maximumSide && height <= MediaProbe::maximumSide
        && width * height <= MediaProbe::maximumPixels;
}

// The deprecated full-range formats scale correctly only when named as their
// plain counterparts with the range given separately.
AVPixelFormat plainFormat(AVPixelFormat format, bool& fullRange) {
    // The flag is only ever raised here, so a format that is already plain keeps the range the
    // caller read from the frame.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

// Keeps only the turning and scaling part of the matrix. One that is not finite or has no inverse,
// such as one that flattens the picture onto a line, becomes the identity, so the frame is shown
// unturned instead of failing.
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
    // A decoded frame carries its own size, which can differ from the container's size that
    // frame() has already checked.
    if (!withinBounds(frame.width, frame.height)) {
        fail(QStringLiteral("frame size %1x%2 is out of bounds").arg(frame.width).arg(frame.height));
    }
    const QTransform linear = linearPart(orientation);
    // Fit the turned picture, not the stored one, into the maximum size.
    const QRectF turned = linear.mapRect(QRectF(0, 0, frame.width, frame.height));
    // A stored 1920x1080 frame with a quarter turn maps to 1080x1920. For a maximum of 400x400 the
    // factor is min(1, 0.370, 0.208), so it is scaled to 400x225 and becomes 225x400 once turned.
    // A maximum with a side of zero or less leaves the factor at 1.
    double factor = 1.0;
    if (maximumSize.width() > 0 && maximumSize.height() > 0 && turned.width() > 0 && turned.height() > 0) {
        factor = std::min({1.0, maximumSize.width() / turned.width(), maximumSize.height() / turned.height()});
    }
    // A very thin picture could round to nothing: 4000x2 at a factor of 0.1 gives a height of 0.2,
    // which is raised to 1.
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
    // RGB sources carry no luma and chroma to convert, so only the others need colour
    // coefficients.
    if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
        int colorspace = frame.colorspace;
        // Without a usable tag the stored height decides, before any turn: 1280x720 is taken as
        // BT.709 and 640x480 as SMPTE 170M. An RGB tag on a frame that is not RGB counts as no
        // tag.
        if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB) {
            colorspace = frame.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        }
        const int* coefficients = sws_getCoefficients(colorspace);
        // The output is full range. The last three arguments leave the picture unadjusted:
        // brightness 0, and contrast and saturation 1.0 in 16.16 fixed point.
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
    // Done before the turn, so that smooth interpolation blends premultiplied values.
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (!linear.isIdentity()) {
        image = image.transformed(linear, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

struct MediaDecoder::State {
    // Owns the container and all its streams. The video pointer below points into it and is valid
    // only as long as it is; it stays null until a video track is found, which is what frame()
    // tests first.
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    AVStream* video = nullptr;
};

MediaDecoder::MediaDecoder(const QByteArray& url, bool matroskaFirst) : state_(std::make_unique<State>()) {
    // FFmpeg's own messages would only repeat what the exceptions carry.
    av_log_set_level(AV_LOG_FATAL);
    // NaN stands for an unknown duration, which keeps it apart from a real length of zero.
    facts_.duration = std::numeric_limits<double>::quiet_NaN();
    // Only the two readers are tried, the one the name suggests first: left
    // to guess, the library would ask every reader it has.
    AVFormatContext* context = nullptr;
    int opened = -1;
    for (const char* family : matroskaFirst ? std::array {"matroska", "mov"} : std::array {"mov", "matroska"}) {
        // Built anew for each attempt, because opening takes out the options it used and leaves
        // the rest in the dictionary, which must still be freed.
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
        // The state has no video track at this point, so a later frame() throws rather than
        // touching the missing container.
        return;
    }
    state_->format.reset(context);
    facts_.opened = 1;
    // The reader's name is a comma-separated list, so it is searched rather than compared as a
    // whole.
    facts_.matroska = QLatin1String(context->iformat->name).contains(QLatin1String("matroska")) ? 1 : 0;

    // Stream analysis may decode a frame; the same pixel bound applies there.
    std::vector<AVDictionary*> streamOptions(context->nb_streams, nullptr);
    // The analysis call expects one dictionary for each stream, in stream order. The dictionaries
    // remain ours and are freed afterwards whether or not it succeeded.
    for (auto& dictionary : streamOptions) {
        av_dict_set_int(&dictionary, "max_pixels", MediaProbe::maximumPixels, 0);
        av_dict_set(&dictionary, "threads", "1", 0);
    }
    const int analysed = avformat_find_stream_info(context, streamOptions.empty() ? nullptr : streamOptions.data());
    for (auto& dictionary : streamOptions) {
        av_dict_free(&dictionary);
    }
    if (analysed < 0) {
        return;
    }
    facts_.analysed = 1;

    for (unsigned index = 0; index < context->nb_streams; ++index) {
        AVStream* stream = context->streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        const bool decodable = avcodec_find_decoder(parameters->codec_id) != nullptr;
        // Cover art is stored as a video stream too; without the disposition test it could be
        // taken for the recording's picture.
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            // The first real video track is final even when it cannot be played; later ones are
            // not tried. For audio, one decodable track is enough.
            if (!state_->video) {
                state_->video = stream;
                facts_.hasVideo = 1;
                facts_.videoPlayable = decodable && withinBounds(parameters->width, parameters->height) ? 1 : 0;
            }
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && decodable) {
            facts_.audioPlayable = 1;
        }
    }

    AVStream* video = state_->video;
    // The container counts in microseconds, so 12500000 is 12.5 s. The fallback counts in the
    // track's own unit: 1125000 at 1/90000 is also 12.5 s. With neither, the duration stays NaN.
    if (context->duration != AV_NOPTS_VALUE) {
        facts_.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
    } else if (video && video->duration != AV_NOPTS_VALUE) {
        facts_.duration = static_cast<double>(video->duration) * av_q2d(video->time_base);
    }
    if (!video) {
        return;
    }
    facts_.width = video->codecpar->width;
    facts_.height = video->codecpar->height;
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A block too short for nine values is ignored. The copy avoids reading the bytes through a
    // pointer that may not be aligned for int32_t.
    if (data && size >= 9 * sizeof(int32_t)) {
        int32_t matrix[9];
        std::memcpy(matrix, data, sizeof matrix);
        // Rows (a b u) (c d v) (x y w); a to d and x, y are 16.16 fixed point.
        constexpr double unit = 65536.0;
        // Skips u, v and w and leaves the order in which frame() passes the values to QTransform.
        // A quarter turn stored as 0, 65536, -65536, 0 for a to d becomes 0, 1, -1, 0.
        const int picked[6] = {0, 1, 3, 4, 6, 7};
        for (int i = 0; i < 6; ++i) {
            facts_.matrix[i] = matrix[picked[i]] / unit;
        }
    }
}

MediaDecoder::~MediaDecoder() = default;

QImage MediaDecoder::frame(double seconds, QSize maximumSize) {
    if (!state_->video) {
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
    // The limits must be in place before the decoder is opened.
    decoder->max_pixels = MediaProbe::maximumPixels;
    decoder->thread_count = 1;
    decoder->pkt_timebase = stream->time_base;
    if (const int result = avcodec_open2(decoder.get(), codec, nullptr); result < 0) {
        fail("cannot open decoder", result);
    }

    // Times are counted from the track's own start, which need not be 0. With a unit of 1/90000,
    // 2.5 s becomes 1500/600 and then 225000, added to the start. Infinite or NaN requests mean
    // the beginning, and the clamp keeps the rounding within 64 bits.
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1.0e9) : 0.0;
    const int64_t target = start + av_rescale_q(std::llround(clamped * 600), AVRational{1, 600}, stream->time_base);
    AVFormatContext* format = state_->format.get();
    // Seeking backward aims for a key frame at or before the target, from which decoding can run
    // forward. A failed seek is not fatal: reading goes on from the current position.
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
            // With a target of 100, frames at 80 and 120 keep 80 and stop at 120; if 120 comes
            // first, it is kept. A frame without a timestamp never counts as after the target.
            if (!after || !haveKept) {
                // Moving a frame overwrites the destination without releasing it, so the old
                // picture must be let go first.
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
        // Packets of other tracks are dropped uncounted, so the limit applies to video packets
        // alone.
        if (packet->stream_index == stream->index) {
            ++packets;
            // A damaged packet is skipped, as a player would; later ones may still decode.
            if (const int sent = avcodec_send_packet(decoder.get(), packet.get()); sent < 0 && sent != AVERROR(EAGAIN)) {
                lastError = sent;
            }
            // Emptying the decoder after each packet makes room for the next one.
            drain();
        }
        av_packet_unref(packet.get());
    }
    // The null packet marks the end of input and makes the decoder release frames it was holding
    // back for reordering. Without it, the last frames of a recording could be missed.
    if (!reached) {
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    if (!haveKept) {
        fail("no frame could be decoded", lastError);
    }
    const double* m = facts_.matrix;
    return toImage(*kept, QTransform(m[0], m[1], m[2], m[3], m[4], m[5]), maximumSize);
}
