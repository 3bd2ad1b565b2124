/*
 * Carries the common life of the editor's field pages: a page is made from a factory looked up by
 * template id, built once on the first Create, and passes the keys that belong to the editor on to
 * its owner. Dictionary choices run through one replaceable function, so the pages share a single
 * way to open the dialog and take its result. The factory table and that function are shared by
 * the whole program. The text helpers at the end join or split what a dictionary returned.
 */
#include "COpisSubDlg.h"

#include "CDescriptionEditorDlg.h"
#include "authority/CDictionaryDlg.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"

#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QHash<int, COpisSubDlg::Factory>& Factories()
{
    // A local static is built at its first use, so RegisterPage works even when it is called
    // during the start-up of another source file.
    static QHash<int, COpisSubDlg::Factory> factories;
    return factories;
}
} // namespace

COpisSubDlg::COpisSubDlg(int templateId, QWidget* parent)
    : QWidget(parent)
    , m_templateId(templateId)
{
    // An explicit hide keeps Qt from showing the page together with its parent; it appears only
    // when it is shown itself.
    hide();
}

COpisSubDlg::~COpisSubDlg() = default;

void COpisSubDlg::Create()
{
    if (m_created)
        return;
    // Set before OnInitDialog, so a nested call to Create during the build returns at once instead
    // of building the controls twice. The build is not done in the constructor because a virtual
    // call there would not reach the derived page.
    m_created = true;
    OnInitDialog();
}

void COpisSubDlg::SaveFields()
{
    VeyMessageBox(QStringLiteral("Błąd !!! - Metoda virtualna"), Vey::MB_OK);
}

bool COpisSubDlg::FillFromDescription() const
{
    return m_opis && !m_opis->isNew;
}

void COpisSubDlg::keyPressEvent(QKeyEvent* event)
{
    // Esc, Ctrl+Up and Ctrl+Down belong to the editor (its close question and page switching); Enter
    // outside a multi-line field reaches the editor's default button "&Zapisz".
    if (m_owner && event->key() == Qt::Key_Escape) {
        m_owner->reject();
        // Accepting the event stops Qt from passing the key on to the parent widgets, where it
        // could be handled a second time.
        event->accept();
        return;
    }
    if (m_owner && (event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        if (event->key() == Qt::Key_Up)
            m_owner->PrevPage();
        else
            m_owner->NextPage();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

COpisSubDlg::DictionaryRunner& COpisSubDlg::RunDictionary()
{
    // Callers get a reference to this static, so assigning to it replaces the dialog for all later
    // picks, until it is assigned again.
    static DictionaryRunner runner = [](QWidget* parent, int kind, QString& text, bool& semicolon) {
        CDictionaryDlg dlg(parent, &VeyApp().m_mainConnection);
        dlg.m_nKind = kind;
        dlg.m_strText = text;
        if (dlg.exec() != QDialog::Accepted)
            return false;
        text = dlg.m_strText;
        semicolon = dlg.m_bSemicolon;
        return true;
    };
    return runner;
}

bool COpisSubDlg::PickFromDictionary(QWidget* parent, int kind, QString& text, bool* semicolon)
{
    bool semi = false;
    // The runner works on a copy, so the caller's text stays unchanged after a cancel even if the
    // runner altered its argument. An empty runner counts as a cancel.
    QString value = text;
    if (!RunDictionary() || !RunDictionary()(parent, kind, value, semi))
        return false;
    text = value;
    if (semicolon)
        *semicolon = semi;
    return true;
}

void COpisSubDlg::RegisterPage(int templateId, Factory factory)
{
    // Registering the same id again replaces the earlier factory.
    Factories().insert(templateId, std::move(factory));
}

COpisSubDlg* COpisSubDlg::MakePage(int templateId)
{
    const auto it = Factories().constFind(templateId);
    // An empty factory, or one that returns null, also ends at the placeholder, so the result is
    // never null.
    if (it != Factories().constEnd() && *it)
        if (COpisSubDlg* page = (*it)())
            return page;
    return new CPlaceholderSubDlg(templateId);
}

int COpisSubDlg::CatalogOption(int option)
{
    const CProgramSettings* s = VeyApp().m_settings;
    return s && option >= 0 && option < 6 ? s->m_nCatalogOption[option] : 0;
}

CPlaceholderSubDlg::CPlaceholderSubDlg(int templateId)
    : COpisSubDlg(templateId)
{
}

void CPlaceholderSubDlg::OnInitDialog()
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Ta strefa opisu nie jest jeszcze edytowana w tym programie."), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
}

QString FieldJoin::Responsibility(const QString& old, const QString& chosen, bool semicolon)
{
    if (old.isEmpty())
        return chosen;
    // With old "A" and chosen "B" the result is "A; B" or "A, B". The old text is not trimmed or
    // checked for a separator at its end.
    return old + (semicolon ? QStringLiteral("; ") : QStringLiteral(", ")) + chosen;
}

void FieldJoin::SplitTitle(const QString& chosen, QString& title, QString& rest)
{
    // For "Pan : powieść" the separator is found at 3, so the title is "Pan" and the rest starts
    // at 6, "powieść". The search starts at 1, so a text that begins with the separator doesn't
    // give an empty title. chosen must not be the same string as title, which is written before
    // the rest is cut.
    const int at = chosen.indexOf(QStringLiteral(" : "), 1);
    if (at > 0) {
        title = chosen.left(at);
        rest = chosen.mid(at + 3);
    } else {
        title = chosen;
        rest.clear();
    }
}
