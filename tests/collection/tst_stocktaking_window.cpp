// The stocktaking start dialog and window: the scope the dialog proposes and passes, a note stored as
// typed, a failed start not reported as a start, marking from the window's field, and the last mark
// leading to the finish dialog and the close.

#include "CollectionTestCase.h"

#include "collection/CSkontrumInwForm.h"
#include "collection/CStocktakingFinishDlg.h"
#include "collection/CStocktakingMarkDlg.h"
#include "collection/CStocktakingStartDlg.h"
#include "collection/StocktakingStore.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

class TestStocktakingWindow : public CollectionTestCase {
    Q_OBJECT

    int m_bookB = 0;
    QString Q(const QString& sql) { return m_db->scalar(sql); }

protected:
    void Prepare() override
    {
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga')"));
        m_bookB = Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt();
        AddCopies(MainBook(), 1, 2);
        AddCopies(m_bookB, 3, 3);
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZAS_BARCOD = 'K' || ZAS_NRI"));
    }

private slots:
    void startDialogPassesTheScopeAndTheNoteAsTyped()
    {
        TestMessageBoxes boxes;
        CStocktakingStartDlg dlg(nullptr, Conn());
        QCOMPARE(dlg.m_books->count(), 2);
        QCOMPARE(dlg.m_ways->item(0)->text(), QStringLiteral("\"Bez sposobu nabycia\""));
        QVERIFY(!dlg.m_books->isEnabled());
        QVERIFY(!dlg.m_legacy->isEnabled());
        // All books: the explicit list of every book.
        Stocktaking::StartRequest r = dlg.BuildRequest();
        QCOMPARE(r.books, (QList<int>{MainBook(), m_bookB}));
        QVERIFY(r.ways.isEmpty());
        QVERIFY(r.withoutWay);

        // Chosen books without any checked: refused before asking.
        dlg.m_someBooks->setChecked(true);
        dlg.OnStart();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Wybierz księgi inwentarzowe!")});
        dlg.m_books->item(1)->setCheckState(Qt::Checked);
        dlg.m_notes->setPlainText(QStringLiteral("Półka 'A'"));
        dlg.m_date->setDate(QDate(2026, 12, 1));
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDOK);
        dlg.OnStart();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(boxes.anyContains(QStringLiteral("Skontrum z dnia 2026-12-01 zostało rozpoczęte.")));
        QCOMPARE(Q("SELECT startnote FROM HOLDINGCHECK"), QStringLiteral("Półka 'A'"));
        QCOMPARE(Q("SELECT string_agg(inventorybookid::text, ',') FROM HOLDINGCHECKINVBOOK"), QString::number(m_bookB));

        // A second start is refused with the system's words.
        CStocktakingStartDlg again(nullptr, Conn());
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        again.OnStart();
        QVERIFY(boxes.anyContains(QStringLiteral("W bazie jest już aktywne skontrum.")));
        QCOMPARE(again.result(), int(QDialog::Rejected));
    }

    void earlierStocktakingProposesItsScope()
    {
        Stocktaking::StartRequest r;
        r.startDate = "2026-01-01";
        r.books = {m_bookB};
        QVERIFY(Stocktaking::Start(Conn(), r).Started());
        const int id = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), id, Stocktaking::CloseFields{"2026-01-02", "", "", "", "", "", ""}));
        CStocktakingStartDlg dlg(nullptr, Conn());
        QCOMPARE(dlg.m_earlier->count(), 1);
        QCOMPARE(dlg.m_earlier->itemText(0), QStringLiteral("Nr:1, [od:2026-01-01 do:2026-01-02]"));
        dlg.m_earlier->setCurrentIndex(0);
        QVERIFY(dlg.m_someBooks->isChecked());
        QVERIFY(dlg.m_someWays->isChecked());
        // Every way of that scope and the one without a way.
        for (int i = 0; i < dlg.m_ways->count(); ++i)
            QCOMPARE(dlg.m_ways->item(i)->checkState(), Qt::Checked);
        const Stocktaking::StartRequest next = dlg.BuildRequest();
        QCOMPARE(next.books, QList<int>{m_bookB});
        QCOMPARE(next.lastHoldingCheckId, id);
        QVERIFY(next.withoutWay);
    }

    void failedStartIsNotReportedAsAStart()
    {
        QVERIFY(m_db->exec("DELETE FROM ZASOB; DELETE FROM KSIEGA_INW"));
        TestMessageBoxes boxes;
        CStocktakingStartDlg dlg(nullptr, Conn());
        QCOMPARE(dlg.m_books->count(), 0);
        boxes.queueAnswer(Vey::IDYES);
        dlg.OnStart();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!boxes.anyContains(QStringLiteral("zostało rozpoczęte")));
        QVERIFY(boxes.anyContains(QStringLiteral("Nie udało się rozpocząć skontrum.")));
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QStringLiteral("0"));
    }

    void windowMarksAndOffersTheFinishAtTheLastMark()
    {
        Stocktaking::StartRequest r;
        r.startDate = "2026-12-01";
        r.books = {MainBook(), m_bookB};
        QVERIFY(Stocktaking::Start(Conn(), r).Started());
        TestMessageBoxes boxes;
        CSkontrumInwForm form(QString(), Conn());
        QVERIFY(form.IsValid());
        QCOMPARE(form.m_book->count(), 2);
        QCOMPARE(form.RowCount(), 2);

        // By barcode, then by number; a code of the other book is reported missing from this one.
        boxes.queueAnswer(Vey::IDYES);
        form.m_code->setText("k1");
        form.MarkFromEdit();
        QCOMPARE(form.RowCount(), 1);
        boxes.clear();
        form.m_code->setText("3");
        form.MarkFromEdit();
        QVERIFY(boxes.anyContains(QStringLiteral("nie ma numeru inwentarzowego o Nr=3")));
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        form.m_code->setText("2");
        form.MarkFromEdit();
        // The book is done: the window moves on to the next one.
        QCOMPARE(form.m_book->currentText(), QStringLiteral("Druga"));
        QCOMPARE(form.RowCount(), 1);

        // The last one: with the book's letter mark; the finish dialog follows and closes it.
        QTimer::singleShot(200, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* finish = qobject_cast<CStocktakingFinishDlg*>(w)) {
                    finish->m_endNote->setPlainText(QStringLiteral("Wszystko 'jest'"));
                    finish->accept();
                }
        });
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        form.m_code->setText("3b");
        form.MarkFromEdit();
        QVERIFY(boxes.anyContains(QStringLiteral("Wszystkie egzemplarze objęte skontrum zostały zinwentaryzowane!")));
        QVERIFY(boxes.anyContains(QStringLiteral("Skontrum zostało zakończone - raport ze skontrum jest gotowy.")));
        QCOMPARE(Q("SELECT status || ' ' || endnote FROM HOLDINGCHECK"), QStringLiteral("1 Wszystko 'jest'"));
        QCOMPARE(Q("SELECT par_int FROM PARAM WHERE PAR_ID = 14"), QStringLiteral("0"));
        QCOMPARE(form.Document().m_nCurGrid, 2);
    }

    void markDialogRunOfScans()
    {
        AddCopies(m_bookB, 4, 4);
        // Two copies sharing a barcode: an older database that kept its duplicates has no unique index on them.
        QVERIFY(m_db->exec("DROP INDEX IF EXISTS IX_ZAS_BARCOD_U;"
                           "UPDATE ZASOB SET ZAS_BARCOD = 'WSP' WHERE ZAS_NRI IN (2, 3); UPDATE ZASOB SET ZAS_BARCOD = 'K4' WHERE ZAS_NRI = 4"));
        Stocktaking::StartRequest r;
        r.startDate = "2026-12-01";
        r.books = {MainBook(), m_bookB};
        QVERIFY(Stocktaking::Start(Conn(), r).Started());
        TestMessageBoxes boxes;
        CSkontrumInwDoc doc(Conn());
        doc.OnNewDocument();
        CStocktakingMarkDlg dlg(nullptr, &doc, false, false, QString(), 0, {QString(), QStringLiteral("B")});
        int refreshed = 0;
        dlg.m_afterMark = [&] { ++refreshed; };
        // Without confirmation: no question, marked at once, the field emptied.
        dlg.m_code->setText("1");
        dlg.OnMark();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(refreshed, 1);
        QVERIFY(dlg.m_code->text().isEmpty());
        // Enter on an empty field does nothing; the same copy twice is reported.
        dlg.OnMark();
        QCOMPARE(boxes.count(), 0);
        dlg.m_code->setText("k1");
        dlg.OnMark();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Egzemplarz został już zainwentaryzowany.")});
        // A barcode of another book: missing from the selected one, found in every book with the box set;
        // shared by two copies, both are marked.
        boxes.clear();
        dlg.m_code->setText("k4");
        dlg.OnMark();
        QVERIFY(boxes.anyContains(QStringLiteral("nie ma numeru zasobu o kodzie kreskowym K4")));
        dlg.m_anyBook->setChecked(true);
        dlg.m_code->setText("k4");
        dlg.OnMark();
        dlg.m_code->setText("wsp");
        dlg.OnMark();
        QCOMPARE(Q("SELECT string_agg(inventorynumber || ':' || status, ',' ORDER BY inventorynumber) FROM HOLDINGCHECKENTRY"),
                 QStringLiteral("1:3,2:3,3:3,4:3"));
        // Closed at another workstation: noticed before the next marking.
        QVERIFY(m_db->exec("UPDATE HOLDINGCHECK SET status = 1; UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 14"));
        boxes.clear();
        dlg.m_code->setText("1");
        dlg.OnMark();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Skontrum zostało zakończone")});
    }
};

QTEST_MAIN(TestStocktakingWindow)
#include "tst_stocktaking_window.moc"
