#pragma once

#include "Document/ChangeBatch.h"
#include "Document/ContinuousClock.h"
#include "Document/ExportRequest.h"
#include "Files/Expiration.h"
#include "Files/FileVersion.h"
#include "Image/ExportResult.h"
#include "Image/ImageAsset.h"
#include "Models/EditState.h"
#include "Models/Origin.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct RecoveryRecord;

// One open image: its identity and source, the current and saved edit with
// undo and redo, the last finished export, the busy flags that views and
// background work set, and the countdown that collapses an untouched card.
// Held by std::shared_ptr in the controller's list; everything else holds it
// weakly. Main thread only; it does no file work and starts no threads.
//
// Every field is read through a getter. Fields that views show emit changed()
// once per operation, and only when a value really changed. Every flag that
// pauses the countdown (and the edit states) goes through a setter that first
// settles the countdown under the old flags, so paused time is never charged.
class ImageDocument final : public QObject {
    Q_OBJECT

public:
    static constexpr double countdownSeconds = 300;
    static constexpr int undoLimit = 100;

    // `url` becomes currentURL, `version` becomes fileVersion; the edit starts
    // at the asset's initial state and the countdown at 300 s, unpinned.
    ImageDocument(QUuid id, ImageAsset asset, QString name, std::optional<QUrl> url,
                  std::optional<FileVersion> version, Origin origin, bool requiresInitialSave,
                  ContinuousClockFunction clock = ContinuousClock::now);

    // Identity and source.
    const QUuid& id() const { return id_; }
    const ImageAsset& asset() const { return asset_; }
    const QString& name() const { return name_; }
    void setName(const QString& name);
    const std::optional<QUrl>& currentURL() const { return currentURL_; }
    void setCurrentURL(const std::optional<QUrl>& url);
    // currentURL made standard (standardizedFileURL) as a string, empty
    // without one, and its hash: kept so that finding the image open for a
    // file among thousands compares numbers rather than standardizing each
    // URL again.
    const QString& standardURLKey() const { return standardURLKey_; }
    size_t standardURLHash() const { return standardURLHash_; }
    static QString standardURLKey(const QUrl& url);
    const std::optional<QByteArray>& bookmark() const { return bookmark_; }
    void setBookmark(const std::optional<QByteArray>& bookmark);
    const std::optional<QUrl>& scopedURL() const { return scopedURL_; }
    void setScopedURL(const std::optional<QUrl>& url);
    const std::optional<FileVersion>& fileVersion() const { return fileVersion_; }
    void setFileVersion(const std::optional<FileVersion>& version);

    // The edit. The current state changes only through change, undo, redo and restore.
    const EditState& state() const { return state_; }
    const EditState& savedState() const { return savedState_; }
    void setSavedState(const EditState& state);  // advances first
    const std::vector<EditState>& undoStates() const { return undoStates_; }  // newest last
    const std::vector<EditState>& redoStates() const { return redoStates_; }  // newest last
    int revision() const { return revision_; }
    // No file of its own yet: the only copy of the image is the private one,
    // so its countdown is held until it is saved or closed.
    bool requiresInitialSave() const { return requiresInitialSave_; }
    void setRequiresInitialSave(bool value);  // advances first
    // The preview with the state's crop, turns and mirrors, marks not drawn.
    const QImage& orientedPreview() const { return orientedPreview_; }

    // The previews kept: full (the asset's preview side) while an editor may
    // show the image; otherwise only what its card shows, a resting side the
    // controller takes from the cards, so that hundreds of cards stay small.
    // The editor's previews are decoded again from the files when it next
    // shows the image.
    // Whether the asset's preview is as long as a preview of `side` of the image gets.
    bool detailed(int side = ImageAsset::previewSide) const;
    // `image` scaled down to `side` on its longer side (as it is when that small).
    static QImage restingPreview(const QImage& image, int side);
    // The export's preview is smaller than its full preview side (or `side`).
    bool resultResting(int side = ImageAsset::previewSide) const;
    // Scales the asset's, the oriented and the export's preview down to
    // `side`; nothing when they are that small already.
    void rest(int side);
    // Takes previews decoded again where they are longer than those kept: the
    // asset's, and the export's when `resultFile` is still the export's file
    // (else it is dropped).
    void detail(const QImage& preview, const QString& resultFile, const QImage& resultImage);
    // Lets every preview go, for an image whose card waits for its first
    // showing: a backlog of such cards keeps no pixels until they show, only
    // the previews compressed, which unstow brings back without decoding the
    // files again.
    void stow();
    // The previews stow let go, where they are still the document's; the
    // export's only while its file is still the export's.
    void unstow();

    // The countdown. Written only by advanceExpiration, togglePin, setEditing and restore.
    const Expiration& expiration() const { return expiration_; }
    bool countdownDisabled() const { return countdownDisabled_; }
    void setCountdownDisabled(bool value);  // advances first
    // The card's frame and its screen's frame while pinned; written only by togglePin, placePinned and restore.
    const std::optional<QRectF>& pinnedFrame() const { return pinnedFrame_; }
    const std::optional<QRectF>& pinnedScreenFrame() const { return pinnedScreenFrame_; }

    // Export.
    const std::optional<ExportResult>& result() const { return result_; }
    void setResult(const std::optional<ExportResult>& result);
    const std::optional<QString>& exportError() const { return exportError_; }
    void setExportError(const std::optional<QString>& message);
    const std::optional<QString>& inputError() const { return inputError_; }
    void setInputError(const std::optional<QString>& message);  // advances first
    const QString& notice() const { return notice_; }
    void setNotice(const QString& notice);

    // Busy flags; each setter advances first.
    bool computing() const { return computing_; }
    void setComputing(bool value);
    bool saving() const { return saving_; }
    void setSaving(bool value);
    bool copying() const { return copying_; }
    void setCopying(bool value);
    bool ocrWorking() const { return ocrWorking_; }
    void setOcrWorking(bool value);
    // Save, save as or copy asked for while the export was being made, not
    // carried out yet; each setter advances first.
    bool requested(ExportRequest request) const;
    void setRequested(ExportRequest request, bool value);
    bool anyRequested() const { return requests_ != 0; }
    // An export of the current edit is being made and no invalid entry or
    // failure stands in its way: a save or copy asked for now waits for it.
    bool exportUnderWay() const { return computing_ && !exportError_ && !inputError_; }

    // Flags of the views that hold the image; each setter advances first.
    bool hover() const { return hover_; }
    void setHover(bool value);
    bool dragging() const { return dragging_; }
    void setDragging(bool value);
    // A question about this image is up (closing it, where to save it, or
    // whether to save it before quitting): it must not run out meanwhile.
    bool questionShown() const { return questionShown_; }
    void setQuestionShown(bool value);
    // The card layout holds the countdown of a card that has never been on
    // screen (frozen layout, hidden cards, no free slot); it starts when the
    // card first shows. Each setter advances first.
    bool awaitingCard() const { return awaitingCard_; }
    void awaitCard();
    void cardShown();
    bool editorQueued() const { return editorQueued_; }
    void setEditorQueued(bool value);
    bool editing() const { return editing_; }
    // Becoming the editor's image also restarts the countdown at 300 s.
    void setEditing(bool value);
    bool batchSelected() const { return batchSelected_; }
    void setBatchSelected(bool value);
    bool batchWorking() const { return batchWorking_; }
    void setBatchWorking(bool value);

    // Run after every committed edit, undo and redo; it should hold the
    // controller and this document weakly.
    const std::function<void()>& onChange() const { return onChange_; }
    void setOnChange(std::function<void()> hook);

    const ContinuousClockFunction& clock() const { return clock_; }
    double lastTick() const { return lastTick_; }  // clock reading of the last advance

    // Commits a new edit; an edit equal to the current one does nothing.
    void change(const EditState& state);
    // Commits an edit that goes on the newest step rather than adding one
    // (one run of typing is one step); back at where that step began, the
    // step goes. Only for whoever made that step.
    void amend(const EditState& state);
    // Step back or forward; nothing when there is nothing to step to.
    void undo();
    void redo();
    // Settles the countdown up to now; true when it has run out.
    bool advanceExpiration();
    // Pins with the two frames, or unpins and forgets them; restarts the countdown.
    void togglePin(const std::optional<QRectF>& frame, const std::optional<QRectF>& screenFrame);
    // Where the card layout put the pinned card, and the screen it was put on.
    void placePinned(const QRectF& frame, const QRectF& screenFrame);
    // Recomputes orientedPreview from the state; the plain preview when that fails.
    void refreshOrientedPreview();
    // Applies a recovery entry to a freshly created document.
    void restore(const RecoveryRecord& record);

    // No file of its own yet, or an edit that is not written to it.
    bool needsSaving() const;
    // An export of exactly the current edit, none running and no invalid entry:
    // what save, copy and drag-out need.
    bool ready() const;
    // Some view or job is using the image, which pauses the countdown.
    bool interacting() const;
    // The export's preview when there is one, else the oriented preview.
    QImage image() const;
    // The card's status line: saving, pinned, unsaved before its first save,
    // countdown off, or the time left.
    QString status() const;

signals:
    void changed();
    // Becoming or ceasing to be the editor's image, after changed().
    void editingChanged(bool editing);
    // The card began or ended waiting for its first showing, after changed().
    void awaitingCardChanged();

private:
    enum class Published { no, yes };

    template <typename Value>
    void assign(Value& field, const Value& value, Published published);
    template <typename Value>
    void assignAdvancingFirst(Value& field, const Value& value, Published published);
    void setState(const EditState& state);
    void commit(const EditState& state);
    void step(std::vector<EditState>& from, std::vector<EditState>& to);
    void updateExpiration(const std::function<void(Expiration&)>& update);
    void markChanged();

    QUuid id_;
    ImageAsset asset_;
    QString name_;
    std::optional<QUrl> currentURL_;
    QString standardURLKey_;
    size_t standardURLHash_ = 0;
    std::optional<QByteArray> bookmark_;
    std::optional<QUrl> scopedURL_;
    std::optional<FileVersion> fileVersion_;
    EditState state_;
    EditState savedState_;
    bool countdownDisabled_ = false;
    Expiration expiration_;
    std::optional<QRectF> pinnedFrame_;
    std::optional<QRectF> pinnedScreenFrame_;
    std::optional<ExportResult> result_;
    std::optional<QString> exportError_;
    std::optional<QString> inputError_;
    bool computing_ = false;
    bool saving_ = false;
    bool copying_ = false;
    bool ocrWorking_ = false;
    int requests_ = 0;  // one bit per ExportRequest
    QString notice_;
    int revision_ = 0;
    bool requiresInitialSave_;
    QImage orientedPreview_;
    // A preview let go while its card waits, compressed off the main thread.
    class StowedImage;
    // What stow kept of the previews, compressed.
    struct Stowed {
        std::shared_ptr<StowedImage> preview;
        std::shared_ptr<StowedImage> result;
        QString resultFile;
        bool resultIsOriented = false;
    };
    std::optional<Stowed> stowed_;
    bool hover_ = false;
    bool awaitingCard_ = false;
    bool cardShown_ = false;
    bool dragging_ = false;
    bool questionShown_ = false;
    bool editorQueued_ = false;
    bool editing_ = false;
    bool batchSelected_ = false;
    bool batchWorking_ = false;
    std::function<void()> onChange_;
    std::vector<EditState> undoStates_;
    std::vector<EditState> redoStates_;
    ContinuousClockFunction clock_;
    double lastTick_;

    ChangeBatch changes_ {[this] { emit changed(); }};
};
