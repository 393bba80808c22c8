// What the window tests share: the main window opened on an empty in-process virtual bus, and
// gone, with the bus reset, at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>

#include <memory>

#include "window/app/tessaly_dlg.h"
#include "virtual_usb.h"
#include "vsplicer/vsplicer.h"

namespace tessaly::app {

inline bool SameImage(const QPixmap& a, const QPixmap& b) {
    return !a.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                              b.toImage().convertToFormat(QImage::Format_ARGB32);
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        vsplicer::Bus::Instance().Reset();
        vsplicer::Bus::Instance().AddBus();
    }
    void TearDown() override {
        m_dlg.reset();
        vsplicer::Bus::Instance().Reset();
    }
    // `wait` paces the connection monitor; none: its own two-second polls.
    CTessalyDlg& Open(MonitorWait* wait = nullptr) {
        m_dlg = std::make_unique<CTessalyDlg>(tessaly::testing::VirtualUsb(), nullptr, wait);
        m_dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        return *m_dlg;
    }

    std::unique_ptr<CTessalyDlg> m_dlg;
};

}  // namespace tessaly::app
