#pragma once
// The invitation to the web survey about this program version: once per version, remembered in the INI
// section [Ankiety] ("done_ver" finishes it, "next_check" postpones it). The INI file is reached through
// the two callbacks, which the application fills with its profile functions.

#include <QDateTime>
#include <QString>
#include <functional>

class CSurveyInvitation {
public:
    using WriteValue = std::function<bool(const QString& section, const QString& key, const QString& value)>;
    using ReadValue = std::function<QString(const QString& section, const QString& key, const QString& def)>;

    // The callbacks default to the application's profile.
    CSurveyInvitation(WriteValue write = {}, ReadValue read = {});
    virtual ~CSurveyInvitation();

    bool IsDue() const { return IsDueAt(QDateTime::currentDateTime()); }
    bool IsDueAt(const QDateTime& now) const;
    void Decline();
    void Postpone(int hours) { PostponeFrom(hours, QDateTime::currentDateTime()); }
    void PostponeFrom(int hours, const QDateTime& now);
    // The survey's address.
    QString Url() const;
    // Finishes the invitation: it is not made again for this version.
    void Finish();
    // Finishes the invitation and gives the survey's address.
    QString BuildUrl();

    QString VersionText() const { return m_versionText; }

    QString m_productCode = QStringLiteral("vey");
    QString m_versionText;                              // "2.24"
    QString m_releaseDate = QStringLiteral("2023-01-27");
    QString m_surveyServer;                             // a setting (MakerAddresses)

private:
    WriteValue m_write;
    ReadValue m_read;
};

class QWidget;
// The invitation at the end of the start-up: nothing when it is not due; else the invitation dialog and
// what its answer asks for.
void RunSurveyInvitation(QWidget* parent = nullptr);
