/*
 * Takes values through PropertyList::serialize and back through PropertyList::parse, in the binary
 * and the XML form, and checks that they return equal. Other cases hand parse bytes that hold no
 * list, or a list cut short. The result of parse tests false where nothing could be read.
 */
#include "Platform/PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

TEST(PropertyList, valuesSurviveBothForms)
{
    QVariantMap dict;
    dict["flag"] = true;
    dict["count"] = quint64(42);
    dict["ratio"] = 0.25;
    dict["name"] = QString("截屏");
    // The length is given because the data begins with a zero byte; taken as a C string it would
    // end there and be empty.
    dict["data"] = QByteArray("\x00\x01\x02", 3);
    dict["list"] = QVariantList{false, QString("1")};
    dict["when"] = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
    const QVariant value(dict);
    for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
        const QByteArray bytes = PropertyList::serialize(value, format);
        const auto parsed = PropertyList::parse(bytes);
        ASSERT_TRUE(parsed) << int(format);
        EXPECT_EQ(parsed->toMap(), dict) << int(format);
    }
    for (const QVariant& scalar : {QVariant(true), QVariant(false), QVariant(quint64(1)), QVariant(QString("1"))}) {
        for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
            const auto parsed = PropertyList::parse(PropertyList::serialize(scalar, format));
            ASSERT_TRUE(parsed);
            // QVariant equality converts between numeric types, so true would equal the number 1.
            // Comparing the type ids as well catches a flag that comes back as a number.
            EXPECT_EQ(parsed->typeId(), scalar.typeId());
            EXPECT_EQ(*parsed, scalar);
        }
    }
}

TEST(PropertyList, bytesThatAreNoPropertyListGiveNothing)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("1"),
        QByteArray("true"),
        QByteArray("bplist00"),
        QByteArray("<plist><true/>"),
        QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><true></false></plist>"),
        QByteArray("\xff\xfe\x00\x01garbage", 11),
        QByteArray(3000, '<'),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(PropertyList::parse(bytes)) << bytes.left(40).toStdString();
}

TEST(PropertyList, everyTruncationOfAValidListIsHandled)
{
    // Cut-short attribute values are common; no prefix may crash or read past its end.
    QVariantMap dict;
    dict["a"] = QVariantList{true, quint64(7), QString("text"), QByteArray(40, 'x')};
    for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
        const QByteArray bytes = PropertyList::serialize(dict, format);
        // Stops one byte short of the whole, which is parsed after the loop. What a prefix yields
        // is left open; the call has only to return.
        for (qsizetype length = 0; length < bytes.size(); ++length)
            (void)PropertyList::parse(bytes.left(length));
        EXPECT_TRUE(PropertyList::parse(bytes));
    }
}
