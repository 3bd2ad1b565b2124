// libatvey.so loaded with dlopen by its absolute path and driven through its eight exports as the
// program drives them, against a real database; its dialogs and message boxes are answered on the
// offscreen screen.
#include "AuthTestDb.h"
#include "VEYAuth/atvey.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>

#include <functional>

namespace {

// Answers the library's windows as they appear: each step names the window it expects (the dialog's
// object name, or "box:" and the beginning of a message box's text) and acts on it.
class Robot : public QObject {
public:
    // A step is used up by the first window that matches it. The expected text is compared as a
    // prefix, so "box:Uwaga!\nZmiana spowoduje" also matches a message that goes on after these
    // words.
    struct Step {
        QString expect;
        std::function<void(QWidget*)> act;
    };

    Robot()
    {
        // The library's dialogs run their own event loop while the test waits inside the exported
        // call. This timer fires in that loop too, which is what lets one thread both open a
        // window and answer it.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &Robot::Poll);
        m_timer.start();
    }

    void Add(const QString& expect, std::function<void(QWidget*)> act) { m_steps.append({expect, std::move(act)}); }
    // Holds each dialog a poll has noticed, expected or not, so an empty list after a wait means
    // that no window came up.
    QStringList seen;
    // Tells that the expected windows all came, not that no others did; unexpected ones can be
    // seen in the list above. It is also true before a step is added.
    bool Done() const { return m_steps.isEmpty(); }

private:
    static QString Describe(QWidget* w)
    {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            return "box:" + box->text();
        return w->objectName();
    }

    void Poll()
    {
        // A destroyed window turns its QPointer null, so a new dialog at the same address is not
        // mistaken for a handled one. Removing the nulls keeps the list short.
        m_handled.removeAll(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !qobject_cast<QDialog*>(w) || m_handled.contains(w))
                continue;
            // Marked before the step runs, because the window stays visible until then and the
            // next poll would spend a second step on it.
            m_handled.append(w);
            const QString what = Describe(w);
            seen.append(what);
            if (m_steps.isEmpty() || !what.startsWith(m_steps.first().expect)) {
                qWarning("unexpected window: %s", qPrintable(what));
                // Closing the window lets the blocked library call return instead of hanging the
                // test. The awaited step stays in the list, so Done() reports the failure.
                static_cast<QDialog*>(w)->reject();
                continue;
            }
            const Step step = m_steps.takeFirst();
            // The act runs from the event loop after Poll has returned, so a click that opens a
            // further window does not hold Poll on the stack. With w as the context, the call is
            // dropped if the window is destroyed first.
            QTimer::singleShot(0, w, [w, step] { step.act(w); });
            return;
        }
    }

    QTimer m_timer;
    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_handled;
};

// The cast relies on the step's "box:" prefix, which Describe gives to message boxes alone. The
// button must be one the box really has, since button() returns null otherwise.
void Press(QWidget* w, QMessageBox::StandardButton button)
{
    static_cast<QMessageBox*>(w)->button(button)->click();
}

// The strings are captured by value because the step runs long after this function returned.
// findText matches the whole text with its capitals, so the login has to be written as the list
// shows it.
std::function<void(QWidget*)> LogIn(const QString& login, const QString& password)
{
    return [login, password](QWidget* w) {
        auto* list = w->findChild<QComboBox*>("cmbLogin");
        list->setCurrentIndex(list->findText(login));
        w->findChild<QLineEdit*>("edtPassword")->setText(password);
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
}

} // namespace

// The slots share one loaded library, and the login that LD stores inside it outlives a slot. Qt
// Test runs slots in the order of declaration, so beforeLogin has to stay ahead of the slots that
// log in.
class TestAuthExports : public QObject {
    Q_OBJECT
private:
    AuthTestDb m_db;
    void* m_lib = nullptr;
    AtveyInitFn Init_ = nullptr;
    AtveyLDFn LD_ = nullptr;
    AtveyIAFn IA_ = nullptr;
    AtveyMUFn MU_ = nullptr;
    AtveyPCFn PC_ = nullptr;
    AtveyCAFn CA_ = nullptr;
    AtveyWMFn WM_ = nullptr;
    AtveyVRFn VR_ = nullptr;

    // The UTF-8 buffers are temporaries that live until the call returns, so the pointers are
    // valid for the library during LD itself.
    int LD(const QString& password) { return LD_(m_db.SqlUser().toUtf8().constData(), password.toUtf8().constData()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.Create());
        // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and
        // RTLD_LOCAL keeps the library's symbols out of the lookup of others.
        m_lib = dlopen(ATVEY_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(m_lib, dlerror());
        Init_ = reinterpret_cast<AtveyInitFn>(dlsym(m_lib, "Init"));
        LD_ = reinterpret_cast<AtveyLDFn>(dlsym(m_lib, "LD"));
        IA_ = reinterpret_cast<AtveyIAFn>(dlsym(m_lib, "IA"));
        MU_ = reinterpret_cast<AtveyMUFn>(dlsym(m_lib, "MU"));
        PC_ = reinterpret_cast<AtveyPCFn>(dlsym(m_lib, "PC"));
        CA_ = reinterpret_cast<AtveyCAFn>(dlsym(m_lib, "CA"));
        WM_ = reinterpret_cast<AtveyWMFn>(dlsym(m_lib, "WM"));
        VR_ = reinterpret_cast<AtveyVRFn>(dlsym(m_lib, "VR"));
        QVERIFY(Init_ && LD_ && IA_ && MU_ && PC_ && CA_ && WM_ && VR_);
    }

    void cleanupTestCase()
    {
        if (m_lib)
            dlclose(m_lib);
    }

    // The names are mangled C++ symbols of internal functions, such as HashPasswordMD5(QString
    // const&). When a signature changes, its name here must change too, because a symbol that does
    // not exist is also not found.
    void onlyTheEightExports()
    {
        for (const char* hidden : {"_ZJ22KSQFNbroTsf3UhzmgHu", "_Z15HashPasswordMD5RK7QString", "_Z13VeyMessageBoxRK7QStringjS1_",
                                   "_ZN11CVEYAuthApp12ManageUsersEv"})
            QVERIFY2(!dlsym(m_lib, hidden), hidden);
    }

    void beforeLogin()
    {
        AtveyText first{}, second{};
        // VR fills the caller's structure and returns that same address, so two structures can
        // hold the marker independently.
        QCOMPARE(VR_(&first), &first);
        VR_(&second);
        QCOMPARE(QByteArray(first.text), QByteArray(ATVEY_MARKER));
        QCOMPARE(QByteArray(second.text), QByteArray(ATVEY_MARKER));
        QCOMPARE(qstrlen(first.text), size_t(4));

        // This robot has no steps: a window opened by one of the refused calls would be recorded
        // and closed.
        Robot robot;
        QCOMPARE(MU_(), 1);
        QVERIFY(!PC_(1));
        QVERIFY(!CA_(1));
        QVERIFY(!WM_());
        QVERIFY(!IA_(1));
        QVERIFY(Init_(227));
        QCOMPARE(LD("not the password"), -1);
        // 60 ms cover about three polls, enough for a window still open after the calls to be
        // noticed.
        QTest::qWait(60);
        QCOMPARE(robot.seen, QStringList());
    }

    // The blocks form one session and depend on their order: anna's login from the first carries
    // the sheet, the role change and the password change, until bartek's login replaces it.
    void programRun()
    {
        QVERIFY(m_db.Reset());
        QVERIFY(m_db.Exec("INSERT INTO PARAM (PAR_ID, PAR_INT) VALUES (41, 1), (42, 0)"));
        // anna has the administrator flag, so LD goes straight to the login dialog and does not
        // first ask who the administrator is.
        const int anna = m_db.AddUser("anna", "Tajne123", 1);
        m_db.AddUser("bartek", "Tajne123");

        // A wrong password, its message, then the right one.
        {
            Robot robot;
            // Each attempt has to come as a new window, since the robot skips a dialog it has
            // already handled for as long as that dialog exists.
            robot.Add("dlgLogin", LogIn("anna", "zle"));
            robot.Add("box:Błędne hasło użytkownika!", [](QWidget* w) { Press(w, QMessageBox::Ok); });
            robot.Add("dlgLogin", LogIn("anna", "Tajne123"));
            QCOMPARE(LD(m_db.SqlPassword()), anna);
            QVERIFY(robot.Done());
            QVERIFY(IA_(anna));
            QCOMPARE(m_db.IniValue("Auth/LastLoggedUser"), QString("anna"));
        }

        // The user-management sheet: policy 2 chosen on the Settings page, closed with OK.
        {
            Robot robot;
            robot.Add("dlgManage", [](QWidget* w) {
                w->findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
                w->findChild<QRadioButton*>("rbPolicy2")->click();
                w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            QCOMPARE(MU_(), 1);
            QVERIFY(robot.Done());
            QCOMPARE(m_db.Scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 42"), QString("2"));
        }

        // Handing the administrator role on: answered No.
        {
            Robot robot;
            robot.Add("box:Uwaga!\nZmiana spowoduje", [](QWidget* w) { Press(w, QMessageBox::No); });
            QVERIFY(!CA_(anna));
            QVERIFY(robot.Done());
        }

        // The user's own password change.
        {
            Robot robot;
            robot.Add("dlgPassChange", [](QWidget* w) {
                w->findChild<QLineEdit*>("edtOld")->setText("Tajne123");
                w->findChild<QLineEdit*>("edtNew")->setText("Nowe_haslo1");
                w->findChild<QLineEdit*>("edtConfirm")->setText("Nowe_haslo1");
                w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            robot.Add("box:Hasło zostało zmienione.", [](QWidget* w) { Press(w, QMessageBox::Ok); });
            QVERIFY(PC_(anna));
            QVERIFY(robot.Done());
            // The server computes the expected digest from the WIN1250 bytes, so the check does
            // not lean on the library's own hashing.
            QCOMPARE(m_db.DigestOf("anna"),
                     m_db.Scalar("SELECT md5(convert_to('Nowe_haslo1', 'WIN1250'))"));
        }

        // Another LD replaces the login: bartek is no administrator, so the sheet is not his.
        {
            Robot robot;
            robot.Add("dlgLogin", LogIn("bartek", "Tajne123"));
            const int bartek = LD(m_db.SqlPassword());
            QVERIFY(bartek > 0);
            QVERIFY(!IA_(bartek));
            QCOMPARE(MU_(), 1);
            // MU has already returned 1, the same value as for a sheet closed with OK, so the
            // absence of a second window is what shows the refusal.
            QTest::qWait(60);
            QCOMPARE(robot.seen, QStringList({"dlgLogin"}));
        }
    }

    void singleUserRun()
    {
        QVERIFY(m_db.Reset());
        // Created before LD and still without steps, so a dialog during the start in single-user
        // mode would be closed and recorded. The steps for WM are added after it.
        Robot robot;
        QCOMPARE(LD(m_db.SqlPassword()), 0);
        QCOMPARE(m_db.Scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 41"), QString("0"));
        robot.Add("box:Uwaga!\nWłączenie trybu wielu użytkowników", [](QWidget* w) { Press(w, QMessageBox::Yes); });
        robot.Add("box:Program zostanie ponownie uruchomiony.", [](QWidget* w) { Press(w, QMessageBox::Ok); });
        QVERIFY(WM_());
        QVERIFY(robot.Done());
        QCOMPARE(m_db.Scalar("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 41"), QString("1"));
    }
};

QTEST_MAIN(TestAuthExports)
#include "tst_exports.moc"
