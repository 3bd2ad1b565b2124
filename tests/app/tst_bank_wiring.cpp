// The description bank in the main window's hooks, on real main and bank databases, offscreen: the bank
// catalogue template's view (browsing and picking), the menu commands of the bank deletion and the card
// take-over, and the take-over of one statement asked by the bank statements window.
#include "app/frame/BankWiring.h"
#include "app/frame/MainFrameServices.h"
#include "browse/CSelectedBankStatement.h"
#include "browse/CSelectedStatement.h"
#include "browse/StatementHolders.h"
#include "browse/StatementRefresh.h"
#include "db/AppContext.h"
#include "import/CBankDeleteDlg.h"
#include "import/CCardTakeoverDlg.h"
#include "import/CKatalogBankForm.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Installs the bank windows once and then calls the hooks they register, as the main window would,
// checking which form, dialog or message comes up. The application's two connections are opened on
// fresh databases, while test rows go in through the database objects themselves. The tests share
// that data and depend on their order: the bank must hold no card when the menu commands are first
// tried, and the card inserted there is the one the statement test later links. Qt Test runs the
// slots in the order they are declared.
class TestBankWiring : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_main, m_bank;
    CSelectedStatement m_library;
    CSelectedBankStatement m_bankHolder;
    QMap<int, CDocTemplate::ViewFactory> m_factories;

    // Closes the next modal dialog once it shows, noting its class.
    static void CloseNextDialog(QString* seen)
    {
        // The caller is about to block in a modal dialog, whose event loop lets this timer fire.
        // Closing the dialog from here is what gives control back to the test. When no dialog is
        // up, the string stays as it was and the caller's comparison fails. The string must
        // outlive the timer, since only its address is kept.
        QTimer::singleShot(50, [seen] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                *seen = QString::fromLatin1(dlg->metaObject()->className());
                dlg->done(QDialog::Rejected);
            }
        });
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "bankwiring_main");
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank, "bankwiring_bank");
        QVERIFY(m_main->ok() && m_bank->ok());
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.SetDSN(m_main->connectionString());
        QVERIFY(main.Open());
        CSQLConnection& bank = VeyApp().m_bankConnection;
        bank.SetDSN(m_bank->connectionString());
        QVERIFY(bank.Open());
        m_library.SetConnection(&main);
        m_bankHolder.SetConnection(&bank);
        m_bankHolder.SetBankLink(&main);
        SetStatementHolders(&m_library, &m_bankHolder);
        // Instead of registering with a real main window, the factories are kept by kind number,
        // so that a test can create the view of kind 17 directly.
        InstallBankWindows(17, 18, [this](int kind, CDocTemplate::ViewFactory f) { m_factories.insert(kind, std::move(f)); });
    }

    void cleanupTestCase()
    {
        // The connections belong to the application and outlive this class, so they are closed
        // before the databases they are open on are released.
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        m_main.reset();
        m_bank.reset();
    }

    void catalogueTemplate()
    {
        QVERIFY(m_factories.contains(17));
        std::unique_ptr<QWidget> browsing(m_factories[17](QStringLiteral("Katalogi.cfg")));
        auto* form = qobject_cast<CKatalogBankForm*>(browsing.get());
        QVERIFY(form);
        QVERIFY(!form->Doc().IsPicking());
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("Katalog banku opisów")));
        // The same factory makes both variants; only the parameter string decides whether the
        // catalogue opens for browsing or for picking.
        std::unique_ptr<QWidget> picking(m_factories[17](QStringLiteral("|i")));
        QVERIFY(qobject_cast<CKatalogBankForm*>(picking.get())->Doc().IsPicking());
        QVERIFY(bool(BankCatalogueHooks().openBankStatements));
    }

    void menuCommands()
    {
        MainFrameServices& s = FrameServices();
        QVERIFY(bool(s.deleteBankDescriptions));
        QVERIFY(bool(s.takeOverBankCards));
        TestMessageBoxes boxes;
        // No card-file description waits: the message, and no dialog.
        s.takeOverBankCards();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("W banku opisów nie ma opisów kartotekowych do przejęcia!")});

        // One description of type 61 is enough for the same command to open its dialog instead of
        // showing the message.
        QVERIFY(m_bank->exec("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES (61, 'Karta', '245  aKarta\r\n')"));
        QString seen;
        CloseNextDialog(&seen);
        s.takeOverBankCards();
        QCOMPARE(seen, QStringLiteral("CCardTakeoverDlg"));

        // Cleared so that an empty value after the next call means no dialog opened, not that the
        // old name was left over.
        seen.clear();
        CloseNextDialog(&seen);
        s.deleteBankDescriptions();
        QCOMPARE(seen, QStringLiteral("CBankDeleteDlg"));
    }

    // "Przejmij wszys&tkie" of the bank statements window: the dialog restricted to its statement.
    void statementTakeOver()
    {
        const int statement = m_bank->scalar("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Karty') RETURNING ZST_ID").toInt();
        // The order matters: this links the type 61 descriptions present now, which is the single
        // card from menuCommands. The next one is inserted afterwards and stays outside the
        // statement, so the bank holds two cards and the dialog must count 1. Swapping the two
        // inserts would make it 2.
        QVERIFY(m_bank->exec(QStringLiteral("INSERT INTO WYST_ZST SELECT %1, OPIS_ID FROM OPIS WHERE OPIS_TYP = 61").arg(statement)));
        QVERIFY(m_bank->exec("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (61, 'Poza zestawieniem')"));
        QVERIFY(bool(StatementRefresh::Instance().takeOverStatementCards));
        QString text;
        QTimer::singleShot(50, [&text] {
            if (auto* dlg = qobject_cast<CCardTakeoverDlg*>(QApplication::activeModalWidget())) {
                // The text is read while the dialog is still open, because the call that created
                // it returns once it is closed.
                text = dlg->Text();
                dlg->done(QDialog::Rejected);
            }
        });
        StatementRefresh::Instance().takeOverStatementCards(statement, nullptr);
        QVERIFY(text.contains(QStringLiteral("W zestawieniu jest w tej chwili 1 opis do przejęcia.")));
    }
};

QTEST_MAIN(TestBankWiring)
#include "tst_bank_wiring.moc"
