#pragma once
// Dialog 450: one dictionary or index table in a grid, found by typing, from which the caller takes an
// entry (kinds in DictionaryKinds.h). For publishers, places and statements of responsibility it also
// adds, changes and deletes entries and lets several be marked and taken at once; and, never shown, it
// adds to those dictionaries the pieces of a field's text they do not hold yet (AutoAdd).
//
// Use: construct, set m_nKind and m_strText (the field's current text; kind 8 also m_nInvBookId), run
// exec(); on Accepted read m_strText (kind 3 also m_bSemicolon, kind 5 m_nPickedId, kind 8 the
// withdrawal results). What the caller does with the text:
//   kind 1: empty field: the text; else old text, the page's separator (" : " or " ; "), the text;
//   kind 2: empty field: the text; else old text, " ; ", the text;
//   kind 3: empty field: the text; else old text, "; " when m_bSemicolon else ", ", the text;
//   kind 4: cut at the first " : " after position 0: before it the title, after it the other title;
//   kinds 5, 6, 7, 9: the field becomes the text.

#include <QDialog>
#include <QString>

class CSQLConnection;
class CVEYGrid;
class QCheckBox;
class QGroupBox;
class QPushButton;

class CDictionaryDlg : public QDialog {
    Q_OBJECT
public:
    // A null connection means the application's main connection.
    explicit CDictionaryDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CDictionaryDlg() override;

    int m_nPickedId = 0;          // kind 5: SER_ID of the picked series
    int m_nDescriptionId = 0;     // kind 8: OPIS_ID
    int m_nCopyId = 0;            // kind 8: ZAS_ID
    int m_nWithdrawalId = 0;      // kind 8: ZKS_UB_ID
    int m_nInvBookId = 0;         // kind 8, in: the inventory book
    QString m_strTitleAuthor;     // kind 8: "title/author"
    QString m_strWithdrawalNumber; // kind 8
    QString m_strText;            // in: the field's text; out: the picked text
    int m_nKind = 1;              // 1 to 9
    QPushButton* m_pick = nullptr;    // 1818 "&Pobierz"
    QPushButton* m_delete = nullptr;  // 1734 "&Usuń"
    QPushButton* m_close = nullptr;   // 1815 "&Zamknij", shown as "&Anuluj"
    QPushButton* m_modify = nullptr;  // 1831 "&Modyfikuj"
    QPushButton* m_add = nullptr;     // 1832 "&Dodaj"
    bool m_bSemicolon = false;        // 1835 "Średnik"
    QCheckBox* m_semicolon = nullptr;
    QGroupBox* m_separatorFrame = nullptr; // 1834 "Separator:"
    CVEYGrid* m_grid = nullptr;

    // Adds to the dictionary of m_nKind (1 to 3) every piece of the text it does not hold: the text is
    // cut at the separator (kind 3 also at "; "). False at the first failed lookup or insert.
    bool AutoAdd(const QString& text, const QString& separator);
    bool AddMissingEntries(const QString& text, const QString& separator) { return AutoAdd(text, separator); }

    // The commands (also driven by tests).
    void OnPick();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSemicolon();
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    bool Editable() const;
    // Handles Delete, Insert, Esc and Enter; false for other keys.
    bool HandleKey(int key);

    CSQLConnection* m_connection;
    bool m_initialised = false;
};
