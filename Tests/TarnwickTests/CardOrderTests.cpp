/*
 * Checks the order of the open cards: insertOverlay places an id in overlayOrder by its arrival
 * number, and allOverlayIDs turns that order into the ids of the documents still open. The first
 * test files bare ids from a table, the second mixes filed, unfiled and closed documents, and the
 * third lets real imports take their numbers. Each case works on a fresh IsolatedApp, so no order
 * or counter carries over.
 */
#include "AppTestSupport.h"

#include "DocumentFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Filing {
    int card;          // index into the cards of the case
    quint64 arrival;
};

}  // namespace

TEST(CardOrder, insertKeepsTheOrderOfArrivalNumbers) {
    struct Case {
        const char* name;
        std::vector<int> unnumbered;  // cards in the order before any filing, without a number
        std::vector<Filing> filings;
        std::vector<int> expected;
    };
    const std::vector<Case> cases {
        {"numbers 3, 1, 2 filed in that order", {}, {{0, 3}, {1, 1}, {2, 2}}, {1, 2, 0}},
        {"filing again moves the card to its new number", {}, {{0, 1}, {1, 2}, {2, 3}, {0, 4}}, {1, 2, 0}},
        {"filing again with a smaller number", {}, {{0, 1}, {1, 2}, {2, 3}, {2, 0}}, {2, 0, 1}},
        {"an equal number goes after the filed card", {}, {{0, 5}, {1, 5}, {2, 4}}, {2, 0, 1}},
        {"cards without a number keep their place", {0, 1}, {{2, 7}, {3, 2}}, {0, 1, 3, 2}},
        {"the first card of a run", {}, {{0, 1}}, {0}},
    };
    for (const Case& c : cases) {
        IsolatedApp app;
        AppController& controller = app.controller();
        std::vector<QUuid> cards;
        // Four ids serve the whole table, so a card index in it must stay within 0 to 3.
        for (int index = 0; index < 4; ++index) {
            cards.push_back(QUuid::createUuid());
        }
        for (const int card : c.unnumbered) {
            // Appended directly, past insertOverlay, so these ids have no arrival number. Filed
            // cards go behind them: 2 and then 7 after cards 0 and 1.
            controller.overlayOrder.append(cards[card]);
        }
        for (const Filing& filing : c.filings) {
            controller.insertOverlay(cards[filing.card], filing.arrival);
        }
        QList<QUuid> expected;
        for (const int card : c.expected) {
            expected.append(cards[card]);
        }
        EXPECT_EQ(controller.overlayOrder, expected) << c.name;
        // Filing again must move the entry. With card 0 filed at 1 and later at 4, a second entry
        // would list the card twice.
        for (const Filing& filing : c.filings) {
            EXPECT_EQ(controller.overlayOrder.count(cards[filing.card]), 1) << c.name;
        }
    }
}

TEST(CardOrder, allOpenCardsComeInArrivalOrderThenTheUnfiledOnes) {
    IsolatedApp app;
    AppController& controller = app.controller();
    const DocumentFixtures::HandClock clock;
    std::vector<std::shared_ptr<ImageDocument>> images;
    for (int index = 0; index < 5; ++index) {
        images.push_back(DocumentFixtures::document(clock));
    }
    // Listed in the order their documents were made; B's import started after A's but finished first.
    const auto& a = images[0];
    const auto& b = images[1];
    const auto& closedWithoutRemoval = images[2];
    const auto& unfiled1 = images[3];
    const auto& unfiled2 = images[4];
    // The list has b before a, although a holds the smaller number. The two unfiled images have no
    // number and take their order from this list.
    controller.documents = {unfiled1, b, a, closedWithoutRemoval, unfiled2};
    controller.insertOverlay(b->id(), 2);
    controller.insertOverlay(a->id(), 1);
    controller.insertOverlay(closedWithoutRemoval->id(), 3);
    // Erased straight from the list and not through remove, so the entry in overlayOrder stays and
    // allOverlayIDs has to skip it.
    std::erase(controller.documents, closedWithoutRemoval);

    EXPECT_EQ(controller.allOverlayIDs(), (QList<QUuid> {a->id(), b->id(), unfiled1->id(), unfiled2->id()}));
    // A card that left the list without being removed keeps its entry, unused.
    EXPECT_TRUE(controller.overlayOrder.contains(closedWithoutRemoval->id()));
    controller.documents.clear();
    EXPECT_TRUE(controller.allOverlayIDs().isEmpty());
}

TEST(CardOrder, importsTakeTheirNumbersWhenTheyStart) {
    IsolatedApp app;
    AppController& controller = app.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    const QString first = app.home.path() + u"/first.png"_s;
    const QString second = app.home.path() + u"/second.png"_s;
    // 3,000,000 pixels against 100, so the two imports need not finish in the order they started.
    writePNG(first, 2000, 1500);
    writePNG(second, 10, 10);
    controller.openURLs({QUrl::fromLocalFile(first)}, Origin::screenshot, false, false, false);
    controller.openURLs({QUrl::fromLocalFile(second)}, Origin::screenshot, false, false, false);
    // Read before waiting for the imports: the two calls have already taken 1 and 2, and the
    // counter holds the last number given out, not the next free one.
    EXPECT_EQ(controller.nextOverlayArrival, 2u);
    ASSERT_TRUE(waitUntil([&] { return controller.importing == 0; }));
    ASSERT_EQ(controller.documents.size(), 2u);
    EXPECT_EQ(controller.overlayArrival.value(controller.documents[0]->id()), 1u);
    EXPECT_EQ(controller.overlayArrival.value(controller.documents[1]->id()), 2u);
    EXPECT_EQ(controller.allOverlayIDs(), (QList<QUuid> {controller.documents[0]->id(), controller.documents[1]->id()}));
}
