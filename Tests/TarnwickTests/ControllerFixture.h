#pragma once

#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "Document/ImageDocument.h"
#include "Files/FileVersion.h"
#include "Files/RecoveryRecord.h"
#include "Ports/BatchPort.h"
#include "Ports/CardsPort.h"
#include "Ports/TextRecognitionPort.h"
#include "Ports/WindowsPort.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRect>
#include <QUuid>

#include <algorithm>
#include <memory>

// A main window that exists only as the controller sees it.
class FakeWindows final : public WindowsPort {
public:
    void createMenus() override {}
    void createStatusItem() override {}
    void showEditor() override { ++editorShown; }
    bool editorExists() const override { return exists; }
    bool editorVisible() const override { return exists && visible; }
    bool editorHasSheet() const override { return sheet; }
    QRect editorFrame() const override { return frame; }
    void moveEditor(const QPoint& topLeft) override { frame.moveTopLeft(topLeft); }

    bool exists = true;
    bool visible = true;
    bool sheet = false;
    QRect frame {100, 100, 800, 500};
    int editorShown = 0;
};

// Counts the layout passes of the cards.
class CountingCards final : public CardsPort {
public:
    explicit CountingCards(int& updates) : updates_(updates) {}
    bool hidden() const override { return false; }
    void setHidden(bool) override {}
    void update(bool) override { ++updates_; }
    void notifyHiddenCapture(const QUrl&, bool) override {}

private:
    int& updates_;
};

// Cards that only remember whether they are hidden.
class HidingCards final : public CardsPort {
public:
    explicit HidingCards(bool& hidden) : hidden_(hidden) {}
    bool hidden() const override { return hidden_; }
    void setHidden(bool hidden) override { hidden_ = hidden; }
    void update(bool) override {}
    void notifyHiddenCapture(const QUrl&, bool) override {}

private:
    bool& hidden_;
};

// A controller whose cards only remember whether they are hidden, on a hand clock.
struct HidingCardsApp {
    HidingCardsApp() {
        QDir().mkpath(app.root());
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.windows = &windows;
            ports.makeCards = [this](AppController&) { return std::make_unique<HidingCards>(hidden); };
        };
        controller().documentClock = clock.function();
    }

    AppController& controller() { return app.controller(); }

    // A screenshot listed among the controller's images.
    std::shared_ptr<ImageDocument> image(const QString& name) {
        auto document = std::make_shared<ImageDocument>(QUuid::createUuid(), DocumentFixtures::asset(), name,
                                                        std::nullopt, std::nullopt, Origin::screenshot, false,
                                                        clock.function());
        // The controller passes on its images' changes, as it does for every image it opens.
        QObject::connect(document.get(), &ImageDocument::changed, &controller(), &AppController::documentChanged);
        controller().documents.push_back(document);
        return document;
    }

    IsolatedApp app;
    FakeWindows windows;
    DocumentFixtures::HandClock clock;
    bool hidden = false;
};

// Remembers which images the batch panel was told are gone.
class RecordingBatch final : public BatchPort {
public:
    explicit RecordingBatch(QList<QUuid>& removed) : removed_(removed) {}
    bool isOpen() const override { return false; }
    bool running() const override { return false; }
    void opened() override {}
    void closed() override {}
    bool saving() const override { return false; }
    void cancel() override {}
    void syncDocuments() override {}
    void documentChanged(const QUuid&) override {}
    void documentRemoved(const QUuid& id) override { removed_.append(id); }
    void includeImportedDocuments(const QSet<QUuid>&) override {}
    void updatePauses() override {}

private:
    QList<QUuid>& removed_;
};

// A text recognition bound to one image.
class FakeRecognition final : public TextRecognitionPort {
public:
    explicit FakeRecognition(ImageDocument* document) : document_(document) {}
    ImageDocument* document() const override { return document_; }
    void cancel(bool clearPresentation) override { cancellations.append(clearPresentation); }

    QList<bool> cancellations;

private:
    ImageDocument* document_;
};

// A controller with a fake main window, cards and batch panel, its data
// folder made but not launched: nothing ticks unless the test calls tick().
// Its images count down on a clock the test moves by hand.
struct ControllerFixture {
    ControllerFixture() {
        QDir().mkpath(app.root());
        app.configurePorts = [this](AppController::Ports& ports) {
            ports.windows = &windows;
            ports.makeCards = [this](AppController&) { return std::make_unique<CountingCards>(cardUpdates); };
            ports.makeBatch = [this](AppController&) { return std::make_unique<RecordingBatch>(batchRemoved); };
        };
        app.controller().documentClock = clock.function();
    }

    AppController& controller() { return app.controller(); }

    // An image linked to its own PNG file, saved as it is.
    std::shared_ptr<ImageDocument> linkedImage(Origin origin = Origin::screenshot) {
        const QString folder = app.home.path() + QStringLiteral("/Screenshots");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Screenshot %1.png").arg(++files);
        writePNG(path);
        const QUrl url = QUrl::fromLocalFile(path);
        return add(std::make_shared<ImageDocument>(QUuid::createUuid(), DocumentFixtures::asset(),
                                                   QFileInfo(path).fileName(), url, FileVersion::read(url), origin,
                                                   false, controller().documentClock));
    }

    // A page capture: its exchange file is gone, the private copy is all there is.
    std::shared_ptr<ImageDocument> pageCapture() {
        return add(std::make_shared<ImageDocument>(QUuid::createUuid(), DocumentFixtures::asset(),
                                                   QStringLiteral("web-capture-%1.png").arg(++files), std::nullopt,
                                                   std::nullopt, Origin::imported, true, controller().documentClock));
    }

    // Listed and given a card, as opening does.
    std::shared_ptr<ImageDocument> add(std::shared_ptr<ImageDocument> document) {
        // The controller passes on its images' changes, as it does for every image it opens.
        QObject::connect(document.get(), &ImageDocument::changed, &controller(), &AppController::documentChanged);
        controller().documents.push_back(document);
        controller().insertOverlay(document->id(), ++arrivals);
        return document;
    }

    bool listed(const std::shared_ptr<ImageDocument>& document) {
        const auto& documents = controller().documents;
        return std::find(documents.begin(), documents.end(), document) != documents.end();
    }

    // The images recovery.json holds, in order.
    QList<QUuid> recordedIDs() {
        QList<QUuid> ids;
        for (const RecoveryRecord& record :
             RecoveryRecord::decodeList(readFile(app.root() + QStringLiteral("/recovery.json")))) {
            ids.append(record.id);
        }
        return ids;
    }

    IsolatedApp app;
    FakeWindows windows;
    DocumentFixtures::HandClock clock;
    int cardUpdates = 0;
    QList<QUuid> batchRemoved;
    int files = 0;
    quint64 arrivals = 0;
};
