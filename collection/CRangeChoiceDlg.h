#pragma once
// "Wybór zakresu": the part of the collection that the collection value report or the collection
// structure report covers (inventory books, a range of inventory numbers, a range of entry dates, ways of
// acquisition), or in withdrawals mode the withdrawn copies (withdrawal numbers, withdrawal dates, kinds
// of withdrawal). OK turns the choice into a CollectionReportRange (CollectionRangeBuilder), asks for
// confirmation and runs the report; the dialog stays open for the next range until "&Zamknij".

#include "CollectionReportRange.h"

#include <QDialog>

class CSQLConnection;
class CVEYEdit;
class CVEYListCtrl;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;

class CRangeChoiceDlg : public QDialog {
    Q_OBJECT
public:
    enum ReportKind { ValueReport = 0, StructureReport = 1 };

    explicit CRangeChoiceDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    // Set by the caller before the run.
    int m_nReportKind = ValueReport;
    int m_nWithdrawalsMode = 0;

    // The choice flags.
    int m_bNumberRange = 0;
    int m_bDateRange = 0;
    int m_bBooksChosen = 0;
    int m_bWaysChosen = 0;

    // The controls' state as the builder reads it.
    CollectionRangeChoice Choice() const;
    // The condition fragments and the whole range of the current choice.
    QString GetBooksCondition() const;
    QString GetNumbersCondition() const;
    QString GetWithdrawalNumbersCondition() const;
    QString GetDatesCondition() const;
    QString GetWaysCondition() const;
    QString GetKindsCondition() const;
    CollectionReportRange GetRange() const;

    void FillBooks();
    void FillWaysOfAcquisition();
    void FillWithdrawalKinds();
    void EnableDateRange(bool on);

    // "&OK": checks, confirmation, report; the dialog stays open.
    void OnOK();

    // Controls, for the tests.
    QRadioButton* WholeBookRadio() const { return m_wholeBook; }
    QRadioButton* NumberRangeRadio() const { return m_numberRangeRadio; }
    CVEYEdit* LowerEdit() const { return m_lower; }
    CVEYEdit* UpperEdit() const { return m_upper; }
    QRadioButton* AllBooksRadio() const { return m_allBooks; }
    QRadioButton* ChosenBooksRadio() const { return m_chosenBooks; }
    CVEYListCtrl* BooksList() const { return m_books; }
    QRadioButton* AllDatesRadio() const { return m_allDates; }
    QRadioButton* DateRangeRadio() const { return m_dateRangeRadio; }
    QCheckBox* FromCheck() const { return m_from; }
    QDateEdit* StartDate() const { return m_startDate; }
    QDateEdit* EndDate() const { return m_endDate; }
    QRadioButton* AllWaysRadio() const { return m_allWays; }
    QRadioButton* ChosenWaysRadio() const { return m_chosenWays; }
    CVEYListCtrl* WaysList() const { return m_ways; }
    QCheckBox* IncludeWithdrawnCheck() const { return m_includeWithdrawn; }
    QGroupBox* WaysGroup() const { return m_waysGroup; }
    QGroupBox* NumbersGroup() const { return m_numbersGroup; }
    QGroupBox* DatesGroup() const { return m_datesGroup; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void SetNumberRange(bool on);
    void SetBooksChosen(bool on);
    void SetWaysChosen(bool on);
    void FillList(CVEYListCtrl* list, const QString& title, const QString& sql, const QString& noneItem);
    static QList<CollectionRangeItem> Items(const CVEYListCtrl* list, bool firstIsNone = false);

    CSQLConnection* m_connection;
    QGroupBox* m_numbersGroup;
    QRadioButton* m_wholeBook;
    QRadioButton* m_numberRangeRadio;
    QLabel* m_fromLabel;
    QLabel* m_toLabel;
    CVEYEdit* m_lower;
    CVEYEdit* m_upper;
    QRadioButton* m_allBooks;
    QRadioButton* m_chosenBooks;
    CVEYListCtrl* m_books;
    QGroupBox* m_datesGroup;
    QRadioButton* m_allDates;
    QRadioButton* m_dateRangeRadio;
    QCheckBox* m_from;
    QDateEdit* m_startDate;
    QDateEdit* m_endDate;
    QGroupBox* m_waysGroup;
    QRadioButton* m_allWays;
    QRadioButton* m_chosenWays;
    CVEYListCtrl* m_ways;
    QCheckBox* m_includeWithdrawn;
    bool m_initialised = false;
};
