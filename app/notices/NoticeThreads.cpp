/*
 * Builds the two notice checks and keeps them in two slots that Start fills and Stop empties. Each
 * check is a pair of lambdas sharing one notice object: the first does the download and heeds the
 * abort flag, the second finishes the notice and returns a dialog or null. The dialog receives the
 * same shared pointer, so the notice does not depend on the thread object to stay alive.
 */
#include "NoticeThreads.h"

#include "CAsmNotice.h"
#include "CAsmWebAdDlg.h"
#include "CNoticeThread.h"
#include "CVeyNetNotice.h"
#include "CVeyNetWebAdDlg.h"
#include "NoticeText.h"
#include "db/VeyMessageBox.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

namespace {

// The pointers turn null by themselves when a thread object is deleted elsewhere, for instance by
// its parent, the application object, so Stop cannot delete it twice.
QPointer<CNoticeThread> g_threads[2];

CNoticeThread* MakeSpecialMessage()
{
    auto notice = std::make_shared<CVeyNetNotice>();
    notice->SetDefaults();
    notice->Prepare();
    return new CNoticeThread(
        [notice](const std::atomic<bool>& abort) { notice->Check(&abort); },
        [notice]() -> QWidget* {
            notice->Finish();
            if (!notice->m_diagnostics.isEmpty())
                VeyMessageBox(notice->m_diagnostics);
            if (!notice->ShouldShow())
                return nullptr;
            auto* dlg = new CVeyNetWebAdDlg(notice);
            // The dialog has no parent, so closing it has to delete it.
            dlg->setAttribute(Qt::WA_DeleteOnClose);
            dlg->show();
            return dlg;
        },
        QCoreApplication::instance());
}

CNoticeThread* MakeAssistantMessage(const QDateTime& now)
{
    auto notice = std::make_shared<CAsmNotice>();
    notice->SetDefaults();
    if (!notice->Prepare(now))
        return nullptr; // asked recently: the server is not asked again yet
    return new CNoticeThread(
        [notice](const std::atomic<bool>& abort) { notice->Check(&abort); },
        [notice]() -> QWidget* {
            notice->Finish(QDateTime::currentDateTime());
            if (!notice->m_diagnostics.isEmpty())
                VeyMessageBox(notice->m_diagnostics);
            if (!notice->ShouldShow())
                return nullptr;
            auto* dlg = new CAsmWebAdDlg(notice);
            dlg->setAttribute(Qt::WA_DeleteOnClose);
            dlg->show();
            return dlg;
        },
        QCoreApplication::instance());
}

} // namespace

namespace NoticeThreads {

// Outside notice time this returns before Stop, so threads that already run are left alone. Within
// it they are ended first, and a second call does not leave two sets running.
bool Start(const QDateTime& now)
{
    if (!NoticeText::IsNoticeTime(now))
        return false;
    Stop();
    g_threads[0] = MakeSpecialMessage();
    g_threads[1] = MakeAssistantMessage(now);
    for (auto& t : g_threads)
        if (t)
            t->Start();
    return true;
}

void Stop()
{
    for (auto& t : g_threads) {
        if (t) {
            // The thread is stopped before its object is deleted, because its work uses that
            // object.
            t->Stop();
            delete t.data();
        }
        t = nullptr;
    }
}

CNoticeThread* Thread(int kind)
{
    return kind >= 0 && kind < 2 ? g_threads[kind].data() : nullptr;
}

} // namespace NoticeThreads
