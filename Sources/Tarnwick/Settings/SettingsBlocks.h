#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class SettingsHelp;
class ThemedLabel;

// The building blocks both settings pages are made of.
namespace SettingsBlocks {

// A card: a column (14 apart, 20 in from every edge) on the raised surface,
// rounded by 22 with a hairline inside its edge.
class Group final : public QWidget {
    Q_OBJECT

public:
    explicit Group(QWidget* parent = nullptr);
    void add(QWidget* item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// A titled block: the title (14 semibold) above its card.
QWidget* section(const QString& title, Group* content, QWidget* parent);

// One setting: its title (wrapping), its help button when there is help,
// and the control at the far end, at least 28 tall; the description below.
struct Row {
    QWidget* widget = nullptr;
    ThemedLabel* title = nullptr;
    SettingsHelp* help = nullptr;
    ThemedLabel* description = nullptr;
};
Row settingRow(const QString& title, const std::optional<QString>& description, const std::optional<QString>& help,
               QWidget* control, QWidget* parent);

// A hairline across the card, unseen by screen readers.
QWidget* separator(QWidget* parent);

// A small secondary text that wraps.
ThemedLabel* note(const QString& text, QWidget* parent);

// A message beside the warning symbol.
class Warning final : public QWidget {
    Q_OBJECT

public:
    explicit Warning(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    ThemedLabel* label_;
};

}  // namespace SettingsBlocks
