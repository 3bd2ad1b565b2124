#pragma once
// "Informacje" of an old-storage stocktaking: its start date and notes, and per inventory book of its
// scope the number of copies not found.

#include <QDialog>

class CSQLConnection;
class QLineEdit;
class QTreeWidget;

class CStocktakingInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStocktakingInfoDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    void SetSkontrumId(int id) { m_id = id; }
    int exec() override;
    void OnInitDialog();

    QLineEdit* StartDate() const { return m_startDate; }
    QLineEdit* Notes() const { return m_notes; }
    QTreeWidget* Books() const { return m_books; }

private:
    CSQLConnection* m_connection;
    int m_id = 0;
    QLineEdit* m_startDate = nullptr; // 1549
    QLineEdit* m_notes = nullptr;     // 1548
    QTreeWidget* m_books = nullptr;   // 1303
};
