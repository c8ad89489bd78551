#include "app/link_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <string_view>

#include "app/row_spin_box.h"
#include "relay/drop_slots.h"

namespace lagwell {

namespace {

// The grid's rows: the columns' heads, a row per knob, the slots lines,
// their errors, a row per text row.
constexpr int kSlotsRow = static_cast<int>(kImpairmentRows.size()) + 1;
constexpr int kFirstTextRow = kSlotsRow + 2;

Direction Other(Direction direction) { return direction == Direction::kL2r ? Direction::kR2l : Direction::kL2r; }

// The client-to-remote control keeps the name it had before the dialog had
// a column per direction; the other one's name ends in "Back".
QString NameOf(Direction direction, const char* name) {
    return QString::fromLatin1(name) + (direction == Direction::kR2l ? QStringLiteral("Back") : QString());
}

// The unit a label names, from the value name of the row's flag: the
// window's words for what lagwell-cli's help calls MS or KBIT.
QString UnitOf(const ImpairmentRow& row) {
    if (row.field == &LinkValues::drop) return QStringLiteral("per 1000");
    const std::string_view valueName = row.valueName;
    if (valueName == "MS") return QStringLiteral("ms");
    if (valueName == "KBIT") return QStringLiteral("kbit/s");
    if (valueName == "PCT") return QStringLiteral("%");
    return {};
}

// "&Rate (kbit/s, 0 = none):": the name with its mnemonic, the unit, and
// what low means when it is off. The delay has the D, the drop takes the o.
QString LabelOf(const ImpairmentRow& row) {
    QString name = QString::fromLatin1(row.name);
    name[0] = name[0].toUpper();
    name.insert(row.field == &LinkValues::drop ? 2 : 0, QLatin1Char('&'));
    QStringList notes;
    if (const QString unit = UnitOf(row); !unit.isEmpty()) notes << unit;
    if (row.leastOn != row.low) notes << QStringLiteral("%1 = none").arg(row.low);
    if (!notes.isEmpty()) name += QStringLiteral(" (%1)").arg(notes.join(QStringLiteral(", ")));
    return name + QLatin1Char(':');
}

}  // namespace

LinkDialog::LinkDialog(Run& run, QWidget* parent)
    : QDialog(parent), m_run(run), m_same(new QCheckBox(QStringLiteral("Same &both ways"), this)) {
    setWindowTitle(QStringLiteral("Lagwell: link"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Client to remote"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Remote to client"), this), 0, 2);
    AddColumn(Direction::kL2r, grid, 1);
    AddColumn(Direction::kR2l, grid, 2);
    for (const ImpairmentRow& row : kImpairmentRows) {
        auto* label = new QLabel(LabelOf(row), this);
        label->setBuddy(m_columns[0].numbers[IndexOf(row)]);
        grid->addWidget(label, static_cast<int>(IndexOf(row)) + 1, 0);
    }
    auto* slotsLabel = new QLabel(QStringLiteral("Drop s&lots:"), this);
    slotsLabel->setBuddy(m_columns[0].dropSlots);
    grid->addWidget(slotsLabel, kSlotsRow, 0);
    for (std::size_t i = 0; i < kTextRows.size(); ++i) {
        const QString name = QString::fromLatin1(kTextRows[i].name);
        auto* label = new QLabel(QLatin1Char('&') + name.left(1).toUpper() + name.mid(1) + QLatin1Char(':'), this);
        label->setBuddy(m_columns[0].texts[i]);
        grid->addWidget(label, kFirstTextRow + static_cast<int>(i), 0);
    }

    m_same->setObjectName(QStringLiteral("sameBothWays"));
    m_same->setToolTip(QStringLiteral(
        "A change sets both directions; checked while they differ, remote to client takes the values of client to "
        "remote"));
    connect(m_same, &QCheckBox::toggled, this, &LinkDialog::OnSameToggled);
    // Over the labels, beside the columns' heads it rules.
    grid->addWidget(m_same, 0, 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Enter in a box takes its value and leaves the dialog open.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    ShowInForce();
}

// A box per row, then the slots line and its error, in one grid column.
void LinkDialog::AddColumn(Direction direction, QGridLayout* grid, int gridColumn) {
    Column& column = ColumnOf(direction);
    for (const ImpairmentRow& row : kImpairmentRows) {
        const std::size_t index = IndexOf(row);
        auto* box = new RowSpinBox(row, this);
        box->setObjectName(NameOf(direction, row.name));
        // Typed text applies key by key, as the delay box's does.
        connect(box, &QSpinBox::valueChanged, this,
                [this, direction, index](int value) { OnNumberChanged(direction, index, value); });
        grid->addWidget(box, static_cast<int>(index) + 1, gridColumn);
        column.numbers[index] = box;
    }
    column.dropSlots = new QLineEdit(this);
    column.dropSlots->setObjectName(NameOf(direction, "dropSlots"));
    column.dropSlots->setPlaceholderText(QStringLiteral("none, or 0,5-9,500"));
    // textChanged, not textEdited: text set by code is handled as typed text.
    connect(column.dropSlots, &QLineEdit::textChanged, this, [this, direction] { OnSlotsChanged(direction); });
    grid->addWidget(column.dropSlots, kSlotsRow, gridColumn);
    column.slotsError = new QLabel(this);
    column.slotsError->setObjectName(NameOf(direction, "dropSlotsError"));
    column.slotsError->setWordWrap(true);
    grid->addWidget(column.slotsError, kSlotsRow + 1, gridColumn);
    for (std::size_t i = 0; i < kTextRows.size(); ++i) {
        auto* line = new QLineEdit(this);
        line->setObjectName(NameOf(direction, kTextRows[i].name));
        line->setPlaceholderText(QString::fromLatin1(kTextRows[i].expects));
        connect(line, &QLineEdit::textChanged, this,
                [this, direction, i](const QString& text) { OnTextChanged(direction, i, text); });
        grid->addWidget(line, kFirstTextRow + static_cast<int>(i), gridColumn);
        column.texts[i] = line;
    }
}

void LinkDialog::ShowInForce() {
    const Impairments inForce = m_run.InForce();
    for (const Direction direction : kDirections) {
        const Column& column = ColumnOf(direction);
        const LinkValues& values = inForce.Of(direction);
        for (const ImpairmentRow& row : kImpairmentRows) {
            QSpinBox* box = column.numbers[IndexOf(row)];
            const QSignalBlocker quiet(box);
            box->setValue(values.*row.field);
        }
        const QSignalBlocker quiet(column.dropSlots);
        column.dropSlots->setText(values.dropSlots ? QString::fromStdString(values.dropSlots->Text()) : QString());
        column.slotsError->clear();
        for (std::size_t i = 0; i < kTextRows.size(); ++i) {
            const QSignalBlocker quietText(column.texts[i]);
            column.texts[i]->setText(QString::fromStdString(kTextRows[i].text(values)));
        }
    }
    const QSignalBlocker quiet(m_same);
    m_same->setChecked(inForce.Alike());
}

void LinkDialog::OnNumberChanged(Direction direction, std::size_t row, int value) {
    int LinkValues::*const field = kImpairmentRows[row].field;
    Impairments impairments = m_run.InForce();
    impairments.Of(direction).*field = value;
    if (m_same->isChecked()) {
        impairments.Of(Other(direction)).*field = value;
        QSpinBox* other = ColumnOf(Other(direction)).numbers[row];
        const QSignalBlocker quiet(other);
        other->setValue(value);
    }
    SetInForce(impairments);
}

// The text as it stands, not tidied: the canonical list is what is saved.
// Text that chooses no slot gives the drop count's burst map back.
void LinkDialog::OnSlotsChanged(Direction direction) {
    const Column& column = ColumnOf(direction);
    std::string error;
    const std::optional<DropSlots> parsed = DropSlots::Parse(column.dropSlots->text().toStdString(), error);
    if (!parsed) {
        column.slotsError->setText(QString::fromStdString(error));
        GrowToFit();
        return;
    }
    column.slotsError->clear();
    const std::optional<DropSlots> chosen = parsed->Count() > 0 ? parsed : std::nullopt;
    Impairments impairments = m_run.InForce();
    impairments.Of(direction).dropSlots = chosen;
    if (m_same->isChecked()) {
        impairments.Of(Other(direction)).dropSlots = chosen;
        const Column& other = ColumnOf(Other(direction));
        const QSignalBlocker quiet(other.dropSlots);
        other.dropSlots->setText(column.dropSlots->text());
        other.slotsError->clear();
    }
    SetInForce(impairments);
}

// A text that is no value of its row yet changes nothing.
void LinkDialog::OnTextChanged(Direction direction, std::size_t row, const QString& text) {
    const TextRow& textRow = kTextRows[row];
    Impairments impairments = m_run.InForce();
    const std::string typed = text.trimmed().toStdString();
    if (!textRow.parse(typed, impairments.Of(direction))) return;
    if (m_same->isChecked()) {
        textRow.parse(typed, impairments.Of(Other(direction)));
        QLineEdit* other = ColumnOf(Other(direction)).texts[row];
        const QSignalBlocker quiet(other);
        other->setText(text);
    }
    SetInForce(impairments);
}

// Checked while the ways differ: the way back becomes the way out, which
// the way-back column then shows.
void LinkDialog::OnSameToggled(bool checked) {
    Impairments impairments = m_run.InForce();
    if (!checked || impairments.Alike()) return;
    impairments.r2l = impairments.l2r;
    SetInForce(impairments);
    ShowInForce();
}

// A window's layout does not grow it for a wrapped label's lines: an error
// of three lines in a narrow column would be cut.
void LinkDialog::GrowToFit() {
    layout()->activate();
    const int height = layout()->totalHeightForWidth(width());
    if (height > this->height()) resize(width(), height);
}

void LinkDialog::SetInForce(const Impairments& impairments) {
    const Impairments before = m_run.InForce();
    m_run.SetImpairments(impairments);
    emit InForceChanged(before);
}

}  // namespace lagwell
