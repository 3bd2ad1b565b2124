/*
 * Decides whether a heading's UKD number fills, extends or leaves the description's own, for
 * instance "51" and "53" giving "51+53".
 */
#include "SubjectHeadingRules.h"

QString SubjectHeadingRules::JoinUkd(int typeCode, bool repeatOption, bool colon, const QString& current, const QString& headingUkd)
{
    if (typeCode == 70 || typeCode / 10 == 6 || headingUkd.isEmpty())
        return current;
    if (current.isEmpty())
        return headingUkd;
    if (!repeatOption)
        return current;
    return current + (colon ? QStringLiteral(":") : QStringLiteral("+")) + headingUkd;
}
