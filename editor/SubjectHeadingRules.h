#pragma once
// The rules of the subject-headings page: which headings join the description's list (no duplicates,
// compared exactly) and how a fetched heading's UKD number joins the description's UKD number (080 $a).

#include <QString>
#include <QStringList>

class SubjectHeadingRules {
public:
    // The description's UKD number after a heading with UKD number headingUkd was added. Periodicals
    // (type 70) and card-catalogue descriptions (major 6) never take one, nor does an empty number;
    // an empty description number takes the heading's; a filled one is kept unless the option that
    // repeats UKD numbers from subject headings is on, when ":" (colon chosen) or "+" and the heading's
    // number are appended.
    static QString JoinUkd(int typeCode, bool repeatOption, bool colon, const QString& current, const QString& headingUkd);
    // True when the list already holds the text (exact, case-sensitive).
    static bool IsListed(const QStringList& list, const QString& text) { return list.contains(text, Qt::CaseSensitive); }
};
