/*
 * Counts a card's remaining seconds down to 0 and carries the countdown through JSON and back.
 */
#include "Files/Expiration.h"

#include "Codec/JsonCodec.h"

#include <cmath>

Expiration::Expiration(Origin origin, double remaining)
    : remaining(remaining)
    , origin_(origin)
{
}

bool Expiration::advance(double elapsed, bool paused)
{
    // Returns before remaining is touched, so even a countdown already at 0 reports false while
    // pinned or paused.
    if (pinned || paused)
        return false;
    if (!(elapsed > 0))  // negative or not a number
        elapsed = 0;
    // With 0.5 left, a step of 2 gives -1.5, which is then raised to 0 and reported as run out.
    remaining -= elapsed;
    // Also catches a remaining time that was never a number: it runs out rather than never.
    if (!(remaining > 0))
        remaining = 0;
    return remaining <= 0;
}

QJsonObject Expiration::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("remaining"), JsonCodec::encodeNumber(remaining));
    object.insert(QStringLiteral("pinned"), pinned);
    object.insert(QStringLiteral("origin"), rawValue(origin_));
    return object;
}

Expiration Expiration::fromJson(const QJsonValue& value)
{
    const QJsonObject object = JsonCodec::decodeObject(value);
    Expiration expiration(JsonCodec::required(object, QStringLiteral("origin"), decodeOrigin),
                          JsonCodec::required(object, QStringLiteral("remaining"), JsonCodec::decodeNumber));
    // The constructor takes no pinned flag, so it is set afterwards.
    expiration.pinned = JsonCodec::required(object, QStringLiteral("pinned"), JsonCodec::decodeBool);
    return expiration;
}
