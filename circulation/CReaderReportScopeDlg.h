#pragma once
// "Proszę wskazać": the choice of a reader report and its scope (a reader picked in a grid, a class, all
// pupils or all teachers).

#include <QDialog>
#include <QStringList>

class CVEYGrid;
class QCheckBox;
class QComboBox;

class CReaderReportScopeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CReaderReportScopeDlg(QWidget* parent = nullptr);

    // The kinds in the order of the list (the last five only with the full list).
    static QStringList Kinds(bool fullList);

    // Inputs.
    bool m_fullList = false;
    int m_kind = 0;
    QString m_initialSearch;
    // Outputs after OK.
    int m_resultCode = 0;
    QString m_resultText;
    int m_resultReader = 0;

    void OnInitDialog();
    void ApplyKind();
    void OnOK();
    int exec() override;
    void accept() override { OnOK(); }

    QComboBox* m_kinds = nullptr;    // 1071
    QComboBox* m_classes = nullptr;  // 1074
    QCheckBox* m_byClass = nullptr;  // 1463 "K&L"
    CVEYGrid* m_grid = nullptr;

private:
    int m_idColumn = 5;
    int m_nazwColumn = 0;
    int m_imieColumn = 1;
};
