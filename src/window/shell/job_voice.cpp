/*
 * CJobVoice updates a locked State (text, percent, message count) before passing each job event on
 * to the picture, and words progress only when the percentage changes. CStatusArea shows that
 * State to assistive technology through a progress-bar interface whose factory is installed once.
 * On Announce it compares the State with what it told last and sends value, description and
 * announcement events for what differs. It does so at most once per period, and a timer tells the
 * rest.
 */
#include "window/shell/job_voice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QtGlobal>

#include <algorithm>
#include <utility>

#include "window/shell/core_words.h"

namespace tessaly::app {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The status area as assistive technology sees it: a progress bar of 0 to 100 whose description
// is the area's text.
class CStatusAreaAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CStatusAreaAccessible(CStatusArea* area) : QAccessibleWidget(area, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override {
        const auto* area = static_cast<const CStatusArea*>(widget());
        switch (t) {
        case QAccessible::Description: {
            // With no text from the voice, the widget's own accessible description is used.
            const QString text = area->Voice().Current().text;
            return text.isEmpty() ? area->accessibleDescription() : text;
        }
        // A percent of 42 reads as "42%".
        case QAccessible::Value: return QString::number(area->Voice().Current().percent) + QLatin1Char('%');
        default: return QAccessibleWidget::text(t);
        }
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override {
        return static_cast<const CStatusArea*>(widget())->Voice().Current().percent;
    }
    void setCurrentValue(const QVariant&) override {}  // shown, not set
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* StatusAreaFactory(const QString&, QObject* object) {
    // Null for any other object leaves Qt's own choice.
    if (auto* area = qobject_cast<CStatusArea*>(object)) return new CStatusAreaAccessible(area);
    return nullptr;
}

}  // namespace

void CJobVoice::JobStarted(JobKind kind) {
    m_kind = kind;
    m_item.clear();
    // -1 matches no percentage, so the first SetProgress of a run is worded, even 0.
    m_worded = -1;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_state.text.clear();
        m_state.percent = 0;
    }
    m_picture.JobStarted(kind);
}

void CJobVoice::ItemStarted(const JobItem& item) {
    m_item = FromUtf8(item.name);
    m_worded = -1;
    // Each file's percentage starts again from zero.
    if (m_kind == JobKind::FirmwareFiles) SetProgress(0);
    m_picture.ItemStarted(item);
}

void CJobVoice::Progress(int index, uint64_t done, uint64_t total) {
    // A package's progress is counted in members, at their ends.
    if (m_kind != JobKind::FirmwarePackage && total > 0) {
        // min caps overshoot at 100 and total 0 is skipped: 2500 of 10000 gives 25.
        SetProgress(static_cast<int>(std::min(done, total) * 100 / total));
    }
    m_picture.Progress(index, done, total);
}

void CJobVoice::ItemEnded(int index, int count, bool failed) {
    // Index 2 of 4 gives 3*100/4 = 75.
    if (m_kind == JobKind::FirmwarePackage && count > 0) SetProgress(std::min(index + 1, count) * 100 / count);
    m_picture.ItemEnded(index, count, failed);
}

void CJobVoice::Message(JobText id, const std::string& text) {
    const QString words = CoreWords(text);
    m_worded = -1;  // the next percentage is worded again, over this text
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_state.text = words;
        ++m_state.messages;
    }
    const QByteArray utf8 = words.toUtf8();
    m_picture.Message(id, std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void CJobVoice::SetProgress(int percent) {
    // A repeated percentage is worded once.
    if (percent == m_worded) return;
    m_worded = percent;
    // The words are made outside the lock; with no function they are empty.
    const QString words = m_words ? m_words(m_kind, m_item, percent) : QString();
    const std::lock_guard<std::mutex> lock(m_lock);
    m_state.percent = percent;
    m_state.text = words;
}

CJobVoice::State CJobVoice::Current() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

CStatusArea::CStatusArea(const CJobVoice& voice, QWidget* parent) : QWidget(parent), m_voice(voice) {
    // The static is initialised only once, so the factory is installed once however many areas are
    // made.
    static const bool installed = [] {
        QAccessible::installFactory(&StatusAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &CStatusArea::Announce);
}

void CStatusArea::Announce() {
    const CJobVoice::State now = m_voice.Current();
    if (now == m_told) return;
    if (m_lastTold.isValid() && m_lastTold.elapsed() < kAnnouncePeriodMs) {
        // Told 100 ms ago: the timer is set for 150 ms and calls Announce again, so the last
        // change is told. A timer already running is left alone.
        if (!m_later.isActive()) m_later.start(kAnnouncePeriodMs - static_cast<int>(m_lastTold.elapsed()));
        return;
    }
    Tell(now);
}

void CStatusArea::Tell(const CJobVoice::State& state) {
    const CJobVoice::State before = std::exchange(m_told, state);
    // The period restarts even when accessibility is off.
    m_lastTold.start();
    if (!QAccessible::isActive()) return;
    if (state.percent != before.percent) {
        QAccessibleValueChangeEvent event(this, state.percent);
        QAccessible::updateAccessibility(&event);
    }
    if (state.text != before.text) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // What the job said (not its progress, which the value tells) is read out where supported.
    if (state.messages != before.messages && !state.text.isEmpty()) {
        QAccessibleAnnouncementEvent event(this, state.text);
        QAccessible::updateAccessibility(&event);
    }
#endif
}

}  // namespace tessaly::app
