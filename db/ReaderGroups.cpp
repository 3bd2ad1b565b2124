/*
 * Builds the SQL conditions and the in-memory test for the reader groups from one class mark.
 */
#include "ReaderGroups.h"

namespace ReaderGroups {

namespace {
QString Column(const QString& alias)
{
    // Without COALESCE a NULL class would satisfy neither condition, and its reader would drop out
    // of both groups.
    return QStringLiteral("COALESCE(%1KLASA,'')").arg(alias.isEmpty() ? QString() : alias + QLatin1Char('.'));
}
} // namespace

QString TeacherClass()
{
    return QStringLiteral("N");
}

bool IsTeacher(const QString& klasa)
{
    return klasa.compare(TeacherClass(), Qt::CaseInsensitive) == 0;
}

QString PupilSql(const QString& alias)
{
    return Column(alias) + QStringLiteral("<>'") + TeacherClass() + QLatin1Char('\'');
}

QString TeacherSql(const QString& alias)
{
    return Column(alias) + QStringLiteral("='") + TeacherClass() + QLatin1Char('\'');
}

} // namespace ReaderGroups
