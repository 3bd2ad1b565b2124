#pragma once
// The two dialogs of the series dictionary window: 452 "Tytuł Serii" (the text of a new or changed
// title) and 466 "Zamiana tytułu serii" (the title that replaces another one in every description).

#include <QDialog>
#include <QPointer>
#include <QString>

class CSQLConnection;
class CVEYEdit;
class QLabel;
class QPushButton;

class CSeriesTitleDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSeriesTitleDlg(QWidget* parent = nullptr);
    ~CSeriesTitleDlg() override;

    QString m_strTitle;                // in and out (edit 1893)
    QPointer<QWidget> m_hOwnerGrid;    // repainted when the dialog moves
    CVEYEdit* m_edit = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
};

class CSeriesReplaceDlg : public QDialog {
    Q_OBJECT
public:
    // A null connection means the application's main connection (for the series picker).
    explicit CSeriesReplaceDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CSeriesReplaceDlg() override;

    QString m_strOldTitle;             // in (read-only edit 1893)
    QString m_strNewTitle;             // out (read-only edit 1897)
    int m_nNewSeriesId = 0;            // out
    QPointer<QWidget> m_hOwnerGrid;
    CVEYEdit* m_oldEdit = nullptr;
    CVEYEdit* m_newEdit = nullptr;
    QLabel* m_warning = nullptr;       // 1895
    QPushButton* m_choose = nullptr;   // 1896 "..."

    // "...": the series picker; on OK its text and id become the new title.
    void OnChoose();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    CSQLConnection* m_connection;
    bool m_initialised = false;
};
