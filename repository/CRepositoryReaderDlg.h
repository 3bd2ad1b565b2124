#pragma once
// The form of one reader of the central repository: the page "Dane" with his personal data and whether he
// belongs to this library's institution, and the page "Zaległości" with his arrears in every institution.

#include "CRepositoryReader.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class CVEYEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QPushButton;
class QTabWidget;

class CRepositoryReaderDlg : public QDialog {
    Q_OBJECT
public:
    CRepositoryReaderDlg(QWidget* parent, CSQLConnection* repository, CSQLConnection* main, int school);

    // Set by the opener before each run: the repository reader (0 for a new one).
    int m_repositoryId = 0;
    // The same reader in this library's database, found through his link to this institution when he is
    // loaded (0: none); "&Aktualizuj" works on it.
    int m_libraryId = 0;
    // After OK: whether the reader was changed.
    bool m_changed = false;
    // The logged-in program user, the school names of the lending desk, today.
    int m_userId = 0;
    QStringList* m_schools = nullptr;
    std::function<QString()> m_today;
    // Runs a modal dialog of the form (the arrears form; tests replace it).
    std::function<int(QDialog&)> m_exec;

    void SetSchool(int school) { m_school = school; m_reader.SetSchool(school); }
    int exec() override;
    QString GetReaderName() const;
    CRepositoryReader& Reader() { return m_reader; }

    // Loads or clears the reader and fills the form (exec does it before showing the dialog).
    // False when the reader could not be read (the reason has been shown): the dialog then does not run,
    // since its form would offer the reader as a new one.
    bool InitDialog();
    bool Validate();
    void CollectFields();
    void OnOK();
    void OnCancel();
    void OnTeacherClicked(bool checked);
    void OnUpdateLibrary();
    void FillArrears();
    void OnNewArrears();
    void OnEditArrears();
    void OnDeleteArrears();

    CVEYEdit *m_nazw = nullptr, *m_imie = nullptr, *m_klasa = nullptr, *m_pesel = nullptr, *m_adres = nullptr,
             *m_tel = nullptr, *m_kod = nullptr, *m_haslo = nullptr, *m_uwagi = nullptr;
    QComboBox* m_szk = nullptr;
    QCheckBox *m_teacher = nullptr, *m_assigned = nullptr;
    QLabel* m_klasaLabel = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_arrears = nullptr;   // 1946: "Szkoła", "Ilość"; the row's ID_ZAL as item data
    QPushButton *m_ok = nullptr, *m_cancel = nullptr, *m_update = nullptr;
    QPushButton *m_newArrears = nullptr, *m_editArrears = nullptr, *m_deleteArrears = nullptr; // 1947, 1948, 1949

protected:
    void reject() override { OnCancel(); }

private:
    bool m_readFailed = false;
    void SelectData(QWidget* focus);
    // Moves the focus by the reader's save status after a refused save.
    void FocusBySaveStatus();
    // The school names of the lending desk take the saved reader's school.
    void UpdateSchoolNames();
    // The selected arrears row (0: none, after "Nie wybrano zaległości").
    int SelectedArrears();

    CSQLConnection* m_repo;
    CSQLConnection* m_main;
    CRepositoryReader m_reader;
    int m_school;
};
