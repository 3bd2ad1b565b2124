// The test programs' meta-object code sees what the compiler sees: a slot under the program's own
// definition or under a macro of the compiler is in it, one under a definition the program takes away is
// not.
#include <QtTest>

class TestTestMoc : public QObject {
    Q_OBJECT

public slots:
#ifdef VEY_SOURCE_DIR
    void underDefinition() {}
#endif
#ifdef __linux__
    void underCompilerMacro() {}
#endif
#ifdef QT_TESTCASE_BUILDDIR
    void underTakenAwayDefinition() {}
#endif

private slots:
    void conditionalSlots();
};

void TestTestMoc::conditionalSlots()
{
    const QMetaObject* meta = metaObject();
    QVERIFY(meta->indexOfSlot("underDefinition()") >= 0);
    QVERIFY(meta->indexOfSlot("underCompilerMacro()") >= 0);
#ifdef QT_TESTCASE_BUILDDIR
    QVERIFY(meta->indexOfSlot("underTakenAwayDefinition()") >= 0);
#else
    QCOMPARE(meta->indexOfSlot("underTakenAwayDefinition()"), -1);
#endif
}

QTEST_GUILESS_MAIN(TestTestMoc)
#include "tst_test_moc.moc"
