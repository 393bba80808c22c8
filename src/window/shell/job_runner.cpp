/*
 * The window thread starts a run; the job thread draws into the canvas and posts Open, TakeFrame
 * and End by slot name to the relay, which calls the runner back on the window thread. Ask on the
 * job thread waits on m_answered until Answer stores an answer for its ticket or a later one, or
 * until Shutdown releases it. Run numbers let End ignore a run that Stop already ended. Halt goes
 * in a fixed order: request stop, release a waiting Ask, join, then close the job's windows.
 */
#include "window/shell/job_runner.h"

#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRectF>
#include <QThread>

#include <cstring>
#include <utility>

namespace tessaly::app {

// Nulling both images makes the next Image and Present build them again at the new size; only
// m_shown needs the lock, as Paint and Frame read it.
void CJobCanvas::SetPicture(QSize size, qreal pixelRatio, QColor ground) {
    m_size = size;
    m_pixelRatio = pixelRatio;
    m_ground = ground;
    m_work = QImage();
    m_dirty = QRect();
    const std::lock_guard<std::mutex> lock(m_lock);
    m_shown = QImage();
}

QImage CJobCanvas::Blank() const {
    // QSize times qreal rounds each side: 100x50 at ratio 1.5 gives 150x75 device pixels. RGB32 is
    // 4 bytes a pixel, which Present's byte copy relies on.
    QImage image(m_size * m_pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(m_pixelRatio);
    image.fill(m_ground);
    return image;
}

QImage& CJobCanvas::Image() {
    if (m_work.isNull()) m_work = Blank();
    return m_work;
}

void CJobCanvas::Touch(const QRect& area) {
    // toAlignedRect widens fractions outward: (1,1,3,3) at ratio 1.5 is (1.5,1.5,4.5,4.5), which
    // becomes (1,1,5,5).
    const QRect device = QRectF(area.x() * m_pixelRatio, area.y() * m_pixelRatio, area.width() * m_pixelRatio,
                                area.height() * m_pixelRatio)
                             .toAlignedRect();
    // Clipping keeps Present's copy inside both images. The union is a bounding rectangle, so two
    // far-apart touches also copy everything between them.
    m_dirty |= device.intersected(QRect(QPoint(0, 0), m_size * m_pixelRatio));
}

QRect CJobCanvas::DrawText(const QFont& font, QPoint at, const QString& text, QColor colour, QColor background) {
    const QFontMetrics metrics(font);
    const QRect cell(at, QSize(metrics.horizontalAdvance(text), metrics.height()));
    // An empty text has zero width, so nothing is drawn or touched and no image is made.
    if (cell.isEmpty()) return cell;
    QPainter painter(&Image());
    painter.setFont(font);
    painter.fillRect(cell, background);
    painter.setPen(colour);
    // drawText takes the baseline, so the ascent is added to put the cell's top at `at`.
    painter.drawText(QPoint(at.x(), at.y() + metrics.ascent()), text);
    Touch(cell);
    return cell;
}

void CJobCanvas::Present() {
    if (m_dirty.isEmpty() || m_work.isNull()) return;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        // A new shown image starts as ground, so parts never drawn show ground.
        if (m_shown.isNull()) m_shown = Blank();
        // Both images are RGB32 of one size, so the same offset serves both: left 10 and width 20
        // give offset 40 and 80 bytes a row. QRect::bottom is inclusive.
        const qsizetype offset = m_dirty.left() * 4;
        const auto bytes = static_cast<size_t>(m_dirty.width()) * 4;
        for (int row = m_dirty.top(); row <= m_dirty.bottom(); ++row) {
            std::memcpy(m_shown.scanLine(row) + offset, m_work.constScanLine(row) + offset, bytes);
        }
    }
    m_dirty = QRect();
    // Only the Present that turns the flag from false to true posts the news; later ones just
    // update m_shown until FrameTaken clears it.
    if (!m_bFramePending.exchange(true)) m_frameReady();
}

void CJobCanvas::Paint(QPainter& painter, QPoint at) const {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!m_shown.isNull()) painter.drawImage(at, m_shown);
}

QImage CJobCanvas::Frame() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_shown.isNull() ? Blank() : m_shown.copy();
}

// Each slot passes its call on to the runner member of the same name, on the relay's thread.
void CRunnerRelay::Open(int kind, const QStringList& texts, quint64 ticket) { m_runner.Open(kind, texts, ticket); }

void CRunnerRelay::TakeFrame() { m_runner.TakeFrame(); }

void CRunnerRelay::End(quint64 run) { m_runner.End(run); }

CJobRunner::CJobRunner()
    :  // Runs on the job thread; queued on the relay, which drops the news if it is gone.
      m_canvas([this] { QMetaObject::invokeMethod(&m_relay, "TakeFrame", Qt::QueuedConnection); }) {}

// The stop is requested before the waiting Ask is released, so a job that gets no answer finds its
// token set.
void CJobRunner::Halt() {
    m_stop.RequestStop();
    Shutdown();
    // The job waits on nothing else of this thread, so it ends after the exchange in progress.
    m_thread.Join();
    CloseWindows();
}

void CJobRunner::Abandon() {
    Halt();
    // Halt leaves m_bRunning set; clearing it here skips ReportEnd, so no frame or end callback
    // runs.
    m_bRunning = false;
}

// The relay belongs to the thread that made the runner.
bool CJobRunner::OnWindowThread() const { return QThread::currentThread() == m_relay.thread(); }

bool CJobRunner::Start(std::function<void(const StopToken& stop)> job) {
    if (m_bRunning) return false;
    if (m_thread.Joinable()) m_thread.Join();  // a stopped run whose end is still queued
    m_bRunning = true;
    // If run 3 is stopped and run 4 started, an End(3) still queued fails the check in End.
    const uint64_t run = ++m_run;
    m_stop.Reset();
    {
        const std::lock_guard<std::mutex> lock(m_askLock);
        m_bShutdown = false;
    }
    m_thread.Start([this, run, job = std::move(job)] {
        job(m_stop);
        QMetaObject::invokeMethod(&m_relay, "End", Qt::QueuedConnection, Q_ARG(quint64, quint64{run}));
    });
    return true;
}

void CJobRunner::End(uint64_t run) {
    if (run != m_run || !m_bRunning) return;  // a run Stop has already ended
    // Its last act was to post this call: the join is immediate.
    if (m_thread.Joinable()) m_thread.Join();
    ReportEnd();
}

void CJobRunner::Stop() {
    // With no run, or one already joined, there is nothing to stop and no end to report again.
    if (!m_thread.Joinable()) return;
    Halt();
    ReportEnd();
}

void CJobRunner::ReportEnd() {
    // The last frame is taken before m_bRunning is cleared and m_ended runs, so the callback sees
    // IsRunning false.
    TakeFrame();
    m_bRunning = false;
    if (m_ended) m_ended();
    if (m_pWaitLoop != nullptr) m_pWaitLoop->quit();
}

void CJobRunner::Wait() {
    // With no run, ReportEnd would never quit the loop.
    if (!m_bRunning) return;
    QEventLoop loop;
    m_pWaitLoop = &loop;
    loop.exec();
    m_pWaitLoop = nullptr;
}

void CJobRunner::TakeFrame() {
    m_canvas.FrameTaken();
    if (m_frameShown) m_frameShown();
}

void CJobRunner::CloseWindows() {
    std::vector<QPointer<QWidget>> open;
    // Swapping first leaves m_windows empty during the deletes; windows already closed give null,
    // and deleting null does nothing.
    open.swap(m_windows);
    for (const QPointer<QWidget>& window : open) delete window.data();
}

QWidget* CJobRunner::OpenModal(QDialog* dialog, std::function<void(int result)> finished) {
    // Deletion on close turns the runner's QPointer null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, std::move(finished));
    dialog->show();
    return dialog;
}

void CJobRunner::Open(int kind, const QStringList& texts, uint64_t ticket) {
    // A told request (no ticket) is answered by nobody; the reply holds the relay by a guard, as
    // the window may outlive the runner.
    const QPointer<CRunnerRelay> relay(&m_relay);
    QWidget* window = m_opener(kind, texts, [this, relay, ticket](std::optional<QString> answer) {
        if (relay && ticket != 0) Answer(ticket, std::move(answer));
    });
    if (window == nullptr) return;
    // Pointers to windows already gone are dropped, so the list does not grow from request to
    // request.
    std::erase_if(m_windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
    m_windows.emplace_back(window);
}

void CJobRunner::Answer(uint64_t ticket, std::optional<QString> answer) {
    const std::lock_guard<std::mutex> lock(m_askLock);
    // Tickets rise, so a ticket at or below the last answered one is a second or late answer.
    if (ticket <= m_answeredTicket) return;
    m_answeredTicket = ticket;
    m_answer = std::move(answer);
    m_answered.notify_all();
}

std::optional<QString> CJobRunner::Ask(int kind, const QStringList& texts) {
    // Here the answer arrives on this very thread, so waiting on the condition would never end.
    if (OnWindowThread()) {
        {
            const std::lock_guard<std::mutex> lock(m_askLock);
            if (m_bShutdown) return std::nullopt;
        }
        // Modal for the user; the window's events keep flowing in the local loop meanwhile.
        QEventLoop loop;
        std::optional<QString> result;
        bool answered = false;
        QWidget* window = m_opener(kind, texts, [&](std::optional<QString> answer) {
            // The opener may reply before it returns, and may reply twice; only the first reply
            // counts.
            if (answered) return;
            answered = true;
            result = std::move(answer);
            loop.quit();
        });
        if (window != nullptr) m_windows.emplace_back(window);
        // An answer given during the open call needs no loop.
        if (!answered) loop.exec();
        return result;
    }
    std::unique_lock<std::mutex> lock(m_askLock);
    if (m_bShutdown) return std::nullopt;
    // The ticket is taken under the lock before posting, so Answer cannot be matched to an older
    // request.
    const uint64_t ticket = ++m_asked;
    QMetaObject::invokeMethod(&m_relay, "Open", Qt::QueuedConnection, Q_ARG(int, kind), Q_ARG(QStringList, texts),
                              Q_ARG(quint64, quint64{ticket}));
    m_answered.wait(lock, [this, ticket] { return m_answeredTicket >= ticket || m_bShutdown; });
    // Released by Shutdown with no answer for this ticket.
    if (m_answeredTicket < ticket) return std::nullopt;
    return m_answer;
}

void CJobRunner::Tell(int kind, const QStringList& texts) {
    if (OnWindowThread()) {
        // Ticket 0 is never answered.
        Open(kind, texts, 0);
        return;
    }
    QMetaObject::invokeMethod(&m_relay, "Open", Qt::QueuedConnection, Q_ARG(int, kind), Q_ARG(QStringList, texts),
                              Q_ARG(quint64, quint64{0}));
}

void CJobRunner::Shutdown() {
    const std::lock_guard<std::mutex> lock(m_askLock);
    m_bShutdown = true;
    m_answered.notify_all();
}

}  // namespace tessaly::app
