#pragma once
// The counts of catalogue descriptions and their copies by document type: over the whole catalogue
// (optionally without withdrawn copies), or for the descriptions linked to one heading of the catalogue
// window (a title, classification number, personal or subject heading, or series) and only the types
// the window shows.
//
// The heading's occurrence table, key column and short key come from the caller; they are accepted only
// when they name one of the five heading kinds of the catalogue and enter the statements in that fixed
// spelling.

#include "CollectionReportTable.h"

class CSQLConnection;

class CopyCountReport {
public:
    // A heading kind of the catalogue window.
    struct HeadingKind {
        QString occurrenceTable; // "WYST_TYT"
        QString occurrenceKey;   // "WST_KTYT_ID"
        QString headingKey;      // "KTYT"
    };
    static const QList<HeadingKind>& HeadingKinds();
    // The kind whose three names match (case ignored), or null.
    static const HeadingKind* FindHeadingKind(const QString& table, const QString& key, const QString& shortKey);

    explicit CopyCountReport(CSQLConnection* connection);

    // Settings (as the dialog's setters give them).
    int m_includeWithdrawn = 1;
    int m_scope = 1; // 1 the whole catalogue, 0 one heading
    int m_headingId = 0;
    QString m_occurrenceTable;
    QString m_occurrenceKey;
    QString m_headingKey;
    QString m_filter; // the catalogue's document-type filter word, nine digits

    // The statements for one major document type (1..8) in the current scope; "" for a heading of an
    // unknown kind.
    QString BuildDescriptionsQuery(int majorType) const;
    QString BuildCopiesQuery(int majorType) const;
    // Whether the filter word shows the major type (digit 9 - type is "1").
    bool FilterShows(int majorType) const;

    // Each false, with no rows, when a count could not be read (ReadError says why).
    [[nodiscard]] bool FillTotals();
    // False (and no rows) also when the heading kind is not one of the five.
    [[nodiscard]] bool FillForHeading();
    bool ReadFailed() const { return m_readFailed; }
    const QString& ReadError() const { return m_readError; }

    CollectionReportTable m_table; // "Dokument", "Liczba opisów", "Liczba egzemplarzy"

private:
    struct TypeRow {
        QString text;
        int type;
    };
    static QList<TypeRow> Rows(bool headingScope);
    // The first value as text, `nullText` for NULL; "" when the statement failed (recorded in m_readError
    // and m_readFailed).
    QString Value(const QString& sql, const QString& nullText);
    bool Fill(bool headingScope);

    CSQLConnection* m_connection;
    bool m_readFailed = false;
    QString m_readError;
};
