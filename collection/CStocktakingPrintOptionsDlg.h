#pragma once
// "Opcje wydruku skontrum": what a stocktaking printout shows besides its tables (the notes, the summary
// of the stocktaking, the summaries of the books) and the word it uses. The caller sets the members
// before exec() and reads them after OK. In protocol mode only the word can be chosen.

#include <QDialog>

struct StocktakingPrintOptions;
class QCheckBox;

class CStocktakingPrintOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStocktakingPrintOptionsDlg(QWidget* parent = nullptr);

    int m_bNotes = 0;
    int m_bSummary = 1;
    int m_bBookSummary = 1;
    int m_bWordInwentaryzacja = 0;
    int m_bProtocolMode = 0;

    // Runs the dialog over the options; false when it was not confirmed.
    static bool Ask(StocktakingPrintOptions& options, bool protocolMode, QWidget* parent);

    QCheckBox* m_notes = nullptr;
    QCheckBox* m_summary = nullptr;
    QCheckBox* m_bookSummary = nullptr;
    QCheckBox* m_word = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    bool m_initialised = false;
};
