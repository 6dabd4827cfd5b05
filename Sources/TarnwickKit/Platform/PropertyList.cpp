/*
 * Converts property lists to and from QVariant trees by way of libplist. parse picks the binary or
 * the XML reader from the bytes, and toVariant then copies the node tree recursively into Qt
 * values, so the result outlives the nodes. serialize goes the other way: fromVariant builds a
 * node tree and libplist writes it out in the chosen format. Node owns the root in both
 * directions, while strings, keys and buffers that libplist allocates are released with std::free.
 */
#include "Platform/PropertyList.h"

#include "Platform/ReferenceDate.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Deep nesting only comes from hostile input; stop well before the stack does.
constexpr int maximumDepth = 64;

// Freeing a root frees its children as well, so a Node may hold only a root, not an item borrowed
// from an array or dictionary.
struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// The XML reader of libplist accepts documents that end early or close the
// wrong element; only well-formed XML is handed to it.
bool isWellFormedXml(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    // atEnd() also turns true at the first error, so malformed input ends the loop too, and
    // hasError() then tells the two endings apart.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// Copies a node and everything below it. The root has depth 0, so nodes down to depth 64 are
// accepted; one that is deeper, or of a type without a case, makes the whole conversion fail
// rather than leave a gap.
std::optional<QVariant> toVariant(plist_t node, int depth)
{
    if (!node || depth > maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(quint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        QString text = value ? QString::fromUtf8(value) : QString();
        std::free(value);
        return QVariant(text);
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        QByteArray data = value ? QByteArray(value, qsizetype(length)) : QByteArray();
        std::free(value);
        return QVariant(data);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Plist dates count from the reference date, Qt's from 1970. 1 second and 500000
        // microseconds become (1 + referenceDateSeconds) * 1000 + 500; anything finer than a
        // millisecond is dropped.
        const qint64 ms = (qint64(seconds) + referenceDateSeconds) * 1000 + microseconds / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = toVariant(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator)
            return QVariant(map);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null value marks the end of the dictionary.
            if (!value) {
                std::free(key);
                break;
            }
            auto item = toVariant(value, depth + 1);
            const QString name = key ? QString::fromUtf8(key) : QString();
            // The name is already copied, so freeing the key before the check covers both ways on
            // from here.
            std::free(key);
            if (!item) {
                std::free(iterator);
                return std::nullopt;
            }
            map.insert(name, *item);
        }
        std::free(iterator);
        return QVariant(map);
    }
    case PLIST_UID: {
        // Comes out as a plain quint64, so a caller cannot tell it from an integer node.
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(quint64(value));
    }
    default:
        return std::nullopt;
    }
}

// The caller owns the returned tree. Each child is handed to its array or dictionary as it is
// built, so only the root needs freeing.
plist_t fromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - referenceDateSeconds * 1000;
        // Rounds down, also before the reference date, so that the fraction is never negative:
        // -1500 ms gives -2 seconds and 500000 microseconds, which toVariant reads back as -1500
        // ms.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return plist_new_date(int32_t(seconds), int32_t((ms - seconds * 1000) * 1000));
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList())
            plist_array_append_item(array, fromVariant(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value()));
        return dict;
    }
    default:
        // QString has no case of its own and arrives here; other types without a case are written
        // as their string conversion.
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

}  // namespace

namespace PropertyList {

std::optional<QVariant> parse(const QByteArray& bytes)
{
    // libplist takes 32-bit lengths, and the casts below would cut a longer size short.
    if (bytes.isEmpty() || bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    plist_t root = nullptr;
    if (plist_is_binary(bytes.constData(), uint32_t(bytes.size())))
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    else if (isWellFormedXml(bytes))
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    // The root stays null when neither reader ran or the reader failed; toVariant then returns
    // nothing, and the owner has nothing to free.
    Node owner(root);
    return toVariant(root, 0);
}

QByteArray serialize(const QVariant& value, Format format)
{
    Node root(fromVariant(value));
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::binary)
        plist_to_bin(root.get(), &out, &length);
    else
        plist_to_xml(root.get(), &out, &length);
    // The length is passed along because binary output can contain zero bytes. If libplist gives
    // no buffer, the result is empty.
    QByteArray bytes = out ? QByteArray(out, qsizetype(length)) : QByteArray();
    std::free(out);
    return bytes;
}

}  // namespace PropertyList
