/*
 * Checks that start-up finishes once whether the launch event or the end of the initialise step
 * comes first: the call that completes the pair returns true, and a launch event after that
 * returns false.
 */
#include "UI/shell/vkApplicationController.h"

#include <gtest/gtest.h>

using Prax::StartupHandshake;

TEST(StartupHandshake, StartUpFinishesOnceWhicheverComesFirst)
{
    {
        SCOPED_TRACE("launch reported before the initialise step ends");
        StartupHandshake handshake;
        handshake.beginInitialise();
        // False means not yet: the launch is remembered, so the end of the step below returns
        // true.
        EXPECT_FALSE(handshake.launchReported());
        EXPECT_TRUE(handshake.initialiseFinished()) << "the initialise step finishes start-up";
        EXPECT_FALSE(handshake.launchReported()) << "a second launch event does nothing";
    }
    {
        SCOPED_TRACE("launch reported after the initialise step");
        StartupHandshake handshake;
        handshake.beginInitialise();
        EXPECT_FALSE(handshake.initialiseFinished());
        EXPECT_TRUE(handshake.launchReported()) << "the launch event finishes start-up";
        EXPECT_FALSE(handshake.launchReported());
    }
    {
        SCOPED_TRACE("a file opened after the initialise step, before the launch event");
        StartupHandshake handshake;
        handshake.beginInitialise();
        EXPECT_FALSE(handshake.initialiseFinished());
        handshake.fileOpenReported();
        // The opened file has stood in for the launch event, so the real one arriving late must
        // not finish start-up again.
        EXPECT_TRUE(handshake.isLaunchFinished());
        EXPECT_FALSE(handshake.launchReported()) << "start-up does not finish afterwards";
    }
    {
        SCOPED_TRACE("a file opened before the initialise step ends");
        StartupHandshake handshake;
        handshake.beginInitialise();
        // No launch event comes here: the file alone makes the step's end return true.
        handshake.fileOpenReported();
        EXPECT_TRUE(handshake.initialiseFinished()) << "the pending file opens when the step ends";
    }
}
