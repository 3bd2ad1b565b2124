/*
 * Decides whether the user is invited to a web survey and keeps the answer in two profile values,
 * reached through replaceable callbacks. RunSurveyInvitation drives it: IsDue first, then the
 * dialog, then Finish, Decline or Postpone according to the number the dialog returns. Finish and
 * Decline store the same version mark, which ends the invitation for this version, while Postpone
 * only moves the next date.
 */
#include "CSurveyInvitation.h"

#include "db/AppContext.h"
#include "CSurveyInvitationDlg.h"
#include "db/VeyMessageBox.h"
#include "db/Convert.h"
#include "MakerAddresses.h"
#include "NoticeText.h"
#include "ui/CSplashWnd.h"

#include <QUrl>

namespace {
const char* const kSection = "Ankiety";
}

CSurveyInvitation::CSurveyInvitation(WriteValue write, ReadValue read)
    : m_write(std::move(write)), m_read(std::move(read))
{
    if (!m_write)
        m_write = [](const QString& s, const QString& k, const QString& v) { return VeyApp().WriteProfileString(s, k, v); };
    if (!m_read)
        m_read = [](const QString& s, const QString& k, const QString& d) { return VeyApp().GetProfileString(s, k, d); };
    m_versionText = QString::number(224);
    // The number 224 becomes "224", and the dot put in at index 1 makes it "2.24". This text is
    // both the stored mark and a part of the survey's address.
    m_versionText.insert(1, QLatin1Char('.'));
    m_surveyServer = MakerAddresses::Read().surveyServer;
}

CSurveyInvitation::~CSurveyInvitation() = default;

bool CSurveyInvitation::IsDueAt(const QDateTime& now) const
{
    const QString section = QString::fromLatin1(kSection);
    if (m_read(section, QStringLiteral("done_ver"), QString()) == m_versionText)
        return false;
    const QDate release = ParseDateToOle(m_releaseDate);
    // An unreadable release date blocks the invitation. With 2023-01-27, midnight at the start of
    // that day is still too early, and one second later passes.
    if (!release.isValid() || QDateTime(release, QTime(0, 0)) >= now)
        return false;
    const QDateTime next = NoticeText::ParseIniDate(m_read(section, QStringLiteral("next_check"), QString()));
    // A missing or unreadable date does not block, and a date equal to now already counts as due.
    if (next.isValid() && next > now)
        return false;
    return true;
}

void CSurveyInvitation::Decline()
{
    m_write(QString::fromLatin1(kSection), QStringLiteral("done_ver"), m_versionText);
}

void CSurveyInvitation::PostponeFrom(int hours, const QDateTime& now)
{
    // Zero or fewer hours store an empty date, which lifts any earlier delay. Otherwise 48 hours
    // add 48 * 3600 = 172800 seconds; the qint64 keeps large values from overflowing int.
    m_write(QString::fromLatin1(kSection), QStringLiteral("next_check"),
            hours <= 0 ? QString() : NoticeText::FormatIniDate(now.addSecs(qint64(hours) * 3600)));
}

QString CSurveyInvitation::Url() const
{
    return QStringLiteral("https://") + m_surveyServer + QStringLiteral("/ankiety/") + m_productCode + QLatin1Char('/')
           + m_versionText + QStringLiteral("/?src=prog");
}

void CSurveyInvitation::Finish()
{
    m_write(QString::fromLatin1(kSection), QStringLiteral("done_ver"), m_versionText);
}

QString CSurveyInvitation::BuildUrl()
{
    Finish();
    return Url();
}

void RunSurveyInvitation(QWidget* parent)
{
    CSurveyInvitation invitation;
    if (!invitation.IsDue())
        return;
    // The start's picture stays on top and takes the first click: it goes before the question is asked.
    if (CSplashWnd* splash = CSplashWnd::Instance())
        splash->HideSplashScreen();
    CSurveyInvitationDlg dlg(parent);
    const int result = dlg.Run();
    if (result == CSurveyInvitationDlg::kGoToSurvey) {
        // The survey is done only once a browser shows it; without one the user is told, and the
        // invitation comes again at the next start.
        const QString url = invitation.Url();
        if (NoticeText::OpenWebLink(QUrl(url)))
            invitation.Finish();
        else
            VeyMessageBox(QStringLiteral("Nie znaleziono przeglądarki internetowej: ankieta nie została otwarta. Program zaprosi do "
                                         "niej przy następnym uruchomieniu.\n\nAdres ankiety: %1")
                              .arg(url),
                          Vey::MB_OK | Vey::MB_ICONEXCLAMATION);
        return;
    }
    if (result == -1) {
        invitation.Decline();
        return;
    }
    // Only real delays are left here, since both negative answers have returned above. A 0, as
    // from Escape, clears the stored date.
    if (result >= 0)
        invitation.Postpone(result);
}
