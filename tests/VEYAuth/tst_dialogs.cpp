// The login library's dialogs on an offscreen screen: their checks, the message strip, the login
// list's order and preselection, and the end codes of the user-management sheet.
#include "VEYAuth/PasswordRules.h"
#include "tests/support/TestMessageBoxes.h"
#include "VEYAuth/dlgLogin.h"
#include "VEYAuth/dlgManage.h"
#include "VEYAuth/dlgNewUser.h"
#include "VEYAuth/dlgPassChange.h"
#include "VEYAuth/dlgSelectAdmin.h"
#include "VEYAuth/dlgUserManage.h"
#include "VEYAuth/dlgUstawienia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Returns null after the warning. Most callers use the result at once, so the warning is what
// names the missing widget when a test crashes there.
template <typename T>
T* Child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QLatin1String(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

// Clicks with the mouse instead of calling accept(), so the dialog's own checks run and may keep
// it open. The first button box found is used, which suits dialogs with a single one.
void ClickOk(QDialog* dlg)
{
    auto* box = dlg->findChild<QDialogButtonBox*>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Replaces the whole text of the edit, so a test can correct one field after a refused OK and
// leave the others as they were.
void Type(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = Child<QLineEdit>(parent, name);
    edit->clear();
    // Key clicks carry ASCII only; other text is put in whole.
    bool ascii = true;
    // One character from 0x80 up is enough to switch: "słabe" is inserted whole because of its ł,
    // while "Nowe_haslo1" is typed key by key.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

QStringList Items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The logins bartek (9) and Bartek (12) differ only in their capitals, so a lookup that ignored
// case could return the wrong id. Only anna carries the administrator flag.
QList<__user> SomeUsers()
{
    return {{7, "anna", "Nowak", "Anna", 1}, {9, "bartek", "", "Bartek", 0}, {12, "Bartek", "Z", "B", 0}};
}

} // namespace

// The dialogs are opened with show() and not exec(), so control stays with the test, which can
// click, look at the widgets and read result() afterwards.
class TestAuthDialogs : public QObject {
    Q_OBJECT
private slots:
    void passwordChange()
    {
        dlgPassChange dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* strip = Child<QWidget>(&dlg, "messageStrip");
        auto* message = Child<QLabel>(&dlg, "lblMessage");
        // The strip must stay hidden until a check fails; later it is the sign that OK was
        // refused.
        QVERIFY(!strip->isVisible());
        QVERIFY(Child<QLineEdit>(&dlg, "edtOld")->isEnabled());
        QCOMPARE(Child<QLineEdit>(&dlg, "edtNew")->echoMode(), QLineEdit::Password);

        // All three fields hold the same text, so the confirmation matches and the refusal comes
        // from the new password being equal to the old one.
        Type(&dlg, "edtOld", "Stare_haslo1");
        Type(&dlg, "edtNew", "Stare_haslo1");
        Type(&dlg, "edtConfirm", "Stare_haslo1");
        ClickOk(&dlg);
        QVERIFY(dlg.isVisible());
        QVERIFY(strip->isVisible());
        QCOMPARE(message->text(), QString("Nowe hasło nie może być identyczne ze starym!"));

        // This text differs from the old password and matches its confirmation, which leaves the
        // strength rule as the one that fails. The strip is already visible, so its text has to be
        // replaced.
        Type(&dlg, "edtNew", "słabe");
        Type(&dlg, "edtConfirm", "słabe");
        ClickOk(&dlg);
        QCOMPARE(message->text(), QString::fromUtf8(kWeakPasswordText));

        // edtOld is not typed again: a refused OK leaves the fields filled, and the old password
        // is still handed over at the end.
        Type(&dlg, "edtNew", "Nowe_haslo1");
        Type(&dlg, "edtConfirm", "Nowe_haslo1");
        ClickOk(&dlg);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_oldPassword, QString("Stare_haslo1"));
        QCOMPARE(dlg.m_newPassword, QString("Nowe_haslo1"));

        // Without the old password: its edit is disabled and its checks are skipped.
        dlgPassChange second;
        second.m_oldNotAsked = true;
        second.show();
        QVERIFY(!Child<QLineEdit>(&second, "edtOld")->isEnabled());
        Type(&second, "edtNew", "Nowe_haslo1");
        Type(&second, "edtConfirm", "Nowe_haslo1");
        ClickOk(&second);
        // Accepted although edtOld is empty, which the dialog must allow when the old password is
        // not asked for.
        QCOMPARE(second.result(), int(QDialog::Accepted));
    }

    void userDialog()
    {
        dlgNewUser dlg;
        // With no password required, an empty password field is accepted and m_password stays
        // empty, as the end of this part checks.
        dlg.m_passwordRequired = false;
        dlg.m_login = "anna";
        dlg.m_firstName = "Anna";
        dlg.m_surname = "Nowak";
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(Child<QLineEdit>(&dlg, "edtLogin")->text(), QString("anna"));
        QCOMPARE(Child<QLineEdit>(&dlg, "edtFirstName")->text(), QString("Anna"));
        QCOMPARE(Child<QLineEdit>(&dlg, "edtSurname")->text(), QString("Nowak"));
        QVERIFY(!Child<QWidget>(&dlg, "messageStrip")->isVisible());

        // Two characters are one short of the minimum; "ann" below has exactly three and is the
        // shortest login that passes.
        Type(&dlg, "edtLogin", "an");
        ClickOk(&dlg);
        QVERIFY(dlg.isVisible());
        QCOMPARE(Child<QLabel>(&dlg, "lblMessage")->text(), QString("Login powinien zawierać minimum 3 znaki!"));
        QVERIFY(Child<QWidget>(&dlg, "messageStrip")->isVisible());

        Type(&dlg, "edtLogin", "ann");
        Type(&dlg, "edtSurname", "Kowalska");
        ClickOk(&dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_login, QString("ann"));
        QCOMPARE(dlg.m_surname, QString("Kowalska"));
        QVERIFY(dlg.m_password.isEmpty());

        // Adding requires a password.
        dlgNewUser add;
        // m_passwordRequired is left at its default here, which must be to require one. The login
        // is long enough, so the message seen is the one about the password.
        add.show();
        Type(&add, "edtLogin", "celina");
        ClickOk(&add);
        QCOMPARE(Child<QLabel>(&add, "lblMessage")->text(), QString("Pole hasła nie może być puste!"));
        QVERIFY(add.isVisible());
    }

    // The rows describe one rule: the first entry of the sorted list that begins with the given
    // text, whatever its capitals, is selected, and the first entry of all when nothing matches.
    // "a" fits both adam and Anna and gives adam, which sorts first; "ANN" fits only Anna; "x"
    // fits none and falls back to adam.
    void loginList_data()
    {
        QTest::addColumn<QString>("preselect");
        QTest::addColumn<QString>("selected");
        QTest::newRow("none") << "" << "adam";
        QTest::newRow("beginning of two") << "a" << "adam";
        QTest::newRow("other capitals") << "ANN" << "Anna";
        // The capital differs in a letter outside ASCII, so a comparison that folds only A to Z
        // would miss it and select adam.
        QTest::newRow("whole login") << "łukasz" << "Łukasz";
        QTest::newRow("no match") << "x" << "adam";
    }

    void loginList()
    {
        QFETCH(QString, preselect);
        QFETCH(QString, selected);
        dlgLogin dlg;
        dlg.m_logins = {"zenon", "Łukasz", "Anna", "ola", "adam", "Lena", "Marek"};
        dlg.m_preselect = preselect;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* list = Child<QComboBox>(&dlg, "cmbLogin");
        QVERIFY(!list->isEditable());
        // This is Polish alphabetical order without regard to capitals. Sorting by character code
        // would put Anna before adam and Łukasz after zenon.
        QCOMPARE(Items(list), QStringList({"adam", "Anna", "Lena", "Łukasz", "Marek", "ola", "zenon"}));
        QCOMPARE(list->currentText(), selected);
        Type(&dlg, "edtPassword", "Tajne123");
        ClickOk(&dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The login comes back as the list spells it, not as the preselection did: "ANN" returns
        // "Anna".
        QCOMPARE(dlg.m_login, selected);
        QCOMPARE(dlg.m_password, QString("Tajne123"));
        QCOMPARE(dlg.windowTitle(), QString("Logowanie"));
    }

    void administratorChoice()
    {
        dlgSelectAdmin dlg;
        dlg.m_logins = {"bartek", "anna"};
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* list = Child<QComboBox>(&dlg, "cmbLogin");
        QCOMPARE(Items(list), QStringList({"anna", "bartek"}));
        // Unlike the login list, nothing is selected beforehand, so an administrator has to be
        // picked deliberately.
        QCOMPARE(list->currentIndex(), -1);
        // Adding a user needs no selection and ends the dialog with its own code 5, apart from
        // Accepted (1) and Rejected (0).
        QTest::mouseClick(Child<QPushButton>(&dlg, "btnAddUser"), Qt::LeftButton);
        QCOMPARE(dlg.result(), 5);

        dlgSelectAdmin chosen;
        chosen.m_logins = {"bartek", "anna"};
        chosen.show();
        // The index counts in the sorted list, where bartek is second, although it was given first
        // in m_logins.
        Child<QComboBox>(&chosen, "cmbLogin")->setCurrentIndex(1);
        ClickOk(&chosen);
        QCOMPARE(chosen.result(), int(QDialog::Accepted));
        QCOMPARE(chosen.m_chosen, QString("bartek"));
    }

    void usersPage()
    {
        // Collects the texts of the message boxes that the clicks below bring up, so the test can
        // compare them.
        TestMessageBoxes boxes;
        dlgManage sheet;
        sheet.UsersPage()->m_users = SomeUsers();
        sheet.UsersPage()->m_multiUser = true;
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.windowTitle(), QString("VEY Lumetra"));
        auto* list = Child<QTreeWidget>(&sheet, "lstUsers");
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->headerItem()->text(3), QString("Rola"));
        QCOMPARE(list->topLevelItem(0)->text(3), QString("Administrator"));
        // This user has no surname, and the column then shows the first name alone.
        QCOMPARE(list->topLevelItem(1)->text(1), QString("Bartek"));
        QCOMPARE(list->topLevelItem(1)->text(3), QString("Użytkownik"));

        // No user marked: a message, the sheet stays.
        QTest::mouseClick(Child<QPushButton>(&sheet, "btnChange"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(&sheet, "btnDelete"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({"Proszę wybrać użytkownika!", "Proszę wybrać użytkownika!"}));
        QVERIFY(sheet.isVisible());

        // The login is looked up with its capitals.
        QTreeWidgetItem* item = list->topLevelItem(2);
        // visualItemRect answers in viewport coordinates, so the clicks have to go to the viewport
        // and not to the list widget, whose header would shift them.
        const QPoint at = list->visualItemRect(item).center();
        // The single click marks the row first; the double click then acts on it and ends the
        // sheet with 6, the same code as btnChange.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(sheet.result(), 6);
        // 12 and not 9: a lookup without regard to capitals would have stopped at bartek, the
        // earlier row.
        QCOMPARE(sheet.UsersPage()->m_chosenUserId, 12);
    }

    // Each button closes the sheet with its own code, by which the caller can tell what to do
    // next.
    void usersPageCodes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        QTest::newRow("add") << "btnAdd" << 1;
        QTest::newRow("change") << "btnChange" << 6;
        QTest::newRow("delete") << "btnDelete" << 3;
    }

    void usersPageCodes()
    {
        QFETCH(QString, button);
        QFETCH(int, code);
        dlgManage sheet;
        sheet.UsersPage()->m_users = SomeUsers();
        sheet.UsersPage()->m_multiUser = true;
        sheet.show();
        auto* list = Child<QTreeWidget>(&sheet, "lstUsers");
        // Marks bartek, id 9. Without a marked row, change and delete would only show a message
        // and leave the sheet open.
        list->setCurrentItem(list->topLevelItem(1));
        QTest::mouseClick(sheet.findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), code);
        // Adding concerns no existing user, so the chosen id is not looked at for code 1.
        if (code != 1)
            QCOMPARE(sheet.UsersPage()->m_chosenUserId, 9);
    }

    // With multi-user mode off there are no accounts to manage, so the list is disabled together
    // with its buttons even though users were supplied.
    void usersPageSingleUserMode()
    {
        dlgManage sheet;
        sheet.UsersPage()->m_users = SomeUsers();
        sheet.UsersPage()->m_multiUser = false;
        sheet.show();
        for (const char* name : {"lstUsers", "btnAdd", "btnChange", "btnDelete"})
            QVERIFY(!Child<QWidget>(&sheet, name)->isEnabled());
    }

    // All ways of closing must give 5. QDialog's own results would be 1 for OK, the same as the
    // add button's code, and 0 for Escape or close().
    void closingTheSheet()
    {
        dlgManage sheet;
        sheet.show();
        ClickOk(&sheet);
        QCOMPARE(sheet.result(), 5);
        sheet.show();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(sheet.result(), 5);
        sheet.show();
        sheet.close();
        QCOMPARE(sheet.result(), 5);
    }

    void settingsPolicy_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("checked");
        QTest::newRow("0") << 0 << "rbPolicy0";
        QTest::newRow("1") << 1 << "rbPolicy1";
        QTest::newRow("2") << 2 << "rbPolicy2";
        // A stored value outside 0 to 2 is shown as policy 2, so one button is checked even then.
        QTest::newRow("other") << 9 << "rbPolicy2";
    }

    void settingsPolicy()
    {
        QFETCH(int, stored);
        QFETCH(QString, checked);
        dlgManage sheet;
        sheet.SettingsPage()->m_policy = stored;
        sheet.SettingsPage()->m_multiUser = true;
        sheet.show();
        // The settings are on the second tab, and it must be in front before its radio buttons can
        // be clicked.
        Child<QTabWidget>(&sheet, "tabs")->setCurrentIndex(1);
        QVERIFY(sheet.findChild<QRadioButton*>(checked)->isChecked());
        QVERIFY(Child<QCheckBox>(&sheet, "chkMultiUser")->isChecked());
        QTest::mouseClick(Child<QRadioButton>(&sheet, "rbPolicy1"), Qt::LeftButton);
        // The page takes over the policy at the click, before OK. Since closing always gives 5,
        // the caller has to read m_policy to learn of a change.
        QCOMPARE(sheet.SettingsPage()->m_policy, 1);
        ClickOk(&sheet);
        QCOMPARE(sheet.result(), 5);
        QCOMPARE(sheet.SettingsPage()->m_policy, 1);
    }

    void switchingMultiUserOff()
    {
        TestMessageBoxes boxes;
        dlgManage sheet;
        sheet.SettingsPage()->m_multiUser = true;
        sheet.show();
        Child<QTabWidget>(&sheet, "tabs")->setCurrentIndex(1);
        auto* box = Child<QCheckBox>(&sheet, "chkMultiUser");
        auto* group = Child<QGroupBox>(&sheet, "grpPolicy");

        // The answer must be queued before the click, because click() runs the handler, and with
        // it the question, before it returns.
        boxes.queueAnswer(Vey::IDNO);
        box->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Uwaga!\nWyłączenie trybu wielu użytkowników"));
        // The click has already cleared the box when the question appears, so the answer No has to
        // set it again. The policy group stays enabled, the sheet stays open and no second message
        // follows.
        QVERIFY(box->isChecked());
        QVERIFY(group->isEnabled());
        QVERIFY(sheet.isVisible());

        boxes.queueAnswer(Vey::IDYES);
        box->click();
        // After Yes a second box announces the restart, and the sheet then closes by itself with
        // 4, a code used by none of the buttons on the users page.
        QCOMPARE(boxes.texts().last(), QString("Program zostanie ponownie uruchomiony."));
        QCOMPARE(sheet.result(), 4);
        QVERIFY(!sheet.isVisible());
    }
};

// Supplies main() with a QApplication, which widgets need before they can be created. The moc file
// is included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestAuthDialogs)
#include "tst_dialogs.moc"
