// The stocktaking start dialog and window: the scope the dialog proposes and passes, a note stored as
// typed, a failed start not reported as a start, marking from the window's field, and the last mark
// leading to the finish dialog and the close; the window's opening (size, first book with copies to find,
// everything found), its layout and its buttons by mode and on activation.

#include "CollectionTestCase.h"

#include "collection/CSkontrumInwForm.h"
#include "collection/CStocktakingFinishDlg.h"
#include "collection/CStocktakingMarkDlg.h"
#include "collection/CStocktakingReportListDlg.h"
#include "collection/CStocktakingStartDlg.h"
#include "collection/StocktakingReport.h"
#include "collection/StocktakingStore.h"
#include "db/SqlStatement.h"
#include "ui/CVEYGrid.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>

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

    int StartBoth()
    {
        Stocktaking::StartRequest r;
        r.startDate = "2026-12-01";
        r.books = {MainBook(), m_bookB};
        if (!Stocktaking::Start(Conn(), r).Started())
            return 0;
        return Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
    }
    // The finish dialog that opens next is accepted or cancelled.
    static void AnswerFinish(bool accept)
    {
        QTimer::singleShot(200, [accept] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* finish = qobject_cast<CStocktakingFinishDlg*>(w))
                    accept ? finish->accept() : finish->reject();
        });
    }
    static QStringList Names(CSkontrumInwForm& form, bool enabled)
    {
        const QList<QPair<QString, QWidget*>> controls = {
            {"edit", form.m_code},           {"book", form.m_book},           {"kind", form.m_reportKind},
            {"usun", form.m_markButton},     {"inw", form.m_runButton},       {"info", form.m_infoButton},
            {"zakoncz", form.m_finishButton}, {"wydruk", form.m_printButton}, {"zamknij", form.m_closeButton}};
        QStringList names;
        for (const auto& [name, w] : controls)
            if (w->isVisibleTo(&form) && (!enabled || w->isEnabled()))
                names << name;
        return names;
    }

private slots:
    void buttonsFollowTheMode_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("found");   // copies marked found before the window opens (numbers 1..found)
        QTest::addColumn<bool>("closed"); // the stocktaking closed before the window opens
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("enabled");
        const QStringList marking{"edit", "book", "usun", "inw", "info", "zamknij"};
        const QStringList closing{"book", "kind", "info", "zakoncz", "wydruk", "zamknij"};
        const QStringList reports{"book", "kind", "info", "wydruk", "zamknij"};
        QTest::newRow("marking") << "" << 0 << false << "Inwentaryzacja" << marking << marking;
        QTest::newRow("closing") << "1" << 0 << false << "Skontrum - zakończenie" << closing << closing;
        QTest::newRow("closing, nothing missing in the book")
            << "1" << 2 << false << "Skontrum - zakończenie" << closing << QStringList{"book", "kind", "zakoncz", "zamknij"};
        QTest::newRow("reports") << "2" << 0 << true << "Skontrum - raporty" << reports << reports;
        QTest::newRow("reports, no shortages in the book")
            << "2" << 2 << true << "Skontrum - raporty" << reports << QStringList{"book", "kind", "wydruk", "zamknij"};
    }

    void buttonsFollowTheMode()
    {
        QFETCH(QString, document);
        QFETCH(int, found);
        QFETCH(bool, closed);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, enabled);
        const int id = StartBoth();
        QVERIFY(id > 0);
        for (int n = 1; n <= found; ++n)
            QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, n, MainBook()));
        if (closed)
            QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), id, Stocktaking::CloseFields{"2026-12-05", "", "", "", "", "", ""}));
        // The report list answers with this stocktaking.
        CStocktakingReportListDlg::TestHook() = [id](int& chosen, bool& legacy) {
            chosen = id;
            legacy = false;
            return true;
        };
        TestMessageBoxes boxes;
        CSkontrumInwForm form(document, Conn());
        QVERIFY(form.IsValid());
        form.resize(900, 500);
        form.show();
        QCOMPARE(form.windowTitle(), title);
        QCOMPARE(form.m_book->currentText(), form.m_book->itemText(0));
        QCOMPARE(Names(form, false), shown);
        QCOMPARE(Names(form, true), enabled);
        CStocktakingReportListDlg::TestHook() = nullptr;
    }

    void windowFillsTheWorkAreaAndKeepsItsLayout()
    {
        QVERIFY(StartBoth() > 0);
        TestMessageBoxes boxes;
        QMdiArea area;
        area.resize(1024, 700);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto* form = new CSkontrumInwForm(QString(), Conn());
        QVERIFY(form->IsValid());
        QMdiSubWindow* sub = area.addSubWindow(form);
        sub->show();
        const QSize client = area.viewport()->size();
        QTRY_COMPARE(sub->size(), QSize(client.width() * 15 / 16, client.height() * 9 / 10));
        QCOMPARE(sub->pos(), QPoint((client.width() - sub->width()) / 2, (client.height() - sub->height()) / 2));
        QVERIFY(form->minimumWidth() >= 600 && form->minimumHeight() >= 200);
        // Whatever the size: "&Zamknij" 8 pixels from the bottom-right corner, the list from (8, 8) and
        // 24 pixels narrower than the form.
        for (const QSize size : {sub->size(), QSize(700, 320), QSize(980, 610)}) {
            sub->resize(size);
            const QRect close = form->m_closeButton->geometry();
            QCOMPARE(close.x() + close.width(), form->width() - 8);
            QCOMPARE(close.y() + close.height(), form->height() - 8);
            QCOMPARE(form->m_grid->geometry().topLeft(), QPoint(8, 8));
            QCOMPARE(form->m_grid->width(), form->width() - 24);
            QVERIFY(form->m_grid->geometry().bottom() < close.top());
        }
        // Activating the window enables its buttons again.
        auto* other = area.addSubWindow(new QWidget);
        other->show();
        area.setActiveSubWindow(other);
        form->m_markButton->setEnabled(false);
        form->m_infoButton->setEnabled(false);
        area.setActiveSubWindow(sub);
        QTRY_VERIFY(form->m_markButton->isEnabled());
        QVERIFY(form->m_infoButton->isEnabled());
        QVERIFY(form->m_runButton->isEnabled());
    }

    void openingChoosesTheFirstBookWithCopiesToFind()
    {
        const int id = StartBoth();
        QVERIFY(id > 0);
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, 1, MainBook()));
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, 2, MainBook()));
        TestMessageBoxes boxes;
        CSkontrumInwForm form(QString(), Conn());
        QVERIFY(form.IsValid());
        // Both books stay in the list; the done one is passed over.
        QCOMPARE(form.m_book->count(), 2);
        QCOMPARE(form.m_book->currentText(), QStringLiteral("Druga"));
        QCOMPARE(form.Document().m_strBook, QStringLiteral("Druga"));
        QCOMPARE(form.RowCount(), 1);
        QVERIFY(form.m_code->isEnabled());
        QCOMPARE(boxes.count(), 0);
        // Choosing the done book shows that it is done.
        form.SelectBook(0);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Zinwentaryzowano już wszystkie pozycje z tej księgi.")});
        QVERIFY(!form.m_markButton->isEnabled());
        QVERIFY(!form.m_code->isEnabled());
    }

    void openingWithEverythingFoundOffersTheClose()
    {
        const int id = StartBoth();
        QVERIFY(id > 0);
        for (int n : {1, 2})
            QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, n, MainBook()));
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, 3, m_bookB));
        {
            // Cancelled: the window stays in marking, the stocktaking open.
            TestMessageBoxes boxes;
            AnswerFinish(false);
            CSkontrumInwForm form(QString(), Conn());
            QVERIFY(form.IsValid());
            QVERIFY(boxes.anyContains(QStringLiteral("Wszystkie egzemplarze objęte skontrum zostały zinwentaryzowane!")));
            QCOMPARE(form.Document().m_nCurGrid, 0);
            QCOMPARE(form.windowTitle(), QStringLiteral("Inwentaryzacja"));
            QCOMPARE(Q("SELECT status FROM HOLDINGCHECK"), QStringLiteral("0"));
        }
        // Accepted: closed, and the window shows the reports.
        TestMessageBoxes boxes;
        AnswerFinish(true);
        CSkontrumInwForm form(QString(), Conn());
        QVERIFY(boxes.anyContains(QStringLiteral("Skontrum zostało zakończone - raport ze skontrum jest gotowy.")));
        QCOMPARE(form.Document().m_nCurGrid, 2);
        QCOMPARE(form.windowTitle(), QStringLiteral("Skontrum - raporty"));
        QCOMPARE(Q("SELECT status FROM HOLDINGCHECK"), QStringLiteral("1"));
    }

    // The notes and protocol of the stocktaking cannot be read as the window offers the close (a column
    // the server refuses): the close is not offered, since it would write the empty fields over them and
    // close the stocktaking for good.
    void unreadStocktakingIsNotClosed()
    {
        const int id = StartBoth();
        QVERIFY(id > 0);
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECK SET startnote = 'Początek', committee = 'Nowak, Kowalska' WHERE id = %1").arg(id)));
        for (int n : {1, 2})
            QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, n, MainBook()));
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, 3, m_bookB));
        QVERIFY(m_db->exec("ALTER TABLE HOLDINGCHECK RENAME COLUMN attachments TO attachments_away"));
        TestMessageBoxes boxes;
        bool offered = false;
        QObject scope; // the answer below goes with this test
        // Were the finish dialog to run, the librarian accepts it, the column back by then.
        QTimer::singleShot(200, &scope, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* finish = qobject_cast<CStocktakingFinishDlg*>(w)) {
                    offered = true;
                    QVERIFY(m_db->exec("ALTER TABLE HOLDINGCHECK RENAME COLUMN attachments_away TO attachments"));
                    finish->accept();
                }
        });
        {
            CSkontrumInwForm form(QString(), Conn());
            QCOMPARE(form.Document().m_nCurGrid, 0);
        }
        if (!offered)
            QVERIFY(m_db->exec("ALTER TABLE HOLDINGCHECK RENAME COLUMN attachments_away TO attachments"));
        QCOMPARE(Q("SELECT status || '|' || startnote || '|' || committee FROM HOLDINGCHECK"), QStringLiteral("0|Początek|Nowak, Kowalska"));
        QVERIFY(!offered);
        QVERIFY2(boxes.anyContains(QStringLiteral("Nie udało się odczytać danych skontrum. Skontrum nie zostanie zakończone.")),
                 qPrintable(boxes.texts().join(" | ")));
    }

    // A list of the start dialog refused by the server (a lock held by another session): the dialog says
    // so, and "&Rozpocznij" starts nothing over a choice shorter than the library's.
    void startDialogWithAnUnreadList_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("books") << "KSIEGA_INW" << "Nie udało się odczytać listy ksiąg inwentarzowych. Skontrum nie zostanie rozpoczęte.";
        QTest::newRow("ways") << "SPOS_NAB" << "Nie udało się odczytać listy sposobów nabycia. Skontrum nie zostanie rozpoczęte.";
    }
    void startDialogWithAnUnreadList()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        TestMessageBoxes boxes;
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        std::unique_ptr<CStocktakingStartDlg> dlg;
        {
            LockWait::Holder holder(m_db->name(), table);
            QVERIFY(holder.ok());
            dlg = std::make_unique<CStocktakingStartDlg>(nullptr, Conn());
        }
        QVERIFY(Sql::Exec(Conn(), "SET lock_timeout = 0"));
        QVERIFY2(boxes.anyContains(message), qPrintable(boxes.texts().join(" | ")));
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDOK);
        dlg->OnStart();
        QCOMPARE(Q("SELECT count(*) FROM HOLDINGCHECK"), QStringLiteral("0"));
        QVERIFY(dlg->result() != int(QDialog::Accepted));
    }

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

    // "Bez sposobu nabycia" ticked with one way: the copies of that way and those without any are entered
    // (copy 2 is bought, 3 a gift, 1 has no way); the reports name both.
    void startDialogTakesInTheCopiesWithoutAWay()
    {
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZKS_SPN_ID = (SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Zakup') WHERE ZAS_NRI = 2;"
                           "UPDATE ZASOB SET ZKS_SPN_ID = (SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST = 'Dar') WHERE ZAS_NRI = 3"));
        TestMessageBoxes boxes;
        CStocktakingStartDlg dlg(nullptr, Conn());
        dlg.m_someWays->setChecked(true);
        for (int i = 0; i < dlg.m_ways->count(); ++i)
            if (i == 0 || dlg.m_ways->item(i)->text() == QStringLiteral("Zakup"))
                dlg.m_ways->item(i)->setCheckState(Qt::Checked);
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDOK);
        dlg.OnStart();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(Q("SELECT string_agg(inventorynumber::text, ',' ORDER BY inventorynumber) FROM HOLDINGCHECKENTRY"), QStringLiteral("1,2"));
        QCOMPARE(StocktakingReport::WaysText(Conn(), Q("SELECT max(id) FROM HOLDINGCHECK").toInt()),
                 QStringLiteral("Zakup, bez sposobu nabycia"));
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

    // The window stands on the second book because the first has nothing left to find: the mark dialog
    // opens on that book, wherever it stands in the dialog's list, and a scanned number marks its copy,
    // not the same number of another book.
    void markDialogOpensOnTheWindowsBook()
    {
        QVERIFY(m_db->exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('C', 'Trzecia')"));
        const int bookC = Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Trzecia'").toInt();
        AddCopies(bookC, 4, 4);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_NRI = 3, ZAS_BARCOD = 'C3' WHERE ZAS_KSINW_ID = %1").arg(bookC)));
        Stocktaking::StartRequest r;
        r.startDate = "2026-12-01";
        r.books = {MainBook(), m_bookB, bookC};
        QVERIFY(Stocktaking::Start(Conn(), r).Started());
        const int id = Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
        for (int n : {1, 2})
            QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, n, MainBook()));
        TestMessageBoxes boxes;
        CSkontrumInwForm form(QString(), Conn());
        QCOMPARE(form.m_book->currentText(), QStringLiteral("Druga"));
        // Meanwhile the books are numbered at another workstation: the third now comes before the second.
        QVERIFY(m_db->exec(QString("UPDATE KSIEGA_INW SET KSINW_NUM = CASE KSINW_ID WHEN %1 THEN 1 WHEN %2 THEN 2 ELSE 3 END")
                               .arg(QString::number(MainBook()), QString::number(bookC))));
        QString shown;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<CStocktakingMarkDlg*>(w)) {
                    shown = dlg->m_book->currentText();
                    dlg->m_confirm->setChecked(false);
                    dlg->m_code->setText("3");
                    dlg->OnMark();
                    dlg->reject();
                }
        });
        form.RunMarkDialog();
        QCOMPARE(shown, QStringLiteral("Druga"));
        QCOMPARE(Q(QString("SELECT string_agg(k.KSINW_WYR_LIT || e.inventorynumber || ':' || e.status, ',' ORDER BY k.KSINW_WYR_LIT) "
                           "FROM HOLDINGCHECKENTRY e JOIN KSIEGA_INW k ON k.KSINW_ID = e.inventorybookid "
                           "WHERE e.inventorybookid <> %1").arg(MainBook())),
                 QStringLiteral("B3:3,C3:1"));
    }

    // The note and protocol fields take what their columns hold, so a long text does not fail the close.
    void finishDialogFieldsTakeWhatTheColumnsHold()
    {
        const int id = StartBoth();
        QVERIFY(id > 0);
        const QString text(600, QLatin1Char('x'));
        CStocktakingFinishDlg dlg(nullptr, Conn(), id, false);
        for (QPlainTextEdit* e : {dlg.m_startNote, dlg.m_endNote, dlg.m_committee, dlg.m_inspectionBasis, dlg.m_committeeNotes,
                                  dlg.m_attachments})
            e->setPlainText(text);
        const Stocktaking::CloseFields f = dlg.Fields();
        for (const QString& field : {f.startNote, f.endNote, f.committee, f.inspectionBasis, f.committeeNotes, f.attachments})
            QCOMPARE(field, text.left(500));
        QString error;
        QVERIFY2(Stocktaking::CloseHoldingCheck(Conn(), id, f, &error), qPrintable(error));
        // The old storage's end note holds 100 characters.
        CStocktakingFinishDlg old(nullptr, Conn(), 0, true);
        old.m_endNote->setPlainText(text);
        QCOMPARE(old.Fields().endNote, text.left(100));
    }

    // An open old-storage stocktaking of the main book with copy 2 not found: the window that closes it
    // starts the close as it opens; cancelled, it shows the stocktaking read-only and asks no more.
    void oldStorageWindowStartsTheCloseAtOnce()
    {
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM_INFO (SKI_ID, SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) "
                                   "VALUES (7, '2020-01-10', '%1', 2);"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT 7, ZAS_ID, 0 FROM ZASOB "
                                   "WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = 2;"
                                   "UPDATE PARAM SET PAR_INT = 7 WHERE PAR_ID = 14")
                               .arg(MainBook())));
        {
            TestMessageBoxes boxes;
            AnswerFinish(false);
            CSkontrumInwForm form("1", Conn());
            QVERIFY(form.IsValid());
            QVERIFY(form.Document().IsLegacy());
            QCOMPARE(form.Document().m_nCurGrid, 0);
            QCOMPARE(form.RowCount(), 1);
            QCOMPARE(Q("SELECT SKI_STATUS FROM SKONTRUM_INFO WHERE SKI_ID = 7"), QStringLiteral("2"));
        }
        TestMessageBoxes boxes;
        AnswerFinish(true);
        CSkontrumInwForm form("1", Conn());
        QVERIFY(boxes.anyContains(QStringLiteral("Skontrum zostało zakończone - raport ze skontrum jest gotowy.")));
        QCOMPARE(form.Document().m_nCurGrid, 2);
        QCOMPARE(Q("SELECT SKI_STATUS || ' ' || (SELECT string_agg(SK_UB::text, ',') FROM SKONTRUM) FROM SKONTRUM_INFO "
                   "WHERE SKI_ID = 7"),
                 QStringLiteral("0 1"));
    }

    // An open old-storage stocktaking whose id is also that of a closed new-storage one with only the second
    // book left: the window opens on the first book of the old stocktaking's own list.
    void oldStorageWindowOpensOnItsOwnBooks()
    {
        const int id = StartBoth();
        QVERIFY(id > 0);
        for (int n : {1, 2})
            QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), id, n, MainBook()));
        QVERIFY(m_db->exec(QString("UPDATE HOLDINGCHECK SET status = 1 WHERE id = %1;"
                                   "UPDATE KSIEGA_INW SET KSINW_NUM = CASE KSINW_ID WHEN %2 THEN 1 ELSE 2 END;"
                                   "INSERT INTO SKONTRUM_INFO (SKI_ID, SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) "
                                   "VALUES (%1, '2020-01-10', '%2,%3', 2);"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT %1, ZAS_ID, 0 FROM ZASOB "
                                   "WHERE ZAS_NRI IN (1, 3);"
                                   "UPDATE PARAM SET PAR_INT = %1 WHERE PAR_ID = 14")
                               .arg(QString::number(id), QString::number(MainBook()), QString::number(m_bookB))));
        TestMessageBoxes boxes;
        CSkontrumInwForm form(QString(), Conn());
        QVERIFY(form.IsValid());
        QVERIFY(form.Document().IsLegacy());
        QCOMPARE(form.m_book->count(), 2);
        QCOMPARE(form.m_book->currentText(), QStringLiteral("Główna"));
        QCOMPARE(form.RowCount(), 1);
    }

    // The book's letter mark changed at another workstation while the window is open: a code typed with
    // the mark in force is the copy's number.
    void markDialogReadsTheMarkInForce()
    {
        Stocktaking::StartRequest r;
        r.startDate = "2026-12-01";
        r.books = {MainBook()};
        QVERIFY(Stocktaking::Start(Conn(), r).Started());
        TestMessageBoxes boxes;
        CSkontrumInwDoc doc(Conn());
        doc.OnNewDocument();
        CStocktakingMarkDlg dlg(nullptr, &doc, false, false, QString(), MainBook());
        QVERIFY(m_db->exec(QStringLiteral("UPDATE KSIEGA_INW SET KSINW_WYR_LIT = 'Q' WHERE KSINW_ID = %1").arg(MainBook())));
        dlg.m_confirm->setChecked(false);
        dlg.m_code->setText("1q");
        dlg.OnMark();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(Q("SELECT string_agg(inventorynumber || ':' || status, ',' ORDER BY inventorynumber) FROM HOLDINGCHECKENTRY "
                   "WHERE status = 3"),
                 QStringLiteral("1:3"));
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
        CStocktakingMarkDlg dlg(nullptr, &doc, false, false, QString(), MainBook());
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
