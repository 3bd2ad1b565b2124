#pragma once
// Reads the export files of the reader import with libxml2: the pupils' file of the SOU 1.0 format
// (records DANE/UCZEN) and the staff program's teachers' file (records data/eksport/placowka/umowa).
// It loads a file, selects the record elements and reads a fixed set of attributes of the current record.
// It also checks a pupils' file against our XSD "Standard opisu ucznia 1_00.xsd".
//
// The parser never reads anything but the named file: no network, no external entities or DTDs, and a
// document that declares entities is refused.

#include <QList>
#include <QString>

typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

class CSouXmlReader {
public:
    enum Kind { Pupils = 0, Teachers = 1 };

    CSouXmlReader() = default;
    ~CSouXmlReader();
    CSouXmlReader(const CSouXmlReader&) = delete;
    CSouXmlReader& operator=(const CSouXmlReader&) = delete;

    // A non-empty path replaces the stored one. True when the document loaded.
    bool Load(const QString& path = QString());
    // True when the file exists, the schema exists and loads, and the file is well-formed and valid
    // against it. A schema name without a folder is the one shipped beside the program (VEY_PROGRAM_DIR
    // moves that folder); the working folder is never searched.
    bool Validate(const QString& path, const QString& schemaName);
    // Selects the elements of a path below the document ("DANE/UCZEN"); true when a list was obtained,
    // even an empty one. The first record is read.
    bool SelectNodes(const QString& path);
    void MoveFirst();
    bool ReadNext();
    void Release();

    void SetKind(int kind) { m_kind = kind; }
    int GetKind() const { return m_kind; }
    void SetPath(const QString& path) { m_path = path; }
    const QString& Path() const { return m_path; }
    bool IsBeforeFirst() const { return m_beforeFirst; }
    bool IsEnd() const { return m_end; }

    // Where the schema named by a bare file name is found; "" when nowhere.
    static QString LocateSchema(const QString& schemaName);

    // Values of the current record.
    QString nazwisko, imie, poziom, symbol, skrot, ulica, nr_domu, nr_lok, kod, miejscowosc, poczta, tel, e_mail,
        pesel;

private:
    void ClearValues();
    void ReadRecord(xmlNode* node);

    xmlDoc* m_doc = nullptr;
    QList<xmlNode*> m_nodes;
    bool m_selected = false;
    int m_next = 0;
    bool m_beforeFirst = true;
    bool m_end = false;
    int m_kind = Pupils;
    QString m_path;
};
