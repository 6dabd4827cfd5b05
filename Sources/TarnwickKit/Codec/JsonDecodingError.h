#pragma once

#include <QString>

#include <stdexcept>

// A JSON value did not have the shape a record expects. Readers throw it so
// that a record, and the file holding it, fails to read as a whole.
class JsonDecodingError : public std::runtime_error {
public:
    explicit JsonDecodingError(const QString& problem, const QString& path = {});

    // "marks[2].rect: expected [[x, y], [width, height]]", or just the problem at the top level.
    QString message() const;
    QString problem() const { return problem_; }
    QString path() const { return path_; }

    // The same failure seen from the object or array one level up.
    JsonDecodingError inside(const QString& key) const;
    JsonDecodingError inside(qsizetype index) const;

private:
    QString problem_;
    QString path_;
};
