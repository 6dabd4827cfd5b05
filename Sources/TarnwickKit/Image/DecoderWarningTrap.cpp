#include "Image/DecoderWarningTrap.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace {

thread_local DecoderWarningTrap* activeTrap = nullptr;
std::atomic<QtMessageHandler> previousHandler{nullptr};
std::once_flag installOnce;

// libjpeg's "Premature end of JPEG file" and "Corrupt JPEG data: premature
// end of data segment" both mean that pixel data is missing. Its other
// warnings (extraneous bytes before a marker, say) come from files that are
// whole and display fine, so they do not fail a decode.
bool reportsMissingData(const QString& message) {
    return message.contains(QLatin1String("premature end"), Qt::CaseInsensitive);
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace

struct DecoderWarningTrapAccess {
    static void trigger(DecoderWarningTrap& trap) { trap.triggered_ = true; }
};

namespace {

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (activeTrap && type == QtWarningMsg && reportsMissingData(message)) {
        DecoderWarningTrapAccess::trigger(*activeTrap);
        return;
    }
    // Qt hands back its default handler when none was installed before.
    if (QtMessageHandler previous = previousHandler.load()) {
        previous(type, context, message);
    }
}

}  // namespace

DecoderWarningTrap::DecoderWarningTrap() : outer_(activeTrap) {
    std::call_once(installOnce, [] { previousHandler.store(qInstallMessageHandler(handleMessage)); });
    activeTrap = this;
}

DecoderWarningTrap::~DecoderWarningTrap() {
    activeTrap = outer_;
}
