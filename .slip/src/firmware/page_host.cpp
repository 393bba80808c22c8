/*
 * Carries requests from page code to the window thread: enabling the tab control and showing
 * message boxes. On the window thread it acts at once, and from any other thread it queues the
 * work onto the page. For a message from another thread, the calling thread blocks until the user
 * closes the box or Shutdown is called. Numbers drawn from m_asked and recorded in m_closed, both
 * under m_lock, tie each waiting caller to its box.
 */
#include "page_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>

namespace tessaly {

bool CPageHost::OnWindowThread() const { return QThread::currentThread() == m_pPage->thread(); }

void CPageHost::SetTabControlEnabled(bool enabled) {
    auto apply = [this, enabled] {
        // Falls back to the page itself when no tab control is held.
        QWidget* target = m_pTabCtrl ? m_pTabCtrl.data() : m_pPage;
        target->setEnabled(enabled);
    };
    if (OnWindowThread()) {
        apply();
    } else {
        // Queued on the page: dropped, not run, should the page be gone by then.
        QMetaObject::invokeMethod(m_pPage, apply, Qt::QueuedConnection);
    }
}

void CPageHost::OpenMessageBox(QWidget* owner, const QString& text, std::function<void()> closed) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("uploadMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // Runs `closed` once the box finishes; WA_DeleteOnClose then frees the box.
    QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)](int) { closed(); });
    box->show();
}

void CPageHost::ShowMessage(const std::string& text) {
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (OnWindowThread()) {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            // After Shutdown no box is opened and the call returns at once.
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
    // Each caller from another thread takes the next number; the box-closed callback raises
    // m_closed to at least that number.
    const uint64_t ticket = ++m_asked;
    QMetaObject::invokeMethod(
        m_pPage,
        [this, message, ticket] {
            OpenMessageBox(m_pPage, message, [this, ticket] {
                const std::lock_guard<std::mutex> closedLock(m_lock);
                if (ticket > m_closed) m_closed = ticket;
                m_answered.notify_all();
            });
        },
        Qt::QueuedConnection);
    // The wait releases m_lock while blocked and returns once m_closed reaches this caller's
    // number or Shutdown has set the flag.
    m_answered.wait(lock, [this, ticket] { return m_closed >= ticket || m_bShutdown; });
}

void CPageHost::Shutdown() {
    const std::lock_guard<std::mutex> lock(m_lock);
    m_bShutdown = true;
    // Wakes every thread blocked in ShowMessage so none keeps waiting for a box that will never
    // close.
    m_answered.notify_all();
}

}  // namespace tessaly
