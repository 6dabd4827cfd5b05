/*
 * Builds error paths from the inside out: each inside() call returns a new error with one more key
 * or index in front of the old path, keeping the problem text unchanged.
 */
#include "Codec/JsonDecodingError.h"

namespace {

QString describe(const QString& problem, const QString& path) {
    return path.isEmpty() ? problem : path + QStringLiteral(": ") + problem;
}

}  // namespace

JsonDecodingError::JsonDecodingError(const QString& problem, const QString& path)
    : std::runtime_error(describe(problem, path).toStdString()), problem_(problem), path_(path) {}

QString JsonDecodingError::message() const {
    return describe(problem_, path_);
}

JsonDecodingError JsonDecodingError::inside(const QString& key) const {
    // An empty path or one starting with an index needs no dot: "marks" before "[2].rect" gives
    // "marks[2].rect".
    const bool joined = path_.isEmpty() || path_.startsWith(QLatin1Char('['));
    return JsonDecodingError(problem_, key + (joined ? QString() : QStringLiteral(".")) + path_);
}

JsonDecodingError JsonDecodingError::inside(qsizetype index) const {
    const bool joined = path_.isEmpty() || path_.startsWith(QLatin1Char('['));
    return JsonDecodingError(problem_, QStringLiteral("[%1]").arg(index) + (joined ? QString() : QStringLiteral(".")) + path_);
}
