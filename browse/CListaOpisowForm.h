#pragma once
// The description list window ("Opisy bibliograficzne"): the cataloguer's workbench over the catalogue.
// Level 0 lists the headings of one of five indexes, level 1 the descriptions filed under the heading
// entered; the toolbar's kind buttons narrow both. Descriptions are added (new, from a Z39.50 server,
// from the description bank), edited, copied into a new one and deleted here.
//
// CListaOpisowDoc holds the window's state (level, heading, filter word, index); setting the filter word
// or the index updates the form as the document's views are updated.

#include <QObject>
#include <QWidget>

class CSQLConnection;
class CVEYComboBox;
class CVEYGrid;
class QAction;
class QPushButton;
class QToolBar;

class CListaOpisowDoc : public QObject {
    Q_OBJECT
public:
    int level = 0;
    int headingKey = 0;
    int savedWord = 111111111;

    int GetFilterWord() const { return m_filterWord; }
    int GetIndex() const { return m_index; }
    // Stores the word; the views are updated only when it changed.
    void SetFilterWord(int word);
    // Stores the index; the views are always updated.
    void SetIndex(int index);

Q_SIGNALS:
    void UpdateAllViews(int hint);

private:
    int m_filterWord = 111111111;
    int m_index = 0;
};

class CListaOpisowForm : public QWidget {
    Q_OBJECT
public:
    // Result columns of the description level.
    enum { TypeColumn = 0, IdColumn = 7 };

    // Over the main connection (the application's when null).
    explicit CListaOpisowForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CListaOpisowForm() override;

    CListaOpisowDoc& Document() { return m_doc; }
    CVEYGrid* Grid() const { return m_grid; }
    CVEYComboBox* IndexCombo() const { return m_index; }
    QPushButton* Button(int id) const;
    QAction* KindAction(int majorType) const;
    QAction* BackAction() const { return m_back; }
    int Level() const { return m_doc.level; }

    // ---- commands ----
    void BuildHeadingLevel();
    void EnterHeading();
    void BuildDescriptionLevel();
    void OnEnter();
    void OnEscape();
    void OnEdit(bool afterDoubleClick = false);
    void OnBasedOnCurrent();
    void OnAdd();
    void OnDelete();
    void OnImport();
    // A bank description becomes a new description of the catalogue (the bank catalogue asks for it).
    void OnCreateFromBank(int bankOpisId, int typeCode);
    // The bank catalogue's request to the open description list window: false when none is open.
    static bool CreateFromBankInOpenList(int bankOpisId, int typeCode);
    // The update of the views (hint 1 rebuilds the current level first).
    void OnUpdate(int hint);
    void SetKindWord(int word);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ShowLevelControls();
    void SetTitle(const QString& title);
    void ReopenEmptySearch();
    void HeaderClick();
    void BuildToolBar();
    void SetUpHeadingGrid();
    void CloseWindow();
    int CurrentOpisId() const;

    CSQLConnection* m_connection;
    CListaOpisowDoc m_doc;
    int m_formWord = 111111111;
    int m_formIndex = 0;
    bool m_initialised = false;
    bool m_viewPushed = false;
    QString m_headingText;
    CVEYGrid* m_grid = nullptr;
    CVEYComboBox* m_index = nullptr;
    QToolBar* m_toolBar = nullptr;
    QList<QAction*> m_kindActions;
    QAction* m_back = nullptr;
    QPushButton *m_addDelete = nullptr, *m_importEdit = nullptr, *m_add = nullptr, *m_basedOn = nullptr,
                *m_import = nullptr, *m_close = nullptr;
};
