/*
 * Checks, case by case from a table, which strings IsPlainName accepts: names with spaces, inner
 * or trailing dots or non-ASCII letters pass, while empty, dot-led, slash-bearing, NUL or
 * control-character names fail.
 */
#include "platform/qt/IsPlainName.h"

#include <gtest/gtest.h>

namespace {

TEST(IsPlainName, OnlyANameDirectlyInsideAFolderIsPlain) {
    struct Case {
        QString name;
        bool plain;
    };
    const Case cases[] = {
        {QStringLiteral("EULA.rtf"), true},
        {QStringLiteral("com.example.saver"), true},
        {QStringLiteral("A B\u00e9"), true},
        {QStringLiteral("name."), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("../up"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("/abs"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("line\nbreak"), false},
        {QStringLiteral("del\x7f"), false},
    };
    for (const Case& c : cases) {
        // The name is printed with each failure so the failing row of the table can be found.
        EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name.toStdString();
    }
}

}  // namespace
