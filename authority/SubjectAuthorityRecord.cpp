/*
 * Converts a subject heading's authority record between its text and three plain values. Parse
 * cuts the text into fields at CR LF and each field into subfields at the single CRs that remain,
 * while Build writes every value back as one subfield a. A heading read from subfields a and x is
 * therefore written as one joined text, and fields with other tags are not kept.
 */
#include "SubjectAuthorityRecord.h"

namespace {

const QString kEnd = QStringLiteral("\r\n");

// Subfield a of a field's body (from the subfield code on) and each subfield x after it, joined by " - ".
QString Joined(const QString& body)
{
    // "aHistoria", CR, "xPolska" gives "Historia - Polska". Empty pieces are skipped because at(0)
    // needs a character.
    QString out;
    const QStringList subfields = body.split(QLatin1Char('\r'));
    for (const QString& s : subfields) {
        if (s.isEmpty())
            continue;
        const QChar code = s.at(0);
        if (code == QLatin1Char('a') && out.isEmpty())
            out = s.mid(1);
        else if (code == QLatin1Char('x'))
            out += QStringLiteral(" - ") + s.mid(1);
    }
    return out;
}

QString FirstA(const QString& body)
{
    const QStringList subfields = body.split(QLatin1Char('\r'));
    for (const QString& s : subfields)
        if (!s.isEmpty() && s.at(0) == QLatin1Char('a'))
            return s.mid(1);
    return QString();
}

} // namespace

QString SubjectAuthorityRecord::Build() const
{
    QString text = QStringLiteral("001  avey2000") + kEnd;
    if (!ukd.isEmpty())
        text += QStringLiteral("080  a") + ukd + kEnd;
    text += QStringLiteral("150  a") + heading + kEnd;
    for (const QString& r : seeAlso)
        text += QStringLiteral("550  a") + r + kEnd;
    return text;
}

SubjectAuthorityRecord SubjectAuthorityRecord::Parse(const QString& text)
{
    SubjectAuthorityRecord r;
    const QStringList fields = text.split(kEnd);
    for (const QString& f : fields) {
        // Tag, two characters and a subfield code make six; this also drops the empty piece after
        // the last CR LF.
        if (f.size() < 6)
            continue;
        const QString tag = f.left(3);
        const QString body = f.mid(5);
        if (tag == QLatin1String("080"))
            r.ukd = FirstA(body);
        else if (tag == QLatin1String("150"))
            r.heading = Joined(body);
        else if (tag == QLatin1String("550"))
            r.seeAlso.append(Joined(body));
    }
    return r;
}
