#pragma once
// The heading initialisation after a conversion ("Inicjalizacja bazy") on a worker thread: the personal
// headings (100 $a, 501 $x, 700 $a) and subject headings (650 $a with its subdivisions) that a converted
// record holds as text are found in, or added to, HASLA_OS and SLOWA_KL, linked to the description and
// written into the record as their numbers; the record gets the field "003  aDOS" so that it is never
// converted twice. A heading that cannot be resolved keeps its text in the record; the failures go to
// "init.log" in the LOG folder.
//
// Each description is converted in a transaction of its own: a cancelled run leaves every description
// either converted or untouched, and a later run goes on with the untouched ones. Progress events: wParam
// 0 and lParam the descriptions done; the last event has wParam -1 and the outcome.

#include "db/CThreadJob.h"

#include <QString>
#include <QStringList>
#include <functional>

class CSQLConnection;

class CDatabaseInitJob : public CThreadJob {
public:
    enum Outcome { Failed = -1, Cancelled = 0, Done = 1 };

    explicit CDatabaseInitJob(CSQLConnection* connection);
    ~CDatabaseInitJob() override;

    // The descriptions to visit (before Start); false when they cannot be read.
    bool ReadDescriptions();
    int Count() const { return int(m_ids.size()); }
    // The log file; by default "init.log" in the working folder's LOG folder.
    QString m_logPath;

    std::function<void(int done)> m_onRow; // on the worker after each description (tests)

protected:
    int Run() override;

private:
    bool ConvertDescription(int id);
    int PersonalHeading(const QString& heading);
    int SubjectHeading(const QString& heading, QString& keptFlags);
    bool SubjectOccurrence(int sklId, const QString& keptFlags);
    void Log(const QString& line);

    CSQLConnection* m_connection;
    QList<int> m_ids;
    // The description being converted.
    int m_opisId = 0;
    int m_major = 0;
    bool m_outOfStock = false;
};
