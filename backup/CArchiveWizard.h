#pragma once
// The one way the rest of the program backs up and restores the main database: the backup wizard, the
// restore wizard, the unattended quick archive and the deletion of old quick archives, each on the
// parameters the caller puts into m_params.

#include "CVolumeArchive.h"

#include <QString>

class QWidget;

class CArchiveWizard {
public:
    CArchiveWizard();
    virtual ~CArchiveWizard();

    // The backup wizard; true when it ended with "&Zakończ" (the parameters then carry the quick archive
    // folder chosen in it).
    bool RunBackup(QWidget* parent);
    // The restore wizard; true when the restore completed ("Odtwarzanie bazy zostało zakończone pomyślnie.").
    bool RunRestore(QWidget* parent);
    // A quick archive without windows; the report text. succeeded (when given): the archive was written,
    // tested and made of a database that passed its check.
    QString RunQuickArchive(bool* succeeded = nullptr);
    // Deletes the library's old quick archives (date "yyyy-mm-dd" or "*"); the report text ends with
    // "Usunięto plików: %d", succeeded tells whether everything asked was done.
    QString DeleteOldQuickArchives(const QString& date, bool* succeeded = nullptr);

    CVolumeArchiveParams m_params;
};
