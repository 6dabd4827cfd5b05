#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class AppController;
class ImageDocument;

// What the main window shows at one moment.
struct MainWindowContent {
    enum class View { home, batch, editor };

    View view = View::home;
    // The image the editor shows; null outside the editor. A new image means
    // a new editor, with fresh tool and text-recognition state.
    QUuid document;
    bool bannerShown = false;          // every card is hidden
    std::optional<QString> error;      // an empty message still shows the row

    // The first that holds: home while home is presented, the batch panel
    // while it is presented, the editor of the selected image, else home.
    static MainWindowContent choose(bool homePresented, bool batchPresented, const std::optional<QUuid>& selected,
                                    bool cardsHidden, const std::optional<QString>& errorMessage);

    friend bool operator==(const MainWindowContent&, const MainWindowContent&) = default;
};

// The main window's state, read from the controller whenever it announces
// a change, and what the window's own controls do to it.
class MainWindowModel final : public QObject {
    Q_OBJECT

public:
    explicit MainWindowModel(AppController& app, QObject* parent = nullptr);

    const MainWindowContent& content() const { return content_; }
    // The editor's image while the editor shows.
    std::shared_ptr<ImageDocument> document() const;

    // Reads the controller again; changed() only when what shows differs.
    void refresh();

    // The error row's close button.
    void dismissError();
    // The banner's button.
    void showCards();

    // The texts of the banner and the error row.
    static QString bannerText();
    static QString bannerHelp();
    static QString showCardsTitle();
    static QString dismissErrorHelp();

signals:
    void changed();

private:
    MainWindowContent read() const;

    QPointer<AppController> app_;
    MainWindowContent content_;
};
