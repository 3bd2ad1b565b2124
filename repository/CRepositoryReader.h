#pragma once
// One reader of the central readers repository in memory, with what reads, checks, stores and deletes
// him: his row of uCzytl, his links to institutions (uSzkCzytl) and the same-person, PESEL and code rules.
// Works on the repository connection and the library's main connection; opens none of its own.

#include "db/Loaded.h"
#include "circulation/CReaderRecord.h"

#include <QList>
#include <QString>

class CSQLConnection;

struct CRepositoryReaderRecord {
    int ID = 0;
    QString NAZW, IMIE, KLASA, SZK, KOD, ADRES, TEL, HASLO, UWAGI, DATAFT;
    int USERPR_ID = 0;
    int USERAM_ID = 0;
    QString DATAPR, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ;
    QList<int> institutions;
    QString PESEL;
    int V = 0;
    QString NAZIM;

    void Clear() { *this = CRepositoryReaderRecord(); }
};

class CRepositoryReader {
public:
    // Save results: 0 saved, 1 same person, 2 code taken, 4 PESEL taken, 8 changed or deleted by another
    // library since the load (told), 9 other.
    enum Status { Saved = 0, SamePerson = 1, CodeTaken = 2, PeselTaken = 4, ChangedElsewhere = 8, Other = 9 };

    // repository, main: the connections; school: this library's institution (PAR_REPO_SCHOOL).
    CRepositoryReader(CSQLConnection* repository, CSQLConnection* main, int school);
    virtual ~CRepositoryReader() = default;

    void SetSchool(int school) { m_school = school; }
    void Reset();
    // The loads tell a failed read from no such reader (a code not found becomes the record's code).
    [[nodiscard]] ::Loaded Load(const QString& key, bool byCode);
    [[nodiscard]] ::Loaded LoadById(int id) { return Load(QString::number(id), false); }
    [[nodiscard]] ::Loaded LoadLocalReader(const QString& key, bool byCode);
    [[nodiscard]] ::Loaded LoadLocalReaderById(int id) { return LoadLocalReader(QString::number(id), false); }
    int HasChanges() const;
    int Save();
    int UsunCzytelnika(int id);
    int DescribeCode(const QString& code, QString& owner, QString& name, QString& detail);
    int UpdateRepositoryRow();
    int GetStatus() const { return m_status; }

    // The id of the loaded reader in the library database of the institution, as his link there names
    // it (uSzkCzytl.ID_CZ_LOKAL); 0 when he has no link there or the library has not taken him in.
    int LocalIdAt(int institution);
    bool IsAssignedTo(int institution) const { return m_loaded.institutions.contains(institution); }
    void SetAssignment(int institution, bool remove);

    int GetId() const { return m_loaded.ID; }
    QString GetNazw() const { return m_loaded.NAZW; }
    QString GetImie() const { return m_loaded.IMIE; }
    QString GetKlasa() const { return m_loaded.KLASA; }
    QString GetSzk() const { return m_loaded.SZK; }
    QString GetKod() const { return m_loaded.KOD; }
    QString GetAdres() const { return m_loaded.ADRES; }
    QString GetTel() const { return m_loaded.TEL; }
    QString GetUwagi() const { return m_loaded.UWAGI; }
    int GetUserPrId() const { return m_loaded.USERPR_ID; }
    int GetUserAmId() const { return m_loaded.USERAM_ID; }
    QString GetDataPr() const { return m_loaded.DATAPR; }
    QString GetDataAm() const { return m_loaded.DATAAM; }
    QString GetPesel() const { return m_loaded.PESEL; }
    QString GetHaslo() const;

    void SetNazw(const QString& v) { m_edited.NAZW = v; }
    void SetImie(const QString& v) { m_edited.IMIE = v; }
    void SetKlasa(const QString& v) { m_edited.KLASA = v; }
    void SetSzk(const QString& v) { m_edited.SZK = v; }
    void SetKod(const QString& v) { m_edited.KOD = v; }
    void SetAdres(const QString& v) { m_edited.ADRES = v; }
    void SetTel(const QString& v) { m_edited.TEL = v; }
    void SetUwagi(const QString& v) { m_edited.UWAGI = v; }
    void SetUserPrId(int v) { m_edited.USERPR_ID = v; }
    void SetUserAmId(int v) { m_edited.USERAM_ID = v; }
    void SetDataPr(const QString& v) { m_edited.DATAPR = v; }
    void SetDataAm(const QString& v) { m_edited.DATAAM = v; }
    void SetPesel(const QString& v) { m_edited.PESEL = v; }
    void SetHaslo(const QString& text);

    const CRepositoryReaderRecord& Loaded() const { return m_loaded; }
    const CRepositoryReaderRecord& Edited() const { return m_edited; }
    const CReaderRecord& LoadedLocal() const { return m_localLoaded; }
    // Why the last failed load failed.
    const QString& ReadError() const { return m_readError; }

private:
    // The first row of an active reader other than this one under the condition: name, class, school.
    bool FindSimilar(const QString& condition, QString& name, QString& klasa, QString& szk);
    // Why the edited reader may not be saved (another like him, his code or PESEL taken), with the status
    // set; empty when he may.
    QString Refusal(const QString& self);
    // What another library did to the loaded reader since he was loaded: deleted him, or changed the
    // fields named.
    QString ChangedMeanwhile();
    // The condition that the stored row still holds the loaded reader's values.
    QString AsLoaded() const;

    CSQLConnection* m_repo;
    CSQLConnection* m_main;
    int m_school;
    CRepositoryReaderRecord m_loaded, m_edited;
    CReaderRecord m_localLoaded, m_localEdited;
    int m_status = 0;
    QString m_readError;
};
