// The statements windows and dialogs on real main and bank databases, offscreen: levels, type filter,
// the commands with their questions, the special statements of the bank, and the printouts read back
// from PDF, and the Word export of a statement.
#include "BrowseTestCase.h"

#include "browse/CSelectedBankStatement.h"
#include "browse/CZestawienieForm.h"
#include "browse/StatementDialogs.h"
#include "browse/StatementHolders.h"
#include "browse/StatementWindowLogic.h"
#include "tests/support/TestMessageBoxes.h"
#include "tests/ui/print_testutil.h"
#include "ui/COfficeExportDlg.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/CVEYPrinter.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace StatementWindow;

class TestStatementWindows : public BrowseTestCase {
    Q_OBJECT

    CSelectedStatement m_library;
    CSelectedBankStatement m_bankHolder;
    int m_lektury = 0;
    int m_pusty = 0;

    bool NeedsBank() const override { return QByteArray(QTest::currentTestFunction()).startsWith("bank"); }

    void Prepare() override
    {
        SetStatementHolders(&m_library, &m_bankHolder);
        m_library.SetConnection(Main());
        m_library.SetRecord(0, QString(), QString(), 0);
        m_library.SetSelected(0, QString());
        m_bankHolder.SetConnection(m_bank ? Bank() : nullptr);
        m_bankHolder.SetBankLink(Main());
        m_bankHolder.SetSelected(0, QString());
        const QString card = "245  aPan Tadeusz\rcAdam Mickiewicz\r\n520  aEpopeja narodowa.\r\n";
        QVERIFY(m_db->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
                           "(1, 11, 'Pan Tadeusz', 'Mickiewicz', '" + card + "'), "
                           "(2, 11, 'Lalka', 'Prus', '245  aLalka\r\n'), (3, 21, 'Kolędy', 'Anonim', '245  aKolędy\r\n');"
                           "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), 100);"
                           "UPDATE KSIEGA_INW SET KSINW_WYR_LIT = 'A' WHERE KSINW_ID = 1;"
                           "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_SYGNAT) VALUES (1, 1, 17, 'II-45')"));
        m_lektury = m_db->scalar("INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI) VALUES ('Lektury', 'Klasa 3, semestr drugi') RETURNING ZST_ID").toInt();
        m_pusty = m_db->scalar("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Pusty') RETURNING ZST_ID").toInt();
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO WYST_ZST VALUES (%1, 1), (%1, 2), (%1, 3)").arg(m_lektury)));
        if (m_bank)
            QVERIFY(m_bank->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
                             "(10, 61, 'Karta', 'Nowak', '245  aKarta katalogowa\r\n'), (11, 11, 'Książka', 'Kowal', '245  aKsiążka\r\n');"
                             "INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Bankowe');"
                             "INSERT INTO WYST_ZST SELECT ZST_ID, 10 FROM ZESTAW WHERE ZST_NAZWA = 'Bankowe';"
                             "INSERT INTO WYST_ZST SELECT ZST_ID, 11 FROM ZESTAW WHERE ZST_NAZWA = 'Bankowe';"
                             "INSERT INTO WYST_ZST SELECT ZST_ID, 11 FROM ZESTAW WHERE ZST_WWW = 2"));
        PrintTest::UsePdfPrinter();
    }

    // Moves the grid to the row whose column holds the text, seeking it first in the sort column.
    static bool GoTo(CVEYGrid* g, int column, const QString& text)
    {
        if (column == g->m_sortColumn)
            g->Seek(text);
        return BrowseTestCase::GoTo(g, column, text);
    }

    // Where the words stand in the text with any spacing between them; -1 when they do not.
    static int Find(const QString& text, const QString& words)
    {
        QString pattern;
        for (const QString& w : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            pattern += (pattern.isEmpty() ? QString() : QStringLiteral("\\s+")) + QRegularExpression::escape(w);
        return int(text.indexOf(QRegularExpression(pattern)));
    }
    static bool Has(const QString& text, const QString& words) { return Find(text, words) >= 0; }

    // A connection of a login that may do everything in the database but what `revoke` (with %1 for the
    // login) takes back; the views still read the tables for their owner. One statement of a window then
    // fails alone, as it does when a right is taken from the program's login.
    static bool Restricted(TestDb::Fresh& db, CSQLConnection& c, const QString& revoke)
    {
        const QString role = db.name().toLower() + QStringLiteral("_limited");
        if (!TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                              "CREATE ROLE %1 LOGIN PASSWORD 'x1'; END IF; END$$").arg(role)) ||
            !db.exec(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO %1; GRANT ALL ON ALL SEQUENCES IN SCHEMA public "
                                    "TO %1; ").arg(role) + revoke.arg(role)))
            return false;
        c.SetDSN(TestDb::ConnectionString(db.name(), role, QStringLiteral("x1")));
        return c.Open();
    }

    QString Print(CZestawienieForm& form, const QString& name)
    {
        const QString pdf = m_home.path() + QLatin1Char('/') + name + QStringLiteral(".pdf");
        if (!form.PreparePrintout())
            return QString();
        PrintTest::PrintTo(pdf);
        if (!form.Printer()->PrintDoc())
            return QString();
        CVEYPrinter::SetPrintDialogHook({});
        QString text;
        m_pages.clear();
        for (int p = 1; p <= PrintTest::PdfPages(pdf); ++p) {
            m_pages << PrintTest::PdfText(pdf, p);
            text += m_pages.last();
        }
        m_past = PrintTest::PdfWordsPastMargin(pdf, 10);
        return text;
    }
    // The pages of the last printout, each as its own text, and its words running past the right margin.
    QStringList m_pages;
    QStringList m_past;

private slots:
    void questionsAndWord_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("question");
        QTest::newRow("empty") << 0 << "Czy na pewno chcesz usunąć całe zestawienie: \n'Lektury' ?";
        QTest::newRow("one") << 1 << "Zestawienie nie jest puste.\nCzy na pewno chcesz usunąć zestawienie zawierające 1 opis?";
        QTest::newRow("three") << 3 << "Zestawienie nie jest puste.\nCzy na pewno chcesz usunąć zestawienie zawierające 3 opisy?";
        QTest::newRow("twelve") << 12 << "Zestawienie nie jest puste.\nCzy na pewno chcesz usunąć zestawienie zawierające 12 opisów?";
    }
    void questionsAndWord()
    {
        QFETCH(int, count);
        QFETCH(QString, question);
        QCOMPARE(DeleteQuestion(count, QStringLiteral("Lektury")), question);
        QCOMPARE(SetTypeDigit(kAllTypes, 6, false), 111011111);
        QCOMPARE(SetTypeDigit(kNoTypes, 1, true), 100000001);
        QCOMPARE(ContentsQuery(5, 100000001, false).filter,
                 QStringLiteral("(WST_ZST_ID = 5) AND (OPIS_TYP::text LIKE '9_' OR OPIS_TYP::text LIKE '1_')"));
    }

    void levelsAndTypes()
    {
        CZestawienieForm form(nullptr, Main());
        form.show();
        CVEYGrid* g = form.Grid();
        QCOMPARE(form.Level(), 0);
        QCOMPARE(g->GetRowCount(), 2);
        QVERIFY(form.Button("&Wybierz")->isEnabled());
        QVERIFY(form.Button("Eksport")->isHidden());
        QVERIFY(GoTo(g, 0, "Lektury"));
        QCOMPARE(m_library.GetRecordId(), m_lektury);
        form.OnEnter();
        QCOMPARE(form.Level(), 1);
        QCOMPARE(g->GetRowCount(), 3);
        QVERIFY(!form.Button("&Wybierz")->isEnabled());
        QVERIFY(form.Button("Eksport")->isVisible());
        // A released type button filters at once; all released: nothing.
        QCOMPARE(form.TypeAction(2)->text(), QStringLiteral("Dokumenty dźwiękowe"));
        form.TypeAction(2)->setChecked(false);
        QCOMPARE(g->GetRowCount(), 2);
        // Sorted by the year of publication, the search box takes digits only; by another column, any text.
        const auto sortBy = [g](int column) {
            g->m_selectedHeader = column;
            emit g->HeaderClick(column, g);
            return g->SearchBox()->GetType();
        };
        QCOMPARE(sortBy(CZestawienieForm::kYearColumn), 2);
        QCOMPARE(sortBy(1), 0);
        form.SetDocTypeWord(kNoTypes);
        QCOMPARE(g->GetRowCount(), 0);
        QVERIFY(!form.TypeAction(1)->isChecked());
        form.BackToList();
        QCOMPARE(form.Level(), 0);
        QCOMPARE(g->GetCellText(0, g->GetCurRow()), QStringLiteral("Lektury"));

        // "&Wybierz" selects the record and titles the window.
        form.OnSelect();
        QCOMPARE(m_library.GetSelectedId(), m_lektury);
        QCOMPARE(form.windowTitle(), QStringLiteral("Zestawienie - wybrane zestawienie [Lektury]"));
    }

    void removeDescriptionAndDelete()
    {
        TestMessageBoxes boxes;
        CZestawienieForm form(nullptr, Main());
        form.show();
        QVERIFY(GoTo(form.Grid(), 0, "Lektury"));
        form.OnEnter();
        boxes.queueAnswer(Vey::IDNO);
        form.OnRemoveDescription();
        QCOMPARE(form.Grid()->GetRowCount(), 3);
        boxes.queueAnswer(Vey::IDYES);
        form.OnRemoveDescription();
        QCOMPARE(form.Grid()->GetRowCount(), 2);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Czy na pewno chcesz usunąć ten opis z zestawienia?"));
        form.BackToList();
        QVERIFY(GoTo(form.Grid(), 0, "Lektury"));
        boxes.queueAnswer(Vey::IDYES);
        form.OnDelete();
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Zestawienie nie jest puste.\nCzy na pewno chcesz usunąć zestawienie zawierające 2 opisy?"));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM ZESTAW"), QStringLiteral("1"));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM WYST_ZST"), QStringLiteral("0"));
        QCOMPARE(form.Grid()->GetRowCount(), 1);
    }

    void editDialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("created") << "Nowe O'Hary" << int(Vey::IDYES) << "Nowe O'Hary"
                                 << QStringList{"Czy na pewno chcesz utworzyć nowe zestawienie?"};
        QTest::newRow("no stores nothing") << "Nowe" << int(Vey::IDNO) << "" << QStringList{"Czy na pewno chcesz utworzyć nowe zestawienie?"};
        QTest::newRow("name taken") << "LEKTURY" << int(Vey::IDYES) << ""
                                    << QStringList{"Czy na pewno chcesz utworzyć nowe zestawienie?",
                                                   "Zestawienie o takiej nazwie już istnieje!\nZmień nazwę zestawienia."};
        QTest::newRow("empty name") << "" << int(Vey::IDYES) << "" << QStringList{"Nie nadano nazwy zestawienia!"};
    }
    void editDialog()
    {
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(QStringList, texts);
        TestMessageBoxes boxes;
        boxes.queueAnswer(answer);
        CStatementEditDlg dlg;
        QTimer::singleShot(0, &dlg, [&dlg, name] {
            dlg.findChild<QLineEdit*>("name")->setText(name);
            dlg.accept();
            if (dlg.isVisible())
                dlg.reject();
        });
        const int result = dlg.Run();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Nowe zestawienie"));
        QCOMPARE(boxes.texts(), texts);
        QCOMPARE(m_db->scalar("SELECT ZST_NAZWA FROM ZESTAW WHERE ZST_NAZWA NOT IN ('Lektury', 'Pusty')"), stored);
        QCOMPARE(result == QDialog::Accepted, stored.isEmpty() ? answer == Vey::IDNO && !name.isEmpty() : true);
        if (!stored.isEmpty())
            QCOMPARE(m_library.GetSelectedName(), stored);
    }

    void choiceAndListDialogs()
    {
        CStatementChoiceDlg choice;
        QVERIFY(!choice.OkButton()->isEnabled());
        choice.ChooseButton()->setChecked(true);
        QVERIFY(choice.OkButton()->isEnabled());
        QCOMPARE(choice.m_choice, 0);
        choice.CreateButton()->setChecked(true);
        QCOMPARE(choice.m_choice, 1);

        CStatementListDlg list;
        QCOMPARE(list.List()->count(), 2);
        list.List()->setCurrentRow(0);
        list.accept();
        QCOMPARE(m_library.GetSelectedName(), QStringLiteral("Lektury"));
        QCOMPARE(m_library.GetRecordId(), m_lektury);
    }

    void listPrintout()
    {
        CZestawienieForm form(nullptr, Main());
        form.show();
        const QString text = Print(form, "list");
        QVERIFY2(text.contains("Lista zestawień") && Has(text, "1. Lektury"), qPrintable(text));
        QVERIFY(text.contains("Klasa 3, semestr drugi"));
        QVERIFY(Has(text, "2. Pusty"));
        QVERIFY(text.contains("Strona 1"));
    }

    void contentsPrintout()
    {
        CZestawienieForm form(nullptr, Main());
        form.show();
        QVERIFY(GoTo(form.Grid(), 0, "Lektury"));
        form.OnEnter();
        form.m_printOptions = std::make_unique<CZestawienieForm::PrintOptions>();
        form.m_printOptions->annotations = true;
        form.m_printOptions->copies = true;
        const QString text = Print(form, "contents");
        QVERIFY2(text.contains("Lektury"), qPrintable(text));
        // By author: Anonim, Mickiewicz, Prus.
        const int anonim = Find(text, "1. Anonim"), mickiewicz = Find(text, "2. Mickiewicz"), prus = Find(text, "3. Prus");
        QVERIFY2(anonim >= 0 && mickiewicz > anonim && prus > mickiewicz, qPrintable(text));
        QVERIFY(text.contains("Pan Tadeusz"));
        QVERIFY(text.contains("Epopeja narodowa."));
        QVERIFY(text.contains("Nr inw.: 17A, Sygnatura: II-45"));

        // A statement without descriptions: the header alone.
        form.BackToList();
        QVERIFY(GoTo(form.Grid(), 0, "Pusty"));
        form.OnEnter();
        const QString empty = Print(form, "empty");
        QVERIFY(empty.contains("Pusty"));
        QVERIFY(!Has(empty, "1. "));
    }

    // The copies of a description cannot be read: no contents with the description but without its
    // copies, the user is told instead.
    void contentsPrintoutWithoutCopiesRefused()
    {
        CZestawienieForm form(nullptr, Main());
        form.show();
        QVERIFY(GoTo(form.Grid(), 0, "Lektury"));
        form.OnEnter();
        form.m_printOptions = std::make_unique<CZestawienieForm::PrintOptions>();
        form.m_printOptions->copies = true;
        QVERIFY(m_db->exec("ALTER VIEW ZASOB_KSINW RENAME COLUMN ZKS_SYGNAT TO ZKS_SYGNAT_GONE"));
        TestMessageBoxes boxes;
        QVERIFY(!form.PreparePrintout());
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać egzemplarzy opisu"), qPrintable(boxes.texts().first()));
        QCOMPARE(form.Printer()->GetItemCount(), 0);
    }

    // A description of the statement whose own row cannot be read (the right to read OPIS taken from the
    // login; the statement's list still comes through its view): no contents without it, the user is told.
    void contentsPrintoutWithoutADescriptionRefused()
    {
        CSQLConnection limited;
        QVERIFY(Restricted(*m_db, limited, QStringLiteral("REVOKE SELECT ON OPIS FROM %1")));
        m_library.SetConnection(&limited);
        CZestawienieForm form(nullptr, &limited);
        form.show();
        QVERIFY(GoTo(form.Grid(), 0, "Lektury"));
        form.OnEnter();
        form.m_printOptions = std::make_unique<CZestawienieForm::PrintOptions>();
        TestMessageBoxes boxes;
        const QString text = Print(form, "without");
        QCOMPARE(text, QString());
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać opisu Anonim."), qPrintable(boxes.texts().first()));
        QCOMPARE(form.Printer()->GetItemCount(), 0);
    }

    void wordExport()
    {
        CZestawienieForm form(nullptr, Main());
        form.show();
        QVERIFY(GoTo(form.Grid(), 0, "Lektury"));
        form.OnEnter();
        form.m_printOptions = std::make_unique<CZestawienieForm::PrintOptions>();
        form.m_printOptions->annotations = true;
        // The export reads the application's main connection.
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.SetDSN(m_db->connectionString());
        QVERIFY(main.Open());
        const QString docx = m_home.path() + "/lektury.docx";
        COfficeExportDlg::SetSaveNameHook([docx](const QString&, const QString&, QString* path) {
            *path = docx;
            return int(QDialog::Accepted);
        });
        form.OnExport();
        COfficeExportDlg::SetSaveNameHook({});
        const QString xml = QString::fromUtf8(PrintTest::ZipEntry(docx, "word/document.xml"));
        QVERIFY2(xml.contains("Lektury"), qPrintable(xml.left(400)));
        QVERIFY(xml.contains("Mickiewicz"));
        main.Close();
    }

    void bankWindow()
    {
        TestMessageBoxes boxes;
        CZestawienieBankForm form(nullptr, Bank());
        form.show();
        CVEYGrid* g = form.Grid();
        QVERIFY(form.Button("P&rzejmij")->isHidden());
        // The special statements cannot be selected, modified or deleted.
        QVERIFY(GoTo(g, 0, "Usunięte opisy"));
        QVERIFY(!form.Button("&Wybierz")->isEnabled());
        form.OnSelect();
        form.OnDelete();
        QCOMPARE(boxes.texts(), (QStringList{"Nie można wybrać zestawienia specjalnego znaczenia!",
                                             "Nie można usunąć zestawienia specjalnego znaczenia!"}));
        // "Usuń opis" in "Usunięte opisy" deletes the description from the bank.
        form.OnEnter();
        QCOMPARE(g->GetRowCount(), 1);
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        form.OnRemoveDescription();
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz fizycznie usunąć ten opis z banku?"});
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM OPIS WHERE OPIS_ID = 11"), QStringLiteral("0"));
        form.BackToList();

        // An ordinary statement: take the card over into the catalogue.
        QVERIFY(GoTo(g, 0, "Bankowe"));
        form.OnEnter();
        QCOMPARE(g->GetRowCount(), 1);
        QVERIFY(form.Button("P&rzejmij")->isEnabled());
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        form.OnTakeOver();
        QVERIFY2(boxes.texts().size() == 1, qPrintable(boxes.texts().join(" / ")));
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno przejąć opis kartotekowy?"});
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS WHERE OPIS_TYTUL = 'Karta katalogowa'"), QStringLiteral("1"));
        QCOMPARE(m_bank->scalar("SELECT OPIS_PRZEJ FROM OPIS WHERE OPIS_ID = 10"), QStringLiteral("1"));

        // The bank contents printout.
        const QString text = Print(form, "bank");
        QVERIFY2(text.contains("Zestawienie z banku opisów"), qPrintable(text));
        QVERIFY(Has(text, "1. Nowak"));
        QVERIFY(text.contains("Karta katalogowa"));

        // Deleting the selected statement asks first; No keeps both.
        form.BackToList();
        QVERIFY(GoTo(g, 0, "Bankowe"));
        form.OnSelect();
        QCOMPARE(m_bankHolder.GetSelectedName(), QStringLiteral("Bankowe"));
        boxes.clear();
        boxes.queueAnswer(Vey::IDNO);
        form.OnDelete();
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno usunąć wybrane zestawienie?"});
        QCOMPARE(m_bankHolder.GetSelectedName(), QStringLiteral("Bankowe"));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM ZESTAW WHERE ZST_NAZWA = 'Bankowe'"), QStringLiteral("1"));
    }

    // Long texts of the statement printouts, at the printouts' own fonts and widths: a statement's notes
    // (list), a description's annotation (contents; one of them longer than a page) and a bank
    // description's note (bank contents) come out word for word, in order, before the next entry.
    // Texts of several pages at each kind of width (per cent: the list and the bank contents; fixed: the
    // contents) go on from page to page within the pages' bodies, above the footer; a word wider than
    // its column (a long address) is broken, its tail printed.
    void bankAndLibraryLongTextsPrintWhole_data()
    {
        QTest::addColumn<QString>("printout");
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("word"); // each word: this and its number
        QTest::addColumn<QString>("next"); // the entry printed after the text; empty: none (server's order)
        QTest::addColumn<bool>("longWord"); // an address wider than the column ends the text
        QTest::newRow("list, notes of 180 words") << "list" << 180 << "wyraz" << "" << false;
        QTest::newRow("contents, annotation of 124 words") << "contents" << 124 << "wyraz" << "3. Prus" << false;
        QTest::newRow("contents, annotation over two pages") << "contents" << 1500 << "wyraz" << "3. Prus" << false;
        QTest::newRow("bank contents, note of 180 words") << "bank" << 180 << "wyraz" << "" << false;
        QTest::newRow("list, notes of 1500 words") << "list" << 1500 << "zażółć" << "" << false;
        QTest::newRow("list, notes of 5000 words") << "list" << 5000 << "zażółć" << "" << false;
        QTest::newRow("bank contents, note of 1500 words") << "bank" << 1500 << "zażółć" << "" << false;
        QTest::newRow("bank contents, note of 5000 words") << "bank" << 5000 << "zażółć" << "" << false;
        QTest::newRow("contents, annotation of 5000 words") << "contents" << 5000 << "zażółć" << "3. Prus" << false;
        QTest::newRow("list, a long address") << "list" << 20 << "wyraz" << "" << true;
        QTest::newRow("contents, a long address") << "contents" << 20 << "wyraz" << "3. Prus" << true;
        QTest::newRow("bank contents, a long address") << "bank" << 20 << "wyraz" << "" << true;
    }
    void bankAndLibraryLongTextsPrintWhole()
    {
        QFETCH(QString, printout);
        QFETCH(int, words);
        QFETCH(QString, word);
        QFETCH(QString, next);
        QFETCH(bool, longWord);
        QStringList list;
        for (int i = 1; i <= words; ++i)
            list << word + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        // Wider than each printout's column, shorter than a line of a stored field.
        QString address = QStringLiteral("https://biblioteka.example.org/");
        for (int i = 0; i < 3; ++i)
            address += QStringLiteral("segment%1-abcdefghij/").arg(i);
        address += QStringLiteral("koniecAdresu");
        const QString text = list.join(QLatin1Char(' ')) + (longWord ? QStringLiteral(" ") + address : QString());
        QString printed;
        if (printout == "list") {
            QVERIFY(m_db->exec(QStringLiteral("UPDATE ZESTAW SET ZST_UWAGI = '%1' WHERE ZST_ID = %2").arg(text, QString::number(m_lektury))));
            CZestawienieForm form(nullptr, Main());
            form.show();
            printed = Print(form, "list");
        } else if (printout == "contents") {
            QVERIFY(m_db->exec(QStringLiteral("UPDATE OPIS SET OPIS_DANE = '245  aPan Tadeusz\rcAdam Mickiewicz\r\n520  a%1\r\n' WHERE OPIS_ID = 1").arg(text)));
            CZestawienieForm form(nullptr, Main());
            form.show();
            QVERIFY(GoTo(form.Grid(), 0, "Lektury"));
            form.OnEnter();
            form.m_printOptions = std::make_unique<CZestawienieForm::PrintOptions>();
            form.m_printOptions->annotations = true;
            printed = Print(form, "contents");
        } else {
            QVERIFY(m_bank->exec(QStringLiteral("UPDATE OPIS SET OPIS_DANE = '245  aKarta katalogowa\r\n500  a%1\r\n' "
                                                "WHERE OPIS_ID = 10").arg(text)));
            CZestawienieBankForm form(nullptr, Bank());
            form.show();
            QVERIFY(GoTo(form.Grid(), 0, "Bankowe"));
            form.OnEnter();
            printed = Print(form, "bank");
        }
        QVERIFY(!printed.isEmpty());
        int at = 0;
        for (const QString& w : list) {
            const int found = int(printed.indexOf(w, at));
            QVERIFY2(found >= 0, qPrintable(w + " missing after: " + printed.mid(at, 300)));
            at = found + int(w.size());
        }
        if (longWord) {
            QString joined = printed.mid(at);
            joined.remove(QRegularExpression(QStringLiteral("\\s+")));
            QVERIFY2(joined.contains(address), qPrintable("the address is not whole: " + printed.mid(at, 600)));
        }
        // No word runs past the column's edge, where the page cuts it off.
        QVERIFY2(m_past.isEmpty(), qPrintable(m_past.join(QLatin1Char(' '))));
        if (!next.isEmpty())
            QVERIFY2(Find(printed.mid(at), next) >= 0, qPrintable(next + " not after the text: " + printed));
        // Every page ends with its footer: no text runs over it or past the page's bottom.
        for (int p = 0; p < m_pages.size(); ++p) {
            QStringList lines = m_pages[p].split(QLatin1Char('\n'));
            while (!lines.isEmpty() && lines.last().trimmed().remove(QLatin1Char('\f')).isEmpty())
                lines.removeLast();
            const QString last = lines.isEmpty() ? QString() : lines.last().trimmed();
            QVERIFY2(last == QStringLiteral("Strona %1/%2").arg(QString::number(p + 1), QString::number(m_pages.size())),
                     qPrintable(QStringLiteral("page %1 ends with: %2").arg(QString::number(p + 1), last)));
        }
    }

    // The bank contents printout meets a description whose row cannot be read (the right to read OPIS
    // taken from the login): it is not printed without it.
    void bankPrintoutWithoutADescriptionRefused()
    {
        CSQLConnection limited;
        QVERIFY(Restricted(*m_bank, limited, QStringLiteral("REVOKE SELECT ON OPIS FROM %1")));
        m_bankHolder.SetConnection(&limited);
        CZestawienieBankForm form(nullptr, &limited);
        form.show();
        QVERIFY(GoTo(form.Grid(), 0, "Bankowe"));
        form.OnEnter();
        QCOMPARE(form.Grid()->GetRowCount(), 2);
        TestMessageBoxes boxes;
        QCOMPARE(Print(form, "bank"), QString());
        QCOMPARE(boxes.texts(), QStringList{"OpisBank.Init: Błąd pobrania danych"});
        QCOMPARE(form.Printer()->GetItemCount(), 0);
    }

    // Deleting a bank statement "with its descriptions" when the descriptions' ids cannot be read (the
    // right to read them taken from the login; the statement can still be counted): neither the
    // descriptions nor the statement go, and the user is told.
    void bankStatementKeptWhenItsDescriptionsAreUnknown()
    {
        CSQLConnection limited;
        QVERIFY(Restricted(*m_bank, limited,
                           QStringLiteral("REVOKE SELECT ON WYST_ZST FROM %1; GRANT SELECT (WST_ZST_ID) ON WYST_ZST TO %1")));
        m_bankHolder.SetConnection(&limited);
        CZestawienieBankForm form(nullptr, &limited);
        form.show();
        QVERIFY(GoTo(form.Grid(), 0, "Bankowe"));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);   // the statement holds 2 descriptions: delete it?
        boxes.queueAnswer(Vey::IDYES);   // with its descriptions?
        form.OnDelete();
        QCOMPARE(boxes.count(), 3);
        QVERIFY2(boxes.texts().at(0).contains("zawierające 2 opisy"), qPrintable(boxes.texts().at(0)));
        QCOMPARE(boxes.texts().at(1), QString("Czy razem z zestawieniem usunąć opisy, które się w nim znajdują?"));
        QVERIFY2(boxes.texts().at(2).startsWith("Nie udało się odczytać opisów zestawienia. Zestawienie nie zostało usunięte."),
                 qPrintable(boxes.texts().at(2)));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM ZESTAW WHERE ZST_NAZWA = 'Bankowe'"), QStringLiteral("1"));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM OPIS WHERE OPIS_ID IN (10, 11)"), QStringLiteral("2"));
    }
};

QTEST_MAIN(TestStatementWindows)
#include "tst_statement_windows.moc"
