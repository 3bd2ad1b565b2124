#pragma once
// Form 464: the series dictionary window. The titles of SERIA in a grid with its search box; add,
// rename, delete (only a title no description uses) and replace one title by another in every
// description, through SeriesDictionary.
//
// Keys: Enter and a double click rename, Insert adds, Delete deletes, Esc closes the window.

#include <QWidget>

class CSQLConnection;
class CVEYGrid;
class QPushButton;

class CSerieForm : public QWidget {
    Q_OBJECT
public:
    // A null connection means the application's main connection.
    explicit CSerieForm(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CSerieForm() override;

    QPushButton* m_close = nullptr;   // 1890 "&Zamknij"
    QPushButton* m_add = nullptr;     // 1832 "&Dodaj"
    QPushButton* m_modify = nullptr;  // 1831 "&Modyfikuj"
    QPushButton* m_delete = nullptr;  // 1734 "&Usuń"
    QPushButton* m_replace = nullptr; // 1892 "Z&amień"
    CVEYGrid* m_grid = nullptr;

    void OnInitialUpdate();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnReplace();
    void OnClose();
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKey(int key);
    void SetUpGrid();
    void ShowFailure(const class SeriesDictionary& s);

    CSQLConnection* m_connection;
    bool m_initialised = false;
};
