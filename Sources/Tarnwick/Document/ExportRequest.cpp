/*
 * Gives the localized waiting text for each export request; a value outside the enumeration falls
 * through to an empty string.
 */
#include "Document/ExportRequest.h"

#include "Localization/VorLocalization.h"

using namespace Qt::StringLiterals;

QString awaitingExportText(ExportRequest request) {
    switch (request) {
    case ExportRequest::save:
        return VorLocalization::text(u"正在生成导出结果，完成后立即保存。"_s);
    case ExportRequest::saveAs:
        return VorLocalization::text(u"正在生成导出结果，完成后立即另存为。"_s);
    case ExportRequest::copy:
        return VorLocalization::text(u"正在生成导出结果，完成后立即复制。"_s);
    }
    return {};
}
