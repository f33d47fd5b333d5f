/*
 * Checks where ZvBundle finds the resources folder and the resources in it, using a main bundle
 * made in a temporary folder, and how library folders follow the XDG variables. Before each test
 * the fixture creates Resources and points the main bundle at the temporary folder. Afterwards it
 * clears that setting, so later tests start with none.
 */
#include "platform/qt/ZvBundle.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "platform/places.h"
#include "platform/types.h"
#include "platform_qt/ZvTestEnv.h"

namespace {

class ZvBundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(m_bundle.path()).mkpath(QStringLiteral("Resources")));
        BundleSetMainBundlePath(m_bundle.path().toUtf8().constData());
    }
    void TearDown() override { BundleSetMainBundlePath(nullptr); }
    QString Resource(const char* name) const {
        return m_bundle.path() + QStringLiteral("/Resources/") + QLatin1String(name);
    }

    QTemporaryDir m_bundle;
};

TEST_F(ZvBundleTest, ResourcesFolderIsInsideTheMainBundle) {
    // Resource("") ends in a slash; chopped(1) drops it, giving the folder path with no trailing
    // separator.
    EXPECT_EQ(ZvBundle::ResourcesPath(), Resource("").chopped(1));
    ASSERT_TRUE(QDir(Resource("")).removeRecursively());
    // Once the folder is gone, this query answers empty, unlike ResourcesFolderPath in the next
    // test.
    EXPECT_TRUE(ZvBundle::ResourcesPath().isEmpty());
    EXPECT_TRUE(ZvBundle::FindResource(QStringLiteral("EULA.rtf")).isEmpty());
}

// Where the folder is, told whether or not it exists; no bundle, no folder.
TEST_F(ZvBundleTest, ResourcesFolderPathIsToldEvenWhenTheFolderIsMissing) {
    EXPECT_EQ(ZvBundle::ResourcesFolderPath(), Resource("").chopped(1));
    ASSERT_TRUE(QDir(Resource("")).removeRecursively());
    EXPECT_EQ(ZvBundle::ResourcesFolderPath(), Resource("").chopped(1));
    // A bundle path that does not exist yields no folder path at all.
    BundleSetMainBundlePath((m_bundle.path() + QStringLiteral("/gone")).toUtf8().constData());
    EXPECT_TRUE(ZvBundle::ResourcesFolderPath().isEmpty());
}

TEST_F(ZvBundleTest, FindResourceMatchesExactlyOrIgnoringCase) {
    ASSERT_TRUE(WriteFile(Resource("readme.rtf"), "r"));
    // Made as a folder, so a match does not depend on the resource being a regular file.
    ASSERT_TRUE(QDir().mkpath(Resource("EULA.rtf")));  // an RTFD folder counts too
    struct Case {
        const char* name;
        bool caseInsensitive;
        const char* found;  // null: nothing
    };
    // Empty names, a dot, or names leading out of or into a subfolder find nothing even when case
    // is ignored. When case counts, only the exact spelling matches.
    const Case cases[] = {
        {"readme.rtf", false, "readme.rtf"}, {"Readme.rtf", false, nullptr},
        {"Readme.rtf", true, "readme.rtf"},  {"README.RTF", true, "readme.rtf"},
        {"EULA.rtf", false, "EULA.rtf"},     {"eula.rtf", true, "EULA.rtf"},
        {"missing.rtf", true, nullptr},      {"", true, nullptr},
        {"../Resources", true, nullptr},     {".", true, nullptr},
        {"a/readme.rtf", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.caseInsensitive ? " (any case)" : ""));
        const QString found = ZvBundle::FindResource(QString::fromUtf8(c.name), c.caseInsensitive);
        EXPECT_EQ(found, c.found != nullptr ? Resource(c.found) : QString());
    }
}

TEST_F(ZvBundleTest, ExactSpellingWinsOverOtherCases) {
    ASSERT_TRUE(WriteFile(Resource("README.rtf"), "upper"));
    ASSERT_TRUE(WriteFile(Resource("Readme.rtf"), "exact"));
    // Both spellings exist, and with case ignored the one spelled exactly as asked is answered.
    EXPECT_EQ(ZvBundle::FindResource(QStringLiteral("Readme.rtf"), true), Resource("Readme.rtf"));
}

TEST(ZvBundleLibrary, LibraryFoldersFollowTheXdgVariables) {
    ScopedEnv dataHome("XDG_DATA_HOME", QStringLiteral("/tmp/zv-home-data"));
    // Local and system domains take the first and last entries of XDG_DATA_DIRS, so the middle one
    // is used by neither; domain 0 answers empty.
    ScopedEnv dataDirs("XDG_DATA_DIRS", QStringLiteral("/tmp/zv-local:/tmp/zv-middle:/tmp/zv-sys"));
    EXPECT_EQ(ZvBundle::LibraryPath(kUserDomain), QStringLiteral("/tmp/zv-home-data"));
    EXPECT_EQ(ZvBundle::LibraryPath(kLocalDomain), QStringLiteral("/tmp/zv-local"));
    EXPECT_EQ(ZvBundle::LibraryPath(kSystemDomain), QStringLiteral("/tmp/zv-sys"));
    EXPECT_TRUE(ZvBundle::LibraryPath(0).isEmpty());
}

}  // namespace
