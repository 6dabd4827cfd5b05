#pragma once

#include "Models/Origin.h"

#include <QJsonObject>
#include <QJsonValue>

// The auto-dismiss countdown of one card. A pinned card never counts down.
struct Expiration {
    Expiration(Origin origin, double remaining);

    double remaining = 0;  // seconds left; never below 0 after an advance
    bool pinned = false;

    Origin origin() const { return origin_; }

    // Counts `elapsed` seconds down unless pinned or paused (a negative or
    // undefined step counts as 0). True when the countdown has run out; a
    // pinned or paused countdown never runs out.
    bool advance(double elapsed, bool paused);

    // {"remaining", "pinned", "origin"}, all three required when read;
    // fromJson throws JsonDecodingError otherwise.
    QJsonObject toJson() const;
    static Expiration fromJson(const QJsonValue& value);

private:
    Origin origin_;
};
