#pragma once

#include "TextRecognition/TextObservation.h"

#include <QString>

#include <vector>

// The text of the observations in reading order: top to bottom, and left to
// right within a line; items of one line joined with a space, lines with a
// line feed. Observations without a reading are skipped. Pure; callable on
// any thread.
QString readingOrder(const std::vector<TextObservation>& observations);
