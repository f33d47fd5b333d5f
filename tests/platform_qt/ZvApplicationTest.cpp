/*
 * Checks that ZvApplication calls a method by name only when the object has it, and how Terminate
 * behaves. A test handler records each call and its status, and a death test covers the real end
 * of the process when no handler is set.
 */
#include "platform/qt/ZvApplication.h"

#include <gtest/gtest.h>
#include <QObject>

namespace {

class Sleeper : public QObject {
    Q_OBJECT
  public:
    int awakened = 0;
    // Q_INVOKABLE puts the method into the class's meta-object data, which the moc include at the
    // end of the file generates.
    Q_INVOKABLE void awakeFromNib() { ++awakened; }
};

TEST(ZvApplication, SendCallsOnlyMethodsTheObjectHas) {
    Sleeper sleeper;
    EXPECT_TRUE(ZvApplication::Send(&sleeper, "awakeFromNib"));
    EXPECT_EQ(sleeper.awakened, 1);
    // A method the object lacks and a null object both answer false and leave the count at 1.
    EXPECT_FALSE(ZvApplication::Send(&sleeper, "applicationDidFinishLaunching"));
    EXPECT_FALSE(ZvApplication::Send(nullptr, "awakeFromNib"));
    EXPECT_EQ(sleeper.awakened, 1);
}

TEST(ZvApplication, TerminateCallsTheTestHandler) {
    int calls = 0;
    ZvApplication::SetTerminateHandler([&calls] { ++calls; });
    ZvApplication::Terminate();
    EXPECT_EQ(ZvApplication::LastTerminateStatus(), 0);
    ZvApplication::Terminate(3);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ZvApplication::LastTerminateStatus(), 3);
    ZvApplication::SetTerminateHandler(nullptr);
}

// Without a handler the process ends at once with status 0 (or the one
// given), other threads and pending output notwithstanding.
TEST(ZvApplicationDeathTest, TerminateEndsTheProcessWithItsStatus) {
    // The threadsafe style re-runs the test binary for each death test instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::printf("flushed before the end");
            ZvApplication::Terminate();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ZvApplication::Terminate(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace

#include "ZvApplicationTest.moc"
