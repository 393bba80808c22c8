/*
 * Carries the upload job's requests to the page's thread. A call from another thread is queued by
 * name to the relay. A message box opened for the job blocks it on m_answered until the box's
 * ticket is closed or Shutdown runs; one opened on the window thread runs a local event loop
 * instead.
 */
#include "window/firmware_page/page_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>

namespace tessaly {

bool CPageHost::OnWindowThread() const { return QThread::currentThread() == m_pPage->thread(); }

void CHostRelay::ApplyTabControlEnabled(bool enabled) { m_host.ApplyTabControlEnabled(enabled); }

void CHostRelay::OpenWorkerBox(const QString& text, quint64 ticket) { m_host.OpenWorkerBox(text, ticket); }

void CPageHost::ApplyTabControlEnabled(bool enabled) {
    // m_pTabCtrl is a QPointer, so a tab control already destroyed reads as null and the page is
    // switched instead.
    QWidget* target = m_pTabCtrl ? m_pTabCtrl.data() : m_pPage;
    target->setEnabled(enabled);
}

void CPageHost::SetTabControlEnabled(bool enabled) {
    if (OnWindowThread()) {
        ApplyTabControlEnabled(enabled);
    } else {
        QMetaObject::invokeMethod(m_pRelay, "ApplyTabControlEnabled", Qt::QueuedConnection, Q_ARG(bool, enabled));
    }
}

void CPageHost::OpenWorkerBox(const QString& text, uint64_t ticket) {
    OpenMessageBox(m_pPage, text, [this, ticket] {
        const std::lock_guard<std::mutex> closedLock(m_lock);
        // m_closed only rises: if ticket 2 closes before ticket 1, m_closed becomes 2, which also
        // satisfies the waiter for ticket 1.
        if (ticket > m_closed) m_closed = ticket;
        m_answered.notify_all();
    });
}

void CPageHost::OpenMessageBox(QWidget* owner, const QString& text, std::function<void()> closed) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("uploadMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // The connection's context is the box itself, so it goes with the box when WA_DeleteOnClose
    // deletes it.
    QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)](int) { closed(); });
    box->show();
}

void CPageHost::ShowMessage(const std::string& text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (OnWindowThread()) {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (m_bShutdown) return;
        }
        // A refused package: the box is modal for the user, and the window's events keep flowing
        // in the local loop while it is open.
        QEventLoop loop;
        OpenMessageBox(m_pPage, message, [&loop] { loop.quit(); });
        loop.exec();
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_bShutdown) return;
    // The ticket is taken under the lock that the wait then releases, so a box closed before the
    // wait starts is still seen through m_closed.
    const uint64_t ticket = ++m_asked;
    QMetaObject::invokeMethod(m_pRelay, "OpenWorkerBox", Qt::QueuedConnection, Q_ARG(QString, message),
                              Q_ARG(quint64, quint64{ticket}));
    m_answered.wait(lock, [this, ticket] { return m_closed >= ticket || m_bShutdown; });
}

void CPageHost::Shutdown() {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_bShutdown = true;
    m_answered.notify_all();
}

}  // namespace tessaly
