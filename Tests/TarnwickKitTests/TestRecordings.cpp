/*
 * Encodes solid-colour frames with FFmpeg into a movie file described by a TestRecording, and
 * offers two helpers for checking colours in decoded pictures. Writer::write sets up container,
 * stream and encoder, writes the header, then converts each QImage to YUV and sends it to the
 * encoder. writePackets drains the encoder after each frame and once more after the flush, and the
 * trailer completes the file. Frame times are counted in 1/600 s until the packets are rescaled
 * for the container.
 */
#include "TestRecordings.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// A frame time of 0.1 s becomes 60 ticks.
constexpr AVRational timeBase{1, 600};

// Baseline JPEG frame header: FF C0, length, precision, height, width.
void patchJpegSize(AVPacket* packet, QSize size) {
    // The bound keeps all nine bytes inside the packet, and only the first such header is changed.
    // Sizes are stored high byte first: 20000 is 0x4E20, written as 4E 20. The compressed data is
    // untouched, so the header claims a size that the data doesn't have.
    for (int i = 0; i + 8 < packet->size; ++i) {
        if (packet->data[i] == 0xFF && packet->data[i + 1] == 0xC0) {
            packet->data[i + 5] = static_cast<uint8_t>(size.height() >> 8);
            packet->data[i + 6] = static_cast<uint8_t>(size.height() & 0xFF);
            packet->data[i + 7] = static_cast<uint8_t>(size.width() >> 8);
            packet->data[i + 8] = static_cast<uint8_t>(size.width() & 0xFF);
            return;
        }
    }
}

// Owns the FFmpeg objects for one file, so write can return at any failed step and leave the
// cleanup to the destructor. It keeps only a reference to the recording, which must outlive it.
// One Writer serves one write.
struct Writer {
    explicit Writer(const TestRecording& recording) : recording(recording) {}

    const TestRecording& recording;
    AVFormatContext* output = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    // Length of each frame in ticks, keyed by its presentation time; filled before the frame is
    // sent and read when its packet comes out.
    std::map<int64_t, int64_t> durations;

    ~Writer() {
        avcodec_free_context(&encoder);
        if (output) {
            // The file must be closed before the context that holds its pointer is freed. Both
            // FFmpeg calls accept the null left by an early failure.
            avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }

    bool writePackets() {
        AVPacket* packet = av_packet_alloc();
        int result = 0;
        while ((result = avcodec_receive_packet(encoder, packet)) >= 0) {
            // The lookup has to come before the rescaling below, since the keys are in the
            // encoder's ticks.
            packet->duration = durations[packet->pts];
            if (recording.bitstreamSize.isValid()) {
                patchJpegSize(packet, recording.bitstreamSize);
            }
            // avformat_write_header may replace the stream's time base. Matroska counts in
            // milliseconds, for instance, so 60 ticks of 1/600 s become 100.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(output, packet) < 0) {
                av_packet_free(&packet);
                return false;
            }
        }
        av_packet_free(&packet);
        // EAGAIN means the encoder wants another frame and EOF that it has been flushed; both are
        // normal ends of the loop, and other codes are errors.
        return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
    }

    bool write(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        // Indexed by the Container enum, so the order here must follow the order there.
        static const char* const formats[] = {"mov", "mp4", "matroska", "webm"};
        const auto container = static_cast<size_t>(recording.container);
        if (avformat_alloc_output_context2(&output, nullptr, formats[container], name.constData()) < 0) {
            return false;
        }
        const bool webm = recording.container == TestRecording::Container::webm;
        const bool jpeg = !webm && recording.codec == TestRecording::Codec::mjpeg;
        const AVCodec* codec =
            avcodec_find_encoder(webm ? AV_CODEC_ID_VP8 : (jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4));
        if (!codec) {
            return false;
        }
        stream = avformat_new_stream(output, nullptr);
        encoder = avcodec_alloc_context3(codec);
        encoder->width = recording.size.width();
        encoder->height = recording.size.height();
        encoder->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        encoder->time_base = timeBase;
        encoder->gop_size = 12;
        encoder->max_b_frames = 0;
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
        encoder->global_quality = FF_QP2LAMBDA * 2;
        // Such containers keep the codec's setup data in their own header, so the flag has to be
        // set before the encoder is opened.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(encoder, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, encoder) < 0) {
            return false;
        }
        stream->time_base = timeBase;
        // Done after the encoder's parameters were copied, which would otherwise overwrite these
        // values. The frames are still encoded at recording.size.
        if (recording.containerSize.isValid()) {
            stream->codecpar->width = recording.containerSize.width();
            stream->codecpar->height = recording.containerSize.height();
        }
        if (!recording.displayMatrix.isIdentity()) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            const QTransform& m = recording.displayMatrix;
            // Matrix entries are 16.16 fixed point, so 1 becomes 65536 and a shift of 1080 becomes
            // 70778880. The last entry is 2.30 fixed point, where 1 << 30 stands for 1. The side
            // data must be in place before the header is written.
            const auto fixed = [](double value) { return static_cast<int32_t>(std::lround(value * 65536)); };
            const int32_t values[9] = {fixed(m.m11()), fixed(m.m12()), 0, fixed(m.m21()), fixed(m.m22()), 0,
                fixed(m.dx()), fixed(m.dy()), 1 << 30};
            std::memcpy(matrix, values, sizeof values);
        }
        if (avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) < 0) {
            return false;
        }
        AVDictionary* options = nullptr;
        if (recording.moovFirst) {
            av_dict_set(&options, "movflags", "faststart", 0);
        }
        const int header = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (header < 0) {
            return false;
        }

        const int width = recording.size.width();
        const int height = recording.size.height();
        SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, encoder->pix_fmt,
            SWS_BICUBIC, nullptr, nullptr, nullptr);
        AVFrame* frame = av_frame_alloc();
        frame->format = encoder->pix_fmt;
        frame->width = width;
        frame->height = height;
        bool ok = scaler && av_frame_get_buffer(frame, 0) >= 0;
        const size_t count = recording.colours.size();
        for (size_t i = 0; ok && i < count; ++i) {
            // A frame lasts until the next one starts, and the last lasts frameDuration. If times
            // is not empty, it needs an entry for each colour.
            const double time = recording.times.empty() ? i * recording.frameDuration : recording.times[i];
            const double next = i + 1 < count
                ? (recording.times.empty() ? (i + 1) * recording.frameDuration : recording.times[i + 1])
                : time + recording.frameDuration;
            QImage picture(width, height, QImage::Format_RGBA8888);
            picture.fill(recording.colours[i]);
            if (recording.cornerMark) {
                // The temporary painter ends with this statement, so painting is finished before
                // the pixels are read.
                QPainter(&picture).fillRect(0, 0, width / 2, height / 2, *recording.cornerMark);
            }
            const uint8_t* planes[1] = {picture.constBits()};
            const int strides[1] = {static_cast<int>(picture.bytesPerLine())};
            // The encoder may still hold a reference to the previous frame's buffer; this gives
            // the frame its own copy in that case.
            ok = av_frame_make_writable(frame) >= 0;
            sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
            frame->pts = std::llround(time * 600);
            // Subtracting the rounded times, not rounding the difference, makes each frame end
            // exactly where the next one begins.
            durations[frame->pts] = std::llround(next * 600) - frame->pts;
            ok = ok && avcodec_send_frame(encoder, frame) >= 0 && writePackets();
        }
        av_frame_free(&frame);
        sws_freeContext(scaler);
        // A null frame flushes the encoder, and its last packets must be written before the
        // trailer.
        ok = ok && avcodec_send_frame(encoder, nullptr) >= 0 && writePackets();
        return ok && av_write_trailer(output) >= 0;
    }
};

}  // namespace

void writeRecording(const QString& path, const TestRecording& recording) {
    // The encoders' notes (defaults chosen, deprecated formats) would only
    // clutter the test output; their errors still show.
    av_log_set_level(AV_LOG_ERROR);
    // The file is closed when the writer is destroyed on return, so callers can open it straight
    // afterwards. The log level above applies to the whole process.
    Writer writer(recording);
    if (!writer.write(path)) {
        ADD_FAILURE() << "could not write the test recording " << path.toStdString();
    }
}

// In a 64 × 48 picture this is pixel (32, 24), just outside the quarter that cornerMark paints.
QColor centreColour(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each channel is compared by itself, and the limit is included: at the default 40, a red of 215
// still matches 255 and 214 does not.
bool isNear(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}
