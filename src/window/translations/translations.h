// The window in the user's language: the compiled translations built into the program, chosen by
// the user's locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) when it starts. English needs none:
// the texts in the code are the English ones.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tessaly::app {

struct EmbeddedTranslation {
    const char* language;  // as in the file name: "de", "pt_BR", "zh_CN"
    const unsigned char* data;
    int size;
};

// The table the build generates from the .qm files (translations_data.cpp).
extern const EmbeddedTranslation kEmbedded[];
extern const int kEmbeddedCount;

// The language of ours that serves the first of `uiLanguages` (QLocale::uiLanguages' form,
// "de-DE"; the first one that any of ours serves wins), empty when none does.
QString ChooseLanguage(const QStringList& uiLanguages);

// The compiled translation of `language`, null when there is none.
const EmbeddedTranslation* FindTranslation(const QString& language);

// Every language built in.
QStringList Languages();

// Loads the translation of `language` (ours, and Qt's own for its dialogs and buttons, where the
// system has it) into the application. An empty or unknown language loads nothing. Returns the
// language loaded, or empty.
QString InstallTranslations(const QString& language);

// The user's language, as the locale says.
QString UserLanguage();

}  // namespace tessaly::app
