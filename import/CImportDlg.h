#pragma once
// "Import danych bibliograficznych": the librarian chooses a MARC text file and its kind (descriptions
// into the description bank, or the subject-heading or personal-name dictionary), and the dialog runs the
// import engine's worker, showing its progress once a second. The worker never touches the widgets: it
// writes the shared progress state and asks its questions through the dialog, which shows them on its
// own thread. While it runs, closing only asks the worker to stop.

#include "CCodePageBox.h"
#include "Import.h"
#include "ImportProgress.h"

#include <QDialog>
#include <QTimer>

#include <functional>


class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImportDlg(QWidget* parent = nullptr);
    ~CImportDlg() override;

    // ---- members of the dialog ----
    int kind = 0;
    int createStatement = 1;
    QString path;

    void OnImport();
    void OnBrowse();
    // The path edit lost the focus: copy and check the file.
    void OnPathLeft();
    // The timer: shows the worker's state; gives the controls back once it has ended.
    void Refresh();
    bool Busy() const { return m_progress.busy.load() != 0; }

    Import& Engine() { return m_engine; }
    ImportProgress& Progress() { return m_progress; }
    QTimer& Timer() { return m_timer; }
    // The file chooser (tests replace it).
    std::function<QString()> chooseFile;
    // The answer to the format question (tests); empty: the format dialog is shown.
    std::function<int()> answerFormat;

    QRadioButton* KindButton(int i) const { return m_kinds[i]; }
    QCheckBox* StatementBox() const { return m_statement; }
    // The code page of the file: recognised from the file, or the one the user chose to read it again in.
    CCodePageBox* PageBox() const { return m_page; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* ImportButton() const { return m_import; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* CloseButton() const { return m_close; }
    QLabel* Label() const { return m_label; }
    QLabel* Counter() const { return m_counter; }
    QLabel* SecondLabel() const { return m_secondLabel; }
    QLabel* SecondCounter() const { return m_secondCounter; }
    QProgressBar* Bar() const { return m_bar; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class DialogProgress : public ImportProgress {
    public:
        explicit DialogProgress(CImportDlg* dialog) : m_dialog(dialog) {}
        bool AskYesNo(const QString& text) override;
        void Message(const QString& text, unsigned icon) override;
        int AskFormat() override;
        // The dialog is going away: questions stop the import and messages are dropped.
        std::atomic<bool> closing{false};

    private:
        CImportDlg* m_dialog;
    };

    void ControlsToMembers();
    void MembersToControls();
    bool FileReadable() const;
    void StartPending();
    void GiveControlsBack();

    Import m_engine;
    DialogProgress m_progress{this};
    QTimer m_timer;
    bool m_running = false;
    bool m_pendingStarted = false;
    QString m_queuedDictionary;

    QRadioButton* m_kinds[3] = {};
    QCheckBox* m_statement = nullptr;
    CCodePageBox* m_page = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_secondLabel = nullptr;
    QLabel* m_secondCounter = nullptr;
    QProgressBar* m_bar = nullptr;
};

// Runs the dialog modally (the main window's import command).
void RunImportDialog(QWidget* parent);
