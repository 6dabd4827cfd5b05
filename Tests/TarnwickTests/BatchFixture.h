#pragma once

#include "AppTestSupport.h"
#include "ControllerFixture.h"
#include "DocumentFixtures.h"

#include "Batch/BatchSession.h"
#include "Document/ImageDocument.h"
#include "Files/FileVersion.h"
#include "Image/ImageAsset.h"
#include "Platform/WorkQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <functional>
#include <future>
#include <memory>

// A controller with its real batch session, a fake main window and images on
// a hand clock, each a real PNG file of its own; interface texts in
// simplified Chinese unless another language is asked for.
struct BatchFixture {
    explicit BatchFixture(const QString& language = QStringLiteral("zh-Hans")) {
        app.home.useLanguage(language);
        QDir().mkpath(app.root());
        app.configurePorts = [this](AppController::Ports& ports) { ports.windows = &windows; };
        controller().documentClock = clock.function();
    }

    AppController& controller() { return app.controller(); }
    BatchSession& session() { return static_cast<BatchSession&>(controller().batchSession()); }

    // An image named `name` whose source is a fresh width × height PNG,
    // listed and synchronised as opening does.
    std::shared_ptr<ImageDocument> image(const QString& name, int width = 64, int height = 48) {
        const QString folder = app.home.path() + QStringLiteral("/sources/%1").arg(++files);
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        writePNG(path, width, height);
        const QUrl url = QUrl::fromLocalFile(path);
        auto document = std::make_shared<ImageDocument>(QUuid::createUuid(), ImageAsset::load(url), name, url,
                                                        FileVersion::read(url), Origin::screenshot, false,
                                                        clock.function());
        controller().documents.push_back(document);
        session().syncDocuments();
        return document;
    }

    // Runs a job and waits for its end; false when it did not end.
    bool runJob() {
        session().runBatch();
        return waitUntil([this] { return !session().running(); }, 30000);
    }

    // Runs a job one image at a time and cancels it on the main thread the
    // moment `copies` copies are finished; false when that never came. The
    // job's work has ended and its reports are in when it returns.
    bool runAndCancelAfter(int copies) {
        session().concurrency = 1;
        bool cancelled = false;
        const QMetaObject::Connection cancelling = QObject::connect(&session(), &BatchSession::changed, &session(), [&] {
            if (!cancelled && session().running() && session().successfulURLs().size() == copies) {
                cancelled = true;
                session().cancel();
            }
        });
        session().runBatch();
        const bool came = waitUntil([&] { return cancelled; }, 30000);
        QObject::disconnect(cancelling);
        drainWorker();
        QCoreApplication::processEvents();
        return came;
    }

    // Every task queued on the worker so far has run.
    void drainWorker() {
        std::promise<void> drained;
        auto done = drained.get_future();
        controller().worker().submit([&drained] { drained.set_value(); });
        done.wait();
    }

    QList<BatchRowStatus::Kind> kinds() {
        QList<BatchRowStatus::Kind> list;
        for (const BatchRow& row : session().rows()) {
            list.append(row.status.kind);
        }
        return list;
    }

    IsolatedApp app;
    FakeWindows windows;
    DocumentFixtures::HandClock clock;
    int files = 0;
};
