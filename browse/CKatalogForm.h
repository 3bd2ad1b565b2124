#pragma once
// The catalogue window ("Katalog"): one of the five catalogue indexes on two levels, the headings of
// the index and the descriptions filed under one heading. Toolbar buttons switch document kinds in and
// out of view; at the description level the librarian opens or edits a description and adds
// descriptions to or removes them from the selected statement. Opened with the document name "1" the
// window is the copy-moving catalogue ("Katalog - przeniesienie zasobów"): a double click on a
// description moves the pending copies there. The SQL comes from KatalogQueries.

#include "KatalogQueries.h"

#include <QWidget>

class CSQLConnection;
class CVEYGrid;
class QAction;
class QComboBox;
class QPushButton;
class QToolBar;

class CKatalogForm : public QWidget {
    Q_OBJECT
public:
    // Commands of the toolbar.
    enum Command {
        CMD_BOOKS = 32920,
        CMD_SOUND = 32921,
        CMD_FILMS = 32922,
        CMD_ELECTRONIC = 32923,
        CMD_MUSIC = 32924,
        CMD_CARTOGRAPHIC = 32925,
        CMD_CARDS = 32930,
        CMD_PERIODICALS = 32927,
        CMD_BACK = 32928,
        CMD_HIDE_ALL = 32866,
        CMD_SHOW_ALL = 32867,
        CMD_INVERT = 32868,
        CMD_SEE_ALSO = 1221,
    };

    // documentName "1" opens the copy-moving catalogue; any other name (such as "Katalogi.cfg") the
    // ordinary one. connection null: the application's main connection.
    explicit CKatalogForm(const QString& documentName = QString(), QWidget* parent = nullptr,
                          CSQLConnection* connection = nullptr);
    ~CKatalogForm() override;

    // ---- document ----
    bool IsMoving() const { return m_moving; }
    int Level() const { return m_level; }
    int GetDocTypeFilter() const { return m_word; }
    // Stores the word and rebuilds the level shown when it changed.
    void SetDocTypeFilter(int word);
    int GetCatalogueIndex() const { return m_index; }
    void SetCatalogueIndex(int index);
    int HeadingKey() const { return m_headingKey; }
    int SeeAlsoFlag() const { return m_seeAlso; }

    // ---- widgets (tests) ----
    CVEYGrid* Grid() const { return m_grid; }
    QComboBox* IndexBox() const { return m_combo; }
    QPushButton* Button(const QString& text) const;
    QPushButton* SeeAlsoButton() const { return m_seeAlsoButton; }
    QAction* SeeAlsoAction() const { return m_seeAlsoAction; }
    QAction* Action(int command) const;
    QToolBar* ToolBar() const { return m_toolBar; }

    // ---- commands ----
    // Builds the window's first level (done by the first showing when not called before).
    void Initialise();
    void ShowHeadings();
    void EnterHeading();
    void ShowDescriptions();
    void ReturnToHeadings();
    void OnEnter();
    void OnDoubleClick();
    void OnCommand(int command);
    void OnAddDescription();
    void OnRemoveDescription();
    void OnAddAll();
    void OnRemoveAll();
    void OnCount();
    void OnSeeAlso();
    void OnModifyDescription();
    void OnSelectStatement();
    void UpdateStatementButtons();
    // 1 when the pending copies were moved to the current description.
    int MoveCopies();
    int CurrentOpisId() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolBar();
    void OnUpdate();
    void OnRowChange();
    void OnHeaderClick();
    void UpdateLevelControls();
    void UpdateKindButtons();
    void UpdateSeeAlso();
    void UpdateCaption();
    void Reopen(bool keepSearch);
    void Broadcast(int opisId);
    void CloseWindow();
    void DoLayout();

    CSQLConnection* m_connection;
    bool m_moving = false;
    bool m_initialised = false;
    bool m_sized = false;
    // document
    int m_seeAlso = 0;
    int m_level = 0;
    int m_word = KatalogIndex::kAllKinds;
    int m_index = 0;
    int m_headingKey = 0;
    int m_savedWord = KatalogIndex::kAllKinds;
    // what the grid was last built for
    int m_builtWord = KatalogIndex::kAllKinds;
    int m_builtIndex = 0;
    // the description level
    QString m_view, m_descSelect, m_descCondition;

    CVEYGrid* m_grid = nullptr;
    QToolBar* m_toolBar = nullptr;
    QList<QAction*> m_kindActions; // by major type 1..8
    QAction* m_back = nullptr;
    QPushButton* m_seeAlsoButton = nullptr;
    QAction* m_seeAlsoAction = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton *m_count = nullptr, *m_close = nullptr, *m_select = nullptr, *m_add = nullptr, *m_remove = nullptr,
                *m_addAll = nullptr, *m_removeAll = nullptr, *m_modify = nullptr;
    QList<QPushButton*> m_rowButtons; // right to left from "&Zamknij"
};
