#pragma once
// A pair of inventory-number edits "od" and "do" with their spin buttons, as the print dialogs of the
// collection use them: digits only, each spin moving its edit within limits, a changed value accepted on
// leaving the edit only within the book's range and the other edit's value (else the previous value
// returns and the edit gets the focus back with its text selected).

#include <QObject>

class CVEYEdit;
class QSpinBox;
class QWidget;

class NumberRangeEdits : public QObject {
    Q_OBJECT
public:
    NumberRangeEdits(QWidget* parent, int fromId, int fromSpinId, int toId, int toSpinId);

    CVEYEdit* fromEdit() const { return m_fromEdit; }
    CVEYEdit* toEdit() const { return m_toEdit; }
    QSpinBox* fromSpin() const { return m_fromSpin; }
    QSpinBox* toSpin() const { return m_toSpin; }

    // The book's range: from := lowest, to := highest, the spins' limits lowest..highest.
    void SetRange(int lowest, int highest);
    int From() const { return m_from; }
    int To() const { return m_to; }
    int Lowest() const { return m_lowest; }
    int Highest() const { return m_highest; }
    void SetEnabled(bool on);

    // What leaving each edit does; true when the typed value was kept.
    bool CommitFrom();
    bool CommitTo();

signals:
    void FromChanged(int value);
    void ToChanged(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncSpins();

    CVEYEdit* m_fromEdit;
    CVEYEdit* m_toEdit;
    QSpinBox* m_fromSpin;
    QSpinBox* m_toSpin;
    int m_lowest = 0;
    int m_highest = 0;
    int m_from = 0;
    int m_to = 0;
    bool m_syncing = false;
};
