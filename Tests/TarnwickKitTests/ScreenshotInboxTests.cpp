#include "ScreenshotInboxFixture.h"

TEST_F(ScreenshotInboxTest, aScreenshotWrittenSlowlyInPiecesIsReportedOnceWhenComplete)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    const QByteArray png = imageBytes("PNG", 200, 150);
    const qsizetype piece = png.size() / 4;

    writeFile(path(shotName), png.left(piece));
    for (int i = 1; i < 4; ++i) {
        awaitEvents();
        advance(0.3);
        EXPECT_TRUE(reported.empty()) << "reported after piece " << i;
        writeFile(path(shotName), png.mid(i * piece, i == 3 ? -1 : piece), QIODevice::Append);
    }
    awaitEvents();
    advance(2);
    EXPECT_EQ(reported, std::vector<QString>{shotName});
    EXPECT_GE(attempts.size(), 4u);
    // While the file kept growing, every retry came 0.35 s + 0.05 s after a failure.
    for (size_t i = 1; i + 1 < attempts.size(); ++i)
        EXPECT_LE(attempts[i].second - attempts[i - 1].second, 0.4 + 1e-6);

    // Nothing further: sweeps, renames and more events leave a known file alone.
    ASSERT_TRUE(QFile::rename(path(shotName), path("Screenshot 2024-05-01 renamed.png")));
    awaitEvents();
    advance(65);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScreenshotInboxTest, filesPresentAtStartCountByTheirCreationAgainstTheCutoff)
{
    writeFile(path("Screenshot 2024-05-01 at 09.00.00.png"), imageBytes("PNG"));
    const FileTime created = *FileIdentity::status(path("Screenshot 2024-05-01 at 09.00.00.png")).created;
    clock.setNow(realNow());

    struct Case {
        const char* label;
        std::optional<QDateTime> since;
        bool reported;
    };
    const QDateTime reference = JsonCodec::referenceDate();
    const Case cases[] = {
        {"cut-off now", std::nullopt, false},
        {"cut-off after creation", reference.addMSecs(qint64((created.secondsSinceReferenceDate() + 1) * 1000)), false},
        {"cut-off before creation", reference.addMSecs(qint64((created.secondsSinceReferenceDate() - 60) * 1000)), true},
        // The kernel stamps files from a coarser clock than the cut-off is read
        // from: a file made just after an outage began can carry a time just before it.
        {"cut-off a few ms after its stamp", reference.addMSecs(qint64((created.secondsSinceReferenceDate() + 0.004) * 1000)), true},
    };
    for (const Case& c : cases) {
        makeFreshInbox();
        inbox->start(QUrl::fromLocalFile(folder), false, c.since);
        advance(31);
        EXPECT_EQ(reported.size(), c.reported ? 1u : 0u) << c.label;
    }

    // A file that appears after the start is new whatever the cut-off.
    reported.clear();
    inbox->start(QUrl::fromLocalFile(folder), false);
    writeFile(path(shotName), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    EXPECT_EQ(reported, std::vector<QString>{shotName});
}

// The kernel stamps a file from a coarser clock than a start is read from: a
// file that comes once the watch has begun, or after the owner last looked,
// may carry a time before the start. Here the clock runs an hour ahead, so
// every file's times say it was there before. A folder of a thousand old
// files is listed off the main thread, and its listing is examined before
// the file's own event is: only the start's rule can tell the file new there.
TEST_F(ScreenshotInboxTest, aFileThatComesAsTheStartListsIsNewWhateverItsTimes)
{
    const QString staged = dir.path() + "/" + shotName;
    struct Case {
        const char* label;
        bool before;  // in the folder before the start
        bool duringStart;  // moved in once the watch has begun, before the listing
        std::optional<QSet<QString>> listedBefore;
        bool reported;
    };
    const Case cases[] = {
        {"there before the start", true, false, std::nullopt, false},
        {"moved in once watched", false, true, std::nullopt, true},
        {"there before, as the owner listed it", true, false, QSet<QString>{shotName}, false},
        {"moved in after the owner listed", true, false, QSet<QString>{}, true},
    };
    for (const bool large : {false, true}) {
        if (large) {
            for (int number = 0; number < 1000; ++number)
                writeFile(path(QStringLiteral("old-%1.png").arg(number, 4, 10, QLatin1Char('0'))), QByteArray("x"));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(large ? "beside 1,000 old files: " : "") + c.label);
            QFile::remove(path(shotName));
            writeFile(staged, imageBytes("PNG"));
            if (c.before) {
                ASSERT_TRUE(QFile::rename(staged, path(shotName)));
            }
            clock.setNow(realNow() + 3600);
            makeFreshInbox();
            reported.clear();
            inbox->onWatchBegun = [&] {
                if (c.duringStart) {
                    ASSERT_TRUE(QFile::rename(staged, path(shotName)));
                }
            };
            inbox->start(QUrl::fromLocalFile(folder), false, std::nullopt, c.listedBefore);
            if (large) {
                ASSERT_TRUE(inbox->listingAside());
                // The manual clock holds the file's own scan back until the listing is taken.
                ASSERT_TRUE(spinInboxUntil([this] { return !inbox->listingAside(); }));
            }
            // Its event is read, and examined, all the same.
            if (c.duringStart)
                awaitEvents();
            advance(31);
            EXPECT_EQ(reported.size(), c.reported ? 1u : 0u) << reportedText();
        }
    }
}

TEST_F(ScreenshotInboxTest, aFileTheApplicationIsWritingIsNeverReported)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    const QUrl url = QUrl::fromLocalFile(path(shotName));

    // Two nested brackets: the inner end marks the first file known, and the
    // file that replaces it inside the outer bracket is still not reported.
    inbox->beginWrite(url);
    inbox->beginWrite(QUrl::fromLocalFile(folder + "/./" + shotName));
    writeFile(path(shotName), imageBytes("PNG"));
    awaitEvents();
    advance(31);
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(inbox->known().contains(identityAt(path(shotName))));
    inbox->endWrite(url);
    EXPECT_TRUE(inbox->known().contains(identityAt(path(shotName))));

    writeFile(path("replacement.tmp"), imageBytes("PNG", 80, 60));
    ASSERT_TRUE(QFile::remove(path(shotName)) && QFile::rename(path("replacement.tmp"), path(shotName)));
    awaitEvents();
    advance(31);
    EXPECT_TRUE(reported.empty());
    inbox->endWrite(url);
    EXPECT_TRUE(inbox->known().contains(identityAt(path(shotName))));
    advance(61);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(attempts.empty());
}

TEST_F(ScreenshotInboxTest, aWriteBegunWhileTheFileIsBeingDecodedEndsItsTurnWithoutAReport)
{
    // Whatever the decode finds, the application's own file is neither
    // reported nor retried: its turn ends as if it had been taken.
    const std::pair<const char*, QByteArray> cases[] = {
        {"a whole image", imageBytes("PNG")},
        {"an image cut short", imageBytes("PNG").left(100)},
    };
    int number = 0;
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const QString name = QString("Screenshot 2024-05-01 at 10.00.0%1.png").arg(++number);
        const QUrl url = QUrl::fromLocalFile(path(name));
        reported.clear();
        errors.clear();
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(1);
        const size_t before = attemptCount();

        holdDecodes();
        writeFile(path(name), bytes);
        awaitEvents();
        clock.advance(ScreenshotInbox::debounceDelay);
        ASSERT_TRUE(spinInboxUntil([&] { return attemptCount() == before + 1; })) << "no decode began";
        ASSERT_TRUE(inbox->inFlight().contains(identityAt(path(name))));

        inbox->beginWrite(url);
        releaseDecodes();
        settle();
        EXPECT_TRUE(reported.empty());
        EXPECT_TRUE(inbox->inFlight().isEmpty());
        EXPECT_TRUE(inbox->known().contains(identityAt(path(name))));

        inbox->endWrite(url);
        advance(130);
        EXPECT_TRUE(reported.empty());
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(attemptCount(), before + 1);
    }
}

TEST_F(ScreenshotInboxTest, aCaptureRenamedInIsLookedAtWithoutTheDebounceAndOneBegunWaitsForIt)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    const size_t before = attemptCount();

    // Begun in place and still open: its scan waits out the debounce.
    const int fd = ::open(QFile::encodeName(path("Screenshot 2024-05-01 at 10.00.01.png")).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    awaitEvents();
    EXPECT_NEAR(*clock.nextDue(), clock.now() + ScreenshotInbox::debounceDelay, 1e-6);

    // A whole capture renamed in brings that scan forward to now.
    const QString staged = dir.path() + "/staged.png";
    writeFile(staged, imageBytes("PNG"));
    ASSERT_TRUE(QFile::rename(staged, path(shotName)));
    ASSERT_TRUE(spinInboxUntil([&] { return clock.nextDue() && *clock.nextDue() <= clock.now(); }));
    clock.advance(0);
    ASSERT_TRUE(spinInboxUntil([&] { return attemptCount() >= before + 1; })) << "no decode began";
    settle();
    EXPECT_NE(std::find(reported.begin(), reported.end(), shotName), reported.end());
    ASSERT_EQ(::close(fd), 0);
}

TEST_F(ScreenshotInboxTest, stoppingWhileAFileIsDecodedDropsThatDecode)
{
    // Stopped alone, or stopped and started again so that the same file is
    // new once more: the decode from before the stop never counts.
    int number = 0;
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "stopped and started again" : "stopped");
        const QString watched = dir.path() + QString("/watch-%1").arg(++number);
        QDir().mkpath(watched);
        const QString file = watched + "/" + shotName;
        reported.clear();
        inbox->start(QUrl::fromLocalFile(watched), false);
        advance(1);
        const size_t before = attemptCount();

        holdDecodes();
        writeFile(file, imageBytes("PNG"));
        awaitEvents();
        clock.advance(ScreenshotInbox::debounceDelay);
        ASSERT_TRUE(spinInboxUntil([&] { return attemptCount() == before + 1; })) << "no decode began";

        inbox->stop();
        if (restart) {
            const QDateTime anHourAgo = JsonCodec::dateFromSecondsSinceReferenceDate(clock.now() - 3600);
            inbox->start(QUrl::fromLocalFile(watched), false, anHourAgo);
            clock.advance(ScreenshotInbox::debounceDelay);
            EXPECT_TRUE(inbox->inFlight().contains(identityAt(file))) << "the new watch decodes the file again";
        }
        releaseDecodes();
        settle();
        // The stopped watch's decode comes back too, and is dropped.
        ASSERT_TRUE(spinInboxUntil([&] { return inbox->decodesPending() == 0; }));
        ASSERT_TRUE(deliverPosted());
        if (restart) {
            EXPECT_EQ(reported, std::vector<QString>{shotName});
            EXPECT_EQ(attemptCount(), before + 2);
            EXPECT_TRUE(inbox->known().contains(identityAt(file)));
        } else {
            EXPECT_TRUE(reported.empty());
            EXPECT_TRUE(inbox->known().isEmpty());
            EXPECT_FALSE(inbox->directory());
        }
        EXPECT_TRUE(inbox->inFlight().isEmpty());
    }
}

TEST_F(ScreenshotInboxTest, aFileCreatedExactlyAtTheCutoffIsKnown)
{
    writeFile(path(shotName), imageBytes("PNG"));
    const std::optional<FileTime> created = FileIdentity::status(path(shotName)).created;
    if (!created)
        GTEST_SKIP() << "the file system keeps no creation times";
    const double at = created->secondsSinceReferenceDate();
    // The cut-off is the moment of the start when no receivingSince is given;
    // a date carries whole milliseconds only, the clock the full time.
    const std::pair<double, bool> cases[] = {
        {at, false},
        {std::nextafter(at, -std::numeric_limits<double>::infinity()), true},
    };
    for (const auto& [cutoff, expected] : cases) {
        SCOPED_TRACE(cutoff == at ? "at the creation" : "just before it");
        makeFreshInbox();
        clock.setNow(cutoff);
        inbox->start(QUrl::fromLocalFile(folder), false);
        EXPECT_EQ(inbox->known().contains(identityAt(path(shotName))), !expected);
        advance(31);
        EXPECT_EQ(reported.size(), expected ? 1u : 0u);
    }
}

TEST_F(ScreenshotInboxTest, anImageThatIsNoScreenshotIsIgnoredUnlessAcceptAll)
{
    for (bool acceptAll : {false, true}) {
        reported.clear();
        attempts.clear();
        inbox->start(QUrl::fromLocalFile(folder), acceptAll);
        writeFile(path(QString("holiday-%1.png").arg(acceptAll)), imageBytes("PNG"));
        awaitEvents();
        advance(61);
        if (acceptAll) {
            EXPECT_EQ(reported, std::vector<QString>{"holiday-1.png"});
        } else {
            EXPECT_TRUE(reported.empty());
            EXPECT_TRUE(attempts.empty()) << "a file that is no screenshot was decoded";
            EXPECT_TRUE(inbox->known().contains(identityAt(path("holiday-0.png"))));
        }
    }
}

TEST_F(ScreenshotInboxTest, onlyVisibleRegularImageFilesAreListedInNameOrder)
{
    inbox->start(QUrl::fromLocalFile(folder), true);
    const QByteArray png = imageBytes("PNG");
    writeFile(path("c.PNG"), png);
    writeFile(path("a.Jpeg"), imageBytes("JPEG"));
    writeFile(path("b.jpg"), imageBytes("JPEG"));
    writeFile(path(".hidden.png"), png);
    writeFile(path("d.gif"), png);
    writeFile(path("e.tiff"), png);
    writeFile(path("png"), png);
    QDir().mkpath(path("f.png"));
    ASSERT_TRUE(QFile::link(path("c.PNG"), path("g.png")));
    awaitEvents();
    advance(1);
    EXPECT_EQ(reported, (std::vector<QString>{"a.Jpeg", "b.jpg", "c.PNG"}));
    // They decode side by side, in any order; only these three are decoded.
    std::vector<QString> attempted = attemptedNames();
    std::sort(attempted.begin(), attempted.end());
    EXPECT_EQ(attempted, (std::vector<QString>{"a.Jpeg", "b.jpg", "c.PNG"}));
}

TEST_F(ScreenshotInboxTest, aFileThatNeverDecodesFollowsTheBackOffAndIsGivenUpOnce)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    writeFile(path(shotName), imageBytes("PNG").left(100));
    awaitEvents();
    advance(200);

    // Each try comes at the scan its back-off ends with, a debounce later;
    // a sweep of the folder that falls inside that debounce tries it then.
    const double backOff[] = {0.4, 0.4, 0.4, 0.645, 1.0615, 1.76955, 2.973235, 5.0194995, 8.49814915};
    ASSERT_GE(attempts.size(), 15u);
    for (size_t i = 1; i < attempts.size(); ++i) {
        const double expected = i <= std::size(backOff) ? backOff[i - 1] : 10.05;
        const double interval = attempts[i].second - attempts[i - 1].second;
        EXPECT_LE(interval, expected + 1e-6) << i;
        EXPECT_GE(interval, expected - ScreenshotInbox::debounceDelay - 1e-6) << i;
    }
    // The first try after two minutes is the last.
    const double first = attempts[0].second;
    EXPECT_GE(attempts.back().second - first, ScreenshotInbox::giveUpAfter);
    EXPECT_LT(attempts[attempts.size() - 2].second - first, ScreenshotInbox::giveUpAfter);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], VorLocalization::text(QStringLiteral("%1$@：%2$@"), {shotName, ImageFailure::invalid().errorDescription()}));
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(inbox->known().contains(identityAt(path(shotName))));
}

TEST_F(ScreenshotInboxTest, renamingKeepsAFileKnownButAReplacementIsNew)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    writeFile(path(shotName), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    ASSERT_EQ(reported.size(), 1u);

    const QString renamed = "Screenshot 2024-05-01 at 11.00.00.png";
    ASSERT_TRUE(QFile::rename(path(shotName), path(renamed)));
    awaitEvents();
    advance(1);
    EXPECT_EQ(reported.size(), 1u);

    // Deleting and writing again: ext4 usually hands the freed inode to the new file.
    ASSERT_TRUE(QFile::remove(path(renamed)));
    writeFile(path(renamed), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    EXPECT_EQ(reported, (std::vector<QString>{shotName, renamed}));
}

TEST_F(ScreenshotInboxTest, aWatchStartedAgainNeverDeliversACaptureTwiceButSeesItsReplacement)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
    inbox->start(QUrl::fromLocalFile(folder), false, before);
    writeFile(path(shotName), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    ASSERT_EQ(reported, std::vector<QString>{shotName});

    // Watching another folder and coming back, with a cut-off before the
    // capture was made (as after an outage): it was delivered, so it stays so.
    const QString other = dir.path() + "/other";
    QDir().mkpath(other);
    inbox->start(QUrl::fromLocalFile(other), false);
    inbox->start(QUrl::fromLocalFile(folder), false, before);
    advance(31);
    EXPECT_EQ(reported.size(), 1u);

    // Replaced while nobody watched: a new capture, even on the same inode.
    inbox->stop();
    ASSERT_TRUE(QFile::remove(path(shotName)));
    writeFile(path(shotName), imageBytes("PNG", 120, 90));
    inbox->start(QUrl::fromLocalFile(folder), false, before);
    advance(31);
    EXPECT_EQ(reported, (std::vector<QString>{shotName, shotName}));
}

TEST_F(ScreenshotInboxTest, completionsCountOnceAndNotAfterStop)
{
    holdCompletions = true;
    inbox->start(QUrl::fromLocalFile(folder), false);
    writeFile(path(shotName), imageBytes("PNG"));
    awaitEvents();
    advance(0.1);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(inbox->inFlight().size(), 1u);

    // Failure then success: the success is a second completion and is dropped,
    // so the file is offered again after the retry delay.
    auto completion = held[0].second;
    held.clear();
    completion(std::make_exception_ptr(ImageFailure::encode()));
    completion(nullptr);
    settle();
    EXPECT_FALSE(inbox->known().contains(identityAt(path(shotName))));
    advance(0.5);
    ASSERT_EQ(reported.size(), 2u);
    ASSERT_EQ(held.size(), 1u);

    // A completion that arrives after stop belongs to the old watch.
    completion = held[0].second;
    inbox->stop();
    std::thread([completion] { completion(nullptr); }).join();
    settle();
    EXPECT_TRUE(inbox->known().isEmpty());
    EXPECT_TRUE(inbox->inFlight().isEmpty());
    EXPECT_FALSE(inbox->directory());
}

TEST_F(ScreenshotInboxTest, movingOrDeletingTheFolderReportsOnceAndStops)
{
    const QString expected = VorLocalization::text(QStringLiteral("截图目录已移动或无法访问，请重新选择目录。"));
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"moved", [this] { return QDir().rename(folder, dir.path() + "/moved"); }},
        {"deleted", [this] { return QDir(folder).removeRecursively(); }},
    };
    for (const auto& [label, change] : cases) {
        QDir().mkpath(folder);
        errors.clear();
        inbox->start(QUrl::fromLocalFile(folder), false);
        writeFile(path("note.png"), "x");
        awaitEvents();
        advance(1);
        EXPECT_TRUE(errors.empty()) << label;
        ASSERT_TRUE(change()) << label;
        ASSERT_TRUE(spinInboxUntil([this] { return !errors.empty(); })) << label;
        // Stopped, it reads no more events; none it had read is still on its way.
        ASSERT_TRUE(deliverPosted(2)) << label;
        EXPECT_EQ(errors, std::vector<QString>{expected}) << label;
        EXPECT_FALSE(inbox->directory()) << label;
        EXPECT_EQ(inbox->descriptor(), -1) << label;
        advance(31);
        EXPECT_EQ(errors.size(), 1u) << label;
    }
}

TEST_F(ScreenshotInboxTest, theOwnerMayStartAnotherWatchFromInsideTheFolderMessage)
{
    const QString second = dir.path() + "/second";
    QDir().mkpath(second);
    inbox->onError = [this, second](const QString& text) {
        errors.push_back(text);
        inbox->start(QUrl::fromLocalFile(second), false);
    };
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(spinInboxUntil([this] { return !errors.empty(); }));
    ASSERT_TRUE(deliverPosted(2));

    EXPECT_EQ(inbox->directory(), QUrl::fromLocalFile(second));
    EXPECT_GE(inbox->descriptor(), 0);
    writeFile(second + "/" + shotName, imageBytes("PNG"));
    awaitEvents();
    advance(1);
    EXPECT_EQ(reported, std::vector<QString>{shotName});
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ScreenshotInboxTest, aScanThatCannotListTheFolderReportsAndKeepsWatching)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    // Scanning before the folder's own event arrives: the listing fails.
    ASSERT_TRUE(QDir().rename(folder, dir.path() + "/elsewhere"));
    inbox->scan();
    ASSERT_EQ(errors.size(), 1u);
    const QString reason = FileError(FileError::Code::fileNoSuchFile, folder).localizedDescription();
    EXPECT_EQ(errors[0], VorLocalization::text(QStringLiteral("无法读取截图目录：%1$@"), {reason}));
    EXPECT_TRUE(inbox->directory());
    EXPECT_GE(inbox->descriptor(), 0);
}

TEST_F(ScreenshotInboxTest, aFolderThatCannotBeWatchedFailsTheStart)
{
    try {
        inbox->start(QUrl::fromLocalFile(dir.path() + "/missing"), false);
        ADD_FAILURE() << "started on a missing folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileReadNoPermission);
    }
    EXPECT_FALSE(inbox->directory());
    EXPECT_EQ(inbox->descriptor(), -1);
}

TEST_F(ScreenshotInboxTest, theSweepScansWithoutEvents)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    // On the next whole multiple of the interval, shared by every watcher.
    const double sweepAt = clock.now() + Clock::untilAligned(clock.now(), ScreenshotInbox::sweepInterval);
    advance(1);
    // No event loop runs before the sweep, so no folder event can trigger the scan.
    writeFile(path(shotName), imageBytes("PNG"));
    advance(sweepAt - clock.now() - 0.01);
    EXPECT_TRUE(attempts.empty());
    advance(0.01);
    ASSERT_FALSE(attempts.empty());
    EXPECT_DOUBLE_EQ(attempts[0].second, sweepAt);
}

TEST_F(ScreenshotInboxTest, theSweepListsAFolderOnlyForChangesItsEventsDidNotTell)
{
    // Enough old files that a listing goes off the main thread, where it shows.
    for (int number = 0; number < ScreenshotInbox::listedAsideFrom; ++number)
        writeFile(path(QString("photo-%1.png").arg(number)), "x");
    inbox->start(QUrl::fromLocalFile(folder), false);
    ASSERT_TRUE(spinInboxUntil([&] { return !inbox->listingAside(); }));
    // A capture whose events came and were examined.
    writeFile(path(shotName), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    ASSERT_EQ(reported, std::vector<QString>{shotName});
    const double eventsRead = realNow();
    const double sweepAt = clock.now() + Clock::untilAligned(clock.now(), ScreenshotInbox::sweepInterval);
    advance(sweepAt - clock.now());
    EXPECT_FALSE(inbox->listingAside()) << "listed again for a change its events told";

    // A change whose events are not read before the next sweep: only a listing tells.
    ASSERT_TRUE(waitUntil([&] { return realNow() > eventsRead + 2 * ScreenshotInbox::fileTimeTolerance; }));
    writeFile(path("Screenshot 2024-05-01 at 10.00.09.png"), imageBytes("PNG"));
    advance(ScreenshotInbox::sweepInterval);
    EXPECT_TRUE(inbox->listingAside()) << "a change no event told was not listed";
}

TEST_F(ScreenshotInboxTest, releasingTheInboxWhileDecodingIsSafe)
{
    inbox->start(QUrl::fromLocalFile(folder), true);
    for (int i = 0; i < 5; ++i)
        writeFile(path(QString("%1.png").arg(i)), imageBytes("PNG", 400, 300));
    awaitEvents();
    clock.advance(0.05);
    // Gone, the inbox has joined its decode thread: what the decodes posted
    // is all there, and must find nothing.
    inbox.reset();
    ASSERT_TRUE(deliverPosted(2));
    EXPECT_TRUE(reported.empty());
}

TEST(ScreenshotInboxValues, retryDelaysAndFingerprints)
{
    const double delays[] = {0.35, 0.595, 1.0115, 1.71955, 2.923235, 4.9694995, 8.44814915, 10, 10};
    for (int n = 0; n < int(std::size(delays)); ++n)
        EXPECT_NEAR(ScreenshotInbox::retryDelay(n), delays[n], 1e-9) << n;

    QTemporaryDir dir;
    const QString file = dir.path() + "/a.png";
    writeFile(file, "12345");
    const std::pair<timespec, const char*> cases[] = {
        {{1700000000, 0}, "5:721692800.0"},
        {{1700000000, 250000000}, "5:721692800.25"},
        {{978307200, 1}, "5:0.000000001"},
    };
    for (const auto& [time, expected] : cases) {
        const timespec times[2] = {time, time};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        EXPECT_EQ(ScreenshotInbox::fingerprint(QUrl::fromLocalFile(file)), QString(expected));
    }
    EXPECT_FALSE(ScreenshotInbox::fingerprint(QUrl::fromLocalFile(dir.path() + "/missing.png")));
}

TEST_F(ScreenshotInboxTest, aRunEndedMidBurstHandsItsUndeliveredCapturesToTheNextStart)
{
    const auto name = burstName;
    writeFile(path(name(0)), imageBytes("PNG"));
    // Made clearly before the run, beyond what the coarse file clock blurs.
    const double made = FileIdentity::status(path(name(0))).created->secondsSinceReferenceDate();
    ASSERT_TRUE(waitUntil([&] { return realNow() > made + 2 * ScreenshotInbox::fileTimeTolerance; }));

    struct Case {
        const char* label;
        bool killed;
        bool sameLedger;
        std::vector<QString> reported;
    };
    // A capture made once the run had ended is the folder's past, unless the
    // run never said when it ended.
    const Case cases[] = {
        {"the next start", false, true, {name(2), name(3)}},
        {"the next start after a run that was killed", true, true, {name(2), name(3), name(4)}},
        {"a start without the ledger", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(path(name(4)));
        for (int second = 1; second <= 3; ++second)
            QFile::remove(path(name(second)));
        QFile::remove(ledgerPath());
        makeInbox();
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(1);
        // A burst of three; only the first is delivered before the run ends.
        ASSERT_NO_FATAL_FAILURE(heldBurstOfThree());
        ASSERT_NO_FATAL_FAILURE(deliverHeld(1));
        clock.setNow(realNow());
        endRun(c.killed);
        const double ended = realNow();
        ASSERT_TRUE(waitUntil([&] { return realNow() > ended + 2 * ScreenshotInbox::fileTimeTolerance; }));
        writeFile(path(name(4)), imageBytes("PNG"));

        makeInbox(c.sameLedger ? QString() : dir.path() + "/fresh-" + QString::number(int(c.killed)) + ".sqlite");
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        advance(31);
        EXPECT_EQ(reported, c.reported) << reportedText();
    }
}

TEST_F(ScreenshotInboxTest, aCaptureGivenUpBecauseTheReceiverCouldNotWriteIsTriedAgain)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    bool diskFull = true;
    inbox->onImage = [&](const QUrl& url, ScreenshotInbox::Completion completion) {
        reported.push_back(QFileInfo(url.toLocalFile()).fileName());
        completion(diskFull ? std::make_exception_ptr(FileError::writing(ENOSPC, dir.path() + "/originals/A.image"))
                            : nullptr);
    };
    writeFile(path(shotName), imageBytes("PNG"));
    writeFile(path("Screenshot 2024-05-01 at 10.00.09.png"), QByteArray("not an image"));
    awaitEvents();
    for (int step = 0; step < 140; ++step)
        advance(1);
    ASSERT_EQ(errors.size(), 2u) << "both are given up after 120 s";
    EXPECT_TRUE(inbox->hasDeferred());
    // The broken file is given up for good; the capture stays to be delivered.
    const auto held = ledger->files(QDir::cleanPath(folder));
    EXPECT_EQ(held.value(identityAt(path(shotName))).dealtWith, false);
    EXPECT_EQ(held.value(identityAt(path("Screenshot 2024-05-01 at 10.00.09.png"))).dealtWith, true);
    ASSERT_TRUE(held.contains(identityAt(path(shotName))));

    diskFull = false;
    reported.clear();
    inbox->retryDeferred();
    advance(1);
    EXPECT_EQ(reported, std::vector<QString>{shotName});
    EXPECT_FALSE(inbox->hasDeferred());
    advance(31);
    EXPECT_EQ(reported, std::vector<QString>{shotName});
}

TEST_F(ScreenshotInboxTest, everyImageSkippedForGoodIsReportedOnceWithItsReason)
{
    std::vector<std::pair<QString, QString>> skipped;
    inbox->onSkipped = [&](const QString& name, const QString& reason) { skipped.emplace_back(name, reason); };
    inbox->start(QUrl::fromLocalFile(folder), true);
    advance(1);

    writeFile(dir.path() + "/elsewhere.png", imageBytes("PNG"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + "/elsewhere.png").constData(),
                        QFile::encodeName(path("linked.png")).constData()), 0);
    const QByteArray latin1Name = QFile::encodeName(folder) + "/caf\xe9.png";
    const int descriptor = ::open(latin1Name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(descriptor, 0);
    // The temporary folder removes only what it can name in Unicode.
    const auto removeLatin1 = qScopeGuard([&] { ::unlink(latin1Name.constData()); });
    const QByteArray bytes = imageBytes("PNG");
    ASSERT_EQ(::write(descriptor, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(descriptor);
    writeFile(path("broken.png"), QByteArray("not an image"));
    writeFile(path("notes.txt"), QByteArray("not an image by name"));
    awaitEvents();
    for (int step = 0; step < 130; ++step)
        advance(1);

    const std::vector<std::pair<QString, QString>> expected {
        {"linked.png", VorLocalization::text(QStringLiteral("这是一个链接，不是图片文件本身"))},
        {QString::fromUtf8("caf\xef\xbf\xbd.png"), VorLocalization::text(QStringLiteral("文件名不是有效的 UTF-8，无法按名称打开"))},
        {"broken.png", ImageFailure::invalid().errorDescription()},
    };
    EXPECT_EQ(skipped, expected);
    EXPECT_TRUE(reported.empty());
}

TEST_F(ScreenshotInboxTest, aBurstIsHandedOnAFewAtATimeAndACaptureMadeMeanwhileGoesAheadOfItsRest)
{
    const auto name = [](int number) {
        return QString("Screenshot 2024-05-01 at 10.%1.%2.png").arg(number / 60, 2, 10, QChar('0')).arg(number % 60, 2, 10, QChar('0'));
    };
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);

    // The receiver is still busy with every capture handed to it.
    holdCompletions = true;
    const int burst = int(ScreenshotInbox::maximumInFlight) + 8;
    for (int number = 0; number < burst; ++number)
        writeFile(path(name(number)), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    ASSERT_EQ(reported.size(), size_t(ScreenshotInbox::maximumInFlight)) << "the rest of the burst waits its turn";
    EXPECT_EQ(reported.front(), name(0));

    const QString late = QStringLiteral("Screenshot 2024-05-01 at 11.00.00.png");
    writeFile(path(late), imageBytes("PNG"));
    awaitEvents();
    advance(1);
    EXPECT_EQ(reported.size(), size_t(ScreenshotInbox::maximumInFlight)) << "no room yet";

    // The first capture the receiver is done with makes room for the late one.
    held.front().second(nullptr);
    held.erase(held.begin());
    ASSERT_TRUE(spinInboxUntil([&] { return reported.size() == size_t(ScreenshotInbox::maximumInFlight) + 1; }));
    EXPECT_EQ(reported.back(), late);

    // The rest of the burst follows in its order, each capture once.
    ASSERT_TRUE(spinInboxUntil([&] {
        for (auto& [identity, completion] : std::exchange(held, {}))
            completion(nullptr);
        return reported.size() == size_t(burst) + 1 && inbox->inFlight().isEmpty();
    }));
    std::vector<QString> expected;
    for (int number = 0; number < int(ScreenshotInbox::maximumInFlight); ++number)
        expected.push_back(name(number));
    expected.push_back(late);
    for (int number = int(ScreenshotInbox::maximumInFlight); number < burst; ++number)
        expected.push_back(name(number));
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(inbox->known().size(), burst + 1);
}

// A burst of thousands named by its events is examined a few hundred a turn,
// so that the main thread answers between them, the first by name first.
TEST_F(ScreenshotInboxTest, aBurstNamedByItsEventsIsExaminedAFewHundredATurnTheFirstByNameFirst)
{
    clock.setNow(realNow());
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);

    const int burst = int(3 * ScreenshotInbox::examinedPerTurn) + 7;
    const QString staging = dir.path() + "/staging";
    ASSERT_TRUE(QDir().mkpath(staging));
    const QByteArray png = imageBytes("PNG", 8, 6);
    QStringList names;
    // Made from the last name to the first: the order comes from the names.
    for (int number = burst - 1; number >= 0; --number) {
        names.prepend(QString("Screenshot 2024-05-02 at %1.png").arg(number, 5, 10, QChar('0')));
        writeFile(staging + "/" + names.front(), png);
    }
    for (const QString& name : std::as_const(names))
        ASSERT_TRUE(QFile::rename(staging + "/" + name, path(name)));

    std::vector<qsizetype> knownAtTurns;
    inbox->onTurnTaken = [&] {
        const qsizetype known = inbox->known().size();
        knownAtTurns.push_back(known);
        for (qsizetype index = 0; index < names.size(); ++index) {
            ASSERT_EQ(inbox->known().contains(identityAt(path(names[index]))), index < known) << names[index].toStdString();
        }
    };
    awaitEvents();
    ASSERT_TRUE(spinInboxUntil([&] {
        clock.advance(0.01);
        return inbox->known().size() == burst && attemptCount() == size_t(burst);
    }, 120000));
    ASSERT_GE(knownAtTurns.size(), 3u);
    qsizetype before = 0;
    for (const qsizetype known : knownAtTurns) {
        EXPECT_LE(known - before, qsizetype(ScreenshotInbox::examinedPerTurn));
        before = known;
    }
    std::vector<QString> sorted(names.cbegin(), names.cend());
    std::vector<QString> attempted = attemptedNames();
    std::sort(attempted.begin(), attempted.end());
    EXPECT_EQ(attempted, sorted) << "every capture once";
}

TEST_F(ScreenshotInboxTest, aLargeFolderListedOffTheMainThreadGivesEveryCaptureOnceAndNeverTheApplicationsOwnFile)
{
    inbox->start(QUrl::fromLocalFile(folder), false);
    advance(1);
    // Enough files that their listing goes off the main thread on any file system.
    const QByteArray png = imageBytes("PNG", 8, 6);
    std::vector<QString> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back(QStringLiteral("Screenshot 2024-05-01 at 10.%1.%2.png")
                               .arg(i / 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0')));
        writeFile(path(expected.back()), png);
    }
    inbox->scan();
    ASSERT_TRUE(inbox->listingAside());
    // While the listing is under way: a file the application writes, which the
    // listing may or may not see, and a capture that a scan asked for now must find.
    const QUrl own = QUrl::fromLocalFile(path("Screenshot 2024-05-02 at 09.00.00.png"));
    inbox->beginWrite(own);
    writeFile(own.toLocalFile(), png);
    inbox->endWrite(own);
    const QString late = QStringLiteral("Screenshot 2024-05-02 at 10.00.00.png");
    writeFile(path(late), png);
    inbox->scan();
    expected.push_back(late);
    const auto worked = [this] {
        return spinInboxUntil([this] { return !inbox->listingAside() && inbox->inFlight().isEmpty() && inbox->waitingCount() == 0; },
                         120000);
    };
    ASSERT_TRUE(worked());
    // Later listings, the folder's events and a sweep among them, take nothing again.
    inbox->scan();
    ASSERT_TRUE(worked());
    advance(ScreenshotInbox::sweepInterval + 1);
    ASSERT_TRUE(worked());

    std::vector<QString> received = reported;
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(errors.empty());
}
