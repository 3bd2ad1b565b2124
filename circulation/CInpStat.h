#pragma once
// "Odwiedziny w czytelni": the number of reading-room visits of one day, kept as one uODWCZ row a day.
// ReadingRoomVisits reads and stores the count; the dialog only shows it.

#include <QDialog>

class CSQLConnection;
class CVEYEdit;
class QDateEdit;
class QPushButton;

namespace ReadingRoomVisits {
// The stored count of the day ("%Y-%m-%d"); -1 when the day has no row.
int Load(const QString& day);
// Stores the count: 0 stored, 1 the day could not be read, 2 update failed, 3 insert failed. Shows the
// message of a failure. The main connection unless another is given.
int Store(const QString& day, int count, CSQLConnection* connection = nullptr);
} // namespace ReadingRoomVisits

class CInpStat : public QDialog {
    Q_OBJECT
public:
    explicit CInpStat(QWidget* parent = nullptr);

    void OnDateChanged();
    // OK: false (the dialog stays) when the number is refused or the table cannot be opened.
    bool OdwCzytelni();
    void accept() override;
    QString Day() const;

    QDateEdit* m_date = nullptr;  // 1519
    CVEYEdit* m_count = nullptr;  // 1023
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
