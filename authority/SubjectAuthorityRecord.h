#pragma once
// The authority record of a subject heading (SLOWA_KL.SKL_DANE), in the record-text format of the
// descriptions: the record mark, the classification symbol (080), the preferred form (150) and one
// see-also reference per field 550, each field ending with CR LF.

#include <QString>
#include <QStringList>

struct SubjectAuthorityRecord {
    QString ukd;          // subfield a of the last field 080
    QString heading;      // field 150: subfield a, then " - " and each subfield x
    QStringList seeAlso;  // each field 550, read like field 150

    // "001  avey2000", then 080 (only with a symbol), 150 and the 550 fields.
    QString Build() const;
    static SubjectAuthorityRecord Parse(const QString& text);
};
