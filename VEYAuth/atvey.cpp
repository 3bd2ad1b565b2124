// Login library libatvey.so: the eight exports over the library's one application object.
#include "atvey.h"

#include "ui/VeyMessageBoxUi.h"
#include "CAuthDialogs.h"
#include "CVEYAuthApp.h"
#include "db/OdbcCalls.h"

#include <cstring>

namespace {

// The library's one application object; its message boxes go to the screen. Made on first use, after
// every static of the library (the message-box seam among them) exists.
struct AuthLibrary {
    AuthLibrary() : app(&dialogs) { Vey::SetMessageBoxHandler([](const Vey::MessageBoxRequest& r) { return ShowWidgetMessageBox(r, true); }); }
    CAuthDialogs dialogs;
    CVEYAuthApp app;
};

CVEYAuthApp& App()
{
    static AuthLibrary library;
    return library.app;
}

QString Text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

extern "C" {

bool Init(int)
{
    return App().ExportInit();
}

int LD(const char* sqlUser, const char* sqlPassword)
{
    QString password = Text(sqlPassword);
    const int result = App().ExportLD(Text(sqlUser), password);
    Odbc::WipeSecret(password);   // the library keeps a copy of its own
    return result;
}

bool IA(int userId)
{
    return App().ExportIA(userId);
}

int MU(void)
{
    return App().ExportMU();
}

bool PC(int userId)
{
    return App().ExportPC(userId);
}

bool CA(int)
{
    return App().ExportCA();
}

bool WM(void)
{
    return App().ExportWM();
}

AtveyText* VR(AtveyText* text)
{
    if (text) {
        std::memset(text->text, 0, sizeof(text->text));
        std::strncpy(text->text, CVEYAuthApp::CompatibilityMarker(), sizeof(text->text) - 1);
    }
    return text;
}

} // extern "C"
