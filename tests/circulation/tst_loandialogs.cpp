// The loan-period extension dialog and the periodicals loan dialog offscreen.
#include "CircFixture.h"
#include "circulation/CExtendLoanDlg.h"
#include "circulation/CPeriodicalLoanDlg.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

// Drives two circulation dialogs through their own handlers, with no user input. AskDateDialog
// builds its dialog itself, so the tests reach it through the global g_runExtendLoanDialog hook,
// which receives that dialog and returns its result code. The periodicals dialog is created
// directly over issues stored by the fixture, and its grid, buttons and messages are checked after
// each handler call. Each test gets its own fixture set-up, and the hook is cleared after it.
class TestLoanDialogs : public QObject {
    Q_OBJECT
    CircFixture f;

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup()
    {
        // extension() installs a lambda that captures its locals by reference, so a hook left in
        // this global would outlive them.
        g_runExtendLoanDialog = nullptr;
        f.tearDown();
    }

    void extension_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("days");
        // A month counts as 30 days, not as a calendar month: 2020-01-31 plus 30 days passes the
        // leap day and gives 2020-03-01, where a calendar month would end in February.
        QTest::newRow("1 month") << 2 << 1 << "2020-03-01" << 30;
        QTest::newRow("2 weeks") << 1 << 2 << "2020-02-14" << 14;
        QTest::newRow("3 days") << 0 << 3 << "2020-02-03" << 3;
    }
    void extension()
    {
        QFETCH(int, unit);
        QFETCH(int, count);
        QFETCH(QString, date);
        QFETCH(int, days);
        g_runExtendLoanDialog = [&](QDialog& d) {
            auto& dlg = static_cast<CExtendLoanDlg&>(d);
            dlg.m_extend->setChecked(true);
            dlg.OnUnit(unit);
            // The unit number doubles as the index into m_counts: 0 days, 1 weeks, 2 months.
            dlg.m_counts[unit]->setValue(count);
            dlg.OnOK();
            return dlg.result();
        };
        QString out;
        // -1 is no valid number of days, so the comparison below proves that the call wrote the
        // value.
        int added = -1;
        QCOMPARE(AskDateDialog(out, added, "Termin", "2020-01-31", false), 1);
        QCOMPARE(out, date);
        QCOMPARE(added, days);
    }

    void zeroCountAndCancel()
    {
        TestMessageBoxes boxes;
        CExtendLoanDlg dlg("Termin", "2020-01-31", false);
        dlg.m_extend->setChecked(true);
        QVERIFY(!dlg.m_date->isEnabled());
        dlg.OnUnit(1);
        QVERIFY(dlg.m_counts[1]->isEnabled() && !dlg.m_counts[0]->isEnabled());
        dlg.m_counts[1]->setValue(0);
        dlg.OnOK();
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Nie można zmienić terminu zwrotu o 0 tygodni!"));
        // 0 is QDialog::Rejected and also the initial result, so this shows that OnOK did not
        // accept the dialog.
        QCOMPARE(dlg.result(), 0);
        // Cancel hands nothing out, also after a valid entry.
        g_runExtendLoanDialog = [](QDialog& d) {
            auto& e = static_cast<CExtendLoanDlg&>(d);
            e.m_date->setDate(QDate(2021, 5, 5));
            return int(QDialog::Rejected);
        };
        QString out = "kept";
        int days = 7;
        QCOMPARE(AskDateDialog(out, days, "Termin", "2020-01-31", false), 0);
        QCOMPARE(out, QStringLiteral("kept"));
        QCOMPARE(days, 7);
        // Picked date.
        g_runExtendLoanDialog = [](QDialog& d) {
            auto& e = static_cast<CExtendLoanDlg&>(d);
            e.m_date->setDate(QDate(2021, 5, 5));
            e.OnOK();
            return e.result();
        };
        QCOMPARE(AskDateDialog(out, days, "Termin", "2020-01-31", true), 1);
        QCOMPARE(out, QStringLiteral("2021-05-05"));
        // A picked date reports 0 added days, overwriting the 7 that the cancelled call left
        // alone.
        QCOMPARE(days, 0);
        CExtendLoanDlg dateOnly("Termin", "", true);
        // isHidden() is used because this dialog is never shown: isVisible() would be false for
        // every child, hidden on purpose or not.
        QVERIFY(dateOnly.m_extend->isHidden() && dateOnly.m_group->isHidden());
    }

    void periodicals()
    {
        TestMessageBoxes boxes;
        const int a = f.issue("Świerszczyk", 2, 0);
        const int b = f.issue("Świerszczyk", 1, 1); // none available
        QVERIFY(f.db->exec(QStringLiteral("UPDATE ZASOB SET ZCZ_SZEREG=2 WHERE ZAS_ID=%1").arg(b)));
        CPeriodicalLoanDlg dlg;
        dlg.resize(560, 420);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Wypożyczanie czasopism"));
        // Both issues share one title, so the first level shows a single row; choosing it lists
        // the two issues.
        QCOMPARE(dlg.m_grid->GetRowCount(), 1);
        QVERIFY(dlg.m_lend->isHidden());
        dlg.OnChoose();
        QCOMPARE(dlg.Level(), 1);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Wypożyczanie czasopism - Świerszczyk"));
        QCOMPARE(dlg.m_grid->GetRowCount(), 2);
        // Pick the available issue (twice: the second time refused).
        for (int round = 0; round < 2; ++round) {
            // A choice can lead back to the titles; this reopens the issue list so that the second
            // round picks from it too.
            if (dlg.Level() == 0)
                dlg.OnChoose();
            // Column 5 holds the issue's id, so the row is found whatever the sort order.
            for (int r = 0; r < dlg.m_grid->GetRowCount(); ++r)
                if (dlg.m_grid->GetCellInt(5, r) == a)
                    dlg.m_grid->SetCurRow(r);
            dlg.UpdateControls();
            QVERIFY(dlg.m_choose->isEnabled());
            dlg.OnChoose();
        }
        QCOMPARE(dlg.Level(), 0);
        QCOMPARE(dlg.Choice().Issues(), QList<int>{a});
        QVERIFY(boxes.anyContains("Pozycję już wybrałeś!"));
        QCOMPARE(dlg.m_count->text(), QStringLiteral("Wybrano : 1 pozycję"));
        QVERIFY(!dlg.m_lend->isHidden() && dlg.m_lend->isEnabled());
        // The issue without copies cannot be chosen.
        dlg.OnChoose();
        for (int r = 0; r < dlg.m_grid->GetRowCount(); ++r)
            if (dlg.m_grid->GetCellInt(5, r) != a)
                dlg.m_grid->SetCurRow(r);
        dlg.UpdateControls();
        QVERIFY(!dlg.m_choose->isEnabled());
        boxes.clear();
        // A double click does not pass through the disabled button, so the handler has to refuse
        // the issue itself.
        dlg.OnDblClk();
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Brak dostępnych egzemplarzy!"));
        dlg.OnEscape();
        QCOMPARE(dlg.Level(), 0);
        dlg.OnClear();
        QCOMPARE(dlg.Choice().Count(), 0);
        QVERIFY(dlg.m_lend->isHidden());
    }
};

QTEST_MAIN(TestLoanDialogs)
#include "tst_loandialogs.moc"
