/*
 * Edits the school year's scheme, dates and school type, and can register the school's name in the
 * readers repository. The sheet loads the value fields first; OnInitDialog places the controls,
 * remembers the places that depend on the scheme, and then shows the values. The year settings
 * travel back through OnKillActive and are stored with the sheet's OK. The school name goes
 * another way: OnSave has it written to the databases at once, without waiting for OK.
 */
#include "CParamU2.h"

#include "CParamHost.h"
#include "db/CProgramSettings.h"
#include "CSchoolRegistration.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYEdit.h"
#include "ParamPageRules.h"
#include "ui/UiHelpers.h"
#include "db/VeyMessageBox.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

CParamU2::CParamU2(CParamHost& host, QWidget* parent)
    : CParamPage(host, 134, QStringLiteral("Organizacja roku szkolnego"), parent)
{
}

CParamU2::~CParamU2() = default;

void CParamU2::CreateControls()
{
    m_group = new QGroupBox(QStringLiteral(" Organizacja roku szkolnego "), this);
    auto label = [&](const char* text, const char* id) {
        auto* l = new QLabel(QString::fromUtf8(text), m_group);
        if (id)
            l->setObjectName(QLatin1String(id));
        return l;
    };
    auto picker = [&](const char* id) {
        auto* d = new QDateEdit(m_group);
        d->setObjectName(QLatin1String(id));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    m_schemeLabel = label("Organizacja roku", nullptr);
    m_scheme = new CVEYComboBox(m_group);
    m_scheme->setObjectName(QStringLiteral("1143"));
    m_startLabel = label("Rozpoczęcie roku", nullptr);
    m_start = picker("1519");
    m_term2Label = label("Rozpoczęcie semestru II", nullptr);
    m_term2 = picker("1520");
    m_term3Label = label("Rozpoczęcia trymestru III", "1613");
    m_term3 = picker("1521");
    m_endLabel = label("Zakończenie roku", "1614");
    m_end = picker("1522");
    m_typeLabel = label("Typ szkoły", "1615");
    m_schoolType = new CVEYComboBox(m_group);
    m_schoolType->setObjectName(QStringLiteral("1147"));
    m_nameLabel = label("Nazwa placówki:", "1955");
    m_name = new CVEYEdit(m_group);
    m_name->setObjectName(QStringLiteral("1008"));
    m_save = new QPushButton(QStringLiteral("&Zapisz"), m_group);
    m_save->setObjectName(QStringLiteral("1734"));
    // The name row starts hidden and is shown only when the repository is in use, but
    // PlaceControls measures and places it all the same.
    m_nameLabel->hide();
    m_name->hide();
    m_save->hide();
}

// The fixed places of the controls, as a dialog template would give them: one row per label and
// control, measured in the page's font.
void CParamU2::PlaceControls()
{
    QWidget* const rows[][2] = {{m_schemeLabel, m_scheme}, {m_startLabel, m_start}, {m_term2Label, m_term2},
                                {m_term3Label, m_term3},   {m_endLabel, m_end},     {m_typeLabel, m_schoolType},
                                {m_nameLabel, m_name}};
    int labelWidth = 0;
    int rowHeight = 0;
    for (const auto& row : rows) {
        labelWidth = qMax(labelWidth, row[0]->sizeHint().width());
        rowHeight = qMax(rowHeight, qMax(row[0]->sizeHint().height(), row[1]->sizeHint().height()));
    }
    const int fieldWidth = qMax(m_start->sizeHint().width(), m_schoolType->sizeHint().width()) + 40;
    const int left = 12, top = fontMetrics().height() + 10, gap = 8;
    int y = top;
    // With rows 24 high and a font height of 16, the tops run 26, 58, 90, 122, 154, 186 and 218,
    // and y ends at 250.
    for (const auto& row : rows) {
        row[0]->setGeometry(left, y, labelWidth, rowHeight);
        row[1]->setGeometry(left + labelWidth + gap, y, fieldWidth, rowHeight);
        y += rowHeight + gap;
    }
    // Stands right of the name edit and sets the group's right edge even while hidden.
    m_save->setGeometry(left + labelWidth + gap + fieldWidth + gap, m_name->y(), m_save->sizeHint().width(),
                        rowHeight);
    m_group->setGeometry(6, 6, m_save->geometry().right() + left, y + 4);
    setMinimumSize(m_group->width() + 12, m_group->height() + 12);
}

void CParamU2::OnInitDialog()
{
    CParamPage::OnInitDialog();
    // The stored numbers index these lists directly, so changing the order of the items would
    // change the meaning of saved settings.
    m_scheme->addItems({QStringLiteral("Semestralna"), QStringLiteral("Trymestralna")});
    m_schoolType->addItems({QStringLiteral("Jedna szkoła"), QStringLiteral("Zespół szkół")});
    PlaceControls();

    // Must follow PlaceControls and precede ApplySchemeLayout, which moves these controls. Working
    // from the saved places keeps repeated scheme changes from adding up.
    m_term3LabelPos = m_term3Label->geometry();
    m_term3Pos = m_term3->geometry();
    m_endLabelPos = m_endLabel->geometry();
    m_endPos = m_end->geometry();
    m_typeLabelPos = m_typeLabel->geometry();
    m_typePos = m_schoolType->geometry();

    // With two items only 0 and 1 are accepted; a stored 2 opens the page with nothing chosen, and
    // a message.
    if (m_nScheme >= 0 && m_nScheme < m_scheme->count()) {
        m_scheme->setCurrentIndex(m_nScheme);
    } else {
        m_scheme->setCurrentIndex(-1);
        VeyMessageBox(QStringLiteral("Page 2 1 LB_ERR"));
    }
    // The scheme's signal is connected only further down, so the first layout needs its own call.
    ApplySchemeLayout();

    SetDateCtrlText(m_start, m_strStart);
    SetDateCtrlText(m_term2, m_strTerm2);
    SetDateCtrlText(m_term3, m_strTerm3);
    SetDateCtrlText(m_end, m_strEnd);

    if (m_nSchoolType >= 0 && m_nSchoolType < m_schoolType->count()) {
        m_schoolType->setCurrentIndex(m_nSchoolType);
    } else {
        m_schoolType->setCurrentIndex(-1);
        VeyMessageBox(QStringLiteral("Page 2 2 LB_ERR"));
    }

    if (m_host.RepositoryInUse()) {
        // The limit is set before the text, so a longer stored name shows cut to 50 characters.
        m_name->setMaxLength(50);
        m_nameLabel->show();
        m_name->show();
        m_save->show();
        m_name->setText(m_strSchoolName);
    }

    connect(m_scheme, &QComboBox::currentIndexChanged, this, &CParamU2::ApplySchemeLayout);
    connect(m_name, &QLineEdit::textChanged, this, [this] { m_save->setEnabled(true); });
    connect(m_save, &QPushButton::clicked, this, &CParamU2::OnSave);
}

// Under two terms the term-III row is hidden, the year-end row takes its place and the school-type row
// moves up to where the year-end row stood.
void CParamU2::ApplySchemeLayout()
{
    const bool trimesters = m_scheme->currentIndex() == ParamRules::kSchemeTrimesters;
    m_term3Label->setEnabled(trimesters);
    m_term3->setEnabled(trimesters);
    m_term3Label->setVisible(trimesters);
    m_term3->setVisible(trimesters);
    if (trimesters) {
        m_endLabel->setGeometry(m_endLabelPos);
        m_end->setGeometry(m_endPos);
        m_typeLabel->setGeometry(m_typeLabelPos);
        m_schoolType->setGeometry(m_typePos);
    } else {
        // With row tops of 122, 154 and 186 for term III, year end and school type, the year end
        // goes to 122 and the school type to 154, leaving 186 empty; the name row stays where it
        // is.
        m_endLabel->setGeometry(m_term3LabelPos);
        m_end->setGeometry(m_term3Pos);
        m_typeLabel->setGeometry(QRect(QPoint(m_typeLabelPos.left(), m_endLabelPos.top()), m_typeLabelPos.size()));
        m_schoolType->setGeometry(QRect(QPoint(m_typePos.left(), m_endPos.top()), m_typePos.size()));
    }
}

bool CParamU2::OnKillActive()
{
    const int scheme = m_scheme->currentIndex();
    const QString start = GetDateCtrlText(m_start);
    const QString term2 = GetDateCtrlText(m_term2);
    const QString term3 = GetDateCtrlText(m_term3);
    const QString end = GetDateCtrlText(m_end);
    // The check runs on local copies, so a refused range leaves the value fields as they were and
    // the sheet on this page. The third date is passed even when its picker is hidden.
    if (!ParamRules::SchoolYearDatesAccepted(scheme, start, term2, term3, end)) {
        VeyMessageBox(QStringLiteral("Niepoprawny zakres dat."));
        return false;
    }
    m_nScheme = scheme;
    m_strStart = start;
    m_strTerm2 = term2;
    // The third date is not taken straight from its picker: the rule also weighs the scheme and
    // the second term's start.
    m_strTerm3 = ParamRules::StoredTerm3(scheme, term2, term3);
    m_strEnd = end;
    m_nSchoolType = m_schoolType->currentIndex();
    return true;
}

void CParamU2::OnSave()
{
    CSchoolRegistration registration(Settings(), MainConnection(), m_host.RepositoryConnection(),
                                     [this] { return m_host.ConnectRepository(); });
    const CSchoolRegistration::Result result = registration.Register(m_name->text());
    // Other results leave the button enabled for another try; Register has already told the user
    // why.
    if (result == CSchoolRegistration::Registered || result == CSchoolRegistration::Renamed) {
        // Read back from the settings because Register trims the name: " SP 1 " becomes "SP 1".
        m_strSchoolName = Settings().m_strRepoSchoolName;
        // Stays disabled until the name is edited again.
        m_save->setEnabled(false);
    }
}
