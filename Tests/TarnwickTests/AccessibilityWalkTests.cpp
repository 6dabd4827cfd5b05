#include "AppTestSupport.h"
#include "DocumentFixtures.h"

#include "App/AppController.h"
#include "Cards/CardPanel.h"
#include "Cards/CardView.h"
#include "Cards/OverlayCoordinator.h"
#include "Document/ImageDocument.h"
#include "Home/HomeView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QLayout>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Walk {
    int reachable = 0;
    // What a screen reader would meet without a name, each described by its
    // class, object name and tool tip, so a failure says where to look.
    QStringList unnamed;
};

// Every widget under `root` (itself included) that a user can reach, by the
// keyboard or by pressing it.
Walk walk(QWidget& root) {
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    Walk result;
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(&root) && widget != &root)
            continue;
        const bool reachable = widget->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(widget);
        if (!reachable)
            continue;
        ++result.reachable;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        result.unnamed.append(u"%1 '%2' (%3)"_s.arg(QString::fromLatin1(widget->metaObject()->className()),
                                                     widget->objectName(), widget->toolTip()));
    }
    return result;
}

}  // namespace

TEST(AccessibilityWalk, everyControlOfTheHomeViewHasAName) {
    IsolatedApp app;
    QDir().mkpath(app.root());
    HomeView view(app.controller());
    view.resize(600, 380);
    view.show();
    const Walk found = walk(view);
    EXPECT_GT(found.reachable, 1);
    EXPECT_EQ(found.unnamed, QStringList());
}

TEST(AccessibilityWalk, aCardsWindowCarriesItsTitleAndEveryControlAName) {
    IsolatedApp app;
    app.configurePorts = [](AppController::Ports& ports) {
        ports.makeCards = [](AppController& controller) {
            return std::make_unique<OverlayCoordinator>(controller,
                                                        [] { return std::optional(QRectF(0, 0, 1440, 900)); });
        };
    };
    QDir().mkpath(app.root());
    DocumentFixtures::HandClock clock;
    const auto document = DocumentFixtures::document(clock);
    app.controller().documents.push_back(document);
    app.controller().insertOverlay(document->id(), 1);
    auto& overlays = static_cast<OverlayCoordinator&>(app.controller().overlays());
    overlays.update();
    CardPanel* panel = overlays.panels().value(document->id());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), document->name());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(panel);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(QAccessible::Name), document->name()) << "announced by its image's name";
    const Walk found = walk(*panel);
    EXPECT_GE(found.reachable, 3) << "pin, edit and close at least";
    EXPECT_EQ(found.unnamed, QStringList());
}
