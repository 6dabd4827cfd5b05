#pragma once

#include <QWidget>

class QLabel;

// The About window's content: the brand bubble, the wordmark, the version
// line and two taglines, centred on the panel colour. No state, no actions.
class AboutView final : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }

    static QString tagline();
    static QString privacyNote();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* version_;
};
