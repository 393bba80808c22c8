// The runner the pages share: one job at a time, a job waiting on the window released when the
// run is stopped (with what it opened closed), the stop token it hands the job, and the run's end
// reaching the window thread after its last frame.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>

#include "window/shell/job_runner.h"

namespace tessaly {
namespace {

constexpr int kPatienceMs = 10000;  // only a broken build waits this long

// A page with a runner whose requests open a message box answering "closed" when closed.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_runner.SetOpener([this](int, const QStringList& texts, const app::CJobRunner::Reply& reply) -> QWidget* {
            auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), texts.value(0), QMessageBox::Ok, &m_page);
            box->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(box, &QDialog::finished, box, [reply](int) { reply(QStringLiteral("closed")); });
            box->show();
            m_box = box;
            return box;
        });
        m_runner.SetEnded([this] { ++m_ended; });
    }

    QWidget m_page;
    app::CJobRunner m_runner;
    QPointer<QMessageBox> m_box;
    int m_ended = 0;
};

TEST_F(RunnerTest, TheJobWaitsForTheAnswerOfWhatItAsked) {
    std::optional<QString> answer;
    std::atomic<bool> asked{false};
    ASSERT_TRUE(m_runner.Start([&](const StopToken&) {
        answer = m_runner.Ask(0, {QStringLiteral("Go on?")});
        asked.store(true);
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_box.isNull(); }, kPatienceMs));
    EXPECT_EQ(m_box->text(), QStringLiteral("Go on?"));
    EXPECT_FALSE(asked.load()) << "the job went on before the box was closed";
    QTest::mouseClick(m_box->button(QMessageBox::Ok), Qt::LeftButton);
    m_runner.Wait();
    EXPECT_TRUE(asked.load());
    EXPECT_EQ(answer, std::optional<QString>(QStringLiteral("closed")));
    EXPECT_EQ(m_ended, 1);
}

TEST_F(RunnerTest, StoppingReleasesAJobWaitingOnABoxAndClosesTheBox) {
    std::optional<QString> answer = QStringLiteral("not asked");
    ASSERT_TRUE(m_runner.Start([&](const StopToken&) { answer = m_runner.Ask(0, {QStringLiteral("Waiting")}); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_box.isNull(); }, kPatienceMs));
    m_runner.Stop();  // returns only when the job has
    EXPECT_FALSE(m_runner.IsRunning());
    EXPECT_FALSE(answer.has_value()) << "a released question has no answer";
    EXPECT_TRUE(m_box.isNull()) << "the box of a stopped job stays open";
    EXPECT_EQ(m_ended, 1);
    QCoreApplication::processEvents();  // the job's own end, posted before it returned, is no second end
    EXPECT_EQ(m_ended, 1);
}

TEST_F(RunnerTest, ASecondStartWhileAJobRunsIsRefused) {
    std::atomic<int> jobs{0};
    ASSERT_TRUE(m_runner.Start([&](const StopToken& stop) {
        ++jobs;
        while (!stop.StopRequested()) QThread::msleep(1);
    }));
    EXPECT_TRUE(m_runner.IsRunning());
    EXPECT_FALSE(m_runner.Start([&](const StopToken&) { jobs += 10; }));
    m_runner.Stop();  // the token the job watches is the one stopped
    EXPECT_EQ(jobs.load(), 1);
    EXPECT_FALSE(m_runner.IsRunning());
    ASSERT_TRUE(m_runner.Start([&](const StopToken& stop) { jobs += stop.StopRequested() ? 100 : 10; }));
    m_runner.Wait();
    EXPECT_EQ(jobs.load(), 11) << "the next run starts with its token reset";
}

TEST_F(RunnerTest, TheEndReachesTheWindowThreadAfterTheLastFrame) {
    app::CJobCanvas& canvas = m_runner.Canvas();
    canvas.SetPicture(QSize(16, 8), 1, Qt::white);
    QColor shownAtEnd;
    QThread* endThread = nullptr;
    m_runner.SetEnded([&] {
        shownAtEnd = canvas.Frame().pixelColor(15, 7);
        endThread = QThread::currentThread();
    });
    ASSERT_TRUE(m_runner.Start([&](const StopToken&) {
        for (int i = 0; i < 200; ++i) {
            canvas.Image().fill(i % 2 != 0 ? Qt::red : Qt::blue);
            canvas.TouchAll();
            canvas.Present();
        }
        canvas.Image().fill(Qt::green);
        canvas.TouchAll();
        canvas.Present();
    }));
    m_runner.Wait();
    EXPECT_EQ(endThread, QThread::currentThread());
    EXPECT_EQ(shownAtEnd, QColor(Qt::green));
}

}  // namespace
}  // namespace tessaly
