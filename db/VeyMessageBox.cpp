/*
 * Decides who answers a message box. A request goes first to the innermost HeldMessageBoxes of the
 * calling thread, which may put it off, then to the installed handler, and without a handler to
 * the log stream with the default answer. Unattended running is one such handler, set together
 * with an environment variable that IsUnattended reads; the object that sets both puts them back
 * when it is destroyed. Threads share the handler under a mutex, while the chain of holders
 * belongs to one thread and needs no lock.
 */
#include "VeyMessageBox.h"
#include "UnattendedRun.h"

#include "HeldMessageBoxes.h"
#include "Logger.h"

#include <QMutex>
#include <QtGlobal>

namespace Vey {
namespace {
QMutex g_lock;
MessageBoxHandler g_handler;
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    QMutexLocker lock(&g_lock);
    MessageBoxHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

int DefaultAnswer(unsigned flags)
{
    const unsigned buttons = flags & 0x0F;
    // MB_OVERWRITE_QUESTION is 0x0134: buttons 4 (Yes/No) and def 1, so the answer is IDNO. A
    // default position the set does not have falls back to its first button.
    const unsigned def = (flags & 0xF00) >> 8; // 0 first, 1 second, 2 third
    switch (buttons) {
    case MB_OKCANCEL: return def == 1 ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return def == 1 ? IDRETRY : def == 2 ? IDIGNORE : IDABORT;
    case MB_YESNOCANCEL: return def == 1 ? IDNO : def == 2 ? IDCANCEL : IDYES;
    case MB_YESNO: return def == 1 ? IDNO : IDYES;
    case MB_RETRYCANCEL: return def == 1 ? IDCANCEL : IDRETRY;
    default: return IDOK;
    }
}

namespace {
const char* const kUnattendedVariable = "VEY_UNATTENDED";

QString AnswerName(int answer)
{
    switch (answer) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QStringLiteral("Anuluj");
    case IDABORT: return QStringLiteral("Przerwij");
    case IDRETRY: return QStringLiteral("Ponów");
    case IDIGNORE: return QStringLiteral("Ignoruj");
    case IDYES: return QStringLiteral("Tak");
    case IDNO: return QStringLiteral("Nie");
    default: return QString::number(answer);
    }
}
} // namespace

int AnswerUnattended(const MessageBoxRequest& request)
{
    const int answer = DefaultAnswer(request.flags);
    // A box that the log raises itself (a log file that cannot be opened) is answered without being
    // logged again, which would raise it once more.
    static thread_local bool logging = false;
    if (!logging) {
        logging = true;
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("[Bez obsługi] %1 (odpowiedź: %2)").arg(request.text, AnswerName(answer)));
        logging = false;
    }
    return answer;
}

bool IsUnattended()
{
    return qEnvironmentVariable(kUnattendedVariable) == QLatin1String("1");
}

UnattendedAnswers::UnattendedAnswers()
    : m_previousEnvironment(qgetenv(kUnattendedVariable)), m_hadEnvironment(qEnvironmentVariableIsSet(kUnattendedVariable))
{
    m_previous = SetMessageBoxHandler(&AnswerUnattended);
    qputenv(kUnattendedVariable, "1");
}

UnattendedAnswers::~UnattendedAnswers()
{
    // qgetenv gives an empty array both for an unset variable and for an empty one, so the flag
    // decides between putting the value back and removing the variable.
    if (m_hadEnvironment)
        qputenv(kUnattendedVariable, m_previousEnvironment);
    else
        qunsetenv(kUnattendedVariable);
    SetMessageBoxHandler(std::move(m_previous));
}

} // namespace Vey

int VeyMessageBox(const QString& text, unsigned flags, const QString& caption)
{
    Vey::MessageBoxHandler handler;
    {
        // The handler is copied so that it runs with the lock released: it may wait long for the
        // user or raise another box, and this mutex is not recursive.
        QMutexLocker lock(&Vey::g_lock);
        handler = Vey::g_handler;
    }
    Vey::MessageBoxRequest req{text, caption, flags};
    if (HeldMessageBoxes* held = HeldMessageBoxes::Current(); held && held->Keep(req))
        return Vey::IDOK;
    if (handler)
        return handler(req);
    qWarning("%s", qPrintable(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text));
    return Vey::DefaultAnswer(flags);
}

namespace {
thread_local HeldMessageBoxes* t_held = nullptr;
} // namespace

HeldMessageBoxes::HeldMessageBoxes() : m_previous(t_held)
{
    t_held = this;
}

HeldMessageBoxes::~HeldMessageBoxes()
{
    // Unhooked before the kept boxes are raised, or Keep would take them back into this list. With
    // an outer holder they pass on to that one.
    t_held = m_previous;
    for (const Vey::MessageBoxRequest& r : std::as_const(m_kept))
        VeyMessageBox(r.text, r.flags, r.caption);
}

HeldMessageBoxes* HeldMessageBoxes::Current()
{
    return t_held;
}

bool HeldMessageBoxes::Keep(const Vey::MessageBoxRequest& request)
{
    // Only a box with a single OK can be put off, since its answer is known beforehand; the others
    // need a real answer now.
    if ((request.flags & 0x0F) != Vey::MB_OK)
        return false;
    m_kept << request;
    return true;
}
