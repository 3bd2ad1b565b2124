// The copy edit dialog of the inventory-book and withdrawals windows on a real main database, offscreen:
// one copy (fields, barcode check, loan history and card tab, a withdrawn copy), several copies (only the
// shared values open and written), the withdrawals mode with the withdrawal entries, and refusals.
#include "EditorTestCase.h"

#include "editor/CCopyDlg.h"
#include "editor/CZasobAddKsiegDlg.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYGrid.h"
#include "ui/ProgramUi.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QValidator>
#include <QTimer>

class TestCopyEditDialog : public EditorTestCase {
    Q_OBJECT
private:
    int m_book = 0;
    int m_description = 0;
    int m_wayA = 0, m_wayB = 0, m_kindA = 0, m_kindB = 0;
    void Prepare() override
    {
        m_book = Scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Szkolna') RETURNING KSINW_ID").toInt();
        m_wayA = Scalar("INSERT INTO SPOS_NAB (SPN_NUM, SPN_TEKST) VALUES (91, 'Zakup próbny') RETURNING SPN_ID").toInt();
        m_wayB = Scalar("INSERT INTO SPOS_NAB (SPN_NUM, SPN_TEKST) VALUES (92, 'Dar próbny') RETURNING SPN_ID").toInt();
        m_kindA = Scalar("INSERT INTO RODZ_UB (RUB_NUM, RUB_TEKST) VALUES (91, 'Ubytek próbny A') RETURNING RUB_ID").toInt();
        m_kindB = Scalar("INSERT INTO RODZ_UB (RUB_NUM, RUB_TEKST) VALUES (92, 'Ubytek próbny B') RETURNING RUB_ID").toInt();
        m_description = StoreLinked(10, Fixture("book.rec"));
    }
    // A copy of the description; its ZAS_ID.
    int Copy(int number, const QString& callNumber, const QString& remarks, int way, const QString& price = "10.00",
             const QString& barcode = QString())
    {
        return Scalar(QString("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZAS_UWAGI, ZKS_SPN_ID, ZKS_DATA_WPS, "
                              "ZKS_CENA, ZKS_R_CENY, ZKS_SYGNAT) VALUES (%1, %2, %3, %4, '%5', %6, '2020-03-04', %7, 1, '%8') "
                              "RETURNING ZAS_ID")
                          .arg(QString::number(m_description),
                               QString::number(m_book),
                               QString::number(number),
                               barcode.isEmpty() ? QString("NULL") : "'" + barcode + "'",
                               remarks,
                               way > 0 ? QString::number(way) : QString("NULL"),
                               price,
                               callNumber))
            .toInt();
    }
    // Withdraws the copy with an entry of the kind and date; the entry's UB_ID.
    int Withdraw(int copy, int kind, const QString& date, int number)
    {
        const int ub = Scalar(QString("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (%1, %2, '%3') RETURNING UB_ID")
                                  .arg(QString::number(kind), QString::number(number), date))
                           .toInt();
        m_db->exec(QString("UPDATE ZASOB SET ZKS_UB_ID = %1, ZAS_STATUS = 1 WHERE ZAS_ID = %2").arg(QString::number(ub), QString::number(copy)));
        return ub;
    }
    QString Column(const QString& column, int copy)
    {
        return Scalar(QString("SELECT COALESCE(CAST(%1 AS varchar), '<null>') FROM ZASOB WHERE ZAS_ID = %2").arg(column, QString::number(copy)));
    }
    void Single(CCopyDlg& d, int copy, bool withdrawals = false)
    {
        d.resize(760, 640);
        d.show();
        d.m_nCopyId = copy;
        d.m_bWithdrawalsMode = withdrawals;
        d.OnInitDialog();
    }
    void Multi(CCopyDlg& d, const QList<int>& copies, bool withdrawals = false, const QList<int>& ubs = {})
    {
        d.resize(760, 640);
        d.show();
        d.m_nCopyId = -1;
        for (int c : copies)
            d.m_copyIds << QString::number(c);
        for (int u : ubs)
            d.m_withdrawalIds << QString::number(u);
        d.m_bWithdrawalsMode = withdrawals;
        d.OnInitDialog();
    }

    // Opens the dialog as the copies window does, over a lock that makes its read fail. Were the form to
    // open, the librarian changes the call number and presses OK, the lock gone.
    int ExecOverHeldLock(CCopyDlg& d, LockWait::Holder& holder, bool& opened)
    {
        QTimer::singleShot(200, &d, [&] {
            opened = true;
            holder.Release();
            d.CallNumberEdit()->setText("821 N");
            d.OnOK();
            if (d.isVisible())
                d.done(QDialog::Rejected);
        });
        const int result = d.exec();
        holder.Release();
        return result;
    }

private slots:
    // A copy whose read the server refuses (its withdrawal table held locked by another session; the
    // read joins it, the save does not) is not offered for editing as the copies window opens it: OK on
    // an empty form would write the empty values over the copy's accession data.
    void unreadCopyIsNotEdited()
    {
        const int copy = Copy(5, "821 M", "stara", m_wayA, "12.50", "K5");
        const QString stored = QString("SELECT ZKS_SYGNAT || '|' || ZKS_CENA || '|' || COALESCE(ZAS_BARCOD, 'NULL') || '|' || ZAS_UWAGI || "
                                       "'|' || ZKS_DATA_WPS || '|' || COALESCE(CAST(ZKS_SPN_ID AS varchar), 'NULL') FROM ZASOB "
                                       "WHERE ZAS_ID = %1")
                                   .arg(copy);
        const QString before = Scalar(stored);
        QVERIFY(before.startsWith("821 M|12.50|K5|stara|2020-03-04"));
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        LockWait::Holder holder(m_db->name(), "UBYTEK");
        QVERIFY(holder.ok());
        TestMessageBoxes boxes;
        CCopyDlg d(nullptr, Conn());
        d.m_nCopyId = copy;
        bool opened = false;
        const int result = ExecOverHeldLock(d, holder, opened);
        QCOMPARE(Scalar(stored), before);
        QVERIFY(!opened);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith(
                     "Nie udało się odczytać danych egzemplarza. Egzemplarz nie zostanie otwarty do edycji.\r\n"),
                 qPrintable(boxes.texts().first()));
    }

    // A list of the form refused by the server as the window opens the dialog (a lock held by another
    // session): the dialog does not open, and no OK saves the empty choice over the stored way or kind.
    void unreadListIsNotSaved_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("withdrawals");
        QTest::addColumn<QString>("message");
        QTest::newRow("ways, one copy") << "SPOS_NAB" << 1 << false << "Nie udało się odczytać listy sposobów nabycia.";
        QTest::newRow("ways, two copies") << "SPOS_NAB" << 2 << false << "Nie udało się odczytać listy sposobów nabycia.";
        QTest::newRow("withdrawal kinds, withdrawn copy") << "RODZ_UB" << 1 << true << "Nie udało się odczytać listy rodzajów ubytków.";
        QTest::newRow("books, one copy") << "KSIEGA_INW" << 1 << false << "Nie udało się odczytać listy ksiąg inwentarzowych.";
    }
    void unreadListIsNotSaved()
    {
        QFETCH(QString, table);
        QFETCH(int, copies);
        QFETCH(bool, withdrawals);
        QFETCH(QString, message);
        QList<int> ids;
        QStringList ubs;
        for (int i = 0; i < copies; ++i) {
            ids << Copy(5 + i, "821 M", "stara", m_wayA, "12.50");
            if (withdrawals)
                ubs << QString::number(Withdraw(ids.last(), m_kindA, "2022-02-02", 4 + i));
        }
        const QString stored = "SELECT string_agg(ZKS_SYGNAT || '|' || COALESCE(CAST(ZKS_SPN_ID AS varchar), 'NULL') || '|' || "
                               "COALESCE(CAST(ZAS_KSINW_ID AS varchar), 'NULL') || '|' || COALESCE(CAST(UB_RUB_ID AS varchar), '-'), "
                               "',' ORDER BY ZAS_ID) FROM ZASOB LEFT JOIN UBYTEK ON UB_ID = ZKS_UB_ID";
        const QString before = Scalar(stored);
        QVERIFY(before.startsWith(QString("821 M|%1|").arg(m_wayA)));
        QVERIFY(LockWait::Holder::RefuseAfter(Conn()));
        LockWait::Holder holder(m_db->name(), table);
        QVERIFY(holder.ok());
        TestMessageBoxes boxes;
        CCopyDlg d(nullptr, Conn());
        d.m_bWithdrawalsMode = withdrawals;
        if (copies == 1) {
            d.m_nCopyId = ids.first();
        } else {
            d.m_nCopyId = -1;
            for (int c : ids)
                d.m_copyIds << QString::number(c);
        }
        d.m_withdrawalIds = ubs;
        bool opened = false;
        const int result = ExecOverHeldLock(d, holder, opened);
        QCOMPARE(Scalar(stored), before);
        QVERIFY(!opened);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY2(boxes.anyContains(message), qPrintable(boxes.texts().join(" | ")));
    }

    void oneCopyIsEditedWithItsHistoryAndCard()
    {
        const int copy = Copy(5, "821 M", "stara", m_wayA, "12.50", "K5");
        Copy(6, "821 M", "", m_wayA, "12.50", "K6");
        const int reader = Scalar("INSERT INTO uCZYTL (NAZW, IMIE, KLASA) VALUES ('Nowak', 'Anna', '3a') RETURNING ID").toInt();
        QVERIFY(m_db->exec(QString("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2021-01-02', '2021-01-20')")
                               .arg(QString::number(reader), QString::number(copy))));
        CCopyDlg d(nullptr, Conn());
        Single(d, copy);
        QCOMPARE(d.NumberEdit()->text(), QString("5"));
        QCOMPARE(d.PriceEdit()->text(), QString("12,50"));
        QCOMPARE(d.WayCombo()->currentData().toInt(), m_wayA);
        QCOMPARE(d.DateEdit()->date(), QDate(2020, 3, 4));
        QVERIFY(d.DescriptionLabel()->text().contains(" / "));
        QVERIFY(!d.KindCombo()->isEnabled());
        QCOMPARE(d.windowTitle(), QString("Egzemplarz"));
        // The loan history and its reader.
        QCOMPARE(d.Grid()->GetRowCount(), 1);
        QCOMPARE(d.Grid()->GetCellText(0, 0), QString("Nowak Anna"));
        QVERIFY(d.ReaderButton()->isEnabled());
        // The loan's dates show whole beside the reader's name, within the list's width, at the dialog's
        // size and at a larger font.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (int points : {0, 12}) {
            if (points) {
                QFont larger = d.Grid()->font();
                larger.setPointSize(points);
                d.Grid()->setFont(larger);
            }
            int total = 0;
            for (int c = 0; c < 3; ++c) {
                const int width = d.Grid()->m_columns.at(c).GetWidth(false);
                total += width;
                const QString text = d.Grid()->GetCellText(c, 0);
                QCOMPARE(CVEYGrid::FitText(d.Grid()->fontMetrics(), text, width), text);
            }
            QVERIFY2(total <= d.Grid()->ClientWidth(), qPrintable(QString::number(total)));
        }
        QCOMPARE(d.Grid()->GetCellText(1, 0), QString("2021-01-02"));
        d.hide();
        int shownReader = 0;
        d.m_showReader = [&](QWidget*, int id) { shownReader = id; };
        d.OnReader();
        QCOMPARE(shownReader, reader);
        // The card tab shows the description's card; the slider sets its font.
        QCOMPARE(d.Tabs()->count(), 2);
        QCOMPARE(d.Tabs()->tabText(1), QString("Karta"));
        QVERIFY(!d.CardText()->toPlainText().isEmpty());
        d.Tabs()->setCurrentIndex(1);
        QVERIFY(d.CardText()->isVisibleTo(&d));
        QVERIFY(!d.PriceEdit()->isVisibleTo(&d));
        d.FontSlider()->setValue(20);
        QCOMPARE(d.CardText()->font().pixelSize(), 20);
        d.Tabs()->setCurrentIndex(0);

        // A barcode of another copy is refused and nothing is saved; the dialog stays open.
        d.CallNumberEdit()->setText("821 N");
        d.BarcodeEdit()->setText("K6");
        {
            TestMessageBoxes boxes;
            d.OnOK();
            QCOMPARE(boxes.count(), 1);
            QVERIFY(boxes.texts().first().startsWith("Ten kod kreskowy jest przypisany do książki"));
        }
        QCOMPARE(d.result(), 0);
        QCOMPARE(Column("ZKS_SYGNAT", copy), QString("821 M"));
        // A free barcode, the other fields and the currency of the date are written.
        d.BarcodeEdit()->setText("K5-NOWY");
        d.PriceEdit()->setText("3,5");
        d.DateEdit()->setDate(QDate(1994, 5, 6));
        d.WayCombo()->setCurrentIndex(d.WayCombo()->findData(m_wayB));
        d.TitleEdit()->setText("Tom własny");
        {
            TestMessageBoxes boxes;
            d.OnOK();
            QCOMPARE(boxes.count(), 0);
        }
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(Scalar(QString("SELECT ZKS_SYGNAT || '|' || ZAS_BARCOD || '|' || ZKS_CENA || '|' || ZKS_R_CENY || '|' || ZKS_SPN_ID || "
                                "'|' || ZKS_DATA_WPS || '|' || ZAS_TYTUL || '|' || COALESCE(ZAS_AUTOR, '<null>') FROM ZASOB WHERE ZAS_ID = %1")
                            .arg(copy)),
                 QString("821 N|K5-NOWY|3.50|0|%1|1994-05-06|Tom własny|<null>").arg(m_wayB));
        // Two commas in the price: refused before anything is written; the dialog stays open with the price
        // as typed. The field itself takes no second comma.
        Single(d, copy);
        d.setResult(0);
        int at = 0;
        QString twoCommas = "12,34,5";
        QCOMPARE(d.PriceEdit()->validator()->validate(twoCommas, at), QValidator::Invalid);
        d.PriceEdit()->setText("1,2,3");
        d.CallNumberEdit()->setText("821 P");
        {
            TestMessageBoxes boxes;
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList{"Błędny format ceny"});
        }
        QCOMPARE(d.result(), 0);
        QCOMPARE(d.PriceEdit()->text(), QString("1,2,3"));
        QCOMPARE(Column("ZKS_CENA", copy) + "|" + Column("ZKS_SYGNAT", copy), QString("3.50|821 N"));
        // An empty price is no price, and stays so when only the remarks change.
        d.PriceEdit()->clear();
        d.CallNumberEdit()->setText("821 N");
        d.OnOK();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(Column("ZKS_CENA", copy), QString("<null>"));
        Single(d, copy);
        QCOMPARE(d.PriceEdit()->text(), QString());
        d.RemarksEdit()->setText("tylko uwagi");
        d.OnOK();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(Column("ZKS_CENA", copy) + "|" + Column("ZAS_UWAGI", copy), QString("<null>|tylko uwagi"));

        // A refused update is reported and keeps the dialog open; the withdrawal entry is not half written.
        FailWrites("ZASOB");
        Single(d, copy);
        d.CallNumberEdit()->setText("821 Z");
        {
            TestMessageBoxes boxes;
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList{"Błąd aktualizacji danych egzemplarza"});
        }
        QCOMPARE(d.result(), 0);
        QCOMPARE(Column("ZKS_SYGNAT", copy), QString("821 N"));
    }

    void withdrawnCopyKeepsItsDataOutsideTheWithdrawalsMode()
    {
        const int copy = Copy(7, "821 M", "uwaga", m_wayA);
        const int ub = Withdraw(copy, m_kindA, "2022-02-02", 4);
        CCopyDlg d(nullptr, Conn());
        Single(d, copy);
        QVERIFY(d.IsWithdrawn());
        QCOMPARE(d.Tabs()->count(), 1);
        QVERIFY(d.CallNumberEdit()->isReadOnly());
        QVERIFY(!d.DateEdit()->isEnabled());
        QVERIFY(!d.KindCombo()->isEnabled());
        QVERIFY(!d.TitleEdit()->isReadOnly());
        QCOMPARE(d.WithdrawalNumberEdit()->text(), QString("4"));
        d.CallNumberEdit()->setText("ZMIANA");
        d.AuthorEdit()->setText("Autor egz.");
        d.OnOK();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(Column("ZKS_SYGNAT", copy), QString("821 M"));
        QCOMPARE(Column("ZAS_AUTOR", copy), QString("Autor egz."));

        // From the withdrawals window every field and the withdrawal entry are edited.
        CCopyDlg w(nullptr, Conn());
        Single(w, copy, true);
        QVERIFY(!w.CallNumberEdit()->isReadOnly());
        QVERIFY(w.KindCombo()->isEnabled());
        w.CallNumberEdit()->setText("ZMIANA");
        w.KindCombo()->setCurrentIndex(w.KindCombo()->findData(m_kindB));
        w.WithdrawalDateEdit()->setDate(QDate(2023, 1, 1));
        w.WithdrawalNumberEdit()->setText("9");
        w.OnOK();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(Column("ZKS_SYGNAT", copy), QString("ZMIANA"));
        QCOMPARE(Scalar(QString("SELECT UB_RUB_ID || '|' || UB_DATA || '|' || UB_NUMER FROM UBYTEK WHERE UB_ID = %1").arg(ub)),
                 QString("%1|2023-01-01|9").arg(m_kindB));
    }

    // In the withdrawals window a withdrawal number may not be emptied nor take a number another
    // withdrawal of the same book has; the refusal writes nothing and keeps the dialog open. Another
    // book's numbers are its own.
    void withdrawalNumberIsNeverEmptyNorTwiceInTheBook_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "" << "Podaj numer ubytku!" << "2";
        QTest::newRow("used in the book") << "1" << "Numer ubytku 1 jest już nadany w tej księdze inwentarzowej!" << "2";
        QTest::newRow("used in another book") << "3" << "" << "3";
        QTest::newRow("its own") << "2" << "" << "2";
    }
    void withdrawalNumberIsNeverEmptyNorTwiceInTheBook()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Withdraw(Copy(1, "821 M", "", m_wayA), m_kindA, "2022-02-02", 1);
        const int copy = Copy(2, "821 M", "", m_wayA);
        const int ub = Withdraw(copy, m_kindA, "2022-02-03", 2);
        const int other = Scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('Z', 'Inna') RETURNING KSINW_ID").toInt();
        const int elsewhere = Copy(3, "821 M", "", m_wayA);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_KSINW_ID = %1 WHERE ZAS_ID = %2").arg(QString::number(other), QString::number(elsewhere))));
        Withdraw(elsewhere, m_kindA, "2022-02-04", 3);
        CCopyDlg d(nullptr, Conn());
        Single(d, copy, true);
        d.setResult(0);
        d.WithdrawalNumberEdit()->setText(typed);
        d.CallNumberEdit()->setText("821 W");
        TestMessageBoxes boxes;
        d.OnOK();
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(d.result(), message.isEmpty() ? int(QDialog::Accepted) : 0);
        QCOMPARE(Scalar(QString("SELECT UB_NUMER FROM UBYTEK WHERE UB_ID = %1").arg(ub)), stored);
        QCOMPARE(Column("ZKS_SYGNAT", copy), message.isEmpty() ? QString("821 W") : QString("821 M"));
    }

    void severalCopiesChangeOnlySharedValues()
    {
        const int a = Copy(1, "821 M", "pierwsza", m_wayA);
        const int b = Copy(2, "821 M", "druga", m_wayB);
        const int c = Copy(3, "821 M", "trzecia", m_wayA);
        CCopyDlg d(nullptr, Conn());
        Multi(d, {a, b, c});
        QCOMPARE(d.windowTitle(), QString("Egzemplarze"));
        QCOMPARE(d.Tabs()->count(), 1);
        QCOMPARE(d.Tabs()->tabText(0), QString("Egzemplarze"));
        QCOMPARE(d.Grid()->GetRowCount(), 3);
        QCOMPARE(d.CallNumberEdit()->text(), QString("821 M"));
        QVERIFY(!d.CallNumberEdit()->isReadOnly());
        QVERIFY(d.RemarksEdit()->text().isEmpty());
        QVERIFY(d.RemarksEdit()->isReadOnly());
        QVERIFY(!d.WayCombo()->isEnabled());
        QVERIFY(d.BarcodeEdit()->isReadOnly());
        QVERIFY(!d.ReaderButton()->isEnabled());
        QCOMPARE(d.PriceEdit()->text(), QString("10,00"));
        d.CallNumberEdit()->setText("821 X");
        d.PriceEdit()->clear();
        d.OnOK();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The price emptied for all of them: no price.
        QCOMPARE(Scalar(QString("SELECT string_agg(ZKS_SYGNAT || ':' || COALESCE(CAST(ZKS_CENA AS varchar), '<null>') || ':' || "
                                "ZAS_UWAGI || ':' || ZKS_SPN_ID, ',' ORDER BY ZAS_NRI) FROM ZASOB WHERE ZAS_ID IN (%1, %2, %3)")
                            .arg(QString::number(a), QString::number(b), QString::number(c))),
                 QString("821 X:<null>:pierwsza:%1,821 X:<null>:druga:%2,821 X:<null>:trzecia:%1").arg(QString::number(m_wayA), QString::number(m_wayB)));

        // A withdrawn copy among them locks most fields (after the box); a refused update keeps the dialog open.
        Withdraw(c, m_kindA, "2022-01-01", 1);
        CCopyDlg locked(nullptr, Conn());
        {
            TestMessageBoxes boxes;
            Multi(locked, {a, b, c});
            QCOMPARE(boxes.count(), 1);
            QVERIFY(boxes.texts().first().startsWith("Wśród zaznaczonych egzemplarzy jest przynajmniej jeden ubytek!"));
        }
        QVERIFY(locked.CallNumberEdit()->isReadOnly());
        QVERIFY(locked.PriceEdit()->isReadOnly());
        QVERIFY(!locked.DateEdit()->isEnabled());
        QVERIFY(!locked.TitleEdit()->isReadOnly());
        FailWrites("ZASOB");
        {
            TestMessageBoxes boxes;
            locked.TitleEdit()->setText("Nowy");
            locked.OnOK();
            QCOMPARE(boxes.texts(), QStringList{"Błąd seryjnej zmiany wartości egzemplarzy"});
        }
        QCOMPARE(locked.result(), 0);
    }

    void withdrawalsModeEditsTheEntries()
    {
        const int a = Copy(1, "821 M", "", m_wayA);
        const int b = Copy(2, "821 M", "", m_wayA);
        const int ua = Withdraw(a, m_kindA, "2022-01-01", 1);
        const int ub = Withdraw(b, m_kindA, "2022-06-30", 2);
        CCopyDlg d(nullptr, Conn());
        {
            TestMessageBoxes boxes;
            Multi(d, {a, b}, true, {ua, ub});
            QCOMPARE(boxes.count(), 0);
        }
        QCOMPARE(d.windowTitle(), QString("Egzemplarze - ubytki"));
        QVERIFY(d.KindCombo()->isEnabled());
        QVERIFY(!d.WithdrawalDateEdit()->isEnabled());
        QVERIFY(!d.CallNumberEdit()->isReadOnly());
        d.KindCombo()->setCurrentIndex(d.KindCombo()->findData(m_kindB));
        d.OnOK();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(Scalar(QString("SELECT string_agg(UB_RUB_ID || ':' || UB_DATA, ',' ORDER BY UB_ID) FROM UBYTEK WHERE UB_ID IN (%1, %2)")
                            .arg(QString::number(ua), QString::number(ub))),
                 QString("%1:2022-01-01,%1:2022-06-30").arg(m_kindB));
    }

    void closingTheWithdrawalCalendarGivesThePickerTheFocus()
    {
        const int copy = Copy(7, "821 M", "", m_wayA);
        Withdraw(copy, m_kindA, "2022-03-01", 7);
        CCopyDlg d(nullptr, Conn());
        Single(d, copy, true);
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QDateEdit* picker = d.WithdrawalDateEdit();
        QVERIFY(picker->isEnabled());
        // The focus starts elsewhere; the grid is passed on the way back to the picker.
        d.RemarksEdit()->setFocus();
        QTRY_VERIFY(d.RemarksEdit()->hasFocus());
        struct FocusSpy : QObject {
            int gridFocus = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::FocusIn)
                    ++gridFocus;
                return false;
            }
        } spy;
        d.Grid()->installEventFilter(&spy);
        QWidget* calendar = picker->calendarWidget()->window();
        calendar->show();
        calendar->hide();
        QTRY_VERIFY(picker->hasFocus());
        QVERIFY(!d.RemarksEdit()->hasFocus());
        QCOMPARE(spy.gridFocus, 1);
        d.Grid()->removeEventFilter(&spy);
    }

    // A save writes what the librarian changed, nothing else: the currency of the price follows the entry
    // date only when the date or the price changes, and a missing entry date stays missing. Rows: what the
    // copy holds (price, currency, entry date), what is typed, and what is stored after OK.
    void valueFollowsOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("currency");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("typedPrice");
        QTest::addColumn<QString>("typedDate");
        QTest::addColumn<QString>("stored");
        // price|currency|date after the save
        QTest::newRow("old złoty, no date, call mark only") << "25000.00" << 0 << "" << "" << "" << "25000.00|0|<null>";
        QTest::newRow("new złoty entered 1993, call mark only") << "7.00" << 1 << "1993-03-03" << "" << "" << "7.00|1|1993-03-03";
        QTest::newRow("no currency recorded, call mark only") << "12.00" << -1 << "2001-01-01" << "" << "" << "12.00|<null>|2001-01-01";
        QTest::newRow("the same price typed otherwise") << "7.00" << 1 << "1993-03-03" << "7" << "" << "7.00|1|1993-03-03";
        QTest::newRow("a date typed") << "25000.00" << 0 << "" << "" << "1996-05-05" << "25000.00|1|1996-05-05";
        QTest::newRow("a date typed before the new złoty") << "7.00" << 1 << "2020-01-01" << "" << "1994-12-31" << "7.00|0|1994-12-31";
        QTest::newRow("a price typed, the date as stored") << "7.00" << 1 << "1993-03-03" << "8" << "" << "8.00|0|1993-03-03";
        QTest::newRow("a price typed, no date") << "25000.00" << 0 << "" << "30000" << "" << "30000.00|0|<null>";
    }
    void valueFollowsOnlyWhatChanged()
    {
        QFETCH(QString, price);
        QFETCH(int, currency);
        QFETCH(QString, date);
        QFETCH(QString, typedPrice);
        QFETCH(QString, typedDate);
        QFETCH(QString, stored);
        // One copy's dialog, then the several copies' dialog over two copies alike.
        for (int several = 0; several < 2; ++several) {
            const int a = Copy(41 + 2 * several, "821 M", "", m_wayA, price);
            const int b = Copy(42 + 2 * several, "821 M", "", m_wayA, price);
            QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_R_CENY = %1, ZKS_DATA_WPS = %2 WHERE ZAS_ID IN (%3, %4)")
                                   .arg(currency < 0 ? QString("NULL") : QString::number(currency),
                                        date.isEmpty() ? QString("NULL") : "'" + date + "'", QString::number(a), QString::number(b))));
            CCopyDlg d(nullptr, Conn());
            if (several)
                Multi(d, {a, b});
            else
                Single(d, a);
            // A missing date shows as none.
            QCOMPARE(d.DateEdit()->text().trimmed().isEmpty(), date.isEmpty());
            d.CallNumberEdit()->setText("821 N");
            if (!typedPrice.isEmpty())
                d.PriceEdit()->setText(typedPrice);
            if (!typedDate.isEmpty())
                d.DateEdit()->setDate(QDate::fromString(typedDate, Qt::ISODate));
            TestMessageBoxes boxes;
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            for (int copy : several ? QList<int>{a, b} : QList<int>{a}) {
                QCOMPARE(Scalar(QString("SELECT ZKS_CENA || '|' || COALESCE(CAST(ZKS_R_CENY AS varchar), '<null>') || '|' || "
                                        "COALESCE(ZKS_DATA_WPS, '<null>') FROM ZASOB WHERE ZAS_ID = %1")
                                    .arg(copy)),
                         stored);
                QCOMPARE(Column("ZKS_SYGNAT", copy), QString("821 N"));
            }
        }
    }

    // A date stored in a form the date fields cannot show (older data) shows as none and stays as stored when
    // only the call mark changes: in one copy's window, the several copies' window, its withdrawals mode (the
    // withdrawal date) and the copies page.
    void dateStoredInAnotherFormStays_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* w : {"one", "several", "withdrawals", "page"})
            QTest::newRow(w) << QString(w);
    }
    void dateStoredInAnotherFormStays()
    {
        QFETCH(QString, window);
        const int base = 81 + 4 * int(QStringList{"one", "several", "withdrawals", "page"}.indexOf(window));
        const int a = Copy(base, "821 M", "", m_wayA);
        const int b = Copy(base + 1, "821 M", "", m_wayA);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_DATA_WPS = '2020-3-4' WHERE ZAS_ID IN (%1, %2)").arg(QString::number(a), QString::number(b))));
        const bool withdrawals = window == "withdrawals";
        const int ua = withdrawals ? Withdraw(a, m_kindA, "2022-2-2", base) : 0;
        const int ub = withdrawals ? Withdraw(b, m_kindA, "2022-2-2", base + 1) : 0;
        TestMessageBoxes boxes;
        if (window == "page") {
            CZasobAddKsiegDlg d;
            d.m_bAddMode = false;
            d.m_nCopyId = a;
            d.m_nDescriptionId = m_description;
            d.m_pConnection = Conn();
            QVERIFY(d.OnInitDialog());
            d.CallNumberEdit()->setText("821 N");
            d.OnOK();
            QCOMPARE(d.result(), int(QDialog::Accepted));
        } else {
            CCopyDlg d(nullptr, Conn());
            if (window == "one")
                Single(d, a, false);
            else
                Multi(d, {a, b}, withdrawals, withdrawals ? QList<int>{ua, ub} : QList<int>{});
            d.CallNumberEdit()->setText("821 N");
            d.OnOK();
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(Column("ZKS_SYGNAT", a), QString("821 N"));
        QCOMPARE(Column("ZKS_DATA_WPS", a), QString("2020-3-4"));
        if (withdrawals)
            QCOMPARE(Scalar(QString("SELECT UB_DATA FROM UBYTEK WHERE UB_ID = %1").arg(ua)), QString("2022-2-2"));
    }

    // The several copies' dialog over copies of one price entered on other dates: a price typed takes each
    // copy's currency from that copy's own entry date (as one copy's dialog does), whichever copy comes
    // first; a copy without a date keeps its currency. Rows: each copy's currency and date, then what is
    // stored after the price 8 is typed.
    void severalCopiesValueFollowsEachCopysDate_data()
    {
        QTest::addColumn<QStringList>("copies");   // currency|date of each copy, in the order of their ids
        QTest::addColumn<QStringList>("expected"); // price|currency|date of each copy after the save
        QTest::newRow("old złoty first") << QStringList{"0|1993-03-03", "1|2020-01-01"}
                                         << QStringList{"8.00|0|1993-03-03", "8.00|1|2020-01-01"};
        QTest::newRow("new złoty first") << QStringList{"1|2020-01-01", "0|1993-03-03"}
                                         << QStringList{"8.00|1|2020-01-01", "8.00|0|1993-03-03"};
        QTest::newRow("a recorded currency against its date")
            << QStringList{"1|1993-03-03", "1|2020-01-01"} << QStringList{"8.00|0|1993-03-03", "8.00|1|2020-01-01"};
        QTest::newRow("no date first") << QStringList{"0|", "1|2020-01-01"} << QStringList{"8.00|0|<null>", "8.00|1|2020-01-01"};
        QTest::newRow("no date last") << QStringList{"1|2020-01-01", "0|"} << QStringList{"8.00|1|2020-01-01", "8.00|0|<null>"};
        QTest::newRow("a date the fields cannot show") << QStringList{"1|2020-3-4", "1|2020-01-01"}
                                                       << QStringList{"8.00|1|2020-3-4", "8.00|1|2020-01-01"};
    }
    void severalCopiesValueFollowsEachCopysDate()
    {
        QFETCH(QStringList, copies);
        QFETCH(QStringList, expected);
        QList<int> ids;
        for (const QString& c : copies) {
            const int id = Copy(71 + int(ids.size()), "821 M", "", m_wayA, "7.00");
            QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_R_CENY = %1, ZKS_DATA_WPS = %2 WHERE ZAS_ID = %3")
                                   .arg(c.section('|', 0, 0),
                                        c.section('|', 1).isEmpty() ? QString("NULL") : "'" + c.section('|', 1) + "'",
                                        QString::number(id))));
            ids << id;
        }
        CCopyDlg d(nullptr, Conn());
        Multi(d, ids);
        QVERIFY(!d.PriceEdit()->isReadOnly());
        d.PriceEdit()->setText("8");
        TestMessageBoxes boxes;
        d.OnOK();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QStringList stored;
        for (int id : ids)
            stored << Scalar(QString("SELECT ZKS_CENA || '|' || COALESCE(CAST(ZKS_R_CENY AS varchar), '<null>') || '|' || "
                                     "COALESCE(ZKS_DATA_WPS, '<null>') FROM ZASOB WHERE ZAS_ID = %1")
                                 .arg(id));
        QCOMPARE(stored, expected);
    }

    // Another workstation changes one copy's call number and price (each of the three in turn) while the
    // several copies' dialog is open on them, and the dialog changes only the title: every copy takes the
    // title, and the one copy keeps the other workstation's call number and price; nobody is asked. Then the
    // dialog changes the price as well: the question names that copy, and after No nothing is written.
    void severalCopiesKeepAnotherWorkstationsChange_data()
    {
        QTest::addColumn<int>("changed");
        for (int i = 0; i < 3; ++i)
            QTest::addRow("copy %d of 3", i + 1) << i;
    }
    void severalCopiesKeepAnotherWorkstationsChange()
    {
        QFETCH(int, changed);
        const QList<int> ids{Copy(61, "821 M", "", m_wayA), Copy(62, "821 M", "", m_wayA), Copy(63, "821 M", "", m_wayA)};
        CCopyDlg d(nullptr, Conn());
        Multi(d, ids);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_SYGNAT = '999 Z', ZKS_CENA = 25.00 WHERE ZAS_ID = %1").arg(ids[changed])));
        d.TitleEdit()->setText("Tytuł wspólny");
        TestMessageBoxes boxes;
        d.OnOK();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const QString row = "SELECT ZKS_SYGNAT || '|' || ZKS_CENA || '|' || ZAS_TYTUL FROM ZASOB WHERE ZAS_ID = %1";
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(Scalar(row.arg(ids[i])), i == changed ? QString("999 Z|25.00|Tytuł wspólny") : QString("821 M|10.00|Tytuł wspólny"));

        // The same dialog again on the copies of one price; another workstation changes one copy's price, and
        // the dialog writes a price for all: asked, and after No every copy keeps its price.
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_CENA = 10.00 WHERE ZAS_ID = %1").arg(ids[changed])));
        CCopyDlg again(nullptr, Conn());
        Multi(again, ids);
        QVERIFY(!again.PriceEdit()->isReadOnly());
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_CENA = 30.00 WHERE ZAS_ID = %1").arg(ids[changed])));
        again.PriceEdit()->setText("12");
        boxes.clear();
        boxes.queueAnswer(Vey::IDNO);
        again.OnOK();
        QVERIFY(boxes.count() >= 1);
        QCOMPARE(boxes.shown().constFirst().flags & 0x0Fu, unsigned(Vey::MB_YESNO));
        QVERIFY(again.result() != int(QDialog::Accepted));
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(Column("ZKS_CENA", ids[i]), i == changed ? QString("30.00") : QString("10.00"));
    }

    // A copy withdrawn at another workstation while the several copies' dialog is open takes no price (nor
    // other accession data): the save is refused and nothing is written; the title alone still goes.
    void copyWithdrawnMeanwhileTakesNoPrice_data()
    {
        QTest::addColumn<int>("withdrawn");
        for (int i = 0; i < 3; ++i)
            QTest::addRow("copy %d of 3", i + 1) << i;
    }
    void copyWithdrawnMeanwhileTakesNoPrice()
    {
        QFETCH(int, withdrawn);
        const QList<int> ids{Copy(51, "821 M", "", m_wayA), Copy(52, "821 M", "", m_wayA), Copy(54, "821 M", "", m_wayA)};
        const QStringList numbers{"51A", "52A", "54A"};
        const auto column = [&](const char* name) {
            QStringList values;
            for (int id : ids)
                values << Column(name, id);
            return values.join('|');
        };
        CCopyDlg d(nullptr, Conn());
        Multi(d, ids);
        QVERIFY(!d.PriceEdit()->isReadOnly());
        Withdraw(ids[withdrawn], m_kindA, "2026-11-30", 7);
        d.PriceEdit()->setText("99");
        {
            TestMessageBoxes boxes;
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList{CopyEditSet::kWithdrawnMeanwhile.arg(numbers[withdrawn])});
        }
        QCOMPARE(d.result(), 0);
        QCOMPARE(column("ZKS_CENA"), QString("10.00|10.00|10.00"));
        // The title is no accession data: it goes to every copy.
        d.PriceEdit()->setText("10,00");
        d.TitleEdit()->setText("Tom wspólny");
        {
            TestMessageBoxes boxes;
            d.OnOK();
            QCOMPARE(boxes.texts(), QStringList());
        }
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(column("ZAS_TYTUL"), QString("Tom wspólny|Tom wspólny|Tom wspólny"));
        if (withdrawn > 0)
            return;
        // One copy's dialog, opened on a copy in stock, is refused the same way.
        const int c = Copy(53, "821 M", "", m_wayA);
        CCopyDlg one(nullptr, Conn());
        Single(one, c);
        Withdraw(c, m_kindA, "2026-11-30", 8);
        one.PriceEdit()->setText("99");
        TestMessageBoxes boxes;
        one.OnOK();
        QCOMPARE(boxes.texts(), QStringList{CopyEditSet::kWithdrawnMeanwhile.arg("53A")});
        QCOMPARE(Column("ZKS_CENA", c), QString("10.00"));
    }

    // A title written as markup naming a local picture (as an imported record may carry it) is shown as
    // the text it is: no picture is read.
    void descriptionShownAsText()
    {
        ProgramUi::Prepare();
        QTemporaryDir dir;
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("obraz.png")));
        const QString title = "<img src=\"" + dir.filePath("obraz.png") + "\">";
        QVERIFY(m_db->exec(QString("UPDATE OPIS SET OPIS_TYTUL = '%1' WHERE OPIS_ID = %2").arg(title, QString::number(m_description))));
        const int copy = Copy(31, "II-31", "", m_wayA);
        CCopyDlg d(nullptr, Conn());
        Single(d, copy);
        QVERIFY2(d.DescriptionLabel()->text().startsWith(title), qPrintable(d.DescriptionLabel()->text()));
        QVERIFY(d.DescriptionLabel()->sizeHint().height() < 100);
    }
};

QTEST_MAIN(TestCopyEditDialog)
#include "tst_copy_edit_dialog.moc"
