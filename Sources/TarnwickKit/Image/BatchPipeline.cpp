#include "Image/BatchPipeline.h"

#include "Image/ImageFailure.h"
#include "Image/ImagePipeline.h"
#include "Localization/VorLocalization.h"

#include <algorithm>

namespace {

// The last path component without its extension; a leading dot starts a
// name, not an extension.
QString baseNameOf(const QString& name) {
    QString component = name;
    while (component.size() > 1 && component.endsWith(QLatin1Char('/'))) {
        component.chop(1);
    }
    component = component.mid(component.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? component.left(dot) : component;
}

}  // namespace

namespace BatchPipeline {

BatchOutput process(const BatchInput& input, const BatchSettings& settings, const CancellationQuery& cancelled) {
    if (settings.maximumWidth < 1) {
        throw ImageFailure::invalidWidth();
    }
    const ImageAsset& asset = input.asset();
    EditState state = input.state();
    // Never wider than the image's own edit asks for, nor than its crop.
    state.setOutputWidth(std::min(state.outputWidth, settings.maximumWidth), asset.width, asset.height);
    switch (settings.format) {
    case BatchFormatChoice::original:
        state.format = asset.format;
        break;
    case BatchFormatChoice::png:
        state.format = ImageFormat::png;
        break;
    case BatchFormatChoice::jpeg:
        state.format = ImageFormat::jpeg;
        break;
    }
    state.byteLimit = settings.byteLimit;

    ExportResult result = settings.allowFurtherResize ? ImagePipeline::smallerResult(asset, state, cancelled)
                                                      : ImagePipeline::render(asset, state, cancelled);

    const QString baseName = baseNameOf(input.name());
    const QString name =
        VorLocalization::text(QStringLiteral("%1$@-批量.%2$@"), {baseName, fileExtension(result.state.format)});
    return BatchOutput(input.id(), name, std::move(result));
}

}  // namespace BatchPipeline
