/*
 * Turns the records of an XML file into reader fields cut to the lengths used for storing.
 * ChooseSource sets the path, OpenSource loads the file and selects its nodes, and MoveFirst and
 * MoveNext step through them, with MapRow filling the fields each time. m_kind must be set before
 * these calls, since it decides the validation, the node path and how class and school are formed.
 */
#include "CReaderImportSource.h"

#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/VeyMessageBox.h"
#include "ui/UiHelpers.h"

CReaderImportSource::CReaderImportSource()
{
    m_browseFile = [](const QString& title) { return BrowseForFile(title); };
    m_today = [] { return DateFromToday(0); };
}

bool CReaderImportSource::ChooseSource()
{
    const QString program = m_kind == Pupils ? QStringLiteral("TESSEL LUMETRA") : QStringLiteral("SKARVO LUMETRA");
    const QString path = m_browseFile(QStringLiteral("Proszę wskazać plik z danymi programu ") + program);
    if (path.isEmpty()) {
        VeyMessageBox(QStringLiteral("Nie wskazano folderu/pliku z danymi, nie można kontynuować importu."));
        return false;
    }
    m_reader.SetPath(path);
    // Only the pupils' file is checked against the schema; the other kind goes on with just a
    // chosen path.
    if (m_kind == Pupils && !m_reader.Validate(path, QString::fromLatin1(kSchemaName))) {
        VeyMessageBox(QStringLiteral("Walidacja nieudana."));
        return false;
    }
    return true;
}

bool CReaderImportSource::OpenSource()
{
    m_reader.SetKind(m_kind);
    if (!m_reader.Load(QString()))
        return false;
    return m_reader.SelectNodes(m_kind == Pupils ? QStringLiteral("DANE/UCZEN")
                                                 : QStringLiteral("data/eksport/placowka/umowa"));
}

void CReaderImportSource::MoveFirst()
{
    m_reader.MoveFirst();
    MapRow();
}

void CReaderImportSource::MoveNext()
{
    if (IsEOF())
        return;
    m_reader.ReadNext();
    MapRow();
}

QString CReaderImportSource::ImportRemark() const
{
    return QStringLiteral("Zaimportowany ") + m_today() + QStringLiteral(" z ") +
           (m_kind == Pupils ? QStringLiteral("SOU") : QStringLiteral("SL"));
}

QString CReaderImportSource::ComposeAddress(const QString& ulica, const QString& nrDomu, const QString& nrLok,
                                            const QString& kod, const QString& miejscowosc, const QString& poczta)
{
    // Lipowa, 5, 2, 00-001 and Brzeg give "Lipowa 5/2, 00-001, Brzeg". Empty later parts are left
    // out with their separators.
    QString a = ulica.trimmed() + QLatin1Char(' ') + nrDomu.trimmed();
    if (!nrLok.trimmed().isEmpty())
        a += QLatin1Char('/') + nrLok.trimmed();
    if (!kod.trimmed().isEmpty())
        a += QStringLiteral(", ") + kod.trimmed();
    if (!miejscowosc.trimmed().isEmpty())
        a += QStringLiteral(", ") + miejscowosc.trimmed();
    if (!poczta.trimmed().isEmpty())
        a += QStringLiteral(", poczta ") + poczta.trimmed();
    return a;
}

// At the end of the source the fields keep the last record's values.
void CReaderImportSource::MapRow()
{
    const CSouXmlReader& r = m_reader;
    if (!IsEOF()) {
        NAZW = r.nazwisko;
        IMIE = r.imie;
        KLASA = m_kind == Pupils ? r.poziom + r.symbol : ReaderGroups::TeacherClass();
        SZK = m_kind == Pupils ? r.skrot : QString();
        KOD = 0;
        ADRES = ComposeAddress(r.ulica, r.nr_domu, r.nr_lok, r.kod, r.miejscowosc, r.poczta);
        TEL = m_kind == Pupils ? r.tel : QString();
        HASLO.clear();
        V = 1;
        UWAGI = ImportRemark();
        PESEL = r.pesel;
    }
    // Cutting comes before trimming, so a space left at the cut goes too. NAZIM is built from the
    // cut parts and has at most 20 + 1 + 15 = 36 characters.
    NAZW = NAZW.left(20).trimmed();
    IMIE = IMIE.left(15).trimmed();
    KLASA = KLASA.left(4).trimmed();
    SZK = SZK.left(10).trimmed();
    TEL = TEL.left(12).trimmed();
    ADRES = ADRES.left(500);
    PESEL = PESEL.left(11).trimmed();
    NAZIM = NAZW + QLatin1Char(' ') + IMIE;
    m_variant = 'A';
}

// Keeps the first name within 15 characters and works on the name as already changed: "Anna"
// becomes "Anna A", then "Anna A B". Once 15 characters are reached, only the last one is
// replaced.
void CReaderImportSource::NextNameVariant()
{
    const QChar letter = QLatin1Char(m_variant);
    if (IMIE.size() > 14)
        IMIE = IMIE.left(14) + letter;
    else if (IMIE.size() == 14)
        IMIE += letter;
    else
        IMIE += QLatin1Char(' ') + letter;
    NAZIM = NAZW + QLatin1Char(' ') + IMIE;
    ++m_variant;
}
