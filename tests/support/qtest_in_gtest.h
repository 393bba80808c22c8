// Put before every source of a GoogleTest program that links Qt Test (see CMakeLists.txt here).
// Qt's check macros report to Qt's own test logger and return from the function, so inside a
// GoogleTest case a failed check passes silently. Using one is made a compile error: wait with
// EXPECT_TRUE(QTest::qWaitFor(...)) and check with GoogleTest's assertions.
#pragma once

#include <QTest>

// Undefined first: poisoning a defined macro only warns.
#undef QVERIFY
#undef QVERIFY2
#undef QVERIFY_THROWS_EXCEPTION
#undef QVERIFY_THROWS_NO_EXCEPTION
#undef QCOMPARE
#undef QFAIL
#undef QSKIP
#undef QEXPECT_FAIL
#undef QFETCH
#undef QFETCH_GLOBAL
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_IMPL
#undef QTRY_LOOP_IMPL
#pragma GCC poison QVERIFY QVERIFY2 QVERIFY_THROWS_EXCEPTION QVERIFY_THROWS_NO_EXCEPTION
#pragma GCC poison QCOMPARE QFAIL QSKIP QEXPECT_FAIL QFETCH QFETCH_GLOBAL QTRY_VERIFY
#pragma GCC poison QTRY_VERIFY2 QTRY_COMPARE QTRY_VERIFY_WITH_TIMEOUT QTRY_VERIFY2_WITH_TIMEOUT
#pragma GCC poison QTRY_COMPARE_WITH_TIMEOUT QTRY_IMPL QTRY_LOOP_IMPL
