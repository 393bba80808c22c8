// CJobRunner: a page's long jobs, one at a time, on the page's job thread, and the two ways a job
// reaches the window thread: what it asks (a message box or a dialog it waits for) and the
// picture it draws (CJobCanvas). The pages keep only their widgets and what they draw and open.
// Whatever the job thread hands the window thread is a queued call by slot name, which carries
// Qt's own copies of its arguments, never a functor the job thread wrote.
#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/colour.h"
#include "base/job.h"
#include "window/shell/job_thread.h"

class QEventLoop;
class QFont;
class QPainter;

namespace tessaly::app {

inline QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// A picture a job draws and the window thread shows. The job draws into an image of its own;
// Present copies what changed into the shown image under a lock and tells the window thread once
// per batch of frames. So the window never shows a half-drawn frame, and a job presenting after
// every block neither floods the window's event queue nor copies the whole image each time.
class CJobCanvas {
public:
    // `frameReady` is called on the presenting thread after a Present that changed something, at
    // most once until FrameTaken: it must hand the news to the window thread (queued).
    explicit CJobCanvas(std::function<void()> frameReady) : m_frameReady(std::move(frameReady)) {}
    CJobCanvas(const CJobCanvas&) = delete;
    CJobCanvas& operator=(const CJobCanvas&) = delete;

    // Window thread, while no job draws: the picture is `size` device-independent pixels of
    // `pixelRatio` device pixels each, `ground` until drawn on. Drops what was drawn.
    void SetPicture(QSize size, qreal pixelRatio, QColor ground);

    // The drawing thread. The job's image, made at the first call: a page that never runs a
    // job makes neither image.
    QImage& Image();
    // Marks `area` (device-independent pixels) of the job's image as changed.
    void Touch(const QRect& area);
    // Draws `text` in `font` into the job's image with the top-left of its cell at `at`, on an
    // opaque `background`, and marks the cell as changed. Returns the cell.
    QRect DrawText(const QFont& font, QPoint at, const QString& text, QColor colour, QColor background);
    void TouchAll() { Touch(QRect(QPoint(0, 0), m_size)); }
    // The frame drawn so far is complete: it is shown from now on.
    void Present();

    // Window thread: the news of a frame has arrived; later frames call frameReady again.
    void FrameTaken() { m_bFramePending.store(false); }
    // Window thread: draws the shown image with its top-left at `at`; nothing before the first
    // frame, as the ground is the page's own face.
    void Paint(QPainter& painter, QPoint at) const;
    // A copy of the shown image (the ground before the first frame).
    QImage Frame() const;

private:
    QImage Blank() const;

    std::function<void()> m_frameReady;
    QSize m_size;
    qreal m_pixelRatio = 1;
    QColor m_ground;
    // Drawing side.
    QImage m_work;  // null until the first drawing
    QRect m_dirty;  // device pixels changed in m_work since the last Present
    // Shown side.
    mutable std::mutex m_lock;
    QImage m_shown;  // null until the first frame
    std::atomic<bool> m_bFramePending{false};
};

class CJobRunner;

// Takes the job's calls on the window thread. A member of the runner: calls still queued when
// the page goes are dropped with it.
class CRunnerRelay final : public QObject {
    Q_OBJECT
public:
    explicit CRunnerRelay(CJobRunner& runner) : m_runner(runner) {}

public slots:
    void Open(int kind, const QStringList& texts, quint64 ticket);
    void TakeFrame();
    void End(quint64 run);

private:
    CJobRunner& m_runner;
};

class CJobRunner {
public:
    // Answers a request, on the window thread, at once or when the user has closed what was
    // opened; a second answer is ignored.
    using Reply = std::function<void(std::optional<QString> answer)>;
    // The page opens what the job asks for on the window thread: `kind` and `texts` as the page
    // defined them. Returns the window it opened (null: none), which the runner closes when the
    // job is stopped; a request told rather than asked is answered by nobody.
    using Opener = std::function<QWidget*(int kind, const QStringList& texts, Reply reply)>;

    CJobRunner();
    ~CJobRunner() { Abandon(); }
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Window thread, before the first Start.
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    // For an opener: shows `dialog` modal for the whole application, deleted once closed, and
    // calls `finished` with its result. Returns it.
    static QWidget* OpenModal(QDialog* dialog, std::function<void(int result)> finished);
    // Window thread: a frame has been presented (and at a run's end).
    void SetFrameShown(std::function<void()> shown) { m_frameShown = std::move(shown); }
    // Window thread: a run has ended, after its last frame.
    void SetEnded(std::function<void()> ended) { m_ended = std::move(ended); }

    CJobCanvas& Canvas() { return m_canvas; }
    const CJobCanvas& Canvas() const { return m_canvas; }

    // Window thread. Runs `job` on the job thread with the run's stop token and returns true;
    // false, changing nothing, while a run is on.
    bool Start(std::function<void(const StopToken& stop)> job);
    // From Start until the run's end has reached the window thread.
    bool IsRunning() const { return m_bRunning; }
    // Asks the running job to stop; it ends when it next looks.
    void RequestStop() { m_stop.RequestStop(); }
    // Window thread: stops a running job, answers what it waits on as cancelled, closes the
    // windows opened for it, joins it and reports its end at once.
    void Stop();
    // Window thread, the page going: as Stop, but the end is not reported. A page whose job
    // uses its members calls it first thing in its destructor.
    void Abandon();
    // Window thread: keeps the window's events flowing until the run has ended.
    void Wait();

    // The job's thread: opens `kind` on the window thread and waits for the answer; nothing once
    // shut down. On the window thread the events keep flowing in a local loop meanwhile.
    std::optional<QString> Ask(int kind, const QStringList& texts);
    // Any thread: opens `kind` on the window thread without waiting for it.
    void Tell(int kind, const QStringList& texts);
    // Any thread: nothing asked will be answered any more; a job waiting is released. The next
    // Start takes questions again.
    void Shutdown();

private:
    friend class CRunnerRelay;
    bool OnWindowThread() const;
    void Open(int kind, const QStringList& texts, uint64_t ticket);
    void Answer(uint64_t ticket, std::optional<QString> answer);
    void TakeFrame();
    void End(uint64_t run);
    // Stops the job, answers what it waits on as cancelled, joins it, closes its windows.
    void Halt();
    // The run is over and joined: its last frame, then its end.
    void ReportEnd();
    void CloseWindows();

    CRunnerRelay m_relay{*this};
    CJobCanvas m_canvas;
    Opener m_opener;
    std::function<void()> m_frameShown;
    std::function<void()> m_ended;
    std::vector<QPointer<QWidget>> m_windows;  // opened for the job, window thread

    // The run (window thread but the token).
    bool m_bRunning = false;
    uint64_t m_run = 0;
    StopToken m_stop;
    QEventLoop* m_pWaitLoop = nullptr;

    // The questions and their answers.
    std::mutex m_askLock;
    std::condition_variable m_answered;
    uint64_t m_asked = 0;
    uint64_t m_answeredTicket = 0;
    std::optional<QString> m_answer;
    bool m_bShutdown = false;

    // Declared last so that it goes first: the job is joined while everything it uses is there.
    CJobThread m_thread;
};

}  // namespace tessaly::app
