/*
 * Gives each failure kind a localised message, looked up once for what() and again on each
 * errorDescription() call.
 */
#include "Video/VideoFailure.h"

#include "Localization/VorLocalization.h"

VideoFailure::VideoFailure(Kind kind) : kind_(kind) {
    // what() cannot allocate, so the message is made once here.
    what_ = errorDescription().toUtf8();
}

QString VideoFailure::errorDescription() const {
    switch (kind_) {
    case Kind::incomplete:
        return VorLocalization::text(QStringLiteral("录屏文件尚未写完或无法读取。"));
    case Kind::unrelated:
        return VorLocalization::text(QStringLiteral("不是 macOS 系统录屏。"));
    case Kind::missing:
        return VorLocalization::text(QStringLiteral("录屏文件已移动或不存在。"));
    case Kind::changed:
        return VorLocalization::text(QStringLiteral("录屏文件仍在写入或已被替换。"));
    case Kind::leaseNotReady:
        return VorLocalization::text(QStringLiteral("Vorlane 尚未完成系统缩略图接管。"));
    }
    // The switch has no default label, so compilers can warn about a new Kind without a case; a
    // value outside the enumerators gets the incomplete text.
    return VorLocalization::text(QStringLiteral("录屏文件尚未写完或无法读取。"));
}
