// CPageHost: the upload's message boxes and the tab-control switch, for the Firmware page. The
// job calls in from its thread; everything that touches a widget is handed to the window thread,
// and a message box blocks only the job (the window keeps its events flowing). When the page
// goes away, Shutdown releases a job waiting on a box nobody will close.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "firmware/firmware_upload.h"

namespace tessaly {

class CPageHost;

// Takes the job's requests on the window thread. A child of the page, so that requests still
// queued when the page goes are dropped with it. Its slots are invoked by name: a queued call
// then carries Qt's own copies of its arguments, never a functor the job thread wrote.
class CHostRelay final : public QObject {
    Q_OBJECT
public:
    CHostRelay(CPageHost& host, QWidget* page) : QObject(page), m_host(host) {}

public slots:
    void ApplyTabControlEnabled(bool enabled);
    void OpenWorkerBox(const QString& text, quint64 ticket);

private:
    CPageHost& m_host;
};

class CPageHost final : public UploadUi {
public:
    // `page` owns the boxes and receives the queued calls; `tabCtrl` is switched (the page itself
    // when there is none).
    explicit CPageHost(QWidget* page) : m_pPage(page), m_pRelay(new CHostRelay(*this, page)) {}

    void SetTabCtrl(QWidget* tabCtrl) { m_pTabCtrl = tabCtrl; }

    // From any thread.
    void SetTabControlEnabled(bool enabled);
    void ShowMessage(const std::string& text) override;

    // Window thread, before the page is destroyed: no box will be answered any more.
    void Shutdown();

    // The message box of the page: the application's name as caption, OK. Window thread; returns
    // at once, calling `closed` when the user has closed it.
    static void OpenMessageBox(QWidget* owner, const QString& text, std::function<void()> closed);

private:
    friend class CHostRelay;
    bool OnWindowThread() const;
    void ApplyTabControlEnabled(bool enabled);
    void OpenWorkerBox(const QString& text, uint64_t ticket);

    QWidget* m_pPage;
    CHostRelay* m_pRelay;  // owned by the page
    QPointer<QWidget> m_pTabCtrl;
    std::mutex m_lock;
    std::condition_variable m_answered;
    uint64_t m_asked = 0;     // boxes requested by the job
    uint64_t m_closed = 0;    // of those, closed by the user
    bool m_bShutdown = false;
};

}  // namespace tessaly
