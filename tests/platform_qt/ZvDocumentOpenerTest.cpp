#include "platform/qt/ZvDocumentOpener.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QUrl>

#include "platform_qt/ZvTestEnv.h"

namespace {

// A fake xdg-open first on PATH records what it was asked to open.
class ZvDocumentOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(
            WriteScript(m_bin.path() + QStringLiteral("/xdg-open"),
                        "printf '%s\\n' \"$@\" >> \"" + m_bin.path().toUtf8() + "/opened\"\n"));
    }
    QString Opened() const { return m_bin.path() + QStringLiteral("/opened"); }

    QTemporaryDir m_bin;
    ScopedEnv m_path{"PATH", m_bin.path() + QStringLiteral(":") + qEnvironmentVariable("PATH")};
};

TEST_F(ZvDocumentOpenerTest, OpensAFileWithTheDesktopOpener) {
    const QString document = m_bin.path() + QStringLiteral("/Read me.rtf");
    ASSERT_TRUE(WriteFile(document, "{\\rtf1 x}"));
    ASSERT_TRUE(ZvDocumentOpener::OpenFile(document));
    ASSERT_TRUE(WaitForFile(Opened()));
    EXPECT_EQ(ReadFile(Opened()), document.toUtf8() + "\n");
}

// The file handed to the viewer is a copy in the user's cache that stays
// when the original goes (a single-file installer removes its folder at the
// end): the stand-in viewer looks at what it was given only after the
// original has been removed.
TEST(ZvDocumentOpenerKeptCopy, TheViewerFindsTheFileAfterTheOriginalIsGone) {
    QTemporaryDir bin;
    QTemporaryDir cache;
    QTemporaryDir bundle;
    ScopedEnv path("PATH", bin.path() + QStringLiteral(":") + qEnvironmentVariable("PATH"));
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path());
    const QByteArray dir = bin.path().toUtf8();
    ASSERT_TRUE(WriteScript(bin.path() + QStringLiteral("/xdg-open"),
                            "while [ ! -e \"" + dir +
                                "/go\" ]; do sleep 0.01; done\n"
                                "{ printf '%s\\n' \"$1\"; cat \"$1\"; } > \"" +
                                dir +
                                "/seen.tmp\" 2>&1\n"
                                "mv \"" +
                                dir + "/seen.tmp\" \"" + dir + "/seen\"\n"));
    for (int round = 0; round < 2; ++round) {  // the second replaces the first copy
        const QByteArray text = "{\\rtf1 round " + QByteArray::number(round) + "}";
        const QString readme = bundle.path() + QStringLiteral("/Readme.rtf");
        ASSERT_TRUE(WriteFile(readme, text));
        QFile::remove(bin.path() + QStringLiteral("/seen"));
        QFile::remove(bin.path() + QStringLiteral("/go"));
        ASSERT_TRUE(ZvDocumentOpener::OpenKeptCopy(readme));
        ASSERT_TRUE(QFile::remove(readme));
        ASSERT_TRUE(WriteFile(bin.path() + QStringLiteral("/go"), ""));
        ASSERT_TRUE(WaitForFile(bin.path() + QStringLiteral("/seen")));
        const QString kept = cache.path() + QStringLiteral("/zorvane/opened/Readme.rtf");
        EXPECT_EQ(ReadFile(bin.path() + QStringLiteral("/seen")), kept.toUtf8() + "\n" + text);
    }
}

// Where no copy can be made (the cache is a file), the file itself is opened.
TEST_F(ZvDocumentOpenerTest, WithoutACacheTheFileItselfIsOpened) {
    ASSERT_TRUE(WriteFile(m_bin.path() + QStringLiteral("/cache"), "not a folder"));
    ScopedEnv cacheHome("XDG_CACHE_HOME", m_bin.path() + QStringLiteral("/cache"));
    const QString document = m_bin.path() + QStringLiteral("/Readme.rtf");
    ASSERT_TRUE(WriteFile(document, "{\\rtf1 x}"));
    ASSERT_TRUE(ZvDocumentOpener::OpenKeptCopy(document));
    ASSERT_TRUE(WaitForFile(Opened()));
    EXPECT_EQ(ReadFile(Opened()), document.toUtf8() + "\n");
}

TEST_F(ZvDocumentOpenerTest, OpensAUrlWithTheDesktopOpener) {
    const QUrl url(QStringLiteral("https://example.org/go/page?x=1"));
    ASSERT_TRUE(ZvDocumentOpener::OpenUrl(url));
    ASSERT_TRUE(WaitForFile(Opened()));
    EXPECT_EQ(ReadFile(Opened()), QByteArray("https://example.org/go/page?x=1\n"));
}

TEST_F(ZvDocumentOpenerTest, EmptyOrInvalidTargetsOpenNothing) {
    EXPECT_FALSE(ZvDocumentOpener::OpenFile(QString()));
    EXPECT_FALSE(ZvDocumentOpener::OpenUrl(QUrl()));
    EXPECT_FALSE(ZvDocumentOpener::OpenUrl(QUrl(QStringLiteral("http://[bad"))));
    EXPECT_FALSE(WaitForFile(Opened(), 300));
}

// Without a scheme a URL would reach the opener as a file name beside the
// program; such a URL opens nothing (the link widgets rely on this rule too).
TEST_F(ZvDocumentOpenerTest, UrlsWithoutASchemeOpenNothing) {
    for (const char* text : {"example.org/page", "page.html", "//example.org/x"}) {
        const QUrl url(QString::fromLatin1(text));
        EXPECT_FALSE(ZvDocumentOpener::IsOpenableUrl(url)) << text;
        EXPECT_FALSE(ZvDocumentOpener::OpenUrl(url)) << text;
    }
    EXPECT_TRUE(ZvDocumentOpener::IsOpenableUrl(QUrl(QStringLiteral("mailto:a@example.org"))));
    EXPECT_FALSE(WaitForFile(Opened(), 300));
}

TEST(ZvDocumentOpenerNoOpener, WithoutAnOpenerNothingIsStarted) {
    QTemporaryDir empty;
    ScopedEnv path("PATH", empty.path());
    EXPECT_FALSE(ZvDocumentOpener::OpenFile(QStringLiteral("/tmp/whatever.rtf")));
}

}  // namespace
