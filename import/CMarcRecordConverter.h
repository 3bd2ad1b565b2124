#pragma once
// One MARC 21 record given as line text (the Z39.50 client's record, or one record of the ISO 2709
// reading module: "245 10 <1F>aTitle /<1F>cAuthor.", its subfields marked by the record's own delimiter
// 0x1F; a text without that delimiter is taken as YAZ's rendered form "245 10 $a Title / $c Author.")
// turned into a field list (one line per subfield, "245  aTitle", with "------" after each field), the
// description elements, the record lines that the import engine takes in ("245  $aTitle $cAuthor", the
// values with the marks of the text form escaped, MarcText) and a catalogue card for preview.
//
// Lines with subfields count, and of the others the fixed-length data field 008, kept whole for the
// record's dates; the leader and the other control fields are not read. Tag 655 is kept as 650 (a
// subject) and 264 as 260 (the publication). The trailing ISBD mark is cut from every subfield but those
// of 100 and 700, so that subject and corporate headings come without their final full stop (see Extract
// for what counts as a mark). The document type (major type times ten plus subtype, as OPIS_TYP) selects branches of extraction
// and of the card; the caller may set it before Convert, a book (11) otherwise.

#include <QString>
#include <QStringList>

class CMarcRecordConverter {
public:
    CMarcRecordConverter();

    void Convert(const QString& text);
    // The card lines rebuilt and joined with CR LF after every line.
    QString GetCardText();

    const QStringList& RecordLines() const { return m_recordLines; }
    const QStringList& FieldList() const { return m_fields; }
    const QStringList& Names() const { return m_names; }
    const QStringList& Subjects() const { return m_subjects; }
    const QStringList& CardLines() const { return m_cardLines; }
    QString FirstName() const { return m_names.isEmpty() ? QString() : m_names.first(); }
    const QString& Title() const { return title; }
    const QString& Publisher() const { return publisher; }
    const QString& Year() const { return date; }
    const QString& InputText() const { return m_input; }

    QString listKey;
    int documentType = 11;
    int lineWidth = 51;

    // Description elements (empty until a matching subfield is read).
    QString issn, publisherNumber, ukd, responsibility, title, otherTitle, partNumber, partTitle, partResponsibility,
        edition, musicalPresentation, computerFile, place, publisher, date, extent, periodicalExtent, otherDetails,
        dimensions, accompanying, numbering, series, note, summary, hostTitle, hostResponsibility, hostNumber,
        hostPlace, hostPublisher, hostDate, locationMark, isbnText;
    // The same for the part of a multi-part description (part mode).
    QString partPublisherNumber, partOtherTitle, partEdition, partPlace, partPublisher,
        partDate, partExtent, partOtherDetails, partDimensions, partAccompanying, partSeries, partNote, partIsbnText;

private:
    void Clear();
    void Parse(const QString& text);
    void Extract();
    void BuildRecordLines();
    void FlushSeries(bool partMode);

    // Card helpers working on the last card line.
    void AddWrapped(const QString& text);
    void AddUnbroken(const QString& text);
    void NewParagraph();
    void AreaMark();
    void AreaMarkBlank();

    QString m_input;
    QStringList m_recordLines, m_cardLines, m_fields, m_names, m_subjects;
    QString m_seriesTitle, m_seriesNumber, m_seriesIssn;
    bool m_partMode = false;
};
