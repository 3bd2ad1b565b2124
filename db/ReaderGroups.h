#pragma once
// The two groups of readers, pupils and teachers, as every list, report, check and statistic splits them.
// A teacher is a reader whose class (uCZYTL.KLASA) is the teachers' mark "N"; every other reader is a
// pupil, a reader whose class is empty or NULL included (he is a pupil of the class "" of his school).
// The column is case-blind text in the database, so "n" marks a teacher as "N" does, in SQL and here alike.

#include <QString>

namespace ReaderGroups {

// The class that marks a teacher, as it is stored.
QString TeacherClass();
// Whether a reader of that class is a teacher.
bool IsTeacher(const QString& klasa);
// The same rules as SQL conditions on the KLASA column of a reader row (of the table or of a view that
// carries it), optionally qualified by an alias ("c" for c.KLASA).
QString PupilSql(const QString& alias = QString());
QString TeacherSql(const QString& alias = QString());

} // namespace ReaderGroups
