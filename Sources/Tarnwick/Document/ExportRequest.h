#pragma once

#include <QString>

// What the user can ask of an image's export before it is ready: the
// controller remembers the request and carries it out once the export is.
enum class ExportRequest { save, saveAs, copy };

// What the image's notice and the button of a waiting request say.
QString awaitingExportText(ExportRequest request);
