/*
 * Builds the errors of image work together with the text a user sees for each. Construction ends
 * by turning the kind and its details into a message through errorDescription and keeping the
 * UTF-8 bytes for what(). A later change to a field the message reads therefore needs the stored
 * bytes made again, as the limit factory does.
 */
#include "Image/ImageFailure.h"

#include "Localization/TextFormat.h"
#include "Localization/VorLocalization.h"

ImageFailure::ImageFailure(Kind kind) : ImageFailure(kind, 0, 0, QString()) {}

ImageFailure::ImageFailure(Kind kind, std::int64_t smallestBytes, std::int64_t limitBytes, QString reason)
    : kind_(kind), smallestBytes_(smallestBytes), limitBytes_(limitBytes), reason_(std::move(reason)) {
    // what() cannot allocate, so the message is made once here.
    what_ = errorDescription().toUtf8();
}

// The shared constructor has already stored a message by the time the flag can be set, and that
// one advises choosing JPEG.
ImageFailure ImageFailure::limit(std::int64_t smallestBytes, std::int64_t limitBytes, bool jpegChosen) {
    ImageFailure failure(Kind::limit, smallestBytes, limitBytes, QString());
    if (jpegChosen) {
        // Set before the rebuild, because errorDescription picks its text by this flag.
        failure.jpegChosen_ = true;
        failure.what_ = failure.errorDescription().toUtf8();
    }
    return failure;
}

ImageFailure ImageFailure::recovery(const QString& reason) {
    return ImageFailure(Kind::recovery, 0, 0, reason);
}

QString ImageFailure::errorDescription() const {
    switch (kind_) {
    case Kind::unsupported:
        return VorLocalization::text(QStringLiteral("目前支持 PNG 和 JPEG 图片。请先将其他格式转换后打开。"));
    case Kind::invalid:
        return VorLocalization::text(QStringLiteral("图片无法读取，可能尚未写入完成或文件已损坏。"));
    case Kind::tooLarge:
        return VorLocalization::text(QStringLiteral("图片过大。当前支持不超过 8000 万像素、160 MB 的图片。"));
    case Kind::invalidWidth:
        return VorLocalization::text(QStringLiteral("宽度需为 1 到原始宽度之间的整数。"));
    case Kind::invalidLimit:
        return VorLocalization::text(QStringLiteral("文件上限需为正整数，且不超过 100 MB。"));
    case Kind::encode:
        return VorLocalization::text(QStringLiteral("图片编码失败，原图与编辑内容已保留。"));
    case Kind::changed:
        return VorLocalization::text(QStringLiteral("原文件已被其他程序修改或替换。请另存为，避免覆盖新的内容。"));
    case Kind::missing:
        return VorLocalization::text(QStringLiteral("原文件已移动或不存在，请另存为。"));
    case Kind::limit:
        if (jpegChosen_) {
            return VorLocalization::text(QStringLiteral("当前尺寸最小约 %1$@，无法压到 %2$@。可进一步缩小或放宽上限。"),
                                         {bytes(smallestBytes_), bytes(limitBytes_)});
        }
        return VorLocalization::text(
            QStringLiteral("当前尺寸最小约 %1$@，无法压到 %2$@。可进一步缩小、选择 JPEG 或放宽上限。"),
            {bytes(smallestBytes_), bytes(limitBytes_)});
    case Kind::recovery:
        return VorLocalization::text(QStringLiteral("草稿恢复数据无法保存：%1$@。请保存图片后再退出。"), {reason_});
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new kind lacks a message.
    return VorLocalization::text(QStringLiteral("图片编码失败，原图与编辑内容已保留。"));
}

QString ImageFailure::bytes(std::int64_t count) {
    // Formatted in the C locale and never looked up: "KB" and "MB" read the same in every language.
    if (count < 1'000'000) {
        // The unit is chosen before rounding, so 999,999 bytes reads "1000.0 KB" while 1,000,000
        // reads "1.00 MB".
        return TextFormat::format(QStringLiteral("%.1f KB"), {double(count) / 1000.0});
    }
    return TextFormat::format(QStringLiteral("%.2f MB"), {double(count) / 1'000'000.0});
}
