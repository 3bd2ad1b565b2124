#pragma once
// The setup wizard: six pages in a sheet with the wizard's own buttons, its colours and a hint panel
// that opens below the buttons when a page's "?" button is pressed.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class CPropPage;
class SetupWizardFlow;

class CPropShtMain : public QDialog {
    Q_OBJECT
public:
    enum Page { PageIntro = 0, PageChs, PageBase, PageUsr, PageUsrN, PageWnk };
    static constexpr int kStay = -1;

    // Wizard buttons a page offers on activation.
    enum WizardButtons : unsigned { PSWIZB_BACK = 1, PSWIZB_NEXT = 2, PSWIZB_FINISH = 4 };
    enum Button { ButtonBack, ButtonNext, ButtonCancel, ButtonFinish };

    explicit CPropShtMain(SetupWizardFlow* flow, QWidget* parent = nullptr);
    ~CPropShtMain() override;

    // Adds the six pages; then the first is shown.
    void AddPage(CPropPage* page);
    void SetActivePage(int index);
    int ActiveIndex() const;
    CPropPage* Page(int index) const;
    CPropPage* ActivePage() const;

    void SetWizardButtons(unsigned flags);
    void EnableButton(Button button, bool enabled);
    QPushButton* ButtonWidget(Button button) const;

    // The hint panel.
    void ShowFieldHint(const QString& title, const QString& body);
    void CloseHint();
    bool IsHintOpen() const { return m_hintOpen; }
    int ClosedHeight() const { return m_closedHeight; }

    SetupWizardFlow* Flow() const { return m_flow; }

    // The operator's buttons.
    void PressNext();
    void PressBack();
    void PressCancel();
    void PressFinish();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Go(int target);

    SetupWizardFlow* m_flow;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_finish = nullptr;
    QFrame* m_hintPanel = nullptr;
    QLabel* m_hintTitle = nullptr;
    QLabel* m_hintBody = nullptr;
    QToolButton* m_hintClose = nullptr;
    bool m_hintOpen = false;
    int m_closedHeight = 0;
    bool m_ending = false;
    QList<CPropPage*> m_pages;
};
