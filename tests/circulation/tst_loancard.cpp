// The loan card offscreen: a scripted session at the lending desk (reader found by barcode in the readers
// list, three copies lent, one returned, the last lending undone, a return date changed), its count line,
// views and marked returns.
#include "CircFixture.h"
#include "DeskRace.h"
#include "DeskTyping.h"
#include "SafeBoxes.h"
#include "circulation/CCzyt.h"
#include "circulation/CExtendLoanDlg.h"
#include "circulation/CKarWyp.h"
#include "circulation/CLoanCardData.h"
#include "circulation/CLstCzyt.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QWindow>

class TestLoanCard : public QObject {
    Q_OBJECT
    CircFixture f;

    QString Today() const { return QDate::currentDate().toString("yyyy-MM-dd"); }
    QString InDays(int d) const { return QDate::currentDate().addDays(d).toString("yyyy-MM-dd"); }

    // A book copy in the main inventory book (no letter mark), with its barcode or none.
    int mainCopy(int nri, const QString& barcode = QString())
    {
        const int opis = f.db->scalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR) VALUES ('Pan Tadeusz', "
                                                     "'Mickiewicz') RETURNING OPIS_ID")).toInt();
        return f.db->scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD) "
                                           "SELECT 0, %1, KSINW_ID, %2, %3 FROM KSIEGA_INW WHERE KSINW_WYR_LIT = '' "
                                           "RETURNING ZAS_ID")
                                .arg(QString::number(opis), QString::number(nri),
                                     barcode.isEmpty() ? QStringLiteral("NULL") : "'" + barcode + "'"))
            .toInt();
    }

    // The reader's card opened as the desk opens it.
    bool OpenCard(CKarWyp& card, int reader)
    {
        card.m_readerId = reader;
        card.m_uds = f.uds.get();
        card.show();
        return card.OnInitDialog();
    }

    // Types the text and Enter as the platform delivers keys (DeskTyping), a capital letter with its Shift.
    static void Type(QWidget& window, const QString& text, bool fast) { DeskTyping::Type(window, text, fast); }

private slots:
    void init()
    {
        QVERIFY(f.setUp());
        f.settings.m_nReturnMode = 0;
        f.settings.m_bWebOrders = 0;
        f.settings.m_bSockets = 0;
        QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME") + "/Korfin/VEY Lumetra/LOG");
    }
    void cleanup()
    {
        CLstCzyt::s_runLoanCard = nullptr;
        g_runExtendLoanDialog = nullptr;
        f.tearDown();
    }

    // A book lent, then issues through "Wyp. cz.": the undo takes back the issues only.
    void undoAfterIssuesKeepsTheBook()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int book = f.copy("Lalka", 10, "A1");
        const int issue = f.issue("Świerszczyk", 3);
        f.uds->Init();
        CKarWyp card;
        card.show();
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.OnInitDialog();
        card.m_codeBox->setText("A1");
        card.WypozZwrot();
        card.m_choosePeriodicals = [&](QWidget*, QList<int>& issues) {
            issues = {issue};
            return true;
        };
        card.m_lendIssues->click();
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 2);
        boxes.queueAnswer(Vey::IDYES);
        card.m_undo->click();
        QCOMPARE(f.db->scalar(QString("SELECT string_agg(WOL_ID::text, ',') FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)),
                 QString::number(book));
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uSTWYP WHERE WOL_ID=%1 AND DT_ZWR IS NULL").arg(book)), 1);
        QCOMPARE(f.count(QString("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(issue)), 0);
    }

    // What is scanned or typed while the card has the keyboard reaches the code field whole, and the copy
    // lent is the copy of that code: codes of every form the desk reads (barcodes with letters, with a
    // leading digit, of the longest length, inventory numbers with and without a letter mark and with
    // leading zeros), typed at a scanner's speed and a key at a time, while each control of the card has
    // the keyboard (its drop-down list and the grid's menu open too), on a card just opened, after a
    // change of view, after "Info" and after a refused code. Copies whose inventory numbers are the
    // digits of other copies' barcodes wait to be lent in their place.
    void scannedCodeLendsItsCopy_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("fast");
        for (const char* state : {"opened", "after a change of view", "after Info", "after a refused code"})
            for (bool fast : {true, false})
                QTest::newRow(qPrintable(QString("%1, %2").arg(state, fast ? "scanner" : "a key at a time")))
                    << QString(state) << fast;
    }
    void scannedCodeLendsItsCopy()
    {
        QFETCH(QString, state);
        QFETCH(bool, fast);
        TestMessageBoxes boxes;
        const int pupil = f.reader("Nowak", "Jan", "3B");
        const int other = f.reader("Kowal", "Ewa", "3B");
        // The longest barcode: 150 characters, letters with and without marks, digits, signs and a blank.
        const QString longest = (QString::fromUtf8("Ł") + QString::fromUtf8("Kod ąę-9/").repeated(17)).left(150);
        QCOMPARE(longest.size(), 150);
        QCOMPARE(longest.trimmed(), longest);
        const QList<std::pair<QString, int>> codes{
            {"B0001", mainCopy(2, "B0001")},
            {"K0001", mainCopy(1, "K0001")},
            {"3", mainCopy(3)},
            {"7B", f.copy("Lalka", 7)},
            {"5ZX-9", f.copy("Potop", 8, "5ZX-9")},
            {longest, f.copy("Quo vadis", 11, longest)},
        };
        const int sevenB = codes.at(3).second;
        mainCopy(5);
        const int nine = mainCopy(9);
        const int reserved = mainCopy(4);
        const int issue = f.issue("Świerszczyk", 3);
        QVERIFY(f.db->exec(QString("INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS, DT_ODB, GODZ) VALUES (%1, %2, 1, '%3', 12)")
                               .arg(QString::number(pupil), QString::number(reserved), InDays(5))));
        f.uds->Init();
        CCzyt elsewhere;
        QCOMPARE(elsewhere.Wypoz("9", other), 1);
        QCOMPARE(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(nine)), 1);
        CKarWyp::s_showIssue = [](QWidget*, int) {};
        const QStringList targets{"natural", "code field", "view list", "view list opened", "grid", "grid menu opened",
                                  "Wyp./Zwr.", "&Zamknij", "&Termin", "Wyp. &cz.", "Wyp. Zam.", "Usuń wyp.", "I&nfo",
                                  "the card itself"};
        QList<std::pair<QString, int>> all = codes;
        all.append({"0007b", sevenB});
        for (const QString& target : targets) {
            for (const auto& [code, copy] : std::as_const(all)) {
                const QString where = QString("%1 / %2 / %3").arg(state, target, code);
                QVERIFY(f.db->exec(QString("DELETE FROM uWYPOZ WHERE CZ_ID=%1").arg(pupil)) &&
                        f.db->exec(QString("DELETE FROM uSTWYP WHERE CZ_ID=%1").arg(pupil)) &&
                        f.db->exec(QString("UPDATE ZASOB SET ZCZ_ILOSC_WYPOZ=0 WHERE ZAS_ID=%1").arg(issue)));
                CKarWyp card;
                card.m_readerId = pupil;
                card.m_uds = f.uds.get();
                card.show();
                QVERIFY(card.OnInitDialog());
                // An issue lent in this run: the grid has a row of a periodical, "Usuń wyp." and "I&nfo" work.
                card.m_choosePeriodicals = [&](QWidget*, QList<int>& issues) {
                    issues = {issue};
                    return true;
                };
                card.m_lendIssues->click();
                card.m_grid->setFocus();
                if (state == "after a change of view") {
                    for (int view : {1, 0}) {
                        card.m_views->setCurrentIndex(view);
                        emit card.m_views->activated(view);
                    }
                } else if (state == "after Info") {
                    card.SelectRowOfCopy(issue);
                    card.m_info->click();
                } else if (state == "after a refused code") {
                    Type(card, "9", fast);
                    QVERIFY2(boxes.anyContains("Pozycja wypożyczona do "), qPrintable(where));
                    QCOMPARE(card.m_codeBox->text(), QString("9"));
                }
                QCOMPARE(card.View(), 0);
                QWidget* control = nullptr;
                for (QPushButton* b : card.findChildren<QPushButton*>())
                    if (b->text() == target)
                        control = b;
                if (target == "code field")
                    control = card.m_codeBox;
                else if (target == "view list" || target == "view list opened")
                    control = card.m_views;
                else if (target == "grid" || target == "grid menu opened")
                    control = card.m_grid;
                else if (target == "the card itself")
                    control = &card;
                if (control) {
                    QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(where));
                    control->setFocus();
                    QCOMPARE(card.focusWidget(), control);
                }
                if (target == "view list opened")
                    card.m_views->showPopup();
                if (target == "grid menu opened")
                    card.m_grid->GetPopupMenu()->popup(card.mapToGlobal(QPoint(60, 60)));
                const int boxesBefore = boxes.count();
                Type(card, code, fast);
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                QVERIFY2(boxes.count() == boxesBefore, qPrintable(where + ": " + boxes.texts().mid(boxesBefore).join(" | ")));
                const QString lent = f.db->scalar(
                    QString("SELECT string_agg(WOL_ID::text, ',') FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID<>%2").arg(QString::number(pupil), QString::number(issue)));
                QVERIFY2(lent == QString::number(copy), qPrintable(where + ": lent " + lent + ", scanned " + QString::number(copy)));
                QVERIFY2(card.m_codeBox->text().isEmpty(), qPrintable(where));
            }
        }
        CKarWyp::s_showIssue = nullptr;
    }

    // In the loan history and the reservations the card has no code field: a code typed or scanned there,
    // while the view list or the grid has the keyboard, lends nothing, switches no view and is not kept for
    // later: back in the current loans the code field is empty, and the next code lends its copy alone.
    void codeInAnotherViewGoesNowhere_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("target");
        for (int view : {1, 2})
            for (const char* target : {"view list", "grid"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(view == 1 ? "history" : "reservations", target))) << view << QString(target);
    }
    void codeInAnotherViewGoesNowhere()
    {
        QFETCH(int, view);
        QFETCH(QString, target);
        TestMessageBoxes boxes;
        const int pupil = f.reader("Nowak", "Jan", "3B");
        mainCopy(2, "B0001");
        const int second = mainCopy(3, "B0002");
        f.uds->Init();
        CKarWyp card;
        QVERIFY(OpenCard(card, pupil));
        const auto switchTo = [&](int v) {
            card.m_views->setCurrentIndex(v);
            emit card.m_views->activated(v);
            QCOMPARE(card.View(), v);
        };
        switchTo(view);
        QWidget* control = target == "grid" ? static_cast<QWidget*>(card.m_grid) : card.m_views;
        control->setFocus();
        QCOMPARE(card.focusWidget(), control);
        Type(card, "B0001", false);
        QCOMPARE(card.View(), view);
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(pupil)), 0);
        switchTo(0);
        QCOMPARE(card.m_codeBox->text(), QString());
        card.m_codeBox->setFocus();
        Type(card, "B0002", false);
        QCOMPARE(f.db->scalar(QString("SELECT string_agg(WOL_ID::text, ',') FROM uWYPOZ WHERE CZ_ID=%1").arg(pupil)),
                 QString::number(second));
    }

    // A question that a code raises (the return of a copy on the pupil's account) takes no part of the
    // next code scanned while it is open: a letter of that code does not answer it as "&Tak" or "&Nie", nor
    // a blank as its focused button, so the rest of the code does not come to the card after the box as a
    // code of its own ("012", another copy's inventory number). The code comes to the card whole once the
    // question is answered (here as Esc answers it): its copy is lent, and no other. The program's own
    // message box; the keys come as a slow scanner types them, each to the window that has the keyboard.
    void scanWhileAQuestionIsOpenLendsNoOtherCopy_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("a letter of Nie") << "N0012";
        QTest::newRow("a letter of Tak") << "T0012";
        QTest::newRow("a blank") << "A 012";
    }
    void scanWhileAQuestionIsOpenLendsNoOtherCopy()
    {
        QFETCH(QString, code);
        const int pupil = f.reader("Nowak", "Jan", "3B");
        const int k1 = mainCopy(1, "K1");
        const int twelve = mainCopy(12);
        const int scanned = mainCopy(13, code);
        f.uds->Init();
        {
            TestMessageBoxes quiet;
            CCzyt c;
            QCOMPARE(c.Wypoz("K1", pupil), 1);
        }
        DeskTyping::ProgramBoxes boxes(4000);
        CKarWyp card;
        card.m_readerId = pupil;
        card.m_uds = f.uds.get();
        card.show();
        QVERIFY(card.OnInitDialog());
        QVERIFY(DeskTyping::ScanDuringTheQuestion(card, "K1", code));
        QVERIFY2(boxes.texts.value(0).startsWith("Czy z konta czytelnika"), qPrintable(boxes.texts.join(" | ")));
        QVERIFY2(f.count(QString("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(twelve)) == 0,
                 qPrintable("the rest of " + code + " lent copy 12; boxes: " + boxes.texts.join(" | ")));
        const QString lent =
            f.db->scalar(QString("SELECT string_agg(WOL_ID::text, ',' ORDER BY WOL_ID) FROM uWYPOZ WHERE CZ_ID=%1").arg(pupil));
        QVERIFY2(lent == QStringLiteral("%1,%2").arg(QString::number(qMin(k1, scanned)), QString::number(qMax(k1, scanned))),
                 qPrintable("lent " + lent + "; boxes: " + boxes.texts.join(" | ")));
    }

    // Desk A lends a copy to a pupil on his card; desk B returns it and lends it again to him: "Usuń wyp."
    // on A's card takes back nothing, and B's loan stays.
    void undoOnTheCardLeavesALoanMadeAgainElsewhere()
    {
        TestMessageBoxes boxes;
        const int pupil = f.reader("Nowak", "Jan", "3B");
        const int k = f.copy("Lalka", 10, "K1");
        f.uds->Init();
        CKarWyp card;
        QVERIFY(OpenCard(card, pupil));
        card.m_codeBox->setText("K1");
        QTest::keyClick(card.m_codeBox, Qt::Key_Return);
        QVERIFY(card.m_undo->isEnabled());
        CSQLConnection connB;
        connB.SetDSN(f.db->connectionString());
        QVERIFY(connB.Open());
        CCzyt deskB(&connB);
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(deskB.Zwrot("K1", pupil, true, false), 1);
        QCOMPARE(deskB.Wypoz("K1", pupil), 1);
        const QString loans = QString("SELECT string_agg(CZ_ID || '/' || WOL_ID, ',') FROM uWYPOZ");
        QCOMPARE(f.db->scalar(loans), QString("%1/%2").arg(QString::number(pupil), QString::number(k)));
        boxes.queueAnswer(Vey::IDYES);
        card.m_undo->click();
        QCOMPARE(f.db->scalar(loans), QString("%1/%2").arg(QString::number(pupil), QString::number(k)));
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP"), 2);
        QCOMPARE(boxes.texts().last(), CCzyt::kUndoAfterReturn);
        QCOMPARE(card.m_grid->GetRowCount(), 1);
        connB.Close();
    }

    void countLine_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Brak wypożyczeń";
        QTest::newRow("1") << 1 << "Wypożyczona 1 pozycja";
        QTest::newRow("3") << 3 << "Wypożyczone 3 pozycje";
        QTest::newRow("5") << 5 << "Wypożyczonych 5 pozycji";
        QTest::newRow("12") << 12 << "Wypożyczonych 12 pozycji";
        QTest::newRow("21") << 21 << "Wypożyczonych 21 pozycji";
        QTest::newRow("22") << 22 << "Wypożyczonych 22 pozycje";
        QTest::newRow("30") << 30 << "Wypożyczonych 30 pozycji";
        QTest::newRow("31") << 31 << "Wypożyczonych 31 pozycji";
    }
    void countLine()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(CLoanCardData::CountText(n), text);
    }

    void scriptedSession()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B", "R001");
        f.copy("Lalka", 10, "A1");
        f.copy("Potop", 11, "A2");
        f.copy("Quo vadis", 12, "A3");
        f.uds->Init();
        bool ran = false;
        CLstCzyt::s_runLoanCard = [&](QWidget* parent, int reader, CUDS* uds, const QString& code, int copy) {
            ran = true;
            QCOMPARE(reader, jan);
            CKarWyp card(parent);
            card.show();
            card.m_readerId = reader;
            card.m_uds = uds;
            card.m_code = code;
            card.m_codeCopy = copy;
            card.OnInitDialog();
            QVERIFY(card.windowTitle().startsWith("Nowak Jan [3B]"));
            QCOMPARE(card.m_views->count(), 2); // web orders off
            QCOMPARE(card.m_countLine->text(), QStringLiteral("Brak wypożyczeń"));
            QVERIFY(!card.m_term->isEnabled());
            QVERIFY(!card.m_undo->isEnabled());
            // An empty code box with no rows does nothing.
            card.WypozZwrot();
            QCOMPARE(boxes.count(), 0);

            // Three copies: two barcodes scanned, one inventory number typed, each with Enter.
            for (const char* code : {"A1", "A2", "12B"}) {
                card.m_codeBox->setText(code);
                QTest::keyClick(card.m_codeBox, Qt::Key_Return);
                QVERIFY2(card.m_codeBox->text().isEmpty(), qPrintable(boxes.texts().join("|")));
            }
            QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 3);
            QCOMPARE(card.m_grid->GetRowCount(), 3);
            QCOMPARE(card.m_countLine->text(), QStringLiteral("Wypożyczone 3 pozycje"));
            QVERIFY(card.m_term->isEnabled());
            QVERIFY(card.m_undo->isEnabled());
            // The last lent copy is the current row.
            QCOMPARE(card.m_grid->GetCellText(0, card.m_grid->GetCurRow()).trimmed(), QStringLiteral("12B"));

            // Return one by its barcode: its row is selected and the account asks.
            boxes.queueAnswer(Vey::IDYES);
            card.m_codeBox->setText("A2");
            card.WypozZwrot();
            QVERIFY(boxes.anyContains("na pewno jest oddawana pozycja"));
            QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 2);
            QCOMPARE(card.m_grid->GetRowCount(), 2);
            QCOMPARE(card.m_countLine->text(), QStringLiteral("Wypożyczone 2 pozycje"));

            // Undo the last lending.
            boxes.queueAnswer(Vey::IDYES);
            card.m_undo->click();
            QVERIFY(!card.m_undo->isEnabled());
            QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 1);
            QCOMPARE(f.count("SELECT COUNT(*) FROM uWYPOZ JOIN ZASOB ON ZAS_ID=WOL_ID WHERE ZAS_BARCOD='A1'"), 1);
            QCOMPARE(card.m_countLine->text(), QStringLiteral("Wypożyczona 1 pozycja"));

            // Change the return date of the current row.
            const QString newDate = InDays(40);
            g_runExtendLoanDialog = [&](QDialog& d) {
                auto& dlg = static_cast<CExtendLoanDlg&>(d);
                dlg.m_resultDate = newDate;
                dlg.m_daysAdded = 0;
                return int(QDialog::Accepted);
            };
            card.m_term->click();
            QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), newDate);
            QCOMPARE(card.m_grid->GetCellText(4, card.m_grid->GetCurRow()).trimmed(), newDate);
            // A date before today is refused.
            g_runExtendLoanDialog = [&](QDialog& d) {
                static_cast<CExtendLoanDlg&>(d).m_resultDate = InDays(-3);
                return int(QDialog::Accepted);
            };
            card.ChangeReturnDate();
            QVERIFY(boxes.anyContains("Termin zwrotu nie może być wcześniejszy od aktualnej daty."));
            QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), newDate);

            // The history view: the lending desk buttons go, the summary line comes.
            card.SwitchView(1);
            QVERIFY(card.m_codeBox->isHidden());
            QVERIFY(card.m_term->isHidden());
            QVERIFY(!card.m_summary->isHidden());
            QVERIFY2(card.m_summary->text().startsWith("Wypożyczeń: "), qPrintable(card.m_summary->text()));
            QVERIFY(card.m_summary->text().endsWith(" / 2"));
            card.SwitchView(0);
            QVERIFY(!card.m_codeBox->isHidden());
        };
        CLstCzyt list;
        list.m_barcode->setText("R001");
        list.OnBarcodeEnter();
        QVERIFY(ran);
    }

    // The history's summary counts the school year's loans from its first day to its last, both days in;
    // the days just outside the year count only in the total.
    void historySummaryCountsTheYearsEdgeDays()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int copy = f.copy("Lalka", 10, "A1");
        for (const char* day : {"2026-08-31", "2026-09-01", "2027-06-26", "2027-06-27"})
            QVERIFY(f.db->exec(QString("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%3')")
                                   .arg(QString::number(jan), QString::number(copy), QString::fromLatin1(day))));
        f.uds->Init();
        TestMessageBoxes boxes;
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        QVERIFY(card.OnInitDialog());
        card.show();
        card.SwitchView(1);
        QCOMPARE(card.m_summary->text(), QStringLiteral("Wypożyczeń: 2 / 4"));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('|')));
    }

    void codeOfAnotherReadersCopyStays()
    {
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int ewa = f.reader("Kowal", "Ewa", "3B");
        f.copy("Lalka", 10, "A1");
        f.uds->Init();
        CCzyt other;
        QVERIFY(other.Wypoz("A1", ewa));
        CKarWyp card;
        card.show();
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.OnInitDialog();
        card.m_codeBox->setText("A1");
        card.WypozZwrot();
        QCOMPARE(card.m_codeBox->text(), QStringLiteral("A1"));
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(ewa)), 1);
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 0);
    }

    // A loan returned at another desk while the return question is open: after the message the card no
    // longer shows it.
    void returnedAtAnotherDeskLeavesTheCard()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        f.uds->Init();
        CCzyt c;
        QVERIFY(c.Wypoz("A1", jan));
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.OnInitDialog();
        card.show();
        QCOMPARE(card.m_grid->GetRowCount(), 1);
        QStringList texts;
        bool returned = false;
        const Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            texts << r.text;
            if (texts.size() == 1) // the other desk returns the copy
                returned = f.db->exec(QString("DELETE FROM uWYPOZ WHERE WOL_ID=%1").arg(a));
            return int(Vey::IDYES);
        });
        card.WypozZwrot();
        Vey::SetMessageBoxHandler(previous);
        QVERIFY(returned);
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.last(), QStringLiteral("Pozycja została już zwrócona na innym stanowisku."));
        QCOMPARE(card.m_grid->GetRowCount(), 0);
        QCOMPARE(card.m_countLine->text(), QStringLiteral("Brak wypożyczeń"));
    }

    // Two loans marked and moved back by 10 days: the earlier one (due in 2 days, or today) would fall
    // before today and keeps its date. No loan is overdue then: the reader's reminder mark goes (a loan
    // due today is not overdue yet).
    void markedRowsExtendedAndReturned_data()
    {
        QTest::addColumn<int>("earlierDue"); // days from today
        QTest::newRow("due in 2 days") << 2;
        QTest::newRow("due today") << 0;
    }
    void markedRowsExtendedAndReturned()
    {
        QFETCH(int, earlierDue);
        TestMessageBoxes boxes;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        const int b = f.copy("Potop", 11, "A2");
        f.uds->Init();
        CCzyt c;
        QVERIFY(c.Wypoz("A1", jan));
        QVERIFY(c.Wypoz("A2", jan));
        // One loan due in 2 days (or today), one in 20.
        QVERIFY(f.db->exec(QString("UPDATE uWYPOZ SET DT_ZWR='%1' WHERE WOL_ID=%2").arg(InDays(earlierDue), QString::number(a))));
        QVERIFY(f.db->exec(QString("UPDATE uWYPOZ SET DT_ZWR='%1' WHERE WOL_ID=%2").arg(InDays(20), QString::number(b))));
        QVERIFY(f.db->exec(QString("INSERT INTO uUPOM (CZ_ID, V) VALUES (%1, 1)").arg(jan)));
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.OnInitDialog();
        // Set up before it is shown (as exec does): showing it reads the rows the grid has room for.
        card.show();
        QCOMPARE(card.m_grid->GetRowCount(), 2);
        card.m_grid->MarkAllRows(true);
        QCOMPARE(card.m_grid->MarkCount(), 2);
        // Moving both back by 10 days leaves the earlier one unchanged.
        g_runExtendLoanDialog = [&](QDialog& d) {
            auto& dlg = static_cast<CExtendLoanDlg&>(d);
            dlg.m_resultDate = InDays(30);
            dlg.m_daysAdded = -10;
            return int(QDialog::Accepted);
        };
        boxes.queueAnswer(Vey::IDYES);
        card.ChangeReturnDate();
        QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(a)), InDays(earlierDue));
        QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(b)), InDays(10));
        QCOMPARE(f.count(QString("SELECT V FROM uUPOM WHERE CZ_ID=%1").arg(jan)), 0);
        QVERIFY2(boxes.anyContains("Do 1 wybranej pozycji Terminu Zwrotu niezmienionoy"), qPrintable(boxes.texts().join("|")));
        QCOMPARE(card.m_grid->MarkCount(), 0);

        // Both marked and returned without a question per copy.
        card.m_grid->MarkAllRows(true);
        boxes.queueAnswer(Vey::IDYES);
        card.WypozZwrot();
        QVERIFY(boxes.anyContains("Czy na pewno chcesz zwrócić zaznaczone pozycje ?"));
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 0);
        QCOMPARE(card.m_countLine->text(), QStringLiteral("Brak wypożyczeń"));
        QVERIFY(!card.m_term->isEnabled());
    }

    // A new return date for a loan returned meanwhile (at another desk) is not reported as stored.
    void returnDateOfAReturnedLoan()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        f.uds->Init();
        CCzyt c;
        QVERIFY(c.Wypoz("A1", jan));
        CLoanCardData data(jan, f.uds.get());
        const QString lent = f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(a));
        QVERIFY(data.SetReturnDate(a, InDays(10), lent) == CLoanCardData::DateSet::Done);
        QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(a)), InDays(10));
        QVERIFY(c.Zwrot("A1", jan, false, false));
        QVERIFY(data.SetReturnDate(a, InDays(12), InDays(10)) == CLoanCardData::DateSet::Returned);
        // The card on which the loan is still shown tells the librarian the new date was not stored.
        QVERIFY(c.Wypoz("A1", jan));
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.OnInitDialog();
        card.show();
        QCOMPARE(card.m_grid->GetRowCount(), 1);
        QVERIFY(c.Zwrot("A1", jan, false, false));
        g_runExtendLoanDialog = [&](QDialog& d) {
            static_cast<CExtendLoanDlg&>(d).m_resultDate = InDays(30);
            return int(QDialog::Accepted);
        };
        TestMessageBoxes boxes;
        card.ChangeReturnDate();
        QCOMPARE(boxes.texts(), QStringList{"Termin zwrotu nie został zmieniony."});
    }

    // The card shows a loan's date; a renewal at another desk (the web catalogue or another workstation)
    // commits while the card's new date waits for the loan: the renewal stays, and the card says why its
    // date was not stored.
    void returnDateOverARenewalMeanwhile()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        f.uds->Init();
        QVERIFY(f.db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4')")
                               .arg(QString::number(jan), QString::number(a), Today(), InDays(5))));
        CLoanCardData::DateSet set = CLoanCardData::DateSet::Failed;
        QString now;
        QVERIFY(ChangedWhileWaiting(
            f.db->connectionString(),
            QString("UPDATE uWYPOZ SET DT_ZWR = '%1', NUM_PROLONGAT = NUM_PROLONGAT + 1 WHERE WOL_ID = %2").arg(InDays(19), QString::number(a)),
            [&](CSQLConnection* desk) { set = CLoanCardData(jan, nullptr, desk).SetReturnDate(a, InDays(30), InDays(5), &now); }));
        QVERIFY(set == CLoanCardData::DateSet::Changed);
        QCOMPARE(now, InDays(19));
        QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR || '|' || NUM_PROLONGAT FROM uWYPOZ WHERE WOL_ID=%1").arg(a)),
                 InDays(19) + "|1");
        // The card showing the older date tells the librarian.
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.OnInitDialog();
        card.show();
        QVERIFY(f.db->exec(QString("UPDATE uWYPOZ SET DT_ZWR = '%1' WHERE WOL_ID = %2").arg(InDays(26), QString::number(a))));
        g_runExtendLoanDialog = [&](QDialog& d) {
            static_cast<CExtendLoanDlg&>(d).m_resultDate = InDays(30);
            return int(QDialog::Accepted);
        };
        TestMessageBoxes boxes;
        card.ChangeReturnDate();
        QCOMPARE(boxes.texts(), QStringList{"Termin zwrotu nie został zmieniony: w międzyczasie zmieniono go na innym "
                                            "stanowisku na " + InDays(26) + "."});
        QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(a)), InDays(26));
    }

    // Two desks move one loan's return date by 7 days at the same moment, both having read it before
    // either wrote: each move counts, none is lost.
    void twoRenewalsAtOnce()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        f.uds->Init();
        QVERIFY(f.db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4')")
                               .arg(QString::number(jan), QString::number(a), Today(), InDays(5))));
        SafeBoxes boxes;
        const DeskRace::Outcome o = DeskRace::RunOn(
            f.db->connectionString(), QString("SELECT WOL_ID FROM uWYPOZ WHERE WOL_ID=%1 FOR UPDATE").arg(a),
            [&](CSQLConnection& desk, int) {
                const CLoanCardData data(jan, nullptr, &desk);
                return data.ChangeReturnDates({a}, 7, QString(), Today()) == 0 ? 1 : 0;
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 2);
        QCOMPARE(f.db->scalar(QString("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(a)), InDays(19));
        QVERIFY(boxes.texts().isEmpty());
    }

    // Marked loans renewed at one desk while one of them is returned at another, the return first: the
    // renewal leaves the returned loan alone and says it was returned meanwhile, not that its date fell
    // before today; the other loan is renewed.
    void renewalAfterAReturnElsewhere()
    {
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        const int b = f.copy("Potop", 11, "A2");
        f.uds->Init();
        for (int copy : {a, b})
            QVERIFY(f.db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4');"
                                       "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '%3')")
                                   .arg(QString::number(jan), QString::number(copy), Today(), InDays(5))));
        SafeBoxes boxes;
        int unchanged = -1, returned = -1;
        const DeskRace::Outcome o = DeskRace::RunInTurn(
            f.db->connectionString(), QString("SELECT WOL_ID FROM uWYPOZ WHERE WOL_ID=%1 FOR UPDATE").arg(a),
            [&](CSQLConnection& desk, int n) {
                if (n == 0)
                    return CCzyt(&desk).Zwrot("A1", jan, false, false);
                const CLoanCardData data(jan, nullptr, &desk);
                unchanged = data.ChangeReturnDates({a, b}, 7, QString(), Today(), &returned);
                return unchanged == 1 ? 1 : 0;
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 2);
        QCOMPARE(returned, 1);
        QCOMPARE(f.db->scalar(QString("SELECT string_agg(WOL_ID || ':' || DT_ZWR, ',') FROM uWYPOZ")),
                 QString("%1:%2").arg(QString::number(b), InDays(12)));
        QCOMPARE(CLoanCardData::UnchangedMessage(unchanged, returned),
                 QString("Pozycja została w międzyczasie zwrócona na innym stanowisku - jej termin zwrotu nie został zmieniony."));
        QVERIFY(boxes.texts().isEmpty());
    }

    // Alternative return mode: the code scanned in the readers list is processed once the card shows; the
    // photo is not shown at the opening and is gone after the code.
    void openingCodeInAlternativeMode()
    {
        TestMessageBoxes boxes;
        f.settings.m_nReturnMode = 1;
        const int jan = f.reader("Nowak", "Jan", "3B");
        f.copy("Lalka", 10, "A1");
        f.uds->Init();
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        QVERIFY(f.db->exec(QString("UPDATE uCZYTL SET FOTO=decode('%1', 'hex') WHERE ID=%2")
                               .arg(QString::fromLatin1(png.toHex()), QString::number(jan))));
        CCzyt c;
        QVERIFY(c.Wypoz("A1", jan));
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.m_code = "10B";
        card.OnInitDialog();
        QVERIFY(!card.IsFotoShown());
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 1);
        boxes.queueAnswer(Vey::IDYES);
        card.show();
        QCoreApplication::processEvents();
        QVERIFY2(boxes.anyContains("na pewno jest oddawana pozycja"), qPrintable(boxes.texts().join("|")));
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 0);
        QVERIFY(!card.IsFotoShown());
        QVERIFY(card.m_codeBox->text().isEmpty());
        // Shown again: the code is not processed a second time.
        card.hide();
        card.show();
        QCoreApplication::processEvents();
        QCOMPARE(boxes.count(), 1);
    }

    void reservedItemsAndPhoto()
    {
        TestMessageBoxes boxes;
        f.settings.m_bWebOrders = 1;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int a = f.copy("Lalka", 10, "A1");
        f.uds->Init();
        QVERIFY(f.db->exec(QString("INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS, DT_ODB, GODZ) VALUES (%1, %2, 1, '%3', 12)")
                               .arg(QString::number(jan), QString::number(a), Today())));
        QImage img(20, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        QVERIFY(f.db->exec(QString("UPDATE uCZYTL SET FOTO=decode('%1', 'hex') WHERE ID=%2")
                               .arg(QString::fromLatin1(png.toHex()), QString::number(jan))));
        CKarWyp card;
        card.show();
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        card.OnInitDialog();
        QCOMPARE(card.m_views->count(), 4);
        QVERIFY(card.IsFotoShown());
        QCOMPARE(card.m_photo->pixmap().size(), QSize(20, 30));
        // Any key hides the photo for the rest of this opening.
        QTest::keyClick(card.m_grid, Qt::Key_Down);
        QVERIFY(!card.IsFotoShown());
        card.ShowFoto();
        QVERIFY(!card.IsFotoShown());

        QVERIFY(card.m_lendReserved->isEnabled());
        card.SwitchView(2);
        QCOMPARE(card.m_grid->GetRowCount(), 1);
        QCOMPARE(card.m_grid->GetCellText(5, 0).trimmed(), QStringLiteral("Aktualne"));
        card.SwitchView(0);
        boxes.queueAnswer(Vey::IDYES);
        card.m_lendReserved->click();
        QVERIFY(boxes.anyContains("Czy na pewno chcesz wypożyczyć pozycje: \n\n(10B) ?"));
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)), 1);
        QCOMPARE(f.count(QString("SELECT STATUS FROM uZAM WHERE CZ_ID=%1").arg(jan)), 2);
        QVERIFY(!card.m_lendReserved->isEnabled());
        QVERIFY(card.m_undo->isEnabled());
    }

    // Two copies on one reader's card whose numbers print alike or read as another's: a copy of a book
    // of an older library whose letter mark the desk cannot read ("2", ".B", "-1"), and the copy its
    // number reads as at the desk. A return from the card takes back the copy of its row, whichever way:
    // the current row, the marked rows, or the opening code of the readers list with its copy. The
    // other copy stays on loan.
    void returnsActOnTheCopyOfTheRow_data()
    {
        QTest::addColumn<QString>("mark");   // the old book's letter mark (its copy is number 15)
        QTest::addColumn<int>("other");      // the other copy's number
        QTest::addColumn<bool>("otherInB");  // the other copy in book "B" (else the main book)
        QTest::addColumn<QString>("how");    // "row", "marked" or "opening"
        QTest::newRow("mark 2, the current row") << "2" << 152 << false << "row";
        QTest::newRow("mark 2, marked") << "2" << 152 << false << "marked";
        QTest::newRow("mark 2, opening code") << "2" << 152 << false << "opening";
        QTest::newRow("mark .B") << ".B" << 15 << true << "row";
        QTest::newRow("mark -1") << "-1" << 15 << false << "row";
    }
    void returnsActOnTheCopyOfTheRow()
    {
        QFETCH(QString, mark);
        QFETCH(int, other);
        QFETCH(bool, otherInB);
        QFETCH(QString, how);
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int oldBook = f.db->scalar(QString("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('%1', 'Stara') "
                                                 "RETURNING KSINW_ID").arg(mark)).toInt();
        const int mainBook = f.db->scalar("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Główna'").toInt();
        const int odd = f.copy("Lalka", 15);
        QVERIFY(f.db->exec(QString("UPDATE ZASOB SET ZAS_KSINW_ID = %1 WHERE ZAS_ID = %2").arg(QString::number(oldBook), QString::number(odd))));
        const int second = f.copy("Potop", other);
        if (!otherInB)
            QVERIFY(f.db->exec(QString("UPDATE ZASOB SET ZAS_KSINW_ID = %1 WHERE ZAS_ID = %2").arg(QString::number(mainBook), QString::number(second))));
        for (int copy : {second, odd})
            QVERIFY(f.db->exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4');"
                                       "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '%3')")
                                   .arg(QString::number(jan), QString::number(copy), Today(), InDays(14))));
        f.uds->Init();
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        if (how == "opening") {
            // As the readers list opens it in the alternative return mode.
            f.settings.m_nReturnMode = 1;
            card.m_code = QString::number(15) + mark;
            card.m_codeCopy = odd;
        }
        QVERIFY(card.OnInitDialog());
        card.show();
        QCoreApplication::processEvents();
        if (how != "opening") {
            QCOMPARE(card.m_grid->GetRowCount(), 2);
            card.SelectRowOfCopy(odd);
            QCOMPARE(card.CurrentCopy(), odd);
            if (how == "marked")
                card.m_grid->MarkRow(card.m_grid->GetCurRow(), true, false);
            card.WypozZwrot();
        }
        QVERIFY2(boxes.texts().size() == 1 && boxes.texts().first().contains(how == "marked" ? "zaznaczone" : "oddawana pozycja"),
                 qPrintable(boxes.texts().join("|")));
        QCOMPARE(f.db->scalar(QString("SELECT string_agg(WOL_ID::text, ',') FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)),
                 QString::number(second));
        QCOMPARE(f.count(QString("SELECT COUNT(*) FROM uSTWYP WHERE WOL_ID=%1 AND DT_ZWR IS NOT NULL").arg(odd)), 1);
        QCOMPARE(card.m_grid->GetRowCount(), 1);
    }

    // A reserved copy is lent by its id: a copy of a book whose mark the desk cannot read, reserved, is
    // lent, not the copy of the main book its number reads as.
    void reservedCopyIsLentByItsId()
    {
        f.settings.m_bWebOrders = 1;
        const int jan = f.reader("Nowak", "Jan", "3B");
        const int oldBook = f.db->scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('2', 'Stara') "
                                         "RETURNING KSINW_ID").toInt();
        const int odd = f.copy("Lalka", 15);
        const int main152 = f.copy("Potop", 152);
        QVERIFY(f.db->exec(QString("UPDATE ZASOB SET ZAS_KSINW_ID = %1 WHERE ZAS_ID = %2;"
                                   "UPDATE ZASOB SET ZAS_KSINW_ID = (SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Główna') "
                                   "WHERE ZAS_ID = %3;"
                                   "INSERT INTO uZAM (CZ_ID, WOL_ID, STATUS, DT_ODB, GODZ) VALUES (%4, %2, 1, '%5', 12)")
                               .arg(QString::number(oldBook), QString::number(odd), QString::number(main152),
                                    QString::number(jan), Today())));
        f.uds->Init();
        TestMessageBoxes boxes;
        CKarWyp card;
        card.m_readerId = jan;
        card.m_uds = f.uds.get();
        QVERIFY(card.OnInitDialog());
        card.show();
        boxes.queueAnswer(Vey::IDYES);
        card.LendReserved();
        QVERIFY2(boxes.anyContains("Czy na pewno chcesz wypożyczyć pozycje: \n\n(152) ?"), qPrintable(boxes.texts().join("|")));
        QCOMPARE(f.db->scalar(QString("SELECT string_agg(WOL_ID::text, ',') FROM uWYPOZ WHERE CZ_ID=%1").arg(jan)),
                 QString::number(odd));
        QCOMPARE(f.count(QString("SELECT STATUS FROM uZAM WHERE CZ_ID=%1").arg(jan)), 2);
    }
};

QTEST_MAIN(TestLoanCard)
#include "tst_loancard.moc"
