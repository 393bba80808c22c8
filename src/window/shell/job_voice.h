// What a page's status area says, for those who do not see it. CJobVoice stands between a job and
// the page's picture: it hands every event on, the job's texts put into the user's language (so
// the picture draws them so), and keeps what the area says as words and a percentage.
// CStatusArea is the widget where the picture is shown; assistive technology sees it as a
// progress bar whose value is that percentage and whose description is that text, and is told
// of changes at most a few times a second, the last change always.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <mutex>

#include "base/job.h"

namespace tessaly::app {

class CJobVoice final : public JobObserver {
public:
    // How a page words the progress of an item (`name` empty where the job has no items of its
    // own to name), in the user's language.
    using ProgressWords = std::function<QString(JobKind kind, const QString& name, int percent)>;

    struct State {
        QString text;
        int percent = 0;
        int messages = 0;  // texts the job has said (not progress): each is worth saying aloud
        bool operator==(const State&) const = default;
    };

    CJobVoice(JobObserver& picture, ProgressWords words) : m_picture(picture), m_words(std::move(words)) {}

    // The job's thread. What is kept changes before the picture hears of it, so the frame that
    // shows a change never finds the words older than the picture.
    void JobStarted(JobKind kind) override;
    void ItemListed(int index, const std::string& name) override { m_picture.ItemListed(index, name); }
    void ItemStarted(const JobItem& item) override;
    void Progress(int index, uint64_t done, uint64_t total) override;
    void ItemEnded(int index, int count, bool failed) override;
    void Message(JobText id, const std::string& text) override;
    void JobEnded(JobStatus status) override { m_picture.JobEnded(status); }

    // Any thread.
    State Current() const;

private:
    void SetProgress(int percent);

    JobObserver& m_picture;
    ProgressWords m_words;
    // The job's thread only.
    JobKind m_kind = JobKind::HistoryDownload;
    QString m_item;
    // The percentage last put into words (job thread): a download reports each of its ten
    // thousand blocks, and wording each would cost more than the download's own work.
    int m_worded = -1;
    mutable std::mutex m_lock;
    State m_state;  // under m_lock
};

class CStatusArea : public QWidget {
    Q_OBJECT
public:
    // Changes are told at most this often.
    static constexpr int kAnnouncePeriodMs = 250;

    CStatusArea(const CJobVoice& voice, QWidget* parent);

    const CJobVoice& Voice() const { return m_voice; }
    // Window thread, whenever a frame has been shown: tells assistive technology what changed.
    void Announce();
    // What was told last (for the tests).
    CJobVoice::State Told() const { return m_told; }

private:
    void Tell(const CJobVoice::State& state);

    const CJobVoice& m_voice;
    QTimer m_later;
    QElapsedTimer m_lastTold;
    CJobVoice::State m_told;
};

}  // namespace tessaly::app
