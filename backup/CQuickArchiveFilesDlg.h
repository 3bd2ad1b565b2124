#pragma once
// "Zarządzanie plikami szybkiej archiwizacji": the quick archives of the fast backup folder, newest
// first, with their test and deletion, and the choice of the folder. ChooseFolder is also what the
// archive settings page calls for its own browse button.

#include <QDialog>

#include <functional>

class CProgramSettings;
class CVEYListCtrl;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

class CQuickArchiveFilesDlg : public QDialog {
    Q_OBJECT
public:
    CQuickArchiveFilesDlg(CProgramSettings& settings, QWidget* parent = nullptr);
    ~CQuickArchiveFilesDlg() override;

    // Chooses the fast backup folder: 1 changed (stored in the settings and the INI file), 0 unchanged
    // or cancelled, -1 refused (no full access), -100 no settings object. With a dialog, it shows the
    // folder and refills its list.
    static int ChooseFolder(QWidget* parent, const QString& currentFolder, CProgramSettings* settings,
                            CQuickArchiveFilesDlg* dialog = nullptr);
    // The folder picker (title, start folder): the chosen folder, "" when cancelled. Tests replace it.
    static std::function<QString(QWidget*, const QString&, const QString&)> s_folderPicker;

    // Commands (buttons and the context menu).
    void OnTest();
    void OnTestAll();
    void OnDelete();
    void OnBrowse();
    void FillList();
    // The context menu for the current state (not shown).
    QMenu* BuildContextMenu();

    CVEYListCtrl* m_list = nullptr;       // 1303
    QLabel* m_usage = nullptr;            // 1665
    QPushButton* m_testButton = nullptr;  // 1662
    QPushButton* m_deleteButton = nullptr;// 1661
    QLineEdit* m_folderEdit = nullptr;    // 1664
    QPushButton* m_browseButton = nullptr;// 1663
    QPushButton* m_closeButton = nullptr; // 2
    bool m_bEmpty = true;                 // the list holds no archive

private:
    QString Folder() const;
    void SetButtons();
    void ShowContextMenu(const QPoint& pos);
    bool TestRow(int row, bool withBox);

    CProgramSettings& m_settings;
    QString m_folder;
};

// The settings sheet's hooks (CParamHost::runQuickArchiveFilesDialog and chooseQuickArchiveFolder):
// the dialog on the application's settings object, and its folder choice.
void RunQuickArchiveFilesDialog(QWidget* parent);
int ChooseQuickArchiveFolder(QWidget* parent, const QString& currentFolder);
