#pragma once

#include "Localization/TextArgument.h"
#include "Windows/MainToolbarMetrics.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The sizes of the batch panel's controls that follow their texts, so that
// every language's texts fit: worked out without a window, from the texts
// and how wide the system font draws them.
namespace BatchPanelMetrics {

inline constexpr int buttonHeight = 28;          // as in the editor's bars
inline constexpr int switcherMinimum = 210;
inline constexpr int segmentSpacing = 2;
inline constexpr int formatMenuMinimum = 142;
// What a menu needs beside its longest title: its frame and its arrow, with
// room for desktop styles wider than Fusion.
inline constexpr int menuChrome = 40;
inline constexpr int rightColumnMinimum = 304;
inline constexpr int formPadding = 16;
inline constexpr int formColumnSpacing = 12;
inline constexpr int fieldWidth = 76;
inline constexpr int unitSpacing = 6;
inline constexpr int processRowSpacing = 10;
inline constexpr int busySide = 16;
// What a vertical scroll bar may take of the right column's width.
inline constexpr int scrollBarAllowance = 16;

// A key's text with its arguments in one language.
using TextLookup = std::function<QString(const QString& key, const QList<TextArgument>& arguments)>;

// The texts the sizes depend on.
struct Texts {
    QStringList segments;      // the switch between the editor and the form
    QStringList fieldLabels;   // the form's labels before its fields
    QStringList units;         // after the width and the limit fields
    QStringList formatTitles;  // the format menu's items
    QString processTitle;      // counting a three-digit number of images
    QString cancelTitle;

    static Texts from(const TextLookup& text);
    // In the language of this process.
    static Texts current();
};

// A capsule button of the panel around a text this wide.
int buttonWidth(qreal textWidth);
int formatMenuWidth(const Texts& texts, const TextWidth& width = MainToolbarMetrics::systemWidth);
int switcherWidth(const Texts& texts, const TextWidth& width = MainToolbarMetrics::systemWidth);
// The widest row of the output form, inside its padding.
int formContentWidth(const Texts& texts, const TextWidth& width = MainToolbarMetrics::systemWidth);
// The column of the list over the form beside the editor: 304, wider only
// when a language's form needs it.
int rightColumnWidth(const Texts& texts, const TextWidth& width = MainToolbarMetrics::systemWidth);

}  // namespace BatchPanelMetrics
