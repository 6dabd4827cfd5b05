#pragma once

#include "ControllerFixture.h"

#include "Editor/EditorModel.h"
#include "Image/CancellationError.h"
#include "TextRecognition/TextRecognitionRequest.h"
#include "TextRecognition/TextRecognizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// A recogniser that reads nothing and, while told to, keeps working until
// its job is cancelled, as the real engine stops.
class QuietEngine final : public TextRecognizer {
public:
    QStringList supportedLanguages() const override { return {QStringLiteral("eng")}; }
    void perform(const QImage&, TextRecognitionRequest& request) const override {
        reading->store(true);
        while (*holds && !request.isCancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (request.isCancelled()) {
            throw CancellationError();
        }
    }
    std::shared_ptr<std::atomic<bool>> holds = std::make_shared<std::atomic<bool>>(false);
    // A job has got as far as the engine: the image rendered and the languages chosen.
    std::shared_ptr<std::atomic<bool>> reading = std::make_shared<std::atomic<bool>>(false);
};

// Editors of images listed in a controller whose windows and cards are stand-ins.
class EditorFixture : public ::testing::Test {
protected:
    AppController& app() { return fixture.controller(); }

    // A listed image of width × height pixels.
    std::shared_ptr<ImageDocument> image(int width = 256, int height = 192) {
        auto document = DocumentFixtures::document(fixture.clock, DocumentFixtures::asset(width, height));
        app().documents.push_back(document);
        return document;
    }

    // A listed image with a PNG file of its own, so that a recognition can read it.
    std::shared_ptr<ImageDocument> imageWithFile(int width = 120, int height = 80) {
        const QString path = fixture.app.home.path() + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                           + QStringLiteral(".png");
        writePNG(path, width, height);
        auto document = std::make_shared<ImageDocument>(QUuid::createUuid(), ImageAsset::load(QUrl::fromLocalFile(path)),
                                                        QStringLiteral("plain.png"), std::nullopt, std::nullopt,
                                                        Origin::screenshot, false, fixture.clock.function());
        app().documents.push_back(document);
        return document;
    }

    std::unique_ptr<EditorModel> editor(const std::shared_ptr<ImageDocument>& document,
                                        bool showsExportControls = true) {
        auto made = std::make_unique<EditorModel>(document, app(), showsExportControls, engine);
        made->appear();
        settle(*made);
        return made;
    }

public:
    // Lets the reactions to everything done so far run.
    static void settle(const EditorModel& editor) {
        ASSERT_TRUE(waitUntil([&] { return !editor.reactionsPending(); }));
    }

protected:

    // A text mark and an arrow, committed as one edit.
    static std::pair<QUuid, QUuid> addTextAndArrow(ImageDocument& document) {
        EditState state = document.state();
        const Mark text(QUuid::createUuid(), ShapeKind::text, QRectF(10, 10, 80, 30), 1, 0, 0, 4, std::nullopt,
                        std::nullopt, QStringLiteral("注释"), 24.0);
        const Mark arrow(QUuid::createUuid(), ShapeKind::arrow, QRectF(20, 20, 40, 40), 0, 0, 1, 4,
                         QPointF(20, 20), QPointF(60, 60));
        state.marks = {text, arrow};
        document.change(state);
        return {text.id, arrow.id};
    }

    static const Mark* mark(const ImageDocument& document, const QUuid& id) {
        for (const Mark& candidate : document.state().marks) {
            if (candidate.id == id) {
                return &candidate;
            }
        }
        return nullptr;
    }

    HidingCardsApp fixture;
    std::shared_ptr<QuietEngine> engine = std::make_shared<QuietEngine>();
};
