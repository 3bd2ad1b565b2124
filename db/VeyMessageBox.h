#pragma once
// Every message box of the program goes through VeyMessageBox, so that tests can answer and record
// them and worker threads never touch widgets. The user interface installs a handler that shows a real
// box; without one (command-line runs, libraries) the text goes to the log stream and the default
// answer is returned.

#include <QString>
#include <functional>

namespace Vey {

// Buttons (low nibble), icons and default button, after the platform's message-box style bits.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONWARNING = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
};
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONASTERISK = MB_ICONINFORMATION;

// A Yes/No question whose Yes writes over what was saved before (another workstation's change, a file's
// contents): No is its default button, so Enter, or a box that nobody can answer, loses nothing.
constexpr unsigned MB_OVERWRITE_QUESTION = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;

// A Yes/No question whose Yes throws away what the user typed (a window closed without saving its work):
// No is its default button, so Esc then Enter, or a box that nobody can answer, keeps the work.
constexpr unsigned MB_DISCARD_QUESTION = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

// Answers.
enum MessageBoxResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

struct MessageBoxRequest {
    QString text;
    QString caption;
    unsigned flags = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs the handler that shows boxes; returns the previous one. An empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The answer a box gives when nobody can answer it: the default button of its button set.
int DefaultAnswer(unsigned flags);

} // namespace Vey

// Shows a message box; returns the button pressed (Vey::IDOK, Vey::IDYES, ...).
int VeyMessageBox(const QString& text, unsigned flags = Vey::MB_OK, const QString& caption = QString());
