// Schema upgrade library libVEYDBUpgrade.so: lifts the main database from schema version 1.00 to 1.04.
// The main program's upgrade driver loads it by absolute path, names the library it upgrades
// (UseDataSource) and calls the step exports in a chain; MakeConnect and the wizard UpdateDatabase are
// exported as well, and TakeHeldMessage, by which the driver takes what the library would have told in an
// unattended run. Nothing else is visible outside.

#include "CAdminLoginDlg.h"
#include "CUpdateWizard.h"
#include "CUpgradeLibrary.h"
#include "db/AppContext.h"
#include "db/Logger.h"
#include "db/UnattendedRun.h"
#include "ui/VeyMessageBoxUi.h"

#include <QApplication>
#include <QByteArray>
#include <QList>

#include <memory>

#define VEY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Created when the library is loaded, destroyed when it is freed.
class LibraryState {
public:
    LibraryState()
    {
        // The library's settings are made first so that they are gone only after this state: its end
        // closes the connection and drops the login made for the run, which reads them to connect.
        (void)VeyApp();
        library.SetPasswordPrompt(&CAdminLoginDlg::Ask);
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(QStringLiteral("Ładowanie biblioteki VEYDBUpgrade.DLL."));
    }
    ~LibraryState()
    {
        library.Connection().Close();
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("Zakończenie pracy z biblioteką VEYDBUpgrade.DLL."));
    }

    // Boxes and dialogs of the library are real windows when the host has a window system. Installed at
    // the first call rather than at load, when the message-box seam of this library may not be set up yet.
    // In an unattended run of the host nobody would answer them: each question and notice is then logged
    // with its default answer, and no password is asked for (a login that fails is logged and the step
    // fails); a warning or an error is kept for the host (TakeHeldMessage), which tells it as its own (a
    // start-up once it has let the library's upgrade lock go, a job in its log and result line).
    CUpgradeLibrary& Library()
    {
        const bool unattended = Vey::IsUnattended();
        if (!boxesInstalled || unattended != boxesUnattended) {
            boxesInstalled = true;
            boxesUnattended = unattended;
            if (unattended) {
                Vey::SetMessageBoxHandler([this](const Vey::MessageBoxRequest& request) {
                    if ((request.flags & 0x0F) == Vey::MB_OK && (request.flags & 0xF0) != 0) {
                        held.append(request);
                        return int(Vey::IDOK);
                    }
                    return Vey::AnswerUnattended(request);
                });
                library.SetPasswordPrompt(nullptr);
            } else {
                Vey::SetMessageBoxHandler(nullptr);
                if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                    InstallWidgetMessageBoxes();
                library.SetPasswordPrompt(&CAdminLoginDlg::Ask);
            }
        }
        return library;
    }

    CUpgradeLibrary library;
    QList<Vey::MessageBoxRequest> held; // the warnings and errors of an unattended run, for the host
    QByteArray taken;                  // the text of the last one taken
    bool boxesInstalled = false;
    bool boxesUnattended = false;
};

LibraryState g_state;

} // namespace

// The data source of the library to upgrade, its database's name and the administrator's login to connect
// with (a null or empty user: the stored login). Texts in UTF-8; null counts as empty. Returns 0.
VEY_EXPORT int UseDataSource(const char* dataSource, const char* database, const char* user, const char* password)
{
    g_state.Library().SetSource(QString::fromUtf8(dataSource), QString::fromUtf8(database), QString::fromUtf8(user),
                                QString::fromUtf8(password));
    return 0;
}

VEY_EXPORT int MakeConnect()
{
    return g_state.Library().MakeConnect();
}

VEY_EXPORT int UpgradeInfo100to101()
{
    return g_state.Library().RunStep(CUpgradeLibrary::Step100to101);
}

VEY_EXPORT int UpgradeInfo101to102()
{
    return g_state.Library().RunStep(CUpgradeLibrary::Step101to102);
}

VEY_EXPORT int UpgradeInfo102to103()
{
    return g_state.Library().RunStep(CUpgradeLibrary::Step102to103);
}

VEY_EXPORT int UpgradeInfo103to104()
{
    return g_state.Library().RunStep(CUpgradeLibrary::Step103to104);
}

VEY_EXPORT int UpdateDatabase(int versionFrom, int unused1, int unused2)
{
    g_state.Library();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    CUpdateWizard wizard(versionFrom, unused1, unused2, QApplication::activeWindow());
    wizard.exec();
    return 0;
}

// The oldest warning or error the library kept in an unattended run (UTF-8, valid until the next call),
// with its message-box flags; null when none is left. Each is given once.
VEY_EXPORT const char* TakeHeldMessage(unsigned* flags)
{
    if (g_state.held.isEmpty())
        return nullptr;
    const Vey::MessageBoxRequest request = g_state.held.takeFirst();
    if (flags)
        *flags = request.flags;
    g_state.taken = request.text.toUtf8();
    return g_state.taken.constData();
}
