#pragma once

// The steps of start-up once the event loop runs, in the order they run.
enum class StartupStep {
    applyAppearance,
    createFolders,
    prepareChromeExtension,
    buildMenusAndStatusItem,
    restoreCardsHidden,
    recoverThumbnailLease,
    connectWatchers,
    listLeftoverCaptures,
    startWebInbox,
    restoreRecovery,
    openLeftoverCaptures,
    markLaunched,
    startIsolatedReceiving,
    refreshVideoReceiving,
    observeActivityAndStartClock,
    openLaunchFiles,
    cleanOldTransfers,
};
