#pragma once
// A read-only description of the description bank for the viewers: one OPIS row, its record text parsed
// into a fixed set of fields, and a 53-column catalogue card built from them. Bank records hold their
// headings as text; a heading given as a number is looked up in the dictionaries.

#include "CCoPublishedItem.h"
#include "db/Loaded.h"

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;
class CardWriter;
struct RecordFields;

class OpisBank {
public:
    OpisBank();
    virtual ~OpisBank();
    OpisBank(const OpisBank&) = delete;
    OpisBank& operator=(const OpisBank&) = delete;

    // A failed read and a missing row have been shown in a box; the description is then empty.
    [[nodiscard]] Loaded Load(int opisId, CSQLConnection* connection, int flag = 0);
    [[nodiscard]] Loaded Init(int opisId);
    QString GetStoredText();
    QString GetCardParagraph();

    void Clear();
    void SplitRecordText();
    void ParseFields();
    void BuildCardLines();
    void AppendWrapped(const QString& text);
    void AppendIfFits(const QString& text);
    bool AppendCoPublished();
    QString GetPersonalHeadingText(int hosId);
    QString GetSubjectHeadingText(int sklId);

    int id = 0;
    QStringList subjects;
    QStringList cardLines;
    QStringList elements;
    QStringList personalHeadings;

    // The descriptive fields; "part" fields belong to the part (volume) described after the marker field.
    QString issn, ukd, title, titleAddition, responsibility, partNumber, partTitle, partResponsibility, edition,
        partEdition, place, publisher, date, partPlace, partPublisher, partDate, periodicalExtent, extent,
        otherPhysical, dimensions, accompanying, partExtent, partOtherPhysical, partDimensions, partAccompanying,
        numbering, series, partSeries, note, partNote, summary, field860, standardNumber, partStandardNumber;
    QList<CCoPublishedItem*> coPublished; // owned
    QString hostTitle, hostResponsibility, hostNumber, sourceYear, sourceNumber, sourcePages, fileType,
        musicPresentation; // 830 a c n, 840 a b c, 256 a, 254 a

    int punctuation = 0;
    QString idText;
    QString pad;
    CSQLConnection* connection = nullptr;
    int lineWidth = 53;
    QString recordText;
    int documentType = 0;

private:
    QString HeadingText(const QString& value, bool subject);
    QString LookupText(const QString& sql);
    RecordFields Targets(bool part);
    CardWriter Card();
    void NewParagraph();
};
