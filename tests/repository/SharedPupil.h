#pragma once
// A pupil several libraries share through the readers' repository, worked on through the users' entries: the
// desk's deletion, edit and loan, the year-end promotion, the import from the school office.

#include "ImportFiles.h"
#include "circulation/CCzyt.h"
#include "circulation/CUDS.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "repository/CReaderImport.h"
#include "repository/CReaderImportSource.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <functional>

namespace SharedPupil {

// Whether the program's main connection stays open to the last library after a helper (a program working on
// few databases, closing it at its end); by default each helper closes it.
inline bool& KeepOpen()
{
    static bool keep = false;
    return keep;
}

// A statement each helper runs on the main connection when it opens it (a lock_timeout: a lock held by
// mistake ends a model's step with an error rather than with a wait to the test's time limit); "" none.
inline QString& OnOpen()
{
    static QString sql;
    return sql;
}

// The library as the program's main connection (the desk's and the promotion's); false when not opened.
inline bool UseLibrary(TestDb::Fresh& lib)
{
    CSQLConnection& c = VeyApp().m_mainConnection;
    if (KeepOpen() && c.IsConnected() && c.m_dsn == lib.connectionString())
        return true;
    c.Close();
    c.SetDSN(lib.connectionString());
    return c.Open() && (OnOpen().isEmpty() || Sql::Exec(&c, OnOpen()));
}

inline void Done()
{
    if (!KeepOpen())
        VeyApp().m_mainConnection.Close();
}

// The desk's deletion of a library reader, as the librarian makes it (dated today); true when he is deleted.
inline bool DeskDelete(TestDb::Fresh& lib, int id)
{
    TestMessageBoxes boxes;
    boxes.queueAnswer(Vey::IDYES);
    if (!UseLibrary(lib))
        return false;
    CProgramSettings settings;
    VeyApp().m_settings = &settings;
    int done = 0;
    {
        CUDS uds;
        SetUDS(&uds);
        CCzyt desk;
        done = desk.UsunCzytelnika(id);
        SetUDS(nullptr);
    }
    VeyApp().m_settings = nullptr;
    Done();
    return done == 1 && lib.scalar(QStringLiteral("SELECT V FROM uCZYTL WHERE ID = %1").arg(id)) == QStringLiteral("0");
}

// The desk's save of a reader with a new phone or address (a deleted one is taken back so), dated today.
inline bool DeskEdit(TestDb::Fresh& lib, int id, const QString& tel, const QString& adres = QString())
{
    TestMessageBoxes boxes;
    CCzyt desk(&lib.connection());
    if (desk.LoadById(id) != Loaded::Row)
        return false;
    if (!tel.isEmpty())
        desk.SetTel(tel);
    if (!adres.isEmpty())
        desk.SetAdres(adres);
    desk.SetDataAm(DateFromToday(0));
    return desk.Save() == 1;
}

// A loan of a copy of its own to a library reader (as another desk's loan stores it).
inline bool Lend(TestDb::Fresh& lib, int readerId, const QString& due = QStringLiteral("2099-01-15"))
{
    const int opis = lib.scalar("INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR) VALUES ('T', 'A') RETURNING OPIS_ID").toInt();
    const int copy =
        lib.scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI) VALUES (0, %1, %1) RETURNING ZAS_ID").arg(opis))
            .toInt();
    return copy > 0 && lib.exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '%3')")
                                    .arg(QString::number(readerId), QString::number(copy), due));
}

// A loan at the desk, as the librarian makes it (`Wypoz`, the copy's barcode): a copy of its own is put in
// stock and lent to the reader; the copy's barcode when lent, "" when the desk refused.
inline QString DeskLend(TestDb::Fresh& lib, int readerId)
{
    const QString code = lib.scalar("WITH o AS (INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR) VALUES ('T', 'A') RETURNING OPIS_ID) "
                                    "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZAS_BARCOD) SELECT 0, OPIS_ID, OPIS_ID, "
                                    "'K' || OPIS_ID FROM o RETURNING ZAS_BARCOD");
    if (code.isEmpty())
        return QString();
    TestMessageBoxes boxes;
    if (!UseLibrary(lib))
        return QString();
    CProgramSettings settings;
    settings.m_strYearStart = QStringLiteral("2026-09-01");
    settings.m_strYearEnd = QStringLiteral("2027-06-26");
    VeyApp().m_settings = &settings;
    int lent = 0;
    {
        CCzyt desk;
        lent = desk.Wypoz(code, readerId);
    }
    VeyApp().m_settings = nullptr;
    Done();
    return lent == 1 ? code : QString();
}

// The return of a copy at the desk (`Zwrot`); true when it was taken back.
inline bool DeskReturn(TestDb::Fresh& lib, int readerId, const QString& code)
{
    TestMessageBoxes boxes;
    if (!UseLibrary(lib))
        return false;
    CProgramSettings settings;
    VeyApp().m_settings = &settings;
    int back = 0;
    {
        CCzyt desk;
        back = desk.Zwrot(code, readerId, false, false);
    }
    VeyApp().m_settings = nullptr;
    Done();
    return back == 1;
}

// A year-end promotion run at a library as its librarian runs it, with the repository in use; the messages it
// showed. meanwhile, when given, runs once the repository's part has read the readers and begun its
// transaction; today is the day it is run on.
inline QStringList Promote(TestDb::Fresh& lib, TestDb::Fresh& repo, int school, const std::function<void()>& meanwhile = {},
                           const QString& today = QStringLiteral("2027-07-01"))
{
    if (!KeepOpen() || VeyApp().m_repositoryConnection.m_dsn != repo.connectionString()) {
        VeyApp().m_repositoryConnection.Close();
        VeyApp().m_repositoryConnection.SetDSN(repo.connectionString());
    }
    VeyApp().m_repositoryFlag = 1;
    CProgramSettings settings;
    settings.m_strYearStart = QStringLiteral("2026-09-01");
    settings.m_strYearEnd = QStringLiteral("2027-06-26");
    settings.m_nRepoSchoolId = school;
    VeyApp().m_settings = &settings;
    TestMessageBoxes boxes;
    boxes.queueAnswer(Vey::IDYES);
    boxes.queueAnswer(Vey::IDYES);
    if (UseLibrary(lib)) {
        CUDS uds;
        SetUDS(&uds);
        uds.m_today = [today] { return today; };
        int busy = 0;
        uds.m_waitCursor = [&](bool on) {
            // The second wait is the repository's part.
            if (on && ++busy == 2 && meanwhile)
                meanwhile();
        };
        uds.Promocja();
        SetUDS(nullptr);
    }
    VeyApp().m_settings = nullptr;
    VeyApp().m_repositoryFlag = 0;
    if (!KeepOpen())
        VeyApp().m_repositoryConnection.Close();
    Done();
    return boxes.texts();
}

// The import of one pupil from the school office's file at a library, as the import window runs it after its
// checks ("3" "b" of school "SP"); true when imported. dir: a folder with the office's schema in it.
inline bool ImportPupil(TestDb::Fresh& lib, const QTemporaryDir& dir, const QByteArray& nazwisko, const QByteArray& imie,
                        const QByteArray& poziom, const QByteArray& pesel, const QByteArray& address)
{
    const QString path = ImportFiles::Write(dir, QStringLiteral("uczniowie.xml"),
                                            ImportFiles::Pupils(ImportFiles::Pupil(nazwisko, imie, poziom, "b", "SP", pesel, address)));
    TestMessageBoxes boxes;
    if (path.isEmpty() || !UseLibrary(lib))
        return false;
    CReaderImportSource s;
    s.m_kind = CReaderImportSource::Pupils;
    s.m_browseFile = [path](const QString&) { return path; };
    bool done = false;
    if (s.ChooseSource() && s.OpenSource()) {
        CReaderImport imp(&VeyApp().m_mainConnection);
        imp.m_importExisting = true;
        done = imp.InsertAll(s) == CReaderImport::Result::Done;
    }
    Done();
    return done;
}

} // namespace SharedPupil
