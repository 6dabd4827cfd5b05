#include "Files/GeneratedName.h"

#include "Platform/PosixFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <vector>

namespace GeneratedName {

bool fits(const QString& name) {
    if (QFile::encodeName(name).size() > maximumBytes) {
        return false;
    }
    // Asked of the writer itself, so a change of its naming is followed here.
    const QString temporary = QFileInfo(PosixFile::temporaryPathBeside(u'/' + name)).fileName();
    return QFile::encodeName(temporary).size() <= maximumBytes;
}

QString fitted(const QString& stem, const QString& tail) {
    return longestStem(stem, [&tail](const QString& cut) { return fits(cut + tail); }) + tail;
}

QString longestStem(const QString& stem, const std::function<bool(const QString& stem)>& holds) {
    if (holds(stem)) {
        return stem;
    }
    // Every place the stem may be cut, shortest first; whether a cut holds
    // only shrinks with its length, so the longest one that holds is searched.
    std::vector<qsizetype> cuts {0};
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, stem);
    for (qsizetype position = boundaries.toNextBoundary(); position > 0 && position < stem.size();
         position = boundaries.toNextBoundary()) {
        cuts.push_back(position);
    }
    qsizetype low = 0;  // cuts[0] is the empty stem
    qsizetype high = qsizetype(cuts.size()) - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (holds(stem.left(cuts[size_t(middle)]))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return stem.left(cuts[size_t(low)]);
}

QString stem(const QString& name)
{
    QString base = name.section(u'/', -1);
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0) {
        base.truncate(dot);
    }
    return base;
}

}  // namespace GeneratedName
