#pragma once
// Form 448: one free-text dictionary (publishers, places of publication or statements of
// responsibility) in a grid with its search box, kept up through the entry dialog. The three MDI
// windows CFormSlownWyd, CFormSlownMscWyd and CFormSlownOznOdp are this form over their table.
//
// Keys: Insert adds, Enter modifies and Delete deletes (both only with rows), Esc closes the window.

#include <QWidget>

#include "DictionaryKinds.h"

class CSQLConnection;
class CVEYGrid;
class QPushButton;

class CDictionaryForm : public QWidget {
    Q_OBJECT
public:
    // A null connection means the application's main connection.
    CDictionaryForm(int kind, const QString& caption, QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CDictionaryForm() override;

    QPushButton* m_delete = nullptr; // 1734 "&Usuń"
    QPushButton* m_close = nullptr;  // 1815 "&Zamknij"
    QPushButton* m_modify = nullptr; // 1831 "&Modyfikuj"
    QPushButton* m_add = nullptr;    // 1832 "&Dodaj"
    CVEYGrid* m_grid = nullptr;

    const DictionaryConfig& Config() const { return m_config; }

    void OnInitialUpdate();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnClose();
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKey(int key);

    DictionaryConfig m_config;
    QString m_caption;
    CSQLConnection* m_connection;
    bool m_initialised = false;
};

// Publishers (SLOWN_WYD).
class CFormSlownWyd : public CDictionaryForm {
    Q_OBJECT
public:
    explicit CFormSlownWyd(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
};

// Places of publication (SLOWN_MSCWYD).
class CFormSlownMscWyd : public CDictionaryForm {
    Q_OBJECT
public:
    explicit CFormSlownMscWyd(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
};

// Statements of responsibility (SLOWN_OZNODP).
class CFormSlownOznOdp : public CDictionaryForm {
    Q_OBJECT
public:
    explicit CFormSlownOznOdp(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
};
