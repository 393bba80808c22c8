#include "window/shell/core_words.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <iterator>

namespace tessaly::app {
namespace {

// The fixed texts, word for word as the core writes them.
const char* const kFixed[] = {
    // The connection.
    QT_TRANSLATE_NOOP("CoreWords", "Not connected."),
    QT_TRANSLATE_NOOP("CoreWords", "Connect the Fusion Splicer first!"),
    // The downloads: status area, message boxes, save dialogs' filters.
    QT_TRANSLATE_NOOP("CoreWords", "Waiting..."),
    QT_TRANSLATE_NOOP("CoreWords", "Error: Export file not found, Please Check it on Machine."),
    QT_TRANSLATE_NOOP("CoreWords", "Error: Image not found, Please Check it on Machine."),
    QT_TRANSLATE_NOOP("CoreWords", "Error"),
    QT_TRANSLATE_NOOP("CoreWords", "Alloc memory failed."),
    QT_TRANSLATE_NOOP("CoreWords", "Send command failed."),
    QT_TRANSLATE_NOOP("CoreWords", "Receive data failed."),
    QT_TRANSLATE_NOOP("CoreWords", "Create file failed."),
    QT_TRANSLATE_NOOP("CoreWords", "Image ID out of limit."),
    QT_TRANSLATE_NOOP("CoreWords", "Excel(*.csv)"),
    QT_TRANSLATE_NOOP("CoreWords", "Bitmap(*.bmp)"),
    // The upload: closing texts and message boxes.
    QT_TRANSLATE_NOOP("CoreWords", "Complete."),
    QT_TRANSLATE_NOOP("CoreWords", "Error: Invalid file."),
    QT_TRANSLATE_NOOP("CoreWords", "Error: Communication timeout."),
    QT_TRANSLATE_NOOP("CoreWords", "Error: Access Denied."),
    QT_TRANSLATE_NOOP("CoreWords", "Error: Device is not connected."),
    QT_TRANSLATE_NOOP("CoreWords", "Error: Upload stopped before it was complete."),
    // What a path names instead of a file, and why a staging folder cannot be used.
    QT_TRANSLATE_NOOP("CoreWords", "a folder"),
    QT_TRANSLATE_NOOP("CoreWords", "a FIFO (named pipe)"),
    QT_TRANSLATE_NOOP("CoreWords", "a socket"),
    QT_TRANSLATE_NOOP("CoreWords", "a character device"),
    QT_TRANSLATE_NOOP("CoreWords", "a block device"),
    QT_TRANSLATE_NOOP("CoreWords", "not a regular file"),
    QT_TRANSLATE_NOOP("CoreWords", "a member's name holds a control character."),
    QT_TRANSLATE_NOOP("CoreWords", "the package's directory cannot be read."),
    QT_TRANSLATE_NOOP("CoreWords", "there is no temporary folder to put it in."),
};

// The composed texts: %1, %2... stand where the core puts a name, a number or (when `nested`
// names it) another of its texts, which is translated in turn.
struct Pattern {
    const char* english;
    int nested;  // the argument that is a core text itself; 0: none
};
const Pattern kPatterns[] = {
    {QT_TRANSLATE_NOOP("CoreWords", "Connected.    SN: %1  |  Model: 0x%2  |  Version: %3"), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "Receiving... %1%"), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "Data too large: the splicer announced %1 bytes, at most %2 can be received."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "Image data invalid: %1 x %2 pixels do not fit the %3 bytes received."), 0},
    {QT_TRANSLATE_NOOP("CoreWords",
                       "Image data invalid: the splicer sent %1 byte, too few to hold the image's width and height."),
     0},
    {QT_TRANSLATE_NOOP("CoreWords",
                       "Image data invalid: the splicer sent %1 bytes, too few to hold the image's width and height."),
     0},
    {QT_TRANSLATE_NOOP("CoreWords", "Error: %1 is too large for the splicer (at most %2 bytes). Nothing was sent."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "Error: %1 could not be read to its end."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "Error: %1 is %2, not a file. Nothing was sent."), 2},
    {QT_TRANSLATE_NOOP("CoreWords", "Error: Cannot use the folder %1: %2"), 2},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 appears twice in the package."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 is a symbolic link."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 is a device, pipe or socket."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 is a folder."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 is not at the package's top level."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 is damaged: its size or crc-32 does not match."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 could not be written."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 in it is not a file; remove it."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "its path is too long for the member %1."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "%1 bears the name of the staging folder's lock file."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "another package run%1 is using it; waited %2 seconds."), 0},
    {QT_TRANSLATE_NOOP("CoreWords", "its lock file %1 cannot be used: %2"), 0},
};

QString Translate(const char* english) { return QCoreApplication::translate(kCoreWordsContext, english); }

// An argument's place in a pattern. Each thread keeps its own expressions: one is not shared
// between threads that match at once.
const QRegularExpression& ArgumentMark() {
    thread_local const QRegularExpression mark(QStringLiteral("%([1-9])"));
    return mark;
}

// A pattern's English as an anchored expression, one group per argument.
QRegularExpression Matcher(const QString& english) {
    QString expression = QStringLiteral("^");
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = ArgumentMark().globalMatch(english); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        expression += QRegularExpression::escape(english.mid(at, m.capturedStart() - at));
        expression += QStringLiteral("(.*?)");
        at = m.capturedEnd();
    }
    expression += QRegularExpression::escape(english.mid(at)) + QStringLiteral("$");
    QRegularExpression matcher(expression, QRegularExpression::DotMatchesEverythingOption);
    matcher.optimize();
    return matcher;
}

// Compiled once per thread that asks: the job threads ask as well as the window's.
const std::vector<QRegularExpression>& Matchers() {
    thread_local const std::vector<QRegularExpression> matchers = [] {
        std::vector<QRegularExpression> all;
        for (const Pattern& p : kPatterns) all.push_back(Matcher(QString::fromUtf8(p.english)));
        return all;
    }();
    return matchers;
}

}  // namespace

QString CoreWords(const QString& english) {
    if (english.isEmpty()) return english;
    const QByteArray utf8 = english.toUtf8();
    for (const char* fixed : kFixed) {
        if (utf8 == fixed) return Translate(fixed);
    }
    const std::vector<QRegularExpression>& matchers = Matchers();
    for (size_t i = 0; i < std::size(kPatterns); ++i) {
        const QRegularExpressionMatch m = matchers[i].match(english);
        if (!m.hasMatch()) continue;
        const QString translated = Translate(kPatterns[i].english);
        if (translated == QString::fromUtf8(kPatterns[i].english)) return english;
        QString out = translated;
        QStringList args;
        for (int a = 1; a <= m.lastCapturedIndex(); ++a) {
            args << (a == kPatterns[i].nested ? CoreWords(m.captured(a)) : m.captured(a));
        }
        // One pass over the pattern, so that an argument holding "%2" is left as it is.
        QString result;
        qsizetype at = 0;
        for (QRegularExpressionMatchIterator it = ArgumentMark().globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch a = it.next();
            result += out.mid(at, a.capturedStart() - at);
            const int index = a.captured(1).toInt();
            result += index <= args.size() ? args[index - 1] : a.captured(0);
            at = a.capturedEnd();
        }
        return result + out.mid(at);
    }
    return english;
}

QString CoreWords(const std::string& utf8) {
    return CoreWords(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::vector<QString> CoreWordsSources() {
    std::vector<QString> all;
    for (const char* fixed : kFixed) all.push_back(QString::fromUtf8(fixed));
    for (const Pattern& p : kPatterns) all.push_back(QString::fromUtf8(p.english));
    return all;
}

}  // namespace tessaly::app
