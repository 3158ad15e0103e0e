#include "win/SessionEvents.h"

#include "support/FakeLogin1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using kl::TSessionEvents;

template <typename F>
bool SessionEventsWaitFor(F Done, int TimeoutMs = 10000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class SessionEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(FBus.Address().isEmpty()) << "dbus-daemon did not start";
        FLogin = std::make_unique<kltest::FakeLogin1>(FBus.Address());
        ASSERT_TRUE(FLogin->Registered());
    }
    // FLogin lives on this bus, so it is declared after it and destroyed first.
    kltest::TestBus FBus;
    std::unique_ptr<kltest::FakeLogin1> FLogin;
};

TEST_F(SessionEventsTest, SuspendIsPreparedUnderTheDelayInhibitorWhichIsTakenAgainAfterResume)
{
    TSessionEvents Events;
    ASSERT_TRUE(Events.Start(FBus.Address(), false));
    ASSERT_TRUE(SessionEventsWaitFor([&] { return Events.HasInhibitor(); }));
    EXPECT_EQ(FLogin->HeldInhibitors(), 1);
    ASSERT_EQ(FLogin->InhibitCalls.size(), 1);
    EXPECT_TRUE(FLogin->InhibitCalls[0].startsWith(QStringLiteral("sleep|")));
    EXPECT_TRUE(FLogin->InhibitCalls[0].endsWith(QStringLiteral("|delay")));

    int Suspends = 0, Resumes = 0, HeldWhilePreparing = -1;
    QObject::connect(&Events, &TSessionEvents::SuspendRequested, [&] {
        ++Suspends;
        // Counted inside the handler, since the inhibitor is expected to be gone once the signal
        // has been handled; -1 would mean that the handler did not run.
        HeldWhilePreparing = FLogin->HeldInhibitors();
    });
    QObject::connect(&Events, &TSessionEvents::Resumed, [&] { ++Resumes; });

    FLogin->SendPrepareForSleep(true);
    ASSERT_TRUE(SessionEventsWaitFor([&] { return Suspends == 1; }));
    EXPECT_EQ(HeldWhilePreparing, 1) << "logind must wait while the program prepares";
    EXPECT_FALSE(Events.HasInhibitor());
    EXPECT_EQ(FLogin->HeldInhibitors(), 0);

    FLogin->SendPrepareForSleep(false);
    ASSERT_TRUE(SessionEventsWaitFor([&] { return Resumes == 1 && Events.HasInhibitor(); }));
    EXPECT_EQ(FLogin->HeldInhibitors(), 1);
    // One call at the start and one after the resume.
    EXPECT_EQ(FLogin->InhibitCalls.size(), 2);
    EXPECT_EQ(Suspends, 1);
}

TEST_F(SessionEventsTest, ShutdownAndTerminateSignalEndTheSessionOnce)
{
    TSessionEvents Events;
    ASSERT_TRUE(Events.Start(FBus.Address(), true));
    int Ends = 0;
    QObject::connect(&Events, &TSessionEvents::SessionEnding, [&] { ++Ends; });
    FLogin->SendPrepareForShutdown(false); // a cancelled shutdown is no end
    FLogin->SendPrepareForShutdown(true);
    ASSERT_TRUE(SessionEventsWaitFor([&] { return Ends == 1; }));
    ::raise(SIGTERM);
    // The condition is never true on purpose: this is 200 ms of event loop in which a second
    // SessionEnding would show.
    SessionEventsWaitFor([] { return false; }, 200);
    EXPECT_EQ(Ends, 1);
}

TEST(SessionEvents, TerminateSignalEndsTheSessionAlsoWithoutBus)
{
    TSessionEvents Events;
    // Start reports the missing bus, yet SIGTERM must still be watched.
    EXPECT_FALSE(Events.Start(QStringLiteral("unix:path=/nonexistent/kl-no-bus"), true));
    EXPECT_FALSE(Events.IsConnected());
    int Ends = 0;
    QObject::connect(&Events, &TSessionEvents::SessionEnding, [&] { ++Ends; });
    ::raise(SIGTERM);
    EXPECT_TRUE(SessionEventsWaitFor([&] { return Ends == 1; }));
}

} // namespace
