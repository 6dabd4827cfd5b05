#pragma once

#include "App/ReceivingMode.h"
#include "Theme/VorTheme.h"

#include <QPointF>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

// What the home view is told: the controller's state and the view's own.
struct HomeInputs {
    bool dropTargeted = false;       // a drag of images hovers over the home view
    bool windowActive = false;       // the last report of the window-activity probe
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool increasedContrast = false;
    bool dark = false;
    bool importHovered = false;      // the pointer is over the "＋" button
    bool importFocused = false;      // the "＋" button has the keyboard focus
    ReceivingMode receivingMode = ReceivingMode::system;
    bool isolated = false;           // an isolated run, which watches its own incoming folder
    std::optional<QUrl> receivingLocation;
    QString receivingLocationName;
    QString inboxStatus;
    std::optional<QString> receivingIssue;
    int skippedCaptures = 0;         // captures skipped for good, not yet looked at

    friend bool operator==(const HomeInputs&, const HomeInputs&) = default;
};

// One feature pill at rest.
struct HomePill {
    QString title;                  // localised; also its accessible name
    qreal width = 0;
    QPointF offset;                 // of its centre from the centre of the upper area
    VorTheme::AdaptiveColor textColor;

    friend bool operator==(const HomePill&, const HomePill&) = default;
};

// Everything the home view shows, worked out from its inputs.
struct HomeFace {
    // The one rule that lets the pills and the bubble move.
    bool animates = false;
    // The glass of the "＋" button pauses only with an inactive window.
    bool glassPaused = true;
    bool glassHighlighted = false;
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool dark = false;
    std::optional<QString> hint;    // absent while nothing asks for it
    bool dropHighlight = false;
    qreal bubbleLift = 0;           // upwards, in pixels
    qreal bubbleScale = 1;
    std::array<HomePill, 4> pills;
    qreal glowOpacity = 1;
    QString folderTitle;
    QString locationName;
    QString locationHelp;
    std::optional<QString> issue;   // shows the warning symbol
    bool issueOpensList = false;     // a click on it lists the skipped screenshots

    // Measures a title in the pills' font; tests give their own widths.
    using Measure = std::function<qreal(const QString& title)>;
    static HomeFace make(const HomeInputs& inputs, const Measure& measure);
    // The pills' font (12 px, medium).
    static qreal measureInPillFont(const QString& title);
    // max(ceil(measured) + 32, 96).
    static qreal pillWidth(qreal measuredTitleWidth);

    static QString accessibleName();       // the whole view
    static QString bubbleHelp();           // also the "＋" button's help
    static QString bubbleAccessibleName();
    static QString importAccessibleName();

    friend bool operator==(const HomeFace&, const HomeFace&) = default;
};
