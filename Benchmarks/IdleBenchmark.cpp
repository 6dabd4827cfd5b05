// What the application costs while nothing happens. The real program runs on
// a virtual X server of its own with an isolated data folder. Its home window,
// which shows at start where no tray holds the status item, is closed as a
// user closes it, so what is measured is a day at rest: only the cards are on
// screen. Then 0, 5 or 14 screenshots of 3840 x 2160 arrive in its incoming
// folder (5 of them also as JPEG), or 5 screen recordings of 3840 x 2160 in its recordings folder, and
// once their cards are up (and the screenshots' transfer copies written) the
// process is watched from outside for ten seconds. A last case puts 5,000
// files that are neither in both watched folders and watches the idle program
// for longer than the folders' fallback sweep; another leaves the home window
// open while a window of another program has the focus, where its motion
// must stand still.
//
// Counters, per second of the window: context switches of all its threads
// (wake-ups; also the voluntary ones alone, which a loaded machine does not
// inflate) and CPU time in percent of one core; the resident memory the
// cards added, per card (all of it, and the process's own pages alone, without
// the pages of its libraries that the first card's decoding reads in), and
// the whole resident memory.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include "BenchmarkGoal.h"
#include "ProgramRun.h"

#include <xcb/xcb.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double window = 10;
// The window of a program with nothing to do.
constexpr double restingWindow = 60;
// Longer than the 30 s sweep of both watched folders, so one of each falls inside.
constexpr double sweepWindow = 40;

// Panels, text-like strokes and a noisy area, so the image codes like a screenshot.
QImage screenshotImage(int seed) {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 3840, 56), QColor(222, 224, 230));
    painter.fillRect(QRect(0, 56, 520, 2104), QColor(236, 238, 242));
    std::mt19937 random(seed);
    for (int y = 120; y < 2100; y += 38) {
        for (int x = 560; x < 3600; x += 24 + int(random() % 40)) {
            painter.fillRect(QRect(x, y, 12 + int(random() % 30), 18), QColor(40 + int(random() % 60), 40, 50));
        }
    }
    return image;
}

// A short screen recording of 3840 x 2160 in MPEG-4 Part 2 in a QuickTime
// file, made with FFmpeg's own encoder so no fixture file is needed.
bool writeRecording(const QString& path) {
    constexpr int width = 3840;
    constexpr int height = 2160;
    constexpr int frames = 10;
    const AVRational timeBase {1, 600};
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mov", name.constData()) < 0) {
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVStream* stream = avformat_new_stream(output, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* scaler = nullptr;
    bool ok = encoder && stream && frame && packet;
    if (ok) {
        encoder->width = width;
        encoder->height = height;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = timeBase;
        encoder->gop_size = 12;
        encoder->max_b_frames = 0;
        encoder->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
        encoder->global_quality = FF_QP2LAMBDA * 4;
        ok = avcodec_open2(encoder, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, encoder) >= 0 &&
             avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE) >= 0;
        stream->time_base = timeBase;
    }
    ok = ok && avformat_write_header(output, nullptr) >= 0;
    if (ok) {
        scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        ok = scaler && av_frame_get_buffer(frame, 0) >= 0;
    }
    const auto drain = [&] {
        int result = 0;
        while ((result = avcodec_receive_packet(encoder, packet)) >= 0) {
            packet->duration = 60;
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(output, packet) < 0) {
                return false;
            }
        }
        return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
    };
    for (int i = 0; ok && i < frames; ++i) {
        const QImage picture = screenshotImage(100 + i);
        const uint8_t* planes[1] = {picture.constBits()};
        const int strides[1] = {int(picture.bytesPerLine())};
        ok = av_frame_make_writable(frame) >= 0;
        sws_scale(scaler, planes, strides, 0, height, frame->data, frame->linesize);
        frame->pts = i * 60;
        ok = ok && avcodec_send_frame(encoder, frame) >= 0 && drain();
    }
    ok = ok && avcodec_send_frame(encoder, nullptr) >= 0 && drain() && av_write_trailer(output) >= 0;
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (output->pb) {
        avio_closep(&output->pb);
    }
    avformat_free_context(output);
    return ok;
}

struct ProcessCost {
    double cpuSeconds = 0;
    qint64 residentBytes = 0;
    // The part of it that is the process's own, not pages of its program and libraries.
    qint64 anonymousBytes = 0;
};

qint64 statusField(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong();
        }
    }
    return 0;
}

// Context switches of each thread, by thread id (the process's own line
// counts only its first thread); `voluntary` leaves out those where the
// system took the processor from a running thread, which grow with the
// machine's load rather than with the program's wake-ups.
QHash<QString, qint64> switchesByThread(qint64 pid, bool voluntary = false) {
    QHash<QString, qint64> switches;
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readFile(tasks + u'/' + task + u"/status"_s);
        if (!status.isEmpty()) {
            switches.insert(task, statusField(status, "voluntary_ctxt_switches") +
                                      (voluntary ? 0 : statusField(status, "nonvoluntary_ctxt_switches")));
        }
    }
    return switches;
}

// Context switches of all threads over `seconds`. A thread's counter goes
// with it when it ends, so each is read every quarter second and its last
// reading counts; one born meanwhile counts from zero.
struct Switches {
    qint64 all = 0;
    qint64 voluntary = 0;
    // The threads that woke, as "name (id) voluntary switches", which says where to look when there were too many.
    QStringList woken;
};

// The thread's name as the program set it, from its status.
QString threadName(qint64 pid, const QString& thread) {
    const QByteArray status = readFile(u"/proc/%1/task/%2/status"_s.arg(pid).arg(thread));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("Name:")) {
            return QString::fromUtf8(line.mid(5).trimmed());
        }
    }
    return QString();
}

Switches switchesDuring(qint64 pid, double seconds) {
    const QHash<QString, qint64> first = switchesByThread(pid);
    const QHash<QString, qint64> firstVoluntary = switchesByThread(pid, true);
    QHash<QString, qint64> last = first;
    QHash<QString, qint64> lastVoluntary = firstVoluntary;
    QHash<QString, QString> names;
    for (auto thread = first.begin(); thread != first.end(); ++thread) {
        names.insert(thread.key(), threadName(pid, thread.key()));
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000)) {
        QThread::msleep(std::min<qint64>(250, std::max<qint64>(1, qint64(seconds * 1000) - timer.elapsed())));
        const QHash<QString, qint64> now = switchesByThread(pid);
        for (auto thread = now.begin(); thread != now.end(); ++thread) {
            last.insert(thread.key(), thread.value());
            if (!names.contains(thread.key())) {
                names.insert(thread.key(), threadName(pid, thread.key()));
            }
        }
        const QHash<QString, qint64> nowVoluntary = switchesByThread(pid, true);
        for (auto thread = nowVoluntary.begin(); thread != nowVoluntary.end(); ++thread) {
            lastVoluntary.insert(thread.key(), thread.value());
        }
    }
    Switches total;
    for (auto thread = last.begin(); thread != last.end(); ++thread) {
        total.all += thread.value() - first.value(thread.key(), 0);
    }
    for (auto thread = lastVoluntary.begin(); thread != lastVoluntary.end(); ++thread) {
        const qint64 woke = thread.value() - firstVoluntary.value(thread.key(), 0);
        total.voluntary += woke;
        if (woke > 0) {
            total.woken << u"%1 (%2%3) %4"_s.arg(names.value(thread.key()), thread.key(),
                                                  first.contains(thread.key()) ? QString() : u", new"_s)
                               .arg(woke);
        }
    }
    return total;
}

// CPU time of the whole process, ended threads included, and its resident memory.
ProcessCost sample(qint64 pid) {
    ProcessCost cost;
    const QByteArray stat = readFile(u"/proc/%1/stat"_s.arg(pid));
    // Fields after the command's closing parenthesis, which may itself hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 13) {
        cost.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
    const QByteArray status = readFile(u"/proc/%1/status"_s.arg(pid));
    cost.residentBytes = statusField(status, "VmRSS") * 1024;
    cost.anonymousBytes = statusField(status, "RssAnon") * 1024;
    return cost;
}

// The program's windows the server shows.
QStringList visibleWindows(const QProcessEnvironment& environment) {
    QProcess search;
    startTied(search, u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"Tarnwick"_s}, environment);
    if (!search.waitForFinished(20000)) {
        return {};
    }
    return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Asks a window to close as a window manager's close button does.
bool closeWindow(const QString& display, xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&event)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

// A window of another program that takes the keyboard focus, as a user
// turning to other work does; it stays while the object lives.
class OtherProgramWindow {
public:
    explicit OtherProgramWindow(const QString& display)
        : connection_(xcb_connect(display.toLatin1().constData(), nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 1300, 700, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, window_);
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_set_input_focus_checked(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_,
                                                     XCB_CURRENT_TIME));
        focused_ = error == nullptr;
        std::free(error);
    }
    ~OtherProgramWindow() { xcb_disconnect(connection_); }
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    bool focused() const { return focused_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    bool focused_ = false;
};

// What arrives before the measurement; `inactiveHome` leaves the home
// window open behind another program's window instead of closing it.
enum class Arrival { screenshots, jpegScreenshots, recordings, unrelatedFiles, inactiveHome };

void measureRest(benchmark::State& run, Arrival arrival, int count) {
    QTemporaryDir home;
    QProcess server;
    const std::optional<QString> display = startDisplay(run, server);
    if (!display) {
        return;
    }

    QProcessEnvironment environment = isolatedProgramEnvironment(home.path(), *display);
    const QString data = home.filePath(u"data"_s);
    const QString recordings = home.filePath(u"recordings"_s);
    environment.insert(u"TARNWICK_VIDEO_WATCH_DIR"_s, recordings);
    QDir().mkpath(recordings);

    QProcess application;
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.setStandardOutputFile(home.filePath(u"application.log"_s));
    startTied(application, QStringLiteral(TARNWICK_PROGRAM), {}, environment);
    const qint64 pid = application.processId();
    const QString incoming = data + u"/incoming"_s;
    if (!application.waitForStarted(10000) || !waitFor([&] { return QDir(incoming).exists(); }, 30000)) {
        run.SkipWithError("the application did not start");
        return;
    }
    // The home window shows at start here; it is closed as a user closes it,
    // or left open while the user works in another program.
    QStringList shown;
    waitFor([&] { return !(shown = visibleWindows(environment)).isEmpty(); }, 30000);
    std::optional<OtherProgramWindow> other;
    if (arrival == Arrival::inactiveHome) {
        other.emplace(*display);
        if (shown.isEmpty() || !other->focused()) {
            run.SkipWithError("the home window did not show or the other window took no focus");
            return;
        }
    } else {
        for (const QString& id : std::as_const(shown)) {
            closeWindow(*display, xcb_window_t(id.toULong()));
        }
        if (!waitFor([&] { return visibleWindows(environment).isEmpty(); }, 30000)) {
            run.SkipWithError("the home window did not close");
            return;
        }
    }
    // Past start-up: the windows are gone and the watches are set.
    QThread::msleep(3000);
    const ProcessCost empty = sample(pid);

    const QString staging = home.filePath(u"staging"_s);
    QDir().mkpath(staging);
    const bool screenshots = arrival == Arrival::screenshots || arrival == Arrival::jpegScreenshots;
    if (screenshots) {
        const bool jpeg = arrival == Arrival::jpegScreenshots;
        for (int i = 0; i < count; ++i) {
            const QString name =
                u"Screenshot 2024-05-01 at 10.00.%1.%2"_s.arg(i, 2, 10, QChar(u'0')).arg(jpeg ? u"jpg"_s : u"png"_s);
            QFile file(staging + u'/' + name);
            file.open(QIODevice::WriteOnly);
            file.write(encoded(screenshotImage(i + 1), jpeg ? "JPEG" : "PNG"));
            file.close();
            QFile::rename(file.fileName(), incoming + u'/' + name);
        }
        if (!waitFor([&] { return transferCopies(data) >= count; }, 180000)) {
            run.SkipWithError("the cards' transfer copies did not arrive");
            return;
        }
    } else if (arrival == Arrival::recordings) {
        const QString made = staging + u"/made.mov"_s;
        if (!writeRecording(made)) {
            run.SkipWithError("FFmpeg could not write the recording");
            return;
        }
        for (int i = 0; i < count; ++i) {
            const QString copy = staging + u"/copy.mov"_s;
            QFile::copy(made, copy);
            QFile::rename(copy, recordings + u"/Screen Recording 2024-05-01 at 10.00.%1.mov"_s.arg(i, 2, 10, QChar(u'0')));
        }
        if (!waitFor([&] { return visibleWindows(environment).size() >= count; }, 180000)) {
            run.SkipWithError("the recordings' cards did not show");
            return;
        }
    } else if (arrival == Arrival::unrelatedFiles) {
        for (const QString& folder : {incoming, recordings}) {
            for (int i = 0; i < count; ++i) {
                QFile file(folder + u"/notes-%1.txt"_s.arg(i, 5, 10, QChar(u'0')));
                file.open(QIODevice::WriteOnly);
                file.write("unrelated");
            }
        }
    }
    // The cards have drawn, the work of their arrival has ended and what it
    // freed has had time to go back.
    QThread::msleep(5000);

    // With no card and no window the program must sleep: watched over a
    // minute, so that one wake-up more or less does not decide.
    const bool resting = count == 0 && screenshots;
    const double seconds = arrival == Arrival::unrelatedFiles ? sweepWindow : resting ? restingWindow : window;
    for (auto _ : run) {
        const ProcessCost before = sample(pid);
        QElapsedTimer timer;
        timer.start();
        const Switches switches = switchesDuring(pid, seconds);
        const ProcessCost after = sample(pid);
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        run.SetIterationTime(elapsed);
        run.counters["wakeups_per_s"] = double(switches.all) / elapsed;
        run.counters["voluntary_wakeups_per_s"] = double(switches.voluntary) / elapsed;
        run.counters["cpu_percent"] = 100 * (after.cpuSeconds - before.cpuSeconds) / elapsed;
        if (resting) {
            const double perSecond = double(switches.voluntary) / elapsed;
            // Which threads woke says where to look, met or not.
            std::fprintf(stderr, "woken at rest: %s\n", qPrintable(switches.woken.join(u", "_s)));
            goal(run, "sleeps_at_rest", perSecond <= 0.2,
                 std::to_string(perSecond) + " wake-ups a second with no card and no window, goal at most 0.2");
        }
        run.counters["resident_MB"] = double(after.residentBytes) / 1e6;
        if (count > 0 && (screenshots || arrival == Arrival::recordings)) {
            run.counters["MB_per_card"] = double(after.residentBytes - empty.residentBytes) / 1e6 / count;
            run.counters["anonymous_MB_per_card"] = double(after.anonymousBytes - empty.anonymousBytes) / 1e6 / count;
        }
    }
    run.counters["visible_windows"] = double(visibleWindows(environment).size());

    ::kill(pid_t(pid), SIGTERM);
    application.waitForFinished(30000);
    server.terminate();
    server.waitForFinished(10000);
}

void RestWithScreenshotCards(benchmark::State& run) {
    measureRest(run, Arrival::screenshots, int(run.range(0)));
}

void RestWithJpegScreenshotCards(benchmark::State& run) {
    measureRest(run, Arrival::jpegScreenshots, int(run.range(0)));
}

void RestWithRecordingCards(benchmark::State& run) {
    measureRest(run, Arrival::recordings, int(run.range(0)));
}

void RestBesideUnrelatedFiles(benchmark::State& run) {
    measureRest(run, Arrival::unrelatedFiles, int(run.range(0)));
}

void RestWithInactiveHomeWindow(benchmark::State& run) {
    measureRest(run, Arrival::inactiveHome, 0);
}

}  // namespace

BENCHMARK(RestWithScreenshotCards)->Arg(0)->Arg(5)->Arg(14)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(RestWithJpegScreenshotCards)->Arg(5)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(RestWithRecordingCards)->Arg(1)->Arg(5)->Arg(14)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(RestBesideUnrelatedFiles)->Arg(5000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(RestWithInactiveHomeWindow)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
