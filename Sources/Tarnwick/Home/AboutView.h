#pragma once

#include <QWidget>

class QFontMetricsF;
class QLabel;

// The About window's content: the brand bubble, the wordmark, the version
// line and two taglines, centred on the panel colour. No state, no actions.
class AboutView final : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }

    static QString tagline();
    // The tagline broken into lines no wider than `width` in `metrics`, only
    // between its "·"-separated parts, so that no line ends with a lone "·".
    static QString wrappedTagline(const QString& tagline, const QFontMetricsF& metrics, qreal width);
    static QString privacyNote();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* version_;
};
