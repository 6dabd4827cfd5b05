/*
 * Builds the two engine failures from localised messages, each kept as a QString for display and
 * as UTF-8 bytes for what().
 */
#include "TextRecognition/TextRecognitionFailure.h"

#include "Localization/VorLocalization.h"

using namespace Qt::StringLiterals;

// The bytes are made from description_, which is declared first and so already holds the moved
// text.
TextRecognitionFailure::TextRecognitionFailure(QString description)
    : description_(std::move(description)), what_(description_.toUtf8()) {}

TextRecognitionFailure TextRecognitionFailure::missingLanguageData() {
    return TextRecognitionFailure(VorLocalization::text(u"找不到可用的文字识别语言数据。"_s));
}

TextRecognitionFailure TextRecognitionFailure::engineFailed() {
    return TextRecognitionFailure(VorLocalization::text(u"文字识别引擎无法读取这张图片。"_s));
}
