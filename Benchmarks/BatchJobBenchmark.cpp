// The batch job against ImageMagick on the same ten screenshots in the same
// run: ten 3840 × 2160 screenshot-like PNGs reduced to 1600 px JPEGs under
// 500 KB, the files written included. Reported as ratios of wall time (below
// 1 means the job is faster): against one `mogrify` over the ten files, and
// against `convert` run once per file on every core through `xargs -P`.

#include "ScreenshotFile.h"

#include "Batch/BatchJob.h"
#include "Image/BatchInput.h"
#include "Image/BatchSettings.h"
#include "Image/ImageAsset.h"
#include "Models/EditState.h"
#include "Platform/WorkToken.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// These three values shape the job and the check of its output, but the ImageMagick arguments and
// the error messages below spell out 1600 and 500KB themselves, so a change here has to be made
// there too.
constexpr int imageCount = 10;
constexpr int maximumWidth = 1600;
constexpr qint64 byteLimit = 500'000;

// `paths[i]` is the path of `files[i]`, and the benchmark indexes both together, so they must be
// filled in the same order.
struct Sources {
    std::vector<std::unique_ptr<ScreenshotFile>> files;
    QStringList paths;
};

const Sources& sources() {
    // The lambda runs once, on the first call, and later calls return the same files. The object
    // is never deleted, so its files' destructors do not run at exit.
    static const auto* made = [] {
        auto* sources = new Sources;
        for (int i = 0; i < imageCount; ++i) {
            // The last argument runs from 100 to 109, a different one for each of `shot-0.png` to
            // `shot-9.png`.
            sources->files.push_back(std::make_unique<ScreenshotFile>(
                3840, 2160, QStringLiteral("shot-%1.png").arg(i), "png", 100 + unsigned(i)));
            sources->paths.append(sources->files.back()->path);
        }
        return sources;
    }();
    return *made;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program to its end; false when it could not run or failed.
bool runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // The -1 waits without a time limit. The exit code is looked at last because it only means
    // something after a normal exit.
    return process.waitForStarted(-1) && process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Every output is a JPEG of the target width within the limit.
bool outputsMeetTheTarget(const QString& folder) {
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files);
    // Counting first makes an empty or missing folder fail, which the loop alone would let
    // through.
    if (files.size() != imageCount) {
        return false;
    }
    for (const QFileInfo& file : files) {
        // `size()` asks for the dimensions without decoding the pixels; a file it cannot read
        // gives a width of -1 and so fails the comparison.
        QImageReader reader(file.filePath());
        if (file.size() > byteLimit || reader.size().width() != maximumWidth) {
            return false;
        }
    }
    return true;
}

void BatchOfTenAgainstImageMagick(benchmark::State& run) {
    const QString mogrify = QStandardPaths::findExecutable(QStringLiteral("mogrify"));
    if (mogrify.isEmpty()) {
        run.SkipWithError("mogrify is not installed (scripts/setup.sh installs imagemagick): nothing to compare with");
        return;
    }
    // The convert of the same installation, not whatever else is called so on the path.
    const QString convert = QFileInfo(mogrify).dir().filePath(QStringLiteral("convert"));
    // Fetched before the loop, so that making the PNGs on the first call is not timed.
    const Sources& input = sources();
    const int threads = BatchJob::defaultThreads();
    double jobSeconds = 0;
    double mogrifySeconds = 0;
    double parallelSeconds = 0;
    double peakMegabytes = 0;
    for (auto _ : run) {
        QTemporaryDir out;
        const QString jobFolder = out.filePath(QStringLiteral("job"));
        const QString mogrifyFolder = out.filePath(QStringLiteral("mogrify"));
        const QString parallelFolder = out.filePath(QStringLiteral("parallel"));
        // Only ImageMagick's two folders are made here. The job's own is left to the job, and the
        // check after it fails if no folder is there.
        QDir().mkpath(mogrifyFolder);
        QDir().mkpath(parallelFolder);

        std::vector<BatchInput> inputs;
        for (int i = 0; i < imageCount; ++i) {
            const ImageAsset& asset = input.files[size_t(i)]->asset;
            inputs.emplace_back(QUuid::createUuid(), QFileInfo(input.paths[i]).fileName(), asset,
                                EditState(asset.format, asset.width));
        }
        const BatchJob job(jobFolder, std::move(inputs),
                           BatchSettings {maximumWidth, BatchFormatChoice::jpeg, byteLimit, false},
                           std::make_shared<WorkToken>());
        int succeeded = 0;
        BatchJob::Reports reports;
        reports.processing = [](const QUuid&) {};
        reports.finished = [&succeeded](const QUuid&, const BatchRowStatus& status) {
            // The comparison adds 1 for a success and 0 for any other status reported.
            succeeded += status.kind == BatchRowStatus::Kind::success;
        };
        // The kernel's high-water mark starts again at the current size.
        std::ofstream("/proc/self/clear_refs") << "5";
        // Read after the reset, so that the peak is the growth during the job: from 102400 kB to a
        // high-water mark of 204800 kB counts as 100 MB.
        const long before = statusKilobytes("VmRSS");
        auto start = std::chrono::steady_clock::now();
        job.run(reports, threads);
        jobSeconds = secondsSince(start);
        peakMegabytes = (statusKilobytes("VmHWM") - before) / 1024.0;
        if (succeeded != imageCount || !outputsMeetTheTarget(jobFolder)) {
            run.SkipWithError("the job did not make ten copies of 1600 px within 500 KB");
            break;
        }

        start = std::chrono::steady_clock::now();
        // `-path` sends the results to another folder and leaves the shared sources as they are.
        // `1600x>` only shrinks wider images, keeping their proportions: 3840 × 2160 becomes 1600
        // × 900.
        const bool mogrified = runProgram(mogrify, QStringList {QStringLiteral("-path"), mogrifyFolder,
                                                                QStringLiteral("-format"), QStringLiteral("jpg"),
                                                                QStringLiteral("-resize"), QStringLiteral("1600x>"),
                                                                QStringLiteral("-define"),
                                                                QStringLiteral("jpeg:extent=500KB")} +
                                                        input.paths);
        mogrifySeconds = secondsSince(start);

        // One convert per file, as many at once as there are cores.
        const QString script = QStringLiteral(
            "n=$1; convert=$2; out=$3; shift 3; "
            "printf '%s\\0' \"$@\" | xargs -0 -n 1 -P \"$n\" sh -c "
            "'exec \"$0\" \"$2\" -resize \"1600x>\" -define jpeg:extent=500KB \"$1/$(basename \"$2\" .png).jpg\"' "
            "\"$convert\" \"$out\"");
        start = std::chrono::steady_clock::now();
        // The outer shell takes the thread count, `convert` and the folder as `$1` to `$3`, and
        // `shift 3` leaves the paths. They go to `xargs` separated by NUL, so spaces in them do no
        // harm. In each inner shell `$0` is `convert`, `$1` the folder and `$2` one path, so
        // `shot-3.png` becomes `shot-3.jpg`.
        const bool converted = runProgram(
            QStringLiteral("sh"), QStringList {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                               QString::number(threads), convert, parallelFolder} +
                                      input.paths);
        parallelSeconds = secondsSince(start);
        // `xargs` ends with a non-zero status when any `convert` fails, and the pipeline passes
        // that on as `converted`.
        if (!mogrified || !converted || !outputsMeetTheTarget(mogrifyFolder) || !outputsMeetTheTarget(parallelFolder)) {
            run.SkipWithError("ImageMagick did not make ten copies of 1600 px within 500 KB");
            break;
        }
    }
    run.counters["threads"] = threads;
    run.counters["job_s"] = jobSeconds;
    run.counters["mogrify_s"] = mogrifySeconds;
    run.counters["parallel_convert_s"] = parallelSeconds;
    // A job of 2 s against 8 s gives 0.25. After an early `break` the time may still be 0, and the
    // ratio is then reported as 0 instead of dividing by it.
    run.counters["job_to_mogrify"] = mogrifySeconds > 0 ? jobSeconds / mogrifySeconds : 0;
    run.counters["job_to_parallel_convert"] = parallelSeconds > 0 ? jobSeconds / parallelSeconds : 0;
    run.counters["job_peak_MB"] = peakMegabytes;
}

}  // namespace

// The benchmark's own time covers all three runs and the checks between them, so the comparison is
// in the counters, which hold the figures of the single pass. Real time is used because much of
// the work happens in child processes, whose CPU time the main thread's clock does not count.
BENCHMARK(BatchOfTenAgainstImageMagick)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
