// How well and how fast the text of screenshots is read, beside the engine's
// own command on the same files in the same run. The corpus is generated:
// sixteen windows of eight kinds (light and dark interfaces, code, a dense
// table, 11-pixel logs, Chinese paragraphs in both scripts, a Japanese
// interface, a mixed Latin and Chinese interface), each kind at 1x and 2x,
// with the exact text drawn on each. The application's reading is the one a
// recognition job makes (the interface language of the page picks the
// language set; the capture's pixel ratio is in its file). The command reads
// the same PNG files with the same language set in sparse-text mode
// (--psm 11) and in uniform-block mode (--psm 6).
//
// The error rate counts characters without regard to order or spaces: for
// every character, how many the reading lacks or has too many, the larger of
// the two sums over the characters drawn. Reading order differs between the
// modes, and this counts what a user loses or must delete either way.
// Counters per kind and overall, in percent, and the milliseconds per page.

#include "TextRecognition/OCRSession.h"
#include "TextRecognition/ReadingOrder.h"
#include "TextRecognition/TesseractRecognizer.h"
#include "TextRecognition/TextRecognitionRequest.h"
#include "TextRecognition/CapturePixelRatio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

const QString sans = u"DejaVu Sans"_s;
const QString mono = u"DejaVu Sans Mono"_s;
const QString simplified = u"Noto Sans CJK SC"_s;
const QString traditional = u"Noto Sans CJK TC"_s;
const QString japanese = u"Noto Sans CJK JP"_s;

// One window drawn in points and captured at a pixel ratio; every text
// drawn is part of the truth.
class Window {
public:
    Window(QSize points, double ratio, QColor background)
        : image_((QSizeF(points) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied), painter_(&image_) {
        image_.fill(background);
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
        painter_.scale(ratio, ratio);
        // The file says the ratio as the screenshot tools write it: 72 dpi per point.
        const int dotsPerMeter = qRound(72 * ratio / 0.0254);
        image_.setDotsPerMeterX(dotsPerMeter);
        image_.setDotsPerMeterY(dotsPerMeter);
    }

    void text(const QString& text, QPointF baseline, int pixels, QColor ink, const QString& family = sans,
              bool bold = false) {
        QFont font(family);
        font.setPixelSize(pixels);
        font.setBold(bold);
        painter_.setFont(font);
        painter_.setPen(ink);
        painter_.drawText(baseline, text);
        truth_ += text;
    }
    void fill(const QRectF& rect, QColor colour, double radius = 0) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(colour);
        painter_.drawRoundedRect(rect, radius, radius);
    }
    void line(QPointF from, QPointF to, QColor colour) {
        painter_.setPen(QPen(colour, 1));
        painter_.drawLine(from, to);
    }
    // The title bar's three window controls and a title.
    void titleBar(double width, QColor bar, QColor ink, const QString& title) {
        fill(QRectF(0, 0, width, 30), bar);
        const QColor controls[] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e), QColor(0x28, 0xc8, 0x40)};
        for (int i = 0; i < 3; ++i) {
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(controls[i]);
            painter_.drawEllipse(QPointF(16 + i * 20, 15), 6, 6);
        }
        text(title, QPointF(width / 2 - title.size() * 3.5, 20), 13, ink, sans, true);
    }
    // A sidebar icon: a small filled shape that is not text.
    void icon(QPointF at, QColor colour) {
        painter_.setPen(QPen(colour, 1.5));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRoundedRect(QRectF(at, QSizeF(14, 12)), 2, 2);
        painter_.drawLine(at + QPointF(3, 4), at + QPointF(11, 4));
    }

    QImage finish() {
        painter_.end();
        return image_;
    }
    const QString& truth() const { return truth_; }

private:
    QImage image_;
    QPainter painter_;
    QString truth_;
};

struct Page {
    QString kind;
    QString name;
    QString interfaceLanguage;
    QImage image;
    QString truth;
};

Page made(const QString& kind, double ratio, const QString& language, Window& window) {
    Page page;
    page.kind = kind;
    page.name = u"%1 %2x"_s.arg(kind).arg(ratio);
    page.interfaceLanguage = language;
    page.truth = window.truth();
    page.image = window.finish();
    return page;
}

struct Palette {
    QColor window, bar, sidebar, ink, secondary, accent, field;
};

const Palette light {QColor(0xf6, 0xf6, 0xf7), QColor(0xe4, 0xe4, 0xe7), QColor(0xec, 0xec, 0xef),
                     QColor(0x1d, 0x1d, 0x1f), QColor(0x6e, 0x6e, 0x73), QColor(0x0a, 0x66, 0xd8),
                     QColor(0xff, 0xff, 0xff)};
const Palette dark {QColor(0x1e, 0x1e, 0x20), QColor(0x2c, 0x2c, 0x2f), QColor(0x26, 0x26, 0x29),
                    QColor(0xf2, 0xf2, 0xf4), QColor(0x9a, 0x9a, 0xa0), QColor(0x0a, 0x84, 0xff),
                    QColor(0x33, 0x33, 0x37)};

// A settings window: title bar, a sidebar of labels with icons, a form of
// labels and values, and filled buttons with white labels.
Page settingsWindow(const QString& kind, double ratio, const Palette& colours, const QStringList& sidebar,
                    const std::vector<std::pair<QString, QString>>& form, const QString& title,
                    const QString& primary, const QString& secondary, const QString& family, const QString& language) {
    Window window(QSize(820, 470), ratio, colours.window);
    window.titleBar(820, colours.bar, colours.ink, title);
    window.fill(QRectF(0, 30, 190, 440), colours.sidebar);
    for (int i = 0; i < sidebar.size(); ++i) {
        window.icon(QPointF(18, 52 + i * 30), colours.secondary);
        window.text(sidebar[i], QPointF(42, 63 + i * 30), 13, colours.ink, family);
    }
    for (size_t i = 0; i < form.size(); ++i) {
        const double y = 72 + double(i) * 44;
        window.text(form[i].first, QPointF(220, y), 13, colours.secondary, family);
        window.fill(QRectF(400, y - 17, 380, 26), colours.field, 5);
        window.text(form[i].second, QPointF(410, y), 13, colours.ink, family);
    }
    window.fill(QRectF(640, 410, 140, 30), colours.accent, 6);
    window.text(primary, QPointF(662, 430), 13, Qt::white, family, true);
    window.fill(QRectF(520, 410, 104, 30), colours.bar, 6);
    window.text(secondary, QPointF(542, 430), 13, colours.ink, family);
    return made(kind, ratio, language, window);
}

Page code(double ratio, int variant) {
    const QStringList lines = variant == 0
        ? QStringList {u"#include <vector>"_s, u""_s, u"int total(const std::vector<int>& values) {"_s,
                       u"    int sum = 0;"_s, u"    for (int i = 0; i < 9; ++i) {"_s,
                       u"        if (values[i] % 2 == 0) {"_s, u"            sum += values[i];"_s, u"        }"_s,
                       u"    }"_s, u"    return sum; // 1 pass"_s, u"}"_s}
        : QStringList {u"def parse(line: str) -> dict:"_s, u"    key, _, value = line.partition(\"=\")"_s,
                       u"    if not key:"_s, u"        return {}"_s, u"    items = [v.strip() for v in value.split(\",\")]"_s,
                       u"    return {key.strip(): items[0:3]}"_s, u""_s, u"print(parse(\"a=1, 2, 3\"))"_s};
    Window window(QSize(760, 40 + 22 * int(lines.size())), ratio, QColor(0xfb, 0xfb, 0xfb));
    window.fill(QRectF(0, 0, 44, 40 + 22 * lines.size()), QColor(0xf0, 0xf0, 0xf0));
    for (int i = 0; i < lines.size(); ++i) {
        const double y = 30 + i * 22;
        window.text(QString::number(i + 1), QPointF(i + 1 < 10 ? 22 : 14, y), 13, QColor(0x99, 0x99, 0x99), mono);
        if (!lines[i].isEmpty()) {
            window.text(lines[i], QPointF(56, y), 13, QColor(0x24, 0x29, 0x2e), mono);
        }
    }
    return made(u"code"_s, ratio, u"en"_s, window);
}

Page table(double ratio, int variant) {
    const QStringList names = variant == 0
        ? QStringList {u"L. Park"_s, u"A. Chen"_s, u"R. Diaz"_s, u"M. Okafor"_s, u"J. Lind"_s, u"K. Sato"_s,
                       u"T. Berg"_s, u"E. Rossi"_s, u"N. Ivanova"_s}
        : QStringList {u"Oslo"_s, u"Lima"_s, u"Kyiv"_s, u"Pune"_s, u"Graz"_s, u"Nice"_s, u"Bonn"_s, u"Riga"_s,
                       u"Doha"_s};
    Window window(QSize(640, 330), ratio, Qt::white);
    const QStringList header {u"#"_s, variant == 0 ? u"Name"_s : u"City"_s, u"Qty"_s, u"Price"_s, u"Status"_s};
    const double columns[] = {12, 52, 240, 320, 440};
    window.fill(QRectF(0, 0, 640, 30), QColor(0xf2, 0xf3, 0xf5));
    for (int c = 0; c < header.size(); ++c) {
        window.text(header[c], QPointF(columns[c], 20), 12, QColor(0x33, 0x33, 0x33), sans, true);
    }
    for (int r = 0; r < names.size(); ++r) {
        const double y = 30 + (r + 1) * 32;
        window.line(QPointF(0, y - 32), QPointF(640, y - 32), QColor(0xdd, 0xdd, 0xdd));
        const QString cells[] = {QString::number(r + 1), names[r], QString::number((r * 7 + variant * 3) % 9 + 1),
                                 QString::number(12.5 + r * 3.25 + variant, 'f', 2),
                                 (r + variant) % 3 == 0 ? u"Paid"_s : u"Open"_s};
        for (int c = 0; c < 5; ++c) {
            window.text(cells[c], QPointF(columns[c], y - 11), 12, QColor(0x22, 0x22, 0x22));
        }
    }
    for (double x : {40.0, 228.0, 308.0, 428.0}) {
        window.line(QPointF(x, 0), QPointF(x, 330), QColor(0xdd, 0xdd, 0xdd));
    }
    return made(u"dense table"_s, ratio, u"en"_s, window);
}

Page smallText(double ratio, int variant) {
    Window window(QSize(620, 250), ratio, variant == 0 ? QColor(0xff, 0xff, 0xff) : QColor(0x1b, 0x1d, 0x22));
    const QColor ink = variant == 0 ? QColor(0x30, 0x30, 0x30) : QColor(0xd8, 0xdc, 0xe2);
    const char* levels[] = {"INFO", "WARN", "INFO", "DEBUG", "INFO", "ERROR", "INFO", "INFO", "WARN", "INFO", "INFO"};
    for (int i = 0; i < 11; ++i) {
        const QString stamp = u"10:%1:%2.%3"_s.arg(10 + i * (variant + 1), 2, 10, QChar(u'0'))
                                  .arg((i * 7 + variant * 13) % 60, 2, 10, QChar(u'0'))
                                  .arg((i * 137 + variant * 11) % 1000, 3, 10, QChar(u'0'));
        const QString line = u"%1 %2 request %3 done in %4 ms"_s.arg(stamp, QString::fromLatin1(levels[i]))
                                 .arg(i + 1)
                                 .arg((i * 5 + 3) % 9 + 1);
        window.text(line, QPointF(10, 20 + i * 20), 11, ink, mono);
    }
    return made(u"11-pixel text"_s, ratio, u"en"_s, window);
}

Page chineseParagraphs(double ratio, bool traditionalScript) {
    const QStringList paragraphs = traditionalScript
        ? QStringList {u"說明：截圖會在背景自動處理，"_s, u"完成後可以直接拖到其他應用程式。"_s,
                       u"設定中的「常規」頁面可以選擇儲存位置，"_s, u"也可以關閉自動收起的倒數計時。"_s,
                       u"若圖片太大，請先縮小後再匯出。"_s}
        : QStringList {u"说明：截图会在后台自动处理，"_s, u"完成后可以直接拖到其他应用程序。"_s,
                       u"设置中的“常规”页面可以选择保存位置，"_s, u"也可以关闭自动收起的倒计时。"_s,
                       u"如果图片太大，请先缩小后再导出。"_s};
    Window window(QSize(560, 60 + 30 * int(paragraphs.size())), ratio, QColor(0xfa, 0xfa, 0xfa));
    for (int i = 0; i < paragraphs.size(); ++i) {
        window.text(paragraphs[i], QPointF(24, 40 + i * 30), 15, QColor(0x22, 0x22, 0x22),
                    traditionalScript ? traditional : simplified);
    }
    return made(u"Chinese paragraphs"_s, ratio, traditionalScript ? u"zh-Hant"_s : u"zh-Hans"_s, window);
}

Page japaneseInterface(double ratio, int variant) {
    if (variant == 0) {
        return settingsWindow(u"Japanese UI"_s, ratio, light, {u"一般"_s, u"自動保存"_s, u"通知"_s, u"詳細設定"_s},
                              {{u"表示名"_s, u"山田 花子"_s}, {u"保存先"_s, u"ピクチャ"_s}, {u"形式"_s, u"PNG 画像"_s}},
                              u"環境設定"_s, u"変更を保存"_s, u"取消"_s, japanese, u"ja"_s);
    }
    return settingsWindow(u"Japanese UI"_s, ratio, dark, {u"ファイル"_s, u"編集"_s, u"表示"_s, u"ヘルプ"_s},
                          {{u"ファイル名"_s, u"スクリーンショット 3"_s}, {u"自動で閉じる"_s, u"5 分後"_s}},
                          u"書き出し"_s, u"書き出す"_s, u"戻る"_s, japanese, u"ja"_s);
}

Page mixedInterface(double ratio, int variant) {
    if (variant == 0) {
        return settingsWindow(u"mixed Latin and Chinese UI"_s, ratio, light,
                              {u"常规"_s, u"截图 Screenshots"_s, u"快捷键"_s, u"关于 Vorlane"_s},
                              {{u"保存格式"_s, u"PNG（无损）"_s}, {u"导出宽度"_s, u"1920 px"_s}, {u"文件名"_s, u"截图 2024-05-01.png"_s}},
                              u"设置"_s, u"保存更改"_s, u"取消"_s, simplified, u"zh-Hans"_s);
    }
    return settingsWindow(u"mixed Latin and Chinese UI"_s, ratio, dark,
                          {u"最近使用"_s, u"Recordings 录屏"_s, u"OCR 文字识别"_s},
                          {{u"语言"_s, u"简体中文 + English"_s}, {u"倒计时"_s, u"5 分钟"_s}},
                          u"偏好设置"_s, u"应用"_s, u"关闭"_s, simplified, u"zh-Hans"_s);
}

std::vector<Page> corpus() {
    std::vector<Page> pages;
    for (int variant = 0; variant < 2; ++variant) {
        const double ratio = variant == 0 ? 1 : 2;
        pages.push_back(settingsWindow(
            u"light UI"_s, ratio, light,
            variant == 0 ? QStringList {u"General"_s, u"Accounts"_s, u"Privacy"_s, u"Notifications"_s, u"Advanced"_s}
                         : QStringList {u"Library"_s, u"Shared"_s, u"Trash"_s, u"Tags"_s},
            variant == 0 ? std::vector<std::pair<QString, QString>> {{u"Display name"_s, u"Mara Lindqvist"_s},
                                                                     {u"Email"_s, u"mara@example.com"_s},
                                                                     {u"Time zone"_s, u"UTC+01:00 Stockholm"_s}}
                         : std::vector<std::pair<QString, QString>> {{u"Folder"_s, u"~/Pictures/Screenshots"_s},
                                                                     {u"Keep for"_s, u"5 minutes"_s}},
            variant == 0 ? u"Settings"_s : u"Library"_s, u"Save changes"_s, u"Cancel"_s, sans, u"en"_s));
        pages.push_back(settingsWindow(
            u"dark UI"_s, ratio, dark,
            variant == 0 ? QStringList {u"Inbox"_s, u"Drafts"_s, u"Sent"_s, u"Archive"_s}
                         : QStringList {u"Overview"_s, u"Network"_s, u"Battery"_s, u"Displays"_s, u"Sound"_s},
            variant == 0 ? std::vector<std::pair<QString, QString>> {{u"From"_s, u"J. Lind"_s},
                                                                     {u"Subject"_s, u"Q3 report, draft 2"_s}}
                         : std::vector<std::pair<QString, QString>> {{u"Brightness"_s, u"75%"_s},
                                                                     {u"Resolution"_s, u"2560 x 1440"_s},
                                                                     {u"Refresh rate"_s, u"60 Hz"_s}},
            variant == 0 ? u"Mail"_s : u"System"_s, u"Send now"_s, u"Discard"_s, sans, u"en"_s));
        pages.push_back(code(ratio, variant));
        pages.push_back(table(ratio, variant));
        pages.push_back(smallText(ratio, variant));
        pages.push_back(chineseParagraphs(ratio, variant == 1));
        pages.push_back(japaneseInterface(ratio, variant));
        pages.push_back(mixedInterface(ratio, variant));
    }
    return pages;
}

// Characters the reading lacks or has too many, spaces left out.
struct Errors {
    qsizetype errors = 0;
    qsizetype characters = 0;
};

Errors compare(const QString& truth, const QString& read) {
    QHash<char32_t, qsizetype> count;
    qsizetype characters = 0;
    for (const char32_t c : truth.toUcs4()) {
        if (!QChar::isSpace(c)) {
            ++count[c];
            ++characters;
        }
    }
    for (const char32_t c : read.toUcs4()) {
        if (!QChar::isSpace(c)) {
            --count[c];
        }
    }
    qsizetype missing = 0;
    qsizetype extra = 0;
    for (const qsizetype left : count) {
        (left > 0 ? missing : extra) += std::abs(left);
    }
    return {std::max(missing, extra), characters};
}

struct Reader {
    QString name;
    std::function<QString(const Page&, const QString& file, const QStringList& languages)> read;
};

void RecognitionCorpus(benchmark::State& run) {
    const std::vector<Page> pages = corpus();
    QTemporaryDir folder;
    // TARNWICK_BENCH_PAGES keeps the pages in that folder, to be read by other means.
    const QString kept = qEnvironmentVariable("TARNWICK_BENCH_PAGES");
    std::vector<QString> files;
    for (size_t i = 0; i < pages.size(); ++i) {
        files.push_back(kept.isEmpty() ? folder.filePath(u"page-%1.png"_s.arg(i))
                                       : u"%1/page-%2.png"_s.arg(kept).arg(i));
        if (!kept.isEmpty()) {
            QFile truth(u"%1/page-%2.txt"_s.arg(kept).arg(i));
            if (truth.open(QIODevice::WriteOnly)) {
                truth.write((pages[i].kind + u'\n' + pages[i].interfaceLanguage + u'\n' + pages[i].truth).toUtf8());
            }
        }
        pages[i].image.save(files.back(), "PNG");
    }
    const auto recognizer = std::make_shared<TesseractRecognizer>();
    const QStringList supported = recognizer->supportedLanguages();
    const bool command = !QStandardPaths::findExecutable(u"tesseract"_s).isEmpty();
    // TARNWICK_BENCH_APP_ONLY leaves the command out, for a quick look at the application's reading.
    const bool appOnly = qEnvironmentVariableIsSet("TARNWICK_BENCH_APP_ONLY");

    const auto tesseractCommand = [](int mode) {
        return [mode](const Page&, const QString& file, const QStringList& languages) {
            QProcess process;
            process.start(u"tesseract"_s, {file, u"stdout"_s, u"-l"_s, languages.join(u'+'), u"--psm"_s,
                                           QString::number(mode)});
            process.waitForFinished(300000);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
    };
    std::vector<Reader> readers {
        {u"app"_s,
         [&](const Page& page, const QString& file, const QStringList& languages) {
             TextRecognitionRequest request;
             request.recognitionLanguages = languages;
             request.pixelRatio = CapturePixelRatio::of(file);
             QImage image(file);
             recognizer->perform(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), request);
             (void)page;
             return readingOrder(request.results);
         }},
    };
    if (command && !appOnly) {
        readers.push_back({u"psm11"_s, tesseractCommand(11)});
        readers.push_back({u"psm6"_s, tesseractCommand(6)});
    }

    for (auto _ : run) {
        for (const Reader& reader : readers) {
            std::map<QString, Errors> perKind;
            Errors all;
            double seconds = 0;
            for (size_t i = 0; i < pages.size(); ++i) {
                const QStringList languages =
                    OCRSession::recognitionLanguages(supported, pages[i].interfaceLanguage);
                QElapsedTimer timer;
                timer.start();
                const QString read = reader.read(pages[i], files[i], languages);
                seconds += double(timer.nsecsElapsed()) / 1e9;
                const Errors errors = compare(pages[i].truth, read);
                perKind[pages[i].kind].errors += errors.errors;
                perKind[pages[i].kind].characters += errors.characters;
                all.errors += errors.errors;
                all.characters += errors.characters;
                if (qEnvironmentVariableIsSet("TARNWICK_BENCH_SHOW")) {
                    std::fprintf(stderr, "--- %s / %s (%lld of %lld)\n%s\n", qPrintable(reader.name),
                                 qPrintable(pages[i].name), qlonglong(errors.errors), qlonglong(errors.characters),
                                 qPrintable(read));
                }
            }
            for (const auto& [kind, errors] : perKind) {
                run.counters[(reader.name + u" "_s + kind + u" %"_s).toStdString()] =
                    100.0 * double(errors.errors) / double(errors.characters);
            }
            run.counters[(reader.name + u" overall %"_s).toStdString()] =
                100.0 * double(all.errors) / double(all.characters);
            run.counters[(reader.name + u" ms per page"_s).toStdString()] = 1000 * seconds / double(pages.size());
        }
    }
    run.counters["pages"] = double(pages.size());
    run.counters["engine loads (app)"] = recognizer->enginesLoaded();
    if (!command) {
        run.SkipWithError("the tesseract command is not installed (scripts/setup.sh installs tesseract-ocr)");
    }
}

// A second job of the same language set pays no load: the job on a blank
// page of one pixel, once the engine is loaded.
void WarmJob(benchmark::State& run) {
    QImage blank(1, 1, QImage::Format_RGB888);
    blank.fill(Qt::white);
    const TesseractRecognizer recognizer;
    const QStringList languages = OCRSession::recognitionLanguages(recognizer.supportedLanguages(), u"zh-Hans"_s);
    for (auto _ : run) {
        TextRecognitionRequest request;
        request.recognitionLanguages = languages;
        recognizer.perform(blank, request);
        benchmark::DoNotOptimize(request.results.size());
    }
    run.counters["engine loads"] = recognizer.enginesLoaded();
}

}  // namespace

BENCHMARK(RecognitionCorpus)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(WarmJob)->Unit(benchmark::kMillisecond)->Iterations(5);
