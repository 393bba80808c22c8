// Every window text in every language: the .ts files finished, their arguments and file
// patterns kept; the core's own texts recognised and put into each language; English as
// written; and the user's locale served by the right language.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

#include <memory>
#include <string>
#include <vector>

#include "firmware/firmware_texts.h"
#include "history/history_texts.h"
#include "link/device_identity.h"
#include "link/usb_api.h"
#include "window/app/tessaly_app.h"
#include "window/shell/core_words.h"
#include "window/translations/translations.h"
#include "window_test_main.h"

namespace tessaly::app {
namespace {

QStringList LanguagesBuilt() { return QString::fromLatin1(TESSALY_LANGUAGES).split(QLatin1Char(',')); }

struct Entry {
    QString context, source, translation, type;
};

std::vector<Entry> ReadTs(const QString& path) {
    std::vector<Entry> entries;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("name")) context = xml.readElementText();
        if (xml.name() == QLatin1String("message")) entry = Entry{context, {}, {}, {}};
        if (xml.name() == QLatin1String("source")) entry.source = xml.readElementText();
        if (xml.name() == QLatin1String("translation")) {
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            entry.translation = xml.readElementText();
            entries.push_back(entry);
        }
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return entries;
}

QSet<QString> Matches(const QString& pattern, const QString& text) {
    QSet<QString> found;
    for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext();) found.insert(it.next().captured(0));
    return found;
}

// Loads a language's compiled translation into the application for the life of the object.
class Language {
public:
    explicit Language(const QString& language) {
        const EmbeddedTranslation* built = FindTranslation(language);
        EXPECT_NE(built, nullptr) << language.toStdString();
        if (built == nullptr || !m_translator.load(built->data, built->size)) return;
        m_loaded = QCoreApplication::installTranslator(&m_translator);
    }
    ~Language() {
        if (m_loaded) QCoreApplication::removeTranslator(&m_translator);
    }
    bool Loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

TEST(TranslationsTest, EveryLanguageIsBuiltIn) { EXPECT_EQ(Languages(), LanguagesBuilt()); }

// A finished, non-empty translation for every text, with the same arguments, and a file filter's
// pattern as it was: the dialog matches files by it.
TEST(TranslationsTest, EveryEntryIsFinishedAndKeepsItsArgumentsAndPatterns) {
    const QString kArguments = QStringLiteral("%[1-9]"), kPatterns = QStringLiteral("\\(\\*[^)]*\\)");
    size_t perLanguage = 0;
    for (const QString& language : LanguagesBuilt()) {
        SCOPED_TRACE(language.toStdString());
        const std::vector<Entry> entries = ReadTs(QStringLiteral(TESSALY_TS_DIR "/tessaly_%1.ts").arg(language));
        if (perLanguage == 0) perLanguage = entries.size();
        EXPECT_EQ(entries.size(), perLanguage) << "every language holds the same texts";
        for (const Entry& e : entries) {
            SCOPED_TRACE((e.context + QStringLiteral(": ") + e.source).toStdString());
            EXPECT_TRUE(e.type.isEmpty()) << e.type.toStdString();
            EXPECT_FALSE(e.translation.trimmed().isEmpty());
            EXPECT_EQ(Matches(kArguments, e.translation), Matches(kArguments, e.source));
            EXPECT_EQ(Matches(kPatterns, e.translation), Matches(kPatterns, e.source));
        }
    }
    EXPECT_GE(perLanguage, 80u);
}

// The core's texts as the core itself makes them, with names and numbers in them.
std::vector<std::string> CoreTexts() {
    DeviceIdentity identity;
    identity.bytes[0] = kIdentityMarker;
    identity.bytes[1] = 0x1f;
    for (size_t i = 0; i < 6; ++i) identity.bytes[2 + i] = static_cast<uint8_t>("AB1234"[i]);
    return {
        kNotConnectedText,
        ConnectedStatusText(identity),
        kNoUsbLibraryText,
        history::kTextWaiting,
        std::string(history::kTextReceivingPrefix) + "42%",
        history::kTextExportNotFound,
        history::kTextImageNotFound,
        history::kCaptionError,
        history::kTextAllocFailed,
        history::kTextSendFailed,
        history::kTextReceiveFailed,
        history::kTextCreateFailed,
        history::kTextImageOutOfLimit,
        history::TooLargeText(6000000, 5242880),
        history::BadImageText(640, 480, 1000),
        history::ImageTooShortText(1),
        history::ImageTooShortText(3),
        history::kCsvFilter.label,
        history::kBmpFilter.label,
        kTextComplete,
        kTextInvalidFile,
        kTextTimeout,
        kTextAccessDenied,
        kTextNotConnected,
        kTextStopped,
        FileTooLargeText("R8V1.bin"),
        FillIn(kTextReadError, "R8V1.bin"),
        FillIn(FillIn(kTextNotAFile, "R8V1"), "a FIFO (named pipe)"),
        FillIn(FillIn(kTextStagingUnsafe, "/tmp/RUD8A"), FillIn(kWhyInTheWay, "R8V1")),
        FillIn(FillIn(kTextStagingUnsafe, "/tmp/RUD8A"), kWhyNoTemporaryFolder),
    };
}

TEST(CoreWordsTest, EnglishStaysExactlyAsTheCoreWroteIt) {
    for (const std::string& text : CoreTexts()) {
        EXPECT_EQ(CoreWords(text).toStdString(), text);
    }
}

// Marks every text of the core's context it is asked for, so that a text CoreWords does not
// recognise shows as unmarked.
class MarkingTranslator final : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QLatin1String(context) != QLatin1String(kCoreWordsContext)) return {};
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }
};

// Each core text as the core makes it is recognised, its names and numbers put back, and a text
// nested in it recognised too.
TEST(CoreWordsTest, EveryCoreTextIsRecognised) {
    MarkingTranslator marking;
    ASSERT_TRUE(QCoreApplication::installTranslator(&marking));
    for (const std::string& text : CoreTexts()) {
        SCOPED_TRACE(text);
        const QString english = QString::fromStdString(text);
        const QString words = CoreWords(text);
        EXPECT_TRUE(words.startsWith(QLatin1Char('[')) && words.endsWith(QLatin1Char(']'))) << words.toStdString();
        for (const QString& kept : {QStringLiteral("AB1234"), QStringLiteral("R8V1"), QStringLiteral("5242880"),
                                    QStringLiteral("/tmp/RUD8A"), QStringLiteral("42")}) {
            if (english.contains(kept)) {
                EXPECT_TRUE(words.contains(kept)) << kept.toStdString();
            }
        }
        if (english.contains(QLatin1String("Cannot use the folder")) || english.contains(QLatin1String("FIFO"))) {
            EXPECT_EQ(words.count(QLatin1Char('[')), 2) << "the nested text: " << words.toStdString();
        }
    }
    QCoreApplication::removeTranslator(&marking);
}

// Every language has an entry for every text CoreWords knows, and a core text comes back in it
// with its names and numbers.
TEST(CoreWordsTest, EveryLanguageHasEveryCoreText) {
    for (const QString& language : LanguagesBuilt()) {
        SCOPED_TRACE(language.toStdString());
        const Language loaded(language);
        ASSERT_TRUE(loaded.Loaded());
        for (const QString& source : CoreWordsSources()) {
            EXPECT_FALSE(QCoreApplication::translate(kCoreWordsContext, source.toUtf8().constData()).isEmpty());
        }
        const QString folder = CoreWords(FillIn(FillIn(kTextStagingUnsafe, "/tmp/RUD8A"), FillIn(kWhyInTheWay, "R8V1")));
        EXPECT_TRUE(folder.contains(QLatin1String("/tmp/RUD8A")) && folder.contains(QLatin1String("R8V1")));
        EXPECT_FALSE(folder.contains(QLatin1String("remove it"))) << folder.toStdString();
    }
}

// An argument holding what looks like another argument is kept as it is.
TEST(CoreWordsTest, AnArgumentIsNotReadAsAPattern) {
    const Language german(QStringLiteral("de"));
    ASSERT_TRUE(german.Loaded());
    EXPECT_EQ(CoreWords(FillIn(kTextReadError, "%2 and %1")),
              QStringLiteral("Fehler: %2 and %1 konnte nicht bis zum Ende gelesen werden."));
}

TEST(TranslationsTest, TheUsersLocaleChoosesTheLanguage) {
    struct Case {
        QStringList ui;
        const char* chosen;
    };
    for (const Case& c : {Case{{QStringLiteral("de-DE")}, "de"}, Case{{QStringLiteral("de-AT")}, "de"},
                          Case{{QStringLiteral("pt-BR")}, "pt_BR"}, Case{{QStringLiteral("pt-PT")}, "pt_BR"},
                          Case{{QStringLiteral("zh-CN")}, "zh_CN"}, Case{{QStringLiteral("zh-Hans-SG")}, "zh_CN"},
                          Case{{QStringLiteral("zh-TW")}, ""}, Case{{QStringLiteral("fr-CA")}, "fr"},
                          Case{{QStringLiteral("es-MX")}, "es"}, Case{{QStringLiteral("ru")}, "ru"},
                          Case{{QStringLiteral("ja-JP"), QStringLiteral("ru-RU")}, "ru"},
                          Case{{QStringLiteral("en-US"), QStringLiteral("de-DE")}, ""},
                          Case{{QStringLiteral("C")}, ""}, Case{{}, ""}}) {
        EXPECT_EQ(ChooseLanguage(c.ui), QString::fromLatin1(c.chosen)) << c.ui.join(QLatin1Char(',')).toStdString();
    }
}

}  // namespace
}  // namespace tessaly::app

int main(int argc, char** argv) { return tessaly::testing::RunWindowTests<tessaly::app::CTessalyApp>(argc, argv); }
