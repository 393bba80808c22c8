#include "window/translations/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tessaly::app {
namespace {

QString LanguagePart(const QString& name) { return name.section(QLatin1Char('_'), 0, 0); }

}  // namespace

QStringList Languages() {
    QStringList all;
    for (int i = 0; i < kEmbeddedCount; ++i) all << QString::fromLatin1(kEmbedded[i].language);
    return all;
}

const EmbeddedTranslation* FindTranslation(const QString& language) {
    for (int i = 0; i < kEmbeddedCount; ++i) {
        if (language == QLatin1String(kEmbedded[i].language)) return &kEmbedded[i];
    }
    return nullptr;
}

QString ChooseLanguage(const QStringList& uiLanguages) {
    const QStringList ours = Languages();
    for (const QString& entry : uiLanguages) {
        const QLocale locale(entry);
        // English (or no language at all) before any of ours: the texts as written.
        if (locale.language() == QLocale::English || locale.language() == QLocale::C) return {};
        const QString name = locale.name();  // "de_DE", "pt_BR", "zh_CN"
        if (ours.contains(name)) return name;
        // Simplified Chinese does not serve a reader of the traditional characters.
        if (locale.language() == QLocale::Chinese && locale.script() == QLocale::TraditionalHanScript) continue;
        for (const QString& language : ours) {
            if (LanguagePart(language) == LanguagePart(name)) return language;
        }
    }
    return {};
}

QString UserLanguage() { return ChooseLanguage(QLocale::system().uiLanguages()); }

QString InstallTranslations(const QString& language) {
    const EmbeddedTranslation* ours = FindTranslation(language);
    auto* app = QCoreApplication::instance();
    if (ours == nullptr || app == nullptr) return {};
    auto* translator = new QTranslator(app);
    if (!translator->load(ours->data, ours->size)) {
        delete translator;
        return {};
    }
    QCoreApplication::installTranslator(translator);
    // Qt's own texts (the buttons of message boxes, the file dialogs), where the system has them.
    auto* qt = new QTranslator(app);
    if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    return language;
}

}  // namespace tessaly::app
