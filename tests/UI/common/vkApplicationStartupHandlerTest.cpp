/*
 * Checks that registration posts one custom event to the application, delivered later by the event
 * loop, and that registering again posts no second one. The type must read 0 at the start, so
 * nothing may register the handler earlier in the process.
 */
#include "UI/common/vkApplicationStartupHandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

namespace {

class EventCounter : public QObject
{
public:
    explicit EventCounter(int type)
        : m_type(type)
    {
    }

    // Counts without consuming: returning false lets the event travel on. Type 0, the value before
    // registration, matches nothing, and events for other objects are ignored.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_type != 0 && event->type() == m_type && watched == QCoreApplication::instance())
            ++count;
        return false;
    }

    int count = 0;

private:
    int m_type;
};

TEST(ApplicationStartupHandler, TheLaunchEventReachesTheApplicationOnce)
{
    EXPECT_EQ(applicationStartupEventType(), 0);
    registerApplicationStartupHandler();
    const int type = applicationStartupEventType();
    EXPECT_GE(type, int(QEvent::User));
    EXPECT_LE(type, int(QEvent::MaxUser));

    EventCounter counter(type);
    QCoreApplication::instance()->installEventFilter(&counter);
    EXPECT_EQ(counter.count, 0) << "delivered by the event loop, not at registration";
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(counter.count, 1);

    registerApplicationStartupHandler();
    EXPECT_EQ(applicationStartupEventType(), type);
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(counter.count, 1) << "once per process";
    QCoreApplication::instance()->removeEventFilter(&counter);
}

} // namespace
