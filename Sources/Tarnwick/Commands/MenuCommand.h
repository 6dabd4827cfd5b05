#pragma once

// What a menu item does when chosen. The controller decides whether each is
// enabled and carries it out; the four standard editing commands go to the
// widget that has the keyboard focus.
enum class MenuCommand {
    none,  // a status line or a submenu's own item
    about,
    showSettings,
    toggleCards,
    quit,
    openPanel,
    showBatchPanel,
    showScreenshotOptions,
    saveCurrent,
    closeCurrentEditorDocument,
    saveAsCurrent,
    undoCurrent,
    redoCurrent,
    cut,
    copy,
    paste,
    selectAll,
    copyCurrent,
    openTutorial,
    openWebCaptureGuide,
    receiveRecentScreenshots,
    selectMenuDocument,  // the item's subject is an image
    openMenuVideo,       // the item's subject is a recording
};
