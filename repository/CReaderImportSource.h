#pragma once
// The source of one reader import run: asks for the export file, opens it through CSouXmlReader, walks its
// records and maps each one into a uCZYTL row; makes variants of a reader's first name when the import has
// to rename a reader whose name clashes.

#include "CSouXmlReader.h"

#include <QString>
#include <functional>

class CReaderImportSource {
public:
    enum Kind { Pupils = CSouXmlReader::Pupils, Teachers = CSouXmlReader::Teachers };

    static constexpr const char* kSchemaName = "Standard opisu ucznia 1_00.xsd";

    CReaderImportSource();

    bool ChooseSource();
    bool OpenSource();
    bool IsEmpty() const { return m_reader.IsBeforeFirst(); }
    bool IsEOF() const { return m_reader.IsEnd(); }
    void MoveFirst();
    void MoveNext();
    void MapRow();
    void NextNameVariant();
    void CloseSource() { m_reader.Release(); }

    // "Zaimportowany <today> z SOU|SL".
    QString ImportRemark() const;
    // Street, house number, flat, postal code, place and post office as one address text.
    static QString ComposeAddress(const QString& ulica, const QString& nrDomu, const QString& nrLok,
                                  const QString& kod, const QString& miejscowosc, const QString& poczta);

    int m_kind = Pupils;
    CSouXmlReader m_reader;

    QString NAZW;
    QString IMIE;
    QString NAZIM;
    QString KLASA;
    QString SZK;
    int KOD = 0;
    QString ADRES;
    QString TEL;
    QString HASLO;
    int V = 1;
    QString UWAGI;
    QString PESEL;
    char m_variant = 'A';

    // The file picker (title) -> path, "" on cancel; the default is the program's file picker.
    std::function<QString(const QString&)> m_browseFile;
    // Today as "%Y-%m-%d"; the default is the local clock.
    std::function<QString()> m_today;
};
