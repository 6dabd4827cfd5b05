#pragma once

#include "Windows/MainToolbarMetrics.h"

#include <QSize>
#include <QString>

#include <optional>

class AppController;

// What the main window's toolbar shows: on home the wordmark at the leading
// edge and, at the trailing edge, the import progress slot, the button that
// hides or shows the cards and the settings button; elsewhere the navigation
// between open images and the settings button alone.
struct MainToolbarModel {
    bool home = false;
    QSize leadingSize;   // the wordmark or the navigation
    QSize trailingSize;  // the window actions
    QString actionsName; // the trailing item's accessible name

    // Home only: a 16 × 16 slot that holds a small spinner while images are
    // being imported, so the buttons beside it never move.
    bool showsImportSlot = false;
    std::optional<QString> importHelp;  // the spinner's help; none: the slot is empty
    std::optional<QString> cardsTitle;  // home only

    QString settingsHelp;

    bool operator==(const MainToolbarModel&) const = default;

    static constexpr int height = 36;
    static constexpr int wordmarkWidth = 72;
    static constexpr int navigationWidth = 560;
    static constexpr int actionsWidth = 36;
    static constexpr int importSlotSide = 16;
    static constexpr int actionsSpacing = 9;

    static MainToolbarModel make(AppController& app, const TextWidth& width = MainToolbarMetrics::systemWidth);

    // The trailing item's width on home: room for the longer of the two
    // titles of the cards button, measured at 13 px, rounded up, plus 96.
    static int homeActionsWidth(const TextWidth& width = MainToolbarMetrics::systemWidth);

    // The cards button: hides the cards when they show, shows them when hidden.
    static void toggleCards(AppController& app);
};
