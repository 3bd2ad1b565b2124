#pragma once
// Common frame of the setup wizard's pages: caption, title, subtitle, the blue status label, the "?"
// buttons of the hint panel, and the operations the sheet calls.

#include <QVBoxLayout>
#include <QWidget>

class QLabel;
class QToolButton;
class CPropShtMain;
class SetupWizardFlow;
enum class WizardTarget;

class CPropPage : public QWidget {
    Q_OBJECT
public:
    CPropPage(CPropShtMain* sheet, const QString& title, const QString& subtitle);

    // Once, when the page is first shown.
    virtual void OnInitDialog() {}
    // Each time the page is shown (also when a handler keeps it).
    virtual void OnSetActive() {}
    // The page the wizard goes to, or CPropShtMain::kStay.
    virtual int OnWizardNext();
    virtual int OnWizardBack();
    // True lets the wizard end.
    virtual bool OnQueryCancel();

    bool IsInitialised() const { return m_initialised; }
    void MarkInitialised() { m_initialised = true; }

    // The status label: a text shows it, an empty text hides it.
    void ShowStatus(const QString& text);
    QLabel* StatusLabel() const { return m_status; }
    QLabel* TitleLabel() const { return m_title; }
    QLabel* SubtitleLabel() const { return m_subtitle; }

    static QString Caption() { return QStringLiteral("Kreator podłączania do bazy"); }
    // The question before the wizard ends without connecting the program.
    static bool AskCancel();

signals:
    void fieldHint(const QString& title, const QString& body);

protected:
    // A "?" button that opens the hint panel with these texts.
    QToolButton* HintButton(const QString& objectName, const QString& title, const QString& body);
    // An OK/Cancel question with the exclamation icon and the caption "UWAGA!".
    static bool AskWarning(const QString& text);
    static int TargetOf(WizardTarget target);
    SetupWizardFlow* Flow() const;

    CPropShtMain* m_sheet;
    QVBoxLayout* m_body = nullptr; // the page's own controls go here

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_status;
    bool m_initialised = false;
};
