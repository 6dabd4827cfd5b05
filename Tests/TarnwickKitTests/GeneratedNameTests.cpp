/*
 * Checks that generated file names stay within the byte limit of a folder entry.
 * GeneratedName::fitted joins a stem and a tail, shortening the stem alone, and
 * GeneratedName::fits says whether a name can be used. The limit must hold for the temporary name
 * of an atomic write as well as for the final one, so the answers are also compared with writes
 * that PosixFile really performs.
 */
#include "Files/GeneratedName.h"

#include "Platform/PosixFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The limit counts encoded bytes, not UTF-16 units: in UTF-8, 截 is one unit but three bytes.
qsizetype bytes(const QString& name) {
    return QFile::encodeName(name).size();
}

// The folder is made up and is dropped again by fileName, so just the length of the temporary's
// own name is measured.
qsizetype temporaryBytes(const QString& name) {
    return bytes(QFileInfo(PosixFile::temporaryPathBeside(u"/folder/"_s + name)).fileName());
}

// The stem's next character boundary after `position`.
qsizetype nextBoundary(const QString& stem, qsizetype position) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, stem);
    boundaries.setPosition(position);
    return boundaries.toNextBoundary();
}

}  // namespace

TEST(GeneratedName, keepsNamesThatFitAndCutsLongOnesAtACharacterBoundary) {
    const QString tail = u"-处理后.png"_s;
    struct Case {
        const char* name;
        QString stem;
        bool cut;
    };
    const std::vector<Case> cases {
        {"short", u"截图 1"_s, false},
        {"empty stem", u""_s, false},
        {"ASCII, 250 bytes", QString(250, u'a'), true},
        {"three-byte characters", u"截"_s.repeated(90), true},
        {"letters with combining accents", u"e\u0301"_s.repeated(120), true},
        {"emoji sequences", u"👩‍💻"_s.repeated(30), true},
        {"mixed widths", (u"ab截😀"_s).repeated(30), true},
    };
    for (const Case& c : cases) {
        const QString name = GeneratedName::fitted(c.stem, tail);
        EXPECT_TRUE(name.endsWith(tail)) << c.name;
        // With the tail removed, what remains must be a prefix of the stem, so characters may be
        // lost at its end but not replaced.
        const QString kept = name.chopped(tail.size());
        EXPECT_TRUE(c.stem.startsWith(kept)) << c.name;
        EXPECT_EQ(kept.size() < c.stem.size(), c.cut) << c.name;
        EXPECT_LE(bytes(name), GeneratedName::maximumBytes) << c.name;
        EXPECT_LE(temporaryBytes(name), GeneratedName::maximumBytes) << c.name;
        EXPECT_TRUE(GeneratedName::fits(name)) << c.name;
        if (c.cut) {
            // At a boundary, and as long as it may be: one more character would not fit.
            QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, c.stem);
            boundaries.setPosition(kept.size());
            EXPECT_TRUE(boundaries.isAtBoundary()) << c.name;
            EXPECT_FALSE(GeneratedName::fits(c.stem.left(nextBoundary(c.stem, kept.size())) + tail)) << c.name;
            EXPECT_GT(kept.size(), 0) << c.name;
        }
    }
}

TEST(GeneratedName, aNameFitsExactlyWhenAnAtomicWriteCanCreateIt) {
    TestHome home;
    const QString folder = home.path() + u"/out"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto writable = [&](const QString& name) {
        // A name that is too long makes the write throw; that is the expected answer for one of
        // the names below, so it becomes false instead of ending the test.
        try {
            PosixFile::writeReplacing(folder + u'/' + name, "bytes", 0644);
            return readFile(folder + u'/' + name) == "bytes";
        } catch (const std::exception&) {
            return false;
        }
    };
    qsizetype longest = 0;
    // Finds the longest accepted name by trying one more letter at a time. The bound of 300 ends
    // the search even if fits accepted everything.
    while (longest < 300 && GeneratedName::fits(QString(longest + 1, u'a'))) {
        ++longest;
    }
    ASSERT_GT(longest, 100);
    EXPECT_TRUE(writable(QString(longest, u'a')));
    // One letter more must really fail, so the limit is neither too generous nor needlessly
    // strict.
    EXPECT_FALSE(writable(QString(longest + 1, u'a')));

    for (const QString& stem : {QString(300, u'x'), u"截图"_s.repeated(60), u"e\u0301"_s.repeated(200)}) {
        EXPECT_TRUE(writable(GeneratedName::fitted(stem, u"-已处理.jpg"_s))) << stem.left(4).toStdString();
    }
}

TEST(GeneratedName, stemDropsOnlyTheLastExtensionOfTheLastComponent)
{
    // A leading dot starts a hidden name and not an extension, so .hidden stays whole; the dot in
    // folder.d belongs to another component and plays no part.
    const std::vector<std::pair<QString, QString>> cases {
        {u"shot.png"_s, u"shot"_s},
        {u"截图 1.JPEG"_s, u"截图 1"_s},
        {u"archive.tar.gz"_s, u"archive.tar"_s},
        {u".hidden"_s, u".hidden"_s},
        {u"no extension"_s, u"no extension"_s},
        {u"folder.d/page.png"_s, u"page"_s},
    };
    for (const auto& [name, stem] : cases) {
        EXPECT_EQ(GeneratedName::stem(name), stem) << name.toStdString();
    }
}
