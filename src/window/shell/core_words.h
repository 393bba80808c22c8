// The core's texts in the user's language. The procedures and the link speak English, as the
// command line must; the window puts what they hand it (status texts, message boxes, the
// pictures' texts) into the user's language here, looking each up by its English form, as Qt's
// own translations do. A composed text (a file name or a number in it) is recognised by its
// English pattern and put together again from the translated pattern. A text that is not known,
// or not translated, comes back exactly as it was.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tessaly::app {

// The translation context of the core's texts in the .ts files.
inline constexpr const char* kCoreWordsContext = "CoreWords";

QString CoreWords(const QString& english);
QString CoreWords(const std::string& utf8);

// Every English text and pattern known (patterns with %1, %2...), for the tests.
std::vector<QString> CoreWordsSources();

}  // namespace tessaly::app
