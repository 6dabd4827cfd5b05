/*
 * Applies a batch job's settings to one image's edit state, renders the image and names the copy.
 * The work is done on a copy of the input's state, so the input itself stays unchanged. The
 * render's own result then supplies the format that picks the name's extension.
 */
#include "Image/BatchPipeline.h"

#include "Files/GeneratedName.h"

#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/VorLocalization.h"

#include <algorithm>

namespace {

// The last path component without its extension; a leading dot starts a
// name, not an extension.
QString baseNameOf(const QString& name) {
    QString component = name;
    // Trailing slashes go first, so "a/b.png/" gives "b" and not an empty name. Only the last dot
    // counts: "a.tar.gz" gives "a.tar", while ".png" has its dot at 0 and stays whole.
    while (component.size() > 1 && component.endsWith(QLatin1Char('/'))) {
        component.chop(1);
    }
    component = component.mid(component.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? component.left(dot) : component;
}

}  // namespace

namespace BatchPipeline {

BatchOutput process(const BatchInput& input, const BatchSettings& settings, const CancellationQuery& cancelled,
                    QImage decoded) {
    if (settings.maximumWidth < 1) {
        throw ImageFailure::invalidWidth();
    }
    const ImageAsset& asset = input.asset();
    EditState state = input.state();
    // Never wider than the image's own edit asks for, nor than its crop.
    state.setOutputWidth(std::min(state.outputWidth, settings.maximumWidth), asset.width, asset.height);
    switch (settings.format) {
    case BatchFormatChoice::original:
        state.format = input.originalFormat();
        break;
    case BatchFormatChoice::png:
        state.format = ImageFormat::png;
        break;
    case BatchFormatChoice::jpeg:
        state.format = ImageFormat::jpeg;
        break;
    }
    state.byteLimit = settings.byteLimit;

    ExportResult result = settings.allowFurtherResize
                              ? ImagePipeline::smallerResult(asset, state, cancelled, decoded)
                              : ImagePipeline::render(asset, state, cancelled, std::move(decoded));

    // The format must be read before `result` is moved from in the return below.
    QString name = outputName(input.name(), result.state.format);
    return BatchOutput(input.id(), std::move(name), std::move(result));
}

QString outputName(const QString& name, ImageFormat format) {
    const QString extension = fileExtension(format);
    const auto named = [&extension](const QString& base) {
        return VorLocalization::text(QStringLiteral("%1$@-批量.%2$@"), {base, extension});
    };
    // Five nines take as much room as "-9999". They are only measured with the name and never
    // become part of the one returned.
    const QString reserve(uniquenessReserve, QLatin1Char('9'));
    const QString base = GeneratedName::longestStem(
        baseNameOf(name), [&](const QString& cut) { return GeneratedName::fits(named(cut) + reserve); });
    return named(base);
}

}  // namespace BatchPipeline
