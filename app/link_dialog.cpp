#include "app/link_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <string_view>

#include "relay/drop_slots.h"

namespace lagwell {

namespace {

// The main window has its own boxes for these.
bool HasMainWindowBox(const ImpairmentRow& row) {
    return row.field == &LinkValues::delayMs || row.field == &LinkValues::drop;
}

// The unit a label names, from the value name of the row's flag: the
// window's words for what lagwell-cli's help calls MS or KBIT.
QString UnitOf(const ImpairmentRow& row) {
    const std::string_view valueName = row.valueName;
    if (valueName == "MS") return QStringLiteral("ms");
    if (valueName == "KBIT") return QStringLiteral("kbit/s");
    if (valueName == "PCT") return QStringLiteral("%");
    return {};
}

// "&Rate (kbit/s, 0 = none):": the name with its mnemonic, the unit, and
// what low means when it is off.
QString LabelOf(const ImpairmentRow& row) {
    const QString name = QString::fromLatin1(row.name);
    QStringList notes;
    if (const QString unit = UnitOf(row); !unit.isEmpty()) notes << unit;
    if (row.leastOn != row.low) notes << QStringLiteral("%1 = none").arg(row.low);
    QString label = QLatin1Char('&') + name.left(1).toUpper() + name.mid(1);
    if (!notes.isEmpty()) label += QStringLiteral(" (%1)").arg(notes.join(QStringLiteral(", ")));
    return label + QLatin1Char(':');
}

// A spin box over a row's low..high that never holds a value between off
// and the least value on (a rate of 1..7 kbit/s). Typed, such a value is
// unfinished text that applies nothing (typing on to "10" is fine), made the
// least value on when the box is left or Enter pressed; a step up from off
// goes to the least value on, a step down from it back to off.
class RowSpinBox : public QSpinBox {
public:
    RowSpinBox(const ImpairmentRow& row, QWidget* parent) : QSpinBox(parent), m_row(row) {
        setRange(row.low, row.high);
    }

protected:
    // A row with decimals holds its value times 10^decimals and shows it in
    // its units ("2.5" for 2500), as the flags take it.
    QString textFromValue(int value) const override {
        return m_row.decimals == 0 ? QSpinBox::textFromValue(value)
                                   : QString::fromStdString(RowValueText(m_row, value));
    }
    int valueFromText(const QString& text) const override {
        if (m_row.decimals == 0) return QSpinBox::valueFromText(text);
        return ParseRowValue(m_row, text.trimmed().toStdString()).value_or(value());
    }

    QValidator::State validate(QString& text, int& pos) const override {
        if (m_row.decimals > 0) {
            const std::string typed = text.trimmed().toStdString();
            if (ParseRowValue(m_row, typed)) return QValidator::Acceptable;
            // Digits with a point not yet followed by its decimals.
            const bool unfinished =
                typed.empty() || (typed.back() == '.' && ParseRowValue(m_row, typed.substr(0, typed.size() - 1)));
            return unfinished ? QValidator::Intermediate : QValidator::Invalid;
        }
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state == QValidator::Acceptable && BetweenOffAndOn(valueFromText(text))) return QValidator::Intermediate;
        return state;
    }

    void fixup(QString& text) const override {
        if (BetweenOffAndOn(valueFromText(text))) {
            text = textFromValue(m_row.leastOn);
        } else {
            QSpinBox::fixup(text);
        }
    }

    void stepBy(int steps) override {
        const long long target = static_cast<long long>(value()) + static_cast<long long>(steps) * singleStep();
        if (BetweenOffAndOn(target)) {
            setValue(steps > 0 ? m_row.leastOn : m_row.low);
        } else {
            QSpinBox::stepBy(steps);
        }
    }

private:
    bool BetweenOffAndOn(long long value) const { return value > m_row.low && value < m_row.leastOn; }

    const ImpairmentRow& m_row;
};

}  // namespace

LinkDialog::LinkDialog(Run& run, QWidget* parent)
    : QDialog(parent), m_run(run), m_slots(new QLineEdit(this)), m_slotsError(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Lagwell: link"));
    auto* form = new QFormLayout;
    for (const ImpairmentRow& row : kImpairmentRows) {
        if (HasMainWindowBox(row)) continue;
        auto* box = new RowSpinBox(row, this);
        box->setObjectName(QString::fromLatin1(row.name));
        form->addRow(LabelOf(row), box);
        // Typed text applies key by key, as the delay box's does.
        connect(box, &QSpinBox::valueChanged, this, [this, &row](int value) { OnNumberChanged(row, value); });
        m_numbers.emplace_back(&row, box);
    }

    m_slots->setObjectName(QStringLiteral("dropSlots"));
    m_slots->setPlaceholderText(QStringLiteral("none, or slots of 1000 such as 0,5-9,500"));
    // textChanged, not textEdited: text set by code is handled as typed text.
    connect(m_slots, &QLineEdit::textChanged, this, &LinkDialog::OnSlotsChanged);
    form->addRow(QStringLiteral("&Drop slots:"), m_slots);
    m_slotsError->setObjectName(QStringLiteral("dropSlotsError"));
    m_slotsError->setWordWrap(true);
    form->addRow(QString(), m_slotsError);
    for (const TextRow& row : kTextRows) {
        auto* line = new QLineEdit(this);
        line->setObjectName(QString::fromLatin1(row.name));
        line->setPlaceholderText(QString::fromLatin1(row.expects));
        const QString name = QString::fromLatin1(row.name);
        form->addRow(QLatin1Char('&') + name.left(1).toUpper() + name.mid(1) + QLatin1Char(':'), line);
        connect(line, &QLineEdit::textChanged, this, [this, &row](const QString& text) { OnTextChanged(row, text); });
        m_texts.emplace_back(&row, line);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Enter in a box takes its value and leaves the dialog open.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    ShowInForce();
}

void LinkDialog::ShowInForce() {
    const Impairments inForce = m_run.InForce();
    for (const auto& [row, box] : m_numbers) {
        const QSignalBlocker quiet(box);
        box->setValue(inForce.l2r.*row->field);
    }
    {
        const QSignalBlocker quiet(m_slots);
        m_slots->setText(inForce.l2r.dropSlots ? QString::fromStdString(inForce.l2r.dropSlots->Text()) : QString());
    }
    m_slotsError->clear();
    for (const auto& [row, line] : m_texts) {
        const QSignalBlocker quiet(line);
        line->setText(QString::fromStdString(row->text(inForce.l2r)));
    }
}

void LinkDialog::OnNumberChanged(const ImpairmentRow& row, int value) {
    Impairments impairments = m_run.InForce();
    impairments.l2r.*row.field = value;
    impairments.r2l.*row.field = value;
    m_run.SetImpairments(impairments);
}

// Both ways alike, as the boxes set them; the bursty model in place of the
// random loss.
void LinkDialog::OnTextChanged(const TextRow& row, const QString& text) {
    Impairments impairments = m_run.InForce();
    const std::string typed = text.trimmed().toStdString();
    if (!row.parse(typed, impairments.l2r) || !row.parse(typed, impairments.r2l)) return;
    m_run.SetImpairments(impairments);
}

// The text as it stands, not tidied: the canonical list is what is saved.
// Text that chooses no slot gives the drop count's burst map back.
void LinkDialog::OnSlotsChanged() {
    std::string error;
    const std::optional<DropSlots> parsed = DropSlots::Parse(m_slots->text().toStdString(), error);
    if (!parsed) {
        m_slotsError->setText(QString::fromStdString(error));
        return;
    }
    m_slotsError->clear();
    Impairments impairments = m_run.InForce();
    impairments.l2r.dropSlots = parsed->Count() > 0 ? parsed : std::nullopt;
    impairments.r2l.dropSlots = impairments.l2r.dropSlots;
    m_run.SetImpairments(impairments);
}

}  // namespace lagwell
