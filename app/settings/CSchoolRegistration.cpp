#include "CSchoolRegistration.h"

#include "db/CProgramSettings.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

CSchoolRegistration::CSchoolRegistration(CProgramSettings& settings, CSQLConnection& main,
                                         CSQLConnection& repository, std::function<bool()> connectRepository)
    : m_settings(settings)
    , m_main(main)
    , m_repository(repository)
    , m_connectRepository(std::move(connectRepository))
{
}

CSchoolRegistration::Result CSchoolRegistration::Register(const QString& typedName)
{
    const QString name = typedName.trimmed();
    if (name.isEmpty()) {
        VeyMessageBox(QStringLiteral("Proszę wpisać nazwę szkoły."));
        return EmptyName;
    }
    if (!(m_connectRepository ? m_connectRepository() : m_repository.Open())) {
        VeyMessageBox(QStringLiteral(
            "Błąd połączenia z centralną bazą. Zamknij program, sprawdź połączenie i uruchom program ponownie."));
        return NoConnection;
    }
    const QString quoted = QuoteSQL(name, true);

    CSQLQuery repo;
    repo.SetConnection(&m_repository);
    int found = -1;
    // A name that cannot be checked is not taken for a free one.
    if (!repo.ExecScalarInt(found, QStringLiteral("SELECT id FROM uSzkola WHERE nazwa = '%1'").arg(quoted))) {
        Sql::TellReadFailure(QStringLiteral("szkół z centralnej bazy"), repo.GetErrorText());
        return Failed;
    }
    if (found > 0) {
        VeyMessageBox(QStringLiteral("Taka nazwa szkoły już istnieje, proszę wpisać inną."));
        return NameTaken;
    }

    CSQLQuery main;
    main.SetConnection(&m_main);
    int schoolId = 0;
    // The school this library is registered as: one that cannot be read is not taken for none, which
    // would register a new school and leave the old one's readers and statistics behind.
    if (!main.ExecScalarInt(schoolId, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 44"))) {
        Sql::TellReadFailure(QStringLiteral("szkoły zapisanej w bazie biblioteki"), main.GetErrorText());
        main.Close();
        return Failed;
    }
    // Rows that cannot be made leave the settings below unstored, which is told there.
    (void)main.Execute(QStringLiteral("INSERT INTO PARAM (PAR_ID, PAR_INT, PAR_CHR) VALUES (43, 0, ''), (44, 0, '') "
                                      "ON CONFLICT (PAR_ID) DO NOTHING"));
    main.Close();
    // The library's school row is held from here to the end of the registration: two workstations of the
    // library registering at once take turns, and the second one sees the school the first registered
    // (and renames it) instead of registering another.
    const bool ownMain = !m_main.InTransaction();
    if (ownMain && !m_main.BeginTrans()) {
        VeyMessageBox(QStringLiteral("Błąd zapisu szkoły w bazie biblioteki."), Vey::MB_OK | Vey::MB_ICONERROR);
        return Failed;
    }
    struct MainEnd {
        CSQLConnection& connection;
        bool own;
        ~MainEnd()
        {
            if (own && connection.InTransaction())
                (void)connection.RollbackTrans();
        }
    } mainEnd{m_main, ownMain};
    if (!main.ExecScalarInt(schoolId, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 44 FOR UPDATE"))) {
        Sql::TellReadFailure(QStringLiteral("szkoły zapisanej w bazie biblioteki"), main.GetErrorText());
        main.Close();
        return Failed;
    }
    main.Close();
    if (schoolId < 0)
        schoolId = 0;

    bool known = false;
    if (schoolId != 0) {
        int count = 0;
        known = !repo.ExecScalarInt(count, QStringLiteral("SELECT count(*) FROM uSzkola WHERE id = %1").arg(schoolId)) ||
                count > 0;
    }

    Result result = Renamed;
    QString syncDate; // the library's new synchronisation date, for a school registered here
    if (known) {
        // One substitution for both values: a name holding "%1" stays the name.
        const bool renamed = repo.Execute(QStringLiteral("UPDATE uSzkola SET nazwa = '%1' WHERE id = %2")
                                              .arg(quoted, QString::number(schoolId)));
        const QString error = repo.GetErrorText();
        repo.Close();
        if (!renamed) {
            VeyMessageBox(QStringLiteral("Błąd zapisu w centralnej bazie.\n\n") + error,
                          Vey::MB_OK | Vey::MB_ICONERROR);
            return Failed;
        }
    } else {
        // The school row and its statistics rows go in together; the library's own rows follow, so a
        // failure in the repository leaves this database as it was.
        const bool ownTransaction = !m_repository.InTransaction() && m_repository.BeginTrans();
        int newId = 0;
        QString error;
        // The name checked above taken meanwhile (another library registering it at once) is refused as such.
        const bool inserted = repo.ExecScalarInt(newId, QStringLiteral("INSERT INTO uSzkola (nazwa, datam) VALUES ('%1', "
                                                                      "Date2Str(now())) ON CONFLICT (nazwa) DO NOTHING "
                                                                      "RETURNING id")
                                                            .arg(quoted));
        bool ok = inserted && newId > 0;
        error = repo.GetErrorText();
        const bool taken = inserted && newId <= 0;
        if (ok) {
            QString batch;
            for (int month = 1; month <= 12; ++month)
                batch += QStringLiteral("INSERT INTO uStatSyntetyk (miesiac, wypoz, odwiedziny, srdzienna, "
                                        "odwczytelnia, wypczas, idSzkola) VALUES (%1, 0, 0, 0, 0, 0, %2);\n")
                             .arg(QString::number(month), QString::number(newId));
            for (int type = 1; type <= 3; ++type)
                batch += QStringLiteral("INSERT INTO uStatIlosc (typ, iloscObecnie, wypozObecnie, czytelWRoku, "
                                        "wypoWRoku, sredniaWypoz, sredniaWypozWRoku, idSzkola) "
                                        "VALUES (%1, 0, 0, 0, 0, 0, 0, %2);\n")
                             .arg(QString::number(type), QString::number(newId));
            ok = repo.Execute(batch);
            error = repo.GetErrorText();
            repo.Close();
        }
        if (ownTransaction)
            ok = ok ? m_repository.CommitTrans() : (m_repository.RollbackTrans(), false);
        if (taken) {
            VeyMessageBox(QStringLiteral("Taka nazwa szkoły już istnieje, proszę wpisać inną."));
            return NameTaken;
        }
        if (!ok) {
            VeyMessageBox(QStringLiteral("Błąd zapisu w centralnej bazie.\n\n") + error,
                          Vey::MB_OK | Vey::MB_ICONERROR);
            return Failed;
        }
        schoolId = newId;

        QString today;
        if (!main.ExecScalarString(today, QStringLiteral("SELECT Date2Str(now())")) ||
            !main.Execute(QStringLiteral("UPDATE PARAM SET PAR_CHR = '%1' WHERE PAR_ID = 43").arg(QuoteSQL(today, true)))) {
            VeyMessageBox(QStringLiteral("Błąd zapisu daty synchronizacji.\n\n") + main.GetErrorText(),
                          Vey::MB_OK | Vey::MB_ICONERROR);
            main.Close();
            return Failed;
        }
        main.Close();
        syncDate = today;
        result = Registered;
    }

    if (!main.Execute(QStringLiteral("UPDATE PARAM SET PAR_INT = %1, PAR_CHR = '%2' WHERE PAR_ID = 44")
                          .arg(QString::number(schoolId), quoted)) ||
        (ownMain && !m_main.CommitTrans())) {
        VeyMessageBox(QStringLiteral("Błąd zapisu szkoły w bazie biblioteki.\n\n") + main.GetErrorText(),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        main.Close();
        return Failed;
    }
    main.Close();
    m_settings.m_strRepoSchoolName = name;
    m_settings.m_nRepoSchoolId = schoolId;
    if (result == Registered)
        m_settings.m_strRepoSyncDate = syncDate;
    return result;
}
