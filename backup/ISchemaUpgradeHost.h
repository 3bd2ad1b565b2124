#pragma once
// What the schema steps need of the application: the modal dialogs some steps run on the main
// connection, and the setup program's update run. The application installs its host at start-up;
// without one the dialogs are skipped (and logged) and the setup program runs from the program folder.

#include <QString>

class ISchemaUpgradeHost {
public:
    virtual ~ISchemaUpgradeHost();

    // The index rebuild dialog (titles, classification, series, personal and subject headings); 1 when
    // its job did all its work.
    virtual int RunIndexRebuildDialog();
    // The description update dialog: mode 0 titles, mode 1 series; 1 when its job did all its work.
    virtual int RunDatabaseInitDialog(int mode);
    // The database rebuild dialog with its four parts; 0 when it failed.
    virtual int RunDatabaseRebuild(bool descriptions, bool subjectHeadings, bool formalHeadings, bool holdings);
    // The setup program with "-UPDATETO108"; false (after "Błąd aktualizacji bazy danych nr %d") when
    // it does not end with 0.
    virtual bool RunReviverUpdateTo108();
};

// The host in use (never null); SetSchemaUpgradeHost(nullptr) returns to the default one.
ISchemaUpgradeHost& SchemaUpgradeHost();
void SetSchemaUpgradeHost(ISchemaUpgradeHost* host);

// Runs the setup program from the program folder with one switch and waits; its exit code, or -1 when
// it could not be started.
int RunSetupProgram(const QString& switchText);
