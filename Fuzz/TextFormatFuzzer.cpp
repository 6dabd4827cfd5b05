// Formats arbitrary user-text formats against a fixed mix of arguments: the
// formatter must never read past its arguments or hand the C library a
// conversion it cannot take.
#include "Localization/TextFormat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<TextArgument> arguments = {
        TextArgument(QStringLiteral("文本")),
        TextArgument(std::numeric_limits<std::int64_t>::min()),
        TextArgument(-1.5e308),
        TextArgument(std::numeric_limits<double>::quiet_NaN()),
        TextArgument(42),
    };
    for (qsizetype count = 0; count <= arguments.size(); ++count) {
        TextFormat::format(format, arguments.mid(0, count));
    }
    return 0;
}
