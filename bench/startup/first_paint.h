// For the start-up benchmark's probes: notes the moment a top-level window is first painted,
// prints it (CLOCK_MONOTONIC nanoseconds, one line on stdout) and closes that window, which
// ends the probe's run.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>

class FirstPaintReporter : public QObject {
public:
    // `matches` picks the window that counts (the main window, not a message box).
    explicit FirstPaintReporter(std::function<bool(QWidget*)> matches) : m_matches(std::move(matches)) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (!m_reported && event->type() == QEvent::Paint && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget->isWindow() && m_matches(widget)) {
                m_reported = true;
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                QTimer::singleShot(0, widget, &QWidget::close);
            }
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> m_matches;
    bool m_reported = false;
};
