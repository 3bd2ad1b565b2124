#pragma once
// The read-only view windows of one description: the catalogue view (the card above the copies list), the
// card-catalogue view (the card alone) and the bank view (a bank description's card). The copies list
// tells in its status line how many copies there are and how many are available, and turns into the loan
// history of a copy ("K&arta").

#include <QString>
#include <QWidget>
#include <functional>

class CSQLConnection;
class CVEYGrid;
class QLabel;
class QPushButton;
class QStatusBar;
class QTextEdit;

// The copies list of a description, without a screen.
namespace DescriptionCopies {
// 7 periodical, 6 card catalogue, -2 types 5x and 8x, 2 subtype 0 of the other types, 3 the others,
// -1 when the type cannot be read.
int Category(CSQLConnection* connection, int descriptionId);
// The table and filter of the copies list (every category but 7) or of the periodical list (7).
QString Table(int category);
QString Filter(int category, int descriptionId);
// The copies listed and those of them not on loan; false when a count fails.
bool Counts(CSQLConnection* connection, int category, int descriptionId, int& total, int& available);
// "Liczba egzemplarzy : ..." of the status line.
QString CountText(int total, int available);
} // namespace DescriptionCopies

// The statement buttons of the card view reach the selected statement through these (the shell
// installs them): contains gives -1 with no statement selected, else 0 or 1; add and remove change it;
// caption makes the window title with the selected statement.
struct DescriptionViewHooks {
    std::function<int(int descriptionId)> contains;
    std::function<bool(QWidget* parent, int descriptionId)> add;
    std::function<bool(int descriptionId)> remove;
    std::function<QString(const QString& base)> caption;
    // The reader's data, read-only ("&Dane" of the loan history).
    std::function<void(QWidget* parent, int readerId)> showReader;
};
DescriptionViewHooks& DescriptionViewServices();

class COpisShowKartaForm : public QWidget {
    Q_OBJECT
public:
    COpisShowKartaForm(QWidget* parent, CSQLConnection* connection, int descriptionId);

    QTextEdit* CardText() const { return m_card; }
    QLabel* Picture() const { return m_picture; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    int TypeIndex() const { return m_typeIndex; }
    // Enables "&Dodaj opis" / "&Usuń opis" by the selected statement.
    void SetStatementButtons();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_descriptionId;
    int m_typeIndex = -1;
    QTextEdit* m_card = nullptr;
    QLabel* m_picture = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
};

class COpisShowZasobForm : public QWidget {
    Q_OBJECT
public:
    COpisShowZasobForm(QWidget* parent, CSQLConnection* connection, int descriptionId, QStatusBar* status = nullptr);
    ~COpisShowZasobForm() override;

    CVEYGrid* Grid() const { return m_grid; }
    QPushButton* CardButton() const { return m_cardButton; }
    QPushButton* DataButton() const { return m_dataButton; }
    int Category() const { return m_category; }
    bool InCopiesMode() const { return m_copiesMode; }
    QString StatusText() const { return m_statusText; }

    // "K&arta" / "Z&asób": the loan history of the current copy, and back.
    void OnCard();
    void OnData();
    void Back();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OpenList();
    void WriteCounts();

    CSQLConnection* m_connection;
    int m_descriptionId;
    int m_category = -1;
    bool m_copiesMode = true;
    bool m_school = false;
    CVEYGrid* m_grid = nullptr;
    QPushButton* m_cardButton = nullptr;
    QPushButton* m_dataButton = nullptr;
    QStatusBar* m_status = nullptr;
    QString m_statusText;
    bool m_shown = false;
};

// The catalogue view: the card above the copies list, with the status line of the counts.
class COpisShowFrame : public QWidget {
    Q_OBJECT
public:
    COpisShowFrame(CSQLConnection* connection, int descriptionId, bool withCopies);
    COpisShowKartaForm* Card() const { return m_card; }
    COpisShowZasobForm* Copies() const { return m_copies; }
    QStatusBar* StatusBar() const { return m_status; }

private:
    COpisShowKartaForm* m_card = nullptr;
    COpisShowZasobForm* m_copies = nullptr;
    QStatusBar* m_status = nullptr;
};

// The bank view: the stored card text of a bank description.
class COpisBankShowFrame : public QWidget {
    Q_OBJECT
public:
    COpisBankShowFrame(CSQLConnection* bankConnection, int descriptionId);
    QTextEdit* CardText() const { return m_card; }

private:
    QTextEdit* m_card = nullptr;
};

// The view of the path a description view is opened with ("<id>" or "<id>|b"); the connections default
// to the application's.
QWidget* MakeDescriptionView(int view, const QString& path, CSQLConnection* main = nullptr, CSQLConnection* bank = nullptr);
